#pragma once

#include "cli/CliArguments.h"
#include "cli/CliExitCode.h"

#include <QStringList>
#include <optional>

class CliOutput;
class CliSession;

// The subcommands, each on a connected session: find, query, send, save, load, run,
// stop, status, get, set, settings. Each returns the run's exit code; errors are already reported.
class CliCommands
{
public:
    CliCommands(const CliArguments &arguments, CliSession &session, CliOutput &out);

    // What needs no instrument, done before it is looked for: load reads its file (an
    // empty one is refused), get and set read the setting's name and set its value.
    CliExitCode Prepare();
    CliExitCode Run();

private:
    CliExitCode Find();
    CliExitCode Query();
    CliExitCode Send();
    CliExitCode Save();
    CliExitCode Load();
    CliExitCode Status();
    CliExitCode GetOrSet();
    CliExitCode Settings();
    CliExitCode Finished();
    // The line of ticket, queued just now, sent: its refusal or its not going out is
    // printed and fails the run (InstrumentRefused).
    CliExitCode SendQueued(quint64 ticket);

    const CliArguments &FArgs;
    QStringList FFileLines; // load: the file, read by Prepare
    std::optional<double> FValue; // set: the value, read by Prepare
    CliSession &FSession;
    CliOutput &FOut;
};

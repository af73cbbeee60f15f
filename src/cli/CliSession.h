#pragma once

// The tool's instrument session: the panel's session (link, transactions, queue, state),
// found by the panel's search (or on the port and speed given). No one is asked: a
// time-out or a lost port ends the run with its exit code, and every transaction after
// that returns at once (see Ended).

#include "cli/CliExitCode.h"
#include "comm/PortName.h"
#include "session/InstrumentSession.h"

#include <QString>
#include <optional>

class CliOutput;

class CliSession
{
public:
    explicit CliSession(CliOutput &out);
    ~CliSession();

    // Finds the instrument and leaves its port open at its speed, ready for the
    // transactions (see InstrumentSearch). False with the run ended (NoInstrument).
    bool Connect(std::optional<PortName> port, std::optional<int> baud);

    // The run is over: a time-out or a lost port ended it, or it failed otherwise. The
    // transactions return at once, empty, from then on.
    bool Ended();
    void End(CliExitCode code, const QString &message);
    CliExitCode ExitCode() const { return FExitCode; }

    // The whole configuration read into the state (SettingsList, the mirrors), progress
    // shown; false with the run ended (a reply that cannot be read: ReplyUnreadable).
    bool ReadConfiguration();

    InstrumentSession &Instrument() { return FInstrument; }
    const TIdentityRecord &Identity() const { return FInstrument.Identity(); }

private:
    CliOutput &FOut;
    InstrumentSession FInstrument;
    CliExitCode FExitCode = CliExitCode::Ok;
    bool FEnded = false;
};

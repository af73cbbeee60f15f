// kt7310: the control panel's companion for the shell. The same discovery, transactions,
// configuration queries and files as the window, without widgets.

#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"

#include <QCoreApplication>
#include <QLocale>
#include <csignal>
#include <cstdio>

namespace {
CliExitCode Connected(const CliArguments &args, CliSession &session, CliCommands &commands)
{
    if (args.Log) {
        // Before the search, so that the identification is in it too; a file of its name
        // (a call in the same second) is kept.
        session.Instrument().Link().StartLog(true);
    }
    if (!session.Connect(args.Port, args.Baud))
        return session.ExitCode();
    return commands.Run();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt7310"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT7310_VERSION));
    QLocale::setDefault(QLocale::c());
    CliOutput out;

    const CliArguments args = CliArguments::Parse(app.arguments().mid(1));
    if (!args.Error.isEmpty()) {
        out.Error(args.Error);
        return ExitStatus(CliExitCode::BadArguments);
    }
    if (args.Version) {
        out.Line(QStringLiteral("kt7310 ") + QStringLiteral(KT7310_VERSION));
        return ExitStatus(CliExitCode::Ok);
    }
    if (args.Help) {
        std::fputs(CliArguments::HelpText(args.Command).toLocal8Bit().constData(), stdout);
        return ExitStatus(CliExitCode::Ok);
    }

    CliExitCode code = CliExitCode::Ok;
    {
        CliSession session(out);
        CliCommands commands(args, session, out);
        code = commands.Prepare();
        if (code == CliExitCode::Ok)
            code = Connected(args, session, commands);
    } // the port closed and its lock gone
    if (code == CliExitCode::Interrupted) {
        // Cleaned up and told: now end by the signal, so that a shell loop around the
        // call stops as it would for any other program the user interrupted.
        std::fflush(nullptr);
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
    return ExitStatus(code);
}

#include "cli/CliSession.h"

#include "cli/CliOutput.h"
#include "session/InstrumentSearch.h"

CliSession::CliSession(CliOutput &out) : FOut(out)
{
    FInstrument.SetSoftwareVersion(QStringLiteral(KT7310_VERSION));
    // Nobody to ask: no reply-missing policy, so that a reply that does not come gives
    // the port up and ends the run with the fault's own sentence.
    QObject::connect(&FInstrument.Link(), &SessionLink::ReplyMissing,
                     [this](const TLinkFault &fault, SessionLink::TReplyMissingAnswer) {
                         End(fault.Kind == TLinkFault::PortLost ? CliExitCode::PortLost
                                                                : CliExitCode::Timeout,
                             fault.Text);
                     });
    // What the window would tell in a box (a log that cannot be written) is an error line.
    QObject::connect(&FInstrument.Link(), &SessionLink::Notice,
                     [this](const QString &text) { FOut.Error(text); });
    QObject::connect(&FInstrument.Readback(), &SessionReadback::InitializeProgress,
                     [this](const QString &text) { FOut.Progress(text); });
}

CliSession::~CliSession()
{
    FInstrument.Terminate();
}

bool CliSession::Connect(std::optional<PortName> port, std::optional<int> baud)
{
    // One identification a call: a second question is asked only after an unanswered one.
    TSearchPlace place{port, baud};
    place.OneQuestion = true;
    InstrumentSearch search(place);
    search.Trying = [this](const QString &where, int b) {
        FOut.Progress(QStringLiteral("Looking for the instrument: %1 at %2 baud").arg(where).arg(b));
    };
    const bool found = search.Run(FInstrument);
    FOut.EndProgress();
    if (!found) {
        End(CliExitCode::NoInstrument, search.Report());
        return false;
    }
    FInstrument.Link().StartTransactions();
    // Which instrument answered, where a person watches (as the progress, never into a
    // script's output): without --port another instrument may have been taken.
    const TIdentityRecord &id = FInstrument.Identity();
    FOut.Status(QStringLiteral("%1 %2 baud: %3, serial number %4")
                    .arg(FInstrument.Link().PortLocation().Text())
                    .arg(FInstrument.Link().PortBaud())
                    .arg(id.ModelNumber)
                    .arg(id.SerialNumber));
    return true;
}

bool CliSession::Ended()
{
    if (!FEnded && FExitCode == CliExitCode::Ok && !FInstrument.Link().PortOpen()) {
        // Gone between two transactions: nothing waited for it, so no handler ran.
        End(CliExitCode::PortLost, QStringLiteral("The serial port %1 is no longer available.")
                                       .arg(FInstrument.Link().PortLocation().Text()));
    }
    return FEnded;
}

void CliSession::End(CliExitCode code, const QString &message)
{
    if (FEnded)
        return;
    FEnded = true;
    FExitCode = code;
    FOut.Error(message);
    FInstrument.Terminate();
}

bool CliSession::ReadConfiguration()
{
    const bool complete = FInstrument.Readback().Initialize(false);
    FOut.EndProgress();
    if (Ended())
        return false;
    // Nothing more is read: the run ends with what it asked for.
    FInstrument.Poll().SetStatusTimerEnabled(false);
    if (!complete)
        End(CliExitCode::ReplyUnreadable, FInstrument.Readback().ReadbackFailure());
    return complete;
}

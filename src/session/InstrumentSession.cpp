#include "session/InstrumentSession.h"

#include "comm/CommandScriptReplay.h"
#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "protocol/CommandScript.h"
#include "protocol/SettingCommands.h"

InstrumentSession::InstrumentSession(QObject *parent)
    : QObject(parent), FLink(new SessionLink(this)), FComm(&FLink->Transactions()),
      FComPort(&FLink->Port()), FQueue(new SessionQueue(*FLink, *this, this)),
      FPoll(new StatusPoll(*FLink, *this, this)), FFiles(new SettingsFileFlow(*FLink, *this, this)),
      FCalibration(new SessionCalibration(*FLink, *FQueue, *this, this))
{
    // The poll holds off while a missing reply is answered, and goes on when the link
    // does.
    connect(FLink, &SessionLink::ReplyMissingAsking, FPoll,
            [this] { FPoll->SetStatusTimerEnabled(false); });
    connect(FLink, &SessionLink::ReplyMissingResumed, FPoll,
            [this] { FPoll->SetStatusTimerEnabled(true); });

    connect(FQueue, &SessionQueue::CommandQueued, this, &InstrumentSession::ConfigurationChanged);
}

InstrumentSession::~InstrumentSession() = default;

QString InstrumentSession::CaptionWithReadbackState() const
{
    QString caption = FCaption;
    const QString marker = QStringLiteral("  - VALUES INCOMPLETE: ");
    if (!FReadbackFailedQuery.isEmpty())
        caption += marker + QLatin1Char('"') + FReadbackFailedQuery +
                   QStringLiteral("\" could not be read");
    else if (!FReadbackFailure.isEmpty())
        caption += marker + FReadbackFailure;
    return caption;
}

void InstrumentSession::SetRunState(bool running)
{
    FMirrors.SystemRunning = running;
    emit RunStateChanged(running);
}

void InstrumentSession::SetShotCount(qint64 count)
{
    FShotCount = count;
    emit ShotCountChanged(quint32(quint64(count)));
}

void InstrumentSession::SystemStart()
{
    SetRunState(true);
    FQueue->QueuedCommandToPort(RunCommand(true));
}

void InstrumentSession::SystemStop()
{
    SetRunState(false);
    FQueue->QueuedCommandToPort(RunCommand(false));
}

void InstrumentSession::Terminate()
{
    FLink->Terminate();
    FQueue->Stop();
    FPoll->Stop();
}

void InstrumentSession::EnterDemoMode()
{
    FDemoMode = true;
    FPoll->Stop();
}

void InstrumentSession::PrepareStart()
{
    FLink->Settle();
    FSettingsList.clear();
    FCalibration->ForgetList();
    FMirrors.SystemRunning = false;
}

void InstrumentSession::Launch()
{
    Reinitialize();
    if (FLink->Terminating())
        return;
    FPoll->Start();
    FMirrors.SystemRunning = false;
}

bool InstrumentSession::Reinitialize()
{
    // The read-back shows its progress, as a refresh's does.
    FReadbackShown = true;
    const bool read = Initialize();
    FReadbackShown = false;
    return read;
}

void InstrumentSession::StopTimers()
{
    FQueue->Stop();
    FPoll->Stop();
}

QString InstrumentSession::QueryLine(const QString &query)
{
    return FComm->QueryPort(query.toLatin1());
}

QString InstrumentSession::SendLine(const QString &line)
{
    const QString reply = FComm->CommandToPort(CommandScript::ToWire(line));
    // A setting changed this way shows in the state at once, as after a change.
    if (reply == QLatin1String("OK") && !FLink->Terminating())
        TakeSettingLine(line);
    return reply;
}

bool InstrumentSession::FinishQueue()
{
    // Without an instrument nothing is sent.
    return !FDemoMode && FQueue->FinishQueue();
}

void InstrumentSession::HoldPoll()
{
    FPoll->Stop();
}

void InstrumentSession::ResumePoll()
{
    FPoll->SetStatusTimerEnabled(true);
}

bool InstrumentSession::PollRunning() const
{
    return FPoll->StatusPollRunning();
}

void InstrumentSession::ReadBack()
{
    Initialize();
}

#include "session/InstrumentSession.h"

#include "comm/CommandScriptReplay.h"
#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "protocol/CommandScript.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"

#include <utility>

InstrumentSession::InstrumentSession(QObject *parent)
    : QObject(parent), FLink(new SessionLink(this)), FComm(&FLink->Transactions()),
      FComPort(&FLink->Port()), FQueue(new SessionQueue(*FLink, *this, this)),
      FPoll(new StatusPoll(*FLink, *this, this)),
      FReadback(new SessionReadback(*FLink, *FQueue, *FPoll, *this, this)),
      FFiles(new SettingsFileFlow(*FLink, *FReadback, this)),
      FCalibration(new SessionCalibration(*FLink, *FQueue, *FReadback, *this, this))
{
    // The poll holds off while a missing reply is answered, and goes on when the link
    // does.
    connect(FLink, &SessionLink::ReplyMissingAsking, FPoll,
            [this] { FPoll->SetStatusTimerEnabled(false); });
    connect(FLink, &SessionLink::ReplyMissingResumed, FPoll,
            [this] { FPoll->SetStatusTimerEnabled(true); });

    connect(FQueue, &SessionQueue::CommandQueued, this, &InstrumentSession::ConfigurationChanged);
    // A read-back while a change is on its way finds what the instrument holds: that is
    // what the setting returns to should its line not go out.
    connect(FReadback, &SessionReadback::SettingRead, this, &InstrumentSession::NoteSettingRead);
    // An instrument that answers again after an ignored silence may have taken the lines
    // it did not answer: their settings are read again, in the queue's order.
    connect(FLink, &SessionLink::SilenceChanged, this, [this](bool silent) {
        if (silent)
            return;
        for (const TSettingKey &key : std::as_const(FUnanswered))
            FQueue->RequestReread({key.first, key.second, 0});
        FUnanswered.clear();
    });
    connect(FReadback, &SessionReadback::QueryRead, this, &InstrumentSession::NoteQueryRead);
    // A whole read-back starts from nothing known; what it reached is known at its end.
    connect(FReadback, &SessionReadback::InitializeStarted, this, [this] {
        if (FDemoMode)
            return;
        FWholeRead = true;
        FKnownNext.clear();
    });
    connect(this, &InstrumentSession::ConfigurationChanged, this, &InstrumentSession::TellKnownGrown);
    connect(FReadback, &SessionReadback::InitializeEnded, this, [this] {
        if (!FWholeRead)
            return;
        FWholeRead = false;
        FReadTracked = true;
        FKnownGrown = false;
        FKnown = std::exchange(FKnownNext, {});
        emit KnownSettingsChanged();
    });
}

InstrumentSession::~InstrumentSession() = default;

TSettingState InstrumentSession::WritableState()
{
    return {FMirrors, FSystemValues, FChannelConfigs};
}

void InstrumentSession::StateChanged()
{
    emit ConfigurationChanged();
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

quint64 InstrumentSession::SystemStart()
{
    static const TSettingRow &run = SettingRow(TSettingScope::System, QStringLiteral("RunState"));
    return FQueue->QueuedCommandToPort(RunCommand(true), SessionQueue::TLineOrigin::Program,
                                       {&run, -1, 1});
}

quint64 InstrumentSession::SystemStop()
{
    static const TSettingRow &run = SettingRow(TSettingScope::System, QStringLiteral("RunState"));
    return FQueue->QueueStop(RunCommand(false), {&run, -1, 0});
}

void InstrumentSession::Terminate()
{
    FLink->Terminate();
    // What waits for its outcome (a device server's client) learns that it never went out.
    FQueue->DropAll(QStringLiteral("the session ended"));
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
    FReadback->Forget();
    FCalibration->ForgetList();
    FMirrors.SystemRunning = false;
}

void InstrumentSession::Launch()
{
    FReadback->Reinitialize();
    if (FLink->Terminating())
        return;
    FPoll->Start();
    FMirrors.SystemRunning = false;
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
    TakeSettingLine(line, reply);
    return reply;
}

void InstrumentSession::TakeSettingLine(const QString &line, const QString &reply)
{
    if (reply == QLatin1String("OK") && !FLink->Terminating())
        FReadback->TakeSettingLine(line);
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
    FReadback->Initialize();
}

bool InstrumentSession::PortBusy() const
{
    return TransactionsBusy() || FFiles->Loading();
}

bool InstrumentSession::TransactionsBusy() const
{
    return FComPort->InUse() || FQueue->TaskRunning() || FPoll->StatusPollRunning() ||
           FComm->CommandsDisabled;
}

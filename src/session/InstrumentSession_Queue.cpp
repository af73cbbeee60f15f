// The command queue and the task tick: a change hands its command line to the queue and
// returns at once; each task tick drains the queue in order through the transactions, and
// carries out a pending storage-bin recall or re-initialization first.

#include "session/InstrumentSession.h"

#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "protocol/SettingCommands.h"

#include <QTimer>

void InstrumentSession::QueuedCommandToPort(const QString &command)
{
    if (FComm->CommandsDisabled)
        return;
    FCommandQueue.append(command);
    FQueueCount = int(FCommandQueue.size());
    FCommandsQueued = true;
    // Enabling a running timer would push its next tick back.
    if (!FTaskTimer->isActive() && !FTerminating)
        FTaskTimer->start();
    emit ConfigurationChanged();
}

void InstrumentSession::TaskTimerTimer()
{
    ProcessTasks();
}

void InstrumentSession::ProcessTasks()
{
    FTaskTimer->stop();
    if (FTerminating)
        return;
    // Work waits for a later tick while a poll or a reply wait runs further up the call
    // stack, and while a drain, recall or initialization is under way there: a tick
    // dispatched inside one of them must not start the next step in the middle. A drain
    // restarts the tick itself when it ends; restarting it from every reply wait of the
    // drain (every 5 ms) would only churn the timer.
    if (FTaskRunning)
        return;
    if (FStatusPollRunning || FComPort->InUse() || FComm->CommandsDisabled) {
        if (TasksPending())
            FTaskTimer->start();
        return;
    }
    FTaskRunning = true;

    if (FRecallPending || FReinitializePending) {
        FStatusTimer->stop();
        if (FRecallPending)
            FComm->CommandToPort(RecallBinCommand(FRecallBin).toLatin1());
        Initialize();
        FRecallPending = false;
        FReinitializePending = false;
        if (FTerminating) {
            FTaskRunning = false;
            return;
        }
        SetStatusTimerEnabled(true);
    }

    int notSent = 0;
    if (FCommandsQueued) {
        // Commands queued during a reply wait of this drain land behind the ones
        // waiting and go out in this same drain, in arrival order.
        while (!FCommandQueue.isEmpty() && !FTerminating) {
            if (FComm->LinkGone()) {
                // The port is gone for good: the rest of the queue cannot go out.
                notSent += int(FCommandQueue.size());
                FCommandQueue.clear();
                break;
            }
            const QString command = FCommandQueue.takeFirst();
            FQueueCount = int(FCommandQueue.size());
            FComm->CommandToPort(command.toLatin1());
            if (!FComm->LineWritten() && !FTerminating)
                ++notSent;
            if (FComm->ReplyMissed() && FComm->SilenceIgnored() && !FTerminating) {
                // The operator let a silent instrument be: the drain asks no more, and
                // what is still queued is not sent into the silence.
                notSent += int(FCommandQueue.size());
                FCommandQueue.clear();
                break;
            }
        }
        if (!FTerminating) {
            FCommandQueue.clear();
            FQueueCount = 0;
            FCommandsQueued = false;
        }
    }

    FTaskRunning = false;
    if (FTerminating)
        return;
    if (FFinishing) {
        FFinishing = false;
        FTaskTimer->stop();
        FStatusTimer->stop();
        emit QueueFinished(notSent);
        return;
    }
    if (notSent > 0)
        emit CommandsNotSent(notSent);
    if (TasksPending())
        FTaskTimer->start();
}

bool InstrumentSession::TasksPending() const
{
    // The tick runs only while there is work: ticking forever every 5 ms would cost the
    // idle program close to 1 % of a core. Whoever queues or flags work enables it.
    return FCommandsQueued || FRecallPending || FReinitializePending;
}

void InstrumentSession::RequestRecall(int bin)
{
    FRecallBin = bin;
    FRecallPending = true;
    if (!FTaskTimer->isActive() && !FTerminating)
        FTaskTimer->start();
}

void InstrumentSession::RequestRefresh()
{
    FReinitializePending = true;
    if (!FTaskTimer->isActive() && !FTerminating)
        FTaskTimer->start();
}

bool InstrumentSession::FinishQueue()
{
    if (FFinishing)
        return true;
    // Nothing is sent once the port was given up or is gone, nor without an instrument.
    if (!FCommandsQueued || FDemoMode || FComPort->Abandoned() || FComm->LinkGone())
        return false;
    FFinishing = true;
    FStatusTimer->stop();
    FComm->GiveUpOnTimeout = true;
    FTaskTimer->start();
    return true;
}

bool InstrumentSession::SendQueuedNow()
{
    int notSent = 0;
    const QMetaObject::Connection counted =
        connect(this, &InstrumentSession::CommandsNotSent, this, [&notSent](int count) { notSent += count; });
    ProcessTasks();
    disconnect(counted);
    return notSent == 0 && !FCommandsQueued && !LinkLost();
}

#include "session/SessionQueue.h"

#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "protocol/SettingCommands.h"
#include "session/SessionLink.h"

#include <QTimer>

SessionQueue::SessionQueue(SessionLink &link, SessionQueueHost &host, QObject *parent)
    : QObject(parent), FLink(link), FHost(host), FTaskTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("Queue"));
    FTaskTimer->setObjectName(QStringLiteral("TaskTimer"));
    FTaskTimer->setInterval(5);
    connect(FTaskTimer, &QTimer::timeout, this, &SessionQueue::ProcessTasks);
}

bool SessionQueue::TaskTickActive() const
{
    return FTaskTimer->isActive();
}

void SessionQueue::StartTick()
{
    // Enabling a running timer would push its next tick back.
    if (!FTaskTimer->isActive() && !FLink.Terminating())
        FTaskTimer->start();
}

void SessionQueue::Stop()
{
    FTaskTimer->stop();
}

QStringList SessionQueue::Lines() const
{
    QStringList lines;
    for (const TQueuedLine &line : FCommandQueue)
        lines << line.Text;
    return lines;
}

void SessionQueue::QueuedCommandToPort(const QString &command, TLineOrigin origin)
{
    if (FLink.CommandsDisabled())
        return;
    FCommandQueue.append({command, origin});
    FQueueCount = int(FCommandQueue.size());
    FCommandsQueued = true;
    StartTick();
    emit CommandQueued();
}

void SessionQueue::ProcessTasks()
{
    FTaskTimer->stop();
    if (FLink.Terminating())
        return;
    // Work waits for a later tick while a poll or a reply wait runs further up the call
    // stack, and while a drain, recall or initialization is under way there: a tick
    // dispatched inside one of them must not start the next step in the middle. A drain
    // restarts the tick itself when it ends; restarting it from every reply wait of the
    // drain (every 5 ms) would only churn the timer.
    if (FTaskRunning)
        return;
    if (FHost.PollRunning() || FLink.PortInUse() || FLink.CommandsDisabled()) {
        if (TasksPending())
            FTaskTimer->start();
        return;
    }
    FTaskRunning = true;
    Communication &comm = FLink.Transactions();

    if (FRecallPending || FReinitializePending) {
        FHost.HoldPoll();
        if (FRecallPending)
            comm.CommandToPort(RecallBinCommand(FRecallBin).toLatin1());
        FHost.ReadBack();
        FRecallPending = false;
        FReinitializePending = false;
        if (FLink.Terminating()) {
            FTaskRunning = false;
            return;
        }
        FHost.ResumePoll();
    }

    int notSent = 0;
    if (FCommandsQueued) {
        // Commands queued during a reply wait of this drain land behind the ones
        // waiting and go out in this same drain, in arrival order.
        while (!FCommandQueue.isEmpty() && !FLink.Terminating()) {
            if (comm.LinkGone()) {
                // The port is gone for good: the rest of the queue cannot go out.
                notSent += int(FCommandQueue.size());
                FCommandQueue.clear();
                break;
            }
            const TQueuedLine line = FCommandQueue.takeFirst();
            FQueueCount = int(FCommandQueue.size());
            const QString reply = comm.CommandToPort(line.Text.toLatin1());
            if (line.Origin == TLineOrigin::Typed)
                FHost.TakeSettingLine(line.Text, reply);
            if (!comm.LineWritten() && !FLink.Terminating())
                ++notSent;
            if (comm.ReplyMissed() && comm.SilenceIgnored() && !FLink.Terminating()) {
                // The operator let a silent instrument be: the drain asks no more, and
                // what is still queued is not sent into the silence.
                notSent += int(FCommandQueue.size());
                FCommandQueue.clear();
                break;
            }
        }
        if (!FLink.Terminating()) {
            FCommandQueue.clear();
            FQueueCount = 0;
            FCommandsQueued = false;
        }
    }

    FTaskRunning = false;
    if (FLink.Terminating())
        return;
    if (FFinishing) {
        FFinishing = false;
        FTaskTimer->stop();
        FHost.HoldPoll();
        emit QueueFinished(notSent);
        return;
    }
    if (notSent > 0)
        emit CommandsNotSent(notSent);
    if (TasksPending())
        FTaskTimer->start();
}

bool SessionQueue::TasksPending() const
{
    // The tick runs only while there is work: ticking forever every 5 ms would cost the
    // idle program close to 1 % of a core. Whoever queues or flags work enables it.
    return FCommandsQueued || FRecallPending || FReinitializePending;
}

void SessionQueue::RequestRecall(int bin)
{
    FRecallBin = bin;
    FRecallPending = true;
    StartTick();
}

void SessionQueue::RequestRefresh()
{
    FReinitializePending = true;
    StartTick();
}

bool SessionQueue::FinishQueue()
{
    if (FFinishing)
        return true;
    // Nothing is sent once the port was given up or is gone.
    if (!FCommandsQueued || FLink.Lost())
        return false;
    FFinishing = true;
    FHost.HoldPoll();
    FLink.Transactions().GiveUpOnTimeout = true;
    FTaskTimer->start();
    return true;
}

bool SessionQueue::SendQueuedNow()
{
    int notSent = 0;
    const QMetaObject::Connection counted = connect(this, &SessionQueue::CommandsNotSent, this,
                                                    [&notSent](int count) { notSent += count; });
    ProcessTasks();
    disconnect(counted);
    return notSent == 0 && !FCommandsQueued && !FLink.Lost();
}

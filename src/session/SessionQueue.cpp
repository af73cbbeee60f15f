#include "session/SessionQueue.h"

#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"
#include "session/SessionLink.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {
bool IsStartLine(const TLineOutcome &o)
{
    return o.Row && o.Row->Name == QLatin1String("RunState") && o.Value != 0;
}
} // namespace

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

bool SessionQueue::Has(TEntry::TKind kind) const
{
    return std::any_of(FQueue.begin(), FQueue.end(),
                       [kind](const TEntry &e) { return e.Kind == kind; });
}

void SessionQueue::Recount()
{
    FQueueCount = int(std::count_if(FQueue.begin(), FQueue.end(),
                                    [](const TEntry &e) { return e.Kind == TEntry::Line; }));
}

QStringList SessionQueue::Lines() const
{
    QStringList lines;
    for (const TEntry &entry : FQueue) {
        if (entry.Kind == TEntry::Line)
            lines << entry.Text;
    }
    return lines;
}

int SessionQueue::EstimatedWaitMs() const
{
    double ms = FQueueCount * FLineMs;
    for (const TEntry &entry : FQueue) {
        if (entry.Kind == TEntry::Recall || entry.Kind == TEntry::Refresh)
            ms += FReadbackMs;
        else if (entry.Kind == TEntry::Reread)
            ms += FLineMs;
    }
    if (FTaskRunning)
        ms += FRecallRunning || FRefreshRunning ? FReadbackMs : FLineMs;
    return int(ms);
}

TLineOutcome SessionQueue::Outcome(const TEntry &entry, TLineOutcome::TKind kind) const
{
    TLineOutcome o;
    o.Kind = kind;
    o.Ticket = entry.Ticket;
    o.Line = entry.Text;
    o.Row = entry.Setting.Row;
    o.Number = entry.Setting.Number;
    o.Value = entry.Setting.Value;
    return o;
}

void SessionQueue::Tell(const TLineOutcome &outcome)
{
    FHost.LineOutcome(outcome);
    emit LineDone(outcome);
}

void SessionQueue::TellNotSent(const TEntry &entry, const QString &why,
                               QList<TLineOutcome> *collected)
{
    TLineOutcome o = Outcome(entry, TLineOutcome::NotSent);
    o.Why = why;
    if (collected)
        collected->append(o);
    Tell(o);
}

quint64 SessionQueue::QueuedCommandToPort(const QString &command, TLineOrigin origin,
                                          const TSettingKey &setting)
{
    TEntry entry{TEntry::Line, command, origin, FNextTicket++, setting, 0};
    if (FLink.CommandsDisabled()) {
        // A read-back is under way further up the call stack: what it reads would overwrite
        // the change, so the line is not queued, and its setting keeps what is read.
        TellNotSent(entry, QStringLiteral("the configuration was being read"), nullptr);
        return 0;
    }
    FQueue.append(entry);
    Recount();
    StartTick();
    emit CommandQueued();
    return entry.Ticket;
}

quint64 SessionQueue::QueueStop(const QString &command, const TSettingKey &setting)
{
    TEntry stop{TEntry::Line, command, TLineOrigin::Program, FNextTicket++, setting, 0};
    // The starts waiting would undo the stop once it went out.
    QList<TEntry> superseded;
    for (qsizetype i = FQueue.size() - 1; i >= 0; --i) {
        const TEntry &e = FQueue.at(i);
        if (e.Kind == TEntry::Line && IsStartLine(Outcome(e, TLineOutcome::NotSent)))
            superseded.prepend(FQueue.takeAt(i));
    }
    // Behind the stops already at the front, before everything else.
    qsizetype at = 0;
    while (at < FQueue.size() && FQueue.at(at).Kind == TEntry::Line && FQueue.at(at).Setting.Row &&
           FQueue.at(at).Setting.Row->Name == QLatin1String("RunState") &&
           FQueue.at(at).Setting.Value == 0)
        ++at;
    FQueue.insert(at, stop);
    Recount();
    for (const TEntry &e : superseded)
        TellNotSent(e, QStringLiteral("Stop superseded it"), nullptr);
    StartTick();
    emit CommandQueued();
    return stop.Ticket;
}

void SessionQueue::DropAll(const QString &why)
{
    const QList<TEntry> dropped = FQueue;
    FQueue.clear();
    Recount();
    for (const TEntry &e : dropped) {
        if (e.Kind == TEntry::Line)
            TellNotSent(e, why, nullptr);
    }
}

void SessionQueue::ReadBack(const TEntry &entry)
{
    QElapsedTimer took;
    took.start();
    FHost.HoldPoll();
    if (entry.Kind == TEntry::Recall) {
        FRecallRunning = true;
        FLink.Transactions().CommandToPort(RecallBinCommand(entry.Bin).toLatin1());
    } else {
        FRefreshRunning = true;
    }
    FHost.ReadBack();
    FRecallRunning = false;
    FRefreshRunning = false;
    FReadbackMs = 0.5 * FReadbackMs + 0.5 * double(took.elapsed());
    if (!FLink.Terminating())
        FHost.ResumePoll();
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

    QList<TLineOutcome> notSent;
    // Entries queued during a reply wait of this drain (a Stop at the front included) are
    // taken in this same drain, in the queue's order.
    while (!FQueue.isEmpty() && !FLink.Terminating()) {
        const TEntry entry = FQueue.takeFirst();
        Recount();
        if (entry.Kind == TEntry::Reread) {
            if (!comm.LinkGone() && !(comm.ReplyMissed() && comm.SilenceIgnored()))
                FHost.RereadSetting(entry.Setting);
            continue;
        }
        if (entry.Kind != TEntry::Line) {
            ReadBack(entry);
            continue;
        }
        if (comm.LinkGone()) {
            // The port is gone for good: this line and the rest cannot go out.
            TellNotSent(entry, QStringLiteral("the link to the instrument is lost"), &notSent);
            continue;
        }
        QElapsedTimer took;
        took.start();
        const QString reply = comm.CommandToPort(entry.Text.toLatin1());
        FLineMs = 0.8 * FLineMs + 0.2 * double(took.elapsed());
        if (!comm.LineWritten()) {
            TellNotSent(entry, FLink.Terminating() ? QStringLiteral("the program ended")
                                                   : QStringLiteral("the link to the instrument is lost"),
                        FLink.Terminating() ? nullptr : &notSent);
            continue;
        }
        if (reply == QLatin1String("OK")) {
            if (entry.Origin == TLineOrigin::Typed)
                FHost.TakeSettingLine(entry.Text, reply);
            Tell(Outcome(entry, TLineOutcome::Confirmed));
        } else {
            TLineOutcome refused = Outcome(entry, TLineOutcome::Refused);
            refused.Reply = comm.ReplyMissed() ? QString() : reply;
            if (comm.ReplyMissed() || reply.isEmpty())
                refused.Why = FLink.Terminating() ? QStringLiteral("the link to the instrument was lost")
                                                  : QStringLiteral("the instrument did not answer");
            Tell(refused);
        }
        if (comm.ReplyMissed() && comm.SilenceIgnored() && !FLink.Terminating()) {
            // The operator let a silent instrument be: the drain asks no more, and the
            // lines still queued are not sent into the silence.
            QList<TEntry> rest;
            for (qsizetype i = FQueue.size() - 1; i >= 0; --i) {
                if (FQueue.at(i).Kind == TEntry::Line)
                    rest.prepend(FQueue.takeAt(i));
            }
            Recount();
            for (const TEntry &e : rest)
                TellNotSent(e, QStringLiteral("the instrument did not answer"), &notSent);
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
    if (!notSent.isEmpty())
        emit CommandsNotSent(notSent);
    if (TasksPending())
        FTaskTimer->start();
}

bool SessionQueue::TasksPending() const
{
    // The tick runs only while there is work: ticking forever every 5 ms would cost the
    // idle program close to 1 % of a core. Whoever queues or flags work enables it.
    return !FQueue.isEmpty();
}

void SessionQueue::RequestRecall(int bin)
{
    // A recall or refresh still waiting with nothing behind it is overtaken: the later
    // request reads back what the earlier would have.
    if (!FQueue.isEmpty() && (FQueue.last().Kind == TEntry::Recall || FQueue.last().Kind == TEntry::Refresh))
        FQueue.removeLast();
    TEntry recall;
    recall.Kind = TEntry::Recall;
    recall.Bin = bin;
    FQueue.append(recall);
    StartTick();
}

void SessionQueue::RequestReread(const TQueuedSetting &setting)
{
    for (const TEntry &e : std::as_const(FQueue)) {
        if (e.Kind == TEntry::Reread && e.Setting.Row == setting.Row && e.Setting.Number == setting.Number)
            return;
    }
    TEntry reread;
    reread.Kind = TEntry::Reread;
    reread.Setting = setting;
    FQueue.append(reread);
    StartTick();
}

void SessionQueue::RequestRefresh()
{
    // A refresh or recall waiting with nothing behind it reads the same.
    if (!FQueue.isEmpty() && (FQueue.last().Kind == TEntry::Recall || FQueue.last().Kind == TEntry::Refresh))
        return;
    TEntry refresh;
    refresh.Kind = TEntry::Refresh;
    FQueue.append(refresh);
    StartTick();
}

bool SessionQueue::FinishQueue()
{
    if (FFinishing)
        return true;
    // Nothing is sent once the port was given up or is gone.
    if (!CommandsQueued() || FLink.Lost())
        return false;
    // No read-back is wanted at the end; the lines (a recall's included) still go out.
    for (qsizetype i = FQueue.size() - 1; i >= 0; --i) {
        if (FQueue.at(i).Kind == TEntry::Refresh || FQueue.at(i).Kind == TEntry::Reread)
            FQueue.removeAt(i);
    }
    FFinishing = true;
    FHost.HoldPoll();
    FLink.Transactions().GiveUpOnTimeout = true;
    FTaskTimer->start();
    return true;
}

bool SessionQueue::SendQueuedNow()
{
    int notSent = 0;
    const QMetaObject::Connection counted =
        connect(this, &SessionQueue::CommandsNotSent, this,
                [&notSent](const QList<TLineOutcome> &lines) { notSent += int(lines.size()); });
    ProcessTasks();
    disconnect(counted);
    return notSent == 0 && !CommandsQueued() && !FLink.Lost();
}

#pragma once

// The session's command queue and its task tick: a change hands its command line to the
// queue and returns at once; each task tick drains the queue in order through the link's
// transactions. A storage-bin recall and a re-initialization (refresh) take their place in
// the same order, so that the lines queued before them go out before their read-back.
// Every line's outcome is told once (TLineOutcome): confirmed, refused or not sent.

#include "session/TLineOutcome.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class SessionLink;
struct TSettingRow;

// The setting a queued line changes, for its outcome.
struct TQueuedSetting
{
    const TSettingRow *Row = nullptr;
    int Number = -1;
    double Value = 0;
};

// What a drain needs of the session around the queue.
class SessionQueueHost
{
public:
    // A poll under way further up the call stack: the drain waits for a later tick.
    virtual bool PollRunning() const = 0;
    // The poll held off while a recall or refresh reads back, or for good once the end's
    // drain is over; and let go again after a read-back.
    virtual void HoldPoll() = 0;
    virtual void ResumePoll() = 0;
    // The whole configuration read back, after a recall's line or for a refresh.
    virtual void ReadBack() = 0;
    // One setting read again from the instrument (RequestReread), inside the drain.
    virtual void RereadSetting(const TQueuedSetting &setting) = 0;
    // A typed line and the instrument's reply: a setting it accepted is taken into the state.
    virtual void TakeSettingLine(const QString &line, const QString &reply) = 0;
    // What became of a line: the host brings the state in line with it (a refused
    // setting read again, one not sent returned to its confirmed value) before LineDone
    // tells the front ends. Called inside the drain, where a transaction may follow.
    virtual void LineOutcome(const TLineOutcome &outcome) = 0;

protected:
    ~SessionQueueHost() = default;
};

class SessionQueue : public QObject
{
    Q_OBJECT
public:
    SessionQueue(SessionLink &link, SessionQueueHost &host, QObject *parent = nullptr);

    // Commands waiting for the next drain, in their order of going out. The queue grows as
    // needed: nothing is refused here, and commands queued during a drain (through the
    // event dispatch of a reply wait) go out behind the ones already waiting, in the same
    // drain. A pending recall or refresh is no line.
    QStringList Lines() const;
    int QueueCount() const { return FQueueCount; }
    bool CommandsQueued() const { return FQueueCount > 0; }
    // A drain under way further up the call stack.
    bool TaskRunning() const { return FTaskRunning; }
    // A recall or refresh waits in the queue, or its read-back is under way.
    bool RecallPending() const { return FRecallRunning || Has(TEntry::Recall); }
    bool ReinitializePending() const { return FRefreshRunning || Has(TEntry::Refresh); }
    // The task tick (5 ms) runs only while TasksPending.
    bool TaskTickActive() const;
    // How long a line queued now would wait before it goes out, from the lines ahead of it
    // and the time the latest lines took (a read-back ahead counts as one whole one).
    int EstimatedWaitMs() const;

    // Who made a queued line: the program (a change, a bin, the run state) keeps the state
    // itself; a line the operator typed in a terminal may set anything, so a setting line
    // the instrument accepts is taken into the state once it is answered.
    enum class TLineOrigin { Program, Typed };
    using TSettingKey = TQueuedSetting;
    // Hands one command line (no CR LF) to the queue and returns at once, with the ticket
    // its outcome will carry. While the link's commands are disabled (a configuration is
    // being read) the line is not queued: its outcome (NotSent) is told at once and 0
    // returned.
    quint64 QueuedCommandToPort(const QString &command, TLineOrigin origin = TLineOrigin::Program,
                                const TSettingKey &setting = {});
    // The output's stop: it goes out before every line waiting (after the one on the wire,
    // if any), also while a configuration is being read; the Start lines waiting are not
    // sent (it supersedes them), the others go out after it in their order.
    quint64 QueueStop(const QString &command, const TSettingKey &setting);
    // The ticket the next line queued will carry.
    quint64 NextTicket() const { return FNextTicket; }
    // One task tick: the queue drained in order, recalls and refreshes included.
    void ProcessTasks();
    // Queued commands, a recall or a re-initialization wait for the task tick, which
    // runs only while this holds.
    bool TasksPending() const;
    // "*RCL bin" and the whole read-back, and the read-back alone (refresh), in the queue's
    // order: the lines queued before go out first.
    void RequestRecall(int bin);
    void RequestRefresh();
    // One setting read again in the queue's order: a line the instrument did not answer
    // may have been taken once it answers again.
    void RequestReread(const TQueuedSetting &setting);
    // The end of the program was asked for while commands were queued: the poll stops,
    // the queue goes out (an instrument that stops answering now is given up at its first
    // time-out without asking), and QueueFinished reports what was not sent. False when
    // there is nothing to send, or nothing can be sent.
    bool FinishQueue();
    bool Finishing() const { return FFinishing; }
    // The queued commands sent now, before this returns, for a front end that ends as
    // soon as its change went out (the command-line tool). False when any could not be
    // sent.
    bool SendQueuedNow();
    // Every line still waiting is told as not sent (why), and the queue is empty: the
    // session ends, or a cancelled operation drops what it queued.
    void DropAll(const QString &why);
    // The task tick stops (the end of the program).
    void Stop();

signals:
    // A command joined the queue.
    void CommandQueued();
    // A line's outcome, once the host has brought the state in line with it.
    void LineDone(const TLineOutcome &outcome);
    // A drain could not send these lines (the link is gone, a silence was ignored).
    void CommandsNotSent(const QList<TLineOutcome> &lines);
    // FinishQueue's drain is over; these lines did not go out.
    void QueueFinished(const QList<TLineOutcome> &notSent);

private:
    struct TEntry
    {
        enum TKind { Line, Recall, Refresh, Reread };
        TKind Kind = Line;
        QString Text;
        TLineOrigin Origin = TLineOrigin::Program;
        quint64 Ticket = 0;
        TSettingKey Setting;
        int Bin = 0;
    };
    void StartTick();
    bool Has(TEntry::TKind kind) const;
    void Recount();
    TLineOutcome Outcome(const TEntry &entry, TLineOutcome::TKind kind) const;
    // The outcome handed to the host, then told.
    void Tell(const TLineOutcome &outcome);
    void TellNotSent(const TEntry &entry, const QString &why, QList<TLineOutcome> *collected);
    // A recall's line and read-back, or a refresh's read-back, with the poll held.
    void ReadBack(const TEntry &entry);

    SessionLink &FLink;
    SessionQueueHost &FHost;
    QTimer *const FTaskTimer;
    QList<TEntry> FQueue;
    int FQueueCount = 0; // the lines in FQueue
    quint64 FNextTicket = 1;
    bool FTaskRunning = false;
    bool FRecallRunning = false;
    bool FRefreshRunning = false;
    bool FFinishing = false;
    // The time the latest lines took on the wire, averaged, for EstimatedWaitMs.
    double FLineMs = 30;
    double FReadbackMs = 1000;
};

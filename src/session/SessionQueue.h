#pragma once

// The session's command queue and its task tick: a change hands its command line to the
// queue and returns at once; each task tick drains the queue in order through the link's
// transactions, and carries out a pending storage-bin recall or re-initialization first.

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class SessionLink;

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
    // A typed line and the instrument's reply: a setting it accepted is taken into the state.
    virtual void TakeSettingLine(const QString &line, const QString &reply) = 0;

protected:
    ~SessionQueueHost() = default;
};

class SessionQueue : public QObject
{
    Q_OBJECT
public:
    SessionQueue(SessionLink &link, SessionQueueHost &host, QObject *parent = nullptr);

    // Commands waiting for the next drain, in arrival order. The queue grows as needed:
    // nothing is refused, and commands queued during a drain (through the event dispatch
    // of a reply wait) go out behind the ones already waiting, in the same drain.
    QStringList Lines() const;
    int QueueCount() const { return FQueueCount; }
    bool CommandsQueued() const { return FCommandsQueued; }
    // A drain under way further up the call stack.
    bool TaskRunning() const { return FTaskRunning; }
    bool RecallPending() const { return FRecallPending; }
    bool ReinitializePending() const { return FReinitializePending; }
    // The task tick (5 ms) runs only while TasksPending.
    bool TaskTickActive() const;

    // Who made a queued line: the program (a change, a bin, the run state) keeps the state
    // itself; a line the operator typed in a terminal may set anything, so a setting line
    // the instrument accepts is taken into the state once it is answered.
    enum class TLineOrigin { Program, Typed };
    // Hands one command line (no CR LF) to the queue and returns at once; dropped while
    // the link's commands are disabled (a configuration is being read).
    void QueuedCommandToPort(const QString &command, TLineOrigin origin = TLineOrigin::Program);
    // One task tick: a pending recall or refresh, then the drain.
    void ProcessTasks();
    // Queued commands, a recall or a re-initialization wait for the task tick, which
    // runs only while this holds.
    bool TasksPending() const;
    // "*RCL bin" and the whole read-back, and the read-back alone (refresh), on the next
    // task tick.
    void RequestRecall(int bin);
    void RequestRefresh();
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
    // The task tick stops (the end of the program).
    void Stop();

signals:
    // A command joined the queue.
    void CommandQueued();
    // A drain could not send these commands (the link is gone).
    void CommandsNotSent(int count);
    // FinishQueue's drain is over; notSent commands did not go out.
    void QueueFinished(int notSent);

private:
    void StartTick();

    SessionLink &FLink;
    SessionQueueHost &FHost;
    QTimer *const FTaskTimer;
    struct TQueuedLine
    {
        QString Text;
        TLineOrigin Origin;
    };
    QList<TQueuedLine> FCommandQueue;
    int FQueueCount = 0; // the commands in FCommandQueue
    bool FCommandsQueued = false;
    bool FTaskRunning = false;
    bool FRecallPending = false;
    int FRecallBin = 0;
    bool FReinitializePending = false;
    bool FFinishing = false;
};

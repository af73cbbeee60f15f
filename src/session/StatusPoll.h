#pragma once

// The session's status poll: once a second the port is reopened (how an unplugged adapter
// is noticed) and the run state read back; the shot counter is read while a view shows
// it. What was read goes to the session; a port that cannot be opened again is told.

#include <QObject>

class QTimer;
class SessionLink;
struct TLinkFault;

// What the poll needs of the session around it.
class StatusPollHost
{
public:
    // No instrument (demonstration mode): the poll stops at its next tick.
    virtual bool NothingToPoll() const = 0;
    // The session's own work goes first (queued work, a calibration load or retrieve):
    // a poll between a change and its line would read the state the instrument had
    // before it. The tick is skipped.
    virtual bool PollWaits() const = 0;
    // The end's drain is under way: the poll stays off.
    virtual bool PollOver() const = 0;
    // What a poll read: the run state (a readable 0 or other number) and the shot count.
    virtual void RunStateRead(bool running) = 0;
    virtual void ShotCountRead(qint64 count) = 0;

protected:
    ~StatusPollHost() = default;
};

class StatusPoll : public QObject
{
    Q_OBJECT
public:
    StatusPoll(SessionLink &link, StatusPollHost &host, QObject *parent = nullptr);

    // One tick of the poll's timer (1000 ms unless a front end sets it): the poll, unless
    // the port is busy or the session's work goes first.
    void StatusTimerTimer();
    // The run state, and the shot count while it is polled, asked once.
    void UpdateStatus();
    // The timer on (not once the session ends or its end's drain runs) or off.
    void SetStatusTimerEnabled(bool enabled);
    void SetStatusPollInterval(int ms);
    // Whether the poll reads the shot count (a view shows it now); on at the start.
    void SetShotCountPolled(bool polled) { FShotCountPolled = polled; }
    bool ShotCountPolled() const { return FShotCountPolled; }
    // A poll under way further up the call stack; the poll's timer running.
    bool StatusPollRunning() const { return FStatusPollRunning; }
    bool StatusPollActive() const;
    // The timer stopped, or started whatever the session is doing (its read-back's end).
    void Stop();
    void Start();

signals:
    // A poll ended (nothing is under way on the port).
    void PollEnded();
    // The poll could not open the port again: it is gone. The poll goes on (and reports
    // again) unless the front end ends the session.
    void PortLost(const TLinkFault &fault);

private:
    SessionLink &FLink;
    StatusPollHost &FHost;
    QTimer *const FStatusTimer;
    bool FStatusPollRunning = false;
    bool FShotCountPolled = true;
};

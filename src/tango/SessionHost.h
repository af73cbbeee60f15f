#pragma once

// The device's side on the session's thread: it finds the instrument (as the panel's scan
// does), owns the session, answers the requests DeviceLink hands over, and mirrors the
// session's state into the snapshot after every change. No question is ever asked: a
// missing reply or a lost port puts the device in FAULT, and from there it looks for the
// instrument again every few seconds, with a fresh session, until one answers; the whole
// configuration is then read again.

#include "tango/DeviceLink.h"
#include "tango/SettingsFolder.h"

#include "session/TLineOutcome.h"

#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class InstrumentSession;
class PortClaim;
struct TLoadResult;
class QTimer;
struct TLinkFault;

class SessionHost : public QObject
{
    Q_OBJECT
public:
    // attributes: the list the snapshot starts with.
    SessionHost(const TDeviceOptions &options, std::vector<TDeviceAttribute> attributes,
                DeviceSnapshot &snapshot);
    ~SessionHost() override;

    void Begin(); // the first search
    // The session ends, the timers stop: before the thread quits. The LastResult the
    // device's next making starts with (work under way is told abandoned by Init).
    std::string End();

    // Hands a request over from any thread; it runs on the session's thread, in the order
    // handed over. The hand-over is a queue under a standard mutex and a wake-up event that
    // carries nothing, so that no object crosses the threads through Qt's event queue.
    void Post(std::function<void()> request);

    // Runs request now, or once nothing is under way on the port further up the call
    // stack (a reply wait, a drain, a poll, a read-back, a replay) and no queued command
    // waits, so that a transaction of its own neither interleaves with them nor overtakes
    // a command queued before it.
    void WhenPortFree(std::function<void()> request);
    // The same once the present request has returned: long work in the background.
    void Later(std::function<void()> request);

    // A request's completion: called once, on the session's thread.
    using TDone = std::function<void(const TDeviceResult &)>;
    // done is called once the instrument answered the line (or it was not sent).
    void Write(const std::string &name, const TDeviceValue &value, const TDone &done);
    void Run(bool on, const TDone &done);
    TDeviceResult Refresh();
    TDeviceResult SaveToBin(int bin);
    TDeviceResult RecallBin(int bin);
    TDeviceResult SaveSettings(const std::string &name);
    TDeviceResult LoadSettings(const std::string &name);
    void SendLine(const std::string &line, const TDone &done);
    // The longest a line may be expected to wait in the queue before a write, Start or
    // SendLine is refused as busy.
    static constexpr int BusyWaitMs = 2000;

protected:
    void customEvent(QEvent *event) override; // the wake-up: runs what was posted

private:
    void Connect();
    // The poll opened the connection to a device server again: the instrument behind it
    // is asked who it is (see FLinkGeneration).
    void Reidentify(InstrumentSession *session);
    void Fault(const QString &why);
    void UpdateAttributes(); // the list for the model and its limits, then the values
    void Sync();             // the values
    void PublishState();
    QString NextTry() const;
    // Why a request cannot be served now; Ok when it can.
    TDeviceResult Ready(bool settingsRequest) const;
    TDeviceResult BinReady(int bin) const; // and a bin the model has
    // Whether a request can go on once a transaction of its own has returned.
    TDeviceResult AfterTransaction() const;
    bool PortFree() const;
    // Long work (a settings file, a read-back) in the background: MOVING, with what and
    // how far in the status, until Finish (or a fault) sets the outcome, LastResult.
    enum TWorkKind
    {
        NoWork,
        FileWork, // a settings file loaded or saved
        ReadWork, // a refresh or a recall: ends with the read-back
    };
    void BeginWork(TWorkKind kind, const QString &what);
    void SetLastResult(const QString &text); // an outcome, with its time
    // A Stop ends the work under way: a load sends no further line (its read-back still
    // follows, so that the attributes show what the instrument holds), a save writes no
    // file; a read-back (Refresh, RecallBin) reads on, the stop line going first.
    void StopWork();
    void Finish(const TDeviceResult &result, const QString &done);
    TDeviceResult LoadOutcome(const TLoadResult &result) const;
    // The port's claim taken, or FAULT naming its holder.
    bool Claim(const QString &key);
    // KT7310_Busy when a line queued now would wait longer than BusyWaitMs.
    TDeviceResult QueueRoom() const;
    // done waits for the outcome of the line with ticket (0: not queued; caught: an
    // outcome told while the request queued its line) of the present session.
    void Await(quint64 ticket, const QString &name, const TDone &done);
    void LineDone(InstrumentSession *session, const TLineOutcome &outcome);
    // The session ends (terminated, replaced, the device's end): every line it dropped is
    // named in the log, and every request still waiting for one of its lines fails
    // (reason, text: why; a line on the wire when the link broke is told nothing more).
    void EndSession(InstrumentSession *session, const char *reason, const QString &why);
    struct TWaiter
    {
        QString Name; // "Ch2Delay", "Start"
        TDone Done;
    };
    // By session and ticket: a new session numbers its lines from 1 again.
    std::map<std::pair<const InstrumentSession *, quint64>, TWaiter> FWaiters;
    // Outcomes told while a request queued its line, before its ticket was known.
    bool FCatching = false;
    QList<TLineOutcome> FCaught;
    QList<TLineOutcome> FDropped; // lines not sent, for the log
    QString FEndWhy; // why the session ends, while its lines are dropped

    const TDeviceOptions FOptions;
    const SettingsFolder FFolder;
    DeviceSnapshot &FSnapshot;
    InstrumentSession *FSession = nullptr;
    QTimer *FRetry = nullptr;
    bool FConnecting = false;
    bool FReading = false;  // a read-back under way
    bool FFaulted = false;
    bool FEnded = false;
    bool FForGood = false;
    bool FShotCountRead = false; // by a status poll of this connection
    TWorkKind FWorkKind = NoWork;
    QString FWork;          // "Loading rig.txt"
    QString FProgress;      // "line 140 of 400"
    bool FStopped = false;  // a Stop ended the work under way
    QString FLastResult;    // the outcome of the last work
    QString FLastFailure;   // the same when it failed, for the status until the next  // a property that cannot be taken: no search until Init
    QString FFault;         // why, for Status
    QString FRetryFault;    // the fault a search under way follows, if any: still FAULT
    QString FReadbackNote;  // a read-back that did not complete
    QString FWhere;         // "COM1 at 115200 baud"
    std::vector<TDeviceAttribute> FAttributes;
    int FPort = 0;          // the COM number named (Port, or PortPath found)
    QString FReserved;      // the port this device names, for the others' scans
    // The connection to a device server the identity was read on (the port's open
    // generation): the status poll opens a connection the server closed again without
    // a word, and another instrument may answer on it.
    quint64 FLinkGeneration = 0;
    std::unique_ptr<PortClaim> FClaim; // held while connected
    std::mutex FPostedMutex;
    std::deque<std::function<void()>> FPosted;
};

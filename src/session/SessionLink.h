#pragma once

// The session's link to its instrument: the serial component with its stored settings,
// the transactions on it with their terminal echo and log, and what happens when a reply
// does not come. A fault is told once, as a TLinkFault: the front end's policy answers
// it (take the partial reply, or give the port up and restart or end), and the link acts
// on the answer inside the reply wait that found the fault.
//
// The session's other parts work through the transactions and the port, which only they
// reach; a front end reaches the link through the operations below.

#include "comm/PortName.h"
#include "comm/PortOpenFailure.h"
#include "comm/TerminalSink.h"

#include <QObject>
#include <QString>
#include <functional>

class Communication;
class OperatorDialogs;
class TKTComPort;

// Why the link failed, for the front end to tell or act on.
struct TLinkFault
{
    enum TKind
    {
        Timeout,  // the instrument did not answer within the response time
        PortLost, // the serial device vanished (unplugged adapter)
    };
    TKind Kind = Timeout;
    int Port = 0; // the "COM" number
    QString Line; // the line whose reply was awaited, as sent; empty for the poll's finding
    QString Text; // one sentence saying what happened
    // The poll's finding: why the port could not be opened again (permission, in use,
    // missing), as the system tells it.
    PortOpenFailure OpenFailure;
};

class SessionLink : public QObject
{
    Q_OBJECT
public:
    // How long a reply is awaited once the instrument is found (the scan asks quicker).
    static constexpr int ResponseTimeMs = 4000;

    // The serial component as stored: 115200 baud, no handshaking, no parity, 4000 ms to
    // answer, COM1 until the scan chooses.
    explicit SessionLink(QObject *parent = nullptr);
    ~SessionLink() override;

    // Where the link is: the port (a network address included) and its line speed, and
    // whether it is open; whether a transaction's reply wait is under way on it.
    PortName PortLocation() const;
    int PortBaud() const;
    bool PortOpen() const;
    bool PortInUse() const;
    // Counts the port's opens: a network link's connection made anew (the server had
    // closed it) counts one more; a local port counts every reopen of the status poll.
    quint64 PortOpenGeneration() const;
    // The port the operator chose by hand, opened at 115200 baud: dialogs let them pick
    // it, and retry or give up when it cannot be opened. False when they cancelled.
    bool OpenChosenPort(OperatorDialogs &dialogs);
    // The search is over: replies are awaited for ResponseTimeMs and the log is named
    // after this moment.
    void Settle();
    // Once the instrument is found: from here on a missing reply is noticed after
    // ResponseTimeMs and reported (ReplyMissing), and events are dispatched meanwhile.
    void StartTransactions();
    // While a configuration or the calibration is read, a queued command is dropped.
    bool CommandsDisabled() const;
    void SetCommandsDisabled(bool disabled);
    // The communication log, named after this moment, switched on; whether it is on, and
    // switched over (LoggingStateChanged follows); its file.
    // keepExisting: a file of the log's name is kept, the log takes a name of its own.
    void StartLog(bool keepExisting = false);
    bool LoggingEnabled() const;
    void ToggleLogging();
    QString LogFileName() const;
    // The port closed with events off and the log closed; or closed and given up, so that
    // a new instance can open it at once (Release); or given up where it is, so that a
    // reply wait under way ends at once and every transaction after it returns at once
    // (Abandon).
    void Close();
    void Release();
    void Abandon();
    // The session ends (restart or exit was decided): the port is given up, and every
    // operation under way stops at its next step.
    void Terminate();
    bool Terminating() const { return FTerminating; }
    // No transaction can reach the instrument any more: the port was given up (a missing
    // reply not ignored) or the link is gone (Communication::LinkGone).
    bool Lost() const;
    // Why nothing more was read once the link is lost, as a read-back's failure says it.
    static QString LostText() { return QStringLiteral("the instrument no longer answers"); }

    // The answer to a reply that did not come.
    enum TReplyMissingAnswer
    {
        IgnoreMissingReply, // take the partial reply and go on
        AskLater,           // nobody could be asked now: the same, and the next one asks
        RestartProgram,     // give the port up; the front end restarts
        EndProgram,         // give the port up; the front end ends
    };
    // How the front end answers a reply that did not come, set once (a window asks the
    // operator; with none set the port is given up: EndProgram).
    using TReplyMissingPolicy = std::function<TReplyMissingAnswer(const TLinkFault &fault)>;
    void SetReplyMissingPolicy(TReplyMissingPolicy policy)
    {
        FReplyMissingPolicy = std::move(policy);
    }

signals:
    // A line for the command terminal ("(hh:nn:ss.zzz) text"): a command sent (black) or
    // a reply read (green), colour as 0xRRGGBB.
    void TerminalLine(const QString &line, uint32_t rgb);
    void LoggingStateChanged(bool on);
    // The operator ignored a missing reply: the instrument counts as silent since then,
    // until a reply comes in time (Communication::SilenceChanged).
    void SilenceChanged(bool silent, const QString &since);
    // The serial component could not read the bytes a raw read asked for.
    void RawReadError(const QString &text);
    // Something the operator is to be told that is no failure of an operation: the log
    // cannot be written, a replay's lines that were not sent once the link was gone.
    void Notice(const QString &text);
    // A reply did not come within the response time, or the device vanished under the
    // open port, during a transaction: the policy is about to be asked (Asking), and its
    // answer is told (ReplyMissing). With RestartProgram or EndProgram the port is given
    // up after this and before LinkAbandoned; with the others the link goes on (Resumed).
    void ReplyMissingAsking();
    void ReplyMissing(const TLinkFault &fault, SessionLink::TReplyMissingAnswer answer);
    void ReplyMissingResumed();
    void LinkAbandoned(bool restart);

private:
    // The session's parts and its search work on these.
    friend class InstrumentSession;
    friend class InstrumentSearch;
    friend class SessionQueue;
    friend class StatusPoll;
    friend class SettingsFileFlow;
    friend class SessionCalibration;
    friend class SessionReadback;
    Communication &Transactions() const { return *FComm; }
    TKTComPort &Port() const { return *FComPort; }

    void ComPortTimeout();

    TKTComPort *const FComPort;
    Communication *const FComm;
    struct TerminalEcho : TerminalSink
    {
        SessionLink *Link = nullptr;
        void AppendTerminalLine(const QString &line, uint32_t rgb) override
        {
            emit Link->TerminalLine(line, rgb);
        }
    } FTerminalEcho;
    TReplyMissingPolicy FReplyMissingPolicy;
    bool FTerminating = false;
};

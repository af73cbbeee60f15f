#pragma once

// The instrument as the program knows it, apart from any window: the link and its
// transactions, the command queue and its task tick, the status poll, the recall, the
// refresh and the configuration read-back, with every flag that keeps them apart; and the
// instrument's state: identity, the mirrors of every setting, the timing limits, the run
// state and shot count, the text images of its settings and calibration.
//
// It asks no one. What a front end must decide or show is reported through signals, each
// raised synchronously from the call that found it (a reply wait may be under way further
// up the call stack): the window asks its questions there, the command-line tool ends with
// an exit code, a device server changes its state. Connect to them directly.
//
// One session per instrument, living on the thread that talks to the instrument. Its
// link (SessionLink), command queue (SessionQueue), status poll (StatusPoll), configuration
// read-back (SessionReadback), settings file (SettingsFileFlow) and calibration
// (SessionCalibration) are parts of their own, reached through Link(), Queue(), Poll(),
// Readback(), Files() and Calibration(); they ask the session what they need of it through
// their host interfaces.
// The session's own operations are in one file per concern
// (InstrumentSession_<Concern>.cpp).

#include "protocol/AvailabilityRules.h"
#include "protocol/ConfigRecords.h"
#include "protocol/ConfigurationQueries.h"
#include "protocol/LoadOutcome.h"
#include "protocol/SettingCommands.h"
#include "protocol/TChannelConfigs.h"
#include "protocol/TIdentityRecord.h"
#include "protocol/TSettingState.h"
#include "protocol/TSystemMirrors.h"
#include "protocol/TTimingLimits.h"
#include "session/SessionCalibration.h"
#include "session/SessionLink.h"
#include "session/SessionQueue.h"
#include "session/SessionReadback.h"
#include "session/SettingsFileFlow.h"
#include "session/StatusPoll.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class Communication;
class ConfigurationReader;
class QTimer;
class TKTComPort;
struct TSettingRow;

class InstrumentSession : public QObject, private SessionQueueHost, private StatusPollHost,
                          private SessionReadbackHost, private SessionCalibrationHost
{
    Q_OBJECT
public:
    explicit InstrumentSession(QObject *parent = nullptr);
    ~InstrumentSession() override;

    // ---- The link (SessionLink) --------------------------------------------------------
    // The serial component, the transactions on it and their faults are the link's; a
    // front end opens a port by hand, logs, and sets how a missing reply is answered there.
    SessionLink &Link() { return *FLink; }
    const SessionLink &Link() const { return *FLink; }
    // No instrument: nothing is polled or read back.
    bool DemoMode() const override { return FDemoMode; }
    // Demonstration mode from here on: the poll stops.
    void EnterDemoMode();
    // The search is over, with or without an instrument: replies are awaited for the
    // link's response time, the log is named after this moment, the text images are empty
    // and the run state unknown (stopped). Events stay off until the link's
    // StartTransactions.
    void PrepareStart();
    // The first initialization after the start, then the status poll.
    void Launch();
    // The end of the program: the task tick and the poll stop for good (the front end
    // then closes or releases the link's port).
    void StopTimers();
    // One transaction outside the queue, its reply returned (empty when none came). A
    // query is sent with "?" added; a line is sent as given (CommandScript::ToWire), and
    // when the instrument accepts it ("OK") the state takes the setting it sets, if any
    // (TakeSettingLine).
    QString QueryLine(const QString &query);
    QString SendLine(const QString &line);
    // The software version the settings files' caption line names.
    QString SoftwareVersion() const override { return FSoftwareVersion; }
    void SetSoftwareVersion(const QString &version) { FSoftwareVersion = version; }

    // ---- Identity -------------------------------------------------------------------
    // Read once by the scan, never again.
    const TIdentityRecord &Identity() const override { return FIdentity; }
    // An identity known otherwise (a preview of a model, a test).
    void SetIdentity(const TIdentityRecord &identity) { FIdentity = identity; }
    // Channels of the connected model. One until the initialization knows the model, so
    // that every loop over 1..ChannelCount finds its entries. A front end that shows a
    // model before any instrument is read (a preview, a test) sets it.
    int ChannelCount() const override { return FChannelCount; }
    void SetChannelCount(int channels) override { FChannelCount = channels; }
    // The security state read back: 0 = unsecured. Forgotten (secured) when the operator
    // gives a wrong service code.
    bool SystemUnsecured() const override { return FSystemUnsecured; }
    void SetSystemUnsecured(bool unsecured) override { FSystemUnsecured = unsecured; }

    // ---- Settings -------------------------------------------------------------------
    const TSystemMirrors &Mirrors() const { return FMirrors; } // the run state, the modes ...
    const TSystemValues &SystemValues() const { return FSystemValues; }
    const TChannelConfigs &ChannelConfigs() const { return FChannelConfigs; }
    const TTimingLimits &TimingLimits() const override { return FTimingLimits; }
    // The state takes a value with no line sent and no SettingChanged (a preview of a
    // model, a test). False for a row the state does not hold.
    bool SetSettingValue(const TSettingRow &row, double value, int number = -1);
    // Limits known otherwise (a preview of a model, a test); TimingLimitsChanged is not
    // raised.
    void SetTimingLimits(const TTimingLimits &limits) override { FTimingLimits = limits; }

    // ---- One setting (InstrumentSession_Settings.cpp) --------------------------------
    // The state's value of the setting of a row of the setting table (for a channel row,
    // of channel number), as SettingCommand takes it: seconds, volts, a count, an item
    // index, 0 or 1, a mask. Nothing for a row the state does not hold.
    std::optional<double> SettingValue(const TSettingRow &row, int number = -1) const;
    // A front end's change: the state takes the value (a count rounded as the instrument
    // takes it), SettingChanged follows, then the row's one command goes to the queue.
    // The front end has applied its rules (resolution, availability) before. False, and
    // nothing sent, for a row the state does not hold. The run state's row starts or
    // stops the output (SystemStart, SystemStop).
    //
    // The value shown from here on is the one sent; what becomes of the line follows
    // (the queue's LineDone): confirmed, it stays; refused, the setting is read again
    // from the instrument (or, when the instrument did not answer, returned to the value
    // it last confirmed); not sent, it returns to the value last confirmed. Either way
    // SettingHeldChanged tells the views.
    bool ChangeSetting(const TSettingRow &row, double value, int number = -1);
    // Whether a change of the setting is still on its way (queued or on the wire).
    bool ChangePending(const TSettingRow &row, int number = -1) const;
    // Whether the state's value of the setting is one the instrument gave: read back
    // (its record's field, its single value), read again, or a change it confirmed. At
    // its end, a whole read-back replaces what the ones before read: the settings it did
    // not reach (it stopped at a reply it could not read) are unknown until a later read
    // gives them a value, and no change of them is taken (ChangeRefusal). Without an
    // instrument, and until the first read-back ends (a preview of a model), every setting
    // counts as known; so does the run state, which the poll reads.
    bool SettingKnown(const TSettingRow &row, int number = -1) const;
    // The values a row takes now: a time's limits and step follow the timing limits, a
    // count's greatest value too; a list's item indexes, a switch's 0 and 1, the mask
    // bits of the connected model's multiplexer items.
    struct TSettingRange
    {
        double Min = 0;
        double Max = 0;
        double Step = 0; // a time's grid; 0 for the others
        int Decimals = 0; // a time's or voltage's shown (a time's finer than it is sent)
    };
    TSettingRange SettingRange(const TSettingRow &row) const;
    // The same for a model of channelCount channels under limits, with no instrument at
    // hand (a front end that shows a model's settings before it is connected).
    static TSettingRange SettingRange(const TSettingRow &row, const TTimingLimits &limits,
                                      int channelCount);
    // Whether the setting of a row (for a channel row, of channel number) makes sense in
    // the present modes, by the row's rule: a window greys its control by it.
    TAvailability Availability(const TSettingRow &row, int number = -1) const;
    // Why this change is not sent now: a time off the instrument's grid, a value outside
    // SettingRange (a list item the model lacks), or a setting its rule disables in the
    // present modes (Availability).
    struct TChangeRefusal
    {
        enum TKind
        {
            None,
            NoSuchSetting, // a row the state does not hold, a channel the model lacks
            OffGrid,
            OutOfRange,
            NotAvailable,
            NotRead, // a setting the latest read-back did not reach (SettingKnown)
        };
        TKind Kind = None;
        QString Text; // one sentence without the setting's name
        // What a front end tells: "Ch3Delay: <Text>; nothing was sent."
        QString Message(const QString &name) const;
    };
    TChangeRefusal ChangeRefusal(const TSettingRow &row, double value, int number = -1) const;
    // A front end's change, judged and then made: refused (ChangeRefusal, and while the
    // configuration is being read, when a queued line would be dropped), or the state
    // takes the value as it is sent and the row's one line is queued. A time goes out
    // with the row's decimals (a hair off the grid, which the grid's rule lets through,
    // included); an amplitude or threshold is rounded to its step (the row's decimals,
    // 10 mV) before it is judged, never refused for being off it.
    // ticket, when given, receives the line's ticket for its outcome (LineDone); 0 when
    // refused.
    TChangeRefusal RequestChange(const TSettingRow &row, int number, double value,
                                 quint64 *ticket = nullptr);

    // ---- Run state and shot count ---------------------------------------------------
    bool Running() const { return FMirrors.SystemRunning; }
    // The run state as learned (poll, read-back) or set (start, stop): RunStateChanged
    // follows every call, so that a view that missed an earlier one catches up.
    void SetRunState(bool running) override;
    // The shot count as the window shows it: the low 32 bits of the instrument's count.
    quint32 ShotCount() const { return quint32(FShotCount); }
    // The instrument's whole 64-bit count.
    qint64 WholeShotCount() const { return FShotCount; }
    void SetShotCount(qint64 count);
    // Start and stop the output through the queue; the run state follows once the
    // instrument confirmed the line (RunStateChanged also tells a refusal or a line not
    // sent, with the state as it is). A stop goes out before every other line waiting
    // and supersedes the starts among them (SessionQueue::QueueStop). The line's ticket
    // for its outcome is returned.
    quint64 SystemStart();
    quint64 SystemStop();

    // ---- Command queue and task tick (SessionQueue) ------------------------------------
    SessionQueue &Queue() { return *FQueue; }
    const SessionQueue &Queue() const { return *FQueue; }
    // The end of the program was asked for while commands were queued (SessionQueue::
    // FinishQueue); false also without an instrument.
    bool FinishQueue();

    // ---- Status poll (StatusPoll) -----------------------------------------------------
    StatusPoll &Poll() { return *FPoll; }
    const StatusPoll &Poll() const { return *FPoll; }
    // The run state and the shot count asked once, as the poll asks them, into the state.
    // Unlike the poll, a reply that is no number (or a run state other than 0 and 1) is a
    // failure: Failure names the query and quotes the reply, and nothing more is asked.
    struct TStatusReading
    {
        bool Read = false; // both replies read; false also when the link was lost
        QString Failure;
    };
    TStatusReading ReadStatus();

    // ---- Configuration read-back (SessionReadback) ------------------------------------
    // The state and the settings as text lines read from the instrument; why the latest
    // read-back did not complete.
    SessionReadback &Readback() { return *FReadback; }
    const SessionReadback &Readback() const { return *FReadback; }

    // ---- Settings file (SettingsFileFlow) ---------------------------------------------
    SettingsFileFlow &Files() { return *FFiles; }
    const SettingsFileFlow &Files() const { return *FFiles; }
    // A file operation, a recall or a read-back must not start inside one already under
    // way further up the call stack (a reply wait, a drain, an initialization, a replay):
    // it would read back with the port busy or have its lines dropped as "Comport in use".
    bool PortBusy() const;
    // The same without the replay: a poll, a transaction's reply wait, a drain or an
    // initialization (commands disabled) under way further up the call stack.
    bool TransactionsBusy() const override;

    // ---- Calibration (SessionCalibration) ---------------------------------------------
    SessionCalibration &Calibration() { return *FCalibration; }
    const SessionCalibration &Calibration() const { return *FCalibration; }

    // ---- The end ---------------------------------------------------------------------
    // Restart or exit was decided: timers stop, the port is given up (a reply wait under
    // way ends at once, the transactions the interrupted call chain still starts return at
    // once) and every operation under way stops at its next step.
    void Terminate();
    bool Terminating() const { return FLink->Terminating(); }

signals:
    void RunStateChanged(bool running);
    // A front end changed this setting (name as in the setting table; number the channel
    // of a channel setting).
    void SettingChanged(const QString &name, int number);
    // The value held for a setting changed other than by a front end's change: a refused
    // change read again or returned, a line not sent returned to the value the instrument
    // last confirmed, a confirmation that restores what a read-back in between
    // overwrote. A view shows the state's value again.
    void SettingHeldChanged(const TSettingRow &row, int number);
    void ShotCountChanged(quint32 count);
    // The mirrors may have changed: raised once a command has been queued and at the end
    // of every read-back. Views that draw the configuration follow it; nothing is sent.
    void ConfigurationChanged();
    // Settings became known or unknown (SettingKnown): raised once at the end of a whole
    // read-back, and whenever one is read again or confirmed outside it.
    void KnownSettingsChanged();

    // An operation failed with this message (the read-back when asked to report).
    void Failure(const QString &message);


private:
    friend class InstrumentSearch; // the scan works on the session's port and transactions

    SessionLink *const FLink;
    // The link's transactions and port, which the parts work through.
    Communication *const FComm;
    TKTComPort *const FComPort;
    SessionQueue *const FQueue;
    StatusPoll *const FPoll;
    SessionReadback *const FReadback;
    SettingsFileFlow *const FFiles;
    SessionCalibration *const FCalibration;
    bool FDemoMode = false;
    QString FSoftwareVersion;
    TIdentityRecord FIdentity;
    int FChannelCount = 1;
    bool FSystemUnsecured = false;
    TSystemMirrors FMirrors;
    TSystemValues FSystemValues;
    TChannelConfigs FChannelConfigs;
    TTimingLimits FTimingLimits;

    // What the queue's drain asks of the session.
    bool PollRunning() const override;
    void HoldPoll() override;
    void ResumePoll() override;
    void ReadBack() override;
    void TakeSettingLine(const QString &line, const QString &reply) override;
    void LineOutcome(const TLineOutcome &outcome) override;
    void RereadSetting(const TQueuedSetting &setting) override;
    // What the poll asks of the session, and what it read (InstrumentSession_Status.cpp).
    bool NothingToPoll() const override;
    bool PollWaits() const override;
    bool PollOver() const override;
    void RunStateRead(bool running) override;
    void ShotCountRead(qint64 count) override;
    // What the read-back asks of the session.
    TSettingState WritableState() override;
    void StateChanged() override;
    // What the calibration asks of the session (InstrumentSession_Calibration.cpp).
    void SetSerialNumber(qint32 serial) override;
    void SetChannelFactor(int chnum, TCalFactor factor, qint32 value) override;
    void ReportFailure(const QString &message) override;

    // Where the state keeps a row's value (for a channel row, channel number's).
    TStateField StateField(const TSettingRow &row, int number) const;
    // The state takes a row's value (trigger 2 and gate 2 share one threshold).
    void StoreSetting(const TSettingRow &row, int number, double value);
    // The settings with a change on its way: how many of their lines are, and the value
    // the instrument last confirmed (or the read-back last found).
    struct TPendingChange
    {
        int Lines = 0;
        double Confirmed = 0;
    };
    using TSettingKey = QPair<const TSettingRow *, int>;
    static TSettingKey KeyOf(const TSettingRow &row, int number);
    QHash<TSettingKey, TPendingChange> FPending;
    // The settings whose lines the instrument did not answer in time: once it answers
    // again, each is read again (it may have taken the line late).
    QList<TSettingKey> FUnanswered;
    void NoteUnanswered(const TLineOutcome &outcome);
    void NoteSettingRead(const TSettingRow &row, int number, bool matched);
    void NoteQueryRead(TConfigItem item, bool changed);
    // What the instrument gave since the latest whole read-back started; FReadTracked
    // once one has ended (before it, everything counts as known). A whole read-back
    // gathers what it reads in FKnownNext (FWholeRead while it runs) and takes it as
    // known at its end, so that what it has not reached yet is not told unknown on the
    // way (a device server's subscribers would see every attribute turn INVALID and back
    // on each Refresh); a record read again is told once the state has taken all of it
    // (FKnownGrown until then).
    bool FReadTracked = false;
    bool FWholeRead = false;
    bool FKnownGrown = false;
    QSet<TSettingKey> FKnown;
    QSet<TSettingKey> FKnownNext;
    void MarkKnown(const TSettingRow &row, int number);
    void TellKnownGrown();
    void RunLineOutcome(const TLineOutcome &outcome);

    qint64 FShotCount = 0;
};

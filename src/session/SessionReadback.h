#pragma once

// The session's configuration read-back: the whole configuration read into the state and
// SettingsList (the text image of the instrument's settings) rebuilt, one record read
// again, and a setting line the instrument accepted outside the queue taken into both.
// It keeps why the latest read-back did not complete, and the identity caption.
//
// The state it writes is the session's: it reaches it through SessionReadbackHost.

#include "protocol/ConfigurationQueries.h"
#include "protocol/SettingCommands.h"
#include "protocol/TSettingState.h"
#include "protocol/TTimingLimits.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class ConfigurationReader;
class SessionLink;
class SessionQueue;
class StatusPoll;
struct TIdentityRecord;
struct TSettingRow;

// What the read-back needs of the session: the identity it reads for, and the state it
// writes.
class SessionReadbackHost
{
public:
    // No instrument: nothing is read.
    virtual bool DemoMode() const = 0;
    virtual const TIdentityRecord &Identity() const = 0;
    virtual QString SoftwareVersion() const = 0;
    virtual int ChannelCount() const = 0;
    virtual void SetChannelCount(int channels) = 0;
    virtual const TTimingLimits &TimingLimits() const = 0;
    virtual void SetTimingLimits(const TTimingLimits &limits) = 0;
    virtual void SetSystemUnsecured(bool unsecured) = 0;
    // The mirrors, the values and the channels' configurations, written in place.
    virtual TSettingState WritableState() = 0;
    // The run state read back: the session tells it as it tells a poll's.
    virtual void SetRunState(bool running) = 0;
    // The state may have changed (the session's ConfigurationChanged).
    virtual void StateChanged() = 0;
    // An operation failed with this message (the session's Failure).
    virtual void ReportFailure(const QString &message) = 0;

protected:
    ~SessionReadbackHost() = default;
};

class SessionReadback : public QObject
{
    Q_OBJECT
public:
    SessionReadback(SessionLink &link, SessionQueue &queue, StatusPoll &poll,
                    SessionReadbackHost &host, QObject *parent = nullptr);

    // The whole configuration read into the state, SettingsList rebuilt. True when every
    // reply was read; otherwise ReadbackFailure says why, reported through the session's
    // Failure unless report is false (the caller then reports it with what it meant to
    // do).
    bool Initialize(bool report = true);
    // The same with its progress shown, as a refresh's on the task tick.
    bool Reinitialize();
    // One record read again into the state.
    void ParseSystemParameters();
    void ParseTrigGateParameters();
    void ParseChannelParameters(int chnum);
    // The record or single value that holds a row's setting (for a channel row, channel
    // number's) read again into the state, as after a refused change. False when no
    // reply could be read (the state then keeps what it held).
    bool ReadSettingAgain(const TSettingRow &row, int number);
    // A line the instrument accepted (it answered "OK") that the session did not make: a
    // terminal's line, kt7310 send, the device server's SendLine. Whatever it may have
    // changed of what the state holds follows (AcceptedLineEffect): a setting in any
    // spelling the instrument takes is taken into the state and SettingsList as the
    // read-back would report it; the run state is set; a record written whole, a value
    // the instrument keeps its own way or an unknown command addressed to one channel or
    // input has that record (or single value) read again; "*RST", "*RCL n" and any other
    // line the whole configuration, with its progress shown. It may be called from inside
    // the queue's drain or outside it. True when the state took something or a read-back
    // ran; false for a line that changes nothing the state holds, and when nothing was
    // read before (there is nothing to follow).
    bool TakeSettingLine(const QString &line);

    // The settings as text lines; a settings file's lines until the read-back rebuilds
    // them (TakeSettingsList), empty before the first one (Forget).
    const QStringList &SettingsList() const { return FSettingsList; }
    void TakeSettingsList(const QStringList &lines) { FSettingsList = lines; }
    void Forget() { FSettingsList.clear(); }
    // The identity caption of the latest initialization (" Model 7310-36  SW Version: ...").
    const QString &Caption() const { return FCaption; }
    // Caption, and while the latest read-back is incomplete, which query failed:
    // "...  - VALUES INCOMPLETE: "*CFG?3?" could not be read".
    QString CaptionWithReadbackState() const;
    // Why the latest read-back of the configuration did not complete ("The reply to
    // "*CFG?3?" cannot be read: ..."); empty once one completes. Until then the mirrors of
    // the records not read hold template or stale values.
    const QString &ReadbackFailure() const { return FReadbackFailure; }
    // "*CFG?3?"; empty when no one query failed
    const QString &ReadbackFailedQuery() const { return FReadbackFailedQuery; }
    // The link was lost: the state no longer holds what the instrument has, and the
    // read-back state says so.
    void ReadbackLost();

signals:
    // The read-back: started (commands disabled; showProgress for a recall or refresh),
    // the identity texts and channel count known, progress text, the timing limits reset,
    // each value read into the state in order, the read-back state, and the end (commands
    // enabled, the poll running again). Each value is reported as soon as it is stored,
    // before the next one is split off, so that a view showing it is in step with the
    // state also when a later field cannot be read.
    void InitializeStarted(bool showProgress);
    void IdentityKnown(const TIdentityTexts &texts);
    void InitializeProgress(const QString &text);
    // The timing limits are known for the first time or differ from the ones last
    // reported; before any value is read into the state.
    void TimingLimitsChanged();
    // A field of a record read into the state: its row, the channel for a channel's
    // record (-1 for the others), and whether its token was recognised (else the state
    // kept its value). The run state is told by the session's RunStateChanged instead.
    void SettingRead(const TSettingRow &row, int number, bool matched);
    void ChannelRecordRead(int chnum);
    // A single-value query's reply; changed is false when the reply matched no item and
    // the value was kept.
    void QueryRead(TConfigItem item, bool changed);
    void ReadbackStateChanged();
    void InitializeEnded(bool showProgress);

private:
    // The reader of the configuration queries, appending to SettingsList and giving up
    // when the session ends.
    ConfigurationReader Reader();
    void ReadInstrumentSettings();
    void ApplyConfigurationReply(const TConfigQuery &query, const TConfigReply &reply);
    void ApplySystemRecord(const QString &reply);
    void ApplyInputRecord(int record, const QString &reply);
    void ApplyChannelRecord(int chnum, const QString &reply);
    // TakeSettingLine's parts: the settings line of a query; whether any configuration was
    // read; one field of a record (or a single value) taken as if read, false when
    // SettingsList has no line for it or the value cannot be read; and one query asked
    // again, its settings line replaced and its reply taken.
    QStringList::iterator SettingsLineOf(const TConfigQuery &query);
    bool HoldsConfiguration() const;
    bool TakeValue(const TConfigQuery &query, int field, const QString &value);
    bool ReadAgain(const TConfigQuery &query);

    SessionLink &FLink;
    SessionQueue &FQueue;
    StatusPoll &FPoll;
    SessionReadbackHost &FHost;
    bool FShown = false; // Reinitialize: the read-back shows its progress
    QStringList FSettingsList;
    QString FCaption;
    QString FReadbackFailure;
    QString FReadbackFailedQuery;
    QString FAskedQuery; // the latest query as it went out
    std::optional<TTimingLimits> FReportedTimingLimits; // as TimingLimitsChanged last told
};

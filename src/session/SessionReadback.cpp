// The initialization: the whole configuration read back into the state, SettingsList (the
// text image of the instrument's settings) rebuilt. Each record is asked for and recorded
// as a settings line (ConfigurationReader), then taken apart field by field, every field
// stored and reported before the next one is split off. A malformed number throws
// EConvertError out of the record reader: the fields before it stay applied.

#include "session/SessionReadback.h"

#include "base/ErrorReport.h"
#include "comm/Communication.h"
#include "comm/ConfigurationReader.h"
#include "comm/TKTComPort.h"
#include "protocol/ConfigRecords.h"
#include "protocol/Conversions.h"
#include "protocol/ModelTable.h"
#include "protocol/SettingCommandLines.h"
#include "protocol/SettingTable.h"
#include "protocol/SettingsComparison.h"
#include "protocol/TRecordSplitter.h"
#include "protocol/SystemQueryTables.h"
#include "session/SessionLink.h"
#include "session/SessionQueue.h"
#include "session/StatusPoll.h"

#include <QCoreApplication>
#include <algorithm>

SessionReadback::SessionReadback(SessionLink &link, SessionQueue &queue, StatusPoll &poll,
                                 SessionReadbackHost &host, QObject *parent)
    : QObject(parent), FLink(link), FQueue(queue), FPoll(poll), FHost(host)
{
    setObjectName(QStringLiteral("Readback"));
}

bool SessionReadback::Initialize(bool report)
{
    Communication &comm = FLink.Transactions();
    const TKTComPort &port = FLink.Port();
    FSettingsList.clear();
    FSettingsList << SettingsDateLine();

    if (FHost.DemoMode()) {
        FPoll.Stop();
        FCaption = QStringLiteral(" Model 7310-12  SW Version: ") + FHost.SoftwareVersion() +
                   QStringLiteral(" ComPort: Demo");
        emit InitializeStarted(false);
        return true;
    }

    FPoll.Stop();
    // Changes queued before a read-back that does not come through the queue (a settings
    // file's save or load) go out first, so that it reads what they set. Inside a drain
    // (a refresh, a recall) the lines behind it wait for their turn.
    if (!FQueue.TaskRunning() && FQueue.CommandsQueued() && !port.Abandoned())
        FQueue.ProcessTasks();
    if (port.Abandoned()) {
        // The port was given up: every query would come back empty at once. Nothing is
        // asked, and nothing claims that a reply could not be read.
        ReadbackLost();
        if (report)
            FHost.ReportFailure(FReadbackFailure);
        return false;
    }
    comm.CommandsDisabled = true;
    const bool showProgress = FQueue.RecallPending() || FQueue.ReinitializePending() || FShown;
    emit InitializeStarted(showProgress);
    QCoreApplication::processEvents();
    if (FLink.Terminating())
        return false;

    const TIdentityTexts texts = IdentityTexts(FHost.Identity(), FHost.SoftwareVersion(),
                                               port.Location().CaptionText(),
                                               port.Location().SetsLineSpeed() ? port.Baud() : 0);
    FSettingsList << SettingsIdentityLines(texts);
    FCaption = texts.Caption;
    FHost.SetChannelCount(ModelChannelCount(FHost.Identity().ModelNumber));
    emit IdentityKnown(texts);
    QCoreApplication::processEvents();
    if (FLink.Terminating())
        return false;

    FHost.SetTimingLimits(TTimingLimits());
    if (FReportedTimingLimits != FHost.TimingLimits()) {
        FReportedTimingLimits = FHost.TimingLimits();
        emit TimingLimitsChanged();
    }

    FReadbackFailure.clear();
    FReadbackFailedQuery.clear();
    try {
        ReadInstrumentSettings();
    } catch (const EConvertError &error) {
        // A reply that cannot be read: the record is abandoned at that field and nothing
        // after it is read. Commands and the status poll still run again below, so that
        // a Refresh can try again; until one completes, the read-back state says that
        // the values are incomplete.
        if (FLink.Terminating())
            return false;
        // An empty reply because the link is gone, or the instrument fell silent, says
        // so rather than quote the nothing that came.
        if (FLink.Lost())
            FReadbackFailure = SessionLink::LostText();
        else if (comm.ReplyMissed())
            FReadbackFailure =
                QStringLiteral("The instrument did not answer \"%1\".").arg(FAskedQuery);
        else
            FReadbackFailure = error.Message;
        FReadbackFailedQuery = FAskedQuery;
    }
    if (FLink.Terminating())
        return false;
    emit ReadbackStateChanged();

    comm.CommandsDisabled = false;
    emit InitializeEnded(showProgress);
    FPoll.Start();
    FHost.StateChanged();
    if (!FReadbackFailure.isEmpty() && report)
        FHost.ReportFailure(FReadbackFailure);
    return FReadbackFailure.isEmpty();
}

bool SessionReadback::Reinitialize()
{
    FShown = true;
    const bool read = Initialize();
    FShown = false;
    return read;
}

QString SessionReadback::CaptionWithReadbackState() const
{
    QString caption = FCaption;
    const QString marker = QStringLiteral("  - VALUES INCOMPLETE: ");
    if (!FReadbackFailedQuery.isEmpty())
        caption += marker + QLatin1Char('"') + FReadbackFailedQuery +
                   QStringLiteral("\" could not be read");
    else if (!FReadbackFailure.isEmpty())
        caption += marker + FReadbackFailure;
    return caption;
}

void SessionReadback::ReadbackLost()
{
    FReadbackFailure = SessionLink::LostText();
    FReadbackFailedQuery.clear();
    emit ReadbackStateChanged();
}

ConfigurationReader SessionReadback::Reader()
{
    ConfigurationReader reader(FLink.Transactions(), FSettingsList);
    reader.Abandoned = [this] { return FLink.Terminating(); };
    return reader;
}

void SessionReadback::ReadInstrumentSettings()
{
    ConfigurationReader reader = Reader();
    reader.Asking = [this](const TConfigQuery &query) {
        FAskedQuery = QString::fromLatin1(query.Mnemonic) + QLatin1Char('?');
        if (query.Item == TConfigItem::ChannelRecord)
            emit InitializeProgress(QStringLiteral("Initializing Ch ") +
                                    QString::number(query.Record));
    };
    reader.ReadAll(FHost.ChannelCount(), [this](const TConfigQuery &query, const TConfigReply &reply) {
        ApplyConfigurationReply(query, reply);
    });
}

void SessionReadback::ApplyConfigurationReply(const TConfigQuery &query,
                                                const TConfigReply &reply)
{
    // A reply outside a list's table keeps the value; "100" for the input clock, which
    // the list does not offer, leaves it with no item.
    const auto select = [&](int &value, const TSystemQueryTable &table) {
        const TListSelection selection = SelectionForReply(table, reply.Text);
        if (selection.Changes)
            value = selection.ItemIndex;
        emit QueryRead(query.Item, selection.Changes);
    };
    TSystemValues &values = FHost.WritableState().Values;
    switch (query.Item) {
    case TConfigItem::SystemRecord:
        ApplySystemRecord(reply.Text);
        break;
    case TConfigItem::InputRecord:
        ApplyInputRecord(query.Record, reply.Text);
        break;
    case TConfigItem::SecurityState:
        FHost.SetSystemUnsecured(reply.Number == 0);
        emit QueryRead(query.Item, true);
        break;
    case TConfigItem::AutoStart:
        values.AutoStart = reply.Number == 1;
        emit QueryRead(query.Item, true);
        break;
    case TConfigItem::InputClock:
        select(values.InputClock, InputClockTable());
        break;
    case TConfigItem::OutputClock:
        select(values.OutputClock, OutputClockTable());
        break;
    case TConfigItem::SyncOutput:
        select(values.SyncOutput, SyncOutputTable());
        break;
    case TConfigItem::CounterEnable:
        values.CounterEnabled = reply.Number == 1;
        emit QueryRead(query.Item, true);
        break;
    case TConfigItem::CounterSource:
        select(values.CounterSource, CounterSourceTable());
        break;
    case TConfigItem::ChannelRecord:
        ApplyChannelRecord(query.Record, reply.Text);
        if (!FLink.Terminating())
            emit ChannelRecordRead(query.Record);
        break;
    }
}

void SessionReadback::ParseSystemParameters()
{
    if (const auto reply = Reader().Ask(RecordQueryFor(0)))
        ApplySystemRecord(reply->Text);
}

void SessionReadback::ApplySystemRecord(const QString &reply)
{
    static const TSettingRow &runState = SettingRow(TSettingScope::System, QStringLiteral("RunState"));
    const TSettingState state = FHost.WritableState();
    StoreRecord(0, reply, state,
                [&](const TRecordField &read) {
                    if (read.Row == &runState) {
                        // A settings file, a recall or a Refresh may find the output running before
                        // the poll does.
                        FHost.SetRunState(state.Mirrors.SystemRunning);
                        return;
                    }
                    emit SettingRead(*read.Row, -1, read.Matched);
                });
}

void SessionReadback::ParseTrigGateParameters()
{
    ConfigurationReader reader = Reader();
    for (int record : {90, 91, 92, 93}) {
        const auto reply = reader.Ask(RecordQueryFor(record));
        if (!reply)
            return;
        ApplyInputRecord(record, reply->Text);
    }
}

void SessionReadback::ApplyInputRecord(int record, const QString &reply)
{
    if (record < 90 || record > 93)
        return;
    StoreRecord(record, reply, FHost.WritableState(),
                [&](const TRecordField &read) { emit SettingRead(*read.Row, -1, read.Matched); });
}

void SessionReadback::ParseChannelParameters(int chnum)
{
    if (const auto reply = Reader().Ask(RecordQueryFor(chnum)))
        ApplyChannelRecord(chnum, reply->Text);
}

void SessionReadback::ApplyChannelRecord(int chnum, const QString &reply)
{
    StoreRecord(
        chnum, reply, FHost.WritableState(),
        [&](const TRecordField &read) { emit SettingRead(*read.Row, chnum, read.Matched); });
}

bool SessionReadback::TakeSettingLine(const QString &line)
{
    if (FHost.DemoMode() || FLink.Terminating())
        return false;
    const TAcceptedLine effect = AcceptedLineEffect(line);
    switch (effect.Kind) {
    case TAcceptedLine::ChangesNothing:
        return false;
    case TAcceptedLine::RunState:
        // The run state is the system record's first field; without a read-back there is
        // no record to keep it in, and the state still follows.
        if (!TakeValue(RecordQueryFor(0), 0, QString(effect.Running ? u'1' : u'0')))
            FHost.SetRunState(effect.Running);
        FHost.StateChanged();
        return true;
    case TAcceptedLine::Setting: {
        const TSettingCommandLine &setting = *effect.Line;
        if (!TakeValue(setting.Query, setting.Field, *setting.Held))
            return false;
        // Trigger 2 and gate 2 share one threshold, reported in both records.
        constexpr int Trigger2 = 91, Gate2 = 93, ThresholdField = 2;
        if (setting.Query.Record == Trigger2 && setting.Field == ThresholdField)
            TakeValue(RecordQueryFor(Gate2), ThresholdField, *setting.Held);
        FHost.StateChanged();
        return true;
    }
    case TAcceptedLine::ReadAgain:
        return ReadAgain(*effect.Query);
    case TAcceptedLine::ReadAll:
        // Nothing to follow when nothing was read (a command-line tool's lone line).
        if (!HoldsConfiguration())
            return false;
        // From inside the queue's drain as from outside it: the read-back holds the
        // poll and disables commands itself, as a recall's does on the task tick.
        Reinitialize();
        return true;
    }
    return false;
}

QStringList::iterator SessionReadback::SettingsLineOf(const TConfigQuery &query)
{
    return std::find_if(FSettingsList.begin(), FSettingsList.end(), [&query](const QString &line) {
        const auto parsed = ParseSettingsLine(line);
        return parsed && parsed->Query.Item == query.Item && parsed->Query.Record == query.Record;
    });
}

bool SessionReadback::HoldsConfiguration() const
{
    return std::any_of(FSettingsList.cbegin(), FSettingsList.cend(),
                       [](const QString &line) { return ParseSettingsLine(line).has_value(); });
}

bool SessionReadback::TakeValue(const TConfigQuery &query, int field, const QString &fieldValue)
{
    const auto at = SettingsLineOf(query);
    if (at == FSettingsList.end())
        return false;
    QString value = fieldValue;
    if (query.Record >= 0) {
        // The record as last read, with the one field the command sets replaced.
        const qsizetype count = RecordFieldNames(query.Record).size();
        if (field < 0 || field >= count)
            return false;
        TRecordSplitter splitter(ParseSettingsLine(*at)->Value);
        QStringList fields;
        for (qsizetype i = 0; i + 1 < count; ++i)
            fields << splitter.Next();
        fields << splitter.Last().trimmed();
        fields[field] = value;
        value = fields.join(QLatin1Char(' '));
    }
    if (!ConfigurationReader::Unreadable(query, value).isEmpty())
        return false;
    TConfigReply reply{value, 0};
    if (query.Numeric)
        reply.Number = TryStrToInt(value.trimmed()).value_or(0);
    *at = SettingsLine(query, reply);
    try {
        ApplyConfigurationReply(query, reply);
    } catch (const EConvertError &) {
        // The record reader refused a field: the fields before it are in the state, as
        // after a read-back that stopped there.
    }
    return true;
}

bool SessionReadback::ReadAgain(const TConfigQuery &query)
{
    // Only what was read follows; the security state, which no settings line keeps,
    // once anything was.
    if (query.Kept ? SettingsLineOf(query) == FSettingsList.end() : !HoldsConfiguration())
        return false;
    QStringList lines;
    ConfigurationReader reader(FLink.Transactions(), lines);
    reader.Abandoned = [this] { return FLink.Terminating(); };
    const std::optional<TConfigReply> reply = reader.Ask(query);
    if (!reply || FLink.Terminating())
        return false;
    // Looked for again: the list may have been rebuilt while the reply was awaited.
    if (const auto at = SettingsLineOf(query); at != FSettingsList.end() && !lines.isEmpty())
        *at = lines.constLast();
    const QString asked = QString::fromLatin1(query.Mnemonic) + QLatin1Char('?');
    const QString reason = ConfigurationReader::Unreadable(query, reply->Text);
    if (!reason.isEmpty()) {
        // As a full read-back that stopped at this query says it.
        if (FLink.Lost())
            FReadbackFailure = SessionLink::LostText();
        else if (FLink.Transactions().ReplyMissed())
            FReadbackFailure = QStringLiteral("The instrument did not answer \"%1\".").arg(asked);
        else
            FReadbackFailure =
                ConfigurationReader::UnreadableText(query.Mnemonic, reply->Text, reason);
        FReadbackFailedQuery = asked;
        emit ReadbackStateChanged();
    }
    // A record's fields before an unreadable one are taken, as a read-back takes them; a
    // single value that cannot be read is not.
    if (reason.isEmpty() || query.Record >= 0) {
        try {
            ApplyConfigurationReply(query, *reply);
        } catch (const EConvertError &) {
        }
    }
    FHost.StateChanged();
    return true;
}

bool SessionReadback::ReadSettingAgain(const TSettingRow &row, int number)
{
    TConfigQuery query;
    if (row.Record == NoRecord) {
        const QList<TConfigQuery> queries = ConfigurationQueries(0);
        const auto at = std::find_if(queries.begin(), queries.end(), [&row](const TConfigQuery &q) {
            return QString::fromLatin1(q.Mnemonic) == row.Query;
        });
        if (at == queries.end())
            return false;
        query = *at;
    } else {
        query = RecordQueryFor(row.Scope == TSettingScope::Channel ? number : row.Record);
    }
    // The settings lines keep what the latest read-back found; the one read here replaces
    // its own line only.
    QStringList lines;
    ConfigurationReader reader(FLink.Transactions(), lines);
    reader.Abandoned = [this] { return FLink.Terminating(); };
    std::optional<TConfigReply> reply;
    try {
        reply = reader.Ask(query);
        if (!reply || FLink.Lost() || FLink.Transactions().ReplyMissed() ||
            !ConfigurationReader::Unreadable(query, reply->Text).isEmpty())
            return false;
        ApplyConfigurationReply(query, *reply);
    } catch (const EConvertError &) {
        return false;
    }
    if (query.Kept) {
        const QString line = SettingsLine(query, *reply);
        for (QString &kept : FSettingsList) {
            const auto parsed = ParseSettingsLine(kept);
            if (parsed && parsed->Query.Item == query.Item && parsed->Query.Record == query.Record)
                kept = line;
        }
    }
    FHost.StateChanged();
    return true;
}

/*
 * Lists the queries that read the instrument's configuration, in order, and turns each reply into
 * a settings line and back again. Record queries come from RecordQueryFor, which pairs the "*CFG"
 * text with a name for reports. Single-value queries come from the setting table's system rows and
 * are built once in SystemQueries. ConfigurationQueries and ParseSettingsLine share that one list,
 * so a line written from a reply parses back to the same query. IdentityTexts and the two
 * settings-line helpers build the comment lines that head a settings list.
 */
#include "protocol/ConfigurationQueries.h"

#include "base/DateTimeText.h"
#include "protocol/ConfigRecords.h"
#include "protocol/ModelTable.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"

namespace {
// Any number not listed below is named as a channel, with no range check: 7 gives "channel 7" and
// so does 40 give "channel 40".
QString RecordName(int record)
{
    switch (record) {
    case 0:
        return QStringLiteral("system");
    case 90:
        return QStringLiteral("trigger 1");
    case 91:
        return QStringLiteral("trigger 2");
    case 92:
        return QStringLiteral("gate 1");
    case 93:
        return QStringLiteral("gate 2");
    default:
        return QStringLiteral("channel ") + QString::number(record);
    }
}

// A single value's query as the setting table gives it: its spelling, whether its reply
// is a number and its name in reports.
TConfigQuery SettingQuery(TConfigItem item, const char *setting)
{
    // Record stays -1 and Kept is true. Numeric is true exactly when the row's reply is not a
    // token, so a token reply is kept as text.
    const TSettingRow &row = SettingRow(TSettingScope::System, QLatin1String(setting));
    return {item, -1, row.Query.toLatin1(), !row.TokenReply, true, row.ReportName};
}

// The single-value queries, in the order they are asked. The security state is no
// setting: it is asked as a number and not recorded.
const QList<TConfigQuery> &SystemQueries()
{
    // Built once. The security query comes first and has Kept false, so it never gets a settings
    // line and ParseSettingsLine never matches it.
    static const QList<TConfigQuery> queries{
        {TConfigItem::SecurityState, -1, SecurityQuery().toLatin1(), true, false,
         QStringLiteral("Security")},
        SettingQuery(TConfigItem::AutoStart, "AutoStart"),
        SettingQuery(TConfigItem::InputClock, "InputClock"),
        SettingQuery(TConfigItem::OutputClock, "OutputClock"),
        SettingQuery(TConfigItem::SyncOutput, "SyncOutput"),
        SettingQuery(TConfigItem::CounterEnable, "CounterEnabled"),
        SettingQuery(TConfigItem::CounterSource, "CounterSource"),
    };
    return queries;
}
} // namespace

TConfigQuery RecordQueryFor(int record)
{
    // Any number other than 0 or 90 to 93 is treated as a channel record.
    const TConfigItem item = record == 0                    ? TConfigItem::SystemRecord
                             : record >= 90 && record <= 93 ? TConfigItem::InputRecord
                                                            : TConfigItem::ChannelRecord;
    // Record replies are kept as text (Numeric false) and always recorded.
    return {item, record, RecordQuery(record).toLatin1(), false, true, RecordName(record)};
}

QList<TConfigQuery> ConfigurationQueries(int channelCount)
{
    QList<TConfigQuery> queries;
    // The five non-channel records, then the seven single-value queries, make twelve queries; a
    // channelCount of 0 or less adds no channel records after them.
    for (int record : {0, 90, 91, 92, 93})
        queries << RecordQueryFor(record);
    queries << SystemQueries();
    for (int chnum = 1; chnum <= channelCount; ++chnum)
        queries << RecordQueryFor(chnum);
    return queries;
}

QString SettingsLine(const TConfigQuery &query, const TConfigReply &reply)
{
    // Record is 0 or more only for record queries, the system record (0) included; other queries
    // give mnemonic + blank + text, such as ":SYST:AUT 1".
    if (query.Record >= 0)
        return RecordSettingsLine(query.Record, reply.Text);
    return QString::fromLatin1(query.Mnemonic) + u' ' + reply.Text;
}

std::optional<TParsedSettingsLine> ParseSettingsLine(const QString &line)
{
    // Record lines are tried first; then each kept single-value query in list order, and the first
    // head that matches wins.
    if (const auto record = ParseRecordSettingsLine(line))
        return TParsedSettingsLine{RecordQueryFor(record->Record), record->Reply};
    for (const TConfigQuery &query : SystemQueries()) {
        // The head ends in a blank, so a longer mnemonic that merely begins with this one does not
        // match.
        const QString head = QString::fromLatin1(query.Mnemonic) + u' ';
        if (query.Kept && line.startsWith(head))
            return TParsedSettingsLine{query, line.mid(head.size())};
    }
    return std::nullopt;
}

TIdentityTexts IdentityTexts(const TIdentityRecord &identity, const QString &softwareVersion,
                             int port, int baud)
{
    // The port number becomes its decimal text (3 gives "3") for the text overload.
    return IdentityTexts(identity, softwareVersion, QString::number(port), baud);
}

TIdentityTexts IdentityTexts(const TIdentityRecord &identity, const QString &softwareVersion,
                             const QString &port, int baud)
{
    // Two blanks before "SW Version:". No speed for a raw TCP port (baud 0): the server
    // sets its serial line's speed itself.
    return {CompanyName(identity.Company) + QStringLiteral(" Model ") + identity.ModelNumber +
                QStringLiteral("  SW Version: ") + softwareVersion + QStringLiteral(" ComPort: ") +
                port + (baud > 0 ? QStringLiteral(" Baud: ") + QString::number(baud) : QString()),
            QStringLiteral("Serial Number: ") + QString::number(identity.SerialNumber),
            QStringLiteral("Firmware Ver: ") + identity.FirmwareVersion,
            QStringLiteral("FPGA Ver: ") + identity.FPGAVersion};
}

QString SettingsDateLine()
{
    return QStringLiteral("// ") + LocalDateTimeText();
}

QStringList SettingsIdentityLines(const TIdentityTexts &texts)
{
    const QString comment = QStringLiteral("// ");
    // The order is caption, serial number, firmware, FPGA, each prefixed "// ".
    return {comment + texts.Caption, comment + texts.SerialNumber, comment + texts.Firmware,
            comment + texts.FPGA};
}

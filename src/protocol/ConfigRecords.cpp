/*
 * Builds the "*CFG" query and settings-line texts for configuration records, and reads a record's
 * reply field by field against the setting table's rows. RowsOf maps a record number to its row
 * list, and gives an empty list for any number it does not know; ParseRecordSettingsLine and
 * ReadRecord both reject a record by that emptiness. ReadRecord splits the reply in row order and
 * hands each converted field to a callback at once. StoreRecord wraps that callback so that a
 * matched field is stored in the state before it is passed on.
 */
#include "protocol/ConfigRecords.h"

#include "protocol/Conversions.h"
#include "protocol/TRecordSplitter.h"
#include "protocol/Tokens.h"

#include <stdexcept>

namespace {
// The command that reports a record ("*CFG?") and the head of the settings line that
// stands for it ("*CFG ").
const QLatin1String RecordMnemonic("*CFG");

// The rows of a record, looked up once per kind of record.
const QList<const TSettingRow *> &RowsOf(int record)
{
    // Each list is built on the first call and then reused; every channel from 1 to MaxChannels
    // gets the same RecordRows(1) list.
    static const QList<const TSettingRow *> system = RecordRows(0);
    static const QList<const TSettingRow *> inputs[] = {RecordRows(90), RecordRows(91),
                                                        RecordRows(92), RecordRows(93)};
    static const QList<const TSettingRow *> channel = RecordRows(1);
    static const QList<const TSettingRow *> none;
    if (record == 0)
        return system;
    // Input records index the array from 90, so gate 1 (92) is inputs[2].
    if (record >= 90 && record <= 93)
        return inputs[record - 90];
    if (record >= 1 && record <= MaxChannels)
        return channel;
    // Any other number (-1, 37, 94) gets the empty list, which callers take as "no such record".
    return none;
}

// One field's text read as its row says.
TRecordField ReadField(const TSettingRow &row, const QString &text)
{
    // A token reply gives the token's index in ReadTokens; a token that is not found gives index
    // -1, so Value is -1 and Matched is false.
    if (row.TokenReply) {
        const int index = TokenIndex(row.ReadTokens, text);
        return {&row, double(index), index >= 0};
    }
    switch (row.Kind) {
    case TSettingKind::Time:
    case TSettingKind::Volts:
        return {&row, StrToFloat(text), true};
    case TSettingKind::Count:
        // An unsigned count goes through StrToCount32 and a signed one through StrToInt, both into
        // a double.
        return {&row, row.Unsigned ? double(StrToCount32(text)) : double(StrToInt(text)), true};
    case TSettingKind::Mask:
    case TSettingKind::Switch:
    case TSettingKind::Token: // a token row always has TokenReply
        break;
    }
    // Mask and Switch rows without TokenReply, and any other kind that breaks out of the switch,
    // are read as a signed integer.
    return {&row, double(StrToInt(text)), true};
}

} // namespace

QString RecordQuery(int record)
{
    // A channel's query has no blank ("*CFG?3"); the system and input records have one ("*CFG?
    // 90").
    if (record >= 1 && record <= MaxChannels)
        return RecordMnemonic + QLatin1Char('?') + QString::number(record);
    return RecordMnemonic + QStringLiteral("? ") + QString::number(record);
}

QString RecordSettingsLine(int record, const QString &reply)
{
    return RecordMnemonic + QLatin1Char(' ') + QString::number(record) + QLatin1Char(' ') + reply;
}

std::optional<TRecordSettingsLine> ParseRecordSettingsLine(const QString &line)
{
    const QString head = RecordMnemonic + QLatin1Char(' ');
    if (!line.startsWith(head))
        return std::nullopt;
    // With no blank after the number, the whole rest of the line is the number and the reply stays
    // empty.
    const qsizetype blank = line.indexOf(u' ', head.size());
    const QString number = line.mid(head.size(), blank < 0 ? -1 : blank - head.size());
    bool ok = false;
    const int record = number.toInt(&ok);
    // The round trip rejects spellings that toInt accepts, such as "03" or "+3". RowsOf rejects
    // numbers outside the known records.
    if (!ok || number != QString::number(record) || RowsOf(record).isEmpty())
        return std::nullopt;
    return TRecordSettingsLine{record, blank < 0 ? QString() : line.mid(blank + 1)};
}

void ReadRecord(int record, const QString &reply, const TRecordFieldRead &fieldRead)
{
    const QList<const TSettingRow *> &rows = RowsOf(record);
    if (rows.isEmpty())
        throw std::invalid_argument("not a configuration record");
    TRecordSplitter fields(reply);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TSettingRow &row = *rows[i];
        // Every row but the last takes the next field. The last row takes the rest of the reply,
        // with trailing blanks trimmed unless it is a token, so a reply that ends in "5  " reads
        // 5.
        QString text;
        if (i + 1 < rows.size())
            text = fields.Next();
        else
            text = row.TokenReply ? fields.Last() : TrimRight(fields.Last());
        // The field is reported before the next one is split off; a conversion that throws ends
        // the loop with the earlier fields already reported.
        fieldRead(ReadField(row, text));
    }
}

QList<TRecordField> ReadRecordFields(int record, const QString &reply)
{
    QList<TRecordField> read;
    // If a field throws, the exception leaves this function and the partly filled list is
    // discarded.
    ReadRecord(record, reply, [&](const TRecordField &field) { read << field; });
    return read;
}

void StoreRecord(int record, const QString &reply, const TSettingState &state,
                 const TRecordFieldRead &fieldRead)
{
    ReadRecord(record, reply, [&](const TRecordField &read) {
        // Only a matched field whose row has a State accessor is stored; an unrecognised token
        // leaves the state as it was but is still reported.
        if (read.Matched && read.Row->State)
            read.Row->State(state, record).Store(read.Value);
        fieldRead(read);
    });
}

bool MuxItemChecked(qint32 muxMask, int item)
{
    // Bit `item` of the mask, counted from the lowest bit: with mask 5, items 0 and 2 are checked.
    return (muxMask >> item) & 1;
}

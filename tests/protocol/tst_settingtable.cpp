/*
 * Checks the setting table against the command text it builds and the records the instrument
 * reports. commandFromRow turns single rows into command strings, covering rounding and token
 * indices outside a row's tokens. recordPositionsMatchReaders builds a reply from a record's rows,
 * stores it with StoreRecord, and checks that each value lands in the expected mirror, count or
 * channel field and reads back through its row. commandLineFindsItsField parses every row's
 * command again and checks the record field or single value it maps to. The remaining slots check
 * the table's own consistency, multiplexer sizing, and fixed system, save, recall and calibration
 * commands.
 */
#include "protocol/ConfigRecords.h"
#include "protocol/SettingCommandLines.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"
#include "protocol/SettingsComparison.h"

#include <QSet>
#include <QTest>

// The setting table against the wire: every row's command, the record positions the
// readers use, and the table's own consistency.
class TestSettingTable : public QObject
{
    Q_OBJECT

private slots:
    void commandFromRow_data();
    void commandFromRow();
    void recordPositionsMatchReaders_data();
    void recordPositionsMatchReaders();
    void commandLineFindsItsField_data();
    void commandLineFindsItsField();
    void rowsAreConsistent();
    void muxItemsFollowChannelCount();
    void systemAndServiceCommands();
};

// Registers TSettingScope with the meta-type system so addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(TSettingScope)

void TestSettingTable::commandFromRow_data()
{
    QTest::addColumn<TSettingScope>("scope");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    const auto S = TSettingScope::System;
    const auto I = TSettingScope::Input;
    const auto C = TSettingScope::Channel;
    // Converts the C strings to QString so the column types match what QFETCH reads.
    auto row = [](const char *tag, TSettingScope scope, const char *name, int number, double value,
                  const char *expected) {
        QTest::newRow(tag) << scope << QString::fromLatin1(name) << number << value
                           << QString::fromLatin1(expected);
    };
    // RunState's token 1 is sent as ON and 0 as OFF.
    row("run on", S, "RunState", -1, 1, ":PULS0:STAT ON");
    row("run off", S, "RunState", -1, 0, ":PULS0:STAT OFF");
    // Periods get nine decimals, rounded half up: 0.0000012345 becomes 0.000001235.
    row("period half up", S, "Period", -1, 0.0000012345, ":PULS0:PER 0.000001235");
    row("period", S, "Period", -1, 1e-3, ":PULS0:PER 0.001000000");
    // Token index 3 gives DCYC. Indices 4 and -1 lie outside the tokens and leave an empty
    // argument.
    row("system mode", S, "PulseMode", -1, 3, ":PULS0:MOD DCYC");
    row("system mode outside", S, "PulseMode", -1, 4, ":PULS0:MOD ");
    row("system mode none", S, "PulseMode", -1, -1, ":PULS0:MOD ");
    // 4000000000 is above the signed 32-bit range yet is written in full.
    row("system burst unsigned", S, "BurstCount", -1, 4000000000.0, ":PULS0:BCO 4000000000");
    row("duty on", S, "DutyCycleOnCounts", -1, 7, ":PULS0:PCO 7");
    row("duty off", S, "DutyCycleOffCounts", -1, 8, ":PULS0:OCO 8");
    // Cycle counts keep their sign: -1 is written as -1.
    row("cycles signed", S, "CycleCounts", -1, -1, ":PULS0:CYCL -1");
    row("sync output", S, "SyncOutput", -1, 1, ":SYST:SYNC Ch1");
    row("auto start", S, "AutoStart", -1, 1, ":SYST:AUT 1");
    // InputClock index 0 is sent as SYS. Index 9 has no input-clock token, while OutputClock's
    // index 9 is 100.
    row("input clock sends SYS", S, "InputClock", -1, 0, ":SYST:ICL SYS");
    row("input clock has no 100", S, "InputClock", -1, 9, ":SYST:ICL ");
    row("output clock 100", S, "OutputClock", -1, 9, ":SYST:OCL 100");
    row("counter off", S, "CounterEnabled", -1, 0, ":COUN:STAT 0");
    row("counter source", S, "CounterSource", -1, 4, ":COUN:SEL CH10");

    // A number of 2 turns Trigger1Mode into a TRIG2 command. With -1, each row addresses its own
    // input, as Trigger2Edge shows.
    row("trigger 2 mode", I, "Trigger1Mode", 2, 1, ":TRIG2:MOD TRIG");
    row("trigger 1 edge", I, "Trigger1Edge", -1, 1, ":TRIG1:EDG FALL");
    row("trigger 2 edge row", I, "Trigger2Edge", -1, 0, ":TRIG2:EDG RIS");
    // Input levels get two decimals, with halves rounded away from zero: 0.125 gives 0.13 and
    // -2.675 gives -2.68.
    row("trigger level half", I, "Trigger1Threshold", -1, 0.125, ":TRIG1:LEV 0.13");
    row("trigger debounce", I, "Trigger2Debounce", -1, 1, ":TRIG2:DEB ENAB");
    // Some gate rows use the GATE prefix and others GAT. Gate2Threshold is sent as TRIG2:LEV,
    // because the second gate's level is input 2's.
    row("gate mode long form", I, "Gate1Mode", -1, 3, ":GATE1:MOD CHAN");
    row("gate logic short form", I, "Gate2Logic", -1, 1, ":GAT2:LOG HIGH");
    row("gate debounce short form", I, "Gate1Debounce", -1, 0, ":GAT1:DEB DIS");
    row("gate 1 level", I, "Gate1Threshold", -1, -2.675, ":GATE1:LEV -2.68");
    row("gate 2 level is input 2's", I, "Gate2Threshold", -1, 1.5, ":TRIG2:LEV 1.50");

    // Channel Enabled is written as 1, unlike RunState's ON.
    row("enable", C, "Enabled", 36, 1, ":PULS36:STAT 1");
    // Channel times get eleven decimals, rounded half up: 0.000000000125 gives 0.00000000013. A
    // tiny negative rounds to zero with no minus sign.
    row("delay half up", C, "Delay", 1, 0.000000000125, ":PULS1:DEL 0.00000000013");
    row("delay negative zero", C, "Delay", 1, -0.000000000001, ":PULS1:DEL 0.00000000000");
    row("width", C, "Width", 12, 1e-8, ":PULS12:WIDT 0.00000001000");
    row("mode", C, "Mode", 2, 2, ":PULS2:MOD BURS");
    row("burst", C, "BurstCount", 3, 5, ":PULS3:BCO 5");
    row("duty on", C, "DutyCycleOn", 3, 6, ":PULS3:PCO 6");
    row("duty off", C, "DutyCycleOff", 3, 7, ":PULS3:OCO 7");
    row("wait", C, "WaitCount", 3, 8, ":PULS3:WCO 8");
    row("sync source", C, "SyncSource", 4, 3, ":PULS4:SYNC SYNT");
    row("polarity", C, "Polarity", 4, 1, ":PULS4:OUTP:POL INV");
    row("output mode", C, "OutputMode", 4, 1, ":PULS4:OUTP:MOD ADJ");
    row("amplitude", C, "Amplitude", 5, 3.3, ":PULS5:OUTP:AMPL 3.30");
    // Gate mode 3 lies outside the row's tokens, so the argument is empty.
    row("gate mode outside", C, "GateMode", 5, 3, ":PULS5:CGAT ");
    row("gate logic", C, "GateLogic", 5, 1, ":PULS5:CLOG HIGH");
    row("control", C, "ChannelControl", 6, 3, ":PULS6:CONT INHB");
    row("mux", C, "Multiplexer", 7, 21, ":PULS7:MUX 21");
}

void TestSettingTable::commandFromRow()
{
    QFETCH(TSettingScope, scope);
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // SettingRow finds the row by scope and name. The number is the channel or input to address,
    // and -1 keeps the row's own.
    QCOMPARE(SettingCommand(SettingRow(scope, name), value, number), expected);
}

void TestSettingTable::recordPositionsMatchReaders_data()
{
    QTest::addColumn<int>("record");
    // The system record, the first and last channel, and records 90 to 93. The checks below take
    // these as trigger 1, trigger 2, gate 1 and gate 2.
    for (int record : {0, 1, MaxChannels, 90, 91, 92, 93})
        QTest::addRow("record %d", record) << record;
}

// A record made from the rows (a token field gives its second token, a number its field
// position plus one) must be read field by field in the rows' order, every field matched.
void TestSettingTable::recordPositionsMatchReaders()
{
    QFETCH(int, record);
    const QList<const TSettingRow *> rows = RecordRows(record);
    QStringList fields;
    for (int i = 0; i < rows.size(); ++i) {
        const TSettingRow &row = *rows[i];
        // Rows must come back in field order with no gap, so row i sits at field i.
        QCOMPARE(row.Field, i);
        if (row.Kind == TSettingKind::Token || row.Kind == TSettingKind::Switch)
            fields << row.ReadTokens.at(1);
        else
            fields << QString::number(i + 1);
    }
    // For record 0 this is "<RunState token 1> 2 <Mode token 1> 4 5 6 7": token fields carry their
    // index-1 read token, the others their position plus one.
    const QString reply = fields.join(QLatin1Char(' '));

    QList<int> read;
    QList<bool> matched;
    // Empty state. StoreRecord writes through state into these three, which the checks below read.
    // The callback logs each field's row and whether it matched.
    TSystemMirrors mirrors;
    TSystemValues values;
    TChannelConfigs channels;
    const TSettingState state{mirrors, values, channels};
    StoreRecord(record, reply, state, [&](const TRecordField &field) {
        read << field.Row->Field;
        matched << field.Matched;
    });
    // Each field in its own place, named here independently of the rows...
    if (record == 0) {
        QCOMPARE(mirrors.SystemRunning, true);
        QCOMPARE(mirrors.SystemPeriod, 2.0);
        QCOMPARE(mirrors.SystemMode, 1);
        QCOMPARE(values.Counts.BurstCount, 4u);
        QCOMPARE(values.Counts.DutyOnCount, 5u);
        QCOMPARE(values.Counts.DutyOffCount, 6u);
        QCOMPARE(values.Counts.CycleCount, 7);
    } else if (record >= 90) {
        // Record 90+n keeps its threshold at Thresholds[n] and its three token fields in the n-th
        // triple. The threshold is field 2, so it holds 3.0 and the tokens hold 1.
        QCOMPARE(values.Thresholds[std::size_t(record - 90)], 3.0);
        const qint32 *own[4][3] = {
            {&mirrors.Trigger1Mode, &mirrors.Trigger1Edge, &mirrors.Trigger1Debounce},
            {&mirrors.Trigger2Mode, &mirrors.Trigger2Edge, &mirrors.Trigger2Debounce},
            {&mirrors.Gate1Mode, &mirrors.Gate1Logic, &mirrors.Gate1Debounce},
            {&mirrors.Gate2Mode, &mirrors.Gate2Logic, &mirrors.Gate2Debounce}};
        for (const qint32 *mirror : own[record - 90])
            QCOMPARE(*mirror, 1);
    } else {
        // Channel records are indexed by record number. fieldValues lists the fields in record
        // order, so Delay at field 1 must hold 2 and a token field like Mode must hold 1.
        const ChannelConfig &c = channels[record];
        const QList<double> fieldValues{double(c.Enabled),
                                        c.Delay,
                                        c.Width,
                                        double(c.Mode),
                                        double(c.BurstCount),
                                        double(c.DutyOnCount),
                                        double(c.DutyOffCount),
                                        double(c.WaitCount),
                                        double(c.OutputMode),
                                        double(c.Polarity),
                                        c.Amplitude,
                                        double(c.MuxMask),
                                        double(c.ControlMode),
                                        double(c.SyncSource),
                                        double(c.GateMode),
                                        double(c.GateLogic)};
        for (int i = 0; i < rows.size(); ++i) {
            const bool byToken =
                rows[i]->Kind == TSettingKind::Token || rows[i]->Kind == TSettingKind::Switch;
            QCOMPARE(fieldValues[i], byToken ? 1.0 : double(i + 1));
        }
    }
    // ...and each row finds its value there again.
    for (int i = 0; i < rows.size(); ++i) {
        const bool byToken =
            rows[i]->Kind == TSettingKind::Token || rows[i]->Kind == TSettingKind::Switch;
        // Each row's State must find the value StoreRecord stored, so a row's reader and the
        // record store agree on where the field lives.
        QCOMPARE(rows[i]->State(state, record).Value(),
                 std::optional<double>(byToken ? 1.0 : i + 1.0));
    }
    QList<int> expected;
    for (int i = 0; i < rows.size(); ++i)
        expected << i;
    // Every field is reported once, in record order, and none failed to match.
    QCOMPARE(read, expected);
    QVERIFY(!matched.contains(false));
}

void TestSettingTable::commandLineFindsItsField_data()
{
    QTest::addColumn<int>("index"); // into SettingTable()
    // One data row per table entry, tagged with the row's name.
    for (int i = 0; i < SettingTable().size(); ++i)
        QTest::newRow(qPrintable(SettingTable()[i].Name)) << i;
}

// A command a row builds, found again in a settings file, names the record field or the
// single value the read-back reports it by, with the read-back's spelling of its value;
// the comparison reports it under the row's name.
void TestSettingTable::commandLineFindsItsField()
{
    QFETCH(int, index);
    const TSettingRow &row = SettingTable()[index];
    const bool token = row.Kind == TSettingKind::Token || row.Kind == TSettingKind::Switch;
    // The value is chosen by kind: the last token index for tokens and switches, 7 for counts, 1.5
    // otherwise. Channel rows address channel 12.
    const double value = token                             ? row.CommandTokens.size() - 1
                         : row.Kind == TSettingKind::Count ? 7
                                                           : 1.5;
    const int number = row.Scope == TSettingScope::Channel ? 12 : -1;
    const QString line = SettingCommand(row, value, number);

    const std::optional<TSettingCommandLine> parsed = ParseSettingCommand(line);
    QVERIFY2(parsed, qPrintable(line));
    // Token replies are compared through ReadTokens at the same index, since the read-back may
    // spell a token differently from the command (SYS against INT). Other values go through
    // SettingArgument.
    QCOMPARE(parsed->Value,
             row.TokenReply ? row.ReadTokens.at(int(value)) : SettingArgument(row, value));
    // A row outside any record parses to field -1 and a single-value query, matched by mnemonic,
    // by being numeric exactly when the reply is not a token, and by report name.
    if (row.Record == NoRecord) {
        QCOMPARE(parsed->Field, -1);
        QCOMPARE(QString::fromLatin1(parsed->Query.Mnemonic), row.Query);
        QCOMPARE(parsed->Query.Numeric, !row.TokenReply);
        QCOMPARE(parsed->Query.Name, row.ReportName);
        return;
    }
    // The second gate's threshold is input 2's, set and reported as trigger 2's.
    const TSettingRow &reported = row.Name == QLatin1String("Gate2Threshold")
                                      ? SettingRow(TSettingScope::Input, "Trigger2Threshold")
                                      : row;
    // A channel command maps to its channel's record, here 12. Any other row maps to its fixed
    // record.
    QCOMPARE(parsed->Query.Record, number > 0 ? number : reported.Record);
    QCOMPARE(parsed->Field, reported.Field);
    // The field index must name the same report name that RecordFieldNames gives the comparison.
    QCOMPARE(RecordFieldNames(parsed->Query.Record).at(parsed->Field), reported.ReportName);
}

void TestSettingTable::rowsAreConsistent()
{
    QSet<QString> names;
    QSet<QString> commands;
    for (const TSettingRow &row : SettingTable()) {
        // The key includes the scope, so a name such as BurstCount may appear once for the system
        // and once for channels.
        const QString key = QString::number(int(row.Scope)) + row.Name;
        QVERIFY2(!names.contains(key), qPrintable(row.Name));
        names << key;
        // No two rows set the same thing, the shared threshold of input 2 apart.
        const QString command = row.Prefix + QString::number(row.Number) + row.Mnemonic;
        QVERIFY2(!commands.contains(command) || row.Name == QLatin1String("Gate2Threshold"),
                 qPrintable(row.Name));
        commands << command;
        switch (row.Kind) {
        // Token rows need one command token per label and at least as many read tokens. Switches
        // need exactly two of each. Times and counts need a limit field, and times are in seconds.
        // Volts and masks need Min below Max.
        case TSettingKind::Token:
            QCOMPARE(row.CommandTokens.size(), row.Labels.size());
            QVERIFY2(row.ReadTokens.size() >= row.Labels.size(), qPrintable(row.Name));
            break;
        case TSettingKind::Switch:
            QCOMPARE(row.CommandTokens.size(), 2);
            QCOMPARE(row.ReadTokens.size(), 2);
            break;
        case TSettingKind::Time:
            QVERIFY2(row.Limit != TLimitField::None && row.Unit == QLatin1String("s"),
                     qPrintable(row.Name));
            break;
        case TSettingKind::Count:
            QVERIFY2(row.Limit != TLimitField::None, qPrintable(row.Name));
            break;
        case TSettingKind::Volts:
        case TSettingKind::Mask:
            QVERIFY2(row.Min < row.Max, qPrintable(row.Name));
            break;
        }
    }
    // Record 0 has 7 fields and each channel record 16. A number past the last channel has none.
    QCOMPARE(RecordRows(0).size(), 7);
    QCOMPARE(RecordRows(1).size(), 16);
    QCOMPARE(RecordRows(MaxChannels + 1).size(), 0);

    // The names the comparison reports a record's fields by (its operator's texts).
    QCOMPARE(RecordFieldNames(0), (QStringList{"RunState", "Period", "Mode", "BurstCount",
                                               "DutyOnCount", "DutyOffCount", "CycleCount"}));
    QCOMPARE(RecordFieldNames(91), (QStringList{"Mode", "Edge", "Threshold", "Debounce"}));
    QCOMPARE(RecordFieldNames(92), (QStringList{"Mode", "Logic", "Threshold", "Debounce"}));
    QCOMPARE(RecordFieldNames(MaxChannels),
             (QStringList{"Enabled", "Delay", "Width", "Mode", "BurstCount", "DutyOnCount",
                          "DutyOffCount", "WaitCount", "OutputMode", "Polarity", "Amplitude",
                          "MuxMask", "ControlMode", "SyncSource", "GateMode", "GateLogic"}));
}

void TestSettingTable::muxItemsFollowChannelCount()
{
    const QList<bool> all(5, true);
    for (int channels : {6, 12, 24, 36}) {
        // Above 6 channels the mux gets a fifth item. With every item set, the mask is all low
        // bits: 6 channels give 4 items and 15, and 12 channels give 5 items and 31. The fifth
        // entry of all is ignored at 6.
        QCOMPARE(MuxItemCount(channels), channels > 6 ? 5 : 4);
        QCOMPARE(MuxMask(all, channels), (1 << MuxItemCount(channels)) - 1);
    }
}

void TestSettingTable::systemAndServiceCommands()
{
    // Fixed service strings. Bin and store commands take their number, and calibration commands
    // take a signed adjustment that is written as given.
    QCOMPARE(RunStateQuery(), QStringLiteral(":PULS0:STAT"));
    QCOMPARE(SaveBinCommand(3), QStringLiteral("*SAV 3"));
    QCOMPARE(RecallBinCommand(0), QStringLiteral("*RCL 0"));
    QCOMPARE(StoreCalibrationCommand(2), QStringLiteral("*STR 2"));
    QCOMPARE(InputCalCommand(TCalInput::Trigger2, TCalFactor::Gain, -5),
             QStringLiteral(":TRIG2:CAL:GAIN -5"));
    QCOMPARE(InputCalCommand(TCalInput::Gate1, TCalFactor::Offset, 12),
             QStringLiteral(":GATE1:CAL:OFFS 12"));
    QCOMPARE(ChCalCommand(36, TCalFactor::Width, 100), QStringLiteral(":PULS36:CAL:WIDT 100"));
    QCOMPARE(ChCalCommand(1, TCalFactor::Delay, -3), QStringLiteral(":PULS1:CAL:DEL -3"));
}

QTEST_GUILESS_MAIN(TestSettingTable)
#include "tst_settingtable.moc"

/*
 * Pins the wire text of setting commands: FormatFixed and RoundCount for numeric arguments,
 * SettingCommand for each setting row's line, MuxMask for the checked mux items, the
 * service-command check, ParseSettingCommand for lines typed in other spellings, and
 * AcceptedLineEffect for what must be read again after a line is accepted. Lines are built by
 * finding a table row by scope and name and giving it a value and a number, so the expected
 * strings tie the table's rows, mnemonics and token lists together. The sent token lists are also
 * checked against the read-back tables, so that each item sent is recognised when the instrument
 * reports it.
 */
#include "protocol/SettingCommandLines.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"
#include "protocol/SystemQueryTables.h"

#include <QtTest>

// The wire text of the setting commands: the argument formats with their rounding, the
// command lines with their mnemonics and tokens, and the agreement between the tokens
// sent and the tokens the readback understands.
class tst_settingcommands : public QObject
{
    Q_OBJECT
private slots:
    void fixed_data();
    void fixed();
    void counts_data();
    void counts();
    void lines_data();
    void lines();
    void muxMask_data();
    void muxMask();
    void sentTokensReadBackAlike();
    void serviceCommands_data();
    void serviceCommands();
    void noSettingIsAServiceCommand();
    void spellingsTheInstrumentTakes_data();
    void spellingsTheInstrumentTakes();
    void notASettingCommand_data();
    void notASettingCommand();
    void acceptedLineEffect_data();
    void acceptedLineEffect();
};

namespace {
using S = TSettingScope;
// The line a setting row makes for value (number: the channel or input; -1 keeps the
// row's own).
QString Line(TSettingScope scope, const char *name, double value, int number = -1)
{
    // A value passed to Line converts to double, so true reaches the row as 1 and an unsigned
    // count as its whole number.
    return SettingCommand(SettingRow(scope, QLatin1String(name)), value, number);
}
} // namespace

void tst_settingcommands::fixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // With 11 decimals, 2.5e-10 lands on the last two digits as 25.
    QTest::newRow("1e-7 s") << 1e-7 << 11 << "0.00000010000";
    QTest::newRow("one step") << 2.5e-10 << 11 << "0.00000000025";
    QTest::newRow("2000 s") << 2000.0 << 11 << "2000.00000000000";
    QTest::newRow("zero") << 0.0 << 11 << "0.00000000000";
    // The period is written with 9 decimals and volts with 2.
    QTest::newRow("period") << 0.001 << 9 << "0.001000000";
    QTest::newRow("3.456 V") << 3.456 << 2 << "3.46";
    // Exact binary halves: ties-to-even printing would give the lower neighbour.
    QTest::newRow("exact half away from zero") << 0.125 << 2 << "0.13";
    QTest::newRow("half step of the grid") << 1.25e-10 << 11 << "0.00000000013";
    // Binary a hair below the half the operator reads.
    QTest::newRow("decimal half stored below") << 2.675 << 2 << "2.68";
    // Rounding looks at the digit after the last one kept: 1.000000000005 has a 5 at the twelfth
    // decimal and rounds up to ...01.
    QTest::newRow("half at the 12th decimal") << 1.000000000005 << 11 << "1.00000000001";
    QTest::newRow("half just past the last digit") << 5e-12 << 11 << "0.00000000001";
    // Just below the half rounds down, so 4.999e-12 gives eleven zeros.
    QTest::newRow("below half") << 4.999e-12 << 11 << "0.00000000000";
    QTest::newRow("far below the last digit") << 4e-13 << 11 << "0.00000000000";
    // A carry from rounding can lengthen the integer part: 9.999 becomes 10.00.
    QTest::newRow("carry into the units") << 9.999 << 2 << "10.00";
    QTest::newRow("carry past the point") << 0.995 << 2 << "1.00";
    QTest::newRow("negative half") << -0.125 << 2 << "-0.13";
    // A negative value that rounds to zero prints without a minus sign.
    QTest::newRow("negative rounding to zero has no sign") << -0.001 << 2 << "0.00";
    // Large values are written out in full digits, with no exponent.
    QTest::newRow("no exponent for large values") << 1e20 << 2 << "100000000000000000000.00";
    // With 0 decimals there is no point, and 2.5 rounds away from zero to 3, unlike RoundCount's
    // ties to even.
    QTest::newRow("no decimals") << 2.5 << 0 << "3";
}

void tst_settingcommands::fixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(FormatFixed(value, decimals), text);
}

void tst_settingcommands::counts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<quint32>("count");
    QTest::newRow("whole") << 12.0 << quint32(12);
    // Counts round half to even, 2.5 to 2 and 3.5 to 4, unlike the halves away from zero in
    // FormatFixed.
    QTest::newRow("half to even below") << 2.5 << quint32(2);
    QTest::newRow("half to even above") << 3.5 << quint32(4);
    QTest::newRow("below half") << 2.4999 << quint32(2);
    QTest::newRow("above half") << 2.5001 << quint32(3);
    // -2.5 rounds to -2 and is kept as its 32-bit two's complement pattern in the unsigned result.
    QTest::newRow("negative half") << -2.5 << quint32(-2);
    QTest::newRow("above the signed range") << 4000000000.0 << quint32(4000000000u);
    // A value of 2^32 or more keeps only its low 32 bits, so 2^32 becomes 0; NaN also gives 0.
    QTest::newRow("low 32 bits of 2^32") << 4294967296.0 << quint32(0);
    QTest::newRow("not a number") << qQNaN() << quint32(0);
}

void tst_settingcommands::counts()
{
    QFETCH(double, value);
    QFETCH(quint32, count);
    QCOMPARE(RoundCount(value), count);
}

void tst_settingcommands::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, const QString &line, const char *expected) {
        QTest::newRow(name) << line << QString::fromLatin1(expected);
    };

    // Channel commands, the channel number without leading zeros.
    row("enable on", Line(S::Channel, "Enabled", true, 3), ":PULS3:STAT 1");
    row("enable off", Line(S::Channel, "Enabled", false, 4), ":PULS4:STAT 0");
    row("delay", Line(S::Channel, "Delay", 1e-7, 12), ":PULS12:DEL 0.00000010000");
    row("width", Line(S::Channel, "Width", 2000, 2), ":PULS2:WIDT 2000.00000000000");
    // A token setting prints the token at the value's index, so mode 2 is BURS.
    row("mode", Line(S::Channel, "Mode", 2, 1), ":PULS1:MOD BURS");
    // A value with no token, whether -1 or past the table's end as in the gate mode row, leaves
    // the argument empty after the space.
    row("mode nothing selected", Line(S::Channel, "Mode", -1, 5), ":PULS5:MOD ");
    row("burst count", Line(S::Channel, "BurstCount", 10000000, 6), ":PULS6:BCO 10000000");
    row("wait count", Line(S::Channel, "WaitCount", 0, 6), ":PULS6:WCO 0");
    row("duty on", Line(S::Channel, "DutyCycleOn", 5, 7), ":PULS7:PCO 5");
    row("duty off", Line(S::Channel, "DutyCycleOff", 6, 7), ":PULS7:OCO 6");
    row("polarity", Line(S::Channel, "Polarity", 1, 8), ":PULS8:OUTP:POL INV");
    row("output mode", Line(S::Channel, "OutputMode", 1, 3), ":PULS3:OUTP:MOD ADJ");
    row("output mode TTL", Line(S::Channel, "OutputMode", 0, 3), ":PULS3:OUTP:MOD TTL");
    // Amplitude uses two decimals, so 3.456 goes out as 3.46.
    row("amplitude", Line(S::Channel, "Amplitude", 3.456, 9), ":PULS9:OUTP:AMPL 3.46");
    // The mux mask goes out as a plain integer.
    row("mux", Line(S::Channel, "Multiplexer", 18, 5), ":PULS5:MUX 18");
    row("control", Line(S::Channel, "ChannelControl", 3, 10), ":PULS10:CONT INHB");
    row("sync source", Line(S::Channel, "SyncSource", 3, 11), ":PULS11:SYNC SYNT");
    row("gate mode", Line(S::Channel, "GateMode", 2, 36), ":PULS36:CGAT OUTP");
    row("gate mode past the table", Line(S::Channel, "GateMode", 3, 2), ":PULS2:CGAT ");
    row("gate logic", Line(S::Channel, "GateLogic", 1, 2), ":PULS2:CLOG HIGH");

    // System commands.
    row("period", Line(S::System, "Period", 0.001), ":PULS0:PER 0.001000000");
    row("system mode", Line(S::System, "PulseMode", 3), ":PULS0:MOD DCYC");
    // Unsigned counts above the signed 32-bit range print in full, whether they come from
    // RoundCount or from an unsigned literal.
    row("system burst unsigned", Line(S::System, "BurstCount", RoundCount(4000000000.0)),
        ":PULS0:BCO 4000000000");
    row("system duty on", Line(S::System, "DutyCycleOnCounts", 4000000000u),
        ":PULS0:PCO 4000000000");
    row("system duty off", Line(S::System, "DutyCycleOffCounts", 1), ":PULS0:OCO 1");
    // The cycle count is signed, so -1 prints as -1.
    row("cycle count signed", Line(S::System, "CycleCounts", -1), ":PULS0:CYCL -1");
    row("auto start", Line(S::System, "AutoStart", true), ":SYST:AUT 1");
    row("sync output T0", Line(S::System, "SyncOutput", 0), ":SYST:SYNC T0");
    row("sync output Ch4", Line(S::System, "SyncOutput", 3), ":SYST:SYNC Ch4");
    row("sync output GATE", Line(S::System, "SyncOutput", 6), ":SYST:SYNC GATE");
    row("sync output nothing selected", Line(S::System, "SyncOutput", -1), ":SYST:SYNC ");
    // The input clock's first item is sent as SYS, though the read-back reports it as INT.
    row("input clock SYS", Line(S::System, "InputClock", 0), ":SYST:ICL SYS");
    row("input clock 80", Line(S::System, "InputClock", 8), ":SYST:ICL 80");
    // Index 9 is past the input clock's command list, so the argument is empty, while index 9 of
    // the output clock is 100.
    row("input clock has no 100", Line(S::System, "InputClock", 9), ":SYST:ICL ");
    row("output clock T0", Line(S::System, "OutputClock", 0), ":SYST:OCL T0");
    row("output clock 100", Line(S::System, "OutputClock", 9), ":SYST:OCL 100");
    row("shot counter off", Line(S::System, "CounterEnabled", false), ":COUN:STAT 0");
    row("clear shot count", ClearShotCountCommand(), ":COUN:CL 1");
    // Run and stop send ON and OFF, unlike the 1 and 0 that other switches send.
    row("run", RunCommand(true), ":PULS0:STAT ON");
    row("stop", RunCommand(false), ":PULS0:STAT OFF");
    row("counter source CH10", Line(S::System, "CounterSource", 4), ":COUN:SEL CH10");

    // Trigger and gate inputs: GATE for mode and level, GAT for logic and debounce.
    row("trigger mode", Line(S::Input, "Trigger1Mode", 1, 1), ":TRIG1:MOD TRIG");
    row("trigger mode past the table", Line(S::Input, "Trigger1Mode", 2, 1), ":TRIG1:MOD ");
    row("trigger edge", Line(S::Input, "Trigger1Edge", 1, 2), ":TRIG2:EDG FALL");
    row("trigger debounce", Line(S::Input, "Trigger1Debounce", 1, 2), ":TRIG2:DEB ENAB");
    row("trigger level", Line(S::Input, "Trigger1Threshold", 2.5, 1), ":TRIG1:LEV 2.50");
    // Levels use two decimals.
    row("shared level", Line(S::Input, "Trigger1Threshold", 15, 2), ":TRIG2:LEV 15.00");
    row("gate level", Line(S::Input, "Gate1Threshold", 0.2, 1), ":GATE1:LEV 0.20");
    row("gate mode", Line(S::Input, "Gate1Mode", 3, 2), ":GATE2:MOD CHAN");
    row("gate logic", Line(S::Input, "Gate1Logic", 1, 1), ":GAT1:LOG HIGH");
    row("gate debounce", Line(S::Input, "Gate1Debounce", 1, 2), ":GAT2:DEB ENAB");
}

void tst_settingcommands::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(line, expected);
}

void tst_settingcommands::muxMask_data()
{
    QTest::addColumn<QList<bool>>("checked");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("mask");
    const QList<bool> items14{false, true, false, false, true};
    // Items map to bits in order, so items 1 and 4 give 2 + 16 = 18; on 6 channels item 4 is
    // ignored, which leaves 2.
    QTest::newRow("items 1 and 4 on 12 channels") << items14 << 12 << 18;
    QTest::newRow("item 4 ignored on 6 channels") << items14 << 6 << 2;
    // Five items on 7 channels give 31, and a four-item list on 6 channels maps items 0, 2 and 3
    // to 1 + 4 + 8 = 13.
    QTest::newRow("all five above 6 channels") << QList<bool>(5, true) << 7 << 31;
    QTest::newRow("four-item list") << QList<bool>{true, false, true, true} << 6 << 13;
    QTest::newRow("none") << QList<bool>(5, false) << 36 << 0;
}

void tst_settingcommands::muxMask()
{
    QFETCH(QList<bool>, checked);
    QFETCH(int, channels);
    QFETCH(int, mask);
    QCOMPARE(MuxMask(checked, channels), mask);
}

// Every item sent comes back from the instrument as the same item; only the input
// clock's system oscillator is set as "SYS" and reported as "INT".
void tst_settingcommands::sentTokensReadBackAlike()
{
    // Each entry pairs a sent list with its read-back table; firstSpeltAlike skips leading items
    // spelled differently, so the input clock starts at 1 because its item 0 is sent as SYS.
    const struct
    {
        const QStringList &sent;
        const TSystemQueryTable &readback;
        int firstSpeltAlike;
    } lists[] = {
        {SyncOutputCommandTokens(), SyncOutputTable(), 0},
        {OutputClockCommandTokens(), OutputClockTable(), 0},
        {CounterSourceCommandTokens(), CounterSourceTable(), 0},
        {InputClockCommandTokens(), InputClockTable(), 1},
    };
    for (const auto &list : lists) {
        // The lists must be the same length so that an index means the same item in both.
        QCOMPARE(list.sent.size(), list.readback.ItemCount);
        for (int i = list.firstSpeltAlike; i < list.sent.size(); ++i)
            QCOMPARE(SelectionForReply(list.readback, list.sent[i]).ItemIndex, i);
    }
    // INT, the read-back spelling, selects item 0 of the input clock.
    QCOMPARE(SelectionForReply(InputClockTable(), "INT").ItemIndex, 0);
}

// The lines a device server refuses unless service commands are allowed: what the
// service window sends, however a terminal may spell it.
void tst_settingcommands::serviceCommands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("service");
    QTest::newRow("unlock") << UnlockCommand() << true;
    // Leading blanks, lower case and the long mnemonic still count as the service command.
    QTest::newRow("unlock, lower case, long form")
        << QStringLiteral("  :system:security 48213") << true;
    // A query of a service setting is a service command too.
    QTest::newRow("security query") << SecurityQuery() + u'?' << true;
    QTest::newRow("channel factor") << ChCalCommand(36, TCalFactor::Delay, 26) << true;
    QTest::newRow("channel factor, long form")
        << QStringLiteral(":PULSE3:CALIBRATION:WIDTH 7") << true;
    QTest::newRow("input factor") << InputCalCommand(TCalInput::Gate1, TCalFactor::Offset, -3)
                                  << true;
    QTest::newRow("factor query") << ChCalMnemonic(2, TCalFactor::Gain) + u'?' << true;
    QTest::newRow("store") << StoreCalibrationCommand(1) << true;
    QTest::newRow("optimize") << OptimizeCalibrationCommand() << true;
    QTest::newRow("serial number") << SerialNumberCommand(4711) << true;
    QTest::newRow("serial number, lower case") << QStringLiteral("*ser 4711") << true;
    QTest::newRow("badge") << BadgeCommand(2, 12) << true;
    QTest::newRow("badge, long form") << QStringLiteral(":SYST:BADGE 1 6") << true;
    QTest::newRow("identity") << QStringLiteral("*IDN?") << false;
    // Saving to a bin is no service command, and neither are identity, ordinary settings, unknown
    // commands or an empty line.
    QTest::newRow("save to bin") << SaveBinCommand(3) << false;
    QTest::newRow("auto start") << QStringLiteral(":SYST:AUT 1") << false;
    QTest::newRow("a channel's delay") << QStringLiteral(":PULS3:DEL 0.00000100000") << false;
    QTest::newRow("unknown") << QStringLiteral(":NOSUCH 1") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_settingcommands::serviceCommands()
{
    QFETCH(QString, line);
    QFETCH(bool, service);
    QCOMPARE(IsServiceCommand(line), service);
}

void tst_settingcommands::noSettingIsAServiceCommand()
{
    for (const TSettingRow &row : SettingTable()) {
        // Channel rows get channel 12 and all others keep their own number.
        const int number = row.Scope == TSettingScope::Channel ? 12 : -1;
        // Each row's line with value 1 must pass IsServiceCommand as an ordinary line; a failure
        // prints that line.
        const QString line = SettingCommand(row, 1, number);
        QVERIFY2(!IsServiceCommand(line), qPrintable(line));
    }
}

// A setting line typed in any letter case and with the long mnemonics the instrument
// takes sets what the panel's own line sets; what the instrument then holds is known as
// the read-back reports it, unless the instrument keeps the value its own way (rounded,
// a token no list has, no number at all).
void tst_settingcommands::spellingsTheInstrumentTakes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("canonical"); // the panel's line setting the same
    QTest::addColumn<QString>("held"); // empty: not known
    const auto row = [](const char *name, const char *line, const char *canonical,
                        const char *held) {
        QTest::newRow(name) << QString::fromLatin1(line) << QString::fromLatin1(canonical)
                            << QString::fromLatin1(held);
    };
    row("panel's own", ":PULS1:DEL 0.00000500000", ":PULS1:DEL 0.00000500000", "0.00000500000");
    row("lower case, short decimals", ":puls1:del 0.000005", ":PULS1:DEL 0.00000500000",
        "0.00000500000");
    row("long forms", ":PULSE1:DELAY 0.000005", ":PULS1:DEL 0.00000500000", "0.00000500000");
    // Exponents are read as numbers, so 2.5e-6 matches the fixed form.
    row("exponent", ":Pulse12:Width 2.5e-6", ":PULS12:WIDT 0.00000250000", "0.00000250000");
    row("no leading colon, tab, blanks", "  puls3:del\t1e-6  ", ":PULS3:DEL 0.00000100000",
        "0.00000100000");
    // Leading zeros in the channel are accepted, as in 03 and 00, but four digits are refused.
    row("leading zeros in the channel", ":PULS03:WIDT 0.000001", ":PULS3:WIDT 0.00000100000",
        "0.00000100000");
    row("token in lower case", ":puls1:mod norm", ":PULS1:MOD NORM", "NORM");
    row("two long levels", ":PULS1:OUTPUT:AMPLITUDE 3.3", ":PULS1:OUTP:AMPL 3.30", "3.30");
    row("output mode, mixed case", ":pulse2:output:mode Adj", ":PULS2:OUTP:MOD ADJ", "ADJ");
    // ON and OFF, in any case, stand for the switch values 1 and 0.
    row("switch as ON", ":PULS4:STATE on", ":PULS4:STAT 1", "1");
    row("channel switch as OFF", ":puls4:stat Off", ":PULS4:STAT 0", "0");
    row("count with a sign and zeros", ":PULS5:BCO +0012", ":PULS5:BCO 12", "12");
    row("system count long form", ":PULSE0:CYCLES 3", ":PULS0:CYCL 3", "3");
    row("system level, two zeros", ":PULS00:PER 0.001", ":PULS0:PER 0.001000000", "0.001000000");
    // The run state is sent as ON but held as 1 in read-back terms.
    row("run state", ":puls0:stat on", ":PULS0:STAT ON", "1");
    // GATE and GAT can be swapped when typed, though the panel sends GATE for mode and level and
    // GAT for logic and debounce.
    row("gate logic as GATE", ":GATE1:LOGIC high", ":GAT1:LOG HIGH", "HIGH");
    row("gate mode as GAT", ":gat2:mode chan", ":GATE2:MOD CHAN", "CHAN");
    row("trigger long forms", ":TRIGGER1:EDGE fall", ":TRIG1:EDG FALL", "FALL");
    row("trigger level", ":trig2:level 3.3", ":TRIG2:LEV 3.30", "3.30");
    row("sync output in lower case", ":system:sync ch4", ":SYST:SYNC Ch4", "Ch4");
    // Typing the read-back spelling INT maps to the panel's SYS and is held as INT.
    row("input clock as read back", ":SYST:ICLOCK int", ":SYST:ICL SYS", "INT");
    row("counter long forms", ":COUNTER:SELECT ch10", ":COUN:SEL CH10", "CH10");
    row("auto start as ON", ":SYSTEM:AUTO ON", ":SYST:AUT 1", "1");
    // The instrument rounds these its own way, or names the value otherwise.
    row("more decimals than kept", ":PULS1:OUTP:AMPL 3.456", ":PULS1:OUTP:AMPL 3.46", "");
    row("off the time grid", ":PULS1:DEL 0.00000000001", ":PULS1:DEL 0.00000000000", "");
    row("period off its grid", ":PULS0:PER 0.001000001", ":PULS0:PER 0.001000000", "");
    row("token of no list", ":PULS1:MOD FOO", ":PULS1:MOD NORM", "");
    row("not a number", ":PULS1:DEL 1us", ":PULS1:DEL 0.00000100000", "");
    // A count with decimals still maps to the count setting; the panel's line shows RoundCount's 2
    // for 1.5, but the held value stays unknown.
    row("count with decimals", ":PULS1:BCO 1.5", ":PULS1:BCO 2", "");
}

void tst_settingcommands::spellingsTheInstrumentTakes()
{
    QFETCH(QString, line);
    QFETCH(QString, canonical);
    QFETCH(QString, held);
    // Both spellings must parse, and a matching mnemonic, record and field means they set and read
    // back the same field.
    const std::optional<TSettingCommandLine> typed = ParseSettingCommand(line);
    const std::optional<TSettingCommandLine> panel = ParseSettingCommand(canonical);
    QVERIFY(typed);
    QVERIFY(panel);
    QCOMPARE(typed->Query.Mnemonic, panel->Query.Mnemonic);
    QCOMPARE(typed->Query.Record, panel->Query.Record);
    QCOMPARE(typed->Field, panel->Field);
    // value_or turns an unknown held value into the empty string the rows use for it.
    QCOMPARE(typed->Held.value_or(QString()), held);
    // The panel's own line says what it holds.
    QVERIFY(panel->Held);
    if (!held.isEmpty())
        QCOMPARE(*panel->Held, held);
}

void tst_settingcommands::notASettingCommand_data()
{
    QTest::addColumn<QString>("line");
    // Queries, record lines and recall are not setting lines, even in a valid form.
    QTest::newRow("query") << ":puls1:del?";
    QTest::newRow("record query") << "*CFG?1?";
    QTest::newRow("record line") << "*CFG 1 1 0.000001 ...";
    QTest::newRow("recall") << "*rcl 2";
    QTest::newRow("empty level") << ":PULS1::DEL 1e-6";
    QTest::newRow("channel of four digits") << ":PULS0001:DEL 1e-6";
    // Channel 0 carries system settings such as PER but no DEL, and 37 is above the highest
    // channel, 36.
    QTest::newRow("channel 0 has no delay") << ":PULS0:DEL 1e-6";
    QTest::newRow("channel beyond any model") << ":PULS37:DEL 1e-6";
    QTest::newRow("a form the instrument does not take") << ":PULSES1:DEL 1e-6";
    // Blank lines are refused too.
    QTest::newRow("blank") << "  ";
}

void tst_settingcommands::notASettingCommand()
{
    QFETCH(QString, line);
    QVERIFY(!ParseSettingCommand(line));
}

// What an accepted line may have changed, and so what is read again.
void tst_settingcommands::acceptedLineEffect_data()
{
    using A = TAcceptedLine;
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("readAgain"); // the query's mnemonic, for ReadAgain
    // Each line doubles as its row's name, and the query defaults to empty for the kinds that read
    // nothing again.
    const auto row = [](const char *line, A::TKind kind, const char *query = "") {
        QTest::newRow(line) << QString::fromLatin1(line) << int(kind) << QString::fromLatin1(query);
    };
    // A line that parses as a setting gives Setting and carries the parsed line, which
    // acceptedLineEffect checks through effect.Line.
    row(":puls1:del 0.000005", A::Setting);
    // Channel 0's state switch is the run state, whether typed in any case or given as 0 or ON.
    row(":PULSE0:STATE on", A::RunState);
    row(":puls0:stat 0", A::RunState);
    // Queries, saves, the serial number, calibration, the badge and clearing the counter change no
    // setting here.
    row("*IDN?", A::ChangesNothing);
    row(":PULS1:DEL?", A::ChangesNothing);
    row("*CFG?3?", A::ChangesNothing);
    row("*SAV 3", A::ChangesNothing);
    row("*sav 3", A::ChangesNothing);
    row("*SER 4711", A::ChangesNothing);
    row("*STR 1", A::ChangesNothing);
    row("*OPT", A::ChangesNothing);
    row(":PULS3:CAL:DEL 30", A::ChangesNothing);
    row(":GATE1:CALIBRATION:GAIN 2000", A::ChangesNothing);
    row(":SYST:BAD 1 12", A::ChangesNothing);
    row(":COUNTER:CLEAR 1", A::ChangesNothing);
    // The security command is read again through its own query.
    row(":system:security 48213", A::ReadAgain, ":SYST:SEC");
    // A record line for a channel, the system or an input leads to that record's query, spaced as
    // RecordQuery spaces it.
    row("*CFG 3 1 0.00000100000 0.00000100000 NORM 1 1 1 0 TTL NORM 2.00 0 DIS DIS DIS LOW",
        A::ReadAgain, "*CFG?3");
    row("*cfg 0 0 0.001000000 NORM 1 1 1 0", A::ReadAgain, "*CFG? 0");
    row("*CFG 92 DIS LOW 2.50 DIS", A::ReadAgain, "*CFG? 92");
    // Record 77 is no record, so everything is read again.
    row("*CFG 77 1", A::ReadAll);
    // A value the instrument keeps its own way, a bad token or an unknown command under a known
    // record reads that whole record again, so channel 2's amplitude reads *CFG?2.
    row(":PULS2:OUTP:AMPL 3.456", A::ReadAgain, "*CFG?2");
    row(":PULS0:PER 0.001000001", A::ReadAgain, "*CFG? 0");
    row(":GAT2:DEB foo", A::ReadAgain, "*CFG? 93");
    // ch9 names no sync output item, so only :SYST:SYNC is read again.
    row(":SYST:SYNC ch9", A::ReadAgain, ":SYST:SYNC");
    row(":puls0:stat maybe", A::ReadAgain, "*CFG? 0");
    row(":PULS5:NEWTHING 1", A::ReadAgain, "*CFG?5");
    // An unknown command under an input reads that input's record, here 90 for trigger 1.
    row(":TRIG1:NEWTHING 1", A::ReadAgain, "*CFG? 90");
    // Reset, recall and unknown system commands read everything again.
    row("*RST", A::ReadAll);
    row("*rcl 2", A::ReadAll);
    row(":SYST:NEWTHING 1", A::ReadAll);
    // A blank line changes nothing.
    row("   ", A::ChangesNothing);
}

void tst_settingcommands::acceptedLineEffect()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, readAgain);
    const TAcceptedLine effect = AcceptedLineEffect(line);
    QCOMPARE(int(effect.Kind), kind);
    // Only ReadAgain carries a query, and only Setting carries a parsed line.
    QCOMPARE(effect.Query.has_value(), kind == TAcceptedLine::ReadAgain);
    if (effect.Query)
        QCOMPARE(QString::fromLatin1(effect.Query->Mnemonic), readAgain);
    QCOMPARE(effect.Line.has_value(), kind == TAcceptedLine::Setting);
    // For run-state rows the expected flag comes from whether the line ends in "on":
    // ":PULSE0:STATE on" gives true and ":puls0:stat 0" gives false.
    if (kind == TAcceptedLine::RunState)
        QCOMPARE(effect.Running, line.endsWith("on"));
}

QTEST_APPLESS_MAIN(tst_settingcommands)
#include "tst_settingcommands.moc"

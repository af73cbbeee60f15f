// Settings lines taken apart again, and a file compared with the instrument's settings.

#include "protocol/ConfigurationQueries.h"
#include "protocol/SettingsComparison.h"

#include <QtTest>

// Checks that settings lines built from the configuration queries parse back to the same query and
// value, that other text is not taken for a settings line, and how CompareSettings measures a
// settings file against one fixed instrument read-back. Each compare_data row gives a file's lines
// and the exact difference texts expected, in order. compare() runs every row against the shared
// Instrument lines. It also checks that UnknownSettingLines flags exactly the lines whose
// difference has an empty Where. The rows show that numeric fields compare by value, token fields
// without regard to case, and that a later line for the same field wins.
class tst_settingscomparison : public QObject
{
    Q_OBJECT
private slots:
    void settingsLinesParseBack();
    void otherLinesAreNotSettings();
    void compare_data();
    void compare();
};

namespace {
// Channel 2's record as the read-back gives it after the record number. Rows reuse it whole,
// lower-cased, with its first field dropped by mid(2), or with one field replaced, so each row
// differs from the read-back only where it edits.
const QString Channel2 =
    "1 0.00000000000 0.00000100000 NORM 1 1 1 0 TTL NORM 5.00 1 DIS DIS DIS LOW";
// The read-back every compare row is measured against: a comment line, records 0, 92 and 2, and
// three single values. Channel 2 is the only channel record here, which is why a file naming
// channel 13 gets a "not reported" difference.
const QStringList Instrument{"// 10 Dec 2026,13:12:31",  "*CFG 0 0 0.001000000 NORM 1 1 1 0",
                             "*CFG 92 DIS LOW 2.50 DIS", ":SYST:AUT 0",
                             ":SYST:SYNC Ch1",           ":SYST:ICLOCK INT",
                             "*CFG 2 " + Channel2};
} // namespace

void tst_settingscomparison::settingsLinesParseBack()
{
    // Queries whose Kept flag is clear are skipped. Each other query gets a line built with a
    // value of three space-separated tokens, so parsing must take everything after the query as
    // one value and not split it.
    for (const TConfigQuery &query : ConfigurationQueries(36)) {
        if (!query.Kept)
            continue;
        const QString line = SettingsLine(query, {"A B 1.5", 0});
        const auto parsed = ParseSettingsLine(line);
        QVERIFY2(parsed, qPrintable(line));
        QCOMPARE(parsed->Query.Item, query.Item);
        QCOMPARE(parsed->Query.Record, query.Record);
        QCOMPARE(parsed->Value, QString("A B 1.5"));
    }
}

void tst_settingscomparison::otherLinesAreNotSettings()
{
    // ParseSettingsLine must reject each of these: a commented-out line, records 37 and 89, a
    // record number that is not a number or is zero-padded, two system forms it does not take, and
    // an empty line.
    for (const QString line : {"// *CFG 1 x", "*CFG 37 1", "*CFG 89 1", "*CFG x 1", "*CFG 01 1",
                               ":SYST:SEC 0", ":SYST:AUTO 1", ""})
        QVERIFY2(!ParseSettingsLine(line), qPrintable(line));
}

void tst_settingscomparison::compare_data()
{
    // An empty differences list means the file matches the read-back.
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("differences");

    // Blank lines and comment lines produce no difference, so the read-back plus extra comments
    // compares equal.
    QTest::newRow("the same, comments and blank lines aside")
        << (QStringList(Instrument) << ""
                                    << "// another date")
        << QStringList{};
    // 1e-3 against 0.001000000 and 2.5 against 2.50 give no difference, because numeric fields are
    // compared as numbers.
    QTest::newRow("numbers written otherwise")
        << QStringList{"*CFG 0 0 1e-3 NORM 1 1 1 0", "*CFG 92 DIS LOW 2.5 DIS"} << QStringList{};
    // RunState is a token field, so "0.0" differs from "0" as text. AutoStart 0.0 and channel 2's
    // Enabled 1.0 are numeric and match.
    QTest::newRow("a number written otherwise, a token not")
        << QStringList{"*CFG 0 0.0 0.001 NORM 1 1 1 0", ":SYST:AUT 0.0",
                       "*CFG 2 1.0 " + Channel2.mid(2)}
        << QStringList{"line 1: system RunState: file 0.0, instrument 0"};
    QTest::newRow("a channel field")
        << QStringList{"// saved", "*CFG 2 " + QString(Channel2).replace("NORM 1 1 1 0 TTL",
                                                                         "BURS 1 1 1 0 TTL")}
        << QStringList{"line 2: channel 2 Mode: file BURS, instrument NORM"};
    // A 70-character value is cut to its first 60 characters plus "...". The byte 0x01 is shown as
    // \x01.
    QTest::newRow("a long value cut, control characters shown")
        << QStringList{":SYST:SYNC " + QString(70, 'X'), ":SYST:ICLOCK \x01"}
        << QStringList{"line 1: system SyncOutput: file " + QString(60, 'X') +
                           "..., instrument Ch1",
                       "line 2: system InputClock: file \\x01, instrument INT"};
    // " LOW" occurs only at the end of Channel2, so only the record's last field changes, and it
    // must be named GateLogic.
    QTest::newRow("the last field of a record")
        << QStringList{"*CFG 2 " + QString(Channel2).replace(" LOW", " HIGH")}
        << QStringList{"line 1: channel 2 GateLogic: file HIGH, instrument LOW"};
    // Record 92 is reported as gate 1, and its second field is named Logic.
    QTest::newRow("an input and a system field")
        << QStringList{"*CFG 92 DIS HIGH 2.50 DIS", "*CFG 0 1 0.001 NORM 1 1 1 0"}
        << QStringList{"line 1: gate 1 Logic: file HIGH, instrument LOW",
                       "line 2: system RunState: file 1, instrument 0"};
    // CH1 matches the read-back's Ch1, so tokens are compared regardless of case. Only AutoStart
    // differs.
    QTest::newRow("single values, tokens in any case")
        << QStringList{":SYST:AUT 1", ":SYST:SYNC CH1"}
        << QStringList{"line 1: system AutoStart: file 1, instrument 0"};
    QTest::newRow("lines in lower case, as the instrument reads them")
        << QStringList{"*cfg 92 dis low 2.5 dis", ":syst:sync ch1", ":syst:iclock int",
                       "*cfg 2 " + Channel2.toLower(), ":syst:aut 1"}
        << QStringList{"line 5: system AutoStart: file 1, instrument 0"};
    // When a setting appears twice, only its last line is compared, so AutoStart 1 followed by 0
    // matches.
    QTest::newRow("the last line of a setting counts")
        << QStringList{":SYST:AUT 1", ":SYST:AUT 0"} << QStringList{};
    // Both the record line and the command for a channel missing from the read-back get their own
    // "not reported" difference.
    QTest::newRow("a channel the instrument lacks")
        << QStringList{"*CFG 13 " + Channel2, ":PULS13:DEL 0.1"}
        << QStringList{"line 1: channel 13: in the file, not reported by the instrument",
                       "line 2: channel 13: in the file, not reported by the instrument"};

    // Setting commands as the panel sends them, compared with the field they set.
    QTest::newRow("setting commands the instrument holds")
        << QStringList{":PULS2:STAT ON",     ":PULS2:DEL 0",    ":PULS2:WIDT 1e-6",
                       ":PULS2:OUTP:AMPL 5", ":PULS2:MUX 1",    ":PULS2:CLOG LOW",
                       ":PULS0:PER 0.001",   ":PULS0:MOD NORM", ":PULS0:CYCL 0",
                       ":GATE1:MOD DIS",     ":GAT1:LOG LOW",   ":GATE1:LEV 2.5",
                       ":GAT1:DEB DIS",      ":SYST:AUT 0"}
        << QStringList{};
    // OFF is compared as 0 against Enabled 1. :PULS0:BCO is checked against record 0's BurstCount.
    // A width with trailing text is reported as written, not rejected.
    QTest::newRow("setting commands the instrument does not hold")
        << QStringList{":PULS2:DEL 0.00000200000", ":PULS2:STAT OFF", ":PULS0:BCO 7",
                       ":GAT1:LOG HIGH", ":PULS2:WIDT 0.0000001x"}
        << QStringList{"line 1: channel 2 Delay: file 0.00000200000, instrument 0.00000000000",
                       "line 2: channel 2 Enabled: file 0, instrument 1",
                       "line 3: system BurstCount: file 7, instrument 1",
                       "line 4: gate 1 Logic: file HIGH, instrument LOW",
                       "line 5: channel 2 Width: file 0.0000001x, instrument 0.00000100000"};
    // The later line wins per field: the full record overrides MOD BURS, and WIDT 0.5 then
    // overrides the record's Width.
    QTest::newRow("a command overrides its record's field, and a record a command")
        << QStringList{":PULS2:MOD BURS", "*CFG 2 " + Channel2, ":PULS2:WIDT 0.5"}
        << QStringList{"line 3: channel 2 Width: file 0.5, instrument 0.00000100000"};
    // Lower case, long mnemonics (DELAY, WIDTH, LOGIC), PULSE and GATE spellings and a zero-padded
    // channel number are all accepted for commands.
    QTest::newRow("setting commands spelt as the instrument also takes them")
        << QStringList{":puls2:del 0", ":PULS02:DELAY 0", ":pulse2:width 2e-6", ":gate1:logic low"}
        << QStringList{"line 3: channel 2 Width: file 2e-6, instrument 0.00000100000"};
    // ICL SYS matches the reported INT. OutputClock has no read-back value. ICL 10 differs from
    // INT.
    QTest::newRow("the input clock is set as SYS and reported as INT")
        << QStringList{":SYST:ICL SYS", ":SYST:OCL 10", ":SYST:ICL 10"}
        << QStringList{"line 2: system OutputClock: in the file, not reported by the instrument",
                       "line 3: system InputClock: file 10, instrument INT"};

    // Lines the read-back cannot confirm.
    QTest::newRow("lines that cannot be confirmed")
        << QStringList{"*SAV 1",
                       ":PULS1:NOPE 1",
                       QString::fromLatin1(":\0P\0U\0L\0S\0", 10),
                       "\x01x"}
        << QStringList{
               "line 1: \"*SAV 1\" cannot be confirmed: the read-back reports no such setting",
               "line 2: \":PULS1:NOPE 1\" cannot be confirmed: the read-back reports no such "
               "setting",
               "line 3: \":\\x00P\\x00U\\x00L\\x00S\\x00\" cannot be confirmed: the read-back "
               "reports no such setting",
               "line 4: \"\\x01x\" cannot be confirmed: the read-back reports no such setting"};
}

// Runs one data row. Texts are collected in the order CompareSettings returns them. A difference
// whose Where is empty names no field, and its line number goes to the list UnknownSettingLines
// must reproduce.
void tst_settingscomparison::compare()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, differences);
    QStringList texts;
    QList<int> unconfirmable;
    for (const TSettingsDifference &d : CompareSettings(file, Instrument)) {
        texts << d.Text();
        if (d.Where.isEmpty())
            unconfirmable << d.Line;
    }
    QCOMPARE(texts, differences);
    // A file is checked before it is sent for exactly the lines no read-back can confirm.
    QCOMPARE(UnknownSettingLines(file), unconfirmable);
}

QTEST_MAIN(tst_settingscomparison)
#include "tst_settingscomparison.moc"

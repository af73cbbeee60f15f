// A calibration file's lines read as the instrument reads them, and compared with the
// calibration read back.

#include "protocol/CalibrationLines.h"

#include <QtTest>

// parse checks how single lines are recognised by ParseCalibrationLine; compare checks
// CompareCalibration's messages for whole files against one fixed read-back.
class tst_calibrationlines : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void compare_data();
    void compare();
};

void tst_calibrationlines::parse_data()
{
    // The line; the key it sets and the report's names ("" for no calibration line).
    QTest::addColumn<QString>("line");
    // The key is the normalised command: long forms are shortened, case is raised and leading
    // zeros dropped.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("field");
    // Channel, trigger and gate numbers are kept in the key and named in where.
    QTest::newRow("channel factor") << ":PULS12:CAL:DEL 30" << ":PULS12:CAL:DEL" << "channel 12"
                                    << "Delay factor";
    QTest::newRow("long forms, lower case, leading zero")
        << ":pulse03:calibration:width 7" << ":PULS3:CAL:WIDT" << "channel 3" << "Width factor";
    QTest::newRow("trigger 2") << ":TRIG2:CAL:OFFS -4" << ":TRIG2:CAL:OFFS" << "trigger 2"
                               << "Amplifier offset";
    QTest::newRow("gate 1, short gate form") << ":GAT1:CAL:GAIN 3000" << ":GATE1:CAL:GAIN"
                                             << "gate 1" << "Amplifier gain";
    QTest::newRow("serial") << "*ser 55555" << "*SER" << "identity" << "Serial number";
    QTest::newRow("badge") << ":SYST:BADGE 0 6" << ":SYST:BAD" << "identity" << "Badge";
    // The security line has a key but no field name, and in the compare rows a differing security
    // value, 1 against 48213, is not reported.
    QTest::newRow("unlock") << ":SYST:SEC 48213" << ":SYST:SEC" << "identity" << "";
    // None of these is a calibration line: channel 0, trigger 3 and gate 2, a query, a factor with
    // no value, a channel amplitude, other settings, a line with text after its value, and an
    // empty line.
    for (const char *other : {"*CFG 0 0 0.001 NORM 1 1 1 0", ":PULS4:DEL 2000", ":SYST:AUT 0",
                              ":TRIG3:CAL:GAIN 1", ":GATE2:CAL:GAIN 1", ":PULS0:CAL:DEL 1",
                              ":PULS1:CAL:DEL?", ":PULS1:CAL:DEL", ":PULS1:CAL:AMPL 1", "*STR 1",
                              ":TRIG1:CAL:GAIN 1 // note", ""})
        QTest::newRow(other) << QString(other) << "" << "" << "";
}

void tst_calibrationlines::parse()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, where);
    QFETCH(QString, field);
    const auto cal = ParseCalibrationLine(line);
    // A result exists exactly when the row gives a key.
    QCOMPARE(bool(cal), !key.isEmpty());
    if (!cal)
        return;
    QCOMPARE(cal->Key, key);
    QCOMPARE(cal->Where, where);
    QCOMPARE(cal->Field, field);
}

void tst_calibrationlines::compare_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("differences");
    QTest::newRow("confirmed, in any spelling")
        << QStringList{"// saved", ":SYST:SEC 1", "*SER 010234", ":syst:bad 1  6",
                       ":TRIG1:CAL:GAIN +2481", ":PULSE2:CAL:DEL 30"}
        << QStringList{};
    // Each message names the file line, counted from 1, then where and field, then both values.
    QTest::newRow("not held")
        << QStringList{":TRIG1:CAL:GAIN 3000", ":SYST:BAD 0 6", "*SER 5"}
        << QStringList{"line 1: trigger 1 Amplifier gain: file 3000, instrument 2481",
                       "line 2: identity Badge: file 0 6, instrument 1 6",
                       "line 3: identity Serial number: file 5, instrument 10234"};
    // The earlier 31 gives no difference, because a later line for the same factor replaces it.
    QTest::newRow("the last line of a factor counts")
        << QStringList{":PULS2:CAL:DEL 31", ":PULS2:CAL:DEL 30"} << QStringList{};
    QTest::newRow("a channel the instrument lacks")
        << QStringList{":PULS7:CAL:DEL 30"}
        << QStringList{"line 1: channel 7: in the file, not reported by the instrument"};
}

void tst_calibrationlines::compare()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, differences);
    // These lines stand for what the instrument reported and are the same for every row.
    const QStringList readBack{"// 10 Dec 2026,13:12:31", ":SYST:SEC 48213", "*SER 10234",
                               ":SYST:BAD 1 6",           ":TRIG1:CAL:GAIN 2481",
                               ":PULS2:CAL:DEL 30"};
    QStringList texts;
    // The messages come back in file order, so the list is compared as it stands.
    for (const TSettingsDifference &d : CompareCalibration(file, readBack))
        texts << d.Text();
    QCOMPARE(texts, differences);
}

QTEST_MAIN(tst_calibrationlines)
#include "tst_calibrationlines.moc"

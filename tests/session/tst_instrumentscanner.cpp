#include "SessionInternals.h"
#include "SessionRig.h"

// The scan against an instrument that answers late: it is found at its own line speed or
// not at all, never at a later speed by an answer still on its way from an earlier one.
class tst_instrumentscanner : public QObject
{
    Q_OBJECT
private slots:
    void lateAnswers_data();
    void lateAnswers();
};

void tst_instrumentscanner::lateAnswers_data()
{
    QTest::addColumn<int>("baud");      // the instrument's line speed
    QTest::addColumn<int>("delayMs");   // how late it answers every line
    QTest::addColumn<bool>("mustFind"); // else: found at its own speed, or not at all

    QTest::newRow("at once, the first speed") << 115200 << 0 << true;
    QTest::newRow("at once, a later speed") << 9600 << 0 << true;
    // Later than the scan waits, but the second question gets the first one's answer.
    QTest::newRow("150 ms, a later speed") << 9600 << 150 << true;
    // The answers come after their questions' waits, while the next speed is being tried
    // (questions go out about every 130 ms): the instrument does not hear that speed.
    for (int delayMs : {200, 250, 300, 350, 400, 450, 500})
        QTest::addRow("%d ms, not the last speed", delayMs) << 9600 << delayMs << false;
    QTest::newRow("300 ms, the fastest speed") << 115200 << 300 << false;
}

void tst_instrumentscanner::lateAnswers()
{
    QFETCH(int, baud);
    QFETCH(int, delayMs);
    QFETCH(bool, mustFind);

    QTemporaryDir ports;
    const PortDirectory portDir(ports.path());
    TestEmulator emulator(ports.path(), 1,
                          {"--model", "7310-12", "--baud", QString::number(baud),
                           "--reply-delay", QString::number(delayMs)});
    QVERIFY2(emulator.IsReady(), qPrintable(emulator.StartError()));

    InstrumentSession session;
    InstrumentScanner scanner(*CommOf(session));
    QList<int> tried;
    scanner.Trying = [&tried](int, int speed) { tried << speed; };
    const bool found = FindOn(scanner, session, {1});
    if (!found) {
        QVERIFY2(!mustFind, "not found");
        // Every speed was tried, and the port let go.
        QCOMPARE(tried, InstrumentScanner::ScanBauds());
        QVERIFY(!PortOf(session)->Opened());
        return;
    }
    QCOMPARE(PortOf(session)->Baud(), baud);
    QCOMPARE(session.Identity().ModelNumber, QStringLiteral("7310-12"));
    // Nothing owed is left on the line: the next question (the shot count, not an
    // identification) gets its own answer.
    PortOf(session)->SetResponseTime(2000 + delayMs);
    QCOMPARE(CommOf(session)->QueryPort(":COUN:PULS").trimmed(), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(tst_instrumentscanner)
#include "tst_instrumentscanner.moc"

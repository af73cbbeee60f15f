// Lines the session did not make (a terminal's typed line, kt7310 send, the device
// server's SendLine), accepted by the instrument: whatever they changed reaches the
// state. After each one the state is compared with what a whole read-back of the
// instrument then finds, and the wire with what was read again.

#include "SessionInternals.h"
#include "SessionRig.h"
#include "protocol/SettingTable.h"

#include <QtTest>
#include <memory>

class tst_sessionlines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(!WidgetsLoaded());
        Rig = std::make_unique<SessionRig>();
        QVERIFY(Rig->Start({"--model", "7310-12"}));
        // A read-back starts the poll again: it must put no line of its own on the wire.
        Rig->Session.Poll().SetStatusPollInterval(3600 * 1000);
    }
    void cleanupTestCase() { Rig.reset(); }
    void acceptedLineFollows_data();
    void acceptedLineFollows();
    void resetAndRecall_data();
    void resetAndRecall();
    void nothingReadNothingFollows();

private:
    std::unique_ptr<SessionRig> Rig;
};

namespace {
// Every setting the state holds, by row name and channel ("Delay 3", "Period").
QMap<QString, double> StateOf(const InstrumentSession &session)
{
    QMap<QString, double> state;
    for (const TSettingRow &row : SettingTable()) {
        if (row.Scope != TSettingScope::Channel) {
            state.insert(row.Name, session.SettingValue(row).value_or(qQNaN()));
            continue;
        }
        for (int n = 1; n <= session.ChannelCount(); ++n)
            state.insert(row.Name + QLatin1Char(' ') + QString::number(n),
                         session.SettingValue(row, n).value_or(qQNaN()));
    }
    return state;
}

// The line through the way the row names: the session's SendLine, or the queue as a
// terminal's typed line.
void Send(InstrumentSession &session, const QString &line, bool typed)
{
    if (typed) {
        session.Queue().QueuedCommandToPort(line, SessionQueue::TLineOrigin::Typed);
        session.Queue().ProcessTasks();
    } else {
        QCOMPARE(session.SendLine(line), QStringLiteral("OK"));
    }
}

// The state against the instrument: a whole read-back must change nothing.
void CompareWithInstrument(InstrumentSession &session)
{
    const QMap<QString, double> held = StateOf(session);
    QVERIFY(session.Readback().Initialize());
    const QMap<QString, double> read = StateOf(session);
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        QVERIFY2(qFuzzyCompare(1 + held.value(it.key()), 1 + it.value()),
                 qPrintable(QStringLiteral("%1: state %2, instrument %3")
                                .arg(it.key())
                                .arg(held.value(it.key()))
                                .arg(it.value())));
}
} // namespace

void tst_sessionlines::acceptedLineFollows_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("setting"); // a key of StateOf
    QTest::addColumn<double>("value");
    QTest::addColumn<QStringList>("readAgain"); // what went out after the line
    const auto row = [](const char *name, const char *line, const char *setting, double value,
                        const QStringList &readAgain = {}) {
        for (bool typed : {false, true})
            QTest::addRow("%s, %s", name, typed ? "typed" : "sent")
                << QString::fromLatin1(line) << typed << QString::fromLatin1(setting) << value
                << readAgain;
    };
    row("lower case", ":puls1:del 0.000005", "Delay 1", 5e-6);
    row("lower-case token", ":puls1:mod norm", "Mode 1", 0);
    row("long forms", ":PULSE2:DELAY 0.0000031", "Delay 2", 3.1e-6);
    row("two long levels", ":PULS4:OUTPUT:AMPLITUDE 3.3", "Amplitude 4", 3.3);
    row("gate as GATE", ":GATE1:LOGIC high", "Gate1Logic", 1);
    row("shared threshold", ":trig2:lev 4.2", "Gate2Threshold", 4.2);
    row("single value", ":system:sync ch4", "SyncOutput", 3);
    // The instrument keeps these its own way: what it holds is read.
    row("rounded by the instrument", ":PULS3:OUTP:AMPL 3.456", "Amplitude 3", 3.46, {"*CFG?3?"});
    row("time off the grid", ":PULS5:WIDT 0.0000020001", "Width 5", 2e-6, {"*CFG?5?"});
    row("record written whole",
        "*CFG 6 1 0.00000700000 0.00000100000 BURS 3 1 1 0 TTL NORM 2.00 0 DIS DIS DIS LOW",
        "BurstCount 6", 3, {"*CFG?6?"});
    row("system record written whole", "*cfg 0 0 0.002000000 NORM 1 1 1 0", "Period", 0.002,
        {"*CFG? 0?"});
}

void tst_sessionlines::acceptedLineFollows()
{
    QFETCH(QString, line);
    QFETCH(bool, typed);
    QFETCH(QString, setting);
    QFETCH(double, value);
    QFETCH(QStringList, readAgain);
    SessionRig &r = *Rig;
    // From somewhere else, so that the line changes it.
    QCOMPARE(r.Session.SendLine(QStringLiteral("*RST")), QStringLiteral("OK"));
    QCOMPARE(r.Session.SendLine(QStringLiteral(":PULS1:MOD BURS")), QStringLiteral("OK"));
    QCOMPARE(r.Session.SendLine(QStringLiteral(":SYST:SYNC T0")), QStringLiteral("OK"));
    QVERIFY(qAbs(StateOf(r.Session).value(setting) - value) > 1e-12);

    const int mark = r.ReceivedCount();
    Send(r.Session, line, typed);
    QCOMPARE(r.ReceivedFrom(mark), QStringList{line} + readAgain);
    QVERIFY(qFuzzyCompare(1 + StateOf(r.Session).value(setting), 1 + value));
    CompareWithInstrument(r.Session);
}

// "*RST" and "*RCL n" change everything: the whole configuration is read again, from
// inside the queue's drain as from outside it.
void tst_sessionlines::resetAndRecall_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<double>("delay"); // channel 1's afterwards
    for (bool typed : {false, true}) {
        const char *how = typed ? "typed" : "sent";
        QTest::addRow("*RCL 2, %s", how) << "*RCL 2" << typed << 7e-6;
        QTest::addRow("*rst, %s", how) << "*rst" << typed << 0.0;
    }
}

void tst_sessionlines::resetAndRecall()
{
    QFETCH(QString, line);
    QFETCH(bool, typed);
    QFETCH(double, delay);
    SessionRig &r = *Rig;
    const TSettingRow &delayRow = SettingRow(TSettingScope::Channel, QStringLiteral("Delay"));
    // Bin 2 holds a delay of 7 us; the instrument then 2 us.
    QCOMPARE(r.Session.SendLine(QStringLiteral(":PULS1:DEL 0.00000700000")), QStringLiteral("OK"));
    QCOMPARE(r.Session.SendLine(QStringLiteral("*SAV 2")), QStringLiteral("OK"));
    QCOMPARE(r.Session.SendLine(QStringLiteral(":PULS1:DEL 0.00000200000")), QStringLiteral("OK"));
    QCOMPARE(*r.Session.SettingValue(delayRow, 1), 2e-6);

    QSignalSpy readBack(&r.Session.Readback(), &SessionReadback::InitializeEnded);
    const int mark = r.ReceivedCount();
    Send(r.Session, line, typed);
    const QStringList wire = r.ReceivedFrom(mark);
    QCOMPARE(wire.value(0), line);
    QCOMPARE(readBack.size(), 1);
    QVERIFY(wire.contains("*CFG? 0?"));
    QVERIFY(wire.contains("*CFG?12?"));
    // Asked through the instrument itself, too.
    QCOMPARE(*r.Session.SettingValue(delayRow, 1), delay);
    QCOMPARE(r.Session.QueryLine(QStringLiteral(":PULS1:DEL")).toDouble(), delay);
    CompareWithInstrument(r.Session);
}

// Without a read-back there is nothing to follow (kt7310 send on its own): the line
// goes out and nothing is asked after it. A line that changes nothing asks nothing either.
void tst_sessionlines::nothingReadNothingFollows()
{
    SessionRig fresh;
    QVERIFY(fresh.Start({"--model", "7310-12"}, false));
    fresh.Session.Poll().SetStatusPollInterval(3600 * 1000);
    for (const QString line :
         {"*RST", ":PULS2:OUTP:AMPL 3.456",
          "*CFG 2 1 0.00000700000 0.00000100000 BURS 3 1 1 0 TTL NORM 2.00 0 DIS DIS DIS LOW"}) {
        const int mark = fresh.ReceivedCount();
        fresh.Session.SendLine(line);
        QCOMPARE(fresh.ReceivedFrom(mark), QStringList{line});
    }
    SessionRig &r = *Rig;
    for (const QString line : {"*SAV 3", ":COUN:CL 1", "*IDN?"}) {
        const int mark = r.ReceivedCount();
        r.Session.SendLine(line);
        QCOMPARE(r.ReceivedFrom(mark), QStringList{line});
    }
}

QTEST_GUILESS_MAIN(tst_sessionlines)
#include "tst_sessionlines.moc"

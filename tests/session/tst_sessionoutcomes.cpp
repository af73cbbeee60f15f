// What becomes of a change once its line is queued, against the emulator: a line answered
// OK keeps its value, a refused one is read again from the instrument, one the silent
// instrument never answered and the ones behind it return to what the instrument last
// confirmed and are named; a Stop goes before the backlog; a recall's read-back comes after
// the lines queued before it. In each case the state is compared with what the instrument
// holds, asked after the fact.

#include "SessionInternals.h"
#include "SessionRig.h"

#include <QSignalSpy>

class tst_sessionoutcomes : public QObject
{
    Q_OBJECT
private slots:
    void refusedChangeReadsTheInstrumentAgain_data();
    void refusedChangeReadsTheInstrumentAgain();
    void confirmedChangeKeepsItsValue();
    void silenceReturnsChangesAndNamesThem();
    void lostLinkReturnsChanges();
    void stopGoesFirstAndSupersedesStarts();
    void runStateFollowsOnlyTheInstrument();
    void recallComesAfterTheLinesBeforeIt();
    void savedFileHoldsTheChangesBeforeIt();
};

namespace {
const TSettingRow &Row(TSettingScope scope, const char *name)
{
    return SettingRow(scope, QString::fromLatin1(name));
}

// Every outcome the queue told, in order.
struct Outcomes
{
    QList<TLineOutcome> All;
    QList<QList<TLineOutcome>> NotSent;
    explicit Outcomes(InstrumentSession &session)
    {
        QObject::connect(&session.Queue(), &SessionQueue::LineDone,
                         [this](const TLineOutcome &o) { All << o; });
        QObject::connect(&session.Queue(), &SessionQueue::CommandsNotSent,
                         [this](const QList<TLineOutcome> &lines) { NotSent << lines; });
    }
    QList<TLineOutcome::TKind> Kinds() const
    {
        QList<TLineOutcome::TKind> kinds;
        for (const TLineOutcome &o : All)
            kinds << o.Kind;
        return kinds;
    }
};

// The instrument's own number for a query ("0.00000100000" -> 1e-6).
double Held(InstrumentSession &session, const QString &query)
{
    return session.QueryLine(query).toDouble();
}
} // namespace

void tst_sessionoutcomes::refusedChangeReadsTheInstrumentAgain_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reread");
    // A channel record's field, an input record's field and a single value.
    QTest::newRow("channel delay") << int(TSettingScope::Channel) << "Delay" << 2 << 3e-6
                                   << ":PULS2:DEL 0.00000300000" << "*CFG?2?";
    QTest::newRow("trigger debounce") << int(TSettingScope::Input) << "Trigger1Debounce" << -1
                                      << 1.0 << ":TRIG1:DEB ENAB" << "*CFG? 90?";
    QTest::newRow("auto start") << int(TSettingScope::System) << "AutoStart" << -1 << 1.0
                                << ":SYST:AUT 1" << ":SYST:AUT?";
}

void tst_sessionoutcomes::refusedChangeReadsTheInstrumentAgain()
{
    QFETCH(int, scope);
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(double, value);
    QFETCH(QString, line);
    QFETCH(QString, reread);
    const QString refusal = QStringLiteral("ERR 3: argument out of range");
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12", "--reply", line + u'=' + refusal}));
    const TSettingRow &row = SettingRow(TSettingScope(scope), name);
    const double before = r.Session.SettingValue(row, number).value();
    QVERIFY(before != value);
    Outcomes outcomes(r.Session);
    QSignalSpy held(&r.Session, &InstrumentSession::SettingHeldChanged);

    quint64 ticket = 0;
    QCOMPARE(r.Session.RequestChange(row, number, value, &ticket).Kind,
             InstrumentSession::TChangeRefusal::None);
    QVERIFY(ticket != 0);
    QCOMPARE(r.Session.SettingValue(row, number), value); // shown while on its way
    QVERIFY(r.Session.ChangePending(row, number));
    const int from = r.ReceivedCount();
    r.Session.Queue().ProcessTasks();

    QCOMPARE(outcomes.All.size(), 1);
    const TLineOutcome &o = outcomes.All.first();
    QCOMPARE(o.Kind, TLineOutcome::Refused);
    QCOMPARE(o.Ticket, ticket);
    QCOMPARE(o.Reply, refusal);
    QVERIFY2(o.RefusalText().contains(refusal), qPrintable(o.RefusalText()));
    // The line, then the one question that reads the setting again.
    const QStringList wire = r.ReceivedFrom(from);
    QCOMPARE(wire, (QStringList{line, reread}));
    QCOMPARE(held.size(), 1);
    QVERIFY(!r.Session.ChangePending(row, number));
    // What the session shows is what the instrument holds: a whole read-back finds the same.
    QCOMPARE(r.Session.SettingValue(row, number), before);
    QVERIFY(r.Session.Readback().Initialize());
    QCOMPARE(r.Session.SettingValue(row, number), before);
}

void tst_sessionoutcomes::confirmedChangeKeepsItsValue()
{
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12"}));
    const TSettingRow &width = Row(TSettingScope::Channel, "Width");
    Outcomes outcomes(r.Session);
    QSignalSpy held(&r.Session, &InstrumentSession::SettingHeldChanged);
    quint64 ticket = 0;
    r.Session.RequestChange(width, 5, 2e-6, &ticket);
    r.Session.Queue().ProcessTasks();
    QCOMPARE(outcomes.Kinds(), QList<TLineOutcome::TKind>{TLineOutcome::Confirmed});
    QCOMPARE(outcomes.All.first().Ticket, ticket);
    QCOMPARE(outcomes.All.first().Name(), QString("Ch 5 Width"));
    QVERIFY(held.isEmpty()); // nothing to show again
    QCOMPARE(r.Session.SettingValue(width, 5), 2e-6);
    QCOMPARE(Held(r.Session, ":PULS5:WIDT"), 2e-6);
}

void tst_sessionoutcomes::silenceReturnsChangesAndNamesThem()
{
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12"}));
    PortOf(r.Session)->SetResponseTime(300);
    r.Session.Link().StartTransactions();
    LinkReports reports(r.Session);
    reports.Answer = SessionLink::IgnoreMissingReply;
    Outcomes outcomes(r.Session);
    const TSettingRow &delay = Row(TSettingScope::Channel, "Delay");
    const TSettingRow &width = Row(TSettingScope::Channel, "Width");
    const double before = r.Session.SettingValue(delay, 1).value();
    const double widthBefore = r.Session.SettingValue(width, 3).value();

    // Three Up presses on Ch 1 Delay and a width, then the instrument falls silent.
    for (double v : {before + 1e-7, before + 2e-7, before + 3e-7})
        r.Session.RequestChange(delay, 1, v);
    r.Session.RequestChange(width, 3, 4e-6);
    r.Emulator->Pause();
    r.Session.Queue().ProcessTasks();
    r.Emulator->Resume();

    QCOMPARE(reports.Missing.size(), 1); // asked once, never again after Ignore
    QCOMPARE(outcomes.Kinds(), (QList<TLineOutcome::TKind>{TLineOutcome::Refused, TLineOutcome::NotSent,
                                                           TLineOutcome::NotSent, TLineOutcome::NotSent}));
    QVERIFY(outcomes.All.first().Reply.isEmpty());
    QCOMPARE(outcomes.NotSent.size(), 1);
    QCOMPARE(NotSentText(outcomes.NotSent.first()),
             QString("Ch 1 Delay, Ch 1 Delay, Ch 3 Width were not sent."));
    // Every setting shows the value the instrument last confirmed.
    QCOMPARE(r.Session.SettingValue(delay, 1), before);
    QCOMPARE(r.Session.SettingValue(width, 3), widthBefore);
    QVERIFY(widthBefore != 4e-6);
    QVERIFY(!r.Session.ChangePending(delay, 1));
    QVERIFY(!r.Session.ChangePending(width, 3));

    // Going on, the instrument takes the line it did not answer: the first reply in time
    // ends the silence, and the setting is read again in the queue's order.
    QTRY_VERIFY(!r.Emulator->Received().filter(QStringLiteral(":PULS1:DEL ")).isEmpty());
    const double held = Held(r.Session, ":PULS1:DEL");
    QCOMPARE(held, before + 1e-7);
    r.Session.Queue().ProcessTasks();
    QCOMPARE(r.Session.SettingValue(delay, 1), held);
}

void tst_sessionoutcomes::lostLinkReturnsChanges()
{
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12"}));
    PortOf(r.Session)->SetResponseTime(500);
    r.Session.Link().StartTransactions();
    LinkReports reports(r.Session);
    reports.Answer = SessionLink::IgnoreMissingReply;
    Outcomes outcomes(r.Session);
    const TSettingRow &width = Row(TSettingScope::Channel, "Width");
    const double before = r.Session.SettingValue(width, 2).value();
    r.Session.RequestChange(width, 2, 3e-6);
    r.Session.RequestChange(width, 2, 4e-6);
    r.Emulator->Kill(); // the device goes from under the open port
    r.Session.Queue().ProcessTasks();

    QCOMPARE(outcomes.All.size(), 2);
    for (const TLineOutcome &o : outcomes.All)
        QVERIFY2(o.Kind != TLineOutcome::Confirmed, qPrintable(o.Line));
    QCOMPARE(r.Session.SettingValue(width, 2), before);
    QVERIFY(!r.Session.ChangePending(width, 2));
}

void tst_sessionoutcomes::stopGoesFirstAndSupersedesStarts()
{
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12"}));
    Outcomes outcomes(r.Session);
    const TSettingRow &width = Row(TSettingScope::Channel, "Width");
    r.Session.SystemStart();
    r.Session.RequestChange(width, 1, 2e-6);
    r.Session.SystemStart();
    r.Session.RequestChange(width, 2, 3e-6);
    const quint64 stop = r.Session.SystemStop();
    // The starts were dropped at once, said so, and nothing else was.
    QCOMPARE(outcomes.All.size(), 2);
    for (const TLineOutcome &o : outcomes.All) {
        QCOMPARE(o.Kind, TLineOutcome::NotSent);
        QCOMPARE(o.Name(), QString("Start"));
    }
    QCOMPARE(r.Session.Queue().Lines(),
             (QStringList{":PULS0:STAT OFF", ":PULS1:WIDT 0.00000200000", ":PULS2:WIDT 0.00000300000"}));
    const int from = r.ReceivedCount();
    r.Session.Queue().ProcessTasks();
    QCOMPARE(r.ReceivedFrom(from), (QStringList{":PULS0:STAT OFF", ":PULS1:WIDT 0.00000200000",
                                                 ":PULS2:WIDT 0.00000300000"}));
    QCOMPARE(outcomes.All.at(2).Ticket, stop);
    QCOMPARE(outcomes.All.at(2).Kind, TLineOutcome::Confirmed);
    QVERIFY(!r.Session.Running());
    QCOMPARE(r.Session.QueryLine(":PULS0:STAT"), QString("0"));
}

void tst_sessionoutcomes::runStateFollowsOnlyTheInstrument()
{
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12", "--reply", ":PULS0:STAT ON=ERR 7: secured"}));
    QSignalSpy runState(&r.Session, &InstrumentSession::RunStateChanged);
    Outcomes outcomes(r.Session);
    r.Session.SystemStart();
    QVERIFY(!r.Session.Running()); // not before the instrument says so
    QVERIFY(runState.isEmpty());
    r.Session.Queue().ProcessTasks();
    QCOMPARE(outcomes.Kinds(), QList<TLineOutcome::TKind>{TLineOutcome::Refused});
    QCOMPARE(outcomes.All.first().RefusalText(),
             QString("Start: the instrument answered \"ERR 7: secured\"."));
    QVERIFY(!r.Session.Running());
    QVERIFY(!runState.isEmpty()); // the views are told the state stands
    QCOMPARE(runState.last().first().toBool(), false);
    QCOMPARE(r.Session.QueryLine(":PULS0:STAT"), QString("0"));
}

void tst_sessionoutcomes::recallComesAfterTheLinesBeforeIt()
{
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12"}));
    const TSettingRow &delay = Row(TSettingScope::Channel, "Delay");
    // Bin 2 holds 1 us; the change queued before the recall must not overtake it.
    r.Session.RequestChange(delay, 1, 1e-6);
    r.Session.Queue().QueuedCommandToPort(QStringLiteral("*SAV 2"));
    r.Session.Queue().ProcessTasks();
    r.Session.RequestChange(delay, 1, 6e-6);
    r.Session.Queue().RequestRecall(2);
    const int from = r.ReceivedCount();
    r.Session.Queue().ProcessTasks();
    const QStringList wire = r.ReceivedFrom(from);
    QVERIFY(wire.size() > 2);
    QCOMPARE(wire.at(0), QString(":PULS1:DEL 0.00000600000"));
    QCOMPARE(wire.at(1), QString("*RCL 2"));
    QCOMPARE(r.Session.SettingValue(delay, 1), 1e-6);
    QCOMPARE(Held(r.Session, ":PULS1:DEL"), 1e-6);
}

void tst_sessionoutcomes::savedFileHoldsTheChangesBeforeIt()
{
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12"}));
    const TSettingRow &delay = Row(TSettingScope::Channel, "Delay");
    r.Session.RequestChange(delay, 4, 7e-6);
    const int from = r.ReceivedCount();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rig.txt"));
    QCOMPARE(r.Session.Files().SaveSettings(file), QString());
    const QStringList wire = r.ReceivedFrom(from);
    QVERIFY(wire.size() > 2);
    QCOMPARE(wire.first(), QString(":PULS4:DEL 0.00000700000"));
    QVERIFY(!r.Session.Queue().CommandsQueued());
    QCOMPARE(r.Session.SettingValue(delay, 4), 7e-6);
}

QTEST_GUILESS_MAIN(tst_sessionoutcomes)
#include "tst_sessionoutcomes.moc"

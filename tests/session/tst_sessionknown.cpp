// Which settings the instrument gave, against the emulator: a read-back that stops at a
// reply it cannot read leaves every setting after it unknown; a change of one is refused
// with nothing on the wire, until a read of its record (one record read again, or a whole
// read-back that completes) gives it a value.

#include "SessionInternals.h"
#include "SessionRig.h"

#include <QSignalSpy>

class tst_sessionknown : public QObject
{
    Q_OBJECT
private slots:
    void incompleteReadbackLeavesTheRestUnknown_data();
    void incompleteReadbackLeavesTheRestUnknown();
    void unreadSettingTakesNoChangeUntilRead();
};

namespace {
// "Channel:Width:5", "Input:Trigger2Mode", "System:Period": a setting of the table.
struct Setting
{
    const TSettingRow *Row = nullptr;
    int Number = -1;
};

Setting Parse(const QString &text)
{
    static const QHash<QString, TSettingScope> scopes{{"System", TSettingScope::System},
                                                     {"Input", TSettingScope::Input},
                                                     {"Channel", TSettingScope::Channel}};
    const QStringList parts = text.split(u':');
    return {&SettingRow(scopes.value(parts.at(0)), parts.at(1)),
            parts.size() > 2 ? parts.at(2).toInt() : -1};
}

bool Known(const InstrumentSession &session, const QString &text)
{
    const Setting s = Parse(text);
    return session.SettingKnown(*s.Row, s.Number);
}
} // namespace

void tst_sessionknown::incompleteReadbackLeavesTheRestUnknown_data()
{
    QTest::addColumn<QString>("failing"); // the query whose reply cannot be read
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("unknown");
    // The read order: system record, input records, single values, then channel by channel.
    QTest::newRow("channel 4's record")
        << "*CFG?4?"
        << QStringList{"System:Period", "Input:Gate2Threshold", "System:AutoStart",
                       "System:CounterSource", "Channel:Amplitude:3", "Channel:Delay:1"}
        << QStringList{"Channel:Enabled:4", "Channel:Delay:4", "Channel:Width:5",
                       "Channel:Amplitude:12", "Channel:GateLogic:12"};
    // Trigger 2's threshold is gate 2's too: unknown with it until record 93 is read.
    QTest::newRow("trigger 2's record")
        << "*CFG? 91?" << QStringList{"System:PulseMode", "Input:Trigger1Edge"}
        << QStringList{"Input:Trigger2Mode", "Input:Trigger2Threshold", "Input:Gate2Threshold",
                       "Input:Gate1Mode", "System:InputClock", "Channel:Delay:1"};
    QTest::newRow("a single value")
        << ":SYST:OCL?" << QStringList{"Input:Gate2Logic", "System:InputClock", "System:AutoStart"}
        << QStringList{"System:OutputClock", "System:CounterEnabled", "Channel:Width:1"};
}

void tst_sessionknown::incompleteReadbackLeavesTheRestUnknown()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, known);
    QFETCH(QStringList, unknown);
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12", "--reply-once", failing + "=garbage"}, false));
    // Nothing read yet, nothing to compare with: every setting counts as known.
    for (const QString &s : known + unknown)
        QVERIFY2(Known(r.Session, s), qPrintable(s));

    QSignalSpy changed(&r.Session, &InstrumentSession::KnownSettingsChanged);
    QVERIFY(!r.Session.Readback().Initialize(false));
    QCOMPARE(r.Session.Readback().ReadbackFailedQuery(), failing);
    QCOMPARE(changed.size(), 1); // once, at the end
    for (const QString &s : known)
        QVERIFY2(Known(r.Session, s), qPrintable(s));
    for (const QString &s : unknown)
        QVERIFY2(!Known(r.Session, s), qPrintable(s));
    // The run state is the poll's to read: a Stop is always taken.
    QVERIFY(Known(r.Session, "System:RunState"));

    // The emulator reads its reply now: the read-back completes and knows everything.
    QVERIFY(r.Session.Readback().Initialize(false));
    QCOMPARE(changed.size(), 2);
    for (const QString &s : unknown)
        QVERIFY2(Known(r.Session, s), qPrintable(s));
}

void tst_sessionknown::unreadSettingTakesNoChangeUntilRead()
{
    SessionRig r;
    QVERIFY(r.Start({"--model", "7310-12", "--reply-once", "*CFG?4?=garbage"}, false));
    QVERIFY(!r.Session.Readback().Initialize(false));
    const TSettingRow &width = SettingRow(TSettingScope::Channel, QStringLiteral("Width"));
    QVERIFY(!r.Session.SettingKnown(width, 5));

    // An Up on channel 5's width would build on the placeholder: nothing goes out.
    const int from = r.ReceivedCount();
    quint64 ticket = 1;
    const InstrumentSession::TChangeRefusal refusal =
        r.Session.RequestChange(width, 5, 1.01e-6, &ticket);
    QCOMPARE(refusal.Kind, InstrumentSession::TChangeRefusal::NotRead);
    QCOMPARE(refusal.Message("Ch5Width"),
             QStringLiteral("Ch5Width: not read from the instrument; nothing was sent."));
    QCOMPARE(ticket, quint64(0));
    r.Session.Queue().ProcessTasks();
    QCOMPARE(r.ReceivedFrom(from), QStringList());
    QVERIFY(!r.Session.ChangePending(width, 5));

    // Channel 5's record read again (as a refused change of it would be): its settings are
    // known, the next channel's still not.
    QSignalSpy changed(&r.Session, &InstrumentSession::KnownSettingsChanged);
    QVERIFY(r.Session.Readback().ReadSettingAgain(width, 5));
    QCOMPARE(r.ReceivedFrom(from), QStringList{"*CFG?5?"});
    QCOMPARE(changed.size(), 1);
    QVERIFY(r.Session.SettingKnown(width, 5));
    QVERIFY(r.Session.SettingKnown(SettingRow(TSettingScope::Channel, QStringLiteral("Mode")), 5));
    QVERIFY(!r.Session.SettingKnown(width, 6));
    QCOMPARE(r.Session.SettingValue(width, 5), 1e-6); // the instrument's, not the placeholder

    // Now the change goes out, built on the value read.
    QCOMPARE(r.Session.RequestChange(width, 5, 1.01e-6, &ticket).Kind,
             InstrumentSession::TChangeRefusal::None);
    QVERIFY(ticket != 0);
    r.Session.Queue().ProcessTasks();
    QCOMPARE(r.ReceivedFrom(from).mid(1), QStringList{":PULS5:WIDT 0.00000101000"});
    QCOMPARE(changed.size(), 1); // it was known already
}

QTEST_GUILESS_MAIN(tst_sessionknown)
#include "tst_sessionknown.moc"

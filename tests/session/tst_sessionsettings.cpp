// One setting at a time through the session, for every row of the setting table: the state
// takes the value, the row's one line goes out, and the instrument's read-back gives the
// same value back.

#include "SessionInternals.h"
#include "SessionRig.h"
#include "comm/Communication.h"
#include "protocol/SettingTable.h"

#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>

// Drives the session's setting interface row by row against an emulated 7310-12, and checks the
// refusal rules a front end without controls relies on. One rig is started in initTestCase and
// shared, so each round-trip row changes a setting from whatever earlier rows left, and the order
// of rows in the setting table matters. A round trip calls ChangeSetting, drains the queue with
// ProcessTasks, compares the single wire line with SettingCommand, then reparses the setting's
// record to see the value come back. changeRefusal asks a fresh session with no instrument, while
// requestChange uses the shared rig and must leave CommandsDisabled off for later rows.
Q_DECLARE_METATYPE(const TSettingRow *)
using TStateSetup = std::function<void(InstrumentSession &)>;

Q_DECLARE_METATYPE(TStateSetup)
Q_DECLARE_METATYPE(InstrumentSession::TChangeRefusal::TKind)

class tst_sessionsettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(!WidgetsLoaded());
        // The 7310-12 is chosen so that channel 12, which the round-trip rows use, exists; a
        // failed Start fails initTestCase and so the whole test case.
        Rig = std::make_unique<SessionRig>();
        QVERIFY(Rig->Start({"--model", "7310-12"}));
    }
    void cleanupTestCase() { Rig.reset(); }
    void everySettingRoundTrips_data();
    void everySettingRoundTrips();
    void rowsTheStateDoesNotHold();
    void changeRefusal_data();
    void changeRefusal();
    void requestChange_data();
    void requestChange();

private:
    // One instrument for every row: each row changes one setting from whatever it is now.
    std::unique_ptr<SessionRig> Rig;
};

namespace {
// A value the instrument takes and that differs from its start-up value.
double SampleValue(const TSettingRow &row)
{
    switch (row.Kind) {
    case TSettingKind::Time:
        return row.Limit == TLimitField::Period  ? 0.0025
               : row.Limit == TLimitField::Delay ? 1.5e-6
                                                 : 2.5e-6;
    case TSettingKind::Count:
        return 7;
    case TSettingKind::Volts:
        // Halfway between the limits, rounded to the 10 mV step: with Min 0 and Max 0.333 this
        // gives round(16.65) / 100 = 0.17.
        return std::round((row.Min + row.Max) / 2 * 100) / 100;
    case TSettingKind::Token:
        // The third token when the row has one, otherwise the second.
        return row.CommandTokens.size() > 2 ? 2 : 1;
    case TSettingKind::Switch:
        // A marker, not a value: the test replaces any negative result with 0 or 1, whichever the
        // state does not hold.
        return -1; // the opposite of what the instrument has
    case TSettingKind::Mask:
        return 3;
    }
    // Reached only for a Kind outside the cases above.
    return 0;
}
} // namespace

void tst_sessionsettings::everySettingRoundTrips_data()
{
    QTest::addColumn<const TSettingRow *>("row");
    QTest::addColumn<int>("number");
    // Channel rows make two data rows, channels 1 and 12, the ends of the 7310-12's range; rows of
    // other scopes make one, with number -1.
    for (const TSettingRow &row : SettingTable()) {
        if (row.Scope == TSettingScope::Channel) {
            for (int n : {1, 12})
                QTest::addRow("%s ch %d", qPrintable(row.Name), n) << &row << n;
        } else {
            QTest::addRow("%s", qPrintable(row.Name)) << &row << -1;
        }
    }
}

void tst_sessionsettings::everySettingRoundTrips()
{
    QFETCH(const TSettingRow *, row);
    QFETCH(int, number);
    SessionRig &r = *Rig;
    const std::optional<double> before = r.Session.SettingValue(*row, number);
    QVERIFY(before);
    double value = SampleValue(*row);
    // For a Switch holding 1 this gives 0, and for one holding 0 it gives 1.
    if (value < 0)
        value = *before == 1 ? 0 : 1;
    if (value == *before && row->Kind == TSettingKind::Volts)
        value += 0.5; // the second gate's threshold is the second trigger's, set just before
    QVERIFY(value != *before);

    // Taken after the value is chosen and before the change, so ReceivedFrom shows this row's line
    // alone.
    const int mark = r.ReceivedCount();
    QSignalSpy changed(&r.Session, &InstrumentSession::SettingChanged);
    QVERIFY(r.Session.ChangeSetting(*row, value, number));
    // The run state is the instrument's to confirm; every other setting shows the value
    // on its way at once.
    if (row->Name == QLatin1String("RunState")) {
        // Before the drain the state still holds the old run state; after it, the check below
        // expects the new one.
        QCOMPARE(*r.Session.SettingValue(*row, number), *before);
        QCOMPARE(changed.size(), 0);
    } else {
        QCOMPARE(*r.Session.SettingValue(*row, number), value);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toString(), row->Name);
    }
    // The drain runs synchronously, so the line has gone out and its reply has been handled when
    // it returns.
    r.Session.Queue().ProcessTasks();
    QCOMPARE(r.ReceivedFrom(mark), QStringList{SettingCommand(*row, value, number)});
    QCOMPARE(*r.Session.SettingValue(*row, number), value);

    // The instrument has it: its record (or, for a single value, the whole configuration)
    // read again brings the same value into the state.
    if (row->Scope == TSettingScope::Channel)
        r.Session.Readback().ParseChannelParameters(number);
    else if (row->Record == 0)
        r.Session.Readback().ParseSystemParameters();
    else if (row->Scope == TSettingScope::Input)
        r.Session.Readback().ParseTrigGateParameters();
    else
        QVERIFY(r.Session.Readback().Initialize());
    QCOMPARE(*r.Session.SettingValue(*row, number), value);
}

void tst_sessionsettings::rowsTheStateDoesNotHold()
{
    SessionRig &r = *Rig;
    const int mark = r.ReceivedCount();
    const TSettingRow &delay = SettingRow(TSettingScope::Channel, QStringLiteral("Delay"));
    // a channel outside the table: nothing changes, nothing is sent
    QVERIFY(!r.Session.SettingValue(delay, 0));
    // Channel 0 and MaxChannels + 1 lie on either side of the table's channels; both are refused.
    QVERIFY(!r.Session.ChangeSetting(delay, 1e-6, 0));
    QVERIFY(!r.Session.ChangeSetting(delay, 1e-6, MaxChannels + 1));
    // Draining here would send anything the refused changes had queued, so an empty ReceivedFrom
    // proves nothing was queued.
    r.Session.Queue().ProcessTasks();
    QCOMPARE(r.ReceivedFrom(mark), QStringList());
}

// A front end without controls (the device server) asks the session whether the window
// would send a change: the grid, the limits and what the window greys out in the present
// modes. No instrument is needed: only the state is asked.
void tst_sessionsettings::changeRefusal_data()
{
    using R = InstrumentSession::TChangeRefusal;
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("scope");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<TStateSetup>("setup");
    QTest::addColumn<R::TKind>("kind");
    const int ch = int(TSettingScope::Channel), sys = int(TSettingScope::System),
              in = int(TSettingScope::Input);
    const TStateSetup none = [](InstrumentSession &) {};
    // Holds the mode on channel 3, the channel the rows that use it ask about.
    const auto channelMode = [](int mode) {
        return TStateSetup(
            [mode](InstrumentSession &s) { Hold(s, TSettingScope::Channel, "Mode", mode, 3); });
    };
    const auto sixChannels = TStateSetup([](InstrumentSession &s) { s.SetChannelCount(6); });
    QTest::newRow("delay on the grid") << "Delay" << ch << 3 << 1e-6 << none << R::None;
    // 1.0001e-6 is 4000.4 steps of 250 ps, not a whole number of steps.
    QTest::newRow("delay off the grid") << "Delay" << ch << 3 << 1.0001e-6 << none << R::OffGrid;
    QTest::newRow("negative delay") << "Delay" << ch << 3 << -2.5e-10 << none << R::OutOfRange;
    QTest::newRow("width below 10 ns") << "Width" << ch << 3 << 7.5e-9 << none << R::OutOfRange;
    QTest::newRow("period below 50 ns") << "Period" << sys << -1 << 4e-8 << none << R::OutOfRange;
    // 1.0000025e-3 is 200000.5 steps of 5 ns.
    QTest::newRow("period off its 5 ns grid")
        << "Period" << sys << -1 << 1.0000025e-3 << none << R::OffGrid;
    // NaN fails every comparison, and the row expects OutOfRange for it rather than OffGrid.
    QTest::newRow("not a number") << "Delay" << ch << 3 << std::nan("") << none << R::OutOfRange;
    QTest::newRow("burst count in Burst")
        << "BurstCount" << ch << 3 << 5.0 << channelMode(2) << R::None;
    QTest::newRow("burst count of 0")
        << "BurstCount" << ch << 3 << 0.0 << channelMode(2) << R::OutOfRange;
    QTest::newRow("burst count in Normal")
        << "BurstCount" << ch << 3 << 5.0 << channelMode(0) << R::NotAvailable;
    QTest::newRow("duty cycle in Duty Cycle")
        << "DutyCycleOn" << ch << 3 << 5.0 << channelMode(3) << R::None;
    QTest::newRow("duty cycle in Burst")
        << "DutyCycleOff" << ch << 3 << 5.0 << channelMode(2) << R::NotAvailable;
    // A mode outside its list leaves the controls as they are: available.
    QTest::newRow("burst count, mode unknown")
        << "BurstCount" << ch << 3 << 5.0 << channelMode(9) << R::None;
    QTest::newRow("amplitude of a TTL output")
        << "Amplitude" << ch << 3 << 5.0 << TStateSetup([](InstrumentSession &s) {
               Hold(s, TSettingScope::Channel, "OutputMode", 0, 3);
           })
        << R::NotAvailable;
    QTest::newRow("amplitude of an adjustable output")
        << "Amplitude" << ch << 3 << 5.0 << TStateSetup([](InstrumentSession &s) {
               Hold(s, TSettingScope::Channel, "OutputMode", 1, 3);
           })
        << R::None;
    QTest::newRow("amplitude above 20 V")
        << "Amplitude" << ch << 3 << 20.5 << TStateSetup([](InstrumentSession &s) {
               Hold(s, TSettingScope::Channel, "OutputMode", 1, 3);
           })
        << R::OutOfRange;
    QTest::newRow("multiplexer item 4 on 12 channels")
        << "Multiplexer" << ch << 3 << 16.0 << none << R::None;
    QTest::newRow("multiplexer item 4 on 6 channels")
        << "Multiplexer" << ch << 3 << 16.0 << sixChannels << R::OutOfRange;
    QTest::newRow("channel 7 of a 6-channel model")
        << "Delay" << ch << 7 << 1e-6 << sixChannels << R::NoSuchSetting;
    QTest::newRow("list item beyond the list")
        << "ChannelControl" << ch << 3 << 4.0 << none << R::OutOfRange;
    QTest::newRow("list item between items")
        << "ChannelControl" << ch << 3 << 1.5 << none << R::OutOfRange;
    QTest::newRow("channel gate without a channel gate input")
        << "GateMode" << ch << 3 << 1.0 << TStateSetup([](InstrumentSession &s) {
               Hold(s, TSettingScope::Input, "Gate1Mode", 1);
               Hold(s, TSettingScope::Input, "Gate2Mode", 1);
           })
        << R::NotAvailable;
    QTest::newRow("channel gate with gate 2 in Channel mode")
        << "GateLogic" << ch << 3 << 1.0
        << TStateSetup([](InstrumentSession &s) { Hold(s, TSettingScope::Input, "Gate2Mode", 3); })
        << R::None;
    QTest::newRow("system burst count in Continuous")
        << "BurstCount" << sys << -1 << 5.0
        << TStateSetup([](InstrumentSession &s) { Hold(s, TSettingScope::System, "PulseMode", 0); })
        << R::NotAvailable;
    // 4e9 is above 2147483647, the largest signed 32-bit value, but below 4294967295, so it is
    // accepted only if the count is taken as unsigned.
    QTest::newRow("system burst count, unsigned, in Burst")
        << "BurstCount" << sys << -1 << 4e9
        << TStateSetup([](InstrumentSession &s) { Hold(s, TSettingScope::System, "PulseMode", 2); })
        << R::None;
    QTest::newRow("trigger 1 edge, trigger disabled")
        << "Trigger1Edge" << in << -1 << 1.0 << TStateSetup([](InstrumentSession &s) {
               Hold(s, TSettingScope::Input, "Trigger1Mode", 0);
           })
        << R::NotAvailable;
    // Trigger 2 and gate 2 share this threshold: it stays available while either of them is
    // enabled.
    QTest::newRow("shared threshold, gate 2 enabled")
        << "Trigger2Threshold" << in << -1 << 1.0 << TStateSetup([](InstrumentSession &s) {
               Hold(s, TSettingScope::Input, "Trigger2Mode", 0);
               Hold(s, TSettingScope::Input, "Gate2Mode", 1);
           })
        << R::None;
    QTest::newRow("shared threshold, both disabled")
        << "Gate2Threshold" << in << -1 << 1.0 << TStateSetup([](InstrumentSession &s) {
               Hold(s, TSettingScope::Input, "Trigger2Mode", 0);
               Hold(s, TSettingScope::Input, "Gate2Mode", 0);
           })
        << R::NotAvailable;
    QTest::newRow("gate 1 logic, gate disabled")
        << "Gate1Logic" << in << -1 << 1.0
        << TStateSetup([](InstrumentSession &s) { Hold(s, TSettingScope::Input, "Gate1Mode", 0); })
        << R::NotAvailable;
}

void tst_sessionsettings::changeRefusal()
{
    QFETCH(QString, name);
    QFETCH(int, scope);
    QFETCH(int, number);
    QFETCH(double, value);
    QFETCH(TStateSetup, setup);
    QFETCH(InstrumentSession::TChangeRefusal::TKind, kind);
    // A bare session without a rig; 12 channels and both gates disabled give every row the same
    // start before its own setup.
    InstrumentSession session;
    session.SetChannelCount(12);
    Hold(session, TSettingScope::Input, "Gate1Mode", 0);
    Hold(session, TSettingScope::Input, "Gate2Mode", 0);
    setup(session);
    const InstrumentSession::TChangeRefusal refusal =
        session.ChangeRefusal(SettingRow(TSettingScope(scope), name), value, number);
    QCOMPARE(refusal.Kind, kind);
    // Every refusal says why.
    QCOMPARE(refusal.Text.isEmpty(), kind == InstrumentSession::TChangeRefusal::None);
}

// A front end's change through the one way in: refused with nothing sent and the state as
// it was, or the state takes the value as it goes out and the one line is sent. Times off
// the grid are refused; amplitudes and thresholds are taken at their 10 mV step.
void tst_sessionsettings::requestChange_data()
{
    using R = InstrumentSession::TChangeRefusal;
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("scope");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<TStateSetup>("setup");
    QTest::addColumn<R::TKind>("kind");
    QTest::addColumn<QString>("line"); // sent; empty for a refusal
    QTest::addColumn<double>("state"); // the value the state holds after an accepted change
    const int ch = int(TSettingScope::Channel), in = int(TSettingScope::Input);
    const TStateSetup none = [](InstrumentSession &) {};
    const auto adjustable = TStateSetup(
        [](InstrumentSession &s) { Hold(s, TSettingScope::Channel, "OutputMode", 1, 3); });
    const auto ttl = TStateSetup(
        [](InstrumentSession &s) { Hold(s, TSettingScope::Channel, "OutputMode", 0, 3); });
    QTest::newRow("time on the grid")
        << "Delay" << ch << 3 << 2e-6 << none << R::None << ":PULS3:DEL 0.00000200000" << 2e-6;
    // 1.0000001e-6 is 4000.0004 steps of 250 ps, close enough to be taken as 4000 and sent as 1
    // µs; the next row, at 4000.4 steps, is refused.
    QTest::newRow("time a hair off the grid: sent as written")
        << "Delay" << ch << 3 << 1.0000001e-6 << none << R::None << ":PULS3:DEL 0.00000100000"
        << 1e-6;
    QTest::newRow("time off the grid")
        << "Delay" << ch << 3 << 1.0001e-6 << none << R::OffGrid << "" << 0.0;
    QTest::newRow("amplitude off its step: rounded")
        << "Amplitude" << ch << 3 << 3.456 << adjustable << R::None << ":PULS3:OUTP:AMPL 3.46"
        << 3.46;
    // 20.004 rounds to 20.00, which is on the limit; 20.006 rounds to 20.01, above it, and is
    // refused.
    QTest::newRow("amplitude rounded down onto its limit")
        << "Amplitude" << ch << 3 << 20.004 << adjustable << R::None << ":PULS3:OUTP:AMPL 20.00"
        << 20.0;
    QTest::newRow("amplitude rounded beyond its limit")
        << "Amplitude" << ch << 3 << 20.006 << adjustable << R::OutOfRange << "" << 0.0;
    QTest::newRow("amplitude of a TTL output")
        << "Amplitude" << ch << 3 << 5.0 << ttl << R::NotAvailable << "" << 0.0;
    QTest::newRow("threshold off its step: rounded")
        << "Trigger1Threshold" << in << -1 << 1.234 << TStateSetup([](InstrumentSession &s) {
               Hold(s, TSettingScope::Input, "Trigger1Mode", 1);
           })
        << R::None << ":TRIG1:LEV 1.23" << 1.23;
    // 4.6 is rounded to the nearest count, 5, both on the wire and in the state.
    QTest::newRow("count rounded as the instrument takes it")
        << "WaitCount" << ch << 3 << 4.6 << none << R::None << ":PULS3:WCO 5" << 5.0;
    QTest::newRow("channel the model lacks")
        << "Delay" << ch << 13 << 1e-6 << none << R::NoSuchSetting << "" << 0.0;
    // With commands disabled the change is refused as not available.
    QTest::newRow("while the configuration is read")
        << "Delay" << ch << 3 << 3e-6
        << TStateSetup([](InstrumentSession &s) { CommOf(s)->CommandsDisabled = true; })
        << R::NotAvailable << "" << 0.0;
}

void tst_sessionsettings::requestChange()
{
    QFETCH(QString, name);
    QFETCH(int, scope);
    QFETCH(int, number);
    QFETCH(double, value);
    QFETCH(TStateSetup, setup);
    QFETCH(InstrumentSession::TChangeRefusal::TKind, kind);
    QFETCH(QString, line);
    QFETCH(double, state);
    SessionRig &r = *Rig;
    const TSettingRow &row = SettingRow(TSettingScope(scope), name);
    setup(r.Session);
    // Read after setup, so a refused row is compared with the state setup left, which may hold no
    // value, as for channel 13.
    const std::optional<double> before = r.Session.SettingValue(row, number);
    const int mark = r.ReceivedCount();

    const InstrumentSession::TChangeRefusal refusal = r.Session.RequestChange(row, number, value);
    // The rig is shared: commands are enabled again before later rows run, and before the drain,
    // so a line wrongly queued while they were disabled would show.
    CommOf(r.Session)->CommandsDisabled = false;
    r.Session.Queue().ProcessTasks();

    QCOMPARE(refusal.Kind, kind);
    QCOMPARE(r.ReceivedFrom(mark), line.isEmpty() ? QStringList() : QStringList{line});
    if (line.isEmpty()) {
        // Compares the optionals themselves, so a setting with no value must still have none.
        QCOMPARE(r.Session.SettingValue(row, number), before);
        // Message puts the caller's label and a colon before the refusal's text.
        QVERIFY(refusal.Message("X").startsWith("X: " + refusal.Text));
    } else {
        QCOMPARE(*r.Session.SettingValue(row, number), state);
    }
}

QTEST_GUILESS_MAIN(tst_sessionsettings)
#include "tst_sessionsettings.moc"

// The window's one way to change a setting, against the emulator: the session judges every
// change made on a control (a refusal shows on the control, and nothing goes out), and what
// the session reports (a read-back, a line typed in the terminal) reaches the controls
// without passing through a change handler, as read.

#include "ControlPanel.h"
#include "SessionInternals.h"
#include "comm/Communication.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TComboBox.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

class tst_settingchange : public QObject
{
    Q_OBJECT
private slots:
    void refusedOnTheControl_data();
    void refusedOnTheControl();
    void stateReachesControlsWithoutHandlers_data();
    void stateReachesControlsWithoutHandlers();
    void outOfRangeShownAsRead_data();
    void outOfRangeShownAsRead();
};

namespace {
const TSettingRow &Row(const QString &scopeAndName)
{
    const QStringList p = scopeAndName.split(u' ');
    const TSettingScope scope = p[0] == "channel" ? TSettingScope::Channel
                                : p[0] == "input" ? TSettingScope::Input
                                                  : TSettingScope::System;
    return SettingRow(scope, p[1]);
}

TPlusSpinEdit *Field(TMainForm &form, const QString &name)
{
    return form.findChild<TPlusSpinEdit *>(name);
}

// The operator's value in the field, as its Value setter takes it (OnChange follows).
void Enter(TPlusSpinEdit *field, double v)
{
    if (field->Value() == v)
        field->SetValue(v == field->MinValue() ? field->MaxValue() : field->MinValue());
    field->AssignValue(v);
}
} // namespace

void tst_settingchange::refusedOnTheControl_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("accepted"); // entered first and sent; NaN for none
    QTest::addColumn<QString>("line");    // its line
    QTest::addColumn<double>("refused");
    QTest::addColumn<bool>("duringReadback"); // entered while the configuration is read
    QTest::addColumn<QString>("grid");         // the grid the field's tip names, if any

    const double none = std::nan("");
    QTest::newRow("delay 1e-12 s off the grid")
        << "ChDelayAdj2"
        << "channel Delay" << 2 << 1e-7 << ":PULS2:DEL 0.00000010000" << 0.000000100001 << false
        << "250 ps";
    QTest::newRow("width 1e-12 s off the grid")
        << "ChWidthAdj3"
        << "channel Width" << 3 << 2e-7 << ":PULS3:WIDT 0.00000020000" << 0.000000200001 << false
        << "250 ps";
    QTest::newRow("period 1 ns off the grid")
        << "PeriodAdj"
        << "system Period" << -1 << 0.001 << ":PULS0:PER 0.001000000" << 0.001000001 << false
        << "5 ns";
    // Channel 5 is in "Normal" mode: its burst count is not available.
    QTest::newRow("burst count of a channel in Normal mode")
        << "ChBurstAdj5"
        << "channel BurstCount" << 5 << none << QString() << 12.0 << false << QString();
    QTest::newRow("a change while the configuration is read")
        << "ChDelayAdj4"
        << "channel Delay" << 4 << 5e-7 << ":PULS4:DEL 0.00000050000" << 6e-7 << true << QString();
}

// Refused by the session: nothing is sent, the field flashes as a refused digit does and
// shows the session's value again, which has not changed.
void tst_settingchange::refusedOnTheControl()
{
    QFETCH(QString, field);
    QFETCH(QString, row);
    QFETCH(int, number);
    QFETCH(double, accepted);
    QFETCH(QString, line);
    QFETCH(double, refused);
    QFETCH(bool, duringReadback);
    QFETCH(QString, grid);

    ControlPanel c;
    QVERIFY(c.Start({"--model", "7310-12"}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    TPlusSpinEdit *edit = Field(c.Form, field);
    QVERIFY(edit);
    const int mark = c.ReceivedCount();
    QStringList expected;
    if (!std::isnan(accepted)) {
        Enter(edit, accepted);
        expected << line;
        QTRY_COMPARE_WITH_TIMEOUT(c.ReceivedFrom(mark), expected, 5000);
    }
    const double held = *c.Form.Session->SettingValue(Row(row), number);
    QVERIFY(!edit->Flashing());
    const QString ownTip = edit->toolTip();

    CommOf(c.Form.Session)->CommandsDisabled = duringReadback;
    Enter(edit, refused);
    CommOf(c.Form.Session)->CommandsDisabled = false;

    QVERIFY(edit->Flashing());
    QCOMPARE(edit->Value(), held);
    QCOMPARE(*c.Form.Session->SettingValue(Row(row), number), held);
    QTest::qWait(100); // a good many task ticks
    QCOMPARE(c.ReceivedFrom(mark), expected);
    QVERIFY(c.P.Errors.Texts.isEmpty());
    // A digit off the grid is told by its grid in the field's tip, below the field's own
    // lines, until a change of the field is confirmed.
    if (grid.isEmpty()) {
        QCOMPARE(edit->toolTip(), ownTip);
        return;
    }
    const QString why = QStringLiteral("off the instrument's %1 grid").arg(grid);
    QVERIFY2(edit->toolTip().startsWith(ownTip) && edit->toolTip().endsWith(why),
             qPrintable(edit->toolTip()));
    Enter(edit, accepted * 2);
    QTRY_COMPARE_WITH_TIMEOUT(edit->toolTip(), ownTip, 5000);
}

void tst_settingchange::stateReachesControlsWithoutHandlers_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("a Refresh") << "refresh";
    QTest::newRow("a setting line sent outside the queue (kt7310 send)") << "send";
    QTest::newRow("a setting line typed in the window's terminal") << "typed";
}

// The controls follow the session's state without a handler: no setting is changed
// through the change path, and only what the operation itself sends goes out.
void tst_settingchange::stateReachesControlsWithoutHandlers()
{
    QFETCH(QString, source);

    ControlPanel c;
    QVERIFY(c.Start({"--model", "7310-12"}));
    TMainForm &f = c.Form;
    f.Session->Poll().SetStatusTimerEnabled(false);
    // Fields that show something else than the instrument holds, so that showing its
    // values changes them.
    f.ChDelayAdj[1]->SetValue(5e-6);
    f.ChWidthAdj[2]->SetValue(7e-6);
    f.PeriodAdj->SetValue(0.002);
    f.TrigThresholdAdj1->SetValue(3.0);
    QSignalSpy changes(f.Session, &InstrumentSession::SettingChanged);
    const int mark = c.ReceivedCount();

    if (source == "send") {
        QCOMPARE(f.Session->SendLine(":PULS1:DEL 0.000002"), QString("OK"));
        QCOMPARE(f.ChDelayAdj[1]->Value(), 2e-6);
        QTest::qWait(100);
        QCOMPARE(c.ReceivedFrom(mark), QStringList{":PULS1:DEL 0.000002"});
    } else if (source == "typed") {
        // Through the queue: the state and the fields follow once the instrument said OK;
        // a mode typed there decides what else of the channel can be set, as a read does.
        QVERIFY(!f.ChBurstAdj[1]->isEnabled());
        const double width = f.Session->ChannelConfigs()[1].Width;
        // Beyond the width's limits: the instrument refuses it, and nothing is taken.
        for (const char *line : {":PULS1:WIDT 9999", ":PULS1:DEL 0.000002", ":PULS1:MOD BURS"}) {
            f.SendEdit->setEditText(QString::fromLatin1(line));
            f.SendBtn->click();
        }
        QTRY_COMPARE(f.ChDelayAdj[1]->Value(), 2e-6);
        QTRY_VERIFY(f.ChBurstAdj[1]->isEnabled());
        QCOMPARE(f.Session->ChannelConfigs()[1].Delay, 2e-6);
        QCOMPARE(f.Session->ChannelConfigs()[1].Mode, 2);
        QCOMPARE(f.Session->ChannelConfigs()[1].Width, width);
        QCOMPARE(f.ChWidthAdj[1]->Value(), width);
        QTest::qWait(100);
        QCOMPARE(c.ReceivedFrom(mark),
                 (QStringList{":PULS1:WIDT 9999", ":PULS1:DEL 0.000002", ":PULS1:MOD BURS"}));
    } else {
        f.Session->Queue().RequestRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(!f.Session->Queue().ReinitializePending() && !f.Session->Queue().TaskRunning(),
                                 10000);
        QTest::qWait(100);
        const QStringList sent = c.ReceivedFrom(mark);
        QVERIFY(sent.size() > 10);
        for (const QString &line : sent)
            QVERIFY2(line.endsWith('?'), qPrintable(line));
        QCOMPARE(f.ChDelayAdj[1]->Value(), f.Session->ChannelConfigs()[1].Delay);
        QCOMPARE(f.ChWidthAdj[2]->Value(), f.Session->ChannelConfigs()[2].Width);
        QCOMPARE(f.PeriodAdj->Value(), f.Session->Mirrors().SystemPeriod);
        QCOMPARE(f.TrigThresholdAdj1->Value(), f.Session->SystemValues().Thresholds[0]);
    }
    QCOMPARE(changes.size(), 0);
    QVERIFY(c.P.Errors.Texts.isEmpty());
}

void tst_settingchange::outOfRangeShownAsRead_data()
{
    QTest::addColumn<QString>("reply"); // forced: "query=reply"
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("read");

    QTest::newRow("delay above 2000 s")
        << "*CFG?1?=1 2500 0.00001 NORM 1 1 1 0 TTL NORM 5.00 0 DIS DIS DIS LOW"
        << "ChDelayAdj1"
        << "channel Delay" << 1 << 2500.0;
    QTest::newRow("width below 10 ns")
        << "*CFG?2?=1 0 0.000000005 NORM 1 1 1 0 TTL NORM 5.00 0 DIS DIS DIS LOW"
        << "ChWidthAdj2"
        << "channel Width" << 2 << 5e-9;
    QTest::newRow("amplitude above 20 V")
        << "*CFG?3?=1 0 0.00001 NORM 1 1 1 0 ADJ NORM 25.00 0 DIS DIS DIS LOW"
        << "ChAmplitudeAdj3"
        << "channel Amplitude" << 3 << 25.0;
    QTest::newRow("period above 5000 s") << "*CFG? 0?=0 6000 NORM 1 1 1 10"
                                         << "PeriodAdj"
                                         << "system Period" << -1 << 6000.0;
    QTest::newRow("trigger 1 threshold below 0.2 V") << "*CFG? 90?=TRIG RIS 0.10 DIS"
                                                     << "TrigThresholdAdj1"
                                                     << "input Trigger1Threshold" << -1 << 0.1;
}

// A value outside a field's range is shown as read and marked, not clamped (which would
// also change it); the session's state holds it as read, and nothing is sent.
void tst_settingchange::outOfRangeShownAsRead()
{
    QFETCH(QString, reply);
    QFETCH(QString, field);
    QFETCH(QString, row);
    QFETCH(int, number);
    QFETCH(double, read);

    ControlPanel c;
    QVERIFY(c.Start({"--model", "7310-12", "--reply", reply}));
    TMainForm &f = c.Form;
    f.Session->Poll().SetStatusTimerEnabled(false);
    QVERIFY2(f.Session->Readback().ReadbackFailure().isEmpty(), qPrintable(f.Session->Readback().ReadbackFailure()));
    TPlusSpinEdit *edit = Field(f, field);
    QVERIFY(edit);
    QVERIFY(read < edit->MinValue() || read > edit->MaxValue());

    QCOMPARE(*f.Session->SettingValue(Row(row), number), read);
    QCOMPARE(edit->Value(), read);
    QVERIFY(edit->property("outsideRange").toBool());
    QVERIFY2(edit->toolTip().contains("Read from the instrument: outside this field's range"),
             qPrintable(edit->toolTip()));

    const int mark = c.ReceivedCount();
    QTest::qWait(100);
    QCOMPARE(c.ReceivedFrom(mark), QStringList());
    QVERIFY(c.P.Errors.Texts.isEmpty());
}

QTEST_MAIN(tst_settingchange)
#include "tst_settingchange.moc"

// The availability and resolution rules as the window applies them: which group boxes
// and fields each rule switches, on every channel tab, and that "unchanged" really
// leaves a control alone.

#include "SessionInternals.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TMainForm.h"

#include <QGroupBox>
#include <QtTest>

// Each test builds a form, gives the chosen controls a known enabled state, holds settings in the
// session, calls the window's rule methods and compares the controls' enabled states with the
// expected ones.
class tst_windowrules : public QObject
{
    Q_OBJECT
private slots:
    void modes_data();
    void modes();
    void inputs_data();
    void inputs();
    void resolutionRanges();
    void greyedIsRefused();
};

namespace {
// Off and On match the 0 and 1 stored in the int data columns. Same (-1) means the rule must leave
// the control as it was preset, so the expected state comes from the preset instead.
enum Expect
{
    Off = 0,
    On = 1,
    Same = -1
};

// TPlusSpinEdit keeps its own enabled flag behind Enabled(), so it is queried through that rather
// than QWidget::isEnabled().
bool IsOn(const QWidget *w)
{
    if (auto *numeric = qobject_cast<const TPlusSpinEdit *>(w))
        return numeric->Enabled();
    return w->isEnabled();
}

// Counterpart of IsOn: a TPlusSpinEdit is switched through SetEnabled so that its own flag is the
// one set, and other widgets through setEnabled.
void SetOn(QWidget *w, bool on)
{
    if (auto *numeric = qobject_cast<TPlusSpinEdit *>(w))
        numeric->SetEnabled(on);
    else
        w->setEnabled(on);
}

// Each control is checked on its own state (a group box's children are switched
// explicitly, not through the box).
void Check(const QList<QWidget *> &controls, int expect, bool preset, const char *what)
{
    // The expected state is the preset for Same, otherwise whether expect is On. For example, Same
    // with preset true requires the control to be on, and Off requires it to be off whatever the
    // preset. A failure names the group and the widget's objectName.
    for (const QWidget *w : controls)
        QVERIFY2(IsOn(w) == (expect == Same ? preset : expect == On),
                 qPrintable(QString("%1: %2").arg(what, w->objectName())));
}

// The channel count is set before CreateChannelTabs so that the per-channel control arrays exist.
// The tests index them from 1 up to n.
std::unique_ptr<TMainForm> FormWithChannels(int n)
{
    auto form = std::make_unique<TMainForm>();
    form->Session->SetChannelCount(n);
    form->CreateChannelTabs();
    return form;
}
} // namespace

// mode is held both as the system PulseMode and as channel 7's Mode. burst and duty are Expect
// values for the burst and duty-cycle controls at both levels.
void tst_windowrules::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("duty");
    QTest::newRow("continuous / normal") << 0 << int(Off) << int(Off);
    QTest::newRow("single shot") << 1 << int(Off) << int(Off);
    QTest::newRow("burst") << 2 << int(On) << int(Off);
    QTest::newRow("duty cycle") << 3 << int(Off) << int(On);
    QTest::newRow("unknown mode leaves both") << 4 << int(Same) << int(Same);
}

void tst_windowrules::modes()
{
    QFETCH(int, mode);
    QFETCH(int, burst);
    QFETCH(int, duty);
    auto form = FormWithChannels(12);
    TMainForm &f = *form;
    const QList<QWidget *> sysBurst{f.BurstCountGrp, f.SysBurstAdj};
    const QList<QWidget *> sysDuty{f.DutyCycleGrp, f.SysDutyOnAdj, f.SysDutyOffAdj,
                                   f.SysCycleCountAdj};
    const QList<QWidget *> chBurst{f.ChBurstCountGrp[7], f.ChBurstAdj[7]};
    const QList<QWidget *> chDuty{f.ChDutyOnGrp[7], f.ChDutyOnAdj[7], f.ChDutyOffGrp[7],
                                  f.ChDutyOffAdj[7]};
    const QList<QWidget *> neighbour{f.ChBurstCountGrp[6], f.ChBurstAdj[6], f.ChDutyOnGrp[6],
                                     f.ChDutyOffAdj[6]};

    // Two passes with opposite presets. An Off or On row then cannot pass because a control
    // already had that state, and a Same row shows the control was really left untouched.
    for (bool preset : {false, true}) {
        for (QWidget *w : sysBurst + sysDuty + chBurst + chDuty + neighbour)
            SetOn(w, preset);
        // Each pass holds the settings again after presetting, so the rules always run against the
        // same session state.
        Hold(f.Session, TSettingScope::System, "PulseMode", mode);
        Hold(f.Session, TSettingScope::Channel, "Mode", mode, 7);
        // Channel 6 gets a mode different from channel 7's: 3 when mode is 2, otherwise 2. With
        // mode 0, for example, channel 6 is in burst mode, so a rule that leaked to it would
        // switch its burst controls.
        Hold(f.Session, TSettingScope::Channel, "Mode", mode == 2 ? 3 : 2,
             6); // whatever channel 7 is, not this

        f.ApplySystemRules();
        // Only channel 7's rules are applied, which is why the neighbour list on channel 6 must
        // stay Same.
        f.ApplyChannelRules(7);

        Check(sysBurst, burst, preset, "system burst");
        Check(sysDuty, duty, preset, "system duty cycle");
        Check(chBurst, burst, preset, "channel burst");
        Check(chDuty, duty, preset, "channel duty cycle");
        Check(neighbour, Same, preset, "another channel");
    }
}

// The first four columns are input modes held in the session. The rest are Expect values for each
// group of controls. In the row "gate 2 channel opens them too", gate 1 mode 1 and gate 2 mode 3
// together switch on gate 1's and gate 2's controls, the shared threshold and every channel's
// lists.
void tst_windowrules::inputs_data()
{
    QTest::addColumn<int>("trigger1");
    QTest::addColumn<int>("trigger2");
    QTest::addColumn<int>("gate1");
    QTest::addColumn<int>("gate2");
    QTest::addColumn<int>("trig1Controls"); // threshold and edge of trigger 1
    QTest::addColumn<int>("trig2Edge");
    QTest::addColumn<int>("gate1Controls"); // threshold and logic of gate 1
    QTest::addColumn<int>("gate2Logic");
    QTest::addColumn<int>("shared");       // the trigger 2 / gate 2 threshold
    QTest::addColumn<int>("channelLists"); // every channel's gate mode and logic

    QTest::newRow("all disabled") << 0 << 0 << 0 << 0 << int(Off) << int(Off) << int(Off)
                                  << int(Off) << int(Off) << int(Off);
    QTest::newRow("trigger 1 on, gate 1 threshold independent")
        << 1 << 0 << 2 << 0 << int(On) << int(Off) << int(On) << int(Off) << int(Off) << int(Off);
    QTest::newRow("gate 2 pulse inhibit opens the shared threshold")
        << 0 << 0 << 0 << 1 << int(Off) << int(Off) << int(Off) << int(On) << int(On) << int(Off);
    QTest::newRow("trigger 2 opens the shared threshold")
        << 0 << 1 << 0 << 0 << int(Off) << int(On) << int(Off) << int(Off) << int(On) << int(Off);
    QTest::newRow("gate 1 channel opens every channel's lists")
        << 0 << 0 << 3 << 0 << int(Off) << int(Off) << int(On) << int(Off) << int(Off) << int(On);
    QTest::newRow("gate 2 channel opens them too")
        << 0 << 0 << 1 << 3 << int(Off) << int(Off) << int(On) << int(On) << int(On) << int(On);
    QTest::newRow("unknown trigger modes leave their controls")
        << 2 << 2 << 0 << 0 << int(Same) << int(Same) << int(Off) << int(Off) << int(On)
        << int(Off);
}

void tst_windowrules::inputs()
{
    QFETCH(int, trigger1);
    QFETCH(int, trigger2);
    QFETCH(int, gate1);
    QFETCH(int, gate2);
    QFETCH(int, trig1Controls);
    QFETCH(int, trig2Edge);
    QFETCH(int, gate1Controls);
    QFETCH(int, gate2Logic);
    QFETCH(int, shared);
    QFETCH(int, channelLists);

    // 24 channels, so the channel gate lists are checked on every tab of a large form.
    auto form = FormWithChannels(24);
    TMainForm &f = *form;
    const QList<QWidget *> trig1{f.ExtThresholdGrp1, f.TrigThresholdAdj1, f.ExtTrigEdgeGrp1,
                                 f.TriggerEdgeSel1};
    const QList<QWidget *> trig2{f.ExtTrigEdgeGrp2, f.TriggerEdgeSel2};
    const QList<QWidget *> gate1Ctl{f.GateThresholdGrp1, f.GateThresholdAdj1, f.GateLogicGrp1,
                                    f.GateLogicSel1};
    const QList<QWidget *> gate2Ctl{f.GateLogicGrp2, f.GateLogicSel2};
    const QList<QWidget *> sharedCtl{f.TrigGateThresholdGrp2, f.TrigGateThresholdAdj2};
    QList<QWidget *> lists;
    QList<QWidget *> listGroups;
    // Channel arrays are indexed from 1. listGroups collects the boxes holding each channel's gate
    // mode and logic lists.
    for (int n = 1; n <= 24; ++n) {
        lists << f.ChGateModeSel[n] << f.ChGateLogicSel[n];
        listGroups << f.ChGateModeSel[n]->parentWidget() << f.ChGateLogicSel[n]->parentWidget();
    }
    // Never switched by any rule.
    const QList<QWidget *> others{f.TrigModeSel1,     f.TrigDebounceSel1,   f.GateModeSel2,
                                  f.GateDebounceSel1, f.ChSyncSourceSel[3], f.ChControlSel[3]};

    for (bool preset : {false, true}) {
        // listGroups is not preset here, so its widgets keep whatever state the form gave them.
        for (QWidget *w : trig1 + trig2 + gate1Ctl + gate2Ctl + sharedCtl + lists + others)
            SetOn(w, preset);
        Hold(f.Session, TSettingScope::Input, "Trigger1Mode", trigger1);
        Hold(f.Session, TSettingScope::Input, "Trigger2Mode", trigger2);
        Hold(f.Session, TSettingScope::Input, "Gate1Mode", gate1);
        Hold(f.Session, TSettingScope::Input, "Gate2Mode", gate2);

        // Only ApplySystemRules runs. The input rules must reach every channel's gate lists
        // without any ApplyChannelRules call.
        f.ApplySystemRules();

        Check(trig1, trig1Controls, preset, "trigger 1");
        Check(trig2, trig2Edge, preset, "trigger 2 edge");
        Check(gate1Ctl, gate1Controls, preset, "gate 1");
        Check(gate2Ctl, gate2Logic, preset, "gate 2 logic");
        Check(sharedCtl, shared, preset, "shared threshold");
        Check(lists, channelLists, preset, "channel gate lists");
        // The boxes around the channel lists must be on in both passes, since only the lists
        // themselves are switched.
        Check(listGroups, On, preset, "channel gate groups");
        Check(others, Same, preset, "controls no rule names");
    }
}

void tst_windowrules::resolutionRanges()
{
    auto form = FormWithChannels(12);
    TMainForm &f = *form;
    // Ranges are applied from the session's TimingLimits. The comparisons below are the values it
    // starts with.
    f.SetResolutionRanges(); // the instrument's limits

    QCOMPARE(f.PeriodAdj->Increment(), 5e-9);
    QCOMPARE(f.PeriodAdj->Decimals(), 9);
    QCOMPARE(f.PeriodAdj->MaxValue(), 5000.0);
    QCOMPARE(f.PeriodAdj->MinValue(), 5e-8);
    QCOMPARE(f.SysBurstAdj->MaxValue(), 4000000000.0);
    QCOMPARE(f.SysDutyOnAdj->MaxValue(), 4000000000.0);
    QCOMPARE(f.SysDutyOffAdj->MaxValue(), 4000000000.0);
    QCOMPARE(f.SysCycleCountAdj->MaxValue(), 10000000.0);
    // Checks the first and the last channel of the 12 created.
    for (int n : {1, 12}) {
        QCOMPARE(f.ChDelayAdj[n]->Increment(), 2.5e-10);
        QCOMPARE(f.ChDelayAdj[n]->Decimals(), 12);
        QCOMPARE(f.ChDelayAdj[n]->MinValue(), 0.0);
        QCOMPARE(f.ChDelayAdj[n]->MaxValue(), 2000.0);
        QCOMPARE(f.ChWidthAdj[n]->Increment(), 2.5e-10);
        QCOMPARE(f.ChWidthAdj[n]->Decimals(), 12);
        QCOMPARE(f.ChWidthAdj[n]->MinValue(), 1e-8);
        QCOMPARE(f.ChWidthAdj[n]->MaxValue(), 2000.0);
        QCOMPARE(f.ChBurstAdj[n]->MaxValue(), 10000000.0);
        QCOMPARE(f.ChDutyOnAdj[n]->MaxValue(), 10000000.0);
        QCOMPARE(f.ChDutyOffAdj[n]->MaxValue(), 10000000.0);
        QCOMPARE(f.ChWaitCountAdj[n]->MaxValue(), 10000000.0);
    }

    // What is applied is what TimingLimits holds, on every channel.
    TTimingLimits limits = f.Session->TimingLimits();
    // Three fields from different parts of the limits are changed. The second SetResolutionRanges
    // call must reread TimingLimits rather than keep what the first call applied.
    limits.PeriodMax = 100;
    limits.DelayIncrement = 1e-9;
    limits.ChWaitCountMax = 99;
    f.Session->SetTimingLimits(limits);
    f.SetResolutionRanges();
    QCOMPARE(f.PeriodAdj->MaxValue(), 100.0);
    // Channel 12 is the last tab, so the new limits must reach all channel tabs, not just the
    // first.
    QCOMPARE(f.ChDelayAdj[12]->Increment(), 1e-9);
    QCOMPARE(f.ChWaitCountAdj[12]->MaxValue(), 99.0);
}

// One rule decides both: a control is greyed exactly when the session refuses its
// setting as not available, for every row with a rule, in every mode the lists offer.
void tst_windowrules::greyedIsRefused()
{
    auto form = FormWithChannels(12);
    TMainForm &f = *form;
    using S = TSettingScope;
    // Only setting rows carrying an Availability rule are collected. The size check below makes
    // sure the table really supplies a set of them.
    QList<const TSettingRow *> ruled;
    for (const TSettingRow &row : SettingTable())
        if (row.Availability)
            ruled << &row;
    QVERIFY(ruled.size() >= 14);
    const int ch = 3;
    // The 32 states mix the modes at different rates. For k = 7: PulseMode 3, Trigger1Mode 1,
    // Trigger2Mode 1, Gate1Mode 2 (7/3 = 2), Gate2Mode 1, channel Mode 0 ((7+1)%4) and OutputMode
    // 0 (7/8).
    for (int k = 0; k < 32; ++k) {
        Hold(f.Session, S::System, "PulseMode", k % 4);
        Hold(f.Session, S::Input, "Trigger1Mode", k % 2);
        Hold(f.Session, S::Input, "Trigger2Mode", (k / 2) % 2);
        Hold(f.Session, S::Input, "Gate1Mode", (k / 3) % 4);
        Hold(f.Session, S::Input, "Gate2Mode", (k / 4) % 4);
        Hold(f.Session, S::Channel, "Mode", (k + 1) % 4, ch);
        Hold(f.Session, S::Channel, "OutputMode", (k / 8) % 2, ch);
        // Both rule passes run before the loop, so every control's state reflects the current k.
        f.ApplySystemRules();
        f.ApplyChannelRules(ch);
        for (const TSettingRow *row : ruled) {
            // Channel rows are asked about channel 3, and other rows with -1.
            const int n = row->Scope == S::Channel ? ch : -1;
            // The range minimum is used as the value so that range checks do not refuse it. Any
            // refusal other than NotAvailable fails the assertion below with the session's text.
            const double value = f.Session->SettingRange(*row).Min;
            const auto refusal = f.Session->ChangeRefusal(*row, value, n);
            QVERIFY2(refusal.Kind == InstrumentSession::TChangeRefusal::None ||
                         refusal.Kind == InstrumentSession::TChangeRefusal::NotAvailable,
                     qPrintable(row->Name + ": " + refusal.Text));
            const bool refused = refusal.Kind == InstrumentSession::TChangeRefusal::NotAvailable;
            // Each ruled row must map to a widget. The widget must be enabled exactly when the
            // session accepts the change.
            QWidget *control = f.SettingControl(*row, n);
            QVERIFY2(control, qPrintable(row->Name));
            QVERIFY2(
                IsOn(control) == !refused,
                qPrintable(
                    QStringLiteral("%1 in state %2: %3").arg(row->Name).arg(k).arg(refusal.Text)));
        }
    }
}

QTEST_MAIN(tst_windowrules)
#include "tst_windowrules.moc"

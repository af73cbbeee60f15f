// The configuration read-back into the controls: the session stores each value it reads
// and reports it before the next one is split off; its control shows the state here, as
// read (not clamped to the control's limits) and without raising the control's handler.

#include "protocol/ConfigRecords.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TCheckBox.h"
#include "ui/main/TCheckListBox.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TMainForm.h"

#include <QGroupBox>

void TMainForm::ShowSettingRead(const TSettingRow &row, int number, bool matched)
{
    // A channel's list read (its mode, its output mode) decides at once what else of the
    // channel can be set; an unrecognised token changes neither that nor the list. The
    // system's rules follow at the end of the read-back.
    if (row.Scope == TSettingScope::Channel && row.Kind == TSettingKind::Token && matched)
        ApplyChannelRules(number);
    ShowSetting(SettingControl(row, number), row, number);
}

QWidget *TMainForm::SettingControl(const TSettingRow &row, int number) const
{
    // Trigger 2 and gate 2 share one threshold field.
    const std::pair<const char *, QWidget *> system[] = {
        {"Period", PeriodAdj},
        {"PulseMode", SystemModeSel},
        {"BurstCount", SysBurstAdj},
        {"DutyCycleOnCounts", SysDutyOnAdj},
        {"DutyCycleOffCounts", SysDutyOffAdj},
        {"CycleCounts", SysCycleCountAdj},
        {"SyncOutput", SyncOutputSel},
        {"AutoStart", AutoStartEnbl},
        {"InputClock", ExternalInputClkSel},
        {"OutputClock", ExternalOutputClkSel},
        {"CounterEnabled", ShotCountEnbl},
        {"CounterSource", CounterSourceSel},
        {"Trigger1Mode", TrigModeSel1},
        {"Trigger1Edge", TriggerEdgeSel1},
        {"Trigger1Threshold", TrigThresholdAdj1},
        {"Trigger1Debounce", TrigDebounceSel1},
        {"Trigger2Mode", TrigModeSel2},
        {"Trigger2Edge", TriggerEdgeSel2},
        {"Trigger2Threshold", TrigGateThresholdAdj2},
        {"Trigger2Debounce", TrigDebounceSel2},
        {"Gate1Mode", GateModeSel1},
        {"Gate1Logic", GateLogicSel1},
        {"Gate1Threshold", GateThresholdAdj1},
        {"Gate1Debounce", GateDebounceSel1},
        {"Gate2Mode", GateModeSel2},
        {"Gate2Logic", GateLogicSel2},
        {"Gate2Threshold", TrigGateThresholdAdj2},
        {"Gate2Debounce", GateDebounceSel2},
    };
    if (row.Scope != TSettingScope::Channel) {
        for (const auto &[name, control] : system) {
            if (row.Name == QLatin1String(name))
                return control;
        }
        return nullptr;
    }
    if (number < 1 || number > MaxChannels)
        return nullptr;
    const auto found = FChannelControls.constFind(row.Name);
    return found == FChannelControls.cend() ? nullptr : (*found)[std::size_t(number)];
}

void TMainForm::ShowQueryValue(TConfigItem item, bool changed)
{
    const TSystemValues &values = Session->SystemValues();
    switch (item) {
    case TConfigItem::SecurityState:
        ServiceWindowMenu->setVisible(Session->SystemUnsecured());
        break;
    case TConfigItem::AutoStart:
        AutoStartEnbl->setChecked(values.AutoStart);
        break;
    case TConfigItem::InputClock:
        if (changed)
            ExternalInputClkSel->setCurrentIndex(values.InputClock);
        break;
    case TConfigItem::OutputClock:
        if (changed)
            ExternalOutputClkSel->setCurrentIndex(values.OutputClock);
        break;
    case TConfigItem::SyncOutput:
        if (changed)
            SyncOutputSel->setCurrentIndex(values.SyncOutput);
        break;
    case TConfigItem::CounterEnable:
        ShotCountEnbl->setChecked(values.CounterEnabled);
        break;
    case TConfigItem::CounterSource:
        if (changed)
            CounterSourceSel->setCurrentIndex(values.CounterSource);
        CounterSourceSel->setEnabled(true);
        break;
    case TConfigItem::SystemRecord:
    case TConfigItem::InputRecord:
    case TConfigItem::ChannelRecord:
        break; // reported field by field
    }
}

// The trigger and gate setting handlers of the "External Trig/Gate" page; each asks the
// session for the change (RequestSetting), which judges it.

#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TMainForm.h"

namespace {
// Looks up a row of the Input scope by its Latin-1 name; every handler on this page uses it.
const TSettingRow &InRow(const char *name)
{
    return SettingRow(TSettingScope::Input, QString::fromLatin1(name));
}
} // namespace

// Wires the fifteen controls of the page. There are two of each trigger and gate control except
// the thresholds, which are one for trigger 1, one for gate 1 and one shared control for trigger 2
// and gate 2.
void TMainForm::CreateTriggerSettingHandlers()
{
    TrigModeSel1->SetOnChange(Handler(&TMainForm::TrigModeSel1Change));
    TrigModeSel2->SetOnChange(Handler(&TMainForm::TrigModeSel2Change));
    TriggerEdgeSel1->SetOnChange(Handler(&TMainForm::TriggerEdgeSel1Change));
    TriggerEdgeSel2->SetOnChange(Handler(&TMainForm::TriggerEdgeSel2Change));
    TrigDebounceSel1->SetOnChange(Handler(&TMainForm::TrigDebounceSel1Change));
    TrigDebounceSel2->SetOnChange(Handler(&TMainForm::TrigDebounceSel2Change));
    TrigThresholdAdj1->SetOnChange(Handler(&TMainForm::TrigThresholdAdj1Change));
    TrigGateThresholdAdj2->SetOnChange(Handler(&TMainForm::TrigGateThresholdAdj2Change));
    GateThresholdAdj1->SetOnChange(Handler(&TMainForm::GateThresholdAdj1Change));
    GateModeSel1->SetOnChange(Handler(&TMainForm::GateModeSel1Change));
    GateModeSel2->SetOnChange(Handler(&TMainForm::GateModeSel2Change));
    GateLogicSel1->SetOnChange(Handler(&TMainForm::GateLogicSel1Change));
    GateLogicSel2->SetOnChange(Handler(&TMainForm::GateLogicSel2Change));
    GateDebounceSel1->SetOnChange(Handler(&TMainForm::GateDebounceSel1Change));
    GateDebounceSel2->SetOnChange(Handler(&TMainForm::GateDebounceSel2Change));
}

void TMainForm::TrigModeSel1Change(QObject *)
{
    // The mode is sent as the box's item position, and then TriggerModesEnable runs on what the
    // box now shows.
    RequestSetting(TrigModeSel1, InRow("Trigger1Mode"), -1, TrigModeSel1->currentIndex());
    TriggerModesEnable();
}

void TMainForm::TrigModeSel2Change(QObject *)
{
    RequestSetting(TrigModeSel2, InRow("Trigger2Mode"), -1, TrigModeSel2->currentIndex());
    // The same call follows a mode change of either trigger.
    TriggerModesEnable();
}

void TMainForm::TriggerEdgeSel1Change(QObject *)
{
    // The edge, debounce, logic and gate mode boxes all send currentIndex, so the order of the
    // list is the order of the values sent.
    RequestSetting(TriggerEdgeSel1, InRow("Trigger1Edge"), -1, TriggerEdgeSel1->currentIndex());
}

void TMainForm::TriggerEdgeSel2Change(QObject *)
{
    RequestSetting(TriggerEdgeSel2, InRow("Trigger2Edge"), -1, TriggerEdgeSel2->currentIndex());
}

void TMainForm::TrigDebounceSel1Change(QObject *)
{
    RequestSetting(TrigDebounceSel1, InRow("Trigger1Debounce"), -1,
                   TrigDebounceSel1->currentIndex());
}

void TMainForm::TrigDebounceSel2Change(QObject *)
{
    RequestSetting(TrigDebounceSel2, InRow("Trigger2Debounce"), -1,
                   TrigDebounceSel2->currentIndex());
}

void TMainForm::TrigThresholdAdj1Change(QObject *)
{
    // Threshold spin edits send Value() as it stands.
    RequestSetting(TrigThresholdAdj1, InRow("Trigger1Threshold"), -1, TrigThresholdAdj1->Value());
}

// One threshold serves trigger 2 and gate 2; the instrument sets it as trigger 2's level.
void TMainForm::TrigGateThresholdAdj2Change(QObject *)
{
    // No Gate2Threshold request is made: the shared control sends only the Trigger2Threshold row.
    RequestSetting(TrigGateThresholdAdj2, InRow("Trigger2Threshold"), -1,
                   TrigGateThresholdAdj2->Value());
}

void TMainForm::GateThresholdAdj1Change(QObject *)
{
    // Gate 1 has its own threshold, sent as Gate1Threshold, apart from trigger 1's.
    RequestSetting(GateThresholdAdj1, InRow("Gate1Threshold"), -1, GateThresholdAdj1->Value());
}

void TMainForm::GateModeSel1Change(QObject *)
{
    RequestSetting(GateModeSel1, InRow("Gate1Mode"), -1, GateModeSel1->currentIndex());
    // GateModesEnable runs after a mode request for either gate, as the trigger modes do above.
    GateModesEnable();
}

void TMainForm::GateModeSel2Change(QObject *)
{
    RequestSetting(GateModeSel2, InRow("Gate2Mode"), -1, GateModeSel2->currentIndex());
    GateModesEnable();
}

void TMainForm::GateLogicSel1Change(QObject *)
{
    // Logic and debounce changes enable nothing else; they only send the request.
    RequestSetting(GateLogicSel1, InRow("Gate1Logic"), -1, GateLogicSel1->currentIndex());
}

void TMainForm::GateLogicSel2Change(QObject *)
{
    RequestSetting(GateLogicSel2, InRow("Gate2Logic"), -1, GateLogicSel2->currentIndex());
}

void TMainForm::GateDebounceSel1Change(QObject *)
{
    // Each gate's debounce is its own row, Gate1Debounce or Gate2Debounce.
    RequestSetting(GateDebounceSel1, InRow("Gate1Debounce"), -1, GateDebounceSel1->currentIndex());
}

void TMainForm::GateDebounceSel2Change(QObject *)
{
    RequestSetting(GateDebounceSel2, InRow("Gate2Debounce"), -1, GateDebounceSel2->currentIndex());
}

// The system setting handlers of the "System Options" and "Additional Options" pages;
// each asks the session for the change (RequestSetting), which judges it.

#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TCheckBox.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TMainForm.h"

#include <QPushButton>

namespace {
// Builds the QString for each lookup from the Latin-1 name that the handlers below pass.
const TSettingRow &SysRow(const char *name)
{
    return SettingRow(TSettingScope::System, QString::fromLatin1(name));
}
} // namespace

// Each control's change or click goes to its handler through Handler. ClearShotCount, a plain
// QPushButton, is connected to its clicked signal instead.
void TMainForm::CreateSystemSettingHandlers()
{
    PeriodAdj->SetOnChange(Handler(&TMainForm::PeriodAdjChange));
    SystemModeSel->SetOnChange(Handler(&TMainForm::SystemModeSelChange));
    SysBurstAdj->SetOnChange(Handler(&TMainForm::SysBurstAdjChange));
    SysDutyOnAdj->SetOnChange(Handler(&TMainForm::SysDutyOnAdjChange));
    SysDutyOffAdj->SetOnChange(Handler(&TMainForm::SysDutyOffAdjChange));
    SysCycleCountAdj->SetOnChange(Handler(&TMainForm::SysCycleCountAdjChange));
    AutoStartEnbl->SetOnClick(Handler(&TMainForm::AutoStartEnblClick));
    SyncOutputSel->SetOnChange(Handler(&TMainForm::SyncOutputSelChange));
    ExternalInputClkSel->SetOnChange(Handler(&TMainForm::ExternalInputClkSelChange));
    ExternalOutputClkSel->SetOnChange(Handler(&TMainForm::ExternalOutputClkSelChange));
    ShotCountEnbl->SetOnClick(Handler(&TMainForm::ShotCountEnblClick));
    // clicked carries only a checked flag, so the lambda passes the button itself as the Sender.
    connect(ClearShotCount, &QPushButton::clicked, this,
            [this] { ClearShotCountClick(ClearShotCount); });
    CounterSourceSel->SetOnChange(Handler(&TMainForm::CounterSourceSelChange));
}

void TMainForm::PeriodAdjChange(QObject *)
{
    // Each handler below passes the control, its row, -1 and the value the control shows now.
    RequestSetting(PeriodAdj, SysRow("Period"), -1, PeriodAdj->Value());
}

void TMainForm::SystemModeSelChange(QObject *)
{
    // A combo box sends its item position as the value, so the third item sends 2.
    RequestSetting(SystemModeSel, SysRow("PulseMode"), -1, SystemModeSel->currentIndex());
    // Runs after the request, on the mode the box shows at that moment.
    SystemModesEnable();
}

void TMainForm::SysBurstAdjChange(QObject *)
{
    // Spin edits send Value() unchanged.
    RequestSetting(SysBurstAdj, SysRow("BurstCount"), -1, SysBurstAdj->Value());
}

void TMainForm::SysDutyOnAdjChange(QObject *)
{
    RequestSetting(SysDutyOnAdj, SysRow("DutyCycleOnCounts"), -1, SysDutyOnAdj->Value());
}

void TMainForm::SysDutyOffAdjChange(QObject *)
{
    RequestSetting(SysDutyOffAdj, SysRow("DutyCycleOffCounts"), -1, SysDutyOffAdj->Value());
}

void TMainForm::SysCycleCountAdjChange(QObject *)
{
    RequestSetting(SysCycleCountAdj, SysRow("CycleCounts"), -1, SysCycleCountAdj->Value());
}

void TMainForm::AutoStartEnblClick(QObject *)
{
    // The check box is sent as 1 when checked and 0 when not.
    RequestSetting(AutoStartEnbl, SysRow("AutoStart"), -1, AutoStartEnbl->isChecked() ? 1 : 0);
}

void TMainForm::SyncOutputSelChange(QObject *)
{
    // As with the mode, the item position is the value sent.
    RequestSetting(SyncOutputSel, SysRow("SyncOutput"), -1, SyncOutputSel->currentIndex());
}

void TMainForm::ExternalInputClkSelChange(QObject *)
{
    RequestSetting(ExternalInputClkSel, SysRow("InputClock"), -1,
                   ExternalInputClkSel->currentIndex());
}

void TMainForm::ExternalOutputClkSelChange(QObject *)
{
    RequestSetting(ExternalOutputClkSel, SysRow("OutputClock"), -1,
                   ExternalOutputClkSel->currentIndex());
}

void TMainForm::ShotCountEnblClick(QObject *)
{
    RequestSetting(ShotCountEnbl, SysRow("CounterEnabled"), -1, ShotCountEnbl->isChecked() ? 1 : 0);
}

void TMainForm::ClearShotCountClick(QObject *)
{
    // Clearing is a command, not a setting: it is queued to the port directly, without
    // RequestSetting or a row.
    Session->QueuedCommandToPort(ClearShotCountCommand());
}

void TMainForm::CounterSourceSelChange(QObject *)
{
    RequestSetting(CounterSourceSel, SysRow("CounterSource"), -1, CounterSourceSel->currentIndex());
}

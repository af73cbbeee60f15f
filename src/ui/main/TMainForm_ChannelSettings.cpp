// The channel setting handlers: one set for all channels, bound to the channel-1
// template (the generated tabs copy them) and finding their channel in the sender's name.
// Each asks the session for the change (RequestSetting), which judges it.

#include "protocol/SettingCommands.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TCheckBox.h"
#include "base/NameNumber.h"
#include "ui/main/TCheckListBox.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TMainForm.h"
#include "protocol/SettingTable.h"

namespace {
// The digits of the control's name: "ChDelayAdj12" gives 12. A name without a channel
// in the tables' range gives 0, which the handlers ignore.
int SenderChannel(const QObject *Sender)
{
    // NameNumber takes the digits of the sender's object name. The range check keeps the result a
    // valid index into the per-channel tables. A name with no digits, or with a number above
    // MaxChannels, therefore gives 0.
    const int chnum = NameNumber(Sender);
    return chnum >= 1 && chnum <= MaxChannels ? chnum : 0;
}

// Returns the sender as a T and writes its channel into chnum. The result is null when the name
// has no channel in range or when the sender is not a T.
template <class T> T *Control(QObject *Sender, int &chnum)
{
    chnum = SenderChannel(Sender);
    // chnum is written before the cast, so a sender of the wrong kind can leave n holding a real
    // channel. The handlers therefore test only the returned pointer, never n.
    return chnum ? qobject_cast<T *>(Sender) : nullptr;
}
} // namespace

// Turns a member handler into a TNotifyEvent that the controls' setters can store. The lambda
// keeps a raw this, so a control that outlives the form must not fire it.
TNotifyEvent TMainForm::Handler(void (TMainForm::*handler)(QObject *Sender))
{
    return [this, handler](QObject *Sender) { (this->*handler)(Sender); };
}


namespace {
// Looks up the channel-scope row by name in the setting table. The row it returns tells
// RequestSetting how to judge the value.
const TSettingRow &ChRow(const char *name)
{
    return SettingRow(TSettingScope::Channel, QString::fromLatin1(name));
}
} // namespace

// This must run before CreateChannelTabs. The copied controls take the template's handlers at copy
// time, so a handler bound later would reach channel 1 only.
void TMainForm::CreateChannelSettingHandlers()
{
    const int n = 1;
    ChEnablebox[n]->SetOnClick(Handler(&TMainForm::SetChEnableState));
    ChDelayAdj[n]->SetOnChange(Handler(&TMainForm::SetChannelDelay));
    ChWidthAdj[n]->SetOnChange(Handler(&TMainForm::SetChannelWidth));
    ChModeSel[n]->SetOnChange(Handler(&TMainForm::SetChannelMode));
    ChBurstAdj[n]->SetOnChange(Handler(&TMainForm::SetChannelBurst));
    ChWaitCountAdj[n]->SetOnChange(Handler(&TMainForm::SetChannelWaitCount));
    ChDutyOnAdj[n]->SetOnChange(Handler(&TMainForm::SetChannelDCOn));
    ChDutyOffAdj[n]->SetOnChange(Handler(&TMainForm::SetChannelDCOff));
    ChPolaritySel[n]->SetOnChange(Handler(&TMainForm::SetChannelPolarity));
    ChOutputModeSel[n]->SetOnChange(Handler(&TMainForm::SetChannelOutputMode));
    ChAmplitudeAdj[n]->SetOnChange(Handler(&TMainForm::SetChAmplitude));
    // The mux list is the one control bound through its check-click event instead of a change or
    // click event.
    ChMuxSelect[n]->SetOnClickCheck(Handler(&TMainForm::SetChannelMux));
    ChControlSel[n]->SetOnChange(Handler(&TMainForm::SetChannelControlMode));
    ChSyncSourceSel[n]->SetOnChange(Handler(&TMainForm::SetChannelSyncSource));
    ChGateModeSel[n]->SetOnChange(Handler(&TMainForm::SetChannelGateMode));
    ChGateLogicSel[n]->SetOnChange(Handler(&TMainForm::SetChannelGateLogic));
}

void TMainForm::SetChEnableState(QObject *Sender)
{
    int n = 0;
    auto *box = Control<TCheckBox>(Sender, n);
    if (!box)
        return;
    // A switch sends 1 when checked and 0 when clear.
    RequestSetting(box, ChRow("Enabled"), n, box->isChecked() ? 1 : 0);
}

void TMainForm::SetChannelDelay(QObject *Sender)
{
    int n = 0;
    // A sender that is not a TPlusSpinEdit, or whose name has no channel in range, sends nothing.
    if (auto *edit = Control<TPlusSpinEdit>(Sender, n))
        RequestSetting(edit, ChRow("Delay"), n, edit->Value());
}

void TMainForm::SetChannelWidth(QObject *Sender)
{
    int n = 0;
    if (auto *edit = Control<TPlusSpinEdit>(Sender, n))
        RequestSetting(edit, ChRow("Width"), n, edit->Value());
}

void TMainForm::SetChannelMode(QObject *Sender)
{
    int n = 0;
    auto *list = Control<TComboBox>(Sender, n);
    if (!list)
        return;
    // The combo's items come from the row's labels in order, so choosing item 2 sends 2 as the
    // value.
    RequestSetting(list, ChRow("Mode"), n, list->currentIndex());
    // This runs whether or not the request was accepted, so it follows the list as it is now
    // shown.
    ChModesEnable(n);
}

void TMainForm::SetChannelBurst(QObject *Sender)
{
    int n = 0;
    auto *edit = Control<TPlusSpinEdit>(Sender, n);
    if (!edit)
        return;
    RequestSetting(edit, ChRow("BurstCount"), n, edit->Value());
}

void TMainForm::SetChannelWaitCount(QObject *Sender)
{
    int n = 0;
    auto *edit = Control<TPlusSpinEdit>(Sender, n);
    if (!edit)
        return;
    RequestSetting(edit, ChRow("WaitCount"), n, edit->Value());
}

void TMainForm::SetChannelDCOn(QObject *Sender)
{
    int n = 0;
    auto *edit = Control<TPlusSpinEdit>(Sender, n);
    if (!edit)
        return;
    RequestSetting(edit, ChRow("DutyCycleOn"), n, edit->Value());
}

void TMainForm::SetChannelDCOff(QObject *Sender)
{
    int n = 0;
    auto *edit = Control<TPlusSpinEdit>(Sender, n);
    if (!edit)
        return;
    RequestSetting(edit, ChRow("DutyCycleOff"), n, edit->Value());
}

void TMainForm::SetChannelPolarity(QObject *Sender)
{
    int n = 0;
    auto *list = Control<TComboBox>(Sender, n);
    if (!list)
        return;
    RequestSetting(list, ChRow("Polarity"), n, list->currentIndex());
}

// The amplitude controls follow the output mode before its line is queued (and go back
// with a refused one); no selection leaves them as they are.
void TMainForm::SetChannelOutputMode(QObject *Sender)
{
    int n = 0;
    auto *list = Control<TComboBox>(Sender, n);
    if (!list)
        return;
    const int item = list->currentIndex();
    // This runs before the request, so the amplitude controls already match the new mode while the
    // line is queued.
    OutputModeEnable(n, item);
    if (!RequestSetting(list, ChRow("OutputMode"), n, item))
        OutputModeEnable(n, Session->ChannelConfigs[n].OutputMode);
}

void TMainForm::SetChAmplitude(QObject *Sender)
{
    int n = 0;
    auto *edit = Control<TPlusSpinEdit>(Sender, n);
    if (!edit)
        return;
    RequestSetting(edit, ChRow("Amplitude"), n, edit->Value());
}

void TMainForm::SetChannelMux(QObject *Sender)
{
    int n = 0;
    auto *list = Control<TCheckListBox>(Sender, n);
    if (!list)
        return;
    // Row i of the template's list was labelled i, one row per bit of the row's maximum. The
    // states therefore go to MuxMask in bit order, lowest first.
    QList<bool> checked;
    for (int i = 0; i < list->count(); ++i)
        checked << list->Checked(i);
    // This sends the whole set of checks each time, not just the box that was toggled.
    RequestSetting(list, ChRow("Multiplexer"), n, MuxMask(checked, Session->ChannelCount));
}

void TMainForm::SetChannelControlMode(QObject *Sender)
{
    int n = 0;
    auto *list = Control<TComboBox>(Sender, n);
    if (!list)
        return;
    RequestSetting(list, ChRow("ChannelControl"), n, list->currentIndex());
}

void TMainForm::SetChannelSyncSource(QObject *Sender)
{
    int n = 0;
    auto *list = Control<TComboBox>(Sender, n);
    if (!list)
        return;
    RequestSetting(list, ChRow("SyncSource"), n, list->currentIndex());
}

void TMainForm::SetChannelGateMode(QObject *Sender)
{
    int n = 0;
    auto *list = Control<TComboBox>(Sender, n);
    if (!list)
        return;
    RequestSetting(list, ChRow("GateMode"), n, list->currentIndex());
}

void TMainForm::SetChannelGateLogic(QObject *Sender)
{
    int n = 0;
    auto *list = Control<TComboBox>(Sender, n);
    if (!list)
        return;
    // As with the other lists, the index is passed unchanged, and RequestSetting decides whether
    // it goes out.
    RequestSetting(list, ChRow("GateLogic"), n, list->currentIndex());
}

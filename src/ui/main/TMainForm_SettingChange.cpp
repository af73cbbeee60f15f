// One way to change a setting: the window asks the session, which judges the change and
// sends it or refuses it; the control then shows what the session holds.

#include "protocol/ConfigRecords.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/RefusalMark.h"
#include "ui/main/TCheckBox.h"
#include "ui/main/TCheckListBox.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TMainForm.h"

bool TMainForm::RequestSetting(QWidget *control, const TSettingRow &row, int number, double value)
{
    const InstrumentSession::TChangeRefusal refusal = Session->RequestChange(row, number, value);
    const bool accepted = refusal.Kind == InstrumentSession::TChangeRefusal::None;
    // Accepted, the state holds the value as it went out (a count rounded, a voltage at
    // its step), which the control shows from now on; refused, the value it held before.
    auto *edit = qobject_cast<TPlusSpinEdit *>(control);
    const std::optional<double> held = Session->SettingValue(row, number);
    if (edit && !accepted && held) {
        edit->ShowRefused(*held);
        // The flash alone does not say why a digit off the grid was refused: its tip does,
        // until a change of the field is confirmed.
        if (refusal.Kind == InstrumentSession::TChangeRefusal::OffGrid)
            RefusalMark::Set(edit, refusal.Text);
    } else
        ShowSetting(control, row, number);
    return accepted;
}

void TMainForm::ShowSetting(QWidget *control, const TSettingRow &row, int number)
{
    const std::optional<double> value = Session->SettingValue(row, number);
    if (!value || !control)
        return;
    // None of these raises the control's handler: a numeric field's ShowValue reports
    // nothing, and the lists and boxes raise theirs only for the operator's own input.
    if (auto *edit = qobject_cast<TPlusSpinEdit *>(control)) {
        edit->ShowValue(*value);
    } else if (auto *list = qobject_cast<TComboBox *>(control)) {
        list->setCurrentIndex(int(*value));
    } else if (auto *box = qobject_cast<TCheckBox *>(control)) {
        box->setChecked(*value == 1); // a channel's enable state other than 1 shows unchecked
    } else if (auto *marks = qobject_cast<TCheckListBox *>(control)) {
        // The items the list has (the fifth only on models with more than 6 channels).
        for (int i = 0; i < marks->count(); ++i)
            marks->SetChecked(i, MuxItemChecked(qint32(*value), i));
    }
}

// The setting handlers: one per row of the setting table, bound to the control that shows
// the row (SettingControl). A channel's are bound to the channel-1 template before the
// generated tabs copy it, and take the channel from the sender's name ("ChDelayAdj12").
// Each reads its control and asks the session for the change (RequestSetting); once the
// session has taken a value the availability rules are applied again.

#include "base/NameNumber.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TCheckBox.h"
#include "ui/main/TCheckListBox.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TMainForm.h"

#include <QPushButton>
#include <QSet>
#include <algorithm>

void TMainForm::CreateSettingHandlers()
{
    QSet<QWidget *> bound;
    for (const TSettingRow &row : SettingTable()) {
        const bool channel = row.Scope == TSettingScope::Channel;
        QWidget *control = SettingControl(row, channel ? 1 : -1);
        // Trigger 2 and gate 2 share one threshold field, set as trigger 2's level (the
        // first of the two rows).
        if (!control || bound.contains(control))
            continue;
        bound.insert(control);
        const TNotifyEvent handler = [this, &row, channel](QObject *Sender) {
            auto *control = qobject_cast<QWidget *>(Sender);
            int number = -1;
            if (channel) {
                number = NameNumber(Sender);
                if (number < 1 || number > MaxChannels)
                    return;
            }
            ChangeFromControl(control, row, number);
        };
        if (auto *edit = qobject_cast<TPlusSpinEdit *>(control))
            edit->SetOnChange(handler);
        else if (auto *list = qobject_cast<TComboBox *>(control))
            list->SetOnChange(handler);
        else if (auto *box = qobject_cast<TCheckBox *>(control))
            box->SetOnClick(handler);
        else if (auto *marks = qobject_cast<TCheckListBox *>(control))
            marks->SetOnClickCheck(handler);
    }
    connect(Session, &InstrumentSession::SettingChanged, this, &TMainForm::ApplyRulesAfterChange);
    connect(ClearShotCount, &QPushButton::clicked, this,
            [this] { Session->Queue().QueuedCommandToPort(ClearShotCountCommand()); });
}

void TMainForm::ChangeFromControl(QWidget *control, const TSettingRow &row, int number)
{
    double value = 0;
    if (auto *edit = qobject_cast<TPlusSpinEdit *>(control)) {
        value = edit->Value();
    } else if (auto *list = qobject_cast<TComboBox *>(control)) {
        value = list->currentIndex();
    } else if (auto *box = qobject_cast<TCheckBox *>(control)) {
        value = box->isChecked() ? 1 : 0;
    } else if (auto *marks = qobject_cast<TCheckListBox *>(control)) {
        QList<bool> checked;
        for (int i = 0; i < marks->count(); ++i)
            checked << marks->Checked(i);
        value = MuxMask(checked, Session->ChannelCount());
    } else {
        return;
    }
    RequestSetting(control, row, number, value);
}

void TMainForm::ApplyRulesAfterChange(const QString &name, int number)
{
    // The rules follow the modes, which are lists: a time or a count changes nothing they
    // decide (and an arrow held on one changes it many times a second).
    const bool channel = number >= 1 && number <= MaxChannels;
    const auto row =
        std::find_if(SettingTable().begin(), SettingTable().end(), [&](const TSettingRow &r) {
            return r.Name == name && (r.Scope == TSettingScope::Channel) == channel;
        });
    if (row == SettingTable().end() || row->Kind != TSettingKind::Token)
        return;
    // The session has taken the value and not yet queued its line: whatever follows the
    // queue's announcement (the timing diagram, a view of the controls) finds the
    // controls a mode leaves without meaning disabled, the others enabled.
    if (channel)
        ApplyChannelRules(number);
    else
        ApplySystemRules();
}

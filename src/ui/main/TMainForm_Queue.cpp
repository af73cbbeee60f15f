// The window's side of the session's command queue: the Run/Stop button, what became of
// each change (a refusal marks its control), and the report of commands that were not
// sent.

#include "comm/OperatorDialogs.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TMainForm.h"
#include "ui/main/RefusalMark.h"
#include "ui/main/TMessageForm.h"

#include <QPushButton>

void TMainForm::CreateQueueParts()
{
    connect(RunStopbtn, &QPushButton::clicked, this, &TMainForm::RunStopbtnClick);
    connect(&Session->Queue(), &SessionQueue::LineDone, this, &TMainForm::ShowLineOutcome);
    connect(
        &Session->Queue(), &SessionQueue::CommandsNotSent, this,
        [this](const QList<TLineOutcome> &lines) { Dialogs().Information(NotSentText(lines)); });
    connect(&Session->Queue(), &SessionQueue::QueueFinished, this, &TMainForm::QueueFinishedEnd);
    connect(Session, &InstrumentSession::SettingHeldChanged, this,
            [this](const TSettingRow &row, int number) {
                ShowSetting(SettingControl(row, number), row, number);
            });
    connect(&Session->Link(), &SessionLink::Notice, this,
            [this](const QString &text) { Dialogs().Information(text); });
}

void TMainForm::ShowLineOutcome(const TLineOutcome &outcome)
{
    if (!outcome.Row || outcome.Kind == TLineOutcome::NotSent)
        return;
    // A start or stop refused is told on the button (which keeps the state the instrument
    // confirmed, through RunStateChanged).
    const bool runState = outcome.Row->Scope == TSettingScope::System &&
                          outcome.Row->Name == QLatin1String("RunState");
    QWidget *control = runState ? RunStopbtn : SettingControl(*outcome.Row, outcome.Number);
    if (!control)
        return;
    if (outcome.Kind == TLineOutcome::Confirmed) {
        if (RefusalMark::Marked(control))
            RefusalMark::Set(control, QString());
        return;
    }
    RefusalMark::Set(control, outcome.RefusalText());
    if (runState)
        return;
    // Refused: the session has read the setting again (or returned it to the value the
    // instrument last confirmed); the control shows that and flashes as a refused digit.
    const std::optional<double> held = Session->SettingValue(*outcome.Row, outcome.Number);
    if (auto *edit = qobject_cast<TPlusSpinEdit *>(control); edit && held)
        edit->ShowRefused(*held);
    else
        ShowSetting(control, *outcome.Row, outcome.Number);
}

void TMainForm::QueueFinishedEnd(const QList<TLineOutcome> &notSent)
{
    Session->StopTimers();
    if (MessageForm)
        MessageForm->close();
    if (!notSent.isEmpty())
        Dialogs().Information(NotSentText(notSent));
    EndProgram(0);
}

void TMainForm::RunStopbtnClick()
{
    if (Session->Running())
        Session->SystemStop();
    else
        Session->SystemStart();
}

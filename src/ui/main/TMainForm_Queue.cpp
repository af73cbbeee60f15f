// The window's side of the session's command queue: the Run/Stop button, and the report
// of commands a drain could not send.

#include "comm/Communication.h"
#include "comm/OperatorDialogs.h"
#include "ui/main/TMainForm.h"

#include <QPushButton>

void TMainForm::CreateQueueParts()
{
    connect(RunStopbtn, &QPushButton::clicked, this, &TMainForm::RunStopbtnClick);
    connect(&Session->Queue(), &SessionQueue::CommandsNotSent, this,
            [this](int count) { Dialogs().Information(Communication::NotSentText(count)); });
    connect(&Session->Queue(), &SessionQueue::QueueFinished, this, &TMainForm::EndProgram);
    connect(&Session->Link(), &SessionLink::Notice, this,
            [this](const QString &text) { Dialogs().Information(text); });
}

void TMainForm::RunStopbtnClick()
{
    if (Session->Running())
        Session->SystemStop();
    else
        Session->SystemStart();
}

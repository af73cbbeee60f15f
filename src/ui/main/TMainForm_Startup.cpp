// Start-up and run control: the creation handler, the search for the instrument, its
// identity, demonstration mode, the manual port choice, the launch of the first
// initialization, restart and exit, and the main window's side of the transactions
// (time-out question, logging switch).

#include "comm/OperatorDialogs.h"
#include "protocol/ModelTable.h"
#include "ui/main/TMainForm.h"
#include "ui/main/TMessageForm.h"
#include "ui/main/TPageControl.h"
#include "ui/main/TResponseList.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMovie>
#include <QThread>
#include <QTimer>

namespace {
constexpr int RestartPauseMs = 500;

// Every line still queued, told as not sent (each setting it changed returns to what the
// instrument last confirmed), in the queue's order.
QList<TLineOutcome> DropQueued(SessionQueue &queue, const QString &why)
{
    QList<TLineOutcome> dropped;
    const QMetaObject::Connection told = QObject::connect(&queue, &SessionQueue::LineDone, &queue,
                                                          [&dropped](const TLineOutcome &o) {
                                                              if (o.Kind == TLineOutcome::NotSent)
                                                                  dropped << o;
                                                          });
    queue.DropAll(why);
    QObject::disconnect(told);
    return dropped;
}

// The question's line breaks are LF CR, in that order.
const QString NoDeviceText = QStringLiteral("No device found. Try to reconnect?\n\r\n\r"
                                            "Make sure unit is fully powered on\n\r"
                                            "before selecting Yes");
} // namespace

void TMainForm::CreateStartupParts()
{
    connect(&Session->Link(), &SessionLink::TerminalLine, ResponseList,
            [list = ResponseList](const QString &line, uint32_t rgb) {
                list->AppendTerminalLine(line, rgb);
            });
    Session->Link().SetReplyMissingPolicy(
        [this](const TLinkFault &fault) { return ReplyMissing(fault); });
    connect(&Session->Link(), &SessionLink::LinkAbandoned, this, &TMainForm::LinkAbandoned);
    connect(&Session->Link(), &SessionLink::LoggingStateChanged, EnableLoggingMenu,
            &QAction::setChecked);

    connect(LaunchTimer, &QTimer::timeout, this, &TMainForm::LaunchTimerTimer);
    connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(RestartMenu, &QAction::triggered, this, &TMainForm::RestartMenuClick);
    connect(EnableLoggingMenu, &QAction::triggered, this, &TMainForm::EnableLoggingMenuClick);
}

bool TMainForm::Terminating() const
{
    return Session->Terminating();
}

void TMainForm::FormCreate()
{
    // Numbers are always written and read with "." and "," whatever the workstation's
    // regional settings; instrument text never goes through the locale anyway.
    QLocale::setDefault(QLocale::c());
    // The window's constructor has already bound channel 1's controls into the tables,
    // set the pulse animation's speed and sized the focus memory of the system pages;
    // the transactions took the user name when they were created.

    switch (StartupPath) {
    case TStartupPath::PickPort:
        if (!Session->Link().OpenChosenPort(Dialogs())) {
            ExitApp();
            return;
        }
        // The instrument on the chosen port is asked who it is, as a scanned one was, so
        // that a known model gets its own channel tabs, caption and banner; one that does
        // not answer, or names no model the program knows, starts as "Unknown" with 12
        // channels. The terminal starts empty, as after the scan.
        InstrumentSearch::IdentifyChosenPort(*Session);
        ResponseList->clear();
        break;
    case TStartupPath::Demo:
        EnterDemoMode();
        break;
    case TStartupPath::Discovery:
        if (!FindInstrument()) {
            // Devices that exist but were refused: why, and what to do, before the question.
            if (Search.PortsRefused())
                Dialogs().Information(Search.Report());
            const auto answer =
                Dialogs().Question(NoDeviceText, {OperatorDialogs::Yes, OperatorDialogs::No},
                                   {OperatorDialogs::Yes, OperatorDialogs::No});
            if (answer == OperatorDialogs::Yes) {
                RestartApp();
                return;
            }
            if (LeftShiftHeld && LeftShiftHeld()) {
                EnterDemoMode();
            } else {
                ExitApp();
                return;
            }
        }
        break;
    }

    // The log file is named after this moment, once the scan is over.
    Session->PrepareStart();
    if (LogSwitch)
        ToggleLoggingState();
    FLogSwitchApplied = true;
    LaunchTimer->start();
    // From now on every reply wait dispatches window messages and a time-out asks the
    // operator (through the session's reply-missing policy).
    Session->Link().StartTransactions();
}

void TMainForm::EnterDemoMode()
{
    Dialogs().Information(QStringLiteral("Entering Demo Mode"));
    Session->EnterDemoMode();
}

bool TMainForm::FindInstrument()
{
    Search = InstrumentSearch();
    if (!Search.Run(*Session))
        return false;
    ResponseList->clear();
    return true;
}

void TMainForm::LaunchTimerTimer()
{
    LaunchTimer->stop();
    Session->Launch();
}

void TMainForm::EndRun()
{
    // Given up for good: a reply wait under way ends at once, and the transactions the
    // interrupted call chain still starts return at once without touching the line.
    Session->Terminate();
    LaunchTimer->stop();
    if (MessageForm)
        MessageForm->close();
    // Never shown when the end was decided during start-up.
    hide();
    // Ends the message loop and every reply wait's local loop once it runs; before it
    // runs this does nothing, and the program entry sees Terminating() instead.
    QCoreApplication::quit();
}

void TMainForm::RestartApp()
{
    if (Terminating() || Session->Queue().Finishing())
        return;
    // As at the exit: changes still queued go out first, and the new instance starts
    // once they have; the ones that cannot go out are counted.
    FRestartWhenFinished = true;
    if (!SendQueueFirst())
        EndProgram(Session->DemoMode() ? 0 : int(Session->Queue().Lines().size()));
}

QStringList TMainForm::RestartArguments() const
{
    QStringList arguments = ProgramOptions;
    // A restart is asked for when the instrument is lost, which is when a log is wanted:
    // it goes on if it is on now. The switch itself counts until the start-up applied it
    // ("No device found. Try to reconnect?" comes before that).
    if (FLogSwitchApplied ? Session->Link().LoggingEnabled() : LogSwitch)
        arguments << QStringLiteral("-log");
    return arguments;
}

void TMainForm::ExitApp()
{
    if (Terminating() || Session->Queue().Finishing())
        return;
    // Changes still queued go out before the program ends; the task tick that sends
    // them ends it (a reply wait, a drain or a poll may be under way further up the
    // call stack). An instrument that stops answering then is given up at its first
    // time-out without a question. Nothing is sent once the port was given up (a "No"
    // to the lost-communication question) or is gone, nor in demonstration mode.
    if (!SendQueueFirst())
        EndProgram(Session->DemoMode() ? 0 : int(Session->Queue().Lines().size()));
}

bool TMainForm::SendQueueFirst()
{
    if (!Session->FinishQueue())
        return false;
    if (MessageForm) {
        MessageForm->MessageLabel->setText(QStringLiteral("Sending queued commands"));
        MessageForm->show();
    }
    return true;
}

void TMainForm::EndProgram(int notSent)
{
    Session->StopTimers();
    if (MessageForm)
        MessageForm->close();
    // Nothing more can go out: the lines still queued are named, as the end's drain names
    // the ones it could not send.
    if (notSent > 0)
        Dialogs().Information(
            NotSentText(DropQueued(Session->Queue(), QStringLiteral("the program ended"))));
    if (Terminating())
        return;
    if (FRestartWhenFinished) {
        // The new instance opens the port again: it must be free before that one starts.
        Session->Link().Release();
        QThread::msleep(RestartPauseMs);
        (FInstanceLauncher ? FInstanceLauncher : OpenOwnExecutable)(RestartArguments());
        EndRun();
        return;
    }
    Session->Link().Close();
    EndRun();
    QCoreApplication::processEvents();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    // While queued commands are sent before the end, the window stays.
    if (Terminating())
        event->accept();
    else
        event->ignore();
}

void TMainForm::FormClose()
{
    ExitApp();
}

void TMainForm::Exit1Click()
{
    ExitApp();
}

void TMainForm::RestartMenuClick()
{
    RestartApp();
}

SessionLink::TReplyMissingAnswer TMainForm::ReplyMissing(const TLinkFault &)
{
    // A poll's question never comes over another dialog either (see PortLost): the poll
    // takes the missing reply as unread, and a later poll asks once the dialog is closed.
    if (Session->Poll().StatusPollRunning() && QApplication::activeModalWidget())
        return SessionLink::AskLater;
    const auto button =
        Dialogs().Question(QStringLiteral("Communications lost. Restart?"),
                           {OperatorDialogs::Yes, OperatorDialogs::No, OperatorDialogs::Ignore},
                           {OperatorDialogs::Yes, OperatorDialogs::No});
    switch (button) {
    case OperatorDialogs::Ignore:
        return SessionLink::IgnoreMissingReply;
    case OperatorDialogs::Yes:
        return SessionLink::RestartProgram;
    default:
        return SessionLink::EndProgram;
    }
}

void TMainForm::LinkAbandoned(bool restart)
{
    if (restart)
        RestartApp();
    else
        ExitApp();
}

void TMainForm::ToggleLoggingState()
{
    // The menu item follows the log's state through the session's LoggingStateChanged.
    Session->Link().ToggleLogging();
}

void TMainForm::EnableLoggingMenuClick()
{
    ToggleLoggingState();
    EnableLoggingMenu->setChecked(Session->Link().LoggingEnabled());
}

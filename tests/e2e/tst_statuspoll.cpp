// The status poll and the Run/Stop button against the emulator: the button's caption and
// the pulse animation, the shot counter, a vanished port and demonstration mode.

#include "ControlPanel.h"
#include "SessionInternals.h"
#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "ui/main/TPageControl.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

// Qt Test end-to-end tests drive the window's status poll and Run/Stop button against the emulator
// through ControlPanel, which starts a panel and records every line the emulator receives. Each
// test takes ReceivedCount() as a mark and compares ReceivedFrom(mark) with the lines expected
// after it. Most tests switch the status timer off after Start() and call StatusTimerTimer() or
// ProcessTasks() themselves, so the order of the exchanges is fixed. FInitLines, measured once
// before the other slots run, lets the emulator fail right after initialization. The display is
// compared as a RunDisplay.
class tst_statuspoll : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runAndStop();
    void pollFollowsTheInstrument_data();
    void pollFollowsTheInstrument();
    void unreadableReplyKeepsTheRunState_data();
    void unreadableReplyKeepsTheRunState();
    void readbackShowsTheRunState_data();
    void readbackShowsTheRunState();
    void shotCounter_data();
    void shotCounter();
    void portVanishesWhileIdle_data();
    void portVanishesWhileIdle();
    void portVanishedBeforeATransaction();
    void lostPortQuestionWaitsForAnOpenDialog();
    void silentInstrumentQuestionWaitsForAnOpenDialog();
    void demoModeEndsThePoll();

private:
    // Zero until initTestCase sets it; the unplug and silent tests pass it as the emulator's line
    // count, so the device fails on the first line after start-up.
    int FInitLines = 0; // lines the start-up and first initialization send (462K-6)
};

namespace {
// The run state as the window shows it.
struct RunDisplay
{
    // The Run/Stop button's text.
    QString caption;
    // True only when the pulse animation is both visible within the form and its movie is playing;
    // a visible but stopped movie counts as still.
    bool animated;
    // The defaulted comparison lets QCOMPARE take two RunDisplay values directly.
    bool operator==(const RunDisplay &) const = default;
};
// Reads the display from the widgets rather than from the session, so a test sees what the
// operator would see.
RunDisplay Shown(const TMainForm &form)
{
    return {form.RunStopbtn->text(),
            form.PulseAnimate->isVisibleTo(&form) && form.PulseMovie->state() == QMovie::Running};
}
// Gives QCOMPARE a readable value on a mismatch, e.g. "Stop (animated)" against "Run (still)".
char *toString(const RunDisplay &d)
{
    return QTest::toString(d.caption + (d.animated ? " (animated)" : " (still)"));
}
} // namespace

// Qt Test runs this before every other slot, so FInitLines is set before any test reads it.
void tst_statuspoll::initTestCase()
{
    ControlPanel c;
    QVERIFY(c.Start());
    FInitLines = c.ReceivedCount();
    // Guards against a start that sent almost nothing, which would make the unplug counts
    // meaningless.
    QVERIFY(FInitLines > 10);
}

void tst_statuspoll::runAndStop()
{
    ControlPanel c;
    QVERIFY(c.Start());
    // The poll is off so that only the click's lines arrive after the mark.
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    const int mark = c.ReceivedCount();

    // The run state changes once the instrument confirmed the line, not before.
    QTest::mouseClick(c.Form.RunStopbtn, Qt::LeftButton);
    // The click only queues the command; the caption keeps its old value until the reply is
    // handled.
    QCOMPARE(Shown(c.Form), (RunDisplay{"Run", false})); // nothing is sent yet
    QVERIFY(!c.Form.Session->Mirrors().SystemRunning);
    QVERIFY(c.ReceivedFrom(mark).isEmpty());
    QVERIFY(c.Form.Session->Queue().TaskTickActive());
    // The queued task is sent from a 5 ms timer, which the QTRY checks below wait for.
    QCOMPARE(TimerOf(c.Form.Session, "TaskTimer")->interval(), 5);
    QTRY_COMPARE(c.ReceivedFrom(mark), QStringList{":PULS0:STAT ON"});
    QTRY_COMPARE(Shown(c.Form), (RunDisplay{"Stop", true}));
    QVERIFY(c.Form.Session->Mirrors().SystemRunning);

    QTest::mouseClick(c.Form.RunStopbtn, Qt::LeftButton);
    // The second click also changes nothing yet: the display stays on Stop until OFF is confirmed.
    QCOMPARE(Shown(c.Form), (RunDisplay{"Stop", true}));
    QTRY_COMPARE(c.ReceivedFrom(mark), (QStringList{":PULS0:STAT ON", ":PULS0:STAT OFF"}));
    QTRY_COMPARE(Shown(c.Form), (RunDisplay{"Run", false}));
    QVERIFY(!c.Form.Session->Mirrors().SystemRunning);

    // the instrument agrees: the polls that follow change nothing
    c.Form.Session->Poll().StatusTimerTimer();
    QCOMPARE(Shown(c.Form), (RunDisplay{"Run", false}));
    // The last received line is the poll's query, so the manual poll did ask the instrument.
    QCOMPARE(c.ReceivedFrom(mark).last(), QString(":PULS0:STAT?"));
}

void tst_statuspoll::pollFollowsTheInstrument_data()
{
    QTest::addColumn<bool>("instrumentRuns");
    QTest::addColumn<bool>("knownRunning");
    QTest::addColumn<QString>("caption"); // "-": left as it was

    QTest::newRow("running, known running: nothing rewritten") << true << true << "-";
    QTest::newRow("running, known stopped: Stop") << true << false << "Stop";
    QTest::newRow("stopped, known running: Run") << false << true << "Run";
    QTest::newRow("stopped, known stopped: Run rewritten") << false << false << "Run";
}

void tst_statuspoll::pollFollowsTheInstrument()
{
    QFETCH(bool, instrumentRuns);
    QFETCH(bool, knownRunning);
    QFETCH(QString, caption);
    ControlPanel c;
    QVERIFY(c.Start());
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    // Sent through the queue, bypassing the button, so the instrument runs without the window
    // knowing it.
    if (instrumentRuns) {
        c.Form.Session->Queue().QueuedCommandToPort(":PULS0:STAT ON");
        c.Form.Session->Queue().ProcessTasks();
    }
    // A display that no poll would write, to see whether one did.
    c.Form.Session->SetRunState(knownRunning);
    // A caption no poll writes; if it survives, the poll left the display alone.
    c.Form.RunStopbtn->setText("untouched");
    c.Form.PulseAnimate->setVisible(knownRunning);
    if (knownRunning)
        c.Form.PulseMovie->start();
    const int mark = c.ReceivedCount();

    c.Form.Session->Poll().SetStatusTimerEnabled(true);
    QTRY_COMPARE(c.ReceivedFrom(mark), QStringList{":PULS0:STAT?"});
    // Waits until the reply has been handled, not merely sent, before comparing the display.
    QTRY_VERIFY(!c.Form.Session->Poll().StatusPollRunning());
    QVERIFY(c.Form.Session->Poll().StatusPollActive()); // the poll goes on

    // "-" keeps "untouched", still animated since that row is known running; "Stop" is expected
    // animated and "Run" still. The last row shows a stopped state is rewritten even when already
    // known.
    const RunDisplay expected =
        caption == "-" ? RunDisplay{"untouched", true} : RunDisplay{caption, caption == "Stop"};
    QCOMPARE(Shown(c.Form), expected);
    QCOMPARE(c.Form.Session->Mirrors().SystemRunning, instrumentRuns);
}

void tst_statuspoll::unreadableReplyKeepsTheRunState_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("knownRunning");
    QTest::newRow("error reply, known running") << "ERR -113, undefined header" << true;
    QTest::newRow("empty reply, known running") << "" << true;
    QTest::newRow("garbled reply, known stopped") << "#?" << false;
}

void tst_statuspoll::unreadableReplyKeepsTheRunState()
{
    QFETCH(QString, reply);
    QFETCH(bool, knownRunning);
    ControlPanel c;
    // --reply overrides the emulator's answer to the status query with the row's text.
    QVERIFY(c.Start({"--model", "462K-6", "--reply", ":PULS0:STAT?=" + reply}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    if (knownRunning) {
        QTest::mouseClick(c.Form.RunStopbtn, Qt::LeftButton);
        c.Form.Session->Queue().ProcessTasks();
    }
    const RunDisplay before = Shown(c.Form);
    QCOMPARE(before.caption, QString(knownRunning ? "Stop" : "Run"));
    // If the poll took the reply as "stopped", it would overwrite this text with "Run".
    c.Form.RunStopbtn->setText("untouched"); // a stopped state would be rewritten
    const int mark = c.ReceivedCount();

    c.Form.Session->Poll().StatusTimerTimer();
    QCOMPARE(c.ReceivedFrom(mark), QStringList{":PULS0:STAT?"});
    // Both caption and animation are as they were before the poll, so an unreadable reply changes
    // neither.
    QCOMPARE(Shown(c.Form), (RunDisplay{"untouched", knownRunning}));
    QCOMPARE(c.Form.Session->Mirrors().SystemRunning, knownRunning);
    QVERIFY(c.Form.Session->Poll().StatusPollActive()); // the poll goes on
    QVERIFY(c.P.Dialogs.warnings.isEmpty());
}

void tst_statuspoll::readbackShowsTheRunState_data()
{
    // What makes the instrument run while the window shows it stopped, then the read-back
    // that sees it running, before any poll could.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("readback");

    QTest::newRow("settings file whose system record starts the output")
        << "*CFG 0 1 0.001000000 NORM 1 1 1 1" << "restore";
    QTest::newRow("bin recall while the output runs") << ":PULS0:STAT ON" << "recall";
    QTest::newRow("Refresh while the output runs") << ":PULS0:STAT ON" << "refresh";
}

void tst_statuspoll::readbackShowsTheRunState()
{
    QFETCH(QString, line);
    QFETCH(QString, readback);
    ControlPanel c;
    QVERIFY(c.Start());
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    QCOMPARE(Shown(c.Form), (RunDisplay{"Run", false}));

    // Sent straight to the port, so the window's state is not updated and still shows Run.
    CommOf(c.Form.Session)->CommandToPort(line.toLatin1());
    if (readback == "restore") {
        c.Form.Session->Readback().Initialize(); // the read-back that follows a replay
    } else {
        if (readback == "recall")
            c.Form.findChild<QAction *>("BinRestore1")->trigger();
        else
            c.Form.RefreshMenu->trigger();
        c.Form.Session->Queue().ProcessTasks();
    }
    // Off again before comparing, so the state checked is the one the read-back wrote, not a
    // poll's.
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    // The read-back alone switched the display to the running state.
    QCOMPARE(Shown(c.Form), (RunDisplay{"Stop", true}));
    QVERIFY(c.Form.Session->Mirrors().SystemRunning);

    // the button stops what runs
    const int mark = c.ReceivedCount();
    QTest::mouseClick(c.Form.RunStopbtn, Qt::LeftButton);
    // The button now acts on the state the read-back found and sends OFF.
    QTRY_COMPARE(c.ReceivedFrom(mark), QStringList{":PULS0:STAT OFF"});
}

void tst_statuspoll::shotCounter_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("label");
    QTest::newRow("first page: not asked") << 0 << "12"
                                           << "Count: ----";
    QTest::newRow("second page: not asked") << 1 << "12"
                                            << "Count: ----";
    QTest::newRow("third page") << 2 << "12"
                                << "Count:         12";
    QTest::newRow("2^32 - 1") << 2 << "4294967295"
                              << "Count: 4294967295";
    QTest::newRow("2^32 + 5 modulo 2^32") << 2 << "4294967301"
                                          << "Count:          5";
}

void tst_statuspoll::shotCounter()
{
    QFETCH(int, page);
    QFETCH(QString, count);
    QFETCH(QString, label);
    ControlPanel c;
    QVERIFY(c.Start({"--model", "462K-6", "--shot-count", count}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    // Only the page at index 2 makes the poll ask for the count; the other pages show dashes.
    c.Form.SystemPageControl->SetActivePageIndex(page);
    const int mark = c.ReceivedCount();
    c.Form.Session->Poll().StatusTimerTimer();
    const QStringList expected =
        page == 2 ? QStringList{":PULS0:STAT?", ":COUN:PULS?"} : QStringList{":PULS0:STAT?"};
    QCOMPARE(c.ReceivedFrom(mark), expected);
    // The count is right-aligned in ten characters: "12" becomes eight spaces then "12".
    // 4294967301 is 2^32 + 5 and shows as 5, so the value is taken modulo 2^32.
    QCOMPARE(c.Form.ShotCountlbl->text(), label);
}

void tst_statuspoll::portVanishesWhileIdle_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("Yes restarts") << true;
    QTest::newRow("No exits") << false;
}

void tst_statuspoll::portVanishesWhileIdle()
{
    QFETCH(bool, restart);
    ControlPanel c;
    // the device is pulled right after the first initialization
    QVERIFY(c.Start({"--model", "462K-6", "--unplug-after", QString::number(FInitLines)}));
    c.P.Dialogs.answers = {restart ? OperatorDialogs::Yes : OperatorDialogs::No};
    QVERIFY(c.Form.Session->Poll().StatusPollActive());

    // The running status poll finds the port gone and asks the question; no call here triggers it.
    QTRY_VERIFY_WITH_TIMEOUT(c.Form.Terminating(), 5000);
    QCOMPARE(c.P.Dialogs.warnings.size(), 1);
    QCOMPARE(c.P.Dialogs.warnings[0].text, QString("Port no longer available, restart?"));
    QCOMPARE(c.P.Dialogs.warnings[0].buttons,
             (QList<OperatorDialogs::Button>{OperatorDialogs::Yes, OperatorDialogs::No}));
    QCOMPARE(c.Launches, restart ? 1 : 0);
    QVERIFY(!c.Form.Session->Poll().StatusPollActive());
    // Not a single poll line reached the emulator: the missing port was noticed before sending.
    QCOMPARE(c.ReceivedCount(), FInitLines); // the poll found no port to ask
    QVERIFY(c.P.Errors.Texts.isEmpty());
}

void tst_statuspoll::portVanishedBeforeATransaction()
{
    ControlPanel c;
    QVERIFY(c.Start({"--model", "462K-6", "--unplug-after", QString::number(FInitLines)}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    // Lets the emulator remove the port while the panel does nothing.
    QTest::qWait(200); // the panel idles while the device goes
    c.P.Dialogs.answers = {OperatorDialogs::Yes};

    // Refresh: the re-initialization's first query finds the port gone.
    c.Form.Session->Queue().RequestRefresh();
    c.Form.Session->Queue().ProcessTasks();

    QCOMPARE(c.P.Dialogs.warnings.size(), 1);
    // A transaction reports lost communication, unlike the idle poll's "Port no longer available"
    // question.
    QCOMPARE(c.P.Dialogs.warnings[0].text, QString("Communications lost. Restart?"));
    QVERIFY(c.Form.Terminating());
    QCOMPARE(c.Launches, 1);
    QVERIFY2(c.P.Errors.Texts.isEmpty(), qPrintable(c.P.Errors.Texts.join('\n')));
}

void tst_statuspoll::lostPortQuestionWaitsForAnOpenDialog()
{
    ControlPanel c;
    QVERIFY(c.Start({"--model", "462K-6", "--unplug-after", QString::number(FInitLines)}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    QTest::qWait(200); // the device goes

    // A file dialog or a message box is open: a key typed there must not answer the
    // poll's question.
    QDialog other(&c.Form);
    // Application-modal, like a file dialog or message box the operator has open.
    other.setWindowModality(Qt::ApplicationModal);
    other.show();
    // Two polls while the dialog is open: neither may ask the question.
    for (int poll = 0; poll < 2; ++poll)
        c.Form.Session->Poll().StatusTimerTimer();
    QVERIFY(c.P.Dialogs.warnings.isEmpty());
    QVERIFY(!c.Form.Terminating());
    // The poll stays active so it can ask once the dialog is gone.
    QVERIFY(c.Form.Session->Poll().StatusPollActive()); // it asks later

    other.close();
    c.P.Dialogs.answers = {OperatorDialogs::No};
    // The next timed poll after the dialog closes asks, and No ends the run.
    QTRY_VERIFY_WITH_TIMEOUT(c.Form.Terminating(), 3000); // the next poll
    QCOMPARE(c.P.Dialogs.warnings.size(), 1);
    QCOMPARE(c.P.Dialogs.warnings[0].text, QString("Port no longer available, restart?"));
    QCOMPARE(c.Launches, 0);
}

void tst_statuspoll::silentInstrumentQuestionWaitsForAnOpenDialog()
{
    ControlPanel c;
    // One line more than start-up is answered: the Run click's ON, then silence.
    QVERIFY(c.Start({"--model", "462K-6", "--silent-after", QString::number(FInitLines + 1)}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    // Shortens the reply wait so each silent poll times out in 200 ms.
    PortOf(c.Form.Session)->SetResponseTime(200);
    QTest::mouseClick(c.Form.RunStopbtn, Qt::LeftButton);
    c.Form.Session->Queue().ProcessTasks(); // the last line answered

    QDialog other(&c.Form);
    other.setWindowModality(Qt::ApplicationModal);
    other.show();
    for (int poll = 0; poll < 2; ++poll)
        c.Form.Session->Poll().StatusTimerTimer();
    QVERIFY(c.P.Dialogs.warnings.isEmpty());
    QVERIFY(!c.Form.Terminating());
    QVERIFY(c.Form.Session->Poll().StatusPollActive()); // it asks later
    // While the question waits, the run state set by the answered ON line is kept.
    QCOMPARE(Shown(c.Form), (RunDisplay{"Stop", true}));

    other.close();
    c.P.Dialogs.answers = {OperatorDialogs::No};
    QTRY_VERIFY_WITH_TIMEOUT(c.Form.Terminating(), 3000); // the next poll
    QCOMPARE(c.P.Dialogs.warnings.size(), 1);
    QCOMPARE(c.P.Dialogs.warnings[0].text, QString("Communications lost. Restart?"));
    QCOMPARE(c.Launches, 0);
}

void tst_statuspoll::demoModeEndsThePoll()
{
    ControlPanel c;
    c.Form.StartupPath = TStartupPath::Demo;
    c.Form.FormCreate();
    // Starts the readback and the poll as the launch timer would.
    c.Form.LaunchTimerTimer();
    QVERIFY(c.Form.Session->Poll().StatusPollActive());
    // In demonstration mode the poll switches itself off within three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!c.Form.Session->Poll().StatusPollActive(), 3000);
    // A further wait confirms the poll does not start again.
    QTest::qWait(1500);
    QVERIFY(!c.Form.Session->Poll().StatusPollActive());
    QVERIFY(!c.Form.Session->Poll().StatusPollRunning());
    QVERIFY(!PortOf(c.Form.Session)->Opened());
    QCOMPARE(c.P.Dialogs.warnings.size(), 0);
}

QTEST_MAIN(tst_statuspoll)
#include "tst_statuspoll.moc"

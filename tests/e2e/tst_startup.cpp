// Start-up paths other than the scan, and the two ways a run ends: demonstration mode,
// the manual port choice, the log switch, restart and exit (also from inside a reply
// wait), and the program's command line.

#include "PanelFixture.h"
#include "Ser2Net.h"
#include "SessionInternals.h"
#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "ui/main/TPageControl.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSerialPort>
#include <QSettings>
#include <QTimer>
#include <QtTest>

class tst_startup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void demoMode();
    void manualChoiceCancelled();
    void manualChoiceChosen_data();
    void manualChoiceChosen();
    void manualChoiceCannotBeOpened_data();
    void manualChoiceCannotBeOpened();
    void portErrorsTheOperatorIsTold();
    void logSwitchAndExit();
    void restartFreesThePortFirst();
    void restartKeepsTheOptions_data();
    void restartKeepsTheOptions();
    void endDecidedInsideAReplyWait_data();
    void endDecidedInsideAReplyWait();
    void commandLine_data();
    void commandLine();
    void programFillsTheWindow();

private:
    QTemporaryDir FConfig;
};

void tst_startup::initTestCase()
{
    // The port choice keeps the last device server chosen: in a folder of the test's own.
    QVERIFY(FConfig.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FConfig.path());
}

void tst_startup::demoMode()
{
    PanelFixture p;
    TMainForm &form = *p.Form;
    form.StartupPath = TStartupPath::Demo;

    form.FormCreate();

    QCOMPARE(p.Dialogs.informations, QStringList{"Entering Demo Mode"});
    QVERIFY(form.Session->DemoMode());
    QVERIFY(!form.Terminating());
    QVERIFY(!PortOf(form.Session)->Opened());
    QVERIFY(!form.Session->Poll().StatusPollActive());
    QVERIFY(form.LaunchTimer->isActive());

    form.LaunchTimerTimer();

    QCOMPARE(form.windowTitle(),
             QString(" Model 7310-12  SW Version: " KT7310_VERSION " ComPort: Demo"));
    QCOMPARE(form.SerialNumberlbl->text(), QString("Serial Number: 1234"));
    QCOMPARE(form.FWVersionlbl->text(), QString("Firmware Ver: 1.00"));
    QCOMPARE(form.FPGAVersionlbl->text(), QString("FPGA Ver: 1.25"));
    QCOMPARE(form.ChPageControl->PageCount(), 1);
    QCOMPARE(form.Session->Readback().SettingsList().size(), 1);
    QVERIFY(form.Session->Readback().SettingsList()[0].startsWith("// "));
    QVERIFY(!CommOf(form.Session)->CommandsDisabled);
    QVERIFY(!PortOf(form.Session)->Opened());
    QVERIFY(!p.MessageForm.isVisible());
}

void tst_startup::manualChoiceCancelled()
{
    PanelFixture p;
    auto emulator = p.Emulator(3);
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    TMainForm &form = *p.Form;
    form.StartupPath = TStartupPath::PickPort;
    p.Dialogs.pickAnswer = -1;

    form.FormCreate();

    QCOMPARE(p.Dialogs.pickEntries, QStringList{"COM3"});
    QVERIFY(form.Terminating());
    QVERIFY(!form.isVisible());
    QVERIFY(!form.LaunchTimer->isActive());
    QVERIFY(!PortOf(form.Session)->Opened());
    QVERIFY(p.Dialogs.warnings.isEmpty());
    QVERIFY(emulator->Received().isEmpty());
}

void tst_startup::manualChoiceChosen_data()
{
    QTest::addColumn<int>("server"); // -1: the port itself, else the Ser2Net kind before it
    QTest::addColumn<QStringList>("emulator");
    QTest::addColumn<QString>("model"); // as the caption shows it after the company
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QString>("banner"); // "KT", "MRD" or none

    const QStringList kt24{"--model", "7310-24", "--serial", "4711"};
    QTest::newRow("7310-24") << -1 << kt24 << "Kalteron Model 7310-24" << 24 << 4711 << "KT";
    // Never accepted by the scan, yet known: reached this way only.
    QTest::newRow("410-6 MRD") << -1 << QStringList{"--model", "410-6", "--badge", "MRD"}
                               << "Marendale Model 410-6" << 6 << 10234 << "MRD";
    // A badge the program knows does not make a model it does not know count.
    QTest::newRow("unknown model") << -1 << QStringList{"--model", "9999-8", "--serial", "4711"}
                                   << "Unknown Model " << 12 << 0 << "";
    // Its answer comes after the wait, and before the initialization asks anything.
    QTest::newRow("identification late")
        << -1 << QStringList{"--model", "7310-24", "--reply-delay", "300", "--slow-lines", "*IDN"}
        << "Unknown Model " << 12 << 0 << "";
    QTest::newRow("tcp 7310-24") << int(Ser2Net::Raw) << kt24 << "Kalteron Model 7310-24" << 24
                                 << 4711 << "KT";
    QTest::newRow("rfc2217 7310-24") << int(Ser2Net::Rfc2217) << kt24 << "Kalteron Model 7310-24"
                                     << 24 << 4711 << "KT";
}

// The instrument on the port chosen by hand is asked once who it is: a known model gets
// its own window, anything else starts as an unknown 12-channel one.
void tst_startup::manualChoiceChosen()
{
    QFETCH(int, server);
    QFETCH(QStringList, emulator);
    QFETCH(QString, model);
    QFETCH(int, channels);
    QFETCH(int, serial);
    QFETCH(QString, banner);
    if (server >= 0 && !Ser2Net::Available())
        QSKIP("ser2net is not installed (scripts/setup installs it)");
    PanelFixture p;
    auto instrument = p.Emulator(3, emulator);
    QVERIFY2(instrument->IsReady(), qPrintable(instrument->StartError()));
    std::unique_ptr<Ser2Net> ser2net;
    struct AddressTyped : ScriptedDialogs
    {
        QString address;
        QString PickPortName(const QStringList &entries, int selected, const QStringList &tips,
                             const QString &last) override
        {
            return address.isEmpty() ? ScriptedDialogs::PickPortName(entries, selected, tips, last)
                                     : address;
        }
    } dialogs;
    dialogs.pickAnswer = 0;
    QString where = QStringLiteral("3");
    if (server >= 0) {
        ser2net = std::make_unique<Ser2Net>(Ser2Net::TKind(server),
                                            QFileInfo(p.Ports.filePath("COM3")).symLinkTarget());
        QVERIFY2(ser2net->Start(), qPrintable(ser2net->Error()));
        dialogs.address = where = ser2net->PortName();
    }
    TMainForm &form = *p.Form;
    form.SetDialogs(&dialogs);
    form.StartupPath = TStartupPath::PickPort;

    form.FormCreate();

    QVERIFY(!form.Terminating());
    QCOMPARE(PortOf(form.Session)->Location().CaptionText(), where);
    QCOMPARE(PortOf(form.Session)->Baud(), 115200);
    QVERIFY(PortOf(form.Session)->Opened());
    QVERIFY(PortOf(form.Session)->AllowEvents());
    QCOMPARE(PortOf(form.Session)->ResponseTime(), 4000u);
    QCOMPARE(instrument->Received(), QStringList{"*IDN?"});

    // The launch timer's own half second: a late answer is gone by the first question.
    QTRY_VERIFY_WITH_TIMEOUT(form.Session->Readback().SettingsList().size() > 1, 10000);

    QVERIFY(dialogs.warnings.isEmpty());
    QCOMPARE(form.Session->Readback().ReadbackFailure(), QString());
    QCOMPARE(instrument->Received().count("*IDN?"), 1);
    // A raw TCP port has no speed of ours: the server's serial line has its own.
    const QString speed = server == int(Ser2Net::Raw) ? QString() : QStringLiteral(" Baud: 115200");
    QCOMPARE(form.windowTitle(),
             model + "  SW Version: " KT7310_VERSION " ComPort: " + where + speed);
    QCOMPARE(form.SerialNumberlbl->text(), QStringLiteral("Serial Number: %1").arg(serial));
    QCOMPARE(form.Session->ChannelCount(), channels);
    QCOMPARE(form.ChPageControl->PageCount(), channels);
    QVERIFY(instrument->Received().contains(QStringLiteral("*CFG?%1?").arg(channels)));
    QVERIFY(!instrument->Received().contains(QStringLiteral("*CFG?%1?").arg(channels + 1)));
    QCOMPARE(form.KTBlueBanner->isVisibleTo(&form), banner == "KT");
    QCOMPARE(form.MRDBanner->isVisibleTo(&form), banner == "MRD");
}

void tst_startup::manualChoiceCannotBeOpened_data()
{
    QTest::addColumn<bool>("retry"); // Retry once the instrument is back, else Abort
    QTest::newRow("Abort") << false;
    QTest::newRow("Retry") << true;
}

// The port chosen is gone when it is opened: the operator is asked, as often as Retry is
// pressed.
void tst_startup::manualChoiceCannotBeOpened()
{
    QFETCH(bool, retry);
    PanelFixture p;
    std::unique_ptr<TestEmulator> emulator = p.Emulator(3);
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    struct GoneOnceChosen : ScriptedDialogs
    {
        std::function<void()> onPick;
        int PickPort(const QStringList &entries, int selected, const QStringList &tips) override
        {
            const int chosen = ScriptedDialogs::PickPort(entries, selected, tips);
            onPick();
            return chosen;
        }
    } dialogs;
    dialogs.pickAnswer = 0;
    dialogs.onPick = [&] { emulator.reset(); };
    dialogs.answers = {retry ? OperatorDialogs::Retry : OperatorDialogs::Abort};
    dialogs.onWarning = [&] {
        if (retry)
            emulator = p.Emulator(3);
    };
    TMainForm &form = *p.Form;
    form.SetDialogs(&dialogs);
    form.StartupPath = TStartupPath::PickPort;

    form.FormCreate();

    QCOMPARE(dialogs.pickEntries, QStringList{"COM3"});
    QCOMPARE(dialogs.warnings.size(), 1);
    QCOMPARE(dialogs.warnings[0].text, QString("Error opening COM3: "));
    QCOMPARE(dialogs.warnings[0].buttons,
             (QList<OperatorDialogs::Button>{OperatorDialogs::Abort, OperatorDialogs::Retry}));
    QCOMPARE(PortOf(form.Session)->Opened(), retry);
    QCOMPARE(PortOf(form.Session)->Port(), 3);
}

// The serial component shows nothing itself; of its reports the window tells the operator
// of a raw read that came short only (the others are asked about where they matter).
void tst_startup::portErrorsTheOperatorIsTold()
{
    PanelFixture p;
    TMainForm &form = *p.Form;
    for (auto kind : {TKTComPort::peOpen, TKTComPort::peInUse, TKTComPort::peTimeout})
        emit PortOf(form.Session)->Error(kind, QStringLiteral("not shown"));
    emit PortOf(form.Session)->Error(TKTComPort::peRawRead, QStringLiteral("Raw read error."));
    QCOMPARE(p.Dialogs.informations, QStringList{"Raw read error."});
    QVERIFY(p.Dialogs.warnings.isEmpty());
    QVERIFY(p.Errors.Texts.isEmpty());
}

void tst_startup::logSwitchAndExit()
{
    QTemporaryDir work;
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    {
        PanelFixture p;
        TMainForm &form = *p.Form;
        form.StartupPath = TStartupPath::Demo;
        form.LogSwitch = true;

        form.FormCreate();

        QVERIFY(CommOf(form.Session)->LoggingEnabled());
        QVERIFY(form.EnableLoggingMenu->isChecked());
        const QString log = work.filePath(CommOf(form.Session)->LogFileName());
        QVERIFY2(QFile::exists(log), qPrintable(log));
        QVERIFY(CommOf(form.Session)->LogFileName().startsWith("SystemLogFile_"));

        // File Exit: timers off, port and log closed, the window gone for good.
        form.LaunchTimer->stop();
        form.Session->Poll().SetStatusTimerEnabled(true);
        TimerOf(form.Session, "TaskTimer")->start();
        form.Exit1->trigger();

        QVERIFY(form.Terminating());
        QVERIFY(!CommOf(form.Session)->LoggingEnabled());
        QVERIFY(!form.EnableLoggingMenu->isChecked());
        QVERIFY(!form.Session->Poll().StatusPollActive());
        QVERIFY(!form.Session->Queue().TaskTickActive());
        QVERIFY(!PortOf(form.Session)->Opened());
        QVERIFY(!form.isVisible());
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("System Communication Log File "));
    }
    QVERIFY(QDir::setCurrent(previousDir));
}

void tst_startup::restartFreesThePortFirst()
{
    PanelFixture p;
    auto emulator = p.Emulator(1);
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    TMainForm &form = *p.Form;
    form.FormCreate();
    QVERIFY(PortOf(form.Session)->Opened());

    // What the new instance will do first: open the same port.
    auto newInstanceOpens = [&] {
        QSerialPort other(p.Ports.filePath("COM1"));
        const bool opened = other.open(QIODevice::ReadWrite);
        other.close();
        return opened;
    };
    QVERIFY2(!newInstanceOpens(), "the port is held exclusively while the panel runs");

    bool openedByNewInstance = false;
    int launches = 0;
    form.SetInstanceLauncher([&](const QStringList &) {
        ++launches;
        openedByNewInstance = newInstanceOpens();
        return true;
    });
    form.RestartMenu->trigger();

    QCOMPARE(launches, 1);
    QVERIFY(openedByNewInstance);
    QVERIFY(form.Terminating());
    QVERIFY(!form.LaunchTimer->isActive());
    QVERIFY(!form.isVisible());
}

void tst_startup::restartKeepsTheOptions_data()
{
    QTest::addColumn<bool>("logSwitch");
    QTest::addColumn<QStringList>("options"); // given besides -log (from the command line)
    QTest::addColumn<QString>("how");         // "menu": demonstration mode, then File Restart
                                              // App; "no device": Yes to "No device found"
    QTest::addColumn<bool>("toggleLog");      // the menu's log switch used once before
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("-log") << true << QStringList{} << "menu" << false << QStringList{"-log"};
    QTest::newRow("-log, no device found: before the log is on")
        << true << QStringList{} << "no device" << false << QStringList{"-log"};
    QTest::newRow("-log, then switched off")
        << true << QStringList{} << "menu" << true << QStringList{};
    QTest::newRow("switched on from the menu")
        << false << QStringList{} << "menu" << true << QStringList{"-log"};
    QTest::newRow("nothing given")
        << false << QStringList{} << "no device" << false << QStringList{};
    QTest::newRow("--demo and -log")
        << true << QStringList{"--demo"} << "menu" << false << QStringList{"--demo", "-log"};
}

void tst_startup::restartKeepsTheOptions()
{
    QFETCH(bool, logSwitch);
    QFETCH(QStringList, options);
    QFETCH(QString, how);
    QFETCH(bool, toggleLog);
    QFETCH(QStringList, arguments);
    QTemporaryDir work; // where the log goes
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QStringList launched{"<not launched>"};
    {
        PanelFixture p; // no instrument at all
        TMainForm &form = *p.Form;
        form.SetInstanceLauncher([&](const QStringList &a) {
            launched = a;
            return true;
        });
        form.LogSwitch = logSwitch;
        form.ProgramOptions = options;
        form.StartupPath = how == "menu" ? TStartupPath::Demo : TStartupPath::Discovery;
        p.Dialogs.answers = {OperatorDialogs::Yes}; // to "No device found. Try to reconnect?"
        form.FormCreate();
        if (how == "menu") {
            QVERIFY(!form.Terminating());
            if (toggleLog)
                form.EnableLoggingMenu->trigger();
            form.RestartMenu->trigger();
        }
        QVERIFY(form.Terminating());
    }
    QVERIFY(QDir::setCurrent(previousDir));
    QCOMPARE(launched, arguments);
}

void tst_startup::endDecidedInsideAReplyWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("restart");
    QTest::newRow("No to the lost-communication question") << "timeout" << false;
    QTest::newRow("Yes to the lost-communication question") << "timeout" << true;
    QTest::newRow("File Exit while a reply is awaited") << "menu" << false;
    QTest::newRow("File Restart App while a reply is awaited") << "menu" << true;
}

void tst_startup::endDecidedInsideAReplyWait()
{
    QFETCH(QString, how);
    QFETCH(bool, restart);
    PanelFixture p;
    // The instrument stops answering in the middle of the channel records, or answers
    // slowly enough for the operator to choose a menu item during a wait (after the two
    // identification answers of the scan, which come at once).
    auto emulator = p.Emulator(
        1, how == "timeout"
               ? QStringList{"--model", "7310-36", "--silent-after", "20"}
               : QStringList{"--model", "7310-36", "--reply-delay", "150", "--slow-after", "2"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    int launches = 0;
    TMainForm &form = *p.Form;
    form.SetInstanceLauncher([&](const QStringList &) {
        ++launches;
        return true;
    });
    form.FormCreate();
    QVERIFY(!form.Terminating());
    PortOf(form.Session)->SetResponseTime(300);
    p.Dialogs.answers = {restart ? OperatorDialogs::Yes : OperatorDialogs::No};
    int sentAtTheEnd = -1;
    QString awaited; // the line whose reply is awaited when the end is decided
    if (how == "menu") {
        PortOf(form.Session)->SetResponseTime(2000);
        QTimer::singleShot(1000, &form, [&] {
            awaited = QString::fromLatin1(CommOf(form.Session)->LastCommand);
            sentAtTheEnd = emulator->Received().size();
            (restart ? form.RestartMenu : form.Exit1)->trigger();
        });
    }

    form.LaunchTimerTimer();

    // Nothing more goes out once the end is decided, no error is reported for the
    // records left unread, and the status poll stays off.
    if (how == "timeout") {
        QCOMPARE(p.Dialogs.warnings.size(), 1);
        QCOMPARE(p.Dialogs.warnings[0].text, QString("Communications lost. Restart?"));
        sentAtTheEnd = 21;
    } else {
        QVERIFY(p.Dialogs.warnings.isEmpty());
        QVERIFY2(sentAtTheEnd > 2 && sentAtTheEnd < 12 + 36,
                 qPrintable(QString::number(sentAtTheEnd)));
    }
    QTest::qWait(300);
    const QStringList received = emulator->Received();
    if (how == "menu") {
        // The awaited line may reach the emulator's transcript only after the decision
        // was taken; it must be the last line, and nothing may follow it.
        QVERIFY(received.size() == sentAtTheEnd || received.size() == sentAtTheEnd + 1);
        QCOMPARE(received.last(), awaited);
    } else {
        QCOMPARE(received.size(), sentAtTheEnd);
    }
    QVERIFY(p.Errors.Texts.isEmpty());
    QVERIFY(form.Terminating());
    QCOMPARE(launches, restart ? 1 : 0);
    QVERIFY(!form.Session->Poll().StatusPollActive());
    QVERIFY(!PortOf(form.Session)->Opened());
    QVERIFY(!p.MessageForm.isVisible());
    QVERIFY(!form.isVisible());
}

void tst_startup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "KT7310_GUI " KT7310_VERSION "\n"
                               << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: KT7310_GUI"
                            << "";
    QTest::newRow("help wins over an unknown option")
        << QStringList{"--bogus", "--help"} << 0 << "Usage: KT7310_GUI"
        << "";
}

void tst_startup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // Answered without a display: help and version before any window exists.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start(KT7310_GUI_PATH, arguments);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.contains(err), qPrintable(stdErr));
}

void tst_startup::programFillsTheWindow()
{
    // The program itself: entry, scan, window, message loop, launch timer, readback.
    QTemporaryDir ports;
    QTemporaryDir work;
    TestEmulator emulator(ports.path(), 2, {"--model", "7310-6", "--baud", "57600"});
    QVERIFY2(emulator.IsReady(), qPrintable(emulator.StartError()));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KT7310_PORT_DIR", ports.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work.path());
    // An argument the program does not know is reported and the program starts anyway.
    program.start(KT7310_GUI_PATH, {"/LOG", "--bogus"});
    QVERIFY(program.waitForStarted(5000));

    auto filled = [&] {
        const auto exchanges = emulator.Exchanges();
        return !exchanges.isEmpty() && exchanges.last().first == "*CFG?6?" &&
               !exchanges.last().second.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(filled(), 20000);
    QCOMPARE(program.state(), QProcess::Running);
    const QStringList received = emulator.Received();
    QCOMPARE(received.first(), QString("*IDN?"));
    QCOMPARE(received.size(), 5 + 12 + 6);
    // Two unanswered at 115200, two at 57600 and, after those, the confirming third.
    QCOMPARE(received.filter("*IDN?").size(), 5);

    // The log switch: every line of the readback is in the log.
    const QStringList logs = QDir(work.path()).entryList({"SystemLogFile_*.txt"});
    QCOMPARE(logs.size(), 1);
    QFile log(work.filePath(logs.first()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.startsWith("System Communication Log File "));
    QVERIFY(text.contains("Sent    ("));
    QVERIFY2(text.contains("): *CFG?6?"), text.constData());

    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardError())
                .contains("KT7310_GUI: ignoring unrecognized option '--bogus'\n"));
}

QTEST_MAIN(tst_startup)
#include "tst_startup.moc"

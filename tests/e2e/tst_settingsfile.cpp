// The settings file against the emulator: a saved file restores the instrument's whole
// state; what a restore sends for the files operators actually have (demo mode, comments
// only, empty, byte-order marks, a larger model's file), and the failures.

#include "ControlPanel.h"
#include "SessionInternals.h"
#include "comm/Communication.h"
#include "protocol/CommandScript.h"
#include "ui/main/TMessageForm.h"
#include "ui/main/TResponseList.h"
#include <QPushButton>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QStringEncoder>
#include <QTemporaryDir>

class tst_settingsfile : public QObject
{
    Q_OBJECT

    QTemporaryDir work; // the working folder and the files
    QString startDir;

    // Joins a name onto the temporary folder without checking that it exists, so it also builds
    // the paths the failure tests need, such as "gone.txt" or "no/such/folder/settings.txt".
    QString path(const QString &name) const { return QDir(work.path()).filePath(name); }
    // Returns the written file's name, or an empty string if the open fails or fewer bytes than
    // given were written; callers check isEmpty before use. An empty byte array writes 0 bytes,
    // which equals its size, so the "empty" row still gets a file.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return f.fileName();
    }

private slots:
    // Makes the temporary folder the current one; roundTripRestoresTheWholeState expects the save
    // dialog to open in this folder, and relative names written by the tests land here.
    void initTestCase()
    {
        startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
    }
    // Puts back the folder saved in startDir so the switch does not outlast the run.
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void roundTripRestoresTheWholeState();
    void restores_data();
    void restores();
    void largerModelsFile();
    void unreadableAndUnwritableFiles();
    void refreshDuringReplay();
    void restoreChosenDuringAnInitialization();
    void demoModeSavesTheDateLine();
    void failedReadbackEndsTheSave();
    void restoreWhoseReadbackFails();
    void restoreWhoseInstrumentVanishes();
    void longReplayShowsProgressAndCancels();
};

namespace {
// No byte-order mark is written by a default QStringEncoder, so the UTF-16 row adds FF FE itself
// and the file holds exactly one mark.
QByteArray Utf16(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// What a restore sent before its re-initialization (which begins with the system record).
QStringList ReplayedLines(const ControlPanel &c, int mark)
{
    // Everything received since mark, cut at the first system-record query. For example, received
    // [":SYST:AUT 1", "*CFG? 0?", ...] gives [":SYST:AUT 1"].
    QStringList sent = c.ReceivedFrom(mark);
    const qsizetype reinit = sent.indexOf("*CFG? 0?");
    // Without a re-initialization the result is a single placeholder line rather than an empty
    // list, so a comparison against an expected list of lines fails visibly instead of passing by
    // accident.
    return reinit < 0 ? QStringList{"<no re-initialization>"} : sent.mid(0, reinit);
}

// Records whether the progress window showed the loading text while a replay ran.
struct ProgressWatch
{
    QTimer Timer;
    bool SawLoading = false;
    explicit ProgressWatch(TMessageForm &form)
    {
        // SawLoading only ever turns true through |=: one pass that finds the window visible with
        // the loading text is enough, and the window closing afterwards does not clear it. The
        // watch is declared after the panel in each test, so it is destroyed before the form it
        // reads.
        QObject::connect(&Timer, &QTimer::timeout, [this, &form] {
            SawLoading |= form.isVisible() &&
                          form.MessageLabel->text() == QLatin1String("Loading. Please wait...");
        });
        // An interval of 0 fires on each pass of the event loop, so the check keeps running while
        // the restore spins the loop.
        Timer.start(0);
    }
};
} // namespace

void tst_settingsfile::roundTripRestoresTheWholeState()
{
    ControlPanel c;
    QVERIFY(c.Start({"--model", "7310-12"}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    // a state away from the factory defaults
    for (const char *line : {":PULS2:DEL 0.00000100000", ":PULS5:WIDT 0.00000200000",
                                ":SYST:AUT 1", ":PULS0:PER 0.000200000"})
        c.Form.Session->Queue().QueuedCommandToPort(line);
    // Sends the four queued lines before the save, so the saved state differs from the factory
    // one.
    c.Form.Session->Queue().ProcessTasks();

    QString dialogTitle;
    QString suffix;
    QStringList filters;
    QString folder;
    bool save = false;
    bool asksBeforeReplacing = true;
    // The hook copies the dialog's settings into locals while the dialog exists; they are checked
    // after SaveToFile1Click returns.
    c.P.Dialogs.onChooseFile = [&](QObject *object) {
        auto *dialog = qobject_cast<QFileDialog *>(object);
        QVERIFY(dialog);
        dialogTitle = dialog->windowTitle();
        suffix = dialog->defaultSuffix();
        filters = dialog->nameFilters();
        folder = dialog->directory().absolutePath();
        save = dialog->acceptMode() == QFileDialog::AcceptSave;
        asksBeforeReplacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    };
    // An existing file with other content: the save must replace it without an overwrite question,
    // which asksBeforeReplacing and the byte comparison below both check.
    QVERIFY(!writeFile("state.txt", "an earlier file, replaced without a question").isEmpty());
    c.P.Dialogs.fileAnswers = {path("state.txt")};
    const int beforeSave = c.ReceivedCount();
    c.Form.SaveToFile1Click();
    QCOMPARE(dialogTitle, QString("Save system parameters"));
    QCOMPARE(suffix, QString("txt"));
    QCOMPARE(filters, QStringList{"Text file (*.txt)"});
    QCOMPARE(folder, QDir(work.path()).absolutePath());
    QVERIFY(save);
    QVERIFY(!asksBeforeReplacing);
    // a fresh initialization ran first, without the progress window
    QVERIFY(c.ReceivedFrom(beforeSave).contains("*CFG?12?"));
    QVERIFY(!c.P.MessageForm.isVisible());

    QFile file(path("state.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file is the settings list joined with CRLF, with a final CRLF, in Latin-1.
    QCOMPARE(bytes, (c.Form.Session->Readback().SettingsList().join("\r\n") + "\r\n").toLatin1());
    const QStringList saved = c.Form.Session->Readback().SettingsList();
    // 16 fixed lines plus one per channel: the 12-channel model gives 28, and the default model's
    // tests expect 16 + 6 = 22.
    QCOMPARE(saved.size(), 16 + 12);
    QCOMPARE(c.P.Dialogs.informations,
             QStringList{"Settings saved to " + QDir::toNativeSeparators(path("state.txt")) + "."});
    c.P.Dialogs.informations.clear();

    // the instrument back at its factory settings
    c.Form.Session->Queue().QueuedCommandToPort("*RST");
    c.Form.Session->Queue().ProcessTasks();
    c.Form.RefreshMenuClick();
    c.Form.Session->Queue().ProcessTasks();
    // The first line is skipped in both comparisons; demoModeSavesTheDateLine shows it is a "//"
    // date line, which differs between read-backs.
    QVERIFY(c.Form.Session->Readback().SettingsList().mid(1) != saved.mid(1));

    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    ProgressWatch progress(c.P.MessageForm);
    c.P.Dialogs.fileAnswers = {path("state.txt")};
    const int mark = c.ReceivedCount();
    c.Form.RestoreSettingsFromFile1Click();
    QCOMPARE(c.P.Dialogs.informations, QStringList{"Settings loaded."});
    QVERIFY(progress.SawLoading);
    QVERIFY(!c.P.MessageForm.isVisible());
    // every command line of the file, unchanged and in order, then the full read-back
    QStringList commands;
    // Lines holding "//" are comments and are not sent, so only the remaining lines are expected,
    // in file order.
    for (const QString &line : saved)
        if (!line.contains("//"))
            commands << line;
    QCOMPARE(ReplayedLines(c, mark), commands);
    QVERIFY(c.ReceivedFrom(mark).contains("*CFG?12?"));
    // the instrument's whole state as it was saved
    QCOMPARE(c.Form.Session->Readback().SettingsList().mid(1), saved.mid(1));
    QVERIFY(c.P.Errors.Texts.isEmpty());
}

void tst_settingsfile::restores_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("messages");
    // restores replaces the "*" placeholder with the file's native path before comparing.
    QTest::addColumn<QString>("error"); // "\"*\"" stands for the file's path, quoted
    QTest::addColumn<bool>("progress");
    const QStringList loaded{"Settings loaded."};
    const QString noCommand = "The file \"*\" holds no command line: nothing was sent.";
    QTest::newRow("saved in demo mode")
        << QByteArray("// 12/10/2026,14:03:07\r\n") << QStringList() << QStringList() << noCommand
        << false;
    QTest::newRow("comments only")
        << QByteArray("// one\r\n  // two\r\n") << QStringList() << QStringList() << noCommand
        << false;
    QTest::newRow("empty") << QByteArray() << QStringList() << QStringList() << noCommand
                           << false;
    // A command line with a trailing comment is dropped as a whole, not cut at "//": only
    // ":SYST:AUT 1" goes out.
    QTest::newRow("trailing comment")
        << QByteArray(":PULS1:DEL 0.00000100000 // 1 us\r\n:SYST:AUT 1\r\n")
        << QStringList{":SYST:AUT 1"} << loaded << QString() << true;
    // Lines that are empty or hold only spaces are skipped, and LF-only line ends are accepted
    // like CRLF.
    QTest::newRow("blank lines and LF ends, not sent")
        << QByteArray(":SYST:AUT 1\n\n  \n:SYST:AUT 0\n\n")
        << QStringList{":SYST:AUT 1", ":SYST:AUT 0"} << loaded << QString() << true;
    // Lines go out exactly as written, in lower case and long forms, and the read-back still
    // confirms them.
    QTest::newRow("lower case and long forms, confirmed by their meaning")
        << QByteArray(":syst:aut 1\r\n:pulse1:state on\r\n:syst:sync ch1\r\n")
        << QStringList{":syst:aut 1", ":pulse1:state on", ":syst:sync ch1"} << loaded << QString()
        << true;
    // "*SAV 3" is sent but cannot be matched against any read-back setting, so an error replaces
    // "Settings loaded." while both lines still go out.
    QTest::newRow("a line the read-back cannot confirm is told")
        << QByteArray(":SYST:AUT 1\r\n*SAV 3\r\n") << QStringList{":SYST:AUT 1", "*SAV 3"}
        << QStringList()
        << "The read-back does not confirm the file in 1 place:\n"
           "line 2: \"*SAV 3\" cannot be confirmed: the read-back reports no such setting"
        << true;
    // Starting the output does not fail the load; it adds a second line to the loaded message
    // naming the line.
    QTest::newRow("a line that starts the output is told")
        << QByteArray(":SYST:AUT 0\r\n:PULS0:STAT ON\r\n")
        << QStringList{":SYST:AUT 0", ":PULS0:STAT ON"}
        << QStringList{"Settings loaded.\nLine 2 (\":PULS0:STAT ON\") started the output."}
        << QString() << true;
    QTest::newRow("binary junk, refused before anything is sent")
        << QByteArray::fromHex("7f454c46020101000000000000000000") + "\n:SYST:AUT 1\n\x01\x02\n"
        << QStringList() << QStringList()
        << "The file \"*\" is not a settings file: lines 1 and 3 are not printable text. "
           "Nothing was sent."
        << false;
    // The UTF-8 mark is stripped and the non-ASCII comment is decoded, so the command line still
    // matches.
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF// \xC2\xB5s\r\n:SYST:AUT 1\r\n")
                               << QStringList{":SYST:AUT 1"} << loaded << QString() << true;
    QTest::newRow("UTF-16 BOM") << QByteArray("\xFF\xFE") +
                                       Utf16(QString::fromUtf8("// \u00B5s\r\n:SYST:AUT 1\r\n"),
                                             QStringConverter::Utf16LE)
                                << QStringList{":SYST:AUT 1"} << loaded << QString() << true;
}

void tst_settingsfile::restores()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, messages);
    QFETCH(QString, error);
    QFETCH(bool, progress);
    ControlPanel c;
    QVERIFY(c.Start());
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    const QString file = writeFile("restore.txt", bytes);
    QVERIFY(!file.isEmpty());
    c.P.Dialogs.fileAnswers = {file};
    ProgressWatch watch(c.P.MessageForm);
    const int mark = c.ReceivedCount();
    c.Form.RestoreSettingsFromFile1Click();
    // a file without command lines sends nothing and reads nothing back
    QCOMPARE(sent.isEmpty() ? c.ReceivedFrom(mark) : ReplayedLines(c, mark), sent);
    QCOMPARE(c.P.Dialogs.informations, messages);
    QCOMPARE(c.P.Errors.Texts, error.isEmpty() ? QStringList()
                                               : QStringList{QString(error).replace(
                                                     "\"*\"", '"' + QDir::toNativeSeparators(file) + '"')});
    QCOMPARE(watch.SawLoading, progress);
    QVERIFY(!c.P.MessageForm.isVisible());
    // the settings list is the instrument's again
    QCOMPARE(c.Form.Session->Readback().SettingsList().size(), 16 + 6);

    // cancelled: nothing loaded, sent or shown
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    const int again = c.ReceivedCount();
    // fileAnswers was used up by the first click, and with no answer left the dialog acts as
    // cancelled, as the cancelled save in unreadableAndUnwritableFiles also relies on.
    c.Form.RestoreSettingsFromFile1Click();
    QCOMPARE(c.ReceivedFrom(again), QStringList());
    QCOMPARE(c.P.Dialogs.informations, messages);
}

void tst_settingsfile::largerModelsFile()
{
    ControlPanel c;
    QVERIFY(c.Start({"--model", "7310-12"}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    // a 36-channel model's file: its channel records 13 to 36 and a setting of channel 20
    QStringList lines = c.Form.Session->Readback().SettingsList();
    // section(' ', 2) keeps everything from the third space-separated field on, so "*CFG 12 a b c"
    // gives "a b c"; that tail is reused to build records 13 to 36.
    const QString record12 = lines.last().section(' ', 2);
    for (int n = 13; n <= 36; ++n)
        lines << QString("*CFG %1 %2").arg(n).arg(record12);
    lines << ":pulse20:delay 0";
    QCOMPARE(CommandScript::Write(path("36.txt"), lines), QString());

    // The operator is told before anything is sent, and may cancel.
    c.P.Dialogs.answers = {OperatorDialogs::Cancel};
    c.P.Dialogs.fileAnswers = {path("36.txt")};
    int mark = c.ReceivedCount();
    c.Form.RestoreSettingsFromFile1Click();
    QCOMPARE(c.ReceivedFrom(mark), QStringList());
    QCOMPARE(c.P.Dialogs.warnings.size(), 1);
    QCOMPARE(c.P.Dialogs.warnings[0].text,
             QString("The file \"%1\" was made for more channels than this instrument's 12: 25 "
                     "lines (lines 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40 and 13 more) "
                     "set channels it does not have.\n\nSend the file without them?")
                 .arg(QDir::toNativeSeparators(path("36.txt"))));
    QCOMPARE(c.P.Dialogs.warnings[0].buttons,
             (QList<OperatorDialogs::Button>{OperatorDialogs::Yes, OperatorDialogs::Cancel}));
    QCOMPARE(c.P.Dialogs.informations, QStringList());
    QCOMPARE(c.P.Errors.Texts, QStringList());

    // Sent without them: the instrument takes the rest, and the load is clean.
    c.P.Dialogs.answers = {OperatorDialogs::Yes};
    c.P.Dialogs.fileAnswers = {path("36.txt")};
    mark = c.ReceivedCount();
    c.Form.RestoreSettingsFromFile1Click();
    const QStringList replayed = ReplayedLines(c, mark);
    QCOMPARE(replayed.size(), 11 + 12);
    // The last replayed line is channel 12's record, so records 13 to 36 and the channel-20 line
    // were left out.
    QCOMPARE(replayed.last(), QString("*CFG 12 ") + record12);
    QCOMPARE(c.P.Errors.Texts, QStringList());
    QCOMPARE(c.P.Dialogs.informations, QStringList{"Settings loaded."});
}

void tst_settingsfile::unreadableAndUnwritableFiles()
{
    ControlPanel c;
    QVERIFY(c.Start());
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    const QStringList before = c.Form.Session->Readback().SettingsList();

    // a folder where a file was expected, and a file that vanished
    QVERIFY(QDir(work.path()).mkpath("folder.txt"));
    for (const char *name : {"folder.txt", "gone.txt"}) {
        c.P.Errors.Texts.clear();
        c.P.Dialogs.fileAnswers = {path(name)};
        const int mark = c.ReceivedCount();
        c.Form.RestoreSettingsFromFile1Click();
        QCOMPARE(c.P.Errors.Texts.size(), 1);
        QVERIFY2(c.P.Errors.Texts[0].contains(QDir::toNativeSeparators(path(name))),
                 qPrintable(c.P.Errors.Texts[0]));
        QCOMPARE(c.ReceivedFrom(mark), QStringList());
        QVERIFY(c.P.Dialogs.informations.isEmpty());
        // A failed open leaves the read-back list as it was before, and nothing is sent.
        QCOMPARE(c.Form.Session->Readback().SettingsList(), before);
        QVERIFY(!c.P.MessageForm.isVisible());
    }

    // a save into a folder that does not exist: the error names the file
    c.P.Errors.Texts.clear();
    const QString nowhere = path("no/such/folder/settings.txt");
    c.P.Dialogs.fileAnswers = {nowhere};
    c.Form.SaveToFile1Click();
    QCOMPARE(c.P.Errors.Texts.size(), 1);
    QVERIFY(c.P.Errors.Texts[0].contains(QDir::toNativeSeparators(nowhere)));
    // The save's error leaves no file behind, and no folders are created for it.
    QVERIFY(!QFile::exists(nowhere));

    // cancelled save
    c.P.Dialogs.informations.clear();
    // No file answer is queued, so this save is cancelled.
    c.Form.SaveToFile1Click();
    QCOMPARE(c.P.Dialogs.informations, QStringList{"Save to file was cancelled"});

    // and the program goes on
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    const int mark = c.ReceivedCount();
    // After the failures the queue still sends a plain command.
    c.Form.Session->Queue().QueuedCommandToPort(":SYST:AUT 0");
    c.Form.Session->Queue().ProcessTasks();
    QCOMPARE(c.ReceivedFrom(mark), QStringList{":SYST:AUT 0"});
}

void tst_settingsfile::refreshDuringReplay()
{
    ControlPanel c;
    QVERIFY(c.Start());
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    QStringList lines{"// replayed whatever happens meanwhile"};
    for (int i = 1; i <= 16; ++i)
        lines << QString(":PULS1:DEL 0.%1").arg(i * 100, 11, 10, QChar('0'));
    QCOMPARE(CommandScript::Write(path("long.txt"), lines), QString());
    c.P.Dialogs.fileAnswers = {path("long.txt")};
    // Drains the start's pending tasks so that the restore and the Refresh are the only work left.
    c.Form.Session->Queue().ProcessTasks(); // nothing left over from the start
    QVERIFY(!c.Form.Session->Queue().ReinitializePending());
    // the operator clicks Refresh once a few lines are out (seen by the instrument, so
    // whatever the machine's speed)
    const int mark = c.ReceivedCount();
    QTimer refresh;
    // Polls every 5 ms and fires the Refresh once three more lines have reached the emulator. It
    // stops itself first, so exactly one Refresh happens.
    connect(&refresh, &QTimer::timeout, &c.Form, [&] {
        if (c.ReceivedCount() < mark + 3)
            return;
        refresh.stop();
        c.Form.RefreshMenu->trigger();
    });
    refresh.start(5);
    c.Form.RestoreSettingsFromFile1Click();

    const QStringList received = c.ReceivedFrom(mark);
    // two initializations: the Refresh inside the replay, then the restore's own
    QVERIFY2(received.count("*CFG? 0?") == 2, qPrintable(received.join(" | ")));
    const qsizetype refreshAt = received.indexOf("*CFG? 0?");
    const qsizetype lastLineAt = received.indexOf(lines.last());
    // The Refresh's system query comes before the file's last line, so it happened in the middle
    // of the replay.
    QVERIFY(refreshAt > 0 && refreshAt < lastLineAt);
    // every line of the file went out once and in order, the Refresh's queries between
    QStringList replayed;
    for (const QString &line : received)
        if (line.startsWith(":PULS1:DEL "))
            replayed << line;
    // Keeping only the file's own lines shows that none was dropped or repeated around the
    // Refresh.
    QCOMPARE(replayed, lines.mid(1));
    QCOMPARE(c.P.Dialogs.informations, QStringList{"Settings loaded."});
    QCOMPARE(c.Form.Session->Readback().SettingsList().size(), 16 + 6);
    QVERIFY(!c.Form.Session->Queue().ReinitializePending());
}

void tst_settingsfile::restoreChosenDuringAnInitialization()
{
    ControlPanel c;
    QVERIFY(c.Start());
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    QCOMPARE(CommandScript::Write(path("two.txt"), {":SYST:AUT 1", ":SYST:AUT 0"}), QString());
    c.P.Dialogs.fileAnswers = {path("two.txt")};
    // chosen from the menu while a Refresh waits for a reply: run there, its lines would be
    // dropped as the port is busy; it starts once the Refresh is over
    bool chosenInside = false;
    QTimer menu;
    menu.setSingleShot(true);
    // Fires once, 60 ms into the Refresh's ProcessTasks. chosenInside records whether a task was
    // running at that moment, and the test requires that it was.
    connect(&menu, &QTimer::timeout, &c.Form, [&] {
        chosenInside = c.Form.Session->Queue().TaskRunning();
        c.Form.RestoreSettingsFromFile1->trigger();
    });
    menu.start(60);
    const int mark = c.ReceivedCount();
    c.Form.RefreshMenuClick();
    c.Form.Session->Queue().ProcessTasks();
    QVERIFY(chosenInside);
    // Right after the Refresh ends, the deferred restore has not finished yet; QTRY then waits up
    // to 10 s for it.
    QVERIFY(c.P.Dialogs.informations.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(c.P.Dialogs.informations, QStringList{"Settings loaded."}, 10000);
    const QStringList sent = c.ReceivedFrom(mark);
    const qsizetype replayAt = sent.indexOf(":SYST:AUT 1");
    // "*CFG?6?" belongs to the Refresh's read-back on the default model; the file's two lines
    // follow it, and then the restore's own system query.
    QVERIFY(replayAt > sent.indexOf("*CFG?6?")); // after the Refresh's read-back
    QCOMPARE(sent.mid(replayAt, 3), (QStringList{":SYST:AUT 1", ":SYST:AUT 0", "*CFG? 0?"}));
}

void tst_settingsfile::demoModeSavesTheDateLine()
{
    PanelFixture p;
    p.Form->StartupPath = TStartupPath::Demo;
    // The demo start is driven by hand on a bare fixture rather than through ControlPanel::Start.
    p.Form->FormCreate();
    p.Form->LaunchTimerTimer();
    QVERIFY(p.Form->Session->DemoMode());
    p.Dialogs.fileAnswers = {path("demo.txt")};
    p.Form->SaveToFile1Click();
    QVERIFY(p.Errors.Texts.isEmpty());
    // the date line alone
    QFile file(path("demo.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Exactly one line: it starts with "// ", contains a comma and ends with CRLF.
    QVERIFY2(QRegularExpression("^// [^\r\n]+,[^\r\n]+\r\n$")
                 .match(QString::fromLatin1(bytes))
                 .hasMatch(),
             bytes.constData());
}

namespace {
// The error expected when the forced reply "garbage" answers "*CFG?3?"; the failure tests below
// check for it word for word.
const QString Garbled = "The reply to \"*CFG?3?\" cannot be read: \"garbage\" "
                        "('' is not a valid integer value).";

// What the window says about its values: the marker in the caption and the line in
// System Information.
bool ShowsIncomplete(TMainForm &form, const QString &why)
{
    // Both the caption suffix and the label are required; isVisibleTo judges the label relative to
    // the form, so it holds even when the form is not shown on screen.
    return form.windowTitle().endsWith("  - VALUES INCOMPLETE: " + why) &&
           form.ReadbackIncompletelbl->isVisibleTo(&form);
}
} // namespace

void tst_settingsfile::failedReadbackEndsTheSave()
{
    ControlPanel c;
    QVERIFY(c.Start({"--model", "462K-6", "--reply", "*CFG?3?=garbage"}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    QCOMPARE(c.P.Errors.Texts, QStringList{Garbled}); // the start's read-back
    QVERIFY(ShowsIncomplete(c.Form, "\"*CFG?3?\" could not be read"));

    // an earlier good file stays as it was; no dialog is offered
    const QString file = writeFile("rig.txt", "*CFG 0 0 0.001000000 NORM 1 1 1 1\r\n");
    QVERIFY(!file.isEmpty());
    c.P.Errors.Texts.clear();
    c.P.Dialogs.fileAnswers = {file};
    c.Form.SaveToFile1Click();
    // The failed start read-back ends the save before any file dialog opens, and the earlier file
    // keeps its bytes.
    QCOMPARE(c.P.Dialogs.fileDialogs, 0);
    QCOMPARE(c.P.Errors.Texts, QStringList{Garbled + " The settings were not saved."});
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("*CFG 0 0 0.001000000 NORM 1 1 1 1\r\n"));
    QVERIFY(c.P.Dialogs.informations.isEmpty());
    // The refused save leaves commands enabled for what follows.
    QVERIFY(!CommOf(c.Form.Session)->CommandsDisabled);
}

void tst_settingsfile::restoreWhoseReadbackFails()
{
    ControlPanel c;
    QVERIFY(c.Start({"--model", "462K-6", "--reply", "*CFG?3?=garbage"}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    c.P.Errors.Texts.clear();
    QCOMPARE(CommandScript::Write(path("two.txt"), {"// rig", ":SYST:AUT 1", ":SYST:AUT 0"}),
             QString());
    c.P.Dialogs.fileAnswers = {path("two.txt")};
    c.Form.RestoreSettingsFromFile1Click();
    // not "Settings loaded.": what went out, and which record could not be read
    QVERIFY(c.P.Dialogs.informations.isEmpty());
    QCOMPARE(c.P.Errors.Texts,
             QStringList{"2 of the file's 2 command lines were sent. " + Garbled});
    QVERIFY(!c.P.MessageForm.isVisible());
    QVERIFY(ShowsIncomplete(c.Form, "\"*CFG?3?\" could not be read"));
}

void tst_settingsfile::restoreWhoseInstrumentVanishes()
{
    int startLines = 0;
    {
        // A reference panel in its own scope counts the lines a plain start sends, and is
        // destroyed before the measured panel starts.
        ControlPanel reference;
        QVERIFY(reference.Start());
        startLines = reference.ReceivedCount();
    }
    ControlPanel c;
    // The emulator stops answering 3 lines after the start, so only the first 3 of the file's 10
    // lines arrive.
    QVERIFY(c.Start({"--model", "462K-6", "--unplug-after", QString::number(startLines + 3)}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    QCOMPARE(c.ReceivedCount(), startLines);
    QVERIFY(!ShowsIncomplete(c.Form, "the instrument no longer answers"));
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QString(":SYST:AUT %1").arg(i % 2);
    QCOMPARE(CommandScript::Write(path("ten.txt"), lines), QString());
    c.P.Dialogs.fileAnswers = {path("ten.txt")};
    // Ignore is the answer to the single warning about the lost instrument.
    c.P.Dialogs.answers = {OperatorDialogs::Ignore};
    c.Form.RestoreSettingsFromFile1Click();

    // one question, one count of what did not go out, no "Settings loaded.", no read-back
    QCOMPARE(c.P.Dialogs.warnings.size(), 1);
    QCOMPARE(c.P.Dialogs.informations.size(), 1);
    // The exact count of unsent lines is not fixed, only the wording of the message.
    QVERIFY2(QRegularExpression("^[0-9]+ commands were not sent\\.$")
                 .match(c.P.Dialogs.informations[0])
                 .hasMatch(),
             qPrintable(c.P.Dialogs.informations[0]));
    QVERIFY(c.P.Errors.Texts.isEmpty());
    QVERIFY(!c.P.MessageForm.isVisible());
    QVERIFY(ShowsIncomplete(c.Form, "the instrument no longer answers"));
    // The file's lines alternate 0 and 1; exactly its first three were received, and no read-back
    // followed them.
    QCOMPARE(c.ReceivedFrom(startLines), lines.mid(0, 3));
}

void tst_settingsfile::longReplayShowsProgressAndCancels()
{
    ControlPanel c;
    QVERIFY(c.Start());
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    QStringList lines{"// a long file"};
    for (int i = 0; i < 60; ++i)
        lines << QString(":SYST:AUT %1").arg(i % 2);
    QCOMPARE(CommandScript::Write(path("long.txt"), lines), QString());
    c.P.Dialogs.fileAnswers = {path("long.txt")};

    // the operator reads the progress and clicks Cancel once a few lines are out
    QStringList progress;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &c.Form, [&] {
        TMessageForm &m = c.P.MessageForm;
        if (!m.isVisible() || !m.CancelButton->isVisible())
            return;
        if (progress.isEmpty() || progress.last() != m.ProgressLabel->text())
            progress << m.ProgressLabel->text();
        if (m.ProgressLabel->text() == "line 8 of 61") {
            watch.stop();
            QTest::mouseClick(m.CancelButton, Qt::LeftButton);
        }
    });
    watch.start(0);
    const int mark = c.ReceivedCount();
    c.Form.RestoreSettingsFromFile1Click();

    QVERIFY2(progress.contains("line 2 of 61"), qPrintable(progress.join(" | ")));
    QVERIFY(progress.contains("line 8 of 61"));
    // the lines up to the cancel, then the read-back still follows
    // (the click lands in the reply wait of the next line or in the pause before it)
    const QStringList sent = ReplayedLines(c, mark);
    QVERIFY2(sent.size() >= 7 && sent.size() <= 8, qPrintable(sent.join(" | ")));
    // Whatever was sent is an unbroken prefix of the file's command lines.
    QCOMPARE(sent, lines.mid(1, sent.size()));
    // The read-back still runs after a cancel.
    QVERIFY(c.ReceivedFrom(mark).contains("*CFG?6?"));
    QCOMPARE(c.P.Dialogs.informations,
             QStringList{QString("Loading was cancelled: %1 of the file's 60 command lines "
                                 "were sent.")
                             .arg(sent.size())});
    QVERIFY(!c.P.MessageForm.isVisible());
    // the progress window is the plain one again
    QVERIFY(!c.P.MessageForm.CancelButton->isVisibleTo(&c.P.MessageForm));
    // Besides hiding Cancel, the progress window is left disabled.
    QVERIFY(!c.P.MessageForm.isEnabled());
}

QTEST_MAIN(tst_settingsfile)
#include "tst_settingsfile.moc"

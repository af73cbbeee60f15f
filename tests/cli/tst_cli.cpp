// kt7310 end to end: the real program against the emulator over a pseudo-terminal.
// What reaches the wire is read from the emulator's transcript.

#include "PanelFixture.h"
#include "Ser2Net.h"
#include "comm/TKTComPort.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// Each slot starts the real kt7310 binary as a separate process. Most slots first set up emulated
// instruments through PanelFixture, then judge the run by the exit code, the standard streams and
// the emulator's transcript.
class tst_cli : public QObject
{
    Q_OBJECT
private slots:
    void findBehindSilentPort();
    void foundWhileKeptFromReading_data();
    void foundWhileKeptFromReading();
    void noInstrument_data();
    void noInstrument();
    void noInstrumentNamesAPortInUse();
    void badArguments_data();
    void badArguments();
    void helpPerCommand();
    void saveMatchesTheWindow();
    void loadVerify();
    void verifyConfirmsEveryLine_data();
    void verifyConfirmsEveryLine();
    void unreadableReply_data();
    void unreadableReply();
    void saveToFullDisk();
    void interruptedLoad();
    void forScripts_data();
    void forScripts();
    void unreadableFile();
    void logThatCannotBeWritten();
    void logsNeverOverwrite();
    void linesOnTheWire();
    void networkPorts_data();
    void networkPorts();
    void lostCommunication_data();
    void lostCommunication();
    void settingByName_data();
    void settingByName();
    void settingsList();
    void instrumentRefuses_data();
    void instrumentRefuses();
};

namespace {
// One finished run of the program; Code keeps -1 when the run did not end normally.
struct Result
{
    int Code = -1;
    QString Out;
    QStringList Errors; // the lines on standard error
};

// Waits up to 60 s for the process. On a time-out it kills the process and returns an empty Result
// with Code -1, so a hung run fails the comparisons instead of blocking the suite. A crash also
// gives -1. Standard error is split on '\n' with empty pieces dropped, so the trailing newline
// adds no empty entry and a silent run gives an empty list.
Result Finished(QProcess &process)
{
    Result r;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.Errors =
        QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return r;
}

// childSetup runs in the child before kt7310 starts.
Result Kt7310(const QStringList &arguments, const QString &workingDir = QString(),
              const std::function<void()> &childSetup = {})
{
    // Starts kt7310 with the given arguments and an optional working folder, then waits for it
    // through Finished.
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // The modifier runs in the forked child before the program image replaces it, so limits and
    // signal settings it makes apply only to kt7310.
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    process.start(QStringLiteral(KT7310_CLI_PATH), arguments);
    return Finished(process);
}

// removeAll drops every "*IDN?", not just the first, so the result counts only what was sent after
// the instrument search.
QStringList WithoutIdentification(const QStringList &received)
{
    QStringList lines = received;
    lines.removeAll(QStringLiteral("*IDN?"));
    return lines;
}

// The lines that set something: neither a query nor the identification.
QStringList Commands(const QStringList &received)
{
    // Any line ending in '?' counts as a query, so "*IDN?" and read-back lines such as "*CFG? 0?"
    // are dropped too. Only setting lines are left.
    QStringList lines;
    for (const QString &line : received)
        if (!line.endsWith(u'?'))
            lines << line;
    return lines;
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file's lines; every line must end in CR LF.
QStringList SettingsFileLines(const QString &path)
{
    // If the text does not end in CR LF, or a line holds a lone CR or LF, a one-item marker list
    // is returned instead. Comparisons then fail with a readable reason.
    const QByteArray bytes = FileBytes(path);
    if (!bytes.endsWith("\r\n"))
        return {QStringLiteral("<no CR LF at the end>")};
    // Splitting "a\r\nb\r\n" gives "a", "b" and an empty last piece. The ending check above
    // guarantees that last piece is empty, and the next line removes it.
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    for (const QString &line : lines)
        if (line.contains(u'\n') || line.contains(u'\r'))
            return {QStringLiteral("<a line end other than CR LF>")};
    return lines;
}

// True only when the file opens and every byte is written in one call.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes each line as Latin-1 followed by CR LF, the line ending that SettingsFileLines requires.
bool WriteLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines)
        file.write(line.toLatin1() + "\r\n");
    return true;
}
} // namespace

// COM2 never answers and COM5 answers only at 19200. The scan must pass the silent port, find the
// instrument, and print one line on standard output with nothing on standard error.
void tst_cli::findBehindSilentPort()
{
    PanelFixture p;
    auto silent = p.Emulator(2, {"--silent"});
    auto instrument = p.Emulator(5, {"--baud", "19200", "--model", "462K-24", "--serial", "777"});
    QVERIFY2(silent->IsReady(), qPrintable(silent->StartError()));
    QVERIFY2(instrument->IsReady(), qPrintable(instrument->StartError()));

    const Result r = Kt7310({"find"});
    QCOMPARE(r.Code, 0);
    QCOMPARE(r.Out, QString("COM5 19200 baud: Kalteron 462K-24, serial number 777, firmware 2.04, "
                            "FPGA 1.12\n"));
    QVERIFY2(r.Errors.isEmpty(), qPrintable(r.Errors.join('\n')));
    // The window's scan, but a question answered in time is not asked again: both
    // questions at each of the six speeds on the silent port, and at 115200, 57600 and
    // 38400 before the instrument answered its first question at 19200; after the
    // unanswered ones that answer is confirmed by one more.
    QCOMPARE(silent->Received(), QStringList(QList<QString>(12, "*IDN?")));
    // That is 2 questions at each of 3 speeds, then 1 answered and 1 confirming: 6 + 1 + 1 = 8.
    QCOMPARE(instrument->Received(), QStringList(QList<QString>(8, "*IDN?")));

    // At the port and speed given: one identification, nothing more.
    const qsizetype before = instrument->Received().size();
    // With both port and speed given there is no scan. The transcript slice taken from the earlier
    // count must hold exactly one identification.
    const Result json = Kt7310({"find", "--json", "--port", "5", "--baud", "19200"});
    QCOMPARE(json.Code, 0);
    QCOMPARE(instrument->Received().mid(before), QStringList{"*IDN?"});
    const QJsonObject o = QJsonDocument::fromJson(json.Out.toUtf8()).object();
    // The port must come out as a JSON string such as "COM5", not as the number 5.
    QCOMPARE(o["port"].toVariant().typeId(), QMetaType::QString);
    QCOMPARE(o["port"].toString(), QString("COM5"));
    QCOMPARE(o["baud"].toInt(), 19200);
    QCOMPARE(o["model"].toString(), QString("462K-24"));
    QCOMPARE(o["channels"].toInt(), 24);
    QCOMPARE(o["serialNumber"].toInt(), 777);
}

// stoppedAfter is how many identification questions the emulator must have logged before the
// program is frozen.
void tst_cli::foundWhileKeptFromReading_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("stoppedAfter"); // the identification question it is stopped after
    QTest::newRow("scan, first question") << QStringList{"find"} << 1;
    QTest::newRow("port and speed, first question")
        << QStringList{"find", "--port", "1", "--baud", "115200"} << 1;
    QTest::newRow("port and speed, second question")
        << QStringList{"find", "--port", "1", "--baud", "115200"} << 2;
}

void tst_cli::foundWhileKeptFromReading()
{
    // A busy machine: the instrument answers at once, but the program is not let run
    // until well after the scan's wait for the answer has passed. The answer is in its
    // input when it goes on, and counts.
    QFETCH(QStringList, arguments);
    QFETCH(int, stoppedAfter);
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-12"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));

    QProcess process;
    process.start(QStringLiteral(KT7310_CLI_PATH), arguments);
    QVERIFY(process.waitForStarted());
    const pid_t pid = pid_t(process.processId());
    QElapsedTimer waited;
    waited.start();
    // Polls the transcript every 200 µs, for at most 20 s, until the chosen question has reached
    // the emulator. The program is then frozen with SIGSTOP while the answer waits in its input.
    while (emulator->Received().size() < stoppedAfter && waited.elapsed() < 20000)
        QThread::usleep(200);
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QThread::msleep(400); // four times the scan's wait
    // SIGCONT resumes it. By then its wait for the answer has long expired, yet the answer already
    // in the input must still be taken as found.
    QCOMPARE(::kill(pid, SIGCONT), 0);
    const Result r = Finished(process);
    QVERIFY2(r.Code == 0, qPrintable(r.Errors.join('\n')));
    // 115200 is where the scan and the explicit speed both ask first, so the instrument must be
    // reported at that speed.
    QVERIFY2(r.Out.startsWith("COM1 115200 baud: Kalteron 7310-12"), qPrintable(r.Out));
}

// Rows of arguments and the single line expected on standard error when nothing suitable answers.
// The message gets more specific the more the user named.
void tst_cli::noInstrument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("scan") << QStringList{"status"} << "kt7310: No instrument found.";
    // The port named says what happened on it, as the device server's status does.
    QTest::newRow("silent port given")
        << QStringList{"status", "--port", "2"}
        << "kt7310: No instrument found on COM2. COM2 opens, but nothing answered at any speed.";
    QTest::newRow("wrong speed given")
        << QStringList{"find", "--port", "5", "--baud", "9600"}
        << "kt7310: No instrument found on COM5 at 9600 baud. COM5 opens, but nothing answered "
           "at 9600 baud.";
}

// Both emulators run, yet none counts as found. The test expects exit code 3, exactly the one
// error line of the row, and nothing on standard output.
void tst_cli::noInstrument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    PanelFixture p;
    auto silent = p.Emulator(2, {"--silent"});
    // Answers at 19200 only; a 410-6 is never taken by a scan.
    auto other = p.Emulator(5, {"--baud", "19200", "--model", "410-6"});
    QVERIFY(silent->IsReady() && other->IsReady());

    const Result r = Kt7310(arguments);
    QCOMPARE(r.Code, 3);
    QCOMPARE(r.Errors, QStringList{error});
    QVERIFY(r.Out.isEmpty());
}

// This process opens COM3 itself before kt7310 starts. The scan must then report the port as busy,
// not treat it as silent.
void tst_cli::noInstrumentNamesAPortInUse()
{
    PanelFixture p;
    auto emulator = p.Emulator(3, {"--baud", "19200"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    TKTComPort holder; // another program holds COM3
    holder.SetPort(3);
    QVERIFY(holder.Open());

    const Result r = Kt7310({"find"});
    QCOMPARE(r.Code, 3);
    // The first error line is the general verdict. Later lines give one entry per port, and
    // exactly one of them must name COM3 with some detail in parentheses and the in-use reason.
    QCOMPARE(r.Errors.value(0), QString("kt7310: No instrument found."));
    QVERIFY2(
        r.Errors.filter(QRegularExpression("^COM3 \\(.*\\): in use by another program$")).size() ==
            1,
        qPrintable(r.Errors.join('\n')));
    // Nothing may reach the held port's emulator: the busy port is skipped, not written to.
    QVERIFY(emulator->Received().isEmpty());
}

// Each row must be refused while the arguments are read, with no fixture or emulator needed.
void tst_cli::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"start"};
    QTest::newRow("query without a line") << QStringList{"query"};
    QTest::newRow("save without a file") << QStringList{"save"};
    QTest::newRow("load with two files") << QStringList{"load", "a.txt", "b.txt"};
    QTest::newRow("run with an argument") << QStringList{"run", "now"};
    QTest::newRow("port out of range") << QStringList{"status", "--port", "101"};
    QTest::newRow("port without a number") << QStringList{"status", "--port"};
    QTest::newRow("speed not in the table") << QStringList{"status", "--baud", "14400"};
    QTest::newRow("unknown option") << QStringList{"status", "--fast"};
    QTest::newRow("json for save") << QStringList{"save", "a.txt", "--json"};
    QTest::newRow("verify for save") << QStringList{"save", "a.txt", "--verify"};
    // Refused before anything is sent: the wire is Latin-1, one line per transaction.
    QTest::newRow("a line break in a line")
        << QStringList{"send", ":PULS1:DEL 0", ":PULS1:DEL 0\r\n:PULS2:DEL 0"};
    QTest::newRow("a line feed in a query") << QStringList{"query", ":PULS1:DEL\n:PULS2:DEL"};
    QTest::newRow("a character outside Latin-1")
        << QStringList{"send", QString::fromUtf8(":PULS1:DEL 2\u00B5s \u03A9")};
}

// The test expects exit code 2 for every refused argument list, and an empty standard output.
void tst_cli::badArguments()
{
    QFETCH(QStringList, arguments);
    const Result r = Kt7310(arguments);
    QCOMPARE(r.Code, 2);
    // One sentence on standard error, nothing else.
    QCOMPARE(r.Errors.size(), 1);
    QVERIFY2(r.Errors[0].startsWith("kt7310: ") && r.Errors[0].endsWith('.'),
             qPrintable(r.Errors[0]));
    QVERIFY(r.Out.isEmpty());
}

// Each command's own --help must succeed, start with its usage line and list the exit codes. The
// general help must also show load with its --verify option.
void tst_cli::helpPerCommand()
{
    for (const QString command :
         {"find", "query", "send", "save", "load", "run", "stop", "status"}) {
        const Result r = Kt7310({command, "--help"});
        QCOMPARE(r.Code, 0);
        QVERIFY2(r.Out.startsWith("Usage: kt7310 " + command), qPrintable(r.Out));
        QVERIFY(r.Out.contains("Exit codes:"));
    }
    const Result all = Kt7310({"--help"});
    QCOMPARE(all.Code, 0);
    QVERIFY(all.Out.contains("kt7310 load FILE [--verify]"));
}

// Loads a file of non-default settings into the instrument, reads the settings list the way the
// window does, then saves with the tool. The saved file must match the window line for line.
void tst_cli::saveMatchesTheWindow()
{
    PanelFixture p;
    auto emulator = p.Emulator(3, {"--model", "7310-6", "--baud", "38400", "--badge", "MRD"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    // Settings away from the defaults, in records and single values alike.
    QVERIFY(WriteLines(p.Ports.filePath("setup.txt"),
                       {":PULS2:DEL 0.00000125", ":PULS4:OUTP:POL INV", ":SYST:SYNC CH2", ":COUN:STAT 1",
                        ":PULS0:PER 0.002"}));
    // Loads the file into the COM3 emulator. The window and the save below then read those
    // settings back, not the defaults.
    QCOMPARE(Kt7310({"load", p.Ports.filePath("setup.txt")}).Code, 0);

    TMainForm &form = *p.Form;
    // The form is driven in the order the window itself uses: created, checked that it is not
    // shutting down, then its launch timer fired to connect and read back. Only after that is
    // Session->Readback() filled.
    form.FormCreate();
    QVERIFY(!form.Terminating());
    form.LaunchTimerTimer();
    const QStringList window = form.Session->Readback().SettingsList();
    // The window's list for this model is expected to hold 22 lines, its first line included.
    QCOMPARE(window.size(), 16 + 6);
    // The save below must be able to open the same port. While the form holds it, the tool would
    // find the port in use.
    form.ExitApp(); // frees the port

    const QString file = p.Ports.filePath("saved.txt");
    const Result r = Kt7310({"save", file});
    QCOMPARE(r.Code, 0);
    QVERIFY2(r.Errors.isEmpty(), qPrintable(r.Errors.join('\n')));
    const QStringList saved = SettingsFileLines(file);
    QCOMPARE(saved.size(), window.size());
    // The first line is a "// " header checked only by its shape, with text and a comma. It is
    // left out of the comparison, so only the settings lines must be identical.
    QVERIFY2(QRegularExpression("^// \\S.*,\\S").match(saved[0]).hasMatch(), qPrintable(saved[0]));
    QCOMPARE(saved.mid(1), window.mid(1));
    // The file loaded ":SYST:SYNC CH2", but the save must write the instrument's own spelling
    // "Ch2". What is saved comes from the read-back, not from the loaded text.
    QVERIFY(saved.contains(":SYST:SYNC Ch2"));
}

void tst_cli::loadVerify()
{
    PanelFixture p;
    const QString file = p.Ports.filePath("settings.txt");
    QString changedLine;
    {
        auto emulator = p.Emulator(4, {"--model", "7310-12"});
        QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
        QCOMPARE(Kt7310({"save", file}).Code, 0);
        // Channel 3 delayed by 2 us in the file.
        QStringList lines = SettingsFileLines(file);
        // QStringList::indexOf with a regular expression needs the whole line to match. This finds
        // the channel 3 record, which must come after the header at index 0.
        const qsizetype at = lines.indexOf(QRegularExpression("\\*CFG 3 .*"));
        QVERIFY(at > 0);
        QStringList fields = lines[at].split(' ');
        // The fourth space-separated field of the record is replaced by a 2 µs value written with
        // 11 decimals.
        fields[3] = "0.00000200000";
        lines[at] = changedLine = fields.join(' ');
        lines << "// a comment, not sent";
        QVERIFY(WriteLines(file, lines));

        // Counts what the emulator had received from the save, so the slice below holds only the
        // load's lines.
        const qsizetype savedBefore = WithoutIdentification(emulator->Received()).size();
        const Result r = Kt7310({"load", file, "--verify", "--port", "4"});
        QCOMPARE(r.Code, 0);
        QVERIFY2(r.Errors.isEmpty(), qPrintable(r.Errors.join('\n')));
        QVERIFY(r.Out.isEmpty());
        // Every line but the comments, unchanged, then the configuration read back.
        const QStringList sent = WithoutIdentification(emulator->Received()).mid(savedBefore);
        // The test expects the file's command lines to start at its sixth line. The appended
        // comment line, being last and a comment, must not be sent.
        QCOMPARE(sent.size(), 23 + 24); // the file's 23 command lines, then the read-back
        QCOMPARE(sent.mid(0, 23), lines.mid(5, 11 + 12));
        // The read-back must begin with the "*CFG? 0?" and "*CFG? 90?" queries.
        QCOMPARE(sent.mid(23, 2), QStringList({"*CFG? 0?", "*CFG? 90?"}));
    }

    // The changed record's line number as the tool prints it, counting from 1: the 0-based index
    // plus one.
    const int changedAt = int(SettingsFileLines(file).indexOf(changedLine)) + 1;
    {
        // An instrument that acknowledges the changed record but keeps its own delay.
        auto ignoring = p.Emulator(4, {"--model", "7310-12", "--reply", changedLine + "=OK"});
        QVERIFY2(ignoring->IsReady(), qPrintable(ignoring->StartError()));
        const Result r = Kt7310({"load", file, "--verify", "--port", "4"});
        // The test expects code 6 when the read-back disagrees with the file. Standard output
        // gives the file line and both values.
        QCOMPARE(r.Code, 6);
        QCOMPARE(r.Out, QString("line %1: channel 3 Delay: file 0.00000200000, instrument "
                                "0.00000000000\n")
                            .arg(changedAt));
        QCOMPARE(r.Errors,
                 QStringList{"kt7310: The read-back does not confirm the file in 1 place."});
    }

    // One that refuses it: told as refused, with or without --verify.
    auto refusing =
        p.Emulator(4, {"--model", "7310-12", "--reply", changedLine + "=ERR 3: refused"});
    QVERIFY2(refusing->IsReady(), qPrintable(refusing->StartError()));
    // The refusal must be reported the same way whether or not --verify is given, with code 9.
    for (const QStringList &verify : {QStringList{"--verify"}, QStringList{}}) {
        const Result r = Kt7310(QStringList{"load", file, "--port", "4"} + verify);
        QCOMPARE(r.Code, 9);
        // The refused line is quoted as its first 60 characters followed by "...".
        QCOMPARE(r.Out, QString("line %1: \"%2...\" answered \"ERR 3: refused\"\n")
                            .arg(changedAt)
                            .arg(changedLine.left(60)));
        QCOMPARE(r.Errors, QStringList{"kt7310: The instrument refused 1 of the file's 23 "
                                       "command lines."});
    }
}

// Rows of raw file bytes, the expected exit code, and one pattern per expected line of standard
// output.
void tst_cli::verifyConfirmsEveryLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("out"); // each line of standard output, as a pattern
    const QString notConfirmed = " cannot be confirmed: the read-back reports no such setting$";
    QTest::newRow("setting commands the instrument took")
        << QByteArray("// set by hand\r\n:PULS1:DEL 0.00000200000\r\n:PULS2:STAT ON\r\n"
                      ":SYST:AUT 1\r\n:TRIG1:LEV 1.25\r\n")
        << 0 << QStringList{};
    QTest::newRow("a setting command the instrument did not take")
        << QByteArray(":PULS1:DEL 0.00000200000\r\n:PULS1:WIDT 0.0000001x\r\n") << 9
        << QStringList{"^line 2: \":PULS1:WIDT 0.0000001x\" answered \"ERR 2: invalid argument\"$"};
    // The instrument accepts ":COUN:CL 1", but the read-back has no setting to check it against.
    // The line counts as unconfirmed, with code 6.
    QTest::newRow("a command the read-back does not report")
        << QByteArray(":SYST:AUT 1\r\n:COUN:CL 1\r\n") << 6
        << QStringList{"^line 2: \":COUN:CL 1\"" + notConfirmed};
    // As a text editor leaves it when it drops the byte-order mark: no printable text,
    // refused before anything is sent (the file's fault, code 7).
    QTest::newRow("UTF-16 without byte-order mark")
        << QByteArray(":\0P\0U\0L\0S\0001\0:\0D\0E\0L\0 \0001\0\r\0\n\0", 28) << 7
        << QStringList{};
    // Every byte value from 0 to 255 once, 256 bytes in all.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    QTest::newRow("a binary file") << binary << 7 << QStringList{};
}

void tst_cli::verifyConfirmsEveryLine()
{
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    QFETCH(QStringList, out);
    PanelFixture p;
    auto emulator = p.Emulator(2, {"--model", "7310-6"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    const QString path = p.Ports.filePath("file.txt");
    QVERIFY(WriteBytes(path, file));

    const Result r = Kt7310({"load", path, "--verify", "--port", "2"});
    // Each output line is matched against its own pattern; the patterns carry their own ^ and $
    // anchors.
    const QStringList lines = r.Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(r.Code, code);
    QVERIFY2(lines.size() == out.size(), qPrintable(r.Out));
    for (qsizetype i = 0; i < out.size(); ++i)
        QVERIFY2(QRegularExpression(out[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));
    // For code 6 the summary counts the unconfirmed places, using "place" for 1 and "places"
    // otherwise.
    if (code == 6)
        QCOMPARE(r.Errors, QStringList{QString("kt7310: The read-back does not confirm the file "
                                               "in %1 %2.")
                                           .arg(out.size())
                                           .arg(out.size() == 1 ? "place" : "places")});
    if (code == 7) {
        QCOMPARE(r.Errors.size(), 1);
        // For a file refused with code 7, the emulator may have been asked the identification and
        // other queries, but no setting line.
        QCOMPARE(Commands(emulator->Received()), QStringList{});
    }
    if (code == 9)
        QCOMPARE(r.Errors.size(), 1);
    if (code == 9)
        QVERIFY2(r.Errors[0].startsWith(QString("kt7310: The instrument refused %1 of the file's ")
                                            .arg(out.size())),
                 qPrintable(r.Errors[0]));
}

// The reply column is LINE=REPLY, where REPLY is the answer the emulator gives to exactly that
// line. The error shows the reply and why it could not be read.
void tst_cli::unreadableReply_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reply"); // LINE=REPLY
    QTest::addColumn<QString>("error");
    const QStringList save{"save", "s.txt"};
    QTest::newRow("save: a channel record")
        << save << "*CFG?3?=garbage"
        << "kt7310: The reply to \"*CFG?3?\" cannot be read: \"garbage\" ('' is not a valid "
           "integer value).";
    QTest::newRow("save: the system record")
        << save << "*CFG? 0?=1 abc NORM 1 1 1 0"
        << "kt7310: The reply to \"*CFG? 0?\" cannot be read: \"1 abc NORM 1 1 1 0\" ('abc' is "
           "not a valid floating point value).";
    QTest::newRow("save: a single number")
        << save << ":SYST:AUT?=yes"
        << "kt7310: The reply to \":SYST:AUT?\" cannot be read: \"yes\" ('yes' is not a valid "
           "integer value).";
    QTest::newRow("save: a token query answered with no token of its setting")
        << save << ":SYST:SYNC?=BOGUS"
        << "kt7310: The reply to \":SYST:SYNC?\" cannot be read: \"BOGUS\" (not one of T0, Ch1, "
           "Ch2, Ch4, Ch6, TRIG, GATE).";
    QTest::newRow("save: an off/on setting answered 7")
        << save << ":SYST:AUT?=7"
        << "kt7310: The reply to \":SYST:AUT?\" cannot be read: \"7\" (not a number from 0 to "
           "1).";
    QTest::newRow("save: a record with an unknown token")
        << save << "*CFG? 0?=0 0.001 FAST 1 1 1 0"
        << "kt7310: The reply to \"*CFG? 0?\" cannot be read: \"0 0.001 FAST 1 1 1 0\" (Mode: "
           "not one of NORM, SING, BURS, DCYC).";
    QTest::newRow("save: a record with a field too many")
        << save << "*CFG? 90?=TRIG RIS 1.5 DIS 7"
        << "kt7310: The reply to \"*CFG? 90?\" cannot be read: \"TRIG RIS 1.5 DIS 7\" (Debounce: "
           "not one of DIS, ENAB).";
    QTest::newRow("save: a record with a field missing")
        << save << "*CFG?2?=1 0.000001 0.00001 NORM 1 1 1 0 TTL NORM 5 0 DIS DIS LOW"
        << "kt7310: The reply to \"*CFG?2?\" cannot be read: \"1 0.000001 0.00001 NORM 1 1 1 0 "
           "TTL NORM 5 0 DIS DIS LOW\" (GateMode: not one of DIS, PULS, OUTP).";
    QTest::newRow("status: the run state")
        << QStringList{"status"} << ":PULS0:STAT?=garbage"
        << "kt7310: The reply to \":PULS0:STAT?\" cannot be read: \"garbage\" ('garbage' is not "
           "a valid integer value).";
    QTest::newRow("status: a run state that is no state")
        << QStringList{"status", "--json"} << ":PULS0:STAT?=7"
        << "kt7310: The reply to \":PULS0:STAT?\" cannot be read: \"7\" (not a number from 0 "
           "to 1).";
    QTest::newRow("status: the shot count")
        << QStringList{"status"} << ":COUN:PULS?=12x"
        << "kt7310: The reply to \":COUN:PULS?\" cannot be read: \"12x\" ('12x' is not a valid "
           "integer value).";
}

// The working folder is the port folder, so the relative name "s.txt" in the save rows points at
// the earlier file written here.
void tst_cli::unreadableReply()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reply);
    QFETCH(QString, error);
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-6", "--reply", reply});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    const QByteArray earlier("// an earlier file\r\n:SYST:AUT 1\r\n");
    QVERIFY(WriteBytes(p.Ports.filePath("s.txt"), earlier));

    const Result r = Kt7310(arguments, p.Ports.path());
    // The test expects code 8 for a reply that cannot be read, with exactly the row's error line.
    QCOMPARE(r.Code, 8);
    QCOMPARE(r.Errors, QStringList{error});
    QVERIFY2(r.Out.isEmpty(), qPrintable(r.Out));
    // A save that failed leaves the earlier file as it was.
    QCOMPARE(FileBytes(p.Ports.filePath("s.txt")), earlier);
    // Nothing asked after the reply that could not be read.
    QCOMPARE(emulator->Received().last(), reply.section('=', 0, 0));
}

// Saves over an existing good file while the child may not write more than 200 bytes to any file.
// The failed save must leave the old file intact and no other "rig" file behind.
void tst_cli::saveToFullDisk()
{
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-6"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    const QString file = p.Ports.filePath("rig.txt");
    const QByteArray earlier("// a good file\r\n:SYST:AUT 1\r\n");
    QVERIFY(WriteBytes(file, earlier));

    // The file system fills up after 200 bytes of the new file: the write fails (EFBIG)
    // as it would with ENOSPC.
    const Result r = Kt7310({"save", file}, QString(), [] {
        // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with EFBIG instead of killing the
        // process with the signal. Only the soft limit is lowered, to 200 bytes.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 200;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    // The test expects code 7 and one error line that names the target file in native form and
    // says it is too large.
    QCOMPARE(r.Code, 7);
    QCOMPARE(r.Errors.size(), 1);
    QVERIFY2(
        r.Errors[0].startsWith(
            QString("kt7310: Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(file))),
        qPrintable(r.Errors[0]));
    QVERIFY2(r.Errors[0].contains("too large", Qt::CaseInsensitive), qPrintable(r.Errors[0]));
    QCOMPARE(FileBytes(file), earlier);
    // The only file starting with "rig" must still be rig.txt itself.
    QCOMPARE(QDir(p.Ports.path()).entryList({"rig*"}, QDir::Files), QStringList{"rig.txt"});
}

// Each of the 400 lines carries a distinct delay, 0.00000100000 up to 0.00000100399. Any line on
// the wire therefore shows exactly how far the load got.
void tst_cli::interruptedLoad()
{
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-6"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    const QString file = p.Ports.filePath("long.txt");
    QStringList lines{"// a long file"};
    for (int i = 0; i < 400; ++i)
        lines << ":PULS1:DEL 0.00000" + QString::number(100000 + i);
    QVERIFY(WriteLines(file, lines));

    // Ctrl-C at a terminal: the signal goes to the whole foreground group, the shell
    // loop and the load it runs. The load ends by the signal and the loop stops.
    QProcess shell;
    // setpgid(0, 0) makes bash the leader of its own process group. The negative pid below then
    // signals bash and the running load, but not the test.
    shell.setChildProcessModifier([] { ::setpgid(0, 0); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KT", QStringLiteral(KT7310_CLI_PATH));
    env.insert("FILE", file);
    shell.setProcessEnvironment(env);
    shell.start("/bin/bash", {"-c", "for i in 1 2 3; do \"$KT\" load \"$FILE\" --port 1; "
                                    "echo \"load ended: $?\"; done; echo loop went on"});
    QVERIFY(shell.waitForStarted());
    auto sentLines = [&] { return WithoutIdentification(emulator->Received()); };
    // Waits up to 20 s until at least three command lines have reached the emulator, so the
    // interrupt lands mid-load.
    QTRY_VERIFY_WITH_TIMEOUT(sentLines().size() >= 3, 20000);
    QCOMPARE(::kill(-pid_t(shell.processId()), SIGINT), 0);
    QVERIFY(shell.waitForFinished(60000));

    // bash ends by the signal: it never prints "load ended" or "loop went on", and it starts no
    // second load.
    QCOMPARE(shell.exitStatus(), QProcess::CrashExit);
    QCOMPARE(shell.readAllStandardOutput(), QByteArray());
    const QStringList errors =
        QString::fromLocal8Bit(shell.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    const QStringList sent = sentLines();
    QVERIFY(sent.size() < 400);
    // The sent lines must be exactly the first lines of the file, in order, with fewer than 400 of
    // them.
    QCOMPARE(sent, lines.mid(1, sent.size())); // one load, never a second
    // The only output is the tool's one error line, which gives the exact count of lines sent.
    QCOMPARE(errors, QStringList{QString("kt7310: Interrupted: %1 of the file's 400 command "
                                         "lines were sent.")
                                     .arg(sent.size())});
}

void tst_cli::forScripts_data()
{
    // A 7310-12 on COM5 at 19200 with a shot count beyond 32 bits, another instrument
    // on COM2 that a scan would take first. "@COM5" is COM5's device path in the test's
    // port folder, "@link" a link to it elsewhere.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // a regular expression, the whole output
    QTest::newRow("port and speed from the environment")
        << QStringList{"find"} << QStringList{"KT7310_PORT=5", "KT7310_BAUD=19200"} << 0
        << "COM5 19200 baud: Kalteron 7310-12, serial number 555, .*\n";
    // The port on the command line wins over KT7310_PORT=2, which names the other emulator.
    QTest::newRow("--port given wins over the environment")
        << QStringList{"find", "--port", "5"} << QStringList{"KT7310_PORT=2"} << 0
        << "COM5 19200 baud: .*\n";
    QTest::newRow("a speed from the environment no instrument answers at")
        << QStringList{"find", "--port", "5"} << QStringList{"KT7310_BAUD=9600"} << 3 << "";
    // A bad port in the environment is refused like a bad argument, with code 2.
    QTest::newRow("a bad port in the environment")
        << QStringList{"find"} << QStringList{"KT7310_PORT=COM0"} << 2 << "";
    QTest::newRow("a device path") << QStringList{"find", "--port", "@COM5"} << QStringList{}
                                   << 0 << "COM5 19200 baud: .*\n";
    QTest::newRow("a link to the device")
        << QStringList{"find", "--port", "@link"} << QStringList{} << 0 << "COM5 19200 baud: .*\n";
    QTest::newRow("a device that is no COM port")
        << QStringList{"find", "--port", "/dev/null"} << QStringList{} << 2 << "";
    QTest::newRow("find --json: the port is a string")
        << QStringList{"find", "--json", "--port", "5"} << QStringList{} << 0
        << "(?s)\\{.*\"port\": \"COM5\",.*\\}\n";
    // 5000000000 is above 2^32, and the JSON status must carry the full number.
    QTest::newRow("status --json: the whole shot count")
        << QStringList{"status", "--json", "--port", "5"} << QStringList{} << 0
        << "(?s)\\{.*\"shotCount\": 5000000000\n\\}\n";
    QTest::newRow("get ShotCount") << QStringList{"get", "shotcount", "--port", "5"}
                                   << QStringList{} << 0 << "5000000000\n";
    // The shot count can be read but not set; the test expects code 2 and nothing sent.
    QTest::newRow("set ShotCount") << QStringList{"set", "ShotCount", "0", "--port", "5"}
                                   << QStringList{} << 2 << "";
    // A time is a float even when it is whole; a count is an integer.
    QTest::newRow("get --json: a time of 0 s")
        << QStringList{"get", "Ch1Delay", "--json", "--port", "5"} << QStringList{} << 0
        << "(?s)\\{.*\"value\": 0\\.0\n\\}\n";
    QTest::newRow("get --json: a count")
        << QStringList{"get", "BurstCount", "--json", "--port", "5"} << QStringList{} << 0
        << "(?s)\\{.*\"value\": \\d+\n\\}\n";
}

// Runs kt7310 with the row's arguments and environment. The whole standard output must match the
// row's pattern.
void tst_cli::forScripts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, code);
    QFETCH(QString, out);
    PanelFixture p;
    auto other = p.Emulator(2, {"--model", "7310-6"});
    auto instrument = p.Emulator(
        5, {"--baud", "19200", "--serial", "555", "--shot-count", "5000000000"});
    QVERIFY(other->IsReady() && instrument->IsReady());
    QTemporaryDir elsewhere;
    // The link lives in a separate temporary folder, so the tool must follow it rather than
    // recognise the port folder.
    QVERIFY(QFile::link(p.Ports.filePath("COM5"), elsewhere.filePath("link")));
    // Replaces the @COM5 and @link placeholders with the real paths; every other argument passes
    // through unchanged.
    for (QString &a : arguments) {
        if (a == "@COM5")
            a = p.Ports.filePath("COM5");
        else if (a == "@link")
            a = elsewhere.filePath("link");
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables are removed first so values in the test runner's own environment cannot
    // affect a row. Each row entry is then split at its first '='.
    env.remove("KT7310_PORT");
    env.remove("KT7310_BAUD");
    for (const QString &e : environment)
        env.insert(e.section('=', 0, 0), e.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KT7310_CLI_PATH), arguments);
    const Result r = Finished(process);
    QVERIFY2(r.Code == code, qPrintable(QString::number(r.Code) + ": " + r.Errors.join('\n')));
    // anchoredPattern makes the row's expression cover the whole output, not just part of it.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(out)).match(r.Out).hasMatch(),
             qPrintable(r.Out));
    if (code == 0)
        QVERIFY2(r.Errors.isEmpty(), qPrintable(r.Errors.join('\n')));
    else
        QCOMPARE(r.Errors.size() >= 1, true);
    // A code 2 refusal must come before either port is touched: both transcripts stay empty.
    if (code == 2) // refused before anything is sent
        QVERIFY(instrument->Received().isEmpty() && other->Received().isEmpty());
}

// No fixture is set up here: a missing file must fail with code 7 and name the file before any
// port is looked at.
void tst_cli::unreadableFile()
{
    // Reported before any instrument is looked for.
    QTemporaryDir dir;
    const Result r = Kt7310({"load", dir.filePath("missing.txt")});
    QCOMPARE(r.Code, 7);
    QCOMPARE(r.Errors.size(), 1);
    QVERIFY2(r.Errors[0].contains("missing.txt"), qPrintable(r.Errors[0]));

    // An empty file, and one far larger than any settings file (or a device that never
    // ends): nothing to load is no success, and nothing is read into memory without end.
    QFile empty(dir.filePath("empty.txt"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile huge(dir.filePath("huge.txt"));
    // resize makes a 17 MiB file without writing it, just over the 16 MiB limit named in the
    // error.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(17 * 1024 * 1024));
    huge.close();
    QFile comments(dir.filePath("comments.txt"));
    QVERIFY(comments.open(QIODevice::WriteOnly) && comments.write("// one\r\n// two\r\n") > 0);
    comments.close();
    const QList<QPair<QString, QString>> refused{
        {empty.fileName(), QString("kt7310: The file \"%1\" is empty.")},
        {comments.fileName(), QString("kt7310: The file \"%1\" holds no command line.")},
        {huge.fileName(), QString("kt7310: Cannot open file \"%1\". The file is larger than "
                                  "16 MiB.")},
        {"/dev/zero", QString("kt7310: Cannot open file \"%1\". The file is larger than 16 MiB.")}};
    // Each file must fail on its own with code 7 and exactly its error line, with the name in
    // native form.
    for (const auto &[name, error] : refused) {
        const Result e = Kt7310({"load", name});
        QCOMPARE(e.Code, 7);
        QCOMPARE(e.Errors, QStringList{error.arg(QDir::toNativeSeparators(name))});
    }

    PanelFixture p;
    auto emulator = p.Emulator(1);
    QVERIFY(emulator->IsReady());
    // A save into a folder that does not exist must also fail with code 7 and name the file.
    const Result save = Kt7310({"save", dir.filePath("no/such/folder/s.txt")});
    QCOMPARE(save.Code, 7);
    QCOMPARE(save.Errors.size(), 1);
    QVERIFY2(save.Errors[0].contains("s.txt"), qPrintable(save.Errors[0]));
}

// Three sends run back to back in one working folder, each with --log.
void tst_cli::logsNeverOverwrite()
{
    // Calls quicker than the log name's second: each keeps its own file, and each file
    // holds the identification as well as the call's own lines.
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-6"});
    QVERIFY(emulator->IsReady());
    QTemporaryDir work;
    const QStringList delays{"0.00000100000", "0.00000200000", "0.00000300000"};
    for (const QString &delay : delays)
        QCOMPARE(Kt7310({"send", ":PULS1:DEL " + delay, "--log", "--port", "1", "--baud",
                         "115200"},
                        work.path())
                     .Code,
                 0);
    // One SystemLogFile_*.txt file must exist per call; a shared or reused name would leave fewer.
    const QStringList logs = QDir(work.path()).entryList({"SystemLogFile_*.txt"}, QDir::Files);
    QCOMPARE(logs.size(), delays.size());
    QStringList sentInLogs;
    for (const QString &name : logs) {
        const QString text = QString::fromLatin1(FileBytes(work.filePath(name)));
        QVERIFY2(text.contains(QRegularExpression("Sent    \\(.*\\): \\*IDN\\?")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression("Received\\(.*\\): KT,7310-6,")), qPrintable(text));
        const QRegularExpressionMatch sent =
            QRegularExpression(":PULS1:DEL (\\S+)").match(text);
        QVERIFY2(sent.hasMatch(), qPrintable(text));
        sentInLogs << sent.captured(1);
    }
    // Sorting both lists makes the check independent of the order the log names are listed in.
    sentInLogs.sort();
    QCOMPARE(sentInLogs, delays);
}

// /proc is used as the working folder, where no log file can be created.
void tst_cli::logThatCannotBeWritten()
{
    // A working folder nothing can be created in (not even by root): the run goes on
    // without a log, and the tool says so as its own error line, as the window would in a
    // box.
    PanelFixture p;
    auto emulator = p.Emulator(1);
    QVERIFY(emulator->IsReady());
    const Result run = Kt7310({"run", "--log"}, QStringLiteral("/proc"));
    // The run still succeeds with code 0, and ":PULS0:STAT ON" still reaches the instrument. The
    // only error line is the warning about the log.
    QCOMPARE(run.Code, 0);
    QCOMPARE(run.Errors, QStringList{"kt7310: Log file cannot be written to. Please run program "
                                     "from writable location. Logging will be disabled."});
    QVERIFY(emulator->Received().contains(":PULS0:STAT ON"));
}

// Drives query, send, status, run and stop against one emulator. It then checks the exact wire
// order and the single log written by run --log.
void tst_cli::linesOnTheWire()
{
    PanelFixture p;
    // 4294967301 is 2^32 + 5, so the low 32 bits give 5.
    auto emulator = p.Emulator(1, {"--shot-count", "4294967301"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    const QString work = p.Ports.filePath("work");
    QVERIFY(QDir().mkpath(work));

    // A query line given without '?' gets one added: ":PULS1:WIDT" goes on the wire as
    // ":PULS1:WIDT?".
    const Result query = Kt7310({"query", ":PULS1:WIDT", ":SYST:SYNC?", "--json"});
    QCOMPARE(query.Code, 0);
    const QJsonDocument replies = QJsonDocument::fromJson(query.Out.toUtf8());
    QCOMPARE(replies.array().size(), 2);
    QCOMPARE(replies.array()[0].toObject()["query"].toString(), QString(":PULS1:WIDT?"));
    QCOMPARE(replies.array()[0].toObject()["reply"].toString(), QString("0.00000100000"));
    QCOMPARE(replies.array()[1].toObject()["reply"].toString(), QString("T0"));

    // Without --strict, send succeeds with code 0 even when a line is answered "ERR". Each reply
    // goes on its own line of standard output.
    const Result send = Kt7310({"send", ":PULS1:WIDT 0.000002", ":PULS1:NOPE 1"});
    QCOMPARE(send.Code, 0);
    QCOMPARE(send.Out.split('\n')[0], QString("OK"));
    QVERIFY(send.Out.split('\n')[1].startsWith("ERR "));

    // The shot count as the window shows it: the low 32 bits.
    const Result stopped = Kt7310({"status"});
    QCOMPARE(stopped.Code, 0);
    // The status shows 5, the low 32 bits of 4294967301.
    QCOMPARE(stopped.Out, QString("stopped\nshot count: 5\n"));
    QCOMPARE(Kt7310({"run", "--log"}, work).Code, 0);
    const Result running = Kt7310({"status", "--json"});
    QCOMPARE(running.Code, 0);
    QCOMPARE(QJsonDocument::fromJson(running.Out.toUtf8()).object()["running"].toBool(), true);
    QCOMPARE(Kt7310({"stop"}).Code, 0);

    // status asks the run state and the shot count; run sends only "STAT ON" and stop only "STAT
    // OFF".
    QCOMPARE(WithoutIdentification(emulator->Received()),
             QStringList({":PULS1:WIDT?", ":SYST:SYNC?", ":PULS1:WIDT 0.000002", ":PULS1:NOPE 1",
                          ":PULS0:STAT?", ":COUN:PULS?", ":PULS0:STAT ON", ":PULS0:STAT?",
                          ":COUN:PULS?", ":PULS0:STAT OFF"}));

    // --log: the window's log file in the working folder.
    const QStringList logs = QDir(work).entryList({"SystemLogFile_*.txt"});
    // Only the run call had --log, so exactly one log exists in the work folder.
    QCOMPARE(logs.size(), 1);
    const QString log = QString::fromLatin1(FileBytes(work + '/' + logs[0]));
    // The identification first: the log starts before the search.
    QVERIFY2(QRegularExpression("^System Communication Log File .*\r\n"
                                "Sent    \\(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\): \\*IDN\\?\r\n"
                                "Received\\(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\): KT,7310-.*\r\n"
                                "Sent    \\(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\): :PULS0:STAT ON\r\n"
                                "Received\\(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\): OK\r\n$")
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
}

// An instrument behind a serial device server, raw and with the COM-port control option:
// found, and a line sent, exactly as on a local port; a server that refuses says so.
void tst_cli::networkPorts_data()
{
    // The server kind is stored as an int in the data column and converted back with
    // Ser2Net::TKind.
    QTest::addColumn<int>("kind");
    QTest::newRow("raw TCP") << int(Ser2Net::Raw);
    QTest::newRow("RFC 2217") << int(Ser2Net::Rfc2217);
}

// Skips when ser2net is missing. Otherwise it exposes the COM3 emulator over TCP and checks find,
// send and, after the server stops, the refusal.
void tst_cli::networkPorts()
{
    QFETCH(int, kind);
    if (!Ser2Net::Available())
        QSKIP("ser2net is not installed (scripts/setup installs it)");
    PanelFixture p;
    auto instrument = p.Emulator(3, {"--model", "7310-36"});
    QVERIFY2(instrument->IsReady(), qPrintable(instrument->StartError()));
    // symLinkTarget gives the real device behind the port folder's COM3 name, and the server is
    // attached to that device.
    Ser2Net server(Ser2Net::TKind(kind),
                   QFileInfo(p.Ports.filePath(QStringLiteral("COM3"))).symLinkTarget());
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    const QString port = server.PortName();

    // The name PortName returns is passed as --port and must come back as the first word of find's
    // output.
    const Result found = Kt7310({"find", "--port", port});
    QCOMPARE(found.Code, 0);
    QVERIFY2(found.Out.startsWith(port + u' ') && found.Out.contains("Kalteron 7310-36"),
             qPrintable(found.Out));
    const int before = int(instrument->Received().size());
    const Result sent = Kt7310({"send", ":PULS3:DEL 0.00000100000", "--port", port});
    QCOMPARE(sent.Code, 0);
    QCOMPARE(WithoutIdentification(instrument->Received().mid(before)),
             QStringList{":PULS3:DEL 0.00000100000"});

    server.Stop();
    const Result refused = Kt7310({"status", "--port", port});
    QCOMPARE(refused.Code, 3);
    QVERIFY2(refused.Errors.join('\n').contains(
                 QStringLiteral("Connection refused by 127.0.0.1:%1").arg(server.TcpPort())),
             qPrintable(refused.Errors.join('\n')));
}

void tst_cli::lostCommunication_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    // The identification takes one answer, the system record the second.
    QTest::newRow("time-out") << "--silent-after" << 4
                              << "kt7310: The instrument did not answer \"*CFG? 90?\" within "
                                 "4000 ms.";
    QTest::newRow("port lost") << "--unplug-after" << 5
                               << "kt7310: The serial port COM1 was lost while waiting for the "
                                  "instrument's reply to \"*CFG? 90?\".";
}

// The emulator is given the row's fault option with "2": after two answers it stops answering or
// goes away. The next question is then "*CFG? 90?".
void tst_cli::lostCommunication()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, error);
    PanelFixture p;
    auto emulator = p.Emulator(1, {fault, "2"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    const QString file = p.Ports.filePath("s.txt");

    const Result r = Kt7310({"save", file, "--port", "1", "--baud", "115200"});
    // The test expects code 4 for a time-out and code 5 for a lost port, with the row's single
    // error line.
    QCOMPARE(r.Code, code);
    QCOMPARE(r.Errors, QStringList{error});
    // A save that failed must not create the file at all.
    QVERIFY(!QFile::exists(file));
    // Nothing more was asked once the answer was missing. A device that vanishes may go
    // before it has taken in the unanswered line, so that line may be missing too.
    const QStringList received = WithoutIdentification(emulator->Received());
    QVERIFY2(received.last() == QString("*CFG? 90?") ||
                 (fault == QLatin1String("--unplug-after") &&
                  received.last() == QString("*CFG? 0?")),
             qPrintable(received.join(u'|')));
}

// get and set by the device server's attribute names, after a read-back of the whole
// configuration: the one line a set sends, or the refusal with nothing sent.
void tst_cli::settingByName_data()
{
    // sent lists the setting lines expected on the wire, compared after queries and the
    // identification are dropped.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("sent"); // the lines that set something
    const QStringList none;
    // The name matches in any case, and "2e-6" goes on the wire as 0.00000200000.
    QTest::newRow("set a time, any case") << QStringList{"set", "ch3delay", "2e-6"} << 0 << ""
                                          << none << QStringList{":PULS3:DEL 0.00000200000"};
    // The label "single shot" matches regardless of case and is sent as the token SING.
    QTest::newRow("set a list item by its label")
        << QStringList{"set", "PulseMode", "single shot"} << 0 << "" << none
        << QStringList{":PULS0:MOD SING"};
    QTest::newRow("set a switch") << QStringList{"set", "Ch4Enabled", "off"} << 0 << "" << none
                                  << QStringList{":PULS4:STAT 0"};
    // 1.0001e-6 s divided by the 250 ps step is 4000.4 steps, not a whole number. The value is
    // refused with code 10 and nothing is sent.
    QTest::newRow("a time off the grid")
        << QStringList{"set", "Ch3Delay", "1.0001e-6"} << 10 << ""
        << QStringList{"kt7310: Ch3Delay: 1.0001e-06 s is off the instrument's 250 ps grid; "
                       "nothing was sent."}
        << none;
    // BurstCount cannot be set while the pulse mode is Continuous; the test expects code 10 with
    // nothing sent.
    QTest::newRow("a setting greyed out in the present mode")
        << QStringList{"set", "BurstCount", "5"} << 10 << ""
        << QStringList{"kt7310: BurstCount: not available while the pulse mode is \"Continuous\"; "
                       "nothing was sent."}
        << none;
    // Ch13Delay is refused with code 10 on this 12-channel model.
    QTest::newRow("a channel the model lacks")
        << QStringList{"set", "Ch13Delay", "1e-6"} << 10 << ""
        << QStringList{"kt7310: Ch13Delay is no setting of this instrument."} << none;
    // A time comes out in short exponent form: 1e-06.
    QTest::newRow("get a time") << QStringList{"get", "Ch1Width"} << 0 << "1e-06\n" << none << none;
    QTest::newRow("get a list item") << QStringList{"get", "pulsemode"} << 0 << "Continuous\n"
                                     << none << none;
    QTest::newRow("get as JSON") << QStringList{"get", "Ch2Enabled", "--json"} << 0
                                 << "{\n    \"name\": \"Ch2Enabled\",\n    \"value\": true\n}\n" << none
                                 << none;
}

// Every row is checked exactly: exit code, standard output, standard error and the setting lines
// on the wire.
void tst_cli::settingByName()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, sent);
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-12"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));

    const Result r = Kt7310(arguments);
    QCOMPARE(r.Code, code);
    QCOMPARE(r.Out, out);
    QCOMPARE(r.Errors, errors);
    QCOMPARE(Commands(emulator->Received()), sent);
}

// Without any fixture, each of the four argument lists must be refused with code 2 and a single
// error line.
void tst_cli::settingsList()
{
    // Refused before anything is looked for: a name no model has, a value that is none.
    for (const QStringList &arguments :
         {QStringList{"get", "Ch3Dealy"}, QStringList{"set", "PulseMode", "fast"},
          QStringList{"set", "Ch3Delay", "1 us"}, QStringList{"set", "Ch37Delay", "0"}}) {
        const Result r = Kt7310(arguments);
        QCOMPARE(r.Code, 2);
        QCOMPARE(r.Errors.size(), 1);
    }

    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-6"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    // Lists the settings of a 7310-6 as JSON, an array of objects keyed by name.
    const Result json = Kt7310({"settings", "--json"});
    QCOMPARE(json.Code, 0);
    const QJsonArray list = QJsonDocument::fromJson(json.Out.toUtf8()).array();
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &v : list)
        byName.insert(v.toObject()["name"].toString(), v.toObject());
    // The device server's attributes for the model: 6 channels of 16, no Ch7, no run state.
    QCOMPARE(byName.size(), list.size());
    QVERIFY(byName.contains("Ch6GateLogic") && !byName.contains("Ch7Delay"));
    QVERIFY(!byName.contains("RunState"));
    const QJsonObject delay = byName["Ch2Delay"];
    QCOMPARE(delay["unit"].toString(), QString("s"));
    // The delay step is 2.5e-10 s, the 250 ps grid, and the delay reads 0 s.
    QCOMPARE(delay["step"].toDouble(), 2.5e-10);
    QCOMPARE(delay["value"].toDouble(), 0.0);
    QCOMPARE(byName["PulseMode"]["labels"].toArray().size(), 4);
    QCOMPARE(byName["PulseMode"]["value"].toString(), QString("Continuous"));
    // On a 6-channel model the multiplexer has four items.
    QCOMPARE(byName["Ch1Multiplexer"]["max"].toInt(), 15);
    QCOMPARE(byName["Trigger1Threshold"]["min"].toDouble(), 0.2);

    const Result text = Kt7310({"settings"});
    QCOMPARE(text.Code, 0);
    const QStringList lines = text.Out.split('\n', Qt::SkipEmptyParts);
    // The text form prints one line per setting, the same count as the JSON list. A list setting
    // appears as "name = value  (labels)".
    QCOMPARE(lines.size(), list.size());
    QVERIFY2(lines.contains("PulseMode = Continuous  (Continuous, Single Shot, Burst, Duty Cycle)"),
             qPrintable(text.Out));
    // Nothing was set.
    QCOMPARE(Commands(emulator->Received()), QStringList());
}

void tst_cli::instrumentRefuses_data()
{
    QTest::addColumn<QString>("forced"); // the emulator's reply to one line: LINE=REPLY
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("sent"); // the lines that set something
    // after is a second call made once the first has finished; held is its expected standard
    // output, showing what the instrument kept.
    QTest::addColumn<QStringList>("after"); // kt7310 get ... then: what the tool shows now
    QTest::addColumn<QString>("held");      // ... and what it must show: the instrument's
    const QString range = QStringLiteral("ERR 3: argument out of range");
    const QString secured = QStringLiteral("ERR 7: secured");
    // The emulator refuses the 1e-9 delay line. The test expects code 11, and a later get shows
    // the delay still at 0.
    QTest::newRow("set refused")
        << ":PULS3:DEL 0.00000000100=" + range << QStringList{"set", "Ch3Delay", "1e-9"} << 11
        << "" << QStringList{"kt7310: Ch 3 Delay: the instrument answered \"" + range + "\"."}
        << QStringList{":PULS3:DEL 0.00000000100"} << QStringList{"get", "Ch3Delay"} << "0\n";
    QTest::newRow("run refused")
        << ":PULS0:STAT ON=" + secured << QStringList{"run"} << 11 << ""
        << QStringList{"kt7310: Start: the instrument answered \"" + secured + "\"."}
        << QStringList{":PULS0:STAT ON"} << QStringList{"status"} << "stopped\nshot count: 0\n";
    QTest::newRow("stop refused")
        << ":PULS0:STAT OFF=" + secured << QStringList{"stop"} << 11 << ""
        << QStringList{"kt7310: Stop: the instrument answered \"" + secured + "\"."}
        << QStringList{":PULS0:STAT OFF"} << QStringList{} << "";
    // The forced reply only matches the 1e-9 line, so the 2e-9 line is answered normally and the
    // new value is read back.
    QTest::newRow("set accepted")
        << ":PULS3:DEL 0.00000000100=" + range << QStringList{"set", "Ch3Delay", "2e-9"} << 0 << ""
        << QStringList{} << QStringList{":PULS3:DEL 0.00000000200"} << QStringList{"get", "Ch3Delay"}
        << "2e-09\n";
    // With --strict, the refused first line stops the call with code 11. The second line is never
    // sent, and the refusal also appears on standard output.
    QTest::newRow("send --strict stops at the refusal")
        << ":PULS1:WIDT 1=" + range
        << QStringList{"send", "--strict", ":PULS1:WIDT 1", ":PULS2:WIDT 0.000002"} << 11
        << range + "\n"
        << QStringList{"kt7310: \":PULS1:WIDT 1\" was answered \"" + range + "\"; nothing more was sent."}
        << QStringList{":PULS1:WIDT 1"} << QStringList{} << "";
    QTest::newRow("send without --strict goes on")
        << ":PULS1:WIDT 1=" + range << QStringList{"send", ":PULS1:WIDT 1", ":PULS2:WIDT 0.000002"}
        << 0 << range + "\nOK\n" << QStringList{}
        << QStringList{":PULS1:WIDT 1", ":PULS2:WIDT 0.000002"} << QStringList{"get", "Ch2Width"}
        << "2e-06\n";
    // A query refused under --strict also gives code 11, and nothing is set on the instrument.
    QTest::newRow("query --strict")
        << ":PULS1:WIDT?=" + range << QStringList{"query", "--strict", ":PULS1:WIDT"} << 11
        << range + "\n" << QStringList{"kt7310: \":PULS1:WIDT?\" was answered \"" + range + "\"."}
        << QStringList{} << QStringList{} << "";
}

// Starts the emulator with the row's forced reply and checks the call. It then runs the follow-up
// call only when the row has one, and compares that call's output with held.
void tst_cli::instrumentRefuses()
{
    QFETCH(QString, forced);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, after);
    QFETCH(QString, held);
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-12", "--reply", forced});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));

    const Result r = Kt7310(arguments);
    QCOMPARE(r.Code, code);
    QCOMPARE(r.Out, out);
    QCOMPARE(r.Errors, errors);
    QCOMPARE(Commands(emulator->Received()), sent);
    if (!after.isEmpty())
        QCOMPARE(Kt7310(after).Out, held);
}

QTEST_MAIN(tst_cli)
#include "tst_cli.moc"

/*
 * Exercises Communication over a TKTComPort whose device is a pseudo-terminal peer playing the
 * instrument: queries and commands, their terminal echo and log file, numeric replies, nested
 * transactions started by handlers, time-outs and the owner's answer, late replies, and a link
 * given up and then recovered. init builds a fresh peer, port and Communication for each test,
 * routing port time-outs to Communication and recording terminal lines, owner calls and dialogs.
 * cleanup destroys them in reverse order and deletes any log file. The whole run happens inside a
 * temporary working folder and a German locale, so log placement and number parsing do not depend
 * on the test runner.
 */
#include "PtyPeer.h"
#include "ScriptedDialogs.h"
#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "comm/TerminalSink.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {
// Keeps each echoed line together with the colour Communication passes, so tests can check both.
struct RecordingTerminal : TerminalSink
{
    QList<QPair<QString, uint32_t>> lines;
    void AppendTerminalLine(const QString &line, uint32_t rgb) override
    {
        lines.append({line, rgb});
    }
};

// The transactions' owner: records when it is asked about a missing reply and told that
// the port was given up, and answers Ignore or not.
struct RecordingOwner
{
    // Filled by the OnReplyMissing and OnLinkAbandoned handlers that init installs, in call order:
    // "asked" for each question and "given up" when the link is abandoned.
    QStringList calls;
    // The answer OnReplyMissing returns; true stands for Ignore. init sets it back to false for
    // each test.
    bool ignore = false;
};

// Matches a time stamp such as 21:05:09.123: two digits each for hours, minutes and seconds, then
// three for milliseconds.
const QString Ts = QStringLiteral(R"(\d\d:\d\d:\d\d\.\d\d\d)");

// Checks each line against a pattern in which "TS" stands for a time stamp.
void compareLines(const QStringList &actual, const QStringList &patterns)
{
    // Sizes are compared first, so the loop never indexes past the end of actual.
    QCOMPARE(actual.size(), patterns.size());
    for (int i = 0; i < patterns.size(); ++i) {
        // anchoredPattern forces the whole line to match, so "(TS) ok" does not match
        // "(21:05:09.123) okay". The QString copy lets replace rewrite TS without touching the
        // const list.
        const QRegularExpression re(QRegularExpression::anchoredPattern(
            QString(patterns[i]).replace(QStringLiteral("TS"), Ts)));
        QVERIFY2(
            re.match(actual[i]).hasMatch(),
            qPrintable(
                QString("line %1: \"%2\" does not match %3").arg(i).arg(actual[i], re.pattern())));
    }
}
} // namespace

class tst_Communication : public QObject
{
    Q_OBJECT

    QTemporaryDir portDir;
    QTemporaryDir workDir; // the working folder, where the log goes
    QString startDir;
    std::unique_ptr<PtyPeer> peer;
    std::unique_ptr<TKTComPort> port;
    std::unique_ptr<Communication> comm;
    std::unique_ptr<ScriptedDialogs> dialogs;
    RecordingTerminal terminal;
    RecordingOwner app;

    // Reads the log from the working folder; an empty result means no log file exists, which
    // several tests rely on.
    QStringList logLines()
    {
        QFile f(QDir(workDir.path()).filePath(comm->LogFileName()));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        // Requires every line to end in CR LF: the LF count equals the CR LF count only when no
        // bare LF exists. A file that breaks this comes back as one marker line, so any following
        // line comparison fails visibly.
        if (!all.endsWith("\r\n") || all.count('\n') != all.count("\r\n"))
            return {QStringLiteral("<lines not ended by CR LF>")};
        // Latin-1 keeps each byte as one character. Splitting leaves an empty string after the
        // final CR LF, and removeLast drops it.
        QStringList lines = QString::fromLatin1(all).split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }

    // Answers every query or command; "SLOW" after 300 ms, "SILENT" never, "PART"
    // with a reply that never ends.
    static QList<PtyPeer::Chunk> instrument(const QByteArray &line)
    {
        // This reply ends in CR LF, while the port's terminator is CR alone; the tests expect
        // neither byte in the text QueryPort returns.
        if (line == "*IDN?")
            return {{0, "KT,7310-12,1234,1.0-2.0\r\n"}};
        // The first member of each chunk is its delay in milliseconds, so the reply to a SLOW line
        // arrives 300 ms late.
        if (line.startsWith("SLOW"))
            return {{300, "done\r"}};
        if (line.startsWith("SILENT"))
            return {};
        // There is no terminator, so the read runs until the response time expires and keeps
        // "par".
        if (line.startsWith("PART"))
            return {{0, "par"}};
        // numericQueries sets the reply per data row. It is static because the responder is a
        // static function with no access to the test object.
        if (line.startsWith("NUM?"))
            return {{0, numericReply}};
        if (line == "BAD?")
            return {{0, "abc\r"}};
        return {{0, "ok\r"}};
    }
    // An inline static member needs no separate definition outside the class.
    static inline QByteArray numericReply;

private slots:
    // main sets a German locale before the tests start; this check makes the whole run fail if the
    // locale did not take effect.
    void initTestCase()
    {
        // Numbers must not follow the user's locale: run in one with a decimal comma.
        QCOMPARE(QLocale().decimalPoint(), QString(","));
        QVERIFY(portDir.isValid() && workDir.isValid());
        qputenv("KT7310_PORT_DIR", portDir.path().toLocal8Bit());
        // The log is created in the current folder, so the temporary working folder becomes
        // current; the previous folder is saved for cleanupTestCase.
        startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workDir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void init()
    {
        // Port number 1 is the number the port below opens, since SetPort is never called on it.
        peer = std::make_unique<PtyPeer>(portDir.path(), 1);
        QVERIFY(peer->isValid());
        peer->setResponder(&tst_Communication::instrument);
        port = std::make_unique<TKTComPort>();
        // With events allowed, timers can fire during a read; nestedTransactions depends on this.
        port->SetAllowEvents(true);
        port->SetEndOfResponse("\r");
        // Tests that need a time-out lower this 1000 ms to 100 to 150 ms so they finish quickly.
        port->SetResponseTime(1000);
        comm = std::make_unique<Communication>(*port);
        // A fixed user name and start stamp make LogFileName predictable, as transactionsAndLog
        // checks.
        comm->UserName = "jsmith";
        comm->StartTimeStamp = "12-08-24_21-05-09";
        comm->SetTerminal(&terminal);
        // Each question is recorded and answered with app.ignore, so each test row chooses between
        // Ignore and giving up.
        comm->OnReplyMissing = [this] {
            app.calls << "asked";
            return app.ignore;
        };
        comm->OnLinkAbandoned = [this] { app.calls << "given up"; };
        // Routes the port's time-out to Communication; this is how a missing reply reaches
        // OnReplyMissing.
        port->SetOnTimeout([this](QObject *) { comm->CommunicationTimeout(); });
        dialogs = std::make_unique<ScriptedDialogs>();
        comm->SetDialogs(dialogs.get());
        terminal.lines.clear();
        app.calls.clear();
        app.ignore = false;
    }
    void cleanup()
    {
        // Communication refers to the port, so it goes first, and the port closes before its peer
        // device disappears.
        comm.reset();
        port.reset();
        peer.reset();
        dialogs.reset();
        // Deleting the logs gives each test a fresh start; nothingLoggedWhenOff requires an empty
        // folder.
        for (const QString &f : QDir(workDir.path()).entryList(QDir::Files))
            QFile::remove(QDir(workDir.path()).filePath(f));
    }

    void transactionsAndLog()
    {
        // Three toggles follow, so three signals are expected, the second one carrying false.
        QSignalSpy logging(comm.get(), &Communication::LoggingStateChanged);
        comm->ToggleLoggingState();
        QVERIFY(comm->LoggingEnabled());
        QCOMPARE(comm->LogFileName(), QString("SystemLogFile_jsmith_12-08-24_21-05-09.txt"));

        // QueryPort appends "?" to the name, as LastCommand and the peer's lines show, and returns
        // the reply without its line end.
        QCOMPARE(comm->QueryPort("*IDN"), QString("KT,7310-12,1234,1.0-2.0"));
        QCOMPARE(comm->LastCommand, QByteArray("*IDN?"));
        QVERIFY(terminal.lines.isEmpty()); // queries are not echoed
        // A command is echoed with a time stamp and then its reply, the first in 0x000000 and the
        // reply in 0x008000.
        QCOMPARE(comm->CommandToPort(":PULS1:DEL 0.10000000000"), QString("ok"));
        // The reply "abc" is not a number: the result is 0, and the log gains an Exception Error
        // line naming the query and its reply.
        QCOMPARE(comm->QueryPortInt("BAD"), 0);
        // While disabled, a command returns empty and is only logged as "Command Disabled"; it
        // never reaches the wire. Queries still go out.
        comm->CommandsDisabled = true;
        QCOMPARE(comm->CommandToPort(":PULS2:DEL 1"), QString());
        QCOMPARE(comm->QueryPort("*IDN").isEmpty(), false); // queries still go out
        comm->CommandsDisabled = false;

        QCOMPARE(peer->lines(),
                 (QByteArrayList{"*IDN?", ":PULS1:DEL 0.10000000000", "BAD?", "*IDN?"}));
        // Only the command and its reply were echoed; the queries and the disabled command added
        // no terminal lines.
        QCOMPARE(terminal.lines.size(), 2);
        compareLines({terminal.lines[0].first, terminal.lines[1].first},
                     {R"(\(TS\) :PULS1:DEL 0\.10000000000)", R"(\(TS\) ok)"});
        QCOMPARE(terminal.lines[0].second, 0x000000u);
        QCOMPARE(terminal.lines[1].second, 0x008000u);

        // each line is on disk as soon as it is written
        compareLines(logLines(), {
                                     "System Communication Log File .+,.+",
                                     R"(Sent    \(TS\): \*IDN\?)",
                                     R"(Received\(TS\): KT,7310-12,1234,1\.0-2\.0)",
                                     R"(Sent    \(TS\): :PULS1:DEL 0\.10000000000)",
                                     R"(Received\(TS\): ok)",
                                     R"(Sent    \(TS\): BAD\?)",
                                     R"(Received\(TS\): abc)",
                                     R"(Exception Error \(TS\): BAD\? answered abc)",
                                     R"(Command Disabled:    \(TS\): :PULS2:DEL 1)",
                                     R"(Sent    \(TS\): \*IDN\?)",
                                     R"(Received\(TS\): KT,7310-12,1234,1\.0-2\.0)",
                                 });

        // With logging off, the query is not logged and the file keeps its 11 lines.
        comm->ToggleLoggingState();
        QVERIFY(!comm->LoggingEnabled());
        comm->QueryPort("*IDN");
        QCOMPARE(logLines().size(), 11);
        // on again within the run: the same file, started afresh
        comm->ToggleLoggingState();
        // Turning logging back on truncates the file to the header line alone.
        QCOMPARE(logLines().size(), 1);
        QCOMPARE(logging.size(), 3);
        QCOMPARE(logging[1][0].toBool(), false);
        QVERIFY(dialogs->informations.isEmpty());
    }

    void numericQueries_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<bool>("intError");
        QTest::addColumn<quint32>("asInt64");
        QTest::addColumn<bool>("int64Error");
        // Each row gives QueryPortInt's result and whether it logs an error, then the same for
        // QueryPortLow32. For example, -7 read as 32-bit unsigned is 4294967296 - 7 = 4294967289.
        // 4294967295 does not fit in an int but fits in 32 bits, and 4294967296 keeps only its low
        // 32 bits, 0, with no error. The decimal comma and grouping dot are rejected, which shows
        // parsing ignores the German locale.
        QTest::newRow("empty reply") << QByteArray("\r") << 0 << false << 0u << false;
        QTest::newRow("digit then CR LF") << QByteArray("1\r\n") << 1 << false << 1u << false;
        QTest::newRow("blanks around") << QByteArray(" 42 \r") << 42 << false << 42u << false;
        QTest::newRow("negative") << QByteArray("-7\r") << -7 << false << 4294967289u << false;
        QTest::newRow("letters") << QByteArray("abc\r") << 0 << true << 0u << true;
        QTest::newRow("4294967295")
            << QByteArray("4294967295\r") << 0 << true << 4294967295u << false;
        QTest::newRow("4294967296 wraps") << QByteArray("4294967296\r") << 0 << true << 0u << false;
        QTest::newRow("decimal comma") << QByteArray("1,5\r") << 0 << true << 0u << true;
        QTest::newRow("grouping dot") << QByteArray("1.234\r") << 0 << true << 0u << true;
    }
    void numericQueries()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, asInt);
        QFETCH(bool, intError);
        QFETCH(quint32, asInt64);
        QFETCH(bool, int64Error);
        numericReply = reply;
        // Logging is turned on so errors can be counted in the log, which cleanup deletes after
        // each row.
        comm->ToggleLoggingState();
        QCOMPARE(comm->QueryPortInt("NUM"), asInt);
        // The count is cumulative: the second check adds QueryPortLow32's error to QueryPortInt's.
        QCOMPARE(logLines().filter("Exception Error (").size(), intError ? 1 : 0);
        QCOMPARE(comm->QueryPortLow32("NUM"), asInt64);
        QCOMPARE(logLines().filter("Exception Error (").size(),
                 (intError ? 1 : 0) + (int64Error ? 1 : 0));
    }

    // A transaction started by a handler while another waits for its reply.
    void nestedTransactions_data()
    {
        QTest::addColumn<bool>("outerIsCommand");
        QTest::newRow("inside a query") << false;
        QTest::newRow("inside a command") << true;
    }
    void nestedTransactions()
    {
        QFETCH(bool, outerIsCommand);
        comm->ToggleLoggingState();
        QString nestedQuery = "untouched", nestedCommand = "untouched";
        // Fires 100 ms into the 300 ms wait for SLOW, while the port is processing events.
        QTimer::singleShot(100, [&] {
            nestedQuery = comm->QueryPort("*IDN");
            nestedCommand = comm->CommandToPort(":PULS3:WIDT 1");
        });
        const QString reply =
            outerIsCommand ? comm->CommandToPort("SLOW") : comm->QueryPort("SLOW");
        // The outer reply still arrives, so the nested calls neither flushed nor consumed its
        // input.
        QCOMPARE(reply, QString("done")); // its input was not flushed
        // Both nested transactions return empty at once and send nothing. Only the command leaves
        // a log line, "Comport in use", written before the outer reply is received.
        QCOMPARE(nestedQuery, QString());
        QCOMPARE(nestedCommand, QString());
        QCOMPARE(peer->lines(), QByteArrayList{outerIsCommand ? "SLOW" : "SLOW?"});
        compareLines(logLines().mid(1),
                     {
                         outerIsCommand ? R"(Sent    \(TS\): SLOW)" : R"(Sent    \(TS\): SLOW\?)",
                         R"(Comport in use:    \(TS\): :PULS3:WIDT 1)",
                         R"(Received\(TS\): done)",
                     });
    }

    void timeoutQuestion_data()
    {
        QTest::addColumn<bool>("ignore");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("given up (restart or exit)") << false << QStringList{"asked", "given up"};
        QTest::newRow("Ignore carries on") << true << QStringList{"asked"};
    }
    void timeoutQuestion()
    {
        QFETCH(bool, ignore);
        QFETCH(QStringList, calls);
        const bool goesOn = ignore;
        app.ignore = ignore;
        // The short response time lets the read of PART time out quickly while still returning the
        // partial "par".
        port->SetResponseTime(150);
        comm->ToggleLoggingState();
        QCOMPARE(comm->QueryPort("PART"), QString("par"));
        QCOMPARE(app.calls, calls);
        QVERIFY(dialogs->warnings.isEmpty()); // the owner asks, not the transactions
        compareLines(logLines().mid(1), {
                                            R"(Sent    \(TS\): PART\?)",
                                            R"(Timeout Error\(TS\))",
                                            R"(Received\(TS\): par)",
                                        });
        // after a restart or exit is decided, the transactions still on the call stack
        // end at once and send nothing
        QCOMPARE(comm->QueryPort("*IDN").isEmpty(), !goesOn);
        QCOMPARE(comm->CommandToPort("X").isEmpty(), !goesOn);
        QCOMPARE(peer->lines().size(), goesOn ? 3 : 1);
        QCOMPARE(app.calls, calls);
    }

    // Ignored once, a silent instrument is not asked about again until a reply comes in;
    // a device that vanishes meanwhile is.
    void ignoredSilence()
    {
        app.ignore = true;
        port->SetResponseTime(150);
        // The silent command times out: the owner is asked once, and ReplyMissed and
        // SilenceIgnored are set.
        QCOMPARE(comm->CommandToPort("SILENT"), QString());
        QCOMPARE(app.calls, QStringList{"asked"});
        QVERIFY(comm->ReplyMissed());
        QVERIFY(comm->SilenceIgnored());
        // While silence is ignored, later lines are still written but time out without a second
        // question.
        QCOMPARE(comm->QueryPort("SILENT"), QString());
        QCOMPARE(comm->QueryPortInt("SILENT"), 0);
        QVERIFY(comm->LineWritten());
        QVERIFY(comm->ReplyMissed());
        QCOMPARE(app.calls, QStringList{"asked"});

        // A reply clears both flags, so the next silent line is asked about again.
        QCOMPARE(comm->QueryPort("*IDN"), QString("KT,7310-12,1234,1.0-2.0"));
        QVERIFY(!comm->ReplyMissed());
        QVERIFY(!comm->SilenceIgnored());
        QCOMPARE(comm->CommandToPort("SILENT"), QString());
        QCOMPARE(app.calls, (QStringList{"asked", "asked"}));
        QVERIFY(comm->SilenceIgnored());

        // The vanished device makes the write of A fail. That is asked about even while silence is
        // ignored, and the link is given up. Five lines reached the wire: SILENT, SILENT?,
        // SILENT?, *IDN? and SILENT.
        peer->hangUp();
        QTest::qWait(100);
        QCOMPARE(comm->CommandToPort("A"), QString());
        QCOMPARE(app.calls, (QStringList{"asked", "asked", "asked"}));
        QVERIFY(comm->LinkGone());
        QCOMPARE(peer->lines().size(), 5);
    }

    // Replies that come after their line's time ran out belong to that line: read and
    // logged as late, whether they wait before the next line goes out or arrive in one
    // burst with its own reply.
    void lateReplies()
    {
        comm->ToggleLoggingState();
        app.ignore = true;
        port->SetResponseTime(150);
        QCOMPARE(comm->CommandToPort("SILENT"), QString());
        QVERIFY(comm->ReplyMissed());
        // This late reply waits in the input; it is logged as Late instead of being returned as
        // the *IDN? reply.
        peer->send("OK\r\n"); // the silent line's reply, late
        QTest::qWait(100);
        QCOMPARE(comm->QueryPort("*IDN"), QString("KT,7310-12,1234,1.0-2.0"));

        QCOMPARE(comm->QueryPort("SILENT"), QString());
        // the backlog and this line's reply together
        peer->setResponder([](const QByteArray &) -> QList<PtyPeer::Chunk> {
            // The peer answers NUM? with four lines at once: the first three are logged as Late,
            // and only the last, 7, is returned.
            return {{0, "0\r\n0\r\nOK\r\n7\r\n"}};
        });
        QCOMPARE(comm->QueryPort("NUM"), QString("7"));
        QVERIFY(!comm->ReplyMissed());
        const QStringList log = logLines();
        compareLines(log.filter("Late"), {R"(Late    \(TS\): OK)", R"(Late    \(TS\): 0)",
                                          R"(Late    \(TS\): 0)", R"(Late    \(TS\): OK)"});
        compareLines(log.mid(log.size() - 1), {R"(Received\(TS\): 7)"});
    }

    // The link given up: by the operator's Ignore once the device vanished and cannot be
    // opened again, or without a question while the program ends.
    void linkGiven_data()
    {
        // In the false row, no device vanishes: the line stays silent while GiveUpOnTimeout is
        // set.
        QTest::addColumn<bool>("vanished"); // else silent, and the program ending
        QTest::newRow("device vanished, Ignore: one question") << true;
        QTest::newRow("silent while the program ends: no question") << false;
    }
    void linkGiven()
    {
        QFETCH(bool, vanished);
        app.ignore = true;
        port->SetResponseTime(150);
        comm->ToggleLoggingState();
        QCOMPARE(comm->QueryPort("*IDN"), QString("KT,7310-12,1234,1.0-2.0"));
        // The hang-up makes the write of A fail. The owner's Ignore is asked for once, and since
        // the device cannot be reopened the link is given up.
        if (vanished) {
            peer->hangUp();
            QTest::qWait(100);
            QCOMPARE(comm->CommandToPort("A"), QString());
            QVERIFY(!comm->LineWritten());
            QCOMPARE(app.calls, QStringList{"asked"});
        } else {
            // With GiveUpOnTimeout set, the time-out gives the link up without asking the owner.
            comm->GiveUpOnTimeout = true;
            QCOMPARE(comm->CommandToPort("SILENT"), QString());
            QVERIFY(comm->LineWritten());
            QVERIFY(app.calls.isEmpty());
        }
        QCOMPARE(app.calls.size(), vanished ? 1 : 0);
        QVERIFY(comm->LinkGone());

        // Every transaction now returns at once: nothing on the wire, no question.
        const int logged = int(logLines().size());
        QCOMPARE(comm->QueryPort("*IDN"), QString());
        QCOMPARE(comm->QueryPortInt("NUM"), 0);
        QCOMPARE(comm->CommandToPort("B"), QString());
        QVERIFY(!comm->LineWritten());
        QCOMPARE(app.calls.size(), vanished ? 1 : 0);
        QCOMPARE(peer->lines(),
                 vanished ? QByteArrayList{"*IDN?"} : (QByteArrayList{"*IDN?", "SILENT"}));
        QCOMPARE(logLines().size(), logged);

        // The port opened again (the status poll does it every second) ends the state.
        if (vanished) {
            // The old peer hung up, so a new one recreates the device under the same port number.
            peer.reset();
            peer = std::make_unique<PtyPeer>(portDir.path(), 1);
            QVERIFY(peer->isValid());
            peer->setResponder(&tst_Communication::instrument);
        }
        // Reopening the port clears LinkGone, and transactions go out again.
        QVERIFY(port->Open());
        QVERIFY(!comm->LinkGone());
        QCOMPARE(comm->QueryPort("*IDN"), QString("KT,7310-12,1234,1.0-2.0"));
        QVERIFY(comm->LineWritten());
    }

    // Logging is never turned on here: errors, time-outs and disabled commands still create no
    // file. Only SILENT's time-out asks the owner.
    void nothingLoggedWhenOff()
    {
        app.ignore = true;
        port->SetResponseTime(100);
        comm->QueryPort("*IDN");
        comm->QueryPortInt("BAD");
        comm->CommandToPort("X");
        comm->QueryPort("SILENT"); // times out
        comm->CommandsDisabled = true;
        comm->CommandToPort("Y");
        QCOMPARE(app.calls, QStringList{"asked"});
        QVERIFY(QDir(workDir.path()).entryList(QDir::Files).isEmpty());
    }

    void unwritableLogFolder()
    {
        // a working folder that no longer exists: nothing can be created in it
        QVERIFY(QDir(workDir.path()).mkdir("gone"));
        // Makes the current folder a directory that is then removed, so no file can be created
        // relative to it.
        QVERIFY(QDir::setCurrent(workDir.path() + "/gone"));
        QVERIFY(QDir(workDir.path()).rmdir("gone"));
        QSignalSpy logging(comm.get(), &Communication::LoggingStateChanged);
        // The toggle fails: one information box, and LoggingStateChanged fires twice, the last
        // time with false.
        comm->ToggleLoggingState();
        QVERIFY(QDir::setCurrent(workDir.path()));
        QVERIFY(!comm->LoggingEnabled());
        QCOMPARE(dialogs->informations,
                 QStringList{"Log file cannot be written to. Please run program from writable "
                             "location. Logging will be disabled."});
        QCOMPARE(logging.size(), 2);
        QCOMPARE(logging.last()[0].toBool(), false);
        // Transactions keep working without a log.
        QCOMPARE(comm->QueryPort("*IDN"), QString("KT,7310-12,1234,1.0-2.0"));
    }

    void fullDiskLeavesNoEmptyLog()
    {
        // Files limited to 0 bytes, as a full file system refuses the first line.
        struct rlimit previous = {};
        // The file size limit is saved, and SIGXFSZ is ignored because it would otherwise end the
        // process when a write passes the limit. Both are restored straight after the toggle.
        QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
        const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = previous;
        none.rlim_cur = 0;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &none) == 0);
        comm->ToggleLoggingState();
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, xfsz);
        QVERIFY(!comm->LoggingEnabled());
        QCOMPARE(dialogs->informations.size(), 1);
        // The failed first write leaves no empty log file behind.
        QVERIFY(!QFile::exists(QDir(workDir.path()).filePath(comm->LogFileName())));
    }

    void userName()
    {
        // The variable is saved and restored only if it was non-empty.
        const QByteArray saved = qgetenv("USERNAME");
        qputenv("USERNAME", "operator1");
        QCOMPARE(Communication(*port).UserName, QString("operator1"));
        qunsetenv("USERNAME");
        // Without USERNAME, the constructor still finds a non-empty user name.
        QVERIFY(!Communication(*port).UserName.isEmpty()); // the login name
        if (!saved.isEmpty())
            qputenv("USERNAME", saved);
        // A name containing path separators must yield a file name without '/', so the log stays
        // in the working folder.
        comm->UserName = "../x";
        QVERIFY(!comm->LogFileName().contains('/'));
    }
};

// A hand-written main sets the locale before QCoreApplication is created, which initTestCase then
// checks.
int main(int argc, char **argv)
{
    // A locale with a decimal comma and a dot for grouping, whatever the test runner set.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    tst_Communication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Communication.moc"

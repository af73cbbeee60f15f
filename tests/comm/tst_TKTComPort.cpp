/*
 * Tests TKTComPort alone against a pseudo-terminal peer: defaults, decoding of the end-of-response
 * text, reading replies in pieces and with time-outs, which setting changes reopen the port, line
 * speed on the device, open failures, raw writes and reads, refused nested reads, vanishing
 * devices, the port picker, and abandoning or application exit during a wait. init creates a fresh
 * peer as port 1 and a closed port with a CR terminator and a 2000 ms response time; cleanup
 * destroys the port before the peer. The helpers measure CPU time to catch a spinning event loop,
 * and read or set a device's speed through termios.
 */
#include "PtyPeer.h"
#include "ScriptedDialogs.h"
#include "comm/ComPortDevice.h"
#include "comm/TKTComPort.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {
// CPU time of this process, in milliseconds.
qint64 cpuMs()
{
    // Adds user and system time: seconds times 1000 plus microseconds divided by 1000, so 1 s and
    // 250000 us give 1250 ms.
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

speed_t lineSpeed(const QString &device)
{
    // Opens the device independently of the port; O_NOCTTY keeps it from becoming the process's
    // controlling terminal. The input speed is returned.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::close(fd);
    return cfgetispeed(&tio);
}

void setLineSpeed(const QString &device, speed_t speed)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(fd, &tio);
    // cfsetspeed sets input and output speed together, and TCSANOW applies them at once. This lets
    // a test change the speed behind the port's back.
    cfsetspeed(&tio, speed);
    ::tcsetattr(fd, TCSANOW, &tio);
    ::close(fd);
}

// Answers every line with the given pieces, each after delayMs.
// The component's error reports, as whoever shows errors hears them.
struct PortErrors
{
    // Records every Error signal in order. When an order list is given, "error" is also appended
    // there so the report can be placed relative to the time-out handler.
    QList<TKTComPort::TPortError> Kinds;
    QStringList Texts;
    explicit PortErrors(TKTComPort &port, QStringList *order = nullptr)
    {
        QObject::connect(&port, &TKTComPort::Error,
                         [this, order](TKTComPort::TPortError kind, const QString &text) {
                             Kinds << kind;
                             Texts << text;
                             if (order)
                                 *order << "error";
                         });
    }
};

// Answers any line with each piece in turn, each chunk delayed by delayMs; readReply uses 40 ms so
// the pieces arrive separately during the read.
PtyPeer::Responder answerInPieces(const QByteArrayList &pieces, int delayMs)
{
    return [pieces, delayMs](const QByteArray &) {
        QList<PtyPeer::Chunk> chunks;
        for (const QByteArray &p : pieces)
            chunks.append({delayMs, p});
        return chunks;
    };
}
} // namespace

class tst_TKTComPort : public QObject
{
    Q_OBJECT

    QTemporaryDir portDir;
    std::unique_ptr<PtyPeer> peer;
    std::unique_ptr<TKTComPort> port;

private slots:
    void devicePath_data();
    void devicePath();
    void initTestCase()
    {
        QVERIFY(portDir.isValid());
        qputenv("KT7310_PORT_DIR", portDir.path().toLocal8Bit());
    }
    void init()
    {
        peer = std::make_unique<PtyPeer>(portDir.path(), 1);
        QVERIFY(peer->isValid());
        port = std::make_unique<TKTComPort>();
        port->SetEndOfResponse("\r");
        port->SetResponseTime(2000);
    }
    void cleanup()
    {
        port.reset();
        peer.reset();
    }

    void defaults()
    {
        TKTComPort fresh;
        QCOMPARE(fresh.Baud(), 9600);
        QCOMPARE(fresh.Port(), 1);
        QCOMPARE(fresh.ResponseTime(), 1000u);
        QCOMPARE(fresh.LastError(), TKTComPort::peNone);
        QVERIFY(!fresh.AllowEvents());
        QVERIFY(fresh.EndOfResponse().isEmpty());
        QCOMPARE(fresh.Handshaking(), TKTComPort::hsNone);
        QCOMPARE(fresh.Parity(), TKTComPort::parNone);
        QVERIFY(!fresh.Opened());
        QVERIFY(!fresh.State());
        QCOMPARE(fresh.InCount(), 0);
        fresh.SetVersion("9.9");
        // SetVersion has no effect: the version stays "2.0.2".
        QCOMPARE(fresh.Version(), QByteArray("2.0.2"));
    }

    void decoding_data()
    {
        // EndOfResponse returns the text as set, and EndOfResponseRaw the decoded bytes. A "#"
        // followed by decimal digits becomes that byte, after leading text, and #200 gives 0xC8.
        // Text after a code, an empty code, letters or a lone "#" leave the whole string literal.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("terminator");
        QTest::newRow("literal CR") << QByteArray("\r") << QByteArray("\r");
        QTest::newRow("#13") << QByteArray("#13") << QByteArray("\r");
        QTest::newRow("#13#10") << QByteArray("#13#10") << QByteArray("\r\n");
        QTest::newRow("text then code") << QByteArray("OK#13") << QByteArray("OK\r");
        QTest::newRow("no way back to text") << QByteArray("#13x") << QByteArray("#13x");
        QTest::newRow("empty code") << QByteArray("##") << QByteArray("##");
        QTest::newRow("letters") << QByteArray("#abc") << QByteArray("#abc");
        QTest::newRow("lone #") << QByteArray("#") << QByteArray("#");
        QTest::newRow("code above 127") << QByteArray("#200") << QByteArray("\xC8");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void decoding()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, terminator);
        port->SetEndOfResponse(text);
        QCOMPARE(port->EndOfResponse(), text);
        QCOMPARE(port->EndOfResponseRaw(), terminator);
    }

    void readReply_data()
    {
        QTest::addColumn<bool>("allowEvents");
        QTest::addColumn<QByteArray>("terminator");
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArray>("expected");
        // Every case runs twice, with events off and on, and must read the same.
        for (bool events : {false, true}) {
            const char *mode = events ? "events" : "no events";
            QTest::addRow("%s: reply in pieces", mode)
                << events << QByteArray("\r") << QByteArrayList{"1", "2", "\r"}
                << QByteArray("12\r");
            // Bytes after the terminator in the same chunk are returned too. Once the terminator
            // is seen, later chunks are not waited for. A two-byte terminator split across chunks
            // is still found, and the "C" that arrived with its second half is included.
            QTest::addRow("%s: bytes after the terminator", mode)
                << events << QByteArray("\r") << QByteArrayList{"OK\rXY"} << QByteArray("OK\rXY");
            QTest::addRow("%s: terminator in the first chunk ends the read", mode)
                << events << QByteArray("\r") << QByteArrayList{"A\r", "late"} << QByteArray("A\r");
            QTest::addRow("%s: two-byte terminator split", mode)
                << events << QByteArray("#13#10") << QByteArrayList{"AB\r", "\nC"}
                << QByteArray("AB\r\nC");
        }
    }
    void readReply()
    {
        QFETCH(bool, allowEvents);
        QFETCH(QByteArray, terminator);
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArray, expected);
        peer->setResponder(answerInPieces(pieces, 40));
        port->SetAllowEvents(allowEvents);
        port->SetEndOfResponse(terminator);
        // Write opens the closed port by itself; the peer reports the line without its CR LF.
        QVERIFY(port->Write("Q?\r\n")); // opens the closed port itself
        QCOMPARE(port->Read(), expected);
        // The read ended on its terminator, and the port is free again once Read returns.
        QVERIFY(!port->TimedOut());
        QVERIFY(!port->InUse());
        QCOMPARE(peer->lines(), QByteArrayList{"Q?"});
    }

    void emptyTerminatorTakesOnlyWhatIsWaiting()
    {
        port->SetEndOfResponse("");
        // With an empty terminator, Read takes only what is already waiting; a read that waited
        // for this 60 s response time would stall the test.
        port->SetResponseTime(60000); // a read that waited would show here
        QVERIFY(port->Open());
        QCOMPARE(port->Read(), QByteArray());
        QVERIFY(!port->TimedOut());
        peer->send("abc");
        // Waits until the three bytes have reached the port.
        QTRY_COMPARE(port->InCount(), 3);
        QCOMPARE(port->Read(), QByteArray("abc"));
        QCOMPARE(port->InCount(), 0);
    }

    void timeoutKeepsPartialReply_data()
    {
        QTest::addColumn<bool>("allowEvents");
        QTest::addColumn<QByteArray>("partial");
        QTest::newRow("silent, no events") << false << QByteArray();
        QTest::newRow("silent, events") << true << QByteArray();
        QTest::newRow("partial, no events") << false << QByteArray("12");
        QTest::newRow("partial, events") << true << QByteArray("12");
    }
    void timeoutKeepsPartialReply()
    {
        QFETCH(bool, allowEvents);
        QFETCH(QByteArray, partial);
        // Shows that the OnTimeout handler runs before Error is signalled, and only when events
        // are allowed.
        QStringList order; // the time-out handler, then the error report
        port->SetOnTimeout([&](QObject *sender) {
            QCOMPARE(sender, port.get());
            QVERIFY(port->TimedOut());
            order << "event";
        });
        const PortErrors errors(*port, &order);
        port->SetAllowEvents(allowEvents);
        port->SetResponseTime(100);
        QVERIFY(port->Open());
        if (!partial.isEmpty())
            peer->send(partial);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port->Read(), partial);
        // Read waited out the full 100 ms, returned whatever part had come, reported peTimeout,
        // and left the port open.
        QVERIFY(clock.elapsed() >= 100);
        QVERIFY(port->TimedOut());
        QCOMPARE(order, (allowEvents ? QStringList{"event", "error"} : QStringList{"error"}));
        QCOMPARE(errors.Texts, QStringList{"Timeout waiting for response."});
        QCOMPARE(errors.Kinds, (QList<TKTComPort::TPortError>{TKTComPort::peTimeout}));
        QCOMPARE(port->LastError(), TKTComPort::peTimeout);
        QVERIFY(port->Opened());
    }

    // Bytes the port has pulled from the driver are lost when it is reopened: that is
    // how a reopen shows from outside.
    void settingWrites_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("reopens");
        QTest::newRow("Baud, same value") << "baud same" << false;
        QTest::newRow("Baud, new value") << "baud new" << true;
        QTest::newRow("Parity, new value") << "parity new" << true;
        QTest::newRow("Handshaking, same value") << "handshake same" << false;
        QTest::newRow("Port, same value") << "port same" << false;
        QTest::newRow("ResponseTime") << "response time" << false;
        QTest::newRow("Open on an open port") << "open" << true;
    }
    void settingWrites()
    {
        QFETCH(QString, action);
        QFETCH(bool, reopens);
        // Three bytes are pulled into the port before the change; if the change reopens the port
        // they are lost and InCount drops to 0. A new baud, a new parity or Open on an open port
        // reopens it; equal values and the response time do not.
        QVERIFY(port->Open());
        peer->send("abc");
        QTRY_COMPARE(port->InCount(), 3);
        if (action == "baud same")
            port->SetBaud(port->Baud());
        else if (action == "baud new")
            port->SetBaud(38400);
        else if (action == "parity new")
            port->SetParity(TKTComPort::parEven);
        else if (action == "handshake same")
            port->SetHandshaking(TKTComPort::hsNone);
        else if (action == "port same")
            port->SetPort(1);
        else if (action == "response time")
            port->SetResponseTime(5);
        else
            QVERIFY(port->Open());
        QVERIFY(port->Opened());
        QCOMPARE(port->InCount(), reopens ? 0 : 3);
    }

    void lineSettingsApplied()
    {
        // A speed set while closed is stored and applied by the next Open; the device then reads
        // back B19200.
        port->SetBaud(19200); // closed: stored only
        QVERIFY(!port->Opened());
        QVERIFY(port->Open());
        QVERIFY(port->State());
        QCOMPARE(lineSpeed(peer->devicePath()), speed_t(B19200));
        // A speed changed behind the port's back is set again when Open is called on the open
        // port.
        setLineSpeed(peer->devicePath(), B300);
        QVERIFY(port->Open()); // reopening applies the settings again
        QCOMPARE(lineSpeed(peer->devicePath()), speed_t(B19200));
        // While open, a baud change applies to the device at once.
        port->SetBaud(4800); // open: applies at once
        QCOMPARE(lineSpeed(peer->devicePath()), speed_t(B4800));
        port->Close();
        QVERIFY(!port->Opened());
        QVERIFY(!port->State());
    }

    // An open that fails asks nobody: it returns false and reports the error, once per
    // attempt; the caller decides whether to try again.
    void openFailure()
    {
        const PortErrors errors(*port);
        // Only COM1 exists in the port folder, so port 7 cannot be opened.
        port->SetPort(7); // nothing behind COM7
        QVERIFY(!port->Open());
        QVERIFY(!port->Open());
        // Each failed attempt reports once, with the text "Error opening COM7: " and the kind
        // peOpen.
        QCOMPARE(errors.Texts, QStringList(2, "Error opening COM7: "));
        QCOMPARE(errors.Kinds, QList<TKTComPort::TPortError>(2, TKTComPort::peOpen));
        QCOMPARE(port->LastError(), TKTComPort::peOpen);
        QCOMPARE(port->LastErrorText(), QString("Error opening COM7: "));

        // no data, no write, no waiting on a port that cannot be opened
        QVERIFY(!port->Write("X"));
        QCOMPARE(port->Read(), QByteArray());

        // the device is held exclusively
        port->SetPort(1);
        QVERIFY(port->Open());
        // A second instance on the default port 1 cannot open the device the first one holds.
        TKTComPort second;
        QVERIFY(!second.Open());
    }

    void writeRawAndFlush()
    {
        // Only the first 5 bytes, "ABC\r\n", are written; "DEF" never goes.
        QVERIFY(port->WriteRaw("ABC\r\nDEF", 5));
        QVERIFY(peer->waitForLines(1, 2000));
        QCOMPARE(peer->received(), QByteArray("ABC\r\n"));

        peer->send("stale");
        QTRY_VERIFY(port->InCount() > 0);
        // Flush discards the waiting input, so InCount drops to 0.
        port->Flush();
        QCOMPARE(port->InCount(), 0);

        // ReadRaw takes what InCount reported, never more than the caller sized for
        peer->send("12345");
        QTRY_COMPARE(port->InCount(), 5);
        peer->send("678");
        QTest::qWait(50);
        // Only five bytes were copied, the count InCount last reported, though "678" had also
        // arrived: buffer[5] stays zero and three bytes remain.
        char buffer[6] = {};
        port->ReadRaw(buffer);
        QCOMPARE(QByteArray(buffer, 5), QByteArray("12345"));
        QCOMPARE(buffer[5], '\0');
        QTRY_COMPARE(port->InCount(), 3);
    }

    void nestedReadIsRefused()
    {
        const PortErrors errors(*port);
        port->SetAllowEvents(true);
        // Q? is answered after 300 ms, so the timer at 50 ms runs its calls inside that wait.
        peer->setResponder([](const QByteArray &line) {
            return line == "Q?" ? QList<PtyPeer::Chunk>{{300, "OK\r"}} : QList<PtyPeer::Chunk>{};
        });
        QByteArray nested = "untouched";
        bool nestedWrite = false;
        bool ran = false;
        QTimer::singleShot(50, [&] {
            QVERIFY(port->InUse());
            nested = port->Read();
            char raw[8];
            port->ReadRaw(raw);
            nestedWrite = port->Write("N\r\n");
            ran = true;
        });
        QVERIFY(port->Write("Q?\r\n"));
        QCOMPARE(port->Read(), QByteArray("OK\r"));
        QVERIFY(ran);
        QCOMPARE(nested, QByteArray());
        // The nested Read and ReadRaw are each refused with peInUse, and the nested Read returns
        // empty. The nested Write goes through, so the peer sees "N" after "Q?".
        QCOMPARE(errors.Texts, QStringList(2, QString("Port is in use -- operation aborted")));
        QCOMPARE(errors.Kinds, QList<TKTComPort::TPortError>(2, TKTComPort::peInUse));
        QVERIFY(nestedWrite); // writes are not guarded
        QVERIFY(peer->waitForLines(2, 2000));
        QCOMPARE(peer->lines(), (QByteArrayList{"Q?", "N"}));
    }

    void peerVanishesDuringWait_data()
    {
        QTest::addColumn<bool>("allowEvents");
        QTest::newRow("no events") << false;
        QTest::newRow("events") << true;
    }
    void peerVanishesDuringWait()
    {
        QFETCH(bool, allowEvents);
        int fired = 0;
        port->SetOnTimeout([&](QObject *) { ++fired; });
        port->SetAllowEvents(allowEvents);
        port->SetResponseTime(30000);
        // The peer answers "par" and hangs up 100 ms later. The read must end when the device
        // goes, long before 30000 ms, timed out with the port closed. OnTimeout fires only when
        // events are allowed.
        peer->setResponder([this](const QByteArray &) {
            peer->hangUp(100);
            return QList<PtyPeer::Chunk>{{0, "par"}};
        });
        QVERIFY(port->Write("Q?\r\n"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port->Read(), QByteArray("par"));
        QVERIFY2(clock.elapsed() < 15000, "the wait ran on to its deadline");
        QVERIFY(port->TimedOut());
        QCOMPARE(fired, allowEvents ? 1 : 0);
        QVERIFY(!port->Opened());

        // nothing spins once the device is gone
        const qint64 before = cpuMs();
        QTest::qWait(400);
        QVERIFY2(cpuMs() - before < 200, "the event loop spins on a vanished device");
        QVERIFY(!port->Open());
    }

    void peerVanishesWhileIdle()
    {
        QVERIFY(port->Open());
        peer->hangUp();
        // The hang-up is noticed without any read: the port closes itself, and a later Read
        // returns empty at once.
        QTRY_VERIFY(!port->Opened());
        const qint64 before = cpuMs();
        QTest::qWait(400);
        QVERIFY2(cpuMs() - before < 200, "the event loop spins on a vanished device");
        QCOMPARE(port->Read(), QByteArray()); // cannot reopen: no wait, no data
    }

    void pick_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<int>("portAfter");
        // answer is the index chosen in the dialog, or -1 for cancel. The list is COM1 from init
        // plus COM3 and COM100, in number order, with the current port 3 preselected at index 1
        // and the device path as tool tip. Choosing index 2 sets port 100, cancel keeps 3, and the
        // port stays closed either way.
        QTest::newRow("COM100 chosen") << 2 << true << 100;
        QTest::newRow("cancelled") << -1 << false << 3;
    }
    void pick()
    {
        QFETCH(int, answer);
        QFETCH(bool, picked);
        QFETCH(int, portAfter);
        PtyPeer com3(portDir.path(), 3);
        PtyPeer com100(portDir.path(), 100);
        ScriptedDialogs dialogs;
        dialogs.pickAnswer = answer;
        port->SetPort(3);
        QCOMPARE(port->Pick(dialogs), picked);
        QCOMPARE(dialogs.pickEntries, (QStringList{"COM1", "COM3", "COM100"}));
        QCOMPARE(dialogs.pickSelected, 1);
        QCOMPARE(dialogs.pickToolTips.value(2), portDir.path() + "/COM100");
        QCOMPARE(port->Port(), portAfter);
        QVERIFY(dialogs.warnings.isEmpty()); // the scan asks nothing
        QVERIFY(!port->Opened());
    }

    void pickWithoutPorts()
    {
        // With no devices at all, the list is empty, nothing is selected (-1), OK gives false, and
        // the port stays 1.
        peer.reset();
        ScriptedDialogs dialogs;
        dialogs.pickAnswer = 0; // OK pressed on an empty list
        QVERIFY(!port->Pick(dialogs));
        QVERIFY(dialogs.pickEntries.isEmpty());
        QCOMPARE(dialogs.pickSelected, -1);
        QCOMPARE(port->Port(), 1);
    }

    // A handler run during the wait ends the program: the wait ends at once and the
    // component refuses further traffic.
    void abandonDuringWait()
    {
        port->SetAllowEvents(true);
        port->SetResponseTime(30000);
        // Abandon, called from a timer during a 30 s wait, ends the read at once with no data;
        // afterwards Open and Write both fail.
        QTimer::singleShot(100, [&] { port->Abandon(); });
        QVERIFY(port->Write("Q?\r\n"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port->Read(), QByteArray());
        QVERIFY2(clock.elapsed() < 15000, "the wait ran on to its deadline");
        QVERIFY(!port->InUse());
        QVERIFY(!port->Open());
        QVERIFY(!port->Write("X\r\n"));
    }

    // Kept last: once the application has been told to exit, it stays so.
    void applicationExitDuringWait()
    {
        port->SetAllowEvents(true);
        port->SetResponseTime(30000);
        // Exit requested during the wait ends the read and marks the port Abandoned; later reads
        // return at once without reopening.
        QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
        QVERIFY(port->Write("Q?\r\n"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port->Read(), QByteArray());
        QVERIFY2(clock.elapsed() < 15000, "the wait ran on to its deadline");
        QVERIFY(port->Abandoned());
        QCOMPARE(port->Read(), QByteArray()); // returns at once, no reopening
        QVERIFY(!port->Opened());
    }
};

// The device behind a port number: the system's serial devices, or a link in the folder
// KT7310_PORT_DIR names, taken from the working folder when the name is relative (the
// serial library would look for a bare name under /dev).
void tst_TKTComPort::devicePath_data()
{
    // With KT7310_PORT_DIR unset, numbers 1, 17 and 33 map to the listed system devices and 101 to
    // none. A folder gives <folder>/COM<n>, and a relative folder is resolved against the current
    // folder.
    QTest::addColumn<QByteArray>("portDir");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::newRow("USB adapter") << QByteArray() << 1 << "/dev/ttyUSB0";
    QTest::newRow("ACM device") << QByteArray() << 17 << "/dev/ttyACM0";
    QTest::newRow("built-in port") << QByteArray() << 33 << "/dev/ttyS0";
    QTest::newRow("beyond the table") << QByteArray() << 101 << "";
    QTest::newRow("folder") << QByteArray("/srv/ports") << 3 << "/srv/ports/COM3";
    QTest::newRow("relative folder") << QByteArray("ports") << 3
                                     << QDir::current().absoluteFilePath("ports/COM3");
}

void tst_TKTComPort::devicePath()
{
    QFETCH(QByteArray, portDir);
    QFETCH(int, port);
    QFETCH(QString, path);
    // Saving both the value and whether it was set restores the variable exactly, including
    // leaving it unset.
    const QByteArray saved = qgetenv("KT7310_PORT_DIR");
    const bool wasSet = qEnvironmentVariableIsSet("KT7310_PORT_DIR");
    if (portDir.isEmpty())
        qunsetenv("KT7310_PORT_DIR");
    else
        qputenv("KT7310_PORT_DIR", portDir);
    // The path is computed under the row's setting, and the variable is restored before QCOMPARE,
    // which returns from the function on failure.
    const QString actual = ComPortDevicePath(port);
    wasSet ? qputenv("KT7310_PORT_DIR", saved) : qunsetenv("KT7310_PORT_DIR");
    QCOMPARE(actual, path);
}

QTEST_GUILESS_MAIN(tst_TKTComPort)
#include "tst_TKTComPort.moc"

#include "SessionInternals.h"
#include "SessionRig.h"

#include "base/SystemInfo.h"

#include <QThread>
#include <atomic>

// Sessions on threads of their own, as the device server runs one per instrument: two
// found and read back at the same time share nothing, and each one's reply-missing
// policy hears only its own instrument's silence. Built with ThreadSanitizer
// (scripts/test --tsan), any state they do share is reported.
class tst_sessionthreads : public QObject
{
    Q_OBJECT
private slots:
    void twoSessionsAtOnce();
};

namespace {
struct Outcome
{
    bool Found = false;
    bool ReadBack = false;
    QString Model;
    QString UserName;
    int Channels = 0;
    QStringList Missing; // "COM<n> <line>" of each reply its policy was asked about
};

// On its thread: the session is made there, finds its instrument, reads it back, ends.
class SessionWork : public QThread
{
public:
    SessionWork(int com, std::atomic<int> &ready) : FCom(com), FReady(ready) {}
    Outcome Result;

protected:
    void run() override
    {
        // Both begin together, so that their sessions' making, scans and read-backs
        // overlap.
        ++FReady;
        while (FReady.load() < 2)
            QThread::yieldCurrentThread();
        InstrumentSession session;
        session.Link().SetReplyMissingPolicy([this](const TLinkFault &fault) {
            Result.Missing << QStringLiteral("COM%1 %2").arg(fault.Port).arg(fault.Line);
            return SessionLink::EndProgram;
        });
        InstrumentScanner scanner(*CommOf(session));
        Result.Found = FindOn(scanner, session, {FCom}, {115200});
        if (!Result.Found)
            return;
        PortOf(session)->SetResponseTime(4000);
        PortOf(session)->SetAllowEvents(true);
        Result.ReadBack = session.Readback().Initialize(false);
        Result.Model = session.Identity().ModelNumber;
        Result.Channels = session.ChannelCount();
        Result.UserName = CommOf(session)->UserName;
        // A question the instrument answers too late: each asks about its own.
        PortOf(session)->SetResponseTime(300);
        CommOf(session)->QueryPort(QByteArrayLiteral(":PROBE") + QByteArray::number(FCom));
        session.Terminate();
    }

private:
    const int FCom;
    std::atomic<int> &FReady;
};
} // namespace

void tst_sessionthreads::twoSessionsAtOnce()
{
    // A service started without them: the account's name comes from the user database.
    for (const char *name : {"USERNAME", "USER", "LOGNAME"})
        qunsetenv(name);
    QTemporaryDir ports;
    const PortDirectory portDir(ports.path());
    const QStringList late{"--reply-delay", "2000", "--slow-lines", ":PROBE"};
    const TestEmulator twelve(ports.path(), 1, QStringList{"--model", "7310-12"} + late);
    const TestEmulator six(ports.path(), 2, QStringList{"--model", "462K-6"} + late);
    QVERIFY2(twelve.IsReady() && six.IsReady(), "the emulators did not start");

    std::atomic<int> ready{0};
    SessionWork first(1, ready), second(2, ready);
    first.start();
    second.start();
    QVERIFY(first.wait(60000));
    QVERIFY(second.wait(60000));

    const struct
    {
        const Outcome &Got;
        const char *Model;
        int Channels;
        const char *Missing;
    } expected[] = {{first.Result, "7310-12", 12, "COM1 :PROBE1?"},
                    {second.Result, "462K-6", 6, "COM2 :PROBE2?"}};
    for (const auto &e : expected) {
        QVERIFY(e.Got.Found);
        QVERIFY(e.Got.ReadBack);
        QCOMPARE(e.Got.Model, QString::fromLatin1(e.Model));
        QCOMPARE(e.Got.Channels, e.Channels);
        QCOMPARE(e.Got.UserName, AccountName());
        QCOMPARE(e.Got.Missing, QStringList{e.Missing});
    }
    QVERIFY(!AccountName().isEmpty());
    QVERIFY(!WidgetsLoaded());
}

QTEST_GUILESS_MAIN(tst_sessionthreads)
#include "tst_sessionthreads.moc"

// Figures for the notes, not a test (run by hand): the session over RFC 2217 through
// ser2net on loopback against the same session on the pseudo-terminal, in one run.
//   36-channel read-back: network time / pseudo-terminal time
//   change to line written: median and worst of 50, from queueing to the echo of the line
//   burst of 3,000 lines: network / pseudo-terminal, and the last 500 against the first 500

#include "Ser2Net.h"
#include "SessionInternals.h"
#include "SessionRig.h"
#include "comm/TerminalSink.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace {
// Collects the time, on its own clock, of each terminal line shown in CommandColor. Measure takes
// such an echo as the moment a command line was written, and lines in any other color are ignored.
struct Stamps : TerminalSink
{
    QElapsedTimer Clock;
    QList<qint64> Sent; // when each command line was echoed (it has been written)
    void AppendTerminalLine(const QString &, uint32_t rgb) override
    {
        if (rgb == CommandColor)
            Sent << Clock.nsecsElapsed();
    }
};

// All figures are in milliseconds, and ChangeMs holds one entry per change. With BENCH_QUICK only
// InitMs is filled, and First500Ms and Last500Ms stay 0 unless exactly 3,000 echoes were seen.
struct Figures
{
    double InitMs = 0;
    QList<double> ChangeMs;
    double BurstMs = 0;
    double First500Ms = 0;
    double Last500Ms = 0;
};

Figures Measure(SessionRig &r)
{
    Figures f;
    QElapsedTimer t;
    t.start();
    r.Session.Readback().Initialize();
    f.InitMs = t.nsecsElapsed() / 1e6;
    // Stopped after the read-back, so the changes and the burst below share the wire with no poll
    // queries.
    r.Session.Poll().SetStatusTimerEnabled(false);

    Stamps stamps;
    stamps.Clock.start();
    // The sink is attached after the read-back, so the read-back's own lines are never stamped.
    CommOf(r.Session)->SetTerminal(&stamps);
    if (qEnvironmentVariableIsSet("BENCH_QUICK")) // the read-back only
        return f;
    for (int i = 0; i < 50; ++i) {
        const qint64 queued = stamps.Clock.nsecsElapsed();
        const int before = int(stamps.Sent.size());
        // The value is padded to 11 digits, so every change is distinct: i = 0 gives ":PULS1:DEL
        // 0.00000000001".
        r.Session.Queue().QueuedCommandToPort(QStringLiteral(":PULS1:DEL 0.%1").arg(i + 1, 11, 10, QLatin1Char('0')));
        QElapsedTimer wait;
        wait.start();
        while (stamps.Sent.size() == before && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The first echo after `before` is this change's line, timed from just before it was
        // queued.
        f.ChangeMs << (stamps.Sent.value(before) - queued) / 1e6;
        // Each change waits for its task to end and then idles 100 ms, so the next one starts from
        // an empty queue.
        while (r.Session.Queue().TaskRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(100);
    }

    stamps.Sent.clear();
    // With the timer stopped, the 3,000 lines pile up and the single ProcessTasks call below
    // drains them all, which is what BurstMs times.
    TimerOf(r.Session, "TaskTimer")->stop();
    for (int i = 0; i < 3000; ++i)
        r.Session.Queue().QueuedCommandToPort(QStringLiteral(":PULS2:WIDT 0.%1").arg(i + 1, 11, 10, QLatin1Char('0')));
    const qint64 start = stamps.Clock.nsecsElapsed();
    r.Session.Queue().ProcessTasks();
    f.BurstMs = (stamps.Clock.nsecsElapsed() - start) / 1e6;
    if (stamps.Sent.size() == 3000) {
        // Both spans cover 500 intervals: stamps 0 to 500, and 2499 to 2999.
        f.First500Ms = (stamps.Sent[500] - stamps.Sent[0]) / 1e6;
        f.Last500Ms = (stamps.Sent[2999] - stamps.Sent[2499]) / 1e6;
    }
    // Detached before `stamps` goes out of scope at the return.
    CommOf(r.Session)->SetTerminal(nullptr);
    return f;
}

// Takes the list by value, so sorting leaves the caller's copy alone. For an even count it takes
// the upper middle: 50 values give index 25.
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList model{"--model", "7310-36"};

    SessionRig local;
    if (!local.Start(model, false))
        return 1;
    const Figures pty = Measure(local);

    SessionRig net;
    // Start cannot be used here because the scan must find the ser2net port rather than COM1. The
    // emulator is made by hand, and ser2net serves the device that the COM1 link points to.
    net.Emulator = std::make_unique<TestEmulator>(net.Ports.path(), 1, model);
    Ser2Net server(Ser2Net::Rfc2217, QFileInfo(net.LinkPath()).symLinkTarget());
    if (!net.Emulator->IsReady() || !server.Start())
        return 1;
    PortName name;
    PortName::Parse(server.PortName(), name);
    PortOf(net.Session)->SetLocation(name);
    InstrumentScanner scanner(*CommOf(net.Session));
    if (!FindOn(scanner, net.Session))
        return 1;
    PortOf(net.Session)->SetResponseTime(4000);
    PortOf(net.Session)->SetAllowEvents(true);
    const Figures rfc = Measure(net);

    std::printf("36-channel read-back: pty %.0f ms, rfc2217 %.0f ms, ratio %.3f (goal <= 1.02)\n",
                pty.InitMs, rfc.InitMs, rfc.InitMs / pty.InitMs);
    if (qEnvironmentVariableIsSet("BENCH_QUICK"))
        return 0;
    std::printf("change to line written: pty median %.1f ms, rfc2217 median %.1f ms, worst %.1f ms "
                "(goal median <= 40)\n",
                Median(pty.ChangeMs), Median(rfc.ChangeMs),
                *std::max_element(rfc.ChangeMs.begin(), rfc.ChangeMs.end()));
    std::printf("burst of 3000: pty %.0f ms, rfc2217 %.0f ms, ratio %.3f (goal <= 1.02); rfc2217 "
                "last 500 %.0f ms vs first 500 %.0f ms (%.1f %%)\n",
                pty.BurstMs, rfc.BurstMs, rfc.BurstMs / pty.BurstMs, rfc.Last500Ms,
                rfc.First500Ms, 100.0 * (rfc.Last500Ms - rfc.First500Ms) / rfc.First500Ms);
    return 0;
}

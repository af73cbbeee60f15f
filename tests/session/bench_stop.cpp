// Figures for the notes (not a test, not timed by CTest): how long a Stop waits behind a
// backlog. 1,000 setting lines are queued and draining; the Stop is asked for and timed
// from the call to its line written on the wire (the transactions' terminal echo), then
// the rest of the backlog is dropped. Usage: bench_stop [trials] (default 10)

#include "SessionRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    SessionRig r;
    if (!r.Start({"--model", "7310-12"})) {
        std::fprintf(stderr, "the emulator could not be started or found\n");
        return 1;
    }
    r.Session.Link().StartTransactions();
    const TSettingRow &width = SettingRow(TSettingScope::Channel, QStringLiteral("Width"));
    QElapsedTimer clock;
    qint64 asked = -1;
    qint64 written = -1;
    QObject::connect(&r.Session.Link(), &SessionLink::TerminalLine, [&](const QString &line, uint32_t) {
        if (asked >= 0 && written < 0 && line.contains(QLatin1String(":PULS0:STAT OFF"))) {
            written = clock.nsecsElapsed();
            // The backlog's rest is of no interest: dropped, so that the drain ends.
            r.Session.Queue().DropAll(QStringLiteral("the benchmark is over"));
        }
    });
    QList<double> ms;
    int queuedAtStop = 0;
    for (int t = 0; t < trials; ++t) {
        for (int i = 0; i < 1000; ++i)
            r.Session.RequestChange(width, 1 + i % 12, (i % 2 ? 2e-6 : 3e-6));
        asked = written = -1;
        QTimer::singleShot(300, [&] {
            queuedAtStop = r.Session.Queue().QueueCount();
            clock.start();
            asked = 0;
            r.Session.SystemStop();
        });
        QElapsedTimer limit;
        limit.start();
        while ((written < 0 || r.Session.Queue().TasksPending()) && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (written < 0) {
            std::fprintf(stderr, "trial %d: the stop line was not written\n", t + 1);
            return 1;
        }
        ms << double(written) / 1e6;
        std::printf("trial %d: %d lines waiting, stop written after %.1f ms\n", t + 1, queuedAtStop,
                    ms.last());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("Stop from call to line written, behind ~1000 queued lines: median %.1f ms, "
                "max %.1f ms over %d trials\n",
                ms.at(ms.size() / 2), ms.last(), int(ms.size()));
    return 0;
}

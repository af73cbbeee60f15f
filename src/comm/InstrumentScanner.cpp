#include "comm/InstrumentScanner.h"

#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "protocol/ModelTable.h"

#include <QDeadlineTimer>

InstrumentScanner::InstrumentScanner(Communication &comm) : FComm(comm) {}

const QList<int> &InstrumentScanner::ScanBauds()
{
    static const QList<int> bauds{115200, 57600, 38400, 19200, 9600, 4800};
    return bauds;
}

QList<int> InstrumentScanner::ScanPorts()
{
    QList<int> ports;
    for (int port = 1; port <= 100; ++port)
        ports << port;
    return ports;
}

void InstrumentScanner::ReadIdentity(Communication &comm, TIdentityRecord &identity)
{
    identity.ParseReply(comm.QueryPort(QByteArrayLiteral("*IDN")));
}

bool InstrumentScanner::Find(TIdentityRecord &identity, const QList<int> &ports,
                             const QList<int> &bauds,
                             const std::function<bool(const TIdentityRecord &)> &accept)
{
    TKTComPort &comPort = FComm.ComPort();
    // No window message may come up during the scan.
    comPort.SetEndOfResponse(QByteArray("\r"));
    comPort.SetAllowEvents(false);
    comPort.SetResponseTime(ScanResponseTimeMs);
    OpenFailures.clear();
    // A port on the network is the one place to look; behind raw TCP the server's own
    // line speed applies, so there is no speed to try either.
    const PortName location = comPort.Location();
    const bool network = location.IsNetwork();
    const QList<int> tried = network ? QList<int>{0} : ports;
    const QList<int> speeds = location.SetsLineSpeed() ? bauds : QList<int>{comPort.Baud()};
    for (int port : tried) {
        if (!network)
            comPort.SetPort(port);
        if (!comPort.Open()) {
            OpenFailures << comPort.LastOpenFailure();
            continue;
        }
        // Whether a question on this port went unanswered in time: its answer may still be
        // on the way, and arrive while a later question (at a later speed) waits.
        bool answerOwed = false;
        for (int baud : speeds) {
            if (Trying)
                Trying(port, baud);
            comPort.SetBaud(baud);
            // A reply that came too late for the first question is flushed by the
            // second one, which gets a fresh chance; only the second counts.
            ReadIdentity(FComm, identity);
            const bool firstCameLate = comPort.TimedOut();
            answerOwed = answerOwed || firstCameLate;
            bool secondCameLate = false;
            if (!SecondOnlyWhenUnanswered || firstCameLate) {
                ReadIdentity(FComm, identity);
                secondCameLate = comPort.TimedOut();
            }
            if (Accepted(identity, accept) && (!answerOwed || Confirmed(identity, accept)))
                return true;
            answerOwed = answerOwed || secondCameLate;
        }
        comPort.Close();
    }
    return false;
}

bool InstrumentScanner::Accepted(const TIdentityRecord &identity,
                                 const std::function<bool(const TIdentityRecord &)> &accept)
{
    return accept ? accept(identity) : ModelAccepted(identity.ModelNumber);
}

bool InstrumentScanner::Confirmed(TIdentityRecord &identity,
                                  const std::function<bool(const TIdentityRecord &)> &accept)
{
    // The answer just taken may belong to an earlier question, even one asked at an
    // earlier speed (on a pseudo-terminal, or a device server that buffers, a late reply
    // arrives intact after the speed changed). Late answers still owed are let in and
    // discarded until the line stays quiet; then one more question, with time to answer,
    // must be answered at this speed.
    TKTComPort &comPort = FComm.ComPort();
    comPort.SetResponseTime(QuietMs);
    const QDeadlineTimer limit(MaxPurgeMs);
    for (;;) {
        const QByteArray late = comPort.Read();
        if ((comPort.TimedOut() && late.isEmpty()) || limit.hasExpired())
            break;
    }
    ReadIdentity(FComm, identity);
    const bool answered = !comPort.TimedOut() && Accepted(identity, accept);
    comPort.SetResponseTime(ScanResponseTimeMs);
    // The answer to the second question, when it came late too, is gone with the purge.
    return answered;
}

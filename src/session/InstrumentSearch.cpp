/*
 * Finds the instrument a session will talk to, and explains a failed search. Run asks
 * InstrumentScanner to try the place's one port or every scan port, at its one speed or every scan
 * speed, writing the identity into the session and keeping the ports that would not open.
 * IdentifyChosenPort instead asks a single already-open port once, quietly and with the scan's
 * short wait, and keeps the answer only for a known model. Report and PortsRefused read the
 * failures Run stored, so they come after it.
 */
#include "session/InstrumentSearch.h"

#include "comm/InstrumentScanner.h"
#include "comm/TKTComPort.h"
#include "protocol/ModelTable.h"
#include "session/InstrumentSession.h"

#include <QDir>

InstrumentSearch::InstrumentSearch(const TSearchPlace &place) : FPlace(place) {}

bool InstrumentSearch::Run(InstrumentSession &session)
{
    TKTComPort &port = *session.FComPort;
    // A network place moves the port to its address before any scanning.
    const PortName named = FPlace.Port.value_or(PortName());
    if (named.IsNetwork())
        port.SetLocation(named);
    InstrumentScanner scanner(*session.FComm);
    scanner.SecondOnlyWhenUnanswered = FPlace.OneQuestion;
    if (Trying)
        scanner.Trying = [this, named](int n, int baud) {
            Trying(named.IsNetwork() ? named.Text() : PortName::Com(n).Text(), baud);
        };
    // A given port is tried alone; otherwise every scan port is tried except those Skip rejects.
    QList<int> ports = FPlace.Port ? QList<int>{named.Number} : InstrumentScanner::ScanPorts();
    if (!FPlace.Port && FPlace.Skip)
        ports.removeIf(FPlace.Skip);
    const QList<int> bauds = FPlace.Baud ? QList<int>{*FPlace.Baud} : InstrumentScanner::ScanBauds();
    std::function<bool(const TIdentityRecord &)> accept;
    // A fixed port with a fixed or irrelevant speed takes any identity that names a model.
    // Otherwise accept stays empty and the scanner's own rule decides.
    if (FPlace.Port && (FPlace.Baud || !named.SetsLineSpeed()))
        accept = [](const TIdentityRecord &identity) { return !identity.ModelNumber.isEmpty(); };
    const bool found = scanner.Find(session.FIdentity, ports, bauds, accept);
    // Copied out so Report still works after the scanner is gone.
    FOpenFailures = scanner.OpenFailures;
    return found;
}

bool InstrumentSearch::IdentifyChosenPort(InstrumentSession &session)
{
    TKTComPort &port = *session.FComPort;
    session.SetIdentity(TIdentityRecord());
    // A port the operator gave up opening is not asked anything.
    if (!port.Opened())
        return false;
    // No question box may come up for a port that does not answer: it is simply not
    // identified. A reply later than the scan's wait is purged by the next transaction,
    // the first of the initialization, half a second on.
    const bool events = port.AllowEvents();
    // Both settings are saved and restored around the read, so the port keeps its usual wait and
    // dialogs afterwards.
    const quint32 responseTime = port.ResponseTime();
    port.SetAllowEvents(false);
    port.SetResponseTime(InstrumentScanner::ScanResponseTimeMs);
    TIdentityRecord identity;
    InstrumentScanner::ReadIdentity(*session.FComm, identity);
    port.SetResponseTime(responseTime);
    port.SetAllowEvents(events);
    // An unknown model leaves the identity as cleared above.
    if (!ModelNames().contains(identity.ModelNumber))
        return false;
    session.SetIdentity(identity);
    return true;
}

bool InstrumentSearch::PortsRefused() const
{
    // A report for an empty user name is non-empty only when some port was refused.
    return !PortOpenFailure::ScanReport(FOpenFailures, QString()).isEmpty();
}

QString InstrumentSearch::Report() const
{
    const std::optional<PortName> &port = FPlace.Port;
    if (port && port->IsNetwork()) {
        // The server could not be reached, or nothing answered through it.
        QString text = QStringLiteral("No instrument found on %1.").arg(port->Text());
        // Only the first failure's detail is added.
        if (!FOpenFailures.isEmpty())
            text += QLatin1Char(' ') + FOpenFailures.constFirst().Detail + QLatin1Char('.');
        return text;
    }
    QString where;
    if (port && FPlace.Baud)
        where = QStringLiteral(" on %1 at %2 baud").arg(port->Text()).arg(*FPlace.Baud);
    else if (port)
        where = QStringLiteral(" on %1").arg(port->Text());
    else if (FPlace.Baud)
        where = QStringLiteral(" at %1 baud").arg(*FPlace.Baud);
    const QString text = QStringLiteral("No instrument found%1.").arg(where);
    // Devices that exist but were refused: why, and what to do (the group to join).
    const QString refused =
        PortOpenFailure::ScanReport(FOpenFailures, PortOpenFailure::CurrentUserName());
    if (!refused.isEmpty())
        return text + QLatin1Char('\n') + refused.trimmed();
    if (!port)
        return text;
    // The first failure recorded for this port decides the sentence: a missing device, otherwise
    // any other reason.
    for (const PortOpenFailure &f : FOpenFailures) {
        if (f.Port == port->Number && f.Reason == PortOpenFailure::pofMissing)
            return text + QStringLiteral(" The serial port %1 (%2) does not exist.")
                              .arg(port->Text(), QDir::toNativeSeparators(f.Device));
        if (f.Port == port->Number && f.Reason != PortOpenFailure::pofNone)
            return text + QStringLiteral(" The serial port %1 (%2) cannot be opened%3")
                              .arg(port->Text(), QDir::toNativeSeparators(f.Device),
                                   f.Detail.isEmpty() ? QStringLiteral(".")
                                                      : QStringLiteral(": ") + f.Detail);
    }
    // Reached when the given port opened but nothing answered.
    return text + QStringLiteral(" %1 opens, but nothing answered %2.")
                      .arg(port->Text(),
                           FPlace.Baud ? QStringLiteral("at %1 baud").arg(*FPlace.Baud)
                                       : QStringLiteral("at any speed"));
}

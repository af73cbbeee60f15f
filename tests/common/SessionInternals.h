#pragma once

// The parts of a session its front ends never reach, for the tests that drive or break
// them directly: the serial component, the transactions on it and the two timers. They
// are named objects among the session's parts (its link, queue and poll).

#include "comm/Communication.h"
#include "comm/InstrumentScanner.h"
#include "comm/TKTComPort.h"
#include "protocol/SettingTable.h"
#include "session/InstrumentSession.h"

#include <QTimer>
#include <QtTest>

inline Communication *CommOf(const InstrumentSession &session)
{
    return session.findChild<Communication *>(QStringLiteral("Communication"));
}
inline Communication *CommOf(const InstrumentSession *session)
{
    return CommOf(*session);
}

inline TKTComPort *PortOf(const InstrumentSession &session)
{
    return session.findChild<TKTComPort *>(QStringLiteral("ComPort"));
}
inline TKTComPort *PortOf(const InstrumentSession *session)
{
    return PortOf(*session);
}

// "TaskTimer" (the queue's task tick) or "StatusTimer" (the poll's).
inline QTimer *TimerOf(const InstrumentSession &session, const char *name)
{
    return session.findChild<QTimer *>(QString::fromLatin1(name));
}
inline QTimer *TimerOf(const InstrumentSession *session, const char *name)
{
    return TimerOf(*session, name);
}

// The scanner's search on the session's own port (scanner made on CommOf(session)); the
// identity it read goes to the session, as the session's search leaves it.
inline bool FindOn(InstrumentScanner &scanner, InstrumentSession &session,
                   const QList<int> &ports = InstrumentScanner::ScanPorts(),
                   const QList<int> &bauds = InstrumentScanner::ScanBauds())
{
    TIdentityRecord identity;
    const bool found = scanner.Find(identity, ports, bauds);
    session.SetIdentity(identity);
    return found;
}

// The identity query asked on the session's port, its reply read over the identity the
// session holds.
inline void ReadIdentityOn(InstrumentSession &session)
{
    TIdentityRecord identity = session.Identity();
    InstrumentScanner::ReadIdentity(*CommOf(session), identity);
    session.SetIdentity(identity);
}

// The state holds value for the setting of that scope and name; nothing is sent.
inline void Hold(InstrumentSession &session, TSettingScope scope, const char *name, double value,
                 int number = -1)
{
    QVERIFY2(session.SetSettingValue(SettingRow(scope, QLatin1String(name)), value, number), name);
}
inline void Hold(InstrumentSession *session, TSettingScope scope, const char *name, double value,
                 int number = -1)
{
    Hold(*session, scope, name, value, number);
}

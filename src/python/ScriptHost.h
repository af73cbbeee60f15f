#pragma once

// A script's side on the session's thread: it finds the instrument (InstrumentSearch, as
// kt7310 does), owns the session and serves the requests ScriptLink hands over, one at a
// time and each to its end: a change returns once the instrument answered its line (the
// queue is drained at once rather than at the next task tick, so a scan pays the wire
// and little more). No one is asked: a reply that does not come gives the instrument up,
// and every request after that fails with why.

#include "python/ScriptResult.h"

#include "comm/PortName.h"
#include "session/TLineOutcome.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

class InstrumentSession;

class ScriptHost : public QObject
{
    Q_OBJECT
public:
    ScriptHost();
    ~ScriptHost() override;

    // Runs request on this object's thread, in the order handed over.
    void Post(std::function<void()> request);

    // The search, then (unless identifyOnly) the whole configuration read.
    TScriptResult Open(std::optional<PortName> port, std::optional<int> baud, bool identifyOnly);
    const TScriptIdentity &Identity() const { return FIdentity; }
    void End(); // the session ends, the port is given up

    TScriptResult Get(const QString &name) const;
    TScriptResult Settings() const;
    TScriptResult Set(const QString &name, double value);
    // Several settings in an order the availability rules take, then a read-back: the
    // settings that differ from what was asked, as the instrument holds them.
    TScriptResult Apply(const QList<QPair<QString, double>> &values);
    TScriptResult Run(bool on);
    TScriptResult Status();
    TScriptResult Refresh();
    TScriptResult Send(const QString &line);
    TScriptResult Query(const QString &line);
    TScriptResult Save(const QString &path);
    TScriptResult Load(const QString &path, bool verify);
    TScriptResult Store(int bin);
    TScriptResult Recall(int bin);

private:
    // Why no request can be served (the instrument given up, never found); Ok when one can.
    TScriptResult Ready() const;
    // Ok, or the fault a transaction just met.
    TScriptResult AfterTransaction() const;
    // The queue drained now; the outcome of the line with ticket (0: not queued, the
    // outcome was told while it was handed over).
    TScriptResult Outcome(quint64 ticket);
    TScriptResult ReadConfiguration();
    TScriptSetting Named(const struct TNamedSetting &named) const;
    void Fault(TScriptResult::TKind kind, const QString &why);

    InstrumentSession *FSession = nullptr;
    TScriptIdentity FIdentity;
    bool FConnected = false;
    // The first fault, told by the request that met it; every later one is LinkLost.
    TScriptResult::TKind FFaultKind = TScriptResult::Ok;
    QString FFault;
    bool FFaultTold = false;
    QHash<quint64, TLineOutcome> FOutcomes; // told and not yet taken
    std::optional<TLineOutcome> FUnqueued;  // told with no ticket (ticket 0)
};

#pragma once

// One connection of a script to its instrument: the session on a Qt thread of its own
// (ScriptHost), as the device server runs it, and the caller's requests handed to that
// thread. Each call blocks its caller until the session's thread has served it (a change
// once the instrument answered its line); the caller may be any thread, and no session
// object is touched from it. A QCoreApplication is made on first use when the process has
// none (an interpreter has no Qt of its own).

#include "python/ScriptResult.h"

#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class ScriptHost;

class ScriptLink
{
public:
    ScriptLink();
    ~ScriptLink(); // Close
    ScriptLink(const ScriptLink &) = delete;
    ScriptLink &operator=(const ScriptLink &) = delete;

    // port: as kt7310 takes it ("3", "COM3", "tcp://HOST:PORT", "rfc2217://HOST:PORT"),
    // empty for a scan of every port; baud 0 for every speed. Finds the instrument and,
    // unless identifyOnly, reads its whole configuration. On failure the link is closed.
    TScriptResult Open(const QString &port, int baud, bool identifyOnly = false);
    // The session ends and its port is given up; then its thread. Again: nothing.
    void Close();
    bool IsOpen() const;
    // As the search found it (valid after a successful Open).
    const TScriptIdentity &Identity() const;

    TScriptResult Get(const QString &name);
    TScriptResult Settings();
    TScriptResult Set(const QString &name, double value);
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
    TScriptResult Ask(std::function<TScriptResult(ScriptHost &)> request);
    class Private;
    std::unique_ptr<Private> d;
};

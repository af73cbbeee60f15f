#include "python/ScriptLink.h"

#include "python/ScriptHost.h"

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <mutex>

namespace {
// The application object every Qt thread's event loop needs, made once on the first
// connection's thread and kept until the interpreter ends.
void EnsureApplication()
{
    static std::once_flag made;
    std::call_once(made, [] {
        if (QCoreApplication::instance())
            return;
        static int argc = 1;
        static char name[] = "kt7310";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    });
}

// The session's thread. The host lives and ends on it: once its event loop has ended,
// the host (and the session with it) is deleted there, before the thread finishes.
class HostThread : public QThread
{
public:
    ScriptHost *Host = nullptr;

protected:
    void run() override
    {
        exec();
        delete Host;
        Host = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
} // namespace

class ScriptLink::Private
{
public:
    HostThread Thread;
    ScriptHost *Host = nullptr;
    TScriptIdentity Identity;
    bool Open = false;
    std::mutex Mutex; // one request at a time from the callers' threads
};

ScriptLink::ScriptLink() : d(std::make_unique<Private>())
{
}

ScriptLink::~ScriptLink()
{
    Close();
}

TScriptResult ScriptLink::Ask(std::function<TScriptResult(ScriptHost &)> request)
{
    if (!d->Host)
        return TScriptResult::Fail(TScriptResult::LinkLost, QStringLiteral("The connection is closed."));
    auto promise = std::make_shared<std::promise<TScriptResult>>();
    std::future<TScriptResult> future = promise->get_future();
    ScriptHost *host = d->Host;
    host->Post([host, request, promise] { promise->set_value(request(*host)); });
    // The session's own waits bound every request: a silent instrument is given up at
    // its response time, a load at its last line.
    return future.get();
}

TScriptResult ScriptLink::Open(const QString &port, int baud, bool identifyOnly)
{
    const std::lock_guard<std::mutex> lock(d->Mutex);
    if (d->Host)
        return TScriptResult::Fail(TScriptResult::Failed, QStringLiteral("The connection is open already."));
    std::optional<PortName> where;
    if (!port.isEmpty()) {
        PortName name;
        QString why;
        if (!PortName::Parse(port, name, &why))
            return TScriptResult::Fail(TScriptResult::NotFound, QStringLiteral("port: %1").arg(why));
        where = name;
    }
    const std::optional<int> speed = baud > 0 ? std::optional<int>(baud) : std::nullopt;
    EnsureApplication();
    d->Host = new ScriptHost;
    d->Host->moveToThread(&d->Thread);
    d->Thread.Host = d->Host;
    d->Thread.setObjectName(QStringLiteral("kt7310 session"));
    d->Thread.start();
    TScriptResult r = Ask([where, speed, identifyOnly](ScriptHost &h) {
        return h.Open(where, speed, identifyOnly);
    });
    // The identity is read on the session's thread, then kept here unchanging.
    TScriptIdentity identity;
    Ask([&identity](ScriptHost &h) {
        identity = h.Identity();
        return TScriptResult{};
    });
    d->Identity = identity;
    // Found, but its configuration not read whole: the failure is told, the link stays.
    d->Open = r.IsOk() || (r.Kind == TScriptResult::Failed && !identity.Model.isEmpty());
    if (!d->Open) {
        d->Host->Post([] { QThread::currentThread()->quit(); });
        d->Thread.wait();
        d->Host = nullptr;
    }
    return r;
}

void ScriptLink::Close()
{
    const std::lock_guard<std::mutex> lock(d->Mutex);
    if (!d->Host)
        return;
    ScriptHost *host = d->Host;
    host->Post([host] {
        host->End();
        QThread::currentThread()->quit();
    });
    d->Thread.wait();
    d->Host = nullptr;
    d->Open = false;
}

bool ScriptLink::IsOpen() const
{
    return d->Open;
}

const TScriptIdentity &ScriptLink::Identity() const
{
    return d->Identity;
}

#define KT7310_ASK(call)                                                                         \
    const std::lock_guard<std::mutex> lock(d->Mutex);                                           \
    return Ask([=](ScriptHost &h) { return h.call; })

TScriptResult ScriptLink::Get(const QString &name) { KT7310_ASK(Get(name)); }
TScriptResult ScriptLink::Settings() { KT7310_ASK(Settings()); }
TScriptResult ScriptLink::Set(const QString &name, double value) { KT7310_ASK(Set(name, value)); }
TScriptResult ScriptLink::Apply(const QList<QPair<QString, double>> &values) { KT7310_ASK(Apply(values)); }
TScriptResult ScriptLink::Run(bool on) { KT7310_ASK(Run(on)); }
TScriptResult ScriptLink::Status() { KT7310_ASK(Status()); }
TScriptResult ScriptLink::Refresh() { KT7310_ASK(Refresh()); }
TScriptResult ScriptLink::Send(const QString &line) { KT7310_ASK(Send(line)); }
TScriptResult ScriptLink::Query(const QString &line) { KT7310_ASK(Query(line)); }
TScriptResult ScriptLink::Save(const QString &path) { KT7310_ASK(Save(path)); }
TScriptResult ScriptLink::Load(const QString &path, bool verify) { KT7310_ASK(Load(path, verify)); }
TScriptResult ScriptLink::Store(int bin) { KT7310_ASK(Store(bin)); }
TScriptResult ScriptLink::Recall(int bin) { KT7310_ASK(Recall(bin)); }

#include "tango/DeviceLink.h"

#include "tango/SessionHost.h"
#include "tango/SettingsFolder.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <future>
#include <utility>

namespace {
// The session's thread. What lives on it ends on it: once its event loop has ended, the
// host and the session are deleted there, and only then is the end told to the device's
// thread through a promise, so that nothing of theirs is touched from two threads, and
// the hand-over is one the standard library makes (and a race detector sees).
class SessionThread : public QThread
{
public:
    SessionHost *Host = nullptr;
    std::promise<void> Gone;

protected:
    void run() override
    {
        exec();
        delete Host; // the session with it, if still there
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Gone.set_value();
    }
};
} // namespace

class DeviceLink::Private
{
public:
    explicit Private(const TDeviceOptions &options)
        : Folder(QString::fromStdString(options.SettingsFolder), options.SettingsMaxFiles,
                 options.SettingsMaxBytes)
    {
    }

    const SettingsFolder Folder;
    DeviceSnapshot Snapshot;
    SessionThread Thread;
    SessionHost *Host = nullptr;
    bool Started = false;

    // The request runs on the session's thread and hands its result to the completion it
    // is given, at once or later (a write once the instrument answered its line); the
    // caller waits for it. A completion dropped unused (the session's thread ended with
    // the request still waiting) ends the wait as well.
    template <class Request>
    TDeviceResult Ask(Request request, bool whileBusy = false)
    {
        // Refused at once while long work runs: its session's thread answers only
        // between its lines. Stop is served even then.
        if (!whileBusy && Snapshot.State() == TDeviceState::Moving)
            return {false, "KT7310_Busy", Snapshot.Status() + " Try again once the state is ON.", {}};
        auto promise = std::make_shared<std::promise<TDeviceResult>>();
        std::future<TDeviceResult> future = promise->get_future();
        SessionHost *host = Host;
        // Set once, on the session's thread only.
        auto done = [promise, set = std::make_shared<bool>(false)](const TDeviceResult &result) {
            if (!std::exchange(*set, true))
                promise->set_value(result);
        };
        host->Post([host, request, done] { request(*host, SessionHost::TDone(done)); });
        // A load of a long file at a low speed takes minutes; a session thread that
        // never answers is a fault of its own.
        if (future.wait_for(std::chrono::minutes(30)) != std::future_status::ready)
            return {false, "KT7310_NoAnswer", "The instrument's session did not answer.", {}};
        try {
            return future.get();
        } catch (const std::future_error &) {
            return {false, "KT7310_Ended", "The device is shutting down.", {}};
        }
    }
    // A request whose result is known when it returns.
    template <class Request>
    TDeviceResult AskNow(Request request)
    {
        return Ask([request](SessionHost &h, const SessionHost::TDone &done) { done(request(h)); });
    }
};

DeviceLink::DeviceLink(const TDeviceOptions &options, const std::vector<TDeviceAttribute> &attributes)
    : d(std::make_unique<Private>(options))
{
    d->Snapshot.SetAttributes(attributes);
    d->Host = new SessionHost(options, attributes, d->Snapshot);
    d->Host->moveToThread(&d->Thread);
    d->Thread.Host = d->Host;
    QObject::connect(&d->Thread, &QThread::started, d->Host, &SessionHost::Begin);
    d->Thread.setObjectName(QStringLiteral("kt7310 session"));
}

void DeviceLink::Start()
{
    if (d->Started)
        return;
    d->Started = true;
    d->Thread.start();
}

DeviceLink::~DeviceLink()
{
    Close();
}

std::string DeviceLink::Close()
{
    if (!d->Host)
        return {};
    if (!d->Started) {
        // Never started: nothing of the host ran on another thread.
        std::string last = d->Host->End();
        delete d->Host;
        d->Host = nullptr;
        d->Snapshot.Close();
        return last;
    }
    // The session ends where it runs, possibly inside one of its reply waits (a load or a
    // drain under way): that wait returns at once, and the thread's event loop ends.
    SessionHost *host = d->Host;
    auto ended = std::make_shared<std::promise<std::string>>();
    // The thread quits its own loop: nothing else wakes it from here on.
    host->Post([host, ended] {
        std::string last = host->End();
        QThread::currentThread()->quit();
        ended->set_value(std::move(last));
    });
    std::future<void> gone = d->Thread.Gone.get_future();
    std::string last = ended->get_future().get();
    gone.wait();
    d->Thread.wait();
    d->Host = nullptr;
    d->Snapshot.Close();
    return last;
}

DeviceSnapshot &DeviceLink::Snapshot()
{
    return d->Snapshot;
}

TDeviceResult DeviceLink::Write(const std::string &name, const TDeviceValue &value)
{
    // Refused at once while the instrument is looked for or read: the session's thread
    // may be busy with the scan for a while.
    const TDeviceState state = d->Snapshot.State();
    if (state == TDeviceState::Fault)
        return {false, "KT7310_Fault", d->Snapshot.Status(), {}};
    if (state == TDeviceState::Init)
        return {false, "KT7310_NotReady",
                d->Snapshot.Status() + " Try again once the state is ON or RUNNING.", {}};
    return d->Ask([name, value](SessionHost &h, const SessionHost::TDone &done) {
        h.Write(name, value, done);
    });
}

TDeviceResult DeviceLink::Run(bool on)
{
    // Stop is served also while long work runs: it goes before the lines waiting.
    return d->Ask([on](SessionHost &h, const SessionHost::TDone &done) { h.Run(on, done); }, !on);
}

TDeviceResult DeviceLink::Refresh()
{
    return d->AskNow([](SessionHost &h) { return h.Refresh(); });
}

TDeviceResult DeviceLink::SaveToBin(int bin)
{
    return d->AskNow([bin](SessionHost &h) { return h.SaveToBin(bin); });
}

TDeviceResult DeviceLink::RecallBin(int bin)
{
    return d->AskNow([bin](SessionHost &h) { return h.RecallBin(bin); });
}

TDeviceResult DeviceLink::SaveSettings(const std::string &name)
{
    // Checked at once, then saved in the background (see SessionHost::BeginWork).
    return d->AskNow([name](SessionHost &h) { return h.SaveSettings(name); });
}

TDeviceResult DeviceLink::LoadSettings(const std::string &name)
{
    return d->AskNow([name](SessionHost &h) { return h.LoadSettings(name); });
}

TDeviceResult DeviceLink::ListSettings()
{
    // Files only: no need to wait for the session's thread.
    TDeviceResult result;
    for (const QString &name : d->Folder.List())
        result.List.push_back(name.toLatin1().toStdString());
    return result;
}

TDeviceResult DeviceLink::SendLine(const std::string &line)
{
    return d->Ask([line](SessionHost &h, const SessionHost::TDone &done) { h.SendLine(line, done); });
}

#include "tango/SessionHost.h"

#include "base/ReadableText.h"
#include "comm/PortName.h"
#include "comm/PortOpenFailure.h"
#include "protocol/CommandLineCheck.h"
#include "protocol/CommandScript.h"
#include "protocol/ModelTable.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"
#include "protocol/SettingsComparison.h"
#include "session/InstrumentSearch.h"
#include "session/InstrumentSession.h"
#include "tango/DeviceAttributes.h"
#include "tango/PortClaim.h"
#include "tango/PortProperty.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTime>
#include <QEvent>
#include <QTimer>
#include <algorithm>

namespace {
TDeviceResult Failed(const char *reason, const QString &text)
{
    return {false, reason, text.toStdString(), {}};
}

const char *ReasonOf(InstrumentSession::TChangeRefusal::TKind kind)
{
    switch (kind) {
    case InstrumentSession::TChangeRefusal::NoSuchSetting:
        return "KT7310_NoSuchSetting";
    case InstrumentSession::TChangeRefusal::OffGrid:
        return "KT7310_OffGrid";
    case InstrumentSession::TChangeRefusal::OutOfRange:
        return "KT7310_OutOfRange";
    case InstrumentSession::TChangeRefusal::NotAvailable:
        return "KT7310_NotAvailable";
    case InstrumentSession::TChangeRefusal::NotRead:
        return "KT7310_NotRead";
    case InstrumentSession::TChangeRefusal::None:
        break;
    }
    return "KT7310_Refused";
}
} // namespace

SessionHost::SessionHost(const TDeviceOptions &options, std::vector<TDeviceAttribute> attributes,
                         DeviceSnapshot &snapshot)
    : FOptions(options), FFolder(QString::fromStdString(options.SettingsFolder), options.SettingsMaxFiles,
              options.SettingsMaxBytes),
      FSnapshot(snapshot), FRetry(new QTimer(this)), FAttributes(std::move(attributes))
{
    FLastResult = QString::fromLatin1(options.LastResult);
    FRetry->setSingleShot(true);
    FRetry->setInterval(options.RetryPeriodMs);
    connect(FRetry, &QTimer::timeout, this, &SessionHost::Connect);
    int port = options.Port;
    if (!options.PortPath.empty())
        port = PortProperty::Number(QString::fromStdString(options.PortPath), nullptr);
    if (!options.Network.empty())
        FReserved = PortClaim::NetworkKey(QString::fromStdString(options.Network));
    else if (port)
        FReserved = PortClaim::LocalKey(port);
    if (!FReserved.isEmpty())
        PortClaim::Reserve(FReserved);
}

SessionHost::~SessionHost()
{
    if (!FReserved.isEmpty())
        PortClaim::Unreserve(FReserved);
}

void SessionHost::Post(std::function<void()> request)
{
    // The wake-up is made before the request goes in under the lock, and customEvent
    // takes that lock before Qt deletes the event on the session's thread: so its making
    // is ordered before its deletion by a lock the thread sanitizer sees (Qt's own queue
    // lock it cannot see into).
    auto *wakeUp = new QEvent(QEvent::User);
    {
        const std::lock_guard<std::mutex> lock(FPostedMutex);
        FPosted.push_back(std::move(request));
    }
    QCoreApplication::postEvent(this, wakeUp);
}

void SessionHost::customEvent(QEvent *)
{
    // Only Post sends this object events of its own (the wake-up carries nothing).
    // One request per wake-up: a request may wait for replies, and the events dispatched
    // meanwhile may wake this again for the next one.
    std::function<void()> request;
    {
        const std::lock_guard<std::mutex> lock(FPostedMutex);
        if (FPosted.empty())
            return;
        request = std::move(FPosted.front());
        FPosted.pop_front();
    }
    request();
}

void SessionHost::Begin()
{
    Connect();
}

std::string SessionHost::End()
{
    if (!FWork.isEmpty()) {
        // The device is made anew (Init) with this text as its LastResult: a client that
        // waits for the outcome learns that there is none.
        SetLastResult(FWork + QStringLiteral(" abandoned by Init") +
                      (FProgress.isEmpty() ? QString() : QStringLiteral(" at ") + FProgress) +
                      QLatin1Char('.'));
        FWork.clear();
    }
    FEnded = true;
    FRetry->stop();
    FClaim.reset();
    if (FSession) {
        // Possibly inside one of the session's reply waits (a load, a drain under way):
        // it ends at once, and the session goes when its thread's event loop ends. What
        // was still queued behind that line is not sent, and the log names it.
        EndSession(FSession, "KT7310_Ended", QStringLiteral("the device ended"));
        FSession->deleteLater();
        FSession = nullptr;
    }
    return FLastResult.toLatin1().toStdString();
}

void SessionHost::Connect()
{
    if (FConnecting || FEnded)
        return;
    FConnecting = true;
    const QString fault = FFault;
    FRetryFault = fault;
    FFaulted = false;
    FReading = false;
    FFault.clear();
    FReadbackNote.clear();
    if (FSession) {
        // A session whose port was given up stays given up: the next one is new. The old
        // one may still be on the call stack (a reply wait ending), hence later.
        EndSession(FSession, "KT7310_Fault",
                   fault.isEmpty() ? QStringLiteral("the instrument is looked for again") : fault);
        FSession->deleteLater();
    }
    auto *s = new InstrumentSession(this);
    FSession = s;
    s->SetSoftwareVersion(QStringLiteral(KT7310_VERSION));
    s->Poll().SetStatusPollInterval(FOptions.PollPeriodMs);

    connect(&s->Link(), &SessionLink::ReplyMissing, this,
            [this](const TLinkFault &fault, SessionLink::TReplyMissingAnswer) {
                // Nobody to ask (no policy): the port is given up, and found again from
                // scratch.
                Fault(fault.Text);
            });
    connect(&s->Poll(), &StatusPoll::PortLost, this, [this](const TLinkFault &fault) {
        QString why = fault.Text;
        const QString refused = PortOpenFailure::ScanReport({fault.OpenFailure},
                                                            PortOpenFailure::CurrentUserName());
        if (!refused.isEmpty())
            why += QLatin1Char(' ') + refused;
        Fault(why);
    });
    connect(&s->Queue(), &SessionQueue::LineDone, this,
            [this, s](const TLineOutcome &outcome) { LineDone(s, outcome); });
    connect(&s->Queue(), &SessionQueue::CommandsNotSent, this, [this](const QList<TLineOutcome> &lines) {
        FFault += QLatin1Char(' ') + NotSentText(lines);
        // The requests waiting for these lines have failed; the others are named here.
        if (!FDropped.isEmpty())
            qWarning("kt7310-tango: %s: %s", FOptions.Name.c_str(), qPrintable(NotSentText(FDropped)));
        FDropped.clear();
        PublishState();
    });
    connect(&s->Readback(), &SessionReadback::InitializeStarted, this, [this] {
        FReading = true;
        PublishState();
    });
    connect(&s->Readback(), &SessionReadback::InitializeEnded, this, [this] {
        FReading = false;
        UpdateAttributes();
        if (FWorkKind == ReadWork)
            Finish({}, QStringLiteral("Configuration read."));
        PublishState();
    });
    connect(&s->Files(), &SettingsFileFlow::LoadProgress, this, [this](int done, int count) {
        FProgress = QStringLiteral("line %1 of %2").arg(done).arg(count);
        PublishState();
    });
    connect(&s->Link(), &SessionLink::Notice, this,
            [](const QString &text) { qWarning("kt7310-tango: %s", qPrintable(text)); });
    // The attribute list follows the model and the limits; the values every change.
    connect(&s->Readback(), &SessionReadback::TimingLimitsChanged, this, &SessionHost::UpdateAttributes);
    // ConfigurationChanged follows every change of a setting (its command is queued at
    // once) and every read-back.
    connect(s, &InstrumentSession::ConfigurationChanged, this, &SessionHost::Sync);
    // A read-back that completes (a Refresh, a recall) takes back the note of one that
    // did not; one that stops leaves its own.
    connect(&s->Readback(), &SessionReadback::ReadbackStateChanged, this, [this, s] {
        FReadbackNote = s->Readback().ReadbackFailure();
        Sync();
        PublishState();
    });
    FShotCountRead = false;
    connect(s, &InstrumentSession::ShotCountChanged, this, [this] {
        FShotCountRead = true;
        Sync();
    });
    connect(s, &InstrumentSession::RunStateChanged, this, [this] {
        Sync();
        PublishState();
    });
    // A serial device server closes its connection when its serial device goes (an
    // instrument swapped, the server restarted), and the poll's next open connects anew
    // without a fault: whoever answers there now is asked for the identity.
    connect(&s->Poll(), &StatusPoll::PollEnded, this, [this, s] {
        if (FSession == s && !FConnecting && !FFaulted && s->Link().PortLocation().IsNetwork() &&
            s->Link().PortOpenGeneration() != FLinkGeneration)
            WhenPortFree([this, s] { Reidentify(s); });
    });

    if (!FOptions.ConfigError.empty()) {
        // Nothing to try again until the property is changed and the device initialised.
        FConnecting = false;
        FForGood = true;
        Fault(QString::fromStdString(FOptions.ConfigError));
        return;
    }
    // A device path is looked up again at every try: a USB adapter's link comes and goes.
    FPort = FOptions.Port;
    if (!FOptions.PortPath.empty()) {
        QString why;
        FPort = PortProperty::Number(QString::fromStdString(FOptions.PortPath), &why);
        if (!FPort) {
            FConnecting = false;
            Fault(why);
            return;
        }
    }
    FWhere = FPort ? QStringLiteral("COM%1").arg(FPort) : QStringLiteral("the serial ports");
    TSearchPlace place;
    if (FPort)
        place.Port = PortName::Com(FPort);
    if (FOptions.Baud)
        place.Baud = FOptions.Baud;
    // A scan leaves the ports other devices name or hold alone.
    place.Skip = [](int n) {
        const QString k = PortClaim::LocalKey(n);
        return PortClaim::Reserved(k) || PortClaim::Held(k);
    };
    PortName network;
    if (!FOptions.Network.empty()) {
        PortName::Parse(QString::fromStdString(FOptions.Network), network);
        place.Port = network;
        FWhere = network.Text();
    }
    // The port named is claimed before it is opened, so that its owner's instrument is
    // never asked anything by a second device.
    const QString key = network.IsNetwork() ? PortClaim::NetworkKey(network.Text())
                        : FPort             ? PortClaim::LocalKey(FPort)
                                            : QString();
    if (!key.isEmpty() && !Claim(key)) {
        FConnecting = false;
        return;
    }
    PublishState();

    InstrumentSearch search(place);
    const bool found = search.Run(*s);
    FConnecting = false;
    if (FEnded || FSession != s)
        return;
    if (!found) {
        Fault(search.Report());
        return;
    }
    if (!FClaim && !Claim(PortClaim::LocalKey(s->Link().PortLocation().Number)))
        return; // found by a scan, and taken meanwhile by another
    FWhere = QStringLiteral("%1 at %2 baud").arg(s->Link().PortLocation().Text()).arg(s->Link().PortBaud());
    if (network.IsNetwork() && !network.SetsLineSpeed())
        FWhere = network.Text(); // the device server's own speed
    s->Link().StartTransactions();
    FLinkGeneration = s->Link().PortOpenGeneration();
    const bool complete = s->Readback().Initialize(false);
    if (FEnded || FSession != s || FFaulted)
        return;
    FReading = false;
    FReadbackNote = complete ? QString() : s->Readback().ReadbackFailure();
    UpdateAttributes();
    PublishState();
}

void SessionHost::Reidentify(InstrumentSession *s)
{
    if (FSession != s || FEnded || FFaulted || FConnecting)
        return;
    const quint64 generation = s->Link().PortOpenGeneration();
    if (generation == FLinkGeneration)
        return;
    FLinkGeneration = generation;
    TIdentityRecord identity;
    identity.ParseReply(s->QueryLine(QStringLiteral("*IDN")));
    // No reply faults the device (ReplyMissing): the search then starts afresh.
    if (FSession != s || FEnded || FFaulted)
        return;
    if (!ModelNames().contains(identity.ModelNumber)) {
        Fault(QStringLiteral("The instrument on %1 no longer identifies itself as a known model.")
                  .arg(FWhere));
        return;
    }
    const TIdentityRecord before = s->Identity();
    s->SetIdentity(identity);
    if (identity.ModelNumber != before.ModelNumber ||
        identity.SerialNumber != before.SerialNumber) {
        // Another instrument: its whole configuration, and for another model its
        // attribute list, follow from a read-back, after what is queued already.
        qWarning("kt7310-tango: %s: another instrument answers on %s: model %s, serial number "
                 "%d (was %s, %d); its configuration is read.",
                 FOptions.Name.c_str(), qPrintable(FWhere), qPrintable(identity.ModelNumber),
                 identity.SerialNumber, qPrintable(before.ModelNumber), before.SerialNumber);
        s->Queue().RequestRefresh();
    }
    Sync();
    PublishState();
}

bool SessionHost::Claim(const QString &key)
{
    const QString holder = QStringLiteral("%1 of %2 (process %3)")
                               .arg(QString::fromStdString(FOptions.Name),
                                    QString::fromStdString(FOptions.Server))
                               .arg(QCoreApplication::applicationPid());
    QString heldBy;
    FClaim = PortClaim::Take(key, holder, &heldBy);
    if (FClaim)
        return true;
    Fault(QStringLiteral("%1 is in use by %2; it stays with that one while it is connected.")
              .arg(FWhere, heldBy.isEmpty() ? QStringLiteral("another program") : heldBy));
    return false;
}

void SessionHost::Fault(const QString &why)
{
    FFaulted = true;
    FClaim.reset(); // the port is given up
    FReading = false;
    FFault = why;
    if (!FWork.isEmpty()) {
        FLastFailure = QStringLiteral("%1 failed: %2").arg(FWork, why);
        SetLastResult(FLastFailure);
        FWorkKind = NoWork;
        FWork.clear();
        FProgress.clear();
        Sync();
    }
    // Timers stop and the port is given up; anything under way further up the call
    // stack ends at its next step.
    if (FSession)
        EndSession(FSession, "KT7310_Fault", why);
    if (!FEnded && !FForGood)
        FRetry->start();
    PublishState();
}

void SessionHost::UpdateAttributes()
{
    if (!FSession || FConnecting)
        return;
    std::vector<TDeviceAttribute> attributes =
        DeviceAttributeList(FSession->ChannelCount(), FSession->TimingLimits());
    if (attributes != FAttributes) {
        FAttributes = std::move(attributes);
        FSnapshot.SetAttributes(FAttributes);
    }
    Sync();
}

void SessionHost::Sync()
{
    if (!FSession || FConnecting)
        return;
    std::vector<TDeviceValue> values;
    values.reserve(FAttributes.size());
    for (const TDeviceAttribute &a : FAttributes) {
        values.push_back(DeviceAttributeValue(*FSession, a));
        // The session's count until the first poll is one of an earlier connection, or 0.
        if (a.Source == TDeviceAttribute::ShotCount && !FShotCountRead)
            values.back().Valid = false;
        if (a.Source == TDeviceAttribute::LastResult)
            values.back() = {!FLastResult.isEmpty(), 0, 0, FLastResult.toLatin1().toStdString()};
    }
    FSnapshot.SetValues(values);
}

// The local time of the next search, as Status tells it.
QString SessionHost::NextTry() const
{
    const int ms = FRetry->isActive() ? FRetry->remainingTime() : FOptions.RetryPeriodMs;
    return QTime::currentTime().addMSecs(ms).toString(QStringLiteral("HH:mm:ss"));
}

void SessionHost::PublishState()
{
    TDeviceState state = TDeviceState::Init;
    QString status;
    if (FFaulted) {
        state = TDeviceState::Fault;
        status = FForGood ? FFault + QStringLiteral(" Change the property, then run Init.")
                          : FFault + QStringLiteral(" Trying again every %1 s; next at %2.")
                                         .arg(QString::number(FOptions.RetryPeriodMs / 1000.0, 'g', 4),
                                              NextTry());
    } else if ((FConnecting || !FSession) && !FRetryFault.isEmpty()) {
        // A retry is no new state: FAULT until the instrument answers again.
        state = TDeviceState::Fault;
        status = FRetryFault + QStringLiteral(" Trying again now.");
    } else if (FConnecting || !FSession) {
        status = QStringLiteral("Looking for the instrument on %1.").arg(FWhere);
    } else {
        const QString model = QStringLiteral("the %1 (serial number %2) on %3")
                                  .arg(FSession->Identity().ModelNumber)
                                  .arg(FSession->Identity().SerialNumber)
                                  .arg(FWhere);
        if (!FWork.isEmpty()) {
            // MOVING: Tango's busy, the work and how far it is.
            state = TDeviceState::Moving;
            status = FWork + (FProgress.isEmpty() ? QString() : QStringLiteral(": ") + FProgress) +
                     QStringLiteral(" (%1).").arg(model);
        } else if (FReading) {
            status = QStringLiteral("Reading the configuration of %1.").arg(model);
        } else {
            const bool running = FSession->Running();
            state = running ? TDeviceState::Running : TDeviceState::On;
            status = QStringLiteral("Connected to %1; the output is %2.")
                         .arg(model, running ? QStringLiteral("running") : QStringLiteral("stopped"));
            if (!FReadbackNote.isEmpty())
                status += QStringLiteral(" The values are incomplete: %1").arg(FReadbackNote);
            if (!FLastFailure.isEmpty())
                status += QStringLiteral(" %1").arg(FLastFailure);
        }
    }
    FSnapshot.SetState(state, status.toStdString());
}

bool SessionHost::PortFree() const
{
    return !FSession || FFaulted || FEnded ||
           (!FSession->PortBusy() && !FSession->Queue().TasksPending());
}

void SessionHost::Later(std::function<void()> request)
{
    QTimer::singleShot(0, this, [this, request] { WhenPortFree(request); });
}

void SessionHost::WhenPortFree(std::function<void()> request)
{
    if (PortFree()) {
        request();
        return;
    }
    QTimer::singleShot(5, this, [this, request] { WhenPortFree(request); });
}

TDeviceResult SessionHost::Ready(bool settingsRequest) const
{
    if (FEnded)
        return Failed("KT7310_Ended", QStringLiteral("The device is shutting down."));
    if (const TDeviceResult after = AfterTransaction(); !after.Ok)
        return after;
    if (!FSession || FConnecting)
        return Failed("KT7310_NotReady",
                      QStringLiteral("The instrument is being looked for; try again once the "
                                     "state is ON or RUNNING."));
    if (FReading || FSession->Link().CommandsDisabled())
        return Failed("KT7310_NotReady",
                      QStringLiteral("The instrument's configuration is being read; try again "
                                     "once the state is ON or RUNNING."));
    if (!FWork.isEmpty())
        return Failed("KT7310_Busy", FWork + QStringLiteral(" is under way; try again once the "
                                                             "state is ON."));
    if (settingsRequest && FSession->Files().Loading())
        return Failed("KT7310_Busy", QStringLiteral("A settings file is being loaded."));
    return {};
}

TDeviceResult SessionHost::AfterTransaction() const
{
    // The device may have ended inside the reply wait (Init, the server's end): the
    // session is on its way out and no longer this host's.
    if (FEnded || !FSession)
        return Failed("KT7310_Ended", QStringLiteral("The device is shutting down."));
    if (FFaulted)
        return Failed("KT7310_Fault", FFault);
    return {};
}

TDeviceResult SessionHost::BinReady(int bin) const
{
    TDeviceResult ready = Ready(true);
    if (ready.Ok && (bin < 1 || bin > FSession->ChannelCount()))
        return Failed("KT7310_OutOfRange", QStringLiteral("Bin %1: the %2 has bins 1 to %3.")
                                               .arg(bin)
                                               .arg(FSession->Identity().ModelNumber)
                                               .arg(FSession->ChannelCount()));
    return ready;
}

void SessionHost::Write(const std::string &name, const TDeviceValue &value, const TDone &done)
{
    TDeviceResult ready = Ready(true);
    if (ready.Ok)
        ready = QueueRoom();
    if (!ready.Ok)
        return done(ready);
    const QString attribute = QString::fromStdString(name);
    const TDeviceAttribute *a = nullptr;
    for (const TDeviceAttribute &candidate : FAttributes) {
        if (candidate.Name == name)
            a = &candidate;
    }
    if (!a || !a->Writable || a->SettingIndex < 0)
        return done(Failed("KT7310_NoSuchSetting",
                           QStringLiteral("%1 is no setting of this instrument.").arg(attribute)));
    // The snapshot follows the state's signal.
    quint64 ticket = 0;
    FCatching = true;
    const InstrumentSession::TChangeRefusal refusal =
        FSession->RequestChange(SettingTable().at(a->SettingIndex), a->Number, value.Number, &ticket);
    FCatching = false;
    if (refusal.Kind != InstrumentSession::TChangeRefusal::None) {
        FCaught.clear();
        return done(Failed(ReasonOf(refusal.Kind), refusal.Message(attribute)));
    }
    Await(ticket, attribute, done);
}

void SessionHost::Run(bool on, const TDone &done)
{
    // Stop is taken whatever waits or is read: it goes before all of it.
    TDeviceResult ready = on ? Ready(true) : AfterTransaction();
    if (ready.Ok && FConnecting)
        ready = Failed("KT7310_NotReady",
                       QStringLiteral("The instrument is being looked for; try again once the "
                                      "state is ON or RUNNING."));
    if (ready.Ok && on)
        ready = QueueRoom();
    if (!ready.Ok)
        return done(ready);
    if (!on)
        StopWork();
    // The state follows once the instrument confirmed the line (RunStateChanged).
    const quint64 next = FSession->Queue().NextTicket();
    FCatching = true;
    const quint64 ticket = on ? FSession->SystemStart() : FSession->SystemStop();
    FCatching = false;
    Await(ticket ? ticket : next, on ? QStringLiteral("Start") : QStringLiteral("Stop"), done);
}

TDeviceResult SessionHost::QueueRoom() const
{
    const int ms = FSession->Queue().EstimatedWaitMs();
    if (ms <= BusyWaitMs)
        return {};
    return Failed("KT7310_Busy",
                  QStringLiteral("The lines waiting for the instrument would hold this one about "
                                 "%1 s; nothing was sent. Try again shortly (Stop is always taken).")
                      .arg(QString::number(ms / 1000.0, 'f', 1)));
}

void SessionHost::Await(quint64 ticket, const QString &name, const TDone &done)
{
    FWaiters[{FSession, ticket}] = {name, done};
    // A line not queued (a configuration being read) was told at once, inside the call
    // that queued it, before its ticket was known.
    for (const TLineOutcome &o : std::exchange(FCaught, {})) {
        if (o.Ticket == ticket)
            return LineDone(FSession, o);
    }
}

void SessionHost::LineDone(InstrumentSession *session, const TLineOutcome &o)
{
    const auto at = FWaiters.find({session, o.Ticket});
    if (at == FWaiters.end()) {
        if (FCatching && session == FSession)
            FCaught << o;
        else if (o.Kind == TLineOutcome::NotSent)
            FDropped << o; // nobody waits: the log names it
        else if (o.Kind == TLineOutcome::Refused)
            qWarning("kt7310-tango: %s: %s", FOptions.Name.c_str(), qPrintable(o.RefusalText()));
        return;
    }
    const TWaiter waiter = std::move(at->second);
    FWaiters.erase(at);
    TDeviceResult result;
    switch (o.Kind) {
    case TLineOutcome::Confirmed:
        break;
    case TLineOutcome::Refused:
        // The session has read the setting again (or returned it to the value the
        // instrument last confirmed): the attribute shows it before the client returns.
        result = Failed("KT7310_Refused", o.RefusalText());
        qWarning("kt7310-tango: %s: %s = %s refused: %s", FOptions.Name.c_str(),
                 qPrintable(waiter.Name), qPrintable(o.Line), qPrintable(o.RefusalText()));
        Sync();
        break;
    case TLineOutcome::NotSent:
        result = Failed("KT7310_NotSent", QStringLiteral("%1 was not sent: %2.")
                                              .arg(o.Name(), FEndWhy.isEmpty() ? o.Why : FEndWhy));
        Sync();
        break;
    }
    waiter.Done(result);
}

void SessionHost::EndSession(InstrumentSession *session, const char *reason, const QString &why)
{
    // The lines still queued are told as not sent (their requests fail naming why), then
    // a line that was on the wire: its reply, if it ever comes, reaches no session.
    FEndWhy = why;
    session->Terminate();
    FEndWhy.clear();
    for (auto at = FWaiters.begin(); at != FWaiters.end();) {
        if (at->first.first != session) {
            ++at;
            continue;
        }
        const TWaiter waiter = std::move(at->second);
        at = FWaiters.erase(at);
        waiter.Done(Failed(reason, QStringLiteral("%1 was sent, but no answer came before the "
                                                  "instrument was given up: %2")
                                       .arg(waiter.Name, why)));
    }
    if (!FDropped.isEmpty())
        qWarning("kt7310-tango: %s: %s (%s)", FOptions.Name.c_str(),
                 qPrintable(NotSentText(FDropped)), qPrintable(why));
    FDropped.clear();
}

TDeviceResult SessionHost::Refresh()
{
    TDeviceResult ready = Ready(true);
    if (!ready.Ok)
        return ready;
    FSession->Queue().RequestRefresh();
    // MOVING from now on, so that a client waiting for ON sees the read-back through.
    FReading = true;
    BeginWork(ReadWork, QStringLiteral("Reading the configuration"));
    return {};
}

TDeviceResult SessionHost::SaveToBin(int bin)
{
    TDeviceResult ready = BinReady(bin);
    if (!ready.Ok)
        return ready;
    FSession->Queue().QueuedCommandToPort(SaveBinCommand(bin));
    return {};
}

TDeviceResult SessionHost::RecallBin(int bin)
{
    TDeviceResult ready = BinReady(bin);
    if (!ready.Ok)
        return ready;
    FSession->Queue().RequestRecall(bin);
    FReading = true;
    BeginWork(ReadWork, QStringLiteral("Recalling bin %1 and reading the configuration").arg(bin));
    return {};
}

TDeviceResult SessionHost::SaveSettings(const std::string &name)
{
    const QString fileName = QString::fromLatin1(name);
    const TDeviceResult allowed = FFolder.CheckSave(fileName);
    if (!allowed.Ok)
        return allowed;
    TDeviceResult ready = Ready(true);
    if (!ready.Ok)
        return ready;
    BeginWork(FileWork, QStringLiteral("Saving %1").arg(fileName));
    Later([this, fileName] {
        if (FEnded || FFaulted || !FSession)
            return; // the end or the fault has said so
        // The file describes the instrument as it is now, all of it or not at all; the
        // folder is looked at again once the read-back is over (it may have changed).
        const bool read = FSession->Readback().Initialize(false);
        if (FEnded || FFaulted || FSession->Link().Terminating())
            return;
        if (FStopped)
            return Finish({}, QStringLiteral("Saving %1 stopped by Stop; nothing was saved.").arg(fileName));
        if (!read)
            return Finish(Failed("KT7310_SaveFailed", FSession->Readback().ReadbackFailure() +
                                                          QStringLiteral(" The settings were not saved.")),
                          {});
        Finish(FFolder.Save(fileName, FSession->Readback().SettingsList()),
               QStringLiteral("Settings saved to %1.").arg(fileName));
    });
    return {true, {}, ("Saving " + name + "; LastResult gives the outcome."), {}};
}

void SessionHost::StopWork()
{
    if (FWork.isEmpty() || FStopped)
        return;
    FStopped = true;
    if (FWorkKind == FileWork)
        FSession->Files().CancelLoad(); // nothing when a save runs
}

// Every outcome begins with its local time to the millisecond, so that a subscriber tells
// two equal outcomes apart and each one is a change event of its own.
void SessionHost::SetLastResult(const QString &text)
{
    FLastResult = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + text;
}

void SessionHost::BeginWork(TWorkKind kind, const QString &what)
{
    FWorkKind = kind;
    FWork = what;
    FStopped = false;
    FProgress.clear();
    FLastFailure.clear();
    // Unstamped while it runs: the outcome that follows is told by its time.
    FLastResult = what + QStringLiteral(" ...");
    Sync();
    PublishState();
}

void SessionHost::Finish(const TDeviceResult &result, const QString &done)
{
    const QString what = FWork;
    FWorkKind = NoWork;
    FWork.clear();
    FProgress.clear();
    if (result.Ok) {
        SetLastResult(result.Text.empty()
                          ? done
                          : done + QStringLiteral(" The read-back differs:\n") +
                                QString::fromLatin1(result.Text));
    } else {
        FLastFailure = QStringLiteral("%1 failed: %2").arg(what, QString::fromLatin1(result.Text));
        SetLastResult(FLastFailure);
    }
    Sync();
    PublishState();
}

namespace {
// "3, 7 and 12", at most a dozen numbers and how many more.
QString LineNumbers(const QList<int> &lines)
{
    constexpr int Shown = 12;
    QStringList numbers;
    for (int i = 0; i < lines.size() && i < Shown; ++i)
        numbers << QString::number(lines[i]);
    QString text = numbers.join(QStringLiteral(", "));
    if (lines.size() > Shown)
        text += QStringLiteral(" and %1 more").arg(lines.size() - Shown);
    return text;
}
} // namespace

TDeviceResult SessionHost::LoadSettings(const std::string &name)
{
    const QString fileName = QString::fromLatin1(name);
    QStringList lines;
    const TDeviceResult read = FFolder.Read(fileName, lines);
    if (!read.Ok)
        return read;
    // The whole file is checked before any of it goes out; a line the server does not
    // know is named by its number only (the file's text is not the client's to read).
    // A line of two commands or too long is no setting line however it begins.
    QList<int> unknown = UnknownSettingLines(lines) + BadCommandLines(lines);
    for (int i = 0; i < lines.size(); ++i)
        if (!CommandScript::IsComment(lines[i]) && !IsPrintableLatin1(lines[i]))
            unknown << i + 1;
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    if (!unknown.isEmpty())
        return Failed("KT7310_FileError",
                      QStringLiteral("The settings file \"%1\" holds %2 line(s) that are no setting "
                                     "command: line %3. Nothing was sent.")
                          .arg(fileName)
                          .arg(unknown.size())
                          .arg(LineNumbers(unknown)));
    if (CommandScript::CommandCount(lines) == 0)
        return Failed("KT7310_FileError",
                      QStringLiteral("The settings file \"%1\" holds no setting command.").arg(fileName));
    TDeviceResult ready = Ready(true);
    if (!ready.Ok)
        return ready;
    BeginWork(FileWork, QStringLiteral("Loading %1").arg(fileName));
    Later([this, lines, fileName] {
        if (FEnded || FFaulted || !FSession)
            return;
        const TLoadResult result = FSession->Files().LoadSettings(lines, fileName);
        if (FEnded)
            return;
        if (FFaulted) {
            // The fault has ended the work; what reached the instrument is counted.
            FLastFailure =
                QStringLiteral("Loading %1 failed: %2 of its lines were sent before the instrument "
                               "was lost. %3")
                    .arg(fileName)
                    .arg(result.Sent)
                    .arg(FFault);
            SetLastResult(FLastFailure);
            Sync();
            return;
        }
        if (FStopped) {
            // The line last sent, by its number in the file.
            int line = 0;
            for (int sent = 0; line < lines.size() && sent < result.Sent; ++line)
                sent += CommandScript::IsComment(lines[line]) ? 0 : 1;
            QString text = QStringLiteral("Loading %1 stopped at line %2 of %3 by Stop.")
                               .arg(fileName)
                               .arg(line)
                               .arg(lines.size());
            if (!result.ReadBack)
                text += QStringLiteral(" The configuration could not be read back: ") +
                        FSession->Readback().ReadbackFailure();
            return Finish({}, text);
        }
        Finish(LoadOutcome(result), QStringLiteral("Settings loaded from %1.").arg(fileName));
    });
    return {true, {}, ("Loading " + name + "; LastResult gives the outcome."), {}};
}

TDeviceResult SessionHost::LoadOutcome(const TLoadResult &result) const
{
    if (result.LinkGone || !result.ReadBack)
        return Failed("KT7310_LoadFailed",
                      result.Message.isEmpty()
                          ? QStringLiteral("%1 lines were sent; the instrument was lost.").arg(result.Sent)
                          : result.Message);
    // Lines the instrument refused or left unanswered fail the load, as in kt7310; what
    // the read-back does not confirm is the answer.
    if (!result.Outcome.Refused().isEmpty() || !result.Outcome.Unanswered().isEmpty())
        return Failed("KT7310_LoadFailed", result.Message);
    QStringList differences;
    for (const TSettingsDifference &d : result.Outcome.Differences())
        differences << d.Text();
    return {true, {}, differences.join(QLatin1Char('\n')).toStdString(), {}};
}

void SessionHost::SendLine(const std::string &bytes, const TDone &done)
{
    const QString line = QString::fromLatin1(bytes);
    if (line.trimmed().isEmpty() || !IsPrintableLatin1(line))
        return done(Failed("KT7310_BadLine",
                           QStringLiteral("SendLine sends one line of printable characters "
                                          "(ISO 8859-1, no CR or LF); nothing was sent.")));
    if (const TCommandLineFault fault = CommandLineFault(line); fault != TCommandLineFault::None)
        return done(Failed("KT7310_BadLine",
                           CommandLineFaultText(fault) + QStringLiteral(" Nothing was sent.")));
    if (CarriesServiceCommand(line) && !FOptions.ServiceCommands)
        return done(Failed("KT7310_ServiceCommand",
                           QStringLiteral("Security, calibration, serial-number and badge "
                                          "commands are refused unless the device property "
                                          "ServiceCommands is true and the server's host allows "
                                          "them; nothing was sent.")));
    TDeviceResult ready = Ready(true);
    if (ready.Ok)
        ready = QueueRoom();
    if (!ready.Ok)
        return done(ready);
    // Outside the queue, once the lines queued before it went out.
    WhenPortFree([this, line, done] {
        TDeviceResult ready = Ready(true);
        if (!ready.Ok)
            return done(ready);
        // A setting changed from here shows in its attribute at once, as after a write.
        const QString reply = FSession->SendLine(line);
        if (const TDeviceResult after = AfterTransaction(); !after.Ok)
            return done(after);
        done({true, {}, reply.toLatin1().toStdString(), {}});
    });
}

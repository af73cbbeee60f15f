/*
 * Serves each script request on the session's thread and turns what the session reports into a
 * TScriptResult. Open builds the InstrumentSession, hooks its reply-missing and line-done signals,
 * runs the search and reads the configuration. Each request starts with Ready and, once the
 * session has talked to the instrument, checks AfterTransaction. A change is queued with a ticket,
 * the queue is drained at once, and Outcome picks the line's outcome from what LineDone stored.
 * The first link fault is kept, ends the session's waits and is told once with its own kind.
 */
#include "python/ScriptHost.h"

#include "comm/PortOpenFailure.h"
#include "protocol/CommandScript.h"
#include "protocol/ModelTable.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingNames.h"
#include "protocol/SettingTable.h"
#include "session/InstrumentSearch.h"
#include "session/InstrumentSession.h"

#include <QDir>
#include <cmath>

namespace {
// Maps a session refusal to the result kind of the same name; None, the change accepted, falls
// through to Ok.
TScriptResult::TKind KindOf(InstrumentSession::TChangeRefusal::TKind kind)
{
    switch (kind) {
    case InstrumentSession::TChangeRefusal::NoSuchSetting:
        return TScriptResult::NoSuchSetting;
    case InstrumentSession::TChangeRefusal::OffGrid:
        return TScriptResult::OffGrid;
    case InstrumentSession::TChangeRefusal::OutOfRange:
        return TScriptResult::OutOfRange;
    case InstrumentSession::TChangeRefusal::NotAvailable:
        return TScriptResult::NotAvailable;
    case InstrumentSession::TChangeRefusal::NotRead:
        return TScriptResult::NotRead;
    case InstrumentSession::TChangeRefusal::None:
        break;
    }
    return TScriptResult::Ok;
}

TScriptResult NoSuch(const QString &name)
{
    // As the device server and kt7310 tell a name the model lacks.
    return TScriptResult::Fail(TScriptResult::NoSuchSetting,
                               QStringLiteral("%1 is no setting of this instrument.").arg(name));
}
} // namespace

ScriptHost::ScriptHost() = default;

ScriptHost::~ScriptHost()
{
    End();
}

void ScriptHost::Post(std::function<void()> request)
{
    QMetaObject::invokeMethod(this, std::move(request), Qt::QueuedConnection);
}

TScriptResult ScriptHost::Open(std::optional<PortName> port, std::optional<int> baud, bool identifyOnly)
{
    // The session is a child of this host, and FSession is set before the search so that End can
    // terminate and release it when the search fails.
    auto *s = new InstrumentSession(this);
    FSession = s;
    s->SetSoftwareVersion(QStringLiteral(KT7310_VERSION));
    // No reply-missing policy: a reply that does not come gives the port up at once, and
    // the request waiting for it fails with the fault's own sentence.
    connect(&s->Link(), &SessionLink::ReplyMissing, this,
            [this](const TLinkFault &fault, SessionLink::TReplyMissingAnswer) {
                // PortLost becomes LinkLost and every other missing reply becomes Timeout; the
                // fault's text is kept as it is.
                Fault(fault.Kind == TLinkFault::PortLost ? TScriptResult::LinkLost : TScriptResult::Timeout,
                      fault.Text);
            });
    connect(&s->Queue(), &SessionQueue::LineDone, this, [this](const TLineOutcome &o) {
        // Every outcome is kept under its ticket; one without a ticket, or the first for its
        // ticket, also becomes FUnqueued, which Outcome(0) reads.
        if (o.Ticket == 0 || !FOutcomes.contains(o.Ticket))
            FUnqueued = o;
        FOutcomes.insert(o.Ticket, o);
    });

    InstrumentSearch search({port, baud, {}});
    if (!search.Run(*s)) {
        // PortBusy only when a port was named and at least one open of it failed because it was in
        // use; a scan that met a busy port, or any other failure, is NotFound.
        const TScriptResult::TKind kind =
            port && std::any_of(search.OpenFailures().begin(), search.OpenFailures().end(),
                                [](const PortOpenFailure &f) { return f.Reason == PortOpenFailure::pofInUse; })
                ? TScriptResult::PortBusy
                : TScriptResult::NotFound;
        const QString report = search.Report();
        End();
        return TScriptResult::Fail(kind, report);
    }
    const TIdentityRecord &id = s->Identity();
    const PortName where = s->Link().PortLocation();
    // The identity keeps the place and speed the search settled on; the channel count comes from
    // the model number.
    FIdentity = {where.Text(),         s->Link().PortBaud(), id.Company, id.ModelNumber,
                 id.SerialNumber,      id.FirmwareVersion,   id.FPGAVersion,
                 ModelChannelCount(id.ModelNumber)};
    // FConnected is set only here, after transactions have started, so Ready refuses every request
    // until a search has found the instrument.
    s->Link().StartTransactions();
    FConnected = true;
    if (identifyOnly)
        return {};
    return ReadConfiguration();
}

TScriptResult ScriptHost::ReadConfiguration()
{
    // Initialize returns whether the whole configuration was read; that failure is told only after
    // AfterTransaction, so a link fault met during the read wins over it.
    const bool complete = FSession->Readback().Initialize(false);
    if (TScriptResult after = AfterTransaction(); !after.IsOk())
        return after;
    // A script asks for the status when it wants it: no poll between its lines.
    FSession->Poll().SetStatusTimerEnabled(false);
    if (!complete)
        return TScriptResult::Fail(TScriptResult::Failed, FSession->Readback().ReadbackFailure());
    return {};
}

void ScriptHost::End()
{
    if (!FSession)
        return;
    // Every line still queued is told as not sent; the port is given up.
    FSession->Terminate();
    FSession->deleteLater();
    FSession = nullptr;
    FConnected = false;
}

void ScriptHost::Fault(TScriptResult::TKind kind, const QString &why)
{
    // Only the first fault is kept; any later one leaves kind and text as the first set them.
    if (FFaultKind != TScriptResult::Ok)
        return;
    FFaultKind = kind;
    FFault = why;
    if (FSession)
        FSession->Terminate(); // a reply wait under way ends at once
}

TScriptResult ScriptHost::Ready() const
{
    // Once a fault is kept, every request fails here as LinkLost with its text, whatever kind the
    // fault had; only AfterTransaction tells the kind itself.
    if (FFaultKind != TScriptResult::Ok)
        return TScriptResult::Fail(TScriptResult::LinkLost,
                                   QStringLiteral("The instrument was given up: %1").arg(FFault));
    if (!FConnected || !FSession)
        return TScriptResult::Fail(TScriptResult::LinkLost, QStringLiteral("The connection is closed."));
    if (!FSession->Link().PortOpen())
        return TScriptResult::Fail(TScriptResult::LinkLost,
                                   QStringLiteral("The serial port %1 is no longer available.")
                                       .arg(FSession->Link().PortLocation().Text()));
    return {};
}

TScriptResult ScriptHost::AfterTransaction() const
{
    // The first call after a fault returns the fault's own kind and text and marks it told; later
    // calls fall to Ready, which reports LinkLost. Example: a Timeout during a Set answers that
    // Set with Timeout and the next Get with LinkLost.
    if (FFaultKind != TScriptResult::Ok && !FFaultTold) {
        const_cast<ScriptHost *>(this)->FFaultTold = true;
        return TScriptResult::Fail(FFaultKind, FFault);
    }
    return Ready();
}

TScriptSetting ScriptHost::Named(const TNamedSetting &named) const
{
    const TSettingRow &row = named.Row();
    // A setting never read gives the value 0, so the Known flag, not the value, tells whether the
    // state holds it.
    return {named.Name, named.Index, named.Number,
            FSession->SettingValue(row, named.Number).value_or(0),
            FSession->SettingKnown(row, named.Number)};
}

TScriptResult ScriptHost::Get(const QString &name) const
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    const TNamedSetting named = FindNamedSetting(name, FSession->ChannelCount());
    if (named.Index < 0)
        return NoSuch(name);
    TScriptResult r;
    r.Setting = Named(named);
    return r;
}

TScriptResult ScriptHost::Settings() const
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    TScriptResult r;
    for (const TNamedSetting &named : NamedSettings(FSession->ChannelCount()))
        r.Settings << Named(named);
    return r;
}

TScriptResult ScriptHost::Outcome(quint64 ticket)
{
    // Draining the queue now makes LineDone tell the line's outcome before this call goes on; with
    // ticket 0 the queue is left alone.
    if (ticket != 0)
        FSession->Queue().SendQueuedNow();
    std::optional<TLineOutcome> outcome;
    if (ticket != 0 && FOutcomes.contains(ticket))
        outcome = FOutcomes.take(ticket);
    else if (ticket == 0)
        outcome = FUnqueued;
    // All stored outcomes are cleared once this line's is taken, so an outcome left from another
    // line cannot answer a later request.
    FOutcomes.clear();
    FUnqueued.reset();
    if (TScriptResult after = AfterTransaction(); !after.IsOk())
        return after;
    if (!outcome)
        return TScriptResult::Fail(TScriptResult::NotSent, QStringLiteral("The line was not sent."));
    switch (outcome->Kind) {
    case TLineOutcome::Confirmed:
        return {};
    case TLineOutcome::Refused: {
        TScriptResult r = TScriptResult::Fail(TScriptResult::Refused, outcome->RefusalText());
        r.Reply = outcome->Reply;
        return r;
    }
    case TLineOutcome::NotSent:
        break;
    }
    // NotSentText's last character is dropped so that the line's reason can follow after a colon,
    // ending with a period.
    return TScriptResult::Fail(TScriptResult::NotSent, NotSentText({*outcome}).chopped(1) +
                                                           QStringLiteral(": ") + outcome->Why + u'.');
}

TScriptResult ScriptHost::Set(const QString &name, double value)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    const TNamedSetting named = FindNamedSetting(name, FSession->ChannelCount());
    if (named.Index < 0)
        return NoSuch(name);
    // Cleared before RequestChange, since a change that is not queued tells its outcome during the
    // call and only FUnqueued will hold it.
    FOutcomes.clear();
    FUnqueued.reset();
    quint64 ticket = 0;
    const InstrumentSession::TChangeRefusal refusal =
        FSession->RequestChange(named.Row(), named.Number, value, &ticket);
    if (refusal.Kind != InstrumentSession::TChangeRefusal::None)
        return TScriptResult::Fail(KindOf(refusal.Kind), refusal.Message(named.Name));
    return Outcome(ticket);
}

TScriptResult ScriptHost::Apply(const QList<QPair<QString, double>> &values)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    struct TWanted
    {
        TNamedSetting Named;
        double Value = 0;
    };
    // Every name is resolved before the first change is requested, in the list's order, so the
    // first unknown one ends the request.
    QList<TWanted> wanted;
    for (const auto &[name, value] : values) {
        const TNamedSetting named = FindNamedSetting(name, FSession->ChannelCount());
        if (named.Index < 0)
            return NoSuch(name); // nothing sent yet
        wanted.append({named, value});
    }
    // Whether the state already holds the value: a time on its grid, a voltage to its
    // 10 mV, anything else exactly.
    const auto holds = [this](const TWanted &w) {
        const TSettingRow &row = w.Named.Row();
        const double held = FSession->SettingValue(row, w.Named.Number).value_or(0);
        double tolerance = 0;
        if (row.Kind == TSettingKind::Time)
            tolerance = FSession->SettingRange(row).Step / 2;
        else if (row.Kind == TSettingKind::Volts)
            tolerance = 0.005;
        // The relative 1e-9 and absolute 1e-15 absorb rounding of the tolerance itself. Example: a
        // time step of 1e-8 gives a tolerance of 5e-9, so 1.004e-6 wanted against 1.000e-6 held
        // counts as held and is not sent; a voltage held at 1.000 takes 1.004 but not 1.006.
        return std::abs(held - w.Value) <= tolerance * (1 + 1e-9) + 1e-15;
    };
    // A setting that depends on a mode goes first while its present mode takes it, then
    // the modes, then the rest under the new modes, again as long as another goes in (a
    // mode may enable a setting that enables another).
    QList<TWanted> later;
    // A value already held is skipped; Set does the rest, so every change checks Ready, clears the
    // outcomes and drains the queue on its own.
    const auto send = [&](const TWanted &w, bool deferNotAvailable) -> TScriptResult {
        if (holds(w))
            return {};
        TScriptResult r = Set(w.Named.Name, w.Value);
        // NotAvailable is taken as the present mode refusing the setting: it is put off to a later
        // round instead of ending the request.
        if (r.Kind == TScriptResult::NotAvailable && deferNotAvailable) {
            later << w;
            return {};
        }
        return r;
    };
    // The first pass sends only rows with an availability rule, the second only rows without one,
    // each in the list's order.
    for (const bool dependent : {true, false}) {
        for (const TWanted &w : wanted) {
            if (bool(w.Named.Row().Availability) != dependent)
                continue;
            // Any other refusal ends the request at once; changes already sent stay on the
            // instrument.
            if (TScriptResult r = send(w, true); !r.IsOk())
                return r;
        }
    }
    // Rounds repeat while settings are still put off and the last round took at least one; a round
    // that puts off as many as before ends the loop, and those settings are not sent.
    for (qsizetype before = -1; !later.isEmpty() && later.size() != before;) {
        before = later.size();
        const QList<TWanted> round = std::exchange(later, {});
        for (const TWanted &w : round)
            if (TScriptResult r = send(w, true); !r.IsOk())
                return r;
    }
    // Read back: what the instrument holds is the answer.
    if (TScriptResult read = ReadConfiguration(); !read.IsOk())
        return read;
    TScriptResult r;
    // Only settings the read-back does not hold as asked are returned, with the instrument's
    // values; an empty list means every one took.
    for (const TWanted &w : wanted)
        if (!holds(w))
            r.Settings << Named(w.Named);
    return r;
}

TScriptResult ScriptHost::Run(bool on)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    FOutcomes.clear();
    FUnqueued.reset();
    return Outcome(on ? FSession->SystemStart() : FSession->SystemStop());
}

TScriptResult ScriptHost::Status()
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    const InstrumentSession::TStatusReading reading = FSession->ReadStatus();
    // As in ReadConfiguration, a link fault is told before the reading's own failure.
    if (TScriptResult after = AfterTransaction(); !after.IsOk())
        return after;
    if (!reading.Read)
        return TScriptResult::Fail(TScriptResult::Failed, reading.Failure);
    TScriptResult r;
    r.Running = FSession->Running();
    r.ShotCount = FSession->WholeShotCount();
    return r;
}

TScriptResult ScriptHost::Refresh()
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    return ReadConfiguration();
}

TScriptResult ScriptHost::Send(const QString &line)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    const QString reply = FSession->SendLine(line);
    if (TScriptResult after = AfterTransaction(); !after.IsOk())
        return after;
    TScriptResult r;
    r.Text = reply;
    return r;
}

TScriptResult ScriptHost::Query(const QString &line)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    // Trimmed first so a trailing '?' is found behind spaces. Example: " :PULS1:DEL? " is queried
    // as ":PULS1:DEL".
    QString query = line.trimmed();
    if (query.endsWith(u'?'))
        query.chop(1); // the transaction adds it
    const QString reply = FSession->QueryLine(query);
    if (TScriptResult after = AfterTransaction(); !after.IsOk())
        return after;
    TScriptResult r;
    r.Text = reply;
    return r;
}

TScriptResult ScriptHost::Save(const QString &path)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    // The file describes the instrument as it is now.
    if (TScriptResult read = ReadConfiguration(); !read.IsOk())
        return read;
    const QString error = FSession->Files().WriteSettings(path);
    if (!error.isEmpty())
        return TScriptResult::Fail(TScriptResult::Failed, error);
    return {};
}

TScriptResult ScriptHost::Load(const QString &path, bool verify)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    const CommandScript::ReadResult file = CommandScript::Read(path);
    if (!file.Ok())
        return TScriptResult::Fail(TScriptResult::Failed, file.Error);
    if (CommandScript::CommandCount(file.Lines) == 0)
        return TScriptResult::Fail(TScriptResult::Failed,
                                   QStringLiteral("The file \"%1\" holds no command line.")
                                       .arg(QDir::toNativeSeparators(path)));
    TLoadResult result = FSession->Files().ReplaySettings(file.Lines);
    if (TScriptResult after = AfterTransaction(); !after.IsOk())
        return after;
    TLoadOutcome &outcome = result.Outcome;
    TScriptResult r;
    r.Sent = result.Sent;
    r.CommandLines = outcome.CommandLines();
    r.Text = result.Message;
    for (const TLineReply &refused : outcome.Refused())
        r.RefusedLines << outcome.RefusedText(refused);
    // The replay took each accepted line into the state; the read-back says what holds.
    if (TScriptResult read = ReadConfiguration(); !read.IsOk())
        return read;
    if (verify) {
        // The outcome compares the replay with the settings just read back; each difference is
        // handed on as its Text line.
        outcome.Compare(FSession->Readback().SettingsList(), false);
        for (const TSettingsDifference &d : outcome.Differences())
            r.Differences << d.Text();
        // Verified marks that differences were looked for, so an empty list then means the file
        // was confirmed.
        r.Verified = true;
    }
    return r;
}

TScriptResult ScriptHost::Store(int bin)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    // Bins are numbered 1 to the channel count. Example: on a model with 4 channels, bin 5 fails
    // with OutOfRange before anything is queued.
    if (bin < 1 || bin > FSession->ChannelCount())
        return TScriptResult::Fail(TScriptResult::OutOfRange,
                                   QStringLiteral("Bin %1: the %2 has bins 1 to %3.")
                                       .arg(bin)
                                       .arg(FIdentity.Model)
                                       .arg(FSession->ChannelCount()));
    FOutcomes.clear();
    FUnqueued.reset();
    return Outcome(FSession->Queue().QueuedCommandToPort(SaveBinCommand(bin)));
}

TScriptResult ScriptHost::Recall(int bin)
{
    if (TScriptResult ready = Ready(); !ready.IsOk())
        return ready;
    if (bin < 1 || bin > FSession->ChannelCount())
        return TScriptResult::Fail(TScriptResult::OutOfRange,
                                   QStringLiteral("Bin %1: the %2 has bins 1 to %3.")
                                       .arg(bin)
                                       .arg(FIdentity.Model)
                                       .arg(FSession->ChannelCount()));
    // The recall's line and the whole read-back, in the queue's order.
    FSession->Queue().RequestRecall(bin);
    // Draining at once sends the recall and the read-back queued after it before this call goes
    // on.
    FSession->Queue().SendQueuedNow();
    if (TScriptResult after = AfterTransaction(); !after.IsOk())
        return after;
    FSession->Poll().SetStatusTimerEnabled(false);
    if (!FSession->Readback().ReadbackFailure().isEmpty())
        return TScriptResult::Fail(TScriptResult::Failed, FSession->Readback().ReadbackFailure());
    return {};
}

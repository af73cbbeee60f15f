// One setting at a time, by its row of the setting table: its value in the state, and a
// front end's change of it (the state first, then its one command through the queue).

#include "session/InstrumentSession.h"

#include "protocol/CheckResolution.h"
#include "comm/Communication.h"
#include "protocol/ConfigurationQueries.h"
#include "protocol/SettingTable.h"

#include <cmath>

TStateField InstrumentSession::StateField(const TSettingRow &row, int number) const
{
    if (!row.State)
        return {};
    auto &s = const_cast<InstrumentSession &>(*this);
    return row.State({s.FMirrors, s.FSystemValues, s.FChannelConfigs}, number);
}

std::optional<double> InstrumentSession::SettingValue(const TSettingRow &row, int number) const
{
    return StateField(row, number).Value();
}

bool InstrumentSession::SetSettingValue(const TSettingRow &row, double value, int number)
{
    const TStateField f = StateField(row, number);
    if (!f.Held())
        return false;
    f.Store(value);
    return true;
}

InstrumentSession::TSettingKey InstrumentSession::KeyOf(const TSettingRow &row, int number)
{
    return {&row, row.Scope == TSettingScope::Channel ? number : -1};
}

void InstrumentSession::StoreSetting(const TSettingRow &row, int number, double value)
{
    const TStateField f = StateField(row, number);
    if (!f.Held())
        return;
    f.Store(value);
    // Trigger 2 and gate 2 share one threshold.
    if (row.Scope == TSettingScope::Input && row.Kind == TSettingKind::Volts &&
        (row.Record == 91 || row.Record == 93))
        FSystemValues.Thresholds[1] = FSystemValues.Thresholds[3] = value;
}

bool InstrumentSession::ChangeSetting(const TSettingRow &row, double value, int number)
{
    const TStateField f = StateField(row, number);
    if (!f.Held())
        return false;
    if (row.Name == QLatin1String("RunState") && row.Scope == TSettingScope::System) {
        value != 0 ? SystemStart() : SystemStop();
        return true;
    }
    if (row.Kind == TSettingKind::Count) {
        // Counts go to the instrument as the integers the state holds: rounded, halves
        // to even, in 32 bits, signed or unsigned as the row says.
        const quint32 count = RoundCount(value);
        value = row.Unsigned ? double(count) : double(qint32(count));
    }
    // The first change on its way keeps what the instrument holds, to return to.
    TPendingChange &pending = FPending[KeyOf(row, number)];
    if (pending.Lines++ == 0)
        pending.Confirmed = f.Value().value_or(value);
    StoreSetting(row, number, value);
    emit SettingChanged(row.Name, number);
    FQueue->QueuedCommandToPort(SettingCommand(row, value, number),
                                SessionQueue::TLineOrigin::Program, {&row, number, value});
    return true;
}

bool InstrumentSession::ChangePending(const TSettingRow &row, int number) const
{
    return FPending.contains(KeyOf(row, number));
}

namespace {
bool IsRunState(const TSettingRow &row)
{
    return row.Scope == TSettingScope::System && row.Name == QLatin1String("RunState");
}

// Trigger 2 and gate 2 share one threshold: the other row of the two, else none.
const TSettingRow *SharedThreshold(const TSettingRow &row)
{
    if (row.Scope != TSettingScope::Input || row.Kind != TSettingKind::Volts)
        return nullptr;
    if (row.Record == 91)
        return &SettingRow(TSettingScope::Input, QStringLiteral("Gate2Threshold"));
    if (row.Record == 93)
        return &SettingRow(TSettingScope::Input, QStringLiteral("Trigger2Threshold"));
    return nullptr;
}

// The row a single-value query reads; none for the security state.
const TSettingRow *QueryRow(TConfigItem item)
{
    for (const TConfigQuery &query : ConfigurationQueries(0)) {
        if (query.Item != item || query.Record >= 0)
            continue;
        for (const TSettingRow &row : SettingTable()) {
            if (row.Record == NoRecord && row.Query == QString::fromLatin1(query.Mnemonic))
                return &row;
        }
    }
    return nullptr;
}
} // namespace

bool InstrumentSession::SettingKnown(const TSettingRow &row, int number) const
{
    return FDemoMode || !FReadTracked || IsRunState(row) || FKnown.contains(KeyOf(row, number));
}

void InstrumentSession::MarkKnown(const TSettingRow &row, int number)
{
    // A whole read-back tells what it reached at its end.
    QSet<TSettingKey> &known = FWholeRead ? FKnownNext : FKnown;
    const qsizetype before = known.size();
    known.insert(KeyOf(row, number));
    if (const TSettingRow *shared = SharedThreshold(row))
        known.insert(KeyOf(*shared, -1));
    if (known.size() != before && FReadTracked && !FWholeRead)
        FKnownGrown = true;
}

void InstrumentSession::TellKnownGrown()
{
    if (!FKnownGrown)
        return;
    FKnownGrown = false;
    emit KnownSettingsChanged();
}

void InstrumentSession::NoteQueryRead(TConfigItem item, bool changed)
{
    // A reply that matched no item left the value as it was: it is no more known than it was.
    if (!changed)
        return;
    if (const TSettingRow *row = QueryRow(item))
        MarkKnown(*row, -1);
}

void InstrumentSession::NoteSettingRead(const TSettingRow &row, int number, bool matched)
{
    // A token not recognised left the value as it was.
    if (matched)
        MarkKnown(row, number);
    const auto at = FPending.find(KeyOf(row, number));
    if (at == FPending.end())
        return;
    if (const std::optional<double> read = SettingValue(row, number))
        at->Confirmed = *read;
}

void InstrumentSession::NoteUnanswered(const TLineOutcome &o)
{
    if (o.Kind != TLineOutcome::Refused || !o.Reply.isEmpty() || !o.Row || FLink->Terminating())
        return;
    const TSettingKey key = KeyOf(*o.Row, o.Number);
    if (!FUnanswered.contains(key))
        FUnanswered << key;
}

void InstrumentSession::RereadSetting(const TQueuedSetting &setting)
{
    if (!setting.Row || !FReadback->ReadSettingAgain(*setting.Row, setting.Number))
        return;
    if (setting.Row->Name == QLatin1String("RunState"))
        return; // the system record told the run state
    const auto at = FPending.find(KeyOf(*setting.Row, setting.Number));
    if (at != FPending.end()) {
        if (const std::optional<double> read = SettingValue(*setting.Row, setting.Number))
            at->Confirmed = *read;
    }
    emit SettingHeldChanged(*setting.Row, setting.Number);
    emit ConfigurationChanged();
}

void InstrumentSession::RunLineOutcome(const TLineOutcome &o)
{
    switch (o.Kind) {
    case TLineOutcome::Confirmed:
        SetRunState(o.Value != 0);
        return;
    case TLineOutcome::Refused:
        // The instrument answered otherwise than OK: ask it what it does now. A silence
        // is not asked again.
        if (!o.Reply.isEmpty() && !FLink->Lost() && !FLink->Terminating() &&
            FReadback->ReadSettingAgain(*o.Row, -1))
            return; // the system record told the run state
        break;
    case TLineOutcome::NotSent:
        break;
    }
    if (!FLink->Terminating())
        emit RunStateChanged(FMirrors.SystemRunning);
}

void InstrumentSession::LineOutcome(const TLineOutcome &o)
{
    if (!o.Row)
        return;
    NoteUnanswered(o);
    if (o.Row->Name == QLatin1String("RunState") && o.Row->Scope == TSettingScope::System) {
        RunLineOutcome(o);
        return;
    }
    // What the instrument confirmed it holds.
    if (o.Kind == TLineOutcome::Confirmed) {
        MarkKnown(*o.Row, o.Number);
        TellKnownGrown();
    }
    const auto at = FPending.find(KeyOf(*o.Row, o.Number));
    if (at == FPending.end())
        return;
    TPendingChange &pending = *at;
    --pending.Lines;
    bool restore = false;
    switch (o.Kind) {
    case TLineOutcome::Confirmed:
        pending.Confirmed = o.Value;
        // A read-back between the change and its line may have shown the older value.
        restore = SettingValue(*o.Row, o.Number) != o.Value && pending.Lines == 0;
        break;
    case TLineOutcome::Refused:
        if (!o.Reply.isEmpty() && !FLink->Lost() && !FLink->Terminating() &&
            FReadback->ReadSettingAgain(*o.Row, o.Number)) {
            // Read again: the state holds what the instrument does; a later change on its
            // way still shows once it is confirmed.
            if (const std::optional<double> read = SettingValue(*o.Row, o.Number))
                pending.Confirmed = *read;
            emit SettingHeldChanged(*o.Row, o.Number);
        } else {
            restore = true;
        }
        break;
    case TLineOutcome::NotSent:
        restore = pending.Lines == 0;
        break;
    }
    const double confirmed = pending.Confirmed;
    if (pending.Lines <= 0)
        FPending.erase(at);
    if (restore && !FLink->Terminating()) {
        StoreSetting(*o.Row, o.Number, confirmed);
        emit SettingHeldChanged(*o.Row, o.Number);
        emit ConfigurationChanged();
    }
}

InstrumentSession::TSettingRange InstrumentSession::SettingRange(const TSettingRow &row) const
{
    return SettingRange(row, FTimingLimits, FChannelCount);
}

InstrumentSession::TSettingRange InstrumentSession::SettingRange(const TSettingRow &row,
                                                                 const TTimingLimits &t,
                                                                 int channelCount)
{
    switch (row.Kind) {
    case TSettingKind::Time:
        switch (row.Limit) {
        case TLimitField::Period:
            return {t.PeriodMin, t.PeriodMax, t.PeriodIncrement, t.PeriodDecimals};
        case TLimitField::Delay:
            return {t.DelayMin, t.DelayMax, t.DelayIncrement, t.DelayDecimals};
        case TLimitField::Width:
            return {t.WidthMin, t.WidthMax, t.WidthIncrement, t.WidthDecimals};
        default:
            break;
        }
        break;
    case TSettingKind::Count: {
        double max = 0;
        switch (row.Limit) {
        case TLimitField::SysBurst:
            max = t.SysBurstMax;
            break;
        case TLimitField::SysDuty:
            max = t.SysDutyMax;
            break;
        case TLimitField::SysCycleCount:
            max = t.SysCycleCountMax;
            break;
        case TLimitField::ChBurst:
            max = t.ChBurstMax;
            break;
        case TLimitField::ChDuty:
            max = t.ChDutyMax;
            break;
        case TLimitField::ChWaitCount:
            max = t.ChWaitCountMax;
            break;
        default:
            break;
        }
        return {row.Min, max, 0};
    }
    case TSettingKind::Volts:
        return {row.Min, row.Max, 0, row.Decimals};
    case TSettingKind::Token:
        return {0, double(row.Labels.size() - 1), 0};
    case TSettingKind::Switch:
        return {0, 1, 0};
    case TSettingKind::Mask:
        return {0, double((1 << MuxItemCount(channelCount)) - 1), 0};
    }
    return {};
}

namespace {
// "250 ps", "5 ns": a grid step as the operator reads it.
QString StepText(double step)
{
    if (step < 1e-9)
        return QString::number(qRound64(step * 1e12)) + QStringLiteral(" ps");
    if (step < 1e-6)
        return QString::number(qRound64(step * 1e9)) + QStringLiteral(" ns");
    return QString::number(step, 'g', 12) + QStringLiteral(" s");
}

QString ValueText(double value, const TSettingRow &row)
{
    QString text = QString::number(value, 'g', 15);
    if (!row.Unit.isEmpty())
        text += QLatin1Char(' ') + row.Unit;
    return text;
}

} // namespace

TAvailability InstrumentSession::Availability(const TSettingRow &row, int number) const
{
    if (!row.Availability)
        return {};
    const ChannelConfig &channel =
        FChannelConfigs[row.Scope == TSettingScope::Channel ? number : 1];
    return row.Availability.Judge(FMirrors, channel);
}

InstrumentSession::TChangeRefusal InstrumentSession::ChangeRefusal(const TSettingRow &row,
                                                                   double value, int number) const
{
    using R = TChangeRefusal;
    if (row.Scope == TSettingScope::Channel && (number < 1 || number > FChannelCount))
        return {R::NoSuchSetting, QStringLiteral("the model has no channel %1").arg(number)};
    if (!SettingValue(row, number))
        return {R::NoSuchSetting, QStringLiteral("no such setting")};
    // Whatever would be sent, the value it replaces is a placeholder.
    if (!SettingKnown(row, number))
        return {R::NotRead, QStringLiteral("not read from the instrument")};
    const TSettingRange range = SettingRange(row);
    if (!std::isfinite(value))
        return {R::OutOfRange, QStringLiteral("not a number")};
    if ((row.Kind == TSettingKind::Token || row.Kind == TSettingKind::Mask) &&
        value != std::floor(value))
        return {R::OutOfRange, QStringLiteral("%1 is no whole number").arg(value)};
    // Counts are rounded as the instrument takes them before they are judged.
    const double judged = row.Kind == TSettingKind::Count ? std::nearbyint(value) : value;
    if (judged < range.Min || judged > range.Max)
        return {R::OutOfRange, QStringLiteral("%1 is outside %2 to %3")
                                   .arg(ValueText(value, row), ValueText(range.Min, row),
                                        ValueText(range.Max, row))};
    if (row.Kind == TSettingKind::Time && !CheckResolution(value, range.Step))
        return {R::OffGrid, QStringLiteral("%1 is off the instrument's %2 grid")
                                .arg(ValueText(value, row), StepText(range.Step))};
    // The rule a window greys the control by; a mode outside its list refuses nothing.
    const TAvailability availability = Availability(row, number);
    if (availability.Change == TEnableChange::Disable)
        return {R::NotAvailable, availability.Reason};
    return {};
}

QString InstrumentSession::TChangeRefusal::Message(const QString &name) const
{
    return QStringLiteral("%1: %2; nothing was sent.").arg(name, Text);
}

InstrumentSession::TChangeRefusal InstrumentSession::RequestChange(const TSettingRow &row, int number,
                                                                   double value, quint64 *ticket)
{
    if (ticket)
        *ticket = 0;
    // An amplitude or threshold is taken at its step, as it is written on the wire; a
    // time is judged as given (its grid has a rule of its own) and sent as written.
    const bool finite = std::isfinite(value);
    const double judged =
        finite && row.Kind == TSettingKind::Volts ? SettingArgument(row, value).toDouble() : value;
    TChangeRefusal refusal = ChangeRefusal(row, judged, number);
    if (refusal.Kind != TChangeRefusal::None)
        return refusal;
    // While the configuration is read, a queued line would be dropped.
    if (FComm->CommandsDisabled)
        return {TChangeRefusal::NotAvailable,
                QStringLiteral("not available while the configuration is being read")};
    const double sent = row.Kind == TSettingKind::Time ? SettingArgument(row, value).toDouble() : judged;
    const quint64 before = FQueue->NextTicket();
    ChangeSetting(row, sent, number);
    if (ticket)
        *ticket = before;
    return refusal;
}

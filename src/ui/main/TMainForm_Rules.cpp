// Availability and resolution rules: a control whose setting makes no sense in the
// selected modes is disabled (never hidden) by its row's rule, the one the session refuses
// a change by; and the timing fields get the instrument's step, decimals and range.

#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TMainForm.h"

#include <QGroupBox>

namespace {
// What greys a control, as dynamic properties: its rule disables it in the present modes,
// its setting was not read from the instrument. Either is enough.
constexpr char RuleOffProperty[] = "ruleDisabled";
constexpr char NotReadProperty[] = "settingNotRead";
const QString NotReadTip = QStringLiteral("Not read from the instrument");

// A numeric field keeps its window enabled (it still takes the focus) and switches its
// own state; every other control is switched as a widget.
void SetControlEnabled(QWidget *control, bool on)
{
    if (!control)
        return;
    if (auto *numeric = qobject_cast<TPlusSpinEdit *>(control))
        numeric->SetEnabled(on);
    else
        control->setEnabled(on);
}

void ShowEnabled(QWidget *control)
{
    SetControlEnabled(control, !control->property(RuleOffProperty).toBool() &&
                                   !control->property(NotReadProperty).toBool());
}

// The tip's line that says so, added or taken away; the tip's other lines (the setting's
// own, a refusal) stay.
void MarkNotRead(QWidget *control, bool notRead)
{
    QStringList tip = control->toolTip().split(u'\n', Qt::SkipEmptyParts);
    tip.removeAll(NotReadTip);
    if (notRead)
        tip.append(NotReadTip);
    control->setToolTip(tip.join(u'\n'));
    control->setProperty(NotReadProperty, notRead);
}

} // namespace

void TMainForm::ApplyRule(const TSettingRow &row, int number)
{
    const TAvailability availability = Session->Availability(row, number);
    if (availability.Change == TEnableChange::Unchanged)
        return;
    QWidget *control = SettingControl(row, number);
    if (!control)
        return;
    const bool on = availability.Change == TEnableChange::Enable;
    // The group box titled for the setting greys with it.
    if (!row.Availability.ControlOnly) {
        if (auto *group = qobject_cast<QGroupBox *>(control->parentWidget()))
            group->setEnabled(on);
    }
    control->setProperty(RuleOffProperty, !on);
    ShowEnabled(control);
}

void TMainForm::ApplyKnown(const TSettingRow &row, int number)
{
    QWidget *control = SettingControl(row, number);
    if (!control)
        return;
    const bool notRead = !Session->SettingKnown(row, number);
    // A setting known as before leaves its control to whatever else enables it.
    if (!notRead && !control->property(NotReadProperty).toBool())
        return;
    MarkNotRead(control, notRead);
    ShowEnabled(control);
}

void TMainForm::ApplyKnownStates()
{
    const int channels = qMin(Session->ChannelCount(), int(MaxChannels));
    for (const TSettingRow &row : SettingTable()) {
        if (row.Scope != TSettingScope::Channel)
            ApplyKnown(row, -1);
        else
            for (int n = 1; n <= channels; ++n)
                ApplyKnown(row, n);
    }
}

void TMainForm::ApplyRules(TRuleSource source, int chnum)
{
    const int channels = qMin(Session->ChannelCount(), int(MaxChannels));
    for (const TSettingRow &row : SettingTable()) {
        if (!row.Availability || row.Availability.Source != source)
            continue;
        if (row.Scope != TSettingScope::Channel)
            ApplyRule(row, -1);
        else if (chnum >= 1)
            ApplyRule(row, chnum);
        else
            for (int n = 1; n <= channels; ++n)
                ApplyRule(row, n);
    }
    if (source != TRuleSource::PulseMode)
        return;
    // The duty-cycle box holds the boxes of the three counts: it greys with them.
    const TAvailability duty = Session->Availability(
        SettingRow(TSettingScope::System, QStringLiteral("DutyCycleOnCounts")));
    if (duty.Change != TEnableChange::Unchanged)
        DutyCycleGrp->setEnabled(duty.Change == TEnableChange::Enable);
}

void TMainForm::ApplySystemRules()
{
    ApplyRules(TRuleSource::PulseMode);
    ApplyRules(TRuleSource::Inputs);
}

void TMainForm::ApplyChannelRules(int chnum)
{
    if (chnum >= 1 && chnum <= MaxChannels)
        ApplyRules(TRuleSource::Channel, chnum);
}

void TMainForm::SetResolutionRanges()
{
    // A value the new limits cut is no change of the operator's: no handler runs for it.
    const QList<TPlusSpinEdit *> fields = findChildren<TPlusSpinEdit *>();
    for (TPlusSpinEdit *field : fields)
        field->SetReportsChanges(false);
    // Every field of a time or a count takes the session's range for its setting: a
    // time its grid and decimals as well.
    const int channels = qMin(Session->ChannelCount(), int(MaxChannels));
    for (const TSettingRow &row : SettingTable()) {
        if (row.Kind != TSettingKind::Time && row.Kind != TSettingKind::Count)
            continue;
        const InstrumentSession::TSettingRange range = Session->SettingRange(row);
        const bool channel = row.Scope == TSettingScope::Channel;
        for (int n = channel ? 1 : -1; n <= (channel ? channels : -1); ++n) {
            auto *field = qobject_cast<TPlusSpinEdit *>(SettingControl(row, n));
            if (!field)
                continue;
            if (row.Kind == TSettingKind::Time) {
                field->SetIncrement(range.Step);
                field->SetDecimals(range.Decimals);
            }
            field->SetMaxValue(range.Max);
            field->SetMinValue(range.Min);
        }
    }
    for (TPlusSpinEdit *field : fields)
        field->SetReportsChanges(true);
}

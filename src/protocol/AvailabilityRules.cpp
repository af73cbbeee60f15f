/*
 * Turns mode list indexes into enable or disable decisions and binds them into named rules that
 * carry a reason. The plain functions map an index to a TEnableChange or a bool. Each Judge
 * function reads one mode from the system mirrors or from the channel and passes the decision
 * through Because or Unless, which attach a reason only on Disable. Each exported rule pairs a
 * Judge with the kind of mode list whose change calls for judging it again.
 */
#include "protocol/AvailabilityRules.h"

#include "protocol/ChannelConfig.h"
#include "protocol/SettingTable.h"
#include "protocol/TSystemMirrors.h"

TModeAvailability ModeAvailability(int mode)
{
    // Modes 0 and 1 disable both controls, 2 enables only the burst count, 3 only the duty cycle;
    // any other value, such as -1 or 4, leaves both Unchanged.
    switch (mode) {
    case 0:
    case 1:
        return {TEnableChange::Disable, TEnableChange::Disable};
    case 2:
        return {TEnableChange::Enable, TEnableChange::Disable};
    case 3:
        return {TEnableChange::Disable, TEnableChange::Enable};
    default:
        return {TEnableChange::Unchanged, TEnableChange::Unchanged};
    }
}

namespace {
// Shared by the output mode and the trigger mode: 0 disables, 1 enables, any other index leaves
// the control as it is.
TEnableChange offOnOrUnchanged(int index)
{
    switch (index) {
    case 0:
        return TEnableChange::Disable;
    case 1:
        return TEnableChange::Enable;
    default:
        return TEnableChange::Unchanged;
    }
}
} // namespace

TEnableChange OutputModeAvailability(int outputMode)
{
    return offOnOrUnchanged(outputMode);
}

TEnableChange TriggerAvailability(int triggerMode)
{
    return offOnOrUnchanged(triggerMode);
}

bool GateControlsEnabled(int gateMode)
{
    // Two-valued, with no Unchanged: any non-zero gate mode enables, also one outside the list.
    return gateMode != 0;
}

bool SharedThresholdEnabled(int trigger2Mode, int gate2Mode)
{
    // The one threshold is needed as soon as either of its two users is on.
    return trigger2Mode != 0 || gate2Mode != 0;
}

bool ChannelGateListsEnabled(int gate1Mode, int gate2Mode)
{
    // Mode 3 on either gate input is enough.
    return gate1Mode == 3 || gate2Mode == 3;
}

namespace {
using S = TSettingScope;

// Disabled because a mode list shows item: "not available while the pulse mode is
// "Continuous"" (the item's number when the list has no such item).
TAvailability Because(TEnableChange change, const char *what, S scope, const char *modeRow,
                      int item)
{
    // Enable and Unchanged carry no reason.
    if (change != TEnableChange::Disable)
        return {change, {}};
    const QStringList &labels = SettingRow(scope, QLatin1String(modeRow)).Labels;
    // The label comes from the mode row's list in the setting table; an index outside it falls
    // back to its number, so item 7 of a four-label list reads "7".
    const QString label =
        item >= 0 && item < labels.size() ? labels.at(item) : QString::number(item);
    return {change,
            QStringLiteral("not available while %1 is \"%2\"").arg(QLatin1String(what), label)};
}

TAvailability Unless(bool on, const char *reason)
{
    // A default TAvailability, which is Enable with no reason.
    if (on)
        return {};
    return {TEnableChange::Disable, QLatin1String(reason)};
}

TAvailability JudgeSystemBurst(const TSystemMirrors &m, const ChannelConfig &)
{
    // The system mode is both the decision's input and the index of the label quoted in the
    // reason.
    return Because(ModeAvailability(m.SystemMode).Burst, "the pulse mode", S::System, "PulseMode",
                   m.SystemMode);
}
TAvailability JudgeSystemDutyCycle(const TSystemMirrors &m, const ChannelConfig &)
{
    return Because(ModeAvailability(m.SystemMode).DutyCycle, "the pulse mode", S::System,
                   "PulseMode", m.SystemMode);
}
TAvailability JudgeTrigger1(const TSystemMirrors &m, const ChannelConfig &)
{
    return Because(TriggerAvailability(m.Trigger1Mode), "trigger 1's mode", S::Input,
                   "Trigger1Mode", m.Trigger1Mode);
}
TAvailability JudgeTrigger2Edge(const TSystemMirrors &m, const ChannelConfig &)
{
    return Because(TriggerAvailability(m.Trigger2Mode), "trigger 2's mode", S::Input,
                   "Trigger2Mode", m.Trigger2Mode);
}
TAvailability JudgeSharedThreshold(const TSystemMirrors &m, const ChannelConfig &)
{
    return Unless(SharedThresholdEnabled(m.Trigger2Mode, m.Gate2Mode),
                  "not available while trigger 2 and gate 2 are both disabled");
}
TAvailability JudgeGate1(const TSystemMirrors &m, const ChannelConfig &)
{
    // The bool becomes Enable or Disable, so a gate mode outside its list enables instead of
    // leaving the control unchanged.
    return Because(GateControlsEnabled(m.Gate1Mode) ? TEnableChange::Enable
                                                    : TEnableChange::Disable,
                   "gate 1's mode", S::Input, "Gate1Mode", m.Gate1Mode);
}
TAvailability JudgeGate2Logic(const TSystemMirrors &m, const ChannelConfig &)
{
    return Because(GateControlsEnabled(m.Gate2Mode) ? TEnableChange::Enable
                                                    : TEnableChange::Disable,
                   "gate 2's mode", S::Input, "Gate2Mode", m.Gate2Mode);
}
// Channel rules read only the channel; the system and input rules ignore it.
TAvailability JudgeChannelBurst(const TSystemMirrors &, const ChannelConfig &c)
{
    return Because(ModeAvailability(c.Mode).Burst, "the channel's mode", S::Channel, "Mode",
                   c.Mode);
}
TAvailability JudgeChannelDutyCycle(const TSystemMirrors &, const ChannelConfig &c)
{
    return Because(ModeAvailability(c.Mode).DutyCycle, "the channel's mode", S::Channel, "Mode",
                   c.Mode);
}
TAvailability JudgeAmplitude(const TSystemMirrors &, const ChannelConfig &c)
{
    return Because(OutputModeAvailability(c.OutputMode), "the channel's output mode", S::Channel,
                   "OutputMode", c.OutputMode);
}
TAvailability JudgeChannelGate(const TSystemMirrors &m, const ChannelConfig &)
{
    // Judged on the gate inputs although it greys every channel's lists, hence its Inputs source
    // and ControlOnly below.
    return Unless(ChannelGateListsEnabled(m.Gate1Mode, m.Gate2Mode),
                  "not available unless a gate input works in \"Channel\" mode");
}
} // namespace

namespace AvailabilityRule {
// A rule's source tells a front end which kind of list change calls for judging it again.
const TAvailabilityRule SystemBurst{TRuleSource::PulseMode, JudgeSystemBurst};
const TAvailabilityRule SystemDutyCycle{TRuleSource::PulseMode, JudgeSystemDutyCycle};
const TAvailabilityRule Trigger1{TRuleSource::Inputs, JudgeTrigger1};
const TAvailabilityRule Trigger2Edge{TRuleSource::Inputs, JudgeTrigger2Edge};
const TAvailabilityRule SharedThreshold{TRuleSource::Inputs, JudgeSharedThreshold};
const TAvailabilityRule Gate1{TRuleSource::Inputs, JudgeGate1};
const TAvailabilityRule Gate2Logic{TRuleSource::Inputs, JudgeGate2Logic};
const TAvailabilityRule ChannelBurst{TRuleSource::Channel, JudgeChannelBurst};
const TAvailabilityRule ChannelDutyCycle{TRuleSource::Channel, JudgeChannelDutyCycle};
const TAvailabilityRule Amplitude{TRuleSource::Channel, JudgeAmplitude};
// The third value sets ControlOnly, so only the list control is greyed, not its group box.
const TAvailabilityRule ChannelGate{TRuleSource::Inputs, JudgeChannelGate, true};
} // namespace AvailabilityRule

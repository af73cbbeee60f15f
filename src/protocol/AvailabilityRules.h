#pragma once

// Which settings make sense in the selected modes, as decisions. Each row of the setting
// table that depends on a mode carries its rule (TSettingRow::Availability): the session
// refuses a change the rule disables, and a window greys the row's control by the same
// rule (disabled, never hidden). A mode value outside its list leaves the controls as
// they are where the rule says "unchanged", and refuses nothing.

#include <QString>

struct ChannelConfig;
struct TSystemMirrors;
enum class TEnableChange
{
    Unchanged,
    Disable,
    Enable
};

// The burst count and duty-cycle controls of the system mode and of each channel's mode
// (same rule): Burst enables the burst count, Duty Cycle the duty-cycle counts, the
// other modes disable both.
struct TModeAvailability
{
    TEnableChange Burst;
    TEnableChange DutyCycle;
};
TModeAvailability ModeAvailability(int mode);

// A channel's amplitude group and field: 0 TTL/CMOS disables, 1 Adjustable enables.
TEnableChange OutputModeAvailability(int outputMode);

// Trigger input 1's threshold and edge, trigger input 2's edge: 0 Disabled disables,
// 1 Triggered enables.
TEnableChange TriggerAvailability(int triggerMode);

// Gate input 1's threshold and logic, gate input 2's logic: enabled unless the gate is
// disabled.
bool GateControlsEnabled(int gateMode);

// The second input's one threshold serves its trigger and its gate alike.
bool SharedThresholdEnabled(int trigger2Mode, int gate2Mode);

// Every channel's gate mode and gate logic lists: only when a gate input works in
// "Channel" mode (3).
bool ChannelGateListsEnabled(int gate1Mode, int gate2Mode);

// A row's rule, judged on the system's mirrors and, for a channel setting, the channel's.
struct TAvailability
{
    TEnableChange Change = TEnableChange::Enable;
    // With Disable, why, without the setting's name: "not available while the pulse mode
    // is "Continuous"".
    QString Reason;
};
// The modes a rule reads: the system's pulse mode, the inputs' modes, or the channel's own
// (a front end judges a rule again when a list of that kind changes).
enum class TRuleSource
{
    PulseMode,
    Inputs,
    Channel,
};
struct TAvailabilityRule
{
    TRuleSource Source = TRuleSource::PulseMode;
    TAvailability (*Judge)(const TSystemMirrors &mirrors, const ChannelConfig &channel) = nullptr;
    // The control alone is greyed, not the group box around it (the channel gate lists).
    bool ControlOnly = false;

    explicit operator bool() const { return Judge != nullptr; }
};

// The rules of the rows that depend on a mode.
namespace AvailabilityRule {
extern const TAvailabilityRule SystemBurst;     // the system's burst count
extern const TAvailabilityRule SystemDutyCycle; // its duty-cycle and cycle counts
extern const TAvailabilityRule Trigger1;        // trigger 1's edge and threshold
extern const TAvailabilityRule Trigger2Edge;
extern const TAvailabilityRule SharedThreshold; // input 2's one threshold
extern const TAvailabilityRule Gate1;           // gate 1's logic and threshold
extern const TAvailabilityRule Gate2Logic;
extern const TAvailabilityRule ChannelBurst;     // a channel's burst count
extern const TAvailabilityRule ChannelDutyCycle; // its duty-cycle counts
extern const TAvailabilityRule Amplitude;        // its amplitude
extern const TAvailabilityRule ChannelGate;      // its gate mode and logic lists
} // namespace AvailabilityRule

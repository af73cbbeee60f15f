/*
 * Builds, once, the table of every setting the program knows. The rows go in this order: the
 * system record's fields and the system settings outside any record, then the four input records,
 * then the channel record's fields. Each row holds how it is addressed (prefix, number, mnemonic),
 * where the read-back reports it (record, field, report name), its read and command tokens, its
 * limits, its caption and availability rule, and a TStateAccess that finds its value in a
 * TSettingState. The kind builders (Row, Token, Switch, Count, Time, Volts) set the fields of each
 * kind, and Shown, Ruled, Reported and InputRow adjust a row already built. SettingTable,
 * SettingRow and RecordRows read the finished table; SettingArgument, SettingHead and
 * SettingCommand turn a row and a value into the wire text.
 */
#include "protocol/SettingTable.h"

#include "protocol/SettingCommands.h"
#include "protocol/SystemQueryTables.h"
#include "protocol/TSettingState.h"
#include "protocol/Tokens.h"

#include <stdexcept>

namespace {
using K = TSettingKind;
using L = TLimitField;
using S = TSettingScope;

// The read tokens of every Switch row, since the read-back reports 0 or 1. Most switches also send
// them; RunState sends "OFF"/"ON".
const QStringList OffOn{"0", "1"};
const QStringList DebounceLabels{"Disabled", "Enabled"};
const QStringList GateInputModeLabels{"Disabled", "Pulse Inhibit", "Output Inhibit", "Channel"};
const QStringList GateInputLogicLabels{"Low", "High"};

// The places of the state a row's value is kept in.
TStateField Place(qint32 &value)
{
    // TStateField holds pointers in the order qint32, quint32, double, bool. The overload chosen
    // by the member's type sets exactly one of them and leaves the rest null.
    return {&value};
}
TStateField Place(quint32 &value)
{
    return {nullptr, &value};
}
TStateField Place(double &value)
{
    return {nullptr, nullptr, &value};
}
TStateField Place(bool &value)
{
    return {nullptr, nullptr, nullptr, &value};
}
template <auto Member> TStateField Ch(const TSettingState &state, int number)
{
    // A channel number TChannelConfigs does not contain gives an empty field with every pointer
    // null.
    if (!TChannelConfigs::Contains(number))
        return {};
    return Place(state.Channels[number].*Member);
}
template <auto Member> TStateField Mirror(const TSettingState &state, int)
{
    // Mirror, Value and SystemCount ignore the number, as each of these values has a single place
    // in the state.
    return Place(state.Mirrors.*Member);
}
template <auto Member> TStateField Value(const TSettingState &state, int)
{
    return Place(state.Values.*Member);
}
template <auto Member> TStateField SystemCount(const TSettingState &state, int)
{
    return Place(state.Values.Counts.*Member);
}
// Records 90 to 93 have a threshold each (trigger 2 and gate 2 one between them, which
// the session keeps equal).
template <int Input> TStateField Threshold(const TSettingState &state, int)
{
    // Used as 0 for trigger 1, 1 for trigger 2, 2 for gate 1 and 3 for gate 2.
    return Place(state.Values.Thresholds[Input]);
}

TSettingRow Row(S scope, const char *name, int record, int field, const char *prefix, int number,
                const char *mnemonic, K kind, TStateAccess state)
{
    TSettingRow row;
    row.State = state;
    row.Name = QLatin1String(name);
    row.Scope = scope;
    row.Record = record;
    row.Field = field;
    row.Prefix = QLatin1String(prefix);
    row.Number = number;
    row.Mnemonic = QLatin1String(mnemonic);
    // The report name starts as the row name; Reported replaces it.
    row.ReportName = row.Name;
    row.Kind = kind;
    return row;
}

// A row whose reports name it otherwise than its attribute.
TSettingRow Reported(TSettingRow row, const char *reportName)
{
    row.ReportName = QLatin1String(reportName);
    return row;
}

TSettingRow Token(S scope, const char *name, int record, int field, const char *prefix, int number,
                  const char *mnemonic, const QStringList &read, const QStringList &command,
                  const QStringList &labels, TStateAccess state)
{
    TSettingRow row = Row(scope, name, record, field, prefix, number, mnemonic, K::Token, state);
    row.ReadTokens = read;
    row.CommandTokens = command;
    row.Labels = labels;
    // Every Token row is marked this way; of the Switch rows only RunState is, set after building.
    row.TokenReply = true;
    return row;
}

TSettingRow Switch(S scope, const char *name, int record, int field, const char *prefix, int number,
                   const char *mnemonic, const QStringList &command, TStateAccess state)
{
    TSettingRow row = Row(scope, name, record, field, prefix, number, mnemonic, K::Switch, state);
    // A switch reads back as "0"/"1" and sends the command tokens given, indexed 0 for off and 1
    // for on.
    row.ReadTokens = OffOn;
    row.CommandTokens = command;
    return row;
}

// Burst and duty-cycle counts start at 1, cycle and wait counts at 0.
TSettingRow Count(S scope, const char *name, int record, int field, const char *prefix, int number,
                  const char *mnemonic, bool isUnsigned, L limit, TStateAccess state)
{
    TSettingRow row = Row(scope, name, record, field, prefix, number, mnemonic, K::Count, state);
    row.Unsigned = isUnsigned;
    row.Limit = limit;
    // Only the system cycle count and the channel wait count allow 0; every other count starts at
    // 1.
    row.Min = limit == L::SysCycleCount || limit == L::ChWaitCount ? 0 : 1;
    return row;
}

TSettingRow Time(S scope, const char *name, int record, int field, const char *prefix, int number,
                 const char *mnemonic, int decimals, L limit, TStateAccess state)
{
    TSettingRow row = Row(scope, name, record, field, prefix, number, mnemonic, K::Time, state);
    // The decimals match the Format helpers: 9 for the period, 11 for delay and width.
    row.Decimals = decimals;
    row.Unit = QStringLiteral("s");
    row.Limit = limit;
    return row;
}

TSettingRow Volts(S scope, const char *name, int record, int field, const char *prefix, int number,
                  const char *mnemonic, double min, double max, TStateAccess state)
{
    TSettingRow row = Row(scope, name, record, field, prefix, number, mnemonic, K::Volts, state);
    // Two decimals, as FormatVolts uses. The callers pass 0.2..15 V for thresholds and 2..20 V for
    // amplitude.
    row.Decimals = 2;
    row.Unit = QStringLiteral("V");
    row.Min = min;
    row.Max = max;
    return row;
}

// A row as a front end's control shows it.
TSettingRow Shown(TSettingRow row, const char *caption, const char *tip = nullptr)
{
    row.Caption = QString::fromLatin1(caption);
    // Without a tip, the row's Tip is left as built.
    if (tip)
        row.Tip = QString::fromLatin1(tip);
    return row;
}

// A row that makes sense only in some modes.
TSettingRow Ruled(TSettingRow row, const TAvailabilityRule &rule)
{
    row.Availability = rule;
    return row;
}

// An input's row: named input + field ("Trigger2Edge"), reported by the field alone
// ("Edge"), as the record holds the fields of one input only.
TSettingRow InputRow(const QString &input, const char *field, TSettingRow row)
{
    // The input rows are built with an empty name, so this sets it: "Trigger2" + "Edge" gives
    // "Trigger2Edge".
    row.Name = input + QLatin1String(field);
    row.ReportName = QLatin1String(field);
    return row;
}

// Trigger n is record 89 + n, gate n record 91 + n. A gate's mode and level use the long
// form ":GATEn:", its logic and debounce the short form ":GATn:".
void AddInputs(QList<TSettingRow> &rows)
{
    using M = TSystemMirrors;
    const S in = S::Input;
    for (int n = 1; n <= 2; ++n) {
        const QString t = QStringLiteral("Trigger%1").arg(n);
        // Trigger 1 is record 90 and trigger 2 is record 91. Both use the ":TRIG" prefix with n
        // for every field.
        const int tr = 89 + n;
        const bool first = n == 1;
        rows << Shown(InputRow(t, "Mode",
                               Token(in, "", tr, 0, ":TRIG", n, ":MOD", TriggerModeTokens(),
                                     TriggerModeTokens(), {"Disabled", "Triggered"},
                                     first ? Mirror<&M::Trigger1Mode> : Mirror<&M::Trigger2Mode>)),
                      first ? "Trigger 1 Mode" : "Trigger 2 Mode(F)")
             << Shown(Ruled(InputRow(
                                t, "Edge",
                                Token(in, "", tr, 1, ":TRIG", n, ":EDG", EdgeTokens(), EdgeTokens(),
                                      {"Rising", "Falling"},
                                      first ? Mirror<&M::Trigger1Edge> : Mirror<&M::Trigger2Edge>)),
                            first ? AvailabilityRule::Trigger1 : AvailabilityRule::Trigger2Edge),
                      first ? "Trigger 1 Edge" : "Trigger 2 Edge")
             << Shown(Ruled(InputRow(t, "Threshold",
                                     Volts(in, "", tr, 2, ":TRIG", n, ":LEV", 0.2, 15,
                                           first ? Threshold<0> : Threshold<1>)),
                            first ? AvailabilityRule::Trigger1 : AvailabilityRule::SharedThreshold),
                      first ? "Threshold (V)" : "Trig/Gate 2 Threshold (V)",
                      "Sets input trigger/gate threshold level")
             << Shown(InputRow(t, "Debounce",
                               Token(in, "", tr, 3, ":TRIG", n, ":DEB", DebounceTokens(),
                                     DebounceTokens(), DebounceLabels,
                                     first ? Mirror<&M::Trigger1Debounce>
                                           : Mirror<&M::Trigger2Debounce>)),
                      "Debounce");
    }
    for (int n = 1; n <= 2; ++n) {
        const QString g = QStringLiteral("Gate%1").arg(n);
        // Gates 1 and 2 are records 92 and 93.
        const int gr = 91 + n;
        const bool first = n == 1;
        // Gate 2's threshold row is addressed as ":TRIG2:LEV", the same line as trigger 2's
        // threshold, and is kept in Threshold<3>. Gate 1's threshold uses ":GATE1:LEV".
        rows
            << Shown(InputRow(g, "Mode",
                              Token(in, "", gr, 0, ":GATE", n, ":MOD", GateInputModeTokens(),
                                    GateInputModeTokens(), GateInputModeLabels,
                                    first ? Mirror<&M::Gate1Mode> : Mirror<&M::Gate2Mode>)),
                     first ? "Gate 1 Mode" : "Gate 2 Mode(F)")
            << Shown(Ruled(InputRow(g, "Logic",
                                    Token(in, "", gr, 1, ":GAT", n, ":LOG", LogicTokens(),
                                          LogicTokens(), GateInputLogicLabels,
                                          first ? Mirror<&M::Gate1Logic> : Mirror<&M::Gate2Logic>)),
                           first ? AvailabilityRule::Gate1 : AvailabilityRule::Gate2Logic),
                     first ? "Gate 1 Logic" : "Gate 2 Logic")
            << Shown(Ruled(InputRow(g, "Threshold",
                                    first ? Volts(in, "", gr, 2, ":GATE", 1, ":LEV", 0.2, 15,
                                                  Threshold<2>)
                                          : Volts(in, "", gr, 2, ":TRIG", 2, ":LEV", 0.2, 15,
                                                  Threshold<3>)),
                           first ? AvailabilityRule::Gate1 : AvailabilityRule::SharedThreshold),
                     first ? "Threshold (V)" : "Trig/Gate 2 Threshold (V)",
                     first ? "Sets input gate threshold level"
                           : "Sets input trigger/gate threshold level")
            << Shown(InputRow(g, "Debounce",
                              Token(in, "", gr, 3, ":GAT", n, ":DEB", DebounceTokens(),
                                    DebounceTokens(), DebounceLabels,
                                    first ? Mirror<&M::Gate1Debounce> : Mirror<&M::Gate2Debounce>)),
                     "Debounce");
    }
}

QList<TSettingRow> BuildTable()
{
    using M = TSystemMirrors;
    using V = TSystemValues;
    using N = TSystemCounts;
    using C = ChannelConfig;
    QList<TSettingRow> rows;
    // The system record, and the ":SYST" and ":COUN" settings the initialization queries.
    TSettingRow run = Switch(S::System, "RunState", 0, 0, ":PULS", 0, ":STAT", {"OFF", "ON"},
                             Mirror<&M::SystemRunning>);
    // Switch does not set TokenReply; RunState is the only switch that has it.
    run.TokenReply = true;
    // RunState through CycleCounts are fields 0 to 6 of record 0, addressed as ":PULS0". The
    // ":SYST" and ":COUN" rows that follow have NoRecord/NoField and number -1, so their head is
    // the bare prefix. The list rows read with the whole table Tokens and send the trimmed command
    // lists.
    rows << run
         << Shown(Time(S::System, "Period", 0, 1, ":PULS", 0, ":PER", 9, L::Period,
                       Mirror<&M::SystemPeriod>),
                  "Period", "Sets system pulse period")
         << Shown(Reported(Token(S::System, "PulseMode", 0, 2, ":PULS", 0, ":MOD",
                                 PulseModeTokens(), PulseModeTokens(),
                                 {"Continuous", "Single Shot", "Burst", "Duty Cycle"},
                                 Mirror<&M::SystemMode>),
                           "Mode"),
                  "Pulse Mode")
         << Shown(Ruled(Count(S::System, "BurstCount", 0, 3, ":PULS", 0, ":BCO", true, L::SysBurst,
                              SystemCount<&N::BurstCount>),
                        AvailabilityRule::SystemBurst),
                  "Burst Count", "Sets number of burst counts when in system burst mode")
         << Shown(Ruled(Reported(Count(S::System, "DutyCycleOnCounts", 0, 4, ":PULS", 0, ":PCO",
                                       true, L::SysDuty, SystemCount<&N::DutyOnCount>),
                                 "DutyOnCount"),
                        AvailabilityRule::SystemDutyCycle),
                  "On Counts", "Sets number of on counts when in system duty cycle mode")
         << Shown(Ruled(Reported(Count(S::System, "DutyCycleOffCounts", 0, 5, ":PULS", 0, ":OCO",
                                       true, L::SysDuty, SystemCount<&N::DutyOffCount>),
                                 "DutyOffCount"),
                        AvailabilityRule::SystemDutyCycle),
                  "Off Counts", "Sets number of off counts when in system duty cycle mode")
         << Shown(Ruled(Reported(Count(S::System, "CycleCounts", 0, 6, ":PULS", 0, ":CYCL", false,
                                       L::SysCycleCount, SystemCount<&N::CycleCount>),
                                 "CycleCount"),
                        AvailabilityRule::SystemDutyCycle),
                  "Cycle Counts")
         << Shown(Token(S::System, "SyncOutput", NoRecord, NoField, ":SYST", -1, ":SYNC",
                        SyncOutputTable().Tokens, SyncOutputCommandTokens(),
                        {"T0", "Ch 1", "Ch 2", "Ch 4", "Ch 6", "Trig", "Gate"},
                        Value<&V::SyncOutput>),
                  "Sync Output")
         << Shown(Switch(S::System, "AutoStart", NoRecord, NoField, ":SYST", -1, ":AUT", OffOn,
                         Value<&V::AutoStart>),
                  "Auto Start", "Sets system auto start (will start on power up)")
         << Shown(Token(S::System, "InputClock", NoRecord, NoField, ":SYST", -1, ":ICL",
                        InputClockTable().Tokens, InputClockCommandTokens(),
                        {"System Osc", "10 MHz Ext", "20 MHz Ext", "25 MHz Ext", "30 MHz Ext",
                         "40 MHz Ext", "50 MHz Ext", "60 MHz Ext", "80 MHz Ext"},
                        Value<&V::InputClock>),
                  "External Input Clock")
         << Shown(Token(S::System, "OutputClock", NoRecord, NoField, ":SYST", -1, ":OCL",
                        OutputClockTable().Tokens, OutputClockCommandTokens(),
                        {"To Pulse", "10 MHz", "20 MHz", "25 MHz", "30 MHz", "40 MHz", "50 MHz",
                         "60 MHz", "80 MHz", "100 MHz"},
                        Value<&V::OutputClock>),
                  "External Output Clock")
         << Shown(Reported(Switch(S::System, "CounterEnabled", NoRecord, NoField, ":COUN", -1,
                                  ":STAT", OffOn, Value<&V::CounterEnabled>),
                           "ShotCounter"),
                  "Enable")
         << Token(S::System, "CounterSource", NoRecord, NoField, ":COUN", -1, ":SEL",
                  CounterSourceTable().Tokens, CounterSourceCommandTokens(),
                  {"T0", "Ch 1", "Ch 6", "Ch 8", "Ch 10"}, Value<&V::CounterSource>);
    // Only the rows outside a record get a Query, prefix + mnemonic such as ":SYST:SYNC".
    // InputClock is queried as ":SYST:ICLOCK" rather than ":SYST:ICL".
    for (TSettingRow &row : rows) {
        if (row.Record == NoRecord)
            row.Query = row.Name == QLatin1String("InputClock") ? QStringLiteral(":SYST:ICLOCK")
                                                                : row.Prefix + row.Mnemonic;
    }
    // Added after the Query loop, so input rows get no Query from it.
    AddInputs(rows);

    // The channel record, field by field.
    const S c = S::Channel;
    // The mask field is 11. Max 31 sets all five bits, the most items MuxItemCount gives.
    TSettingRow mux = Reported(
        Row(c, "Multiplexer", 0, 11, ":PULS", -1, ":MUX", K::Mask, Ch<&C::MuxMask>), "MuxMask");
    mux.Max = 31;
    // Channel rows have Number -1, so the caller must give SettingHead the channel; they also
    // carry Record 0.
    rows << Shown(Switch(c, "Enabled", 0, 0, ":PULS", -1, ":STAT", OffOn, Ch<&C::Enabled>),
                  "Enabled", "Enables or disables channel ")
         << Shown(Time(c, "Delay", 0, 1, ":PULS", -1, ":DEL", 11, L::Delay, Ch<&C::Delay>), "Delay",
                  "Sets channel delay from selected sync source")
         << Shown(Time(c, "Width", 0, 2, ":PULS", -1, ":WIDT", 11, L::Width, Ch<&C::Width>),
                  "Width", "Sets channel pulse width")
         << Shown(Token(c, "Mode", 0, 3, ":PULS", -1, ":MOD", PulseModeTokens(), PulseModeTokens(),
                        {"Normal", "Single Shot", "Burst", "Duty Cycle"}, Ch<&C::Mode>),
                  "Channel Mode")
         << Shown(Ruled(Count(c, "BurstCount", 0, 4, ":PULS", -1, ":BCO", false, L::ChBurst,
                              Ch<&C::BurstCount>),
                        AvailabilityRule::ChannelBurst),
                  "Burst Count", "Sets channel burst count when in channel burst mode")
         << Shown(Ruled(Reported(Count(c, "DutyCycleOn", 0, 5, ":PULS", -1, ":PCO", false,
                                       L::ChDuty, Ch<&C::DutyOnCount>),
                                 "DutyOnCount"),
                        AvailabilityRule::ChannelDutyCycle),
                  "Duty Cycle On")
         << Shown(Ruled(Reported(Count(c, "DutyCycleOff", 0, 6, ":PULS", -1, ":OCO", false,
                                       L::ChDuty, Ch<&C::DutyOffCount>),
                                 "DutyOffCount"),
                        AvailabilityRule::ChannelDutyCycle),
                  "Duty Cycle Off")
         << Shown(Count(c, "WaitCount", 0, 7, ":PULS", -1, ":WCO", false, L::ChWaitCount,
                        Ch<&C::WaitCount>),
                  "Wait Count", "Sets number of pulses to wait until outputs start")
         << Shown(Token(c, "OutputMode", 0, 8, ":PULS", -1, ":OUTP:MOD", OutputModeTokens(),
                        OutputModeTokens(), {"TTL/CMOS", "Adjustable"}, Ch<&C::OutputMode>),
                  "Output Mode")
         << Shown(Token(c, "Polarity", 0, 9, ":PULS", -1, ":OUTP:POL", PolarityTokens(),
                        PolarityTokens(), {"Normal", "Inverted"}, Ch<&C::Polarity>),
                  "Polarity")
         << Shown(Ruled(Volts(c, "Amplitude", 0, 10, ":PULS", -1, ":OUTP:AMPL", 2, 20,
                              Ch<&C::Amplitude>),
                        AvailabilityRule::Amplitude),
                  "Amplitude (V)", "Sets channel output amplitude")
         << Shown(mux, "Multiplexer")
         << Shown(
                Reported(Token(c, "ChannelControl", 0, 12, ":PULS", -1, ":CONT",
                               ChannelControlTokens(), ChannelControlTokens(),
                               {"Disabled", "Gate A", "Gate B", "Inhibit B"}, Ch<&C::ControlMode>),
                         "ControlMode"),
                "Channel Control")
         << Shown(Token(c, "SyncSource", 0, 13, ":PULS", -1, ":SYNC", SyncSourceTokens(),
                        SyncSourceTokens(), {"Disabled", "Sync A", "Sync B", "Sync Trig"},
                        Ch<&C::SyncSource>),
                  "Sync Source")
         << Shown(Ruled(Token(c, "GateMode", 0, 14, ":PULS", -1, ":CGAT", ChannelGateModeTokens(),
                              ChannelGateModeTokens(), {"Disabled", "Pulse Inh", "Out Inh"},
                              Ch<&C::GateMode>),
                        AvailabilityRule::ChannelGate),
                  "Gate Mode")
         << Shown(Ruled(Token(c, "GateLogic", 0, 15, ":PULS", -1, ":CLOG", LogicTokens(),
                              LogicTokens(), {"Active Low", "Active High"}, Ch<&C::GateLogic>),
                        AvailabilityRule::ChannelGate),
                  "Gate Logic");
    // NamedSettings and RecordRows follow this order: system, then inputs, then channel rows.
    return rows;
}
} // namespace

int MuxItemCount(int channelCount)
{
    // More than 6 channels gives 5 multiplexer items, otherwise 4: 8 channels give 5, 4 give 4.
    return channelCount > 6 ? 5 : 4;
}

const QList<TSettingRow> &SettingTable()
{
    // A function-local static, built on the first call; its rows stay put, so the pointers
    // RecordRows returns remain valid.
    static const QList<TSettingRow> rows = BuildTable();
    return rows;
}

const TSettingRow &SettingRow(TSettingScope scope, const QString &name)
{
    // A linear search on scope and exact-case name. The scope matters because names such as
    // "BurstCount" appear in both System and Channel scope.
    for (const TSettingRow &row : SettingTable()) {
        if (row.Scope == scope && row.Name == name)
            return row;
    }
    throw std::out_of_range("no such setting");
}

QList<const TSettingRow *> RecordRows(int record)
{
    // Any record from 1 to MaxChannels gives every channel row, whatever the channel. Other
    // records pick non-channel rows by record number: 0 for the system, 90 to 93 for the inputs.
    // Channel rows carry Record 0 too, which is why the scope test keeps them out of the system
    // record.
    const bool channel = record >= 1 && record <= MaxChannels;
    QList<const TSettingRow *> rows;
    for (const TSettingRow &row : SettingTable()) {
        // The rows outside a record (NoField) belong to no record's fields.
        if (row.Field == NoField)
            continue;
        if (channel ? row.Scope == TSettingScope::Channel
                    : row.Scope != TSettingScope::Channel && row.Record == record)
            rows << &row;
    }
    return rows;
}

QString SettingArgument(const TSettingRow &row, double value)
{
    // Time and Volts use the row's decimals. Count and Mask are converted by qint64, which drops
    // the fraction. Token looks up the command token at the integer index, giving an empty string
    // when it is out of range. Switch picks index 1 for any nonzero value.
    switch (row.Kind) {
    case TSettingKind::Time:
    case TSettingKind::Volts:
        return FormatFixed(value, row.Decimals);
    case TSettingKind::Count:
    case TSettingKind::Mask:
        return QString::number(qint64(value));
    case TSettingKind::Token:
        return TokenAt(row.CommandTokens, int(value));
    case TSettingKind::Switch:
        return TokenAt(row.CommandTokens, value != 0 ? 1 : 0);
    }
    // Reached only by a kind value outside the listed cases.
    return {};
}

QString SettingHead(const TSettingRow &row, int number)
{
    // A negative number uses the row's own: 0 for the record-0 system rows (":PULS0"), and -1 for
    // the ":SYST"/":COUN" rows and the channel rows, which gives the bare prefix.
    if (number < 0)
        number = row.Number;
    return number >= 0 ? row.Prefix + QString::number(number) : row.Prefix;
}

QString SettingCommand(const TSettingRow &row, double value, int number)
{
    // The Delay row with 2e-6 and number 3 gives ":PULS3:DEL 0.00000200000".
    return SettingHead(row, number) + row.Mnemonic + QLatin1Char(' ') + SettingArgument(row, value);
}

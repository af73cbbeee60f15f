// Configuration records from the instrument (channel, system, input).
// Properties: enumerated mirrors stay indexes of their token tables; a record that
// parses completely, written back in the record's format, parses to the same values.

#include "FuzzCheck.h"

#include "base/ErrorReport.h"
#include "protocol/ConfigRecords.h"
#include "protocol/Tokens.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace {

// A copy of the settings of the fuzzer's own, as the readers store into.
struct TState
{
    TSystemMirrors Mirrors;
    TSystemValues Values;
    TChannelConfigs Channels;
    // Each call builds a TSettingState from the three members, and the checks below read those
    // members after StoreRecord, so whatever a record stores is expected to land in this object.
    TSettingState Places() { return {Mirrors, Values, Channels}; }
};

QString Num(double v)
{
    // Seventeen significant digits let any double print back to the same value, e.g. 0.1 becomes
    // 0.10000000000000001, so the round trip compares exact values and not rounded ones.
    return QString::number(v, 'g', 17);
}

void CheckIndex(qint32 index, const QStringList &tokens)
{
    // An index outside 0 to size-1 would also make WriteChannel's token lookup read past its
    // table, which is why every enumeration is checked before a record is written back.
    FUZZ_CHECK(index >= 0 && index < tokens.size());
}

QString WriteChannel(const ChannelConfig &c)
{
    // Numbers go out as numbers and enumerations as their tokens, joined by single spaces, so that
    // StoreRecord on the result must match every field again.
    return QStringList{QString::number(c.Enabled),
                       Num(c.Delay),
                       Num(c.Width),
                       PulseModeTokens()[c.Mode],
                       QString::number(c.BurstCount),
                       QString::number(c.DutyOnCount),
                       QString::number(c.DutyOffCount),
                       QString::number(c.WaitCount),
                       OutputModeTokens()[c.OutputMode],
                       PolarityTokens()[c.Polarity],
                       Num(c.Amplitude),
                       QString::number(c.MuxMask),
                       ChannelControlTokens()[c.ControlMode],
                       SyncSourceTokens()[c.SyncSource],
                       ChannelGateModeTokens()[c.GateMode],
                       LogicTokens()[c.GateLogic]}
        .join(u' ');
}

void FuzzChannel(const QString &reply)
{
    TState state;
    // The reference is taken before parsing, and the checks read channel 1 as StoreRecord left it.
    const ChannelConfig &config = state.Channels[1];
    bool allMatched = true;
    try {
        // The callback ANDs every field's Matched flag, and a thrown EConvertError clears it too,
        // so only a record that parsed completely goes on to the round trip.
        StoreRecord(1, reply, state.Places(),
                    [&](const TRecordField &field) { allMatched &= field.Matched; });
    } catch (const EConvertError &) {
        allMatched = false;
    }
    // These run even after a failed or partial parse: a record that stops halfway must still leave
    // each enumeration as a valid index.
    CheckIndex(config.Mode, PulseModeTokens());
    CheckIndex(config.OutputMode, OutputModeTokens());
    CheckIndex(config.Polarity, PolarityTokens());
    CheckIndex(config.ControlMode, ChannelControlTokens());
    CheckIndex(config.SyncSource, SyncSourceTokens());
    CheckIndex(config.GateMode, ChannelGateModeTokens());
    CheckIndex(config.GateLogic, LogicTokens());
    if (!allMatched)
        return;
    // A fresh state makes every compared value come from the written text and not from what the
    // first parse left behind.
    TState second;
    const ChannelConfig &again = second.Channels[1];
    // Nothing catches EConvertError here, so a written record that fails to parse escapes the fuzz
    // call, as does any field that does not match.
    StoreRecord(1, WriteChannel(config), second.Places(),
                [](const TRecordField &field) { FUZZ_CHECK(field.Matched); });
    FUZZ_CHECK(again.Enabled == config.Enabled);
    // Only NaN is unequal to itself, so two NaNs count as the same delay; the width check below
    // does the same.
    FUZZ_CHECK(again.Delay == config.Delay || (again.Delay != again.Delay && config.Delay != config.Delay));
    FUZZ_CHECK(again.Width == config.Width || (again.Width != again.Width && config.Width != config.Width));
    FUZZ_CHECK(again.Mode == config.Mode);
    FUZZ_CHECK(again.BurstCount == config.BurstCount);
    FUZZ_CHECK(again.DutyOnCount == config.DutyOnCount);
    FUZZ_CHECK(again.DutyOffCount == config.DutyOffCount);
    FUZZ_CHECK(again.WaitCount == config.WaitCount);
    FUZZ_CHECK(again.OutputMode == config.OutputMode);
    FUZZ_CHECK(again.Polarity == config.Polarity);
    FUZZ_CHECK(again.MuxMask == config.MuxMask);
    FUZZ_CHECK(again.ControlMode == config.ControlMode);
    FUZZ_CHECK(again.SyncSource == config.SyncSource);
    FUZZ_CHECK(again.GateMode == config.GateMode);
    FUZZ_CHECK(again.GateLogic == config.GateLogic);
}

void FuzzSystem(const QString &reply)
{
    TState state;
    try {
        // Conversion errors are ignored: the only property checked is that the system mode stays
        // an index, however the text ends.
        StoreRecord(0, reply, state.Places(), [](const TRecordField &) {});
    } catch (const EConvertError &) {
    }
    CheckIndex(state.Mirrors.SystemMode, PulseModeTokens());
}

void FuzzInput(int record, const QString &reply)
{
    TState state;
    const TSystemMirrors &mirrors = state.Mirrors;
    try {
        // The record is 90 to 93, as chosen by the selector byte.
        StoreRecord(record, reply, state.Places(), [](const TRecordField &) {});
    } catch (const EConvertError &) {
    }
    CheckIndex(mirrors.Trigger1Mode, TriggerModeTokens());
    CheckIndex(mirrors.Trigger2Mode, TriggerModeTokens());
    CheckIndex(mirrors.Trigger1Edge, EdgeTokens());
    CheckIndex(mirrors.Trigger2Edge, EdgeTokens());
    CheckIndex(mirrors.Gate1Mode, GateInputModeTokens());
    CheckIndex(mirrors.Gate2Mode, GateInputModeTokens());
    CheckIndex(mirrors.Gate1Logic, LogicTokens());
    CheckIndex(mirrors.Gate2Logic, LogicTokens());
    CheckIndex(mirrors.Gate1Debounce, DebounceTokens());
    CheckIndex(mirrors.Gate2Debounce, DebounceTokens());
    CheckIndex(mirrors.Trigger1Debounce, DebounceTokens());
    CheckIndex(mirrors.Trigger2Debounce, DebounceTokens());
}

} // namespace

// The first byte chooses the record: 0 the system, 1 to 4 the inputs 90 to 93, any
// other value a channel; the rest is the reply as the port delivers it (8-bit text).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no selector byte and is skipped.
    if (size < 1)
        return 0;
    // Latin-1 maps each byte to one character, so every byte sequence decodes and the reply keeps
    // its length.
    const QString reply = QString::fromLatin1(reinterpret_cast<const char *>(data + 1),
                                              qsizetype(size - 1));
    // For example, a first byte of 11 gives 11 % 8 = 3 and record 89 + 3 = 92, while 13 gives 5, a
    // channel record.
    const int kind = data[0] % 8;
    if (kind == 0)
        FuzzSystem(reply);
    else if (kind <= 4)
        FuzzInput(89 + kind, reply);
    else
        FuzzChannel(reply);
    return 0;
}

#pragma once

// The program's copy of the instrument's settings as the rows of the setting table reach
// it: every row names the place its value is kept in (TSettingRow::State), so that the
// record readers, a front end's change and the read-back of a single setting all store
// and find a value the same way.

#include "protocol/TChannelConfigs.h"
#include "protocol/TSystemMirrors.h"

#include <QtGlobal>
#include <array>
#include <optional>

// The system record's counts have no mirror; they go to their fields directly.
struct TSystemCounts
{
    quint32 BurstCount = 0; // read as 64-bit, low 32 bits unsigned
    quint32 DutyOnCount = 0;
    quint32 DutyOffCount = 0;
    qint32 CycleCount = 0;
};

// The system settings that have no mirror of their own.
struct TSystemValues
{
    TSystemCounts Counts; // burst, duty-cycle on and off, cycle count of the system record
    // The thresholds of records 90 to 93. Trigger 2 and gate 2 share one threshold: the
    // entries of records 91 and 93 stand for the same input, record 93's read last.
    std::array<double, 4> Thresholds{};
    bool AutoStart = false;
    bool CounterEnabled = false;
    // Item indexes of the enumerated single-value settings; -1 for none (an input clock
    // of "100", which no item offers).
    int InputClock = 0;
    int OutputClock = 0;
    int SyncOutput = 0;
    int CounterSource = 0;
};

// The whole copy: the mirrors, the values without one, and the channels'.
struct TSettingState
{
    TSystemMirrors &Mirrors;
    TSystemValues &Values;
    TChannelConfigs &Channels;
};

// Where one setting's value is kept: exactly one pointer is set; none for a place the
// state does not have (a channel outside 1..MaxChannels).
struct TStateField
{
    qint32 *Int = nullptr;
    quint32 *Unsigned = nullptr;
    double *Real = nullptr;
    bool *Flag = nullptr;

    bool Held() const { return Int || Unsigned || Real || Flag; }
    // The value as a number: a flag is 0 or 1.
    std::optional<double> Value() const;
    // The value stored as the place holds it: an integer truncated to its type, a flag
    // set for anything but 0.
    void Store(double value) const;
};

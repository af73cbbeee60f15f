/*
 * Reads and writes one setting's value through whichever pointer is set, checked in the order
 * integer, unsigned, real, flag; with none set, Store does nothing.
 */
#include "protocol/TSettingState.h"

std::optional<double> TStateField::Value() const
{
    if (Int)
        return double(*Int);
    if (Unsigned)
        return double(*Unsigned);
    if (Real)
        return *Real;
    if (Flag)
        return *Flag ? 1.0 : 0.0;
    return std::nullopt;
}

void TStateField::Store(double value) const
{
    if (Int)
        *Int = qint32(value);
    else if (Unsigned)
        *Unsigned = quint32(value);
    else if (Real)
        *Real = value;
    else if (Flag)
        *Flag = value != 0;
}

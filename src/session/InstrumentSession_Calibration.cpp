// What the calibration asks of the session: where the serial number and a channel's
// factors are kept, and its failures told.

#include "session/InstrumentSession.h"

namespace {
// Where a channel's calibration factor is kept.
qint32 ChannelConfig::*ChannelFactor(TCalFactor factor)
{
    switch (factor) {
    case TCalFactor::Width:
        return &ChannelConfig::WidthCal;
    case TCalFactor::Delay:
        return &ChannelConfig::DelayCal;
    case TCalFactor::Gain:
        return &ChannelConfig::AmpGainCal;
    case TCalFactor::Offset:
        break;
    }
    return &ChannelConfig::AmpOffsetCal;
}
} // namespace

void InstrumentSession::SetSerialNumber(qint32 serial)
{
    FIdentity.SerialNumber = serial;
}

void InstrumentSession::SetChannelFactor(int chnum, TCalFactor factor, qint32 value)
{
    FChannelConfigs[chnum].*ChannelFactor(factor) = value;
}

void InstrumentSession::ReportFailure(const QString &message)
{
    emit Failure(message);
}

#pragma once

// The device's attributes for the connected model, generated from the setting table: the
// identity, every system and input setting, the shot count, and each setting of the
// model's channels (Ch1Delay ... Ch36Multiplexer), with the unit, format, limits and list
// labels Tango clients show. And each attribute's value as the session's state holds it.

#include "protocol/TTimingLimits.h"
#include "tango/DeviceSnapshot.h"

#include <vector>

class InstrumentSession;

// The list for a model of channelCount channels: the same for every model of that count,
// so that it can be made before the instrument answers.
std::vector<TDeviceAttribute> DeviceAttributeList(int channelCount,
                                                  const TTimingLimits &limits = TTimingLimits());
// The list for the model named ("7310-12"; a model the table lacks has 12 channels, as
// the session takes it); empty for no name.
std::vector<TDeviceAttribute> DeviceAttributeList(const std::string &model);
TDeviceValue DeviceAttributeValue(const InstrumentSession &session, const TDeviceAttribute &attribute);

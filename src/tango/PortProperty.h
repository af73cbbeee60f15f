#pragma once

// The device's Port property: "3" or "COM3", a serial device's path ("/dev/ttyUSB2", or a
// link such as one under KT7310_PORT_DIR), or a serial device server's address
// ("tcp://HOST:PORT", "rfc2217://HOST:PORT"). Anything else is no port, and the device
// looks for none (a scan would touch other devices' instruments).

#include "tango/DeviceLink.h"

#include <QString>

class PortProperty
{
public:
    // Fills options.Port, PortPath or Network, or ConfigError; empty text leaves the scan.
    static void Read(const std::string &text, TDeviceOptions &options);
    // The COM number whose device path is path (links followed); 0, with why, when none is.
    static int Number(const QString &path, QString *why);
};

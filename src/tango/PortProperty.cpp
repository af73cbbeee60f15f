/*
 * Turns the Port property's text into at most one of the device options Port, PortPath or Network,
 * or into a ConfigError, and maps a device path back to its COM number by trying COM1 to COM100,
 * first by the path as written, then by the device each link leads to.
 */
#include "tango/PortProperty.h"

#include "comm/ComPortDevice.h"
#include "comm/PortName.h"

#include <QFileInfo>

namespace {
constexpr int MaxCom = 100; // as the scan and PortName number them
}

void PortProperty::Read(const std::string &property, TDeviceOptions &options)
{
    const QString text = QString::fromStdString(property).trimmed();
    if (text.isEmpty())
        return;
    // A path is stored unresolved; SessionHost looks its number up again at each connection.
    if (text.startsWith(u'/')) {
        options.PortPath = text.toStdString();
        return;
    }
    PortName name;
    QString why;
    if (!PortName::Parse(text, name, &why, MaxCom)) {
        options.ConfigError =
            QStringLiteral("Port property: \"%1\" is not a port (a number such as 3, COM3, a "
                           "device path such as /dev/ttyUSB2, or tcp://HOST:PORT or "
                           "rfc2217://HOST:PORT). %2")
                .arg(text, why)
                .toStdString();
        return;
    }
    if (name.IsNetwork())
        options.Network = name.Text().toStdString();
    else
        options.Port = name.Number;
}

int PortProperty::Number(const QString &path, QString *why)
{
    // The name as written first (a USB adapter unplugged still has its number), then
    // the device a link leads to.
    for (int n = 1; n <= MaxCom; ++n) {
        if (ComPortDevicePath(n) == path)
            return n;
    }
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    // Empty when the path, or the end of its links, does not exist.
    if (real.isEmpty()) {
        if (why)
            *why = QStringLiteral("The serial device %1 does not exist.").arg(path);
        return 0;
    }
    // A link such as /dev/serial/by-id/x to the device behind COM3 returns 3.
    for (int n = 1; n <= MaxCom; ++n) {
        if (QFileInfo(ComPortDevicePath(n)).canonicalFilePath() == real)
            return n;
    }
    if (why)
        *why = QStringLiteral("%1 is none of the serial ports COM1 to COM%2 (%3 to %4).")
                   .arg(path)
                   .arg(MaxCom)
                   .arg(ComPortDevicePath(1), ComPortDevicePath(MaxCom));
    return 0;
}

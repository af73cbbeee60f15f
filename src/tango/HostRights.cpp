/*
 * Keeps the host's limits in one function-local static record, filled from environment variables
 * and then overridden by any command-line options Take finds. If Take never ran, each getter fills
 * the record from the environment on its first use. A Take after a getter rereads the environment
 * before applying the options.
 */
#include "tango/HostRights.h"

#include <QDir>
#include <cstring>

namespace {
struct TRights
{
    QString Root;
    bool Service = false;
    qint64 Files = HostRights::DefaultMaxFiles;
    qint64 Bytes = HostRights::DefaultMaxBytes;
    bool Taken = false;
};

TRights &Rights()
{
    static TRights rights;
    return rights;
}

bool Yes(const QByteArray &value)
{
    const QByteArray v = value.trimmed().toLower();
    // Case and surrounding spaces are ignored: " True " counts, while "2" does not.
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

// A positive count, else the default.
qint64 Count(const QByteArray &text, qint64 otherwise)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // Zero, a negative or an unparsable value keeps the fallback: in Take the fallback is the
    // environment's value, else the default, so "--settings-max-files=0" keeps 200 when no
    // environment value is set.
    return ok && value > 0 ? value : otherwise;
}

void TakeEnvironment(TRights &r)
{
    r.Root = QString::fromLocal8Bit(qgetenv("KT7310_SETTINGS_ROOT"));
    r.Service = Yes(qgetenv("KT7310_SERVICE_COMMANDS"));
    r.Files = Count(qgetenv("KT7310_SETTINGS_MAX_FILES"), HostRights::DefaultMaxFiles);
    r.Bytes = Count(qgetenv("KT7310_SETTINGS_MAX_BYTES"), HostRights::DefaultMaxBytes);
}

const TRights &Taken()
{
    TRights &r = Rights();
    if (!r.Taken) {
        TakeEnvironment(r);
        r.Taken = true;
    }
    return r;
}
} // namespace

void HostRights::Take(int &argc, char *argv[])
{
    TRights &r = Rights();
    TakeEnvironment(r);
    r.Taken = true;
    // argv[0] stays; arguments not taken move down in their order, so Tango sees only its own.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--settings-root="))
            r.Root = QString::fromLocal8Bit(a.mid(int(std::strlen("--settings-root="))));
        else if (a == "--allow-service-commands")
            r.Service = true;
        else if (a.startsWith("--settings-max-files="))
            r.Files = Count(a.mid(int(std::strlen("--settings-max-files="))), r.Files);
        else if (a.startsWith("--settings-max-bytes="))
            r.Bytes = Count(a.mid(int(std::strlen("--settings-max-bytes="))), r.Bytes);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // kept never exceeds the old argc, so this slot existed, and the list stays null-terminated.
    argv[argc] = nullptr;
}

QString HostRights::SettingsRoot()
{
    const QString root = Taken().Root;
    // A relative root is resolved against the working folder on each call, and an empty one means
    // the working folder itself.
    return QDir::cleanPath(QDir::current().absoluteFilePath(root.isEmpty() ? QStringLiteral(".") : root));
}

bool HostRights::ServiceCommandsAllowed()
{
    return Taken().Service;
}

qint64 HostRights::MaxFiles()
{
    return Taken().Files;
}

qint64 HostRights::MaxBytes()
{
    return Taken().Bytes;
}

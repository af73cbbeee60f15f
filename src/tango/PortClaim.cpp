#include "tango/PortClaim.h"

#include "comm/ComPortDevice.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The host's lock folder (KT7310_LOCK_DIR in its place, for tests that keep to
// themselves); the temporary folder where it cannot be written.
QString LockFolder()
{
    const QString folder = qEnvironmentVariable("KT7310_LOCK_DIR");
    if (!folder.isEmpty())
        return folder;
    const QFileInfo run(QStringLiteral("/run/lock"));
    if (run.isDir() && run.isWritable())
        return run.absoluteFilePath();
    return QDir::tempPath();
}

QString LockPath(const QString &key)
{
    QString name;
    for (const QChar c : key)
        name += c.isLetterOrNumber() || c == u'.' || c == u'-' ? c : QChar(u'_');
    return LockFolder() + QStringLiteral("/kt7310-port") + name + QStringLiteral(".lock");
}

QString Holder(int fd)
{
    char text[512];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? QString::fromUtf8(text, int(n)).trimmed() : QString();
}

// The lock file, open; -1 when it cannot be made. Servers under other accounts share it:
// it is left writable for all (the folder is sticky), and one made by another account
// that cannot be written is still locked, read-only, without a holder's name.
int OpenLock(const QString &key)
{
    const QByteArray path = QFile::encodeName(LockPath(key));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        (void)::fchmod(fd, 0666);
    else
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}

// The reservations: the devices' own threads look them up while others are made.
std::mutex ReservedMutex;
std::multiset<QString> ReservedKeys;
} // namespace

PortClaim::PortClaim(int fd) : FFd(fd)
{
}

PortClaim::~PortClaim()
{
    // The holder's text stays: harmless once the lock is gone.
    if (FFd >= 0)
        ::close(FFd);
}

void PortClaim::Reserve(const QString &key)
{
    const std::lock_guard<std::mutex> lock(ReservedMutex);
    ReservedKeys.insert(key);
}

void PortClaim::Unreserve(const QString &key)
{
    const std::lock_guard<std::mutex> lock(ReservedMutex);
    const auto found = ReservedKeys.find(key);
    if (found != ReservedKeys.end())
        ReservedKeys.erase(found);
}

bool PortClaim::Reserved(const QString &key)
{
    const std::lock_guard<std::mutex> lock(ReservedMutex);
    return ReservedKeys.count(key) > 0;
}

QString PortClaim::LocalKey(int comNumber)
{
    const QString path = ComPortDevicePath(comNumber);
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

QString PortClaim::NetworkKey(const QString &address)
{
    return address.toLower();
}

std::unique_ptr<PortClaim> PortClaim::Take(const QString &key, const QString &holder,
                                           QString *heldBy)
{
    const int fd = OpenLock(key);
    if (fd < 0)
        return std::unique_ptr<PortClaim>(new PortClaim(-1)); // no lock folder: nobody to ask
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (heldBy)
            *heldBy = Holder(fd);
        ::close(fd);
        return nullptr;
    }
    const QByteArray text = holder.toUtf8() + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) < 0) {
        // The holder's name is a courtesy: the lock is what counts.
    }
    return std::unique_ptr<PortClaim>(new PortClaim(fd));
}

bool PortClaim::Held(const QString &key, QString *heldBy)
{
    const int fd = OpenLock(key);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (held && heldBy)
        *heldBy = Holder(fd);
    ::close(fd); // and the lock just taken, if it was free
    return held;
}

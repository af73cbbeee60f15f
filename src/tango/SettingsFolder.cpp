/*
 * Keeps a device's settings files in one folder under the host's settings root: it checks file
 * names, reads a file whole, saves one in place of the old one, and lists the files that can be
 * loaded again. Each operation opens the folder afresh through Open, which checks InsideRoot
 * again, and then works relative to that descriptor with openat and fstatat, so that a link put in
 * a name's place is not followed. Read refuses a file that changed while it was read. Save first
 * passes CheckSave, counts the folder against FMaxFiles and FMaxBytes, writes a hidden temporary
 * file, syncs it and renames it over the name.
 */
#include "tango/SettingsFolder.h"

#include "base/SystemInfo.h"
#include "protocol/CommandScript.h"
#include "tango/HostRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A result that is not Ok, carrying the reason code and the client's text; its last member is left
// empty.
TDeviceResult Refused(const char *reason, const QString &text)
{
    return {false, reason, text.toStdString(), {}};
}

TDeviceResult BadName(const QString &why)
{
    // Every name refusal reaches the client under KT7310_BadFileName with this sentence appended,
    // on the save path as well as the read path.
    return Refused("KT7310_BadFileName", why + QStringLiteral(" Nothing was read or sent."));
}

QString Quoted(const QString &name)
{
    return u'"' + name + u'"';
}

// The name in the file system's local encoding, as the POSIX calls take it; List turns entries
// back into names with QFile::decodeName.
QByteArray Encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// Closes a descriptor on every way out.
class TFd
{
public:
    // -1 means there is nothing to close; copying is deleted so that each descriptor is closed
    // exactly once.
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// Read compares the stat taken before reading with one taken after: the file counts as unchanged
// only when size, modification time to the nanosecond, and inode all agree.
bool Same(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino;
}

// A mode that grants nobody a write: such a file is kept, whoever the server runs as.
bool WriteProtected(const struct stat &info)
{
    // Any single write bit makes the file unprotected: mode 0444 is protected, 0644 and 0464 are
    // not.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

// The folder is made absolute against the process's current directory and cleaned; a limit of zero
// or less falls back to the host's limit.
SettingsFolder::SettingsFolder(const QString &folder, qint64 maxFiles, qint64 maxBytes)
    : FFolder(QDir::cleanPath(QDir::current().absoluteFilePath(folder))),
      FMaxFiles(maxFiles > 0 ? maxFiles : HostRights::MaxFiles()),
      FMaxBytes(maxBytes > 0 ? maxBytes : HostRights::MaxBytes())
{
}

QString SettingsFolder::DefaultFolder(const std::string &deviceName)
{
    // For example, "Lab/Delay/1" gives "lab_delay_1" under the current directory.
    QString name = QString::fromStdString(deviceName).toLower();
    name.replace(u'/', u'_');
    return QDir::current().absoluteFilePath(name);
}

bool SettingsFolder::InsideRoot(const QString &folder)
{
    const auto inside = [](const QString &path, const QString &root) {
        // A path is inside when it equals the root or starts with the root plus a slash, so
        // "/data/settings2" is not inside "/data/settings".
        return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
    };
    const QString root = HostRights::SettingsRoot();
    QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    if (!inside(path, root))
        return false;
    // The part that exists, links followed, against the root's own: a link in the root
    // that leads out leads out.
    QString existing = path;
    // canonicalFilePath is empty for a path that does not exist, so the loop climbs to the nearest
    // existing ancestor and stops at "/".
    while (!QFileInfo::exists(existing) && existing != QStringLiteral("/"))
        existing = QFileInfo(existing).path();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // With no root on disk yet, only the textual check above has decided.
    if (canonicalRoot.isEmpty())
        return true; // the root itself is still to be made
    // An existing part that cannot be resolved is refused.
    return !canonical.isEmpty() && inside(canonical, canonicalRoot);
}

QString SettingsFolder::NameRefusal(const QString &name)
{
    const QString rule = QStringLiteral(
        " A settings file is named without a folder: no path separator, no \"..\", no leading "
        "dot or \"-\", no trailing dot or blank, no control character, none of the device names "
        "CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, at most %1 characters.").arg(MaxNameLength);
    // The checks run in this order and the first one that fails is returned with the rule
    // appended; an empty string means the name is accepted.
    if (name.isEmpty())
        return QStringLiteral("No file name was given.") + rule;
    if (name.size() > MaxNameLength)
        return QStringLiteral("The file name has %1 characters.").arg(name.size()) + rule;
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        // U+FFFD is also refused, the character a decoding puts where bytes did not convert.
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned ||
            c == QChar::ReplacementCharacter)
            return QStringLiteral("The file name holds a control character.") + rule;
    }
    // ":" names a drive on Windows ("C:settings.txt" is a path there).
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(u':'))
        return QStringLiteral("The file name holds a path separator.") + rule;
    // This rejects ".." anywhere in the name, so "a..b" is refused too, not only ".." as a name of
    // its own.
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("The file name holds \"..\".") + rule;
    if (name.startsWith(u'.'))
        return QStringLiteral("The file name begins with a dot.") + rule;
    // Taken for an option by the tools a facility runs over the folder.
    if (name.startsWith(u'-'))
        return QStringLiteral("The file name begins with \"-\".") + rule;
    // Windows drops them, so that the file is another one there.
    if (name.endsWith(u'.') || name.back().isSpace())
        return QStringLiteral("The file name ends with a dot or a blank.") + rule;
    // Windows' devices, with any extension ("nul.txt" is the device too).
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // "com1.txt" and "Nul" match; "COM10" does not, because only a single digit may follow COM
    // before the optional extension.
    if (device.match(name).hasMatch())
        return QStringLiteral("The file name is a device's on Windows.") + rule;
    return {};
}

// Returns a descriptor that the caller owns and wraps in a TFd, or -1 with refusal set; with make
// set, the folder is created first.
int SettingsFolder::Open(bool make, TDeviceResult &refusal) const
{
    // Checked again at each use: the folder may have been swapped for a link since.
    if (!InsideRoot(FFolder)) {
        refusal = Refused("KT7310_FileError",
                          QStringLiteral("The settings folder lies outside the settings root the "
                                         "server's host allows."));
        return -1;
    }
    if (make && !QDir().mkpath(FFolder)) {
        refusal = Refused("KT7310_SaveFailed",
                          QStringLiteral("The settings folder cannot be made; nothing was saved."));
        return -1;
    }
    // O_DIRECTORY makes the open fail unless the path is a directory; every later call names files
    // relative to this descriptor.
    const int fd = ::open(Encoded(FFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without make, any failure to open is reported as a folder that does not exist yet, whatever
    // errno says.
    if (fd < 0)
        refusal = Refused("KT7310_FileError",
                          make ? QStringLiteral("The settings folder cannot be opened: %1.")
                                     .arg(SystemErrorText(errno))
                               : QStringLiteral("The settings folder does not exist yet."));
    return fd;
}

// lines is filled only when the result is Ok.
TDeviceResult SettingsFolder::Read(const QString &name, QStringList &lines) const
{
    const QString refusal = NameRefusal(name);
    if (!refusal.isEmpty())
        return BadName(refusal);
    TDeviceResult result;
    // The reason Open gives is folded into a "There is no settings file" message.
    const TFd folder(Open(false, result));
    if (folder.Get() < 0)
        return Refused("KT7310_FileError", QStringLiteral("There is no settings file %1: %2")
                                               .arg(Quoted(name), QString::fromStdString(result.Text)));
    // Opened without waiting (a pipe with no writer would block the open itself), never
    // through a link.
    const TFd fd(::openat(folder.Get(), Encoded(name).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ELOOP)
            return BadName(Quoted(name) + QStringLiteral(" is a link: a settings file is read only "
                                                         "from the folder itself."));
        if (error == ENOENT)
            return Refused("KT7310_FileError", QStringLiteral("There is no settings file %1.").arg(Quoted(name)));
        return Refused("KT7310_FileError", QStringLiteral("The settings file %1 cannot be read: %2.")
                                               .arg(Quoted(name), SystemErrorText(error)));
    }
    struct stat before = {};
    // The descriptor is checked, not the name, so these checks hold for the very file being read;
    // a FIFO, device or directory is refused.
    if (::fstat(fd.Get(), &before) != 0 || !S_ISREG(before.st_mode))
        return BadName(Quoted(name) + QStringLiteral(" is no regular file."));
    if (before.st_size > CommandScript::MaxFileSize)
        return Refused("KT7310_FileError",
                       QStringLiteral("The settings file %1 is larger than 16 MiB; nothing was sent.")
                           .arg(Quoted(name)));
    // The buffer is sized from the first stat. The loop ends at end of file or on an error, and a
    // short count is caught below.
    QByteArray bytes(qsizetype(before.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, size_t(bytes.size() - done));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // A file being written meanwhile could end in a line cut short that still reads as a
    // setting: it is refused whole.
    struct stat after = {};
    char more = 0;
    // The read is refused when fewer bytes came than the first size, when the second stat differs,
    // or when one more byte can still be read because the file grew. An empty file skips the loop
    // and meets only these checks.
    if (done != bytes.size() || ::fstat(fd.Get(), &after) != 0 || !Same(before, after) ||
        ::read(fd.Get(), &more, 1) > 0)
        return Refused("KT7310_FileError",
                       QStringLiteral("The settings file %1 changed while it was read; nothing was "
                                      "sent. Try again once it is written.")
                           .arg(Quoted(name)));
    // The result is CommandScript's decoding of the whole byte buffer.
    lines = CommandScript::Decode(bytes);
    return {};
}

// Opens with make set, so CheckSave alone may already create the folder.
TDeviceResult SettingsFolder::CheckSave(const QString &name) const
{
    const QString refusal = NameRefusal(name);
    if (!refusal.isEmpty())
        return BadName(refusal);
    TDeviceResult result;
    const TFd folder(Open(true, result));
    if (folder.Get() < 0)
        return result;
    struct stat info = {};
    // AT_SYMLINK_NOFOLLOW describes the link itself. Any failure here, not only a missing file, is
    // taken as a new file.
    if (::fstatat(folder.Get(), Encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {}; // a new file
    if (S_ISLNK(info.st_mode))
        return BadName(Quoted(name) + QStringLiteral(" is a link: a settings file is saved only "
                                                     "in the folder itself."));
    if (!S_ISREG(info.st_mode))
        return BadName(Quoted(name) + QStringLiteral(" is no regular file."));
    if (WriteProtected(info))
        return Refused("KT7310_SaveFailed",
                       QStringLiteral("The settings file %1 is write-protected; it is kept as it is "
                                      "and nothing was saved.")
                           .arg(Quoted(name)));
    return {};
}

TDeviceResult SettingsFolder::Save(const QString &name, const QStringList &lines) const
{
    const TDeviceResult allowed = CheckSave(name);
    if (!allowed.Ok)
        return allowed;
    TDeviceResult result;
    const TFd folder(Open(true, result));
    if (folder.Get() < 0)
        return result;
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += CommandScript::ToWire(line) + "\r\n";

    // The folder's files and bytes with this file in place of one of its name.
    qint64 files = 1, total = bytes.size();
    // closedir closes the descriptor fdopendir was given, so a duplicate is handed over and the
    // folder's own descriptor stays open for TFd.
    if (DIR *dir = ::fdopendir(::dup(folder.Get()))) {
        while (const dirent *entry = ::readdir(dir)) {
            struct stat info = {};
            if (entry->d_name[0] == '.' ||
                ::fstatat(folder.Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                QFile::decodeName(entry->d_name) == name)
                continue;
            ++files;
            total += S_ISREG(info.st_mode) ? info.st_size : 0;
        }
        ::closedir(dir);
    }
    if (files > FMaxFiles || total > FMaxBytes)
        return Refused("KT7310_SaveFailed",
                       QStringLiteral("The settings folder would hold %1 files of %2 bytes, beyond "
                                      "its limit of %3 files and %4 bytes; nothing was saved. "
                                      "Remove files, or raise SettingsMaxFiles or SettingsMaxBytes "
                                      "within what the server's host allows.")
                           .arg(files)
                           .arg(total)
                           .arg(FMaxFiles)
                           .arg(FMaxBytes));

    // A new file beside it (its name hidden from ListSettings), put in place in one step:
    // a save cut short leaves the old file, and a link put in the name's place meanwhile
    // is replaced, never followed.
    const QByteArray temporary = "." + Encoded(name) + ".saving-" + QByteArray::number(::getpid());
    // Removes the temporary, so only the earlier file remains.
    const auto failed = [&](int error) {
        ::unlinkat(folder.Get(), temporary.constData(), 0);
        return Refused("KT7310_SaveFailed", QStringLiteral("The settings file %1 cannot be written: "
                                                           "%2; the earlier file is kept.")
                                                .arg(Quoted(name), SystemErrorText(error)));
    };
    ::unlinkat(folder.Get(), temporary.constData(), 0);
    {
        // The file is only ever created new, never opened through a link; 0644 is further narrowed
        // by the umask.
        const TFd fd(::openat(folder.Get(), temporary.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.Get() < 0)
            return failed(errno);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd.Get(), bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A write that returns 0 is reported as ENOSPC.
            if (n <= 0)
                return failed(n < 0 ? errno : ENOSPC);
            done += n;
        }
        // The data is synced before the rename, so the name never points at a file whose content
        // has not reached the disk.
        if (::fsync(fd.Get()) != 0)
            return failed(errno);
    }
    // Looked at once more just before: a file made write-protected meanwhile is kept.
    struct stat info = {};
    // If the name now holds a write-protected regular file, the temporary goes and CheckSave is
    // asked again; it reports the protection, or whatever else has changed meanwhile.
    if (::fstatat(folder.Get(), Encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && WriteProtected(info)) {
        ::unlinkat(folder.Get(), temporary.constData(), 0);
        return CheckSave(name);
    }
    // Within one folder the rename replaces the target in a single step, and a link standing at
    // the name is itself replaced.
    if (::renameat(folder.Get(), temporary.constData(), folder.Get(), Encoded(name).constData()) != 0)
        return failed(errno);
    ::fsync(folder.Get());
    return {};
}

// The list is empty when the folder is missing or lies outside the root.
QStringList SettingsFolder::List() const
{
    QStringList names;
    TDeviceResult refusal;
    const TFd folder(Open(false, refusal));
    if (folder.Get() < 0)
        return names;
    if (DIR *dir = ::fdopendir(::dup(folder.Get()))) {
        while (const dirent *entry = ::readdir(dir)) {
            struct stat info = {};
            const QString name = QFile::decodeName(entry->d_name);
            // Only what LoadSettings would take, in names a client can send back.
            if (!NameRefusal(name).isEmpty() || QString::fromLatin1(name.toLatin1()) != name ||
                ::fstatat(folder.Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode))
                continue;
            names << name;
        }
        ::closedir(dir);
    }
    // QStringList::sort compares case-sensitively by default.
    names.sort();
    return names;
}

#pragma once

// The settings files of one device: a single folder on the server's host, inside the
// settings root the host allows (HostRights), and files in it named by the client, never
// reached by a path. Whoever can talk to the server names the file, so a name is checked
// before anything is read or written: no path separator, no "..", no leading dot or "-",
// no control character, none of the names other systems keep for devices (CON, NUL,
// COM1, ...), no trailing dot or blank, at most MaxNameLength characters.
//
// Every file is reached through the folder's own descriptor, the name looked up once and
// never through a symbolic link: a link put in a file's place is refused on reading and
// replaced (not followed) on saving. Only a regular file is read (a pipe would hold the
// device until someone writes to it), a file whose mode grants no write is never
// replaced (root included), and a save that would take the folder beyond its files or
// bytes is refused.

#include "tango/DeviceLink.h"

#include <QString>
#include <QStringList>

class SettingsFolder
{
public:
    static constexpr int MaxNameLength = 100;

    // folder: absolute, or taken from the working folder; made when a file is first saved.
    // maxFiles, maxBytes: the folder's limits (the host's bound applied by the caller).
    explicit SettingsFolder(const QString &folder, qint64 maxFiles = 0, qint64 maxBytes = 0);
    // A folder named after the device ("lab/kt7310/1" gives "lab_kt7310_1") in the
    // working folder.
    static QString DefaultFolder(const std::string &deviceName);
    // Whether folder lies in the host's settings root, links followed as far as it exists.
    static bool InsideRoot(const QString &folder);

    const QString &Path() const { return FFolder; }

    // Why a client's file name is refused, in a sentence; empty when it is fine.
    static QString NameRefusal(const QString &name);

    // The file's lines (as CommandScript reads them), read once: what is checked and sent
    // is what was read. Fails with KT7310_BadFileName for a refused name, a link or a file
    // that is no regular file, and with KT7310_FileError for a missing, unreadable, too
    // large file or one that changed while it was read.
    TDeviceResult Read(const QString &name, QStringList &lines) const;
    // Whether a file of that name may be saved now (the name, what is in its place).
    TDeviceResult CheckSave(const QString &name) const;
    // The lines written as a command script (CR LF, Latin-1) to a new file beside it, then
    // put in the name's place in one step; KT7310_SaveFailed or KT7310_BadFileName.
    TDeviceResult Save(const QString &name, const QStringList &lines) const;
    // The names of the folder's files that a client may load, sorted.
    QStringList List() const;

private:
    // The folder's descriptor (-1 with a refusal): made first when make is set.
    int Open(bool make, TDeviceResult &refusal) const;

    QString FFolder;
    qint64 FMaxFiles;
    qint64 FMaxBytes;
};

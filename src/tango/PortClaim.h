#pragma once

// One owner per port on this host: a device holds a claim on its port for the time it is
// connected, and a device of this or another server naming the same port is refused,
// told who holds it. The claim is an advisory lock (flock) on a file named after the
// port in the host's lock folder, so that it goes with the process that held it, however
// that ends, and two devices of one process exclude each other as two processes do.

#include <QString>

#include <memory>

class PortClaim
{
public:
    ~PortClaim();
    PortClaim(const PortClaim &) = delete;
    PortClaim &operator=(const PortClaim &) = delete;

    // What names a port for the claim: the device's real path ("/dev/pts/4", links
    // followed) for COMn, the address for a serial device server.
    static QString LocalKey(int comNumber);
    static QString NetworkKey(const QString &address);

    // The claim on key for holder ("test/kt7310/1 of kt7310-tango/lab"); null when another
    // holds it, with heldBy set to what that one wrote (empty if unknown).
    static std::unique_ptr<PortClaim> Take(const QString &key, const QString &holder,
                                           QString *heldBy = nullptr);
    // Whether another claim holds key now.
    static bool Held(const QString &key, QString *heldBy = nullptr);

    // The ports the devices of this process name, connected or not: a scan leaves them
    // alone. Each Reserve is undone by one Unreserve.
    static void Reserve(const QString &key);
    static void Unreserve(const QString &key);
    static bool Reserved(const QString &key);

private:
    explicit PortClaim(int fd);
    int FFd = -1;
};

#pragma once

// One instrument for the device server: its session on a Qt thread of its own, and the
// requests of the server's threads handed to that thread. Every request waits there for
// its answer; no session object is touched from the caller's thread. Reads come from the
// snapshot, which the session's thread keeps in step with the session's state.
// Standard C++ only: the server's own files include it next to the Tango headers.

#include "tango/DeviceSnapshot.h"

#include <memory>
#include <string>
#include <vector>

struct TDeviceOptions
{
    std::string Name;       // the device's, for the server's log
    std::string Server;     // "kt7310-tango/lab": with Name, who holds a port
    int Port = 0;           // the "COM" number; 0: scan the ports as the panel does
    std::string PortPath;   // a device path in place of Port, found among the COM ports
    std::string Network;    // a port on the network ("rfc2217://HOST:PORT"), in place of Port
    std::string ConfigError; // a property cannot be taken: why (no search, FAULT for good)
    int Baud = 0;           // 0: every speed the scan tries
    int PollPeriodMs = 1000; // the status poll
    int RetryPeriodMs = 3000; // in FAULT, the next try to find the instrument
    std::string SettingsFolder; // absolute; SaveSettings and LoadSettings name files in it
    long long SettingsMaxFiles = 0; // the folder's limits, within the host's (0: the host's)
    long long SettingsMaxBytes = 0;
    bool ServiceCommands = false; // SendLine may send the service window's commands
    std::string LastResult; // the outcome the device's previous making left (Init)
};

// A request's outcome: on failure Reason names the kind ("KT7310_OffGrid") and Text says
// why in a sentence; on success Text is the answer (a reply, differences), if any.
struct TDeviceResult
{
    bool Ok = true;
    std::string Reason;
    std::string Text;
    std::vector<std::string> List; // an answer that is a list (ListSettings)
};

class DeviceLink
{
public:
    // The snapshot starts with attributes (the list of the model expected, every value
    // invalid); an instrument of another channel count replaces it once it answers. The
    // port named is reserved for this device from here on (see PortClaim).
    DeviceLink(const TDeviceOptions &options, const std::vector<TDeviceAttribute> &attributes);
    // Starts the session's thread: the search for the instrument begins. A server's
    // devices are all made before any starts, so that a scan knows every port named.
    void Start();
    // The session ends (the port is given up), then its thread. Returns LastResult as the
    // session left it (work under way told abandoned), for the device's next making.
    std::string Close();
    ~DeviceLink(); // Close, unless done

    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    DeviceSnapshot &Snapshot();

    // A setting attribute written: the window's rules, then the session's change (the
    // state, then one command line through the queue). It returns once the instrument
    // answered that line: OK is success; any other reply, or none, is KT7310_Refused
    // naming the reply (the attribute then holds what the instrument does); a line that
    // never went out (the link lost, the device ended) fails with why. A line that would
    // wait behind the queue for longer than about 2 s is refused at once (KT7310_Busy).
    TDeviceResult Write(const std::string &name, const TDeviceValue &value);
    // ":PULS0:STAT ON" / "OFF" through the queue, returning as a write does; the state
    // follows once the instrument confirmed it. Stop is never refused as busy: it goes
    // before every line waiting, and the Starts waiting fail (KT7310_NotSent).
    TDeviceResult Run(bool on);
    TDeviceResult Refresh();    // the whole configuration read again, in the background
    TDeviceResult SaveToBin(int bin);
    TDeviceResult RecallBin(int bin); // then the whole configuration read again
    // Settings files are named, never reached by a path: a file of the device's settings
    // folder (SettingsFolder). Names and lines are Latin-1, byte for byte, as Tango's
    // strings are. The name (and for a load the whole file: only a file whose every
    // command line is a setting line is sent) is checked at once; the work then runs in
    // the background, the state MOVING, and its outcome is the attribute LastResult
    // (for a load, the differences the read-back found, as "kt7310 load --verify"
    // prints them). Refresh and RecallBin likewise. While it runs every request but
    // ListSettings is refused with KT7310_Busy at once.
    TDeviceResult SaveSettings(const std::string &name);
    TDeviceResult LoadSettings(const std::string &name);
    TDeviceResult ListSettings(); // List: the files LoadSettings takes
    // One printable line; the service window's commands only when ServiceCommands is set.
    // Text: the reply. Refused at once (KT7310_Busy) behind a queue of more than about 2 s.
    TDeviceResult SendLine(const std::string &line);

private:
    class Private;
    std::unique_ptr<Private> d;
};

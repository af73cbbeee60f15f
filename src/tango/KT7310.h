#pragma once

// The device: one instrument. Its attributes are made at its start for the model expected
// (the property Model, or else the model it last found, kept in its property LastModel),
// so that they exist, INVALID, while the instrument is off, and Tango applies their stored
// configuration; only an instrument of another channel count changes the list. Its state
// and status and every attribute's changes are pushed as events by a thread of its own,
// from the snapshot the session's thread keeps.

#include "tango/DeviceLink.h"
#include "tango/KT7310Attribute.h"

#include <tango.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace KT7310_ns {

class KT7310 : public Tango::Device_5Impl
{
public:
    KT7310(Tango::DeviceClass *deviceClass, const char *name);
    ~KT7310() override;

    void init_device() override;
    void delete_device() override;
    Tango::DevState dev_state() override;
    Tango::ConstDevString dev_status() override;

    DeviceLink &Link() { return *FLink; }
    // A request's outcome in Tango's log of this device (what: "SendLine *IDN?"): done at
    // INFO, refused at WARN, then thrown to the client.
    void Check(const TDeviceResult &result, const std::string &what, const char *origin);
    // A request that waits for the instrument's answer to its line (a write, Start, Stop)
    // runs with this device's serialisation monitor let go, taken again before it
    // returns: meanwhile other clients read, the event thread pushes, and a Stop or an Init
    // is served (an Init ends the wait: the request fails). link: taken before.
    TDeviceResult Unserialized(const std::function<TDeviceResult()> &request);
    // The attribute's value buffer on this device (requests and pushes hold the monitor;
    // every attribute of the list has one).
    TValueBuffer &Buffer(const std::string &name) { return FBuffers[name]; }
    // Whether the values are the instrument's: connected, and the attributes those of the
    // list in the snapshot. Otherwise every attribute reads INVALID.
    bool ValuesValid() const;
    // The attributes of the snapshot's list made on this device, then the search for the
    // instrument begun: by init_device once the device is in its class's list, else by
    // the class once it is (and once every device of the server names its port).
    void Begin();
    // Held where the class's attribute and device lists change (see KT7310.cpp).
    static std::mutex &SharedTangoState();

private:
    TDeviceOptions ReadProperties(std::string &model);
    void PushChanges();
    void ApplyAttributes(const std::vector<TDeviceAttribute> &list);
    void RemoveAttribute(const std::string &name);
    void EnsureLimits(const TDeviceAttribute &attribute);
    void StartStoredPolling(const std::set<std::string> &added);
    void PushState();
    void KeepModel();

    std::unique_ptr<DeviceLink> FLink;
    std::thread FEvents;
    std::atomic<bool> FClosing{false};
    std::vector<std::string> FStoredPolling; // name, period, name, period, ...
    std::atomic<unsigned> FApplied{0}; // the generation of the snapshot's list made here
    std::map<std::string, TDeviceAttribute> FAttributes; // the attributes of the list
    std::map<std::string, TValueBuffer> FBuffers;
    std::string FStatus;
    std::string FLastModel; // as the property LastModel holds it
    std::string FCarriedResult; // LastResult, from one Init to the next
    Tango::DevState FLogged = Tango::UNKNOWN; // the state last logged
    Tango::DevState FPushedState = Tango::UNKNOWN; // as the State events last gave it
    bool FStatePushed = false;
    std::string FPushedStatus;
    bool FValuesValid = false; // as last pushed
};

} // namespace KT7310_ns

/*
 * Registers the device class with Tango: its properties, its commands, the commands open to
 * read-only clients, and the making of its devices. One instance per process is made by init and
 * handed out by instance. The constructor declares each property as a device property and, except
 * LastModel, as a class property that gives every device's default. device_factory adds each
 * device to device_list while holding KT7310's shared lock, then begins and exports each one. A
 * process-wide flag, set by MarkStarted and read by Started, records that the server has started.
 */
#include "tango/KT7310Class.h"

#include "tango/KT7310.h"
#include "tango/KT7310Command.h"

#include <atomic>
#include <iostream>
#include <utility>

namespace KT7310_ns {

// Null until the first init.
KT7310Class *KT7310Class::FInstance = nullptr;

namespace {
// Release on set and acquire on read, so whatever was written before MarkStarted is seen by a
// caller that finds Started true.
std::atomic<bool> ServerStarted{false};
}

void KT7310Class::MarkStarted()
{
    ServerStarted.store(true, std::memory_order_release);
}

bool KT7310Class::Started()
{
    return ServerStarted.load(std::memory_order_acquire);
}

const std::vector<KT7310Class::TProperty> &KT7310Class::Properties()
{
    // Built once, on the first call, and shared by every caller after it. Each entry is name,
    // default, description; an empty default means none.
    static const std::vector<TProperty> properties{
        {"Port", "",
         "The instrument's port: 3 or COM3 (the panel's numbering; COM3 is /dev/ttyUSB2), a "
         "device path (/dev/ttyUSB2, a link to one), or a serial device server's "
         "tcp://HOST:PORT or rfc2217://HOST:PORT. Unset: the serial ports are scanned, "
         "leaving alone those other devices name or hold."},
        {"Baud", "",
         "The line speed, for example 115200. Unset: every speed the scan tries. With Port and "
         "Baud both set, any instrument that identifies itself is taken."},
        {"PollPeriod", "1000", "The status poll (run state, shot count), in ms."},
        {"RetryPeriod", "3000", "In FAULT, the time before the next search, in ms."},
        {"SettingsFolder", "",
         "The folder of the settings files SaveSettings and LoadSettings name, inside the "
         "settings root the server's host allows (--settings-root, KT7310_SETTINGS_ROOT; the "
         "working folder by default): a folder outside is a FAULT. Unset: a folder named after "
         "the device in the server's working folder."},
        {"ServiceCommands", "false",
         "true lets SendLine send the service window's commands (unlock, calibration, serial "
         "number, badge), when the server's host allows them (--allow-service-commands, "
         "KT7310_SERVICE_COMMANDS=1); otherwise they are refused."},
        {"Model", "",
         "The model whose attributes are made at the start, before the instrument answers "
         "(7310-6, 7310-12, 7310-24, 7310-36, 462K-..., 410-...). Unset: LastModel."},
        {"LastModel", "",
         "The model the device last found, kept by the device itself: its attributes are "
         "made at the next start when Model is unset."},
        {"SettingsMaxFiles", "",
         "The most files SaveSettings lets the settings folder hold; at most, and by default, "
         "what the server's host allows (--settings-max-files, KT7310_SETTINGS_MAX_FILES, 200)."},
        {"SettingsMaxBytes", "",
         "The most bytes SaveSettings lets the settings folder hold; at most, and by default, "
         "what the server's host allows (--settings-max-bytes, KT7310_SETTINGS_MAX_BYTES, 64 MiB)."},
    };
    return properties;
}

KT7310Class::KT7310Class(std::string &name) : Tango::DeviceClass(name)
{
    for (const TProperty &p : Properties()) {
        // Copied into locals, since the add_wiz_ calls take them as plain strings.
        std::string n = p.Name, description = p.Description, value = p.Default;
        // An empty default declares the property with no default value.
        value.empty() ? add_wiz_dev_prop(n, description) : add_wiz_dev_prop(n, description, value);
        if (n == "LastModel")
            continue; // the device's own
        // The class property's text is marked as the default for every device, for example "Every
        // device's default: The status poll (run state, shot count), in ms."
        description = "Every device's default: " + description;
        value.empty() ? add_wiz_class_prop(n, description) : add_wiz_class_prop(n, description, value);
    }
}

KT7310Class *KT7310Class::init(const char *name)
{
    // Only the first call makes the instance. A later call returns it unchanged, whatever name it
    // passes.
    if (!FInstance) {
        std::string s(name);
        FInstance = new KT7310Class(s);
    }
    return FInstance;
}

KT7310Class *KT7310Class::instance()
{
    return FInstance;
}

void KT7310Class::command_factory()
{
    using C = KT7310Command;
    const char *none = "None";
    // Start is declared with the OPERATOR level and SendLine with EXPERT. The other commands use
    // the constructor's default level.
    command_list.push_back(new C(C::Start, "Start", Tango::DEV_VOID, Tango::DEV_VOID, none,
                                 "None; the state is RUNNING", Tango::OPERATOR));
    command_list.push_back(new C(C::Stop, "Stop", Tango::DEV_VOID, Tango::DEV_VOID, none,
                                 "None; the state is ON"));
    command_list.push_back(new C(C::Refresh, "Refresh", Tango::DEV_VOID, Tango::DEV_VOID, none,
                                 "None; MOVING while the configuration is read again"));
    command_list.push_back(new C(C::SaveToBin, "SaveToBin", Tango::DEV_SHORT, Tango::DEV_VOID,
                                 "The storage bin, 1 to the model's channel count", none));
    command_list.push_back(new C(C::RecallBin, "RecallBin", Tango::DEV_SHORT, Tango::DEV_VOID,
                                 "The storage bin, 1 to the model's channel count",
                                 "None; MOVING while the configuration is read again"));
    // One text shared by SaveSettings and LoadSettings, which return at once while their work runs
    // on.
    const char *background = "What runs now; the state is MOVING until it ends, and LastResult "
                             "gives the outcome";
    command_list.push_back(new C(C::SaveSettings, "SaveSettings", Tango::DEV_STRING,
                                 Tango::DEV_STRING,
                                 "The settings file's name in the device's SettingsFolder",
                                 background));
    command_list.push_back(new C(C::LoadSettings, "LoadSettings", Tango::DEV_STRING,
                                 Tango::DEV_STRING,
                                 "The settings file's name in the device's SettingsFolder",
                                 background));
    command_list.push_back(new C(C::ListSettings, "ListSettings", Tango::DEV_VOID,
                                 Tango::DEVVAR_STRINGARRAY, none,
                                 "The settings files LoadSettings takes, by name"));
    command_list.push_back(new C(C::SendLine, "SendLine", Tango::DEV_STRING, Tango::DEV_STRING,
                                 "A command line as the instrument takes it", "The reply",
                                 Tango::EXPERT));
}

// Tango Access Control lets a client with read access run only the commands its class
// lists in its class property AllowedAccessCmd: those that change nothing. Stored once,
// where the database has none; a list a facility stored itself is left as it is.
void KT7310Class::DeclareReadOnlyCommands()
{
    static bool declared = false;
    // exchange hands back the old value and sets it true, so only the first call gets past. It
    // stays set even when that call returns because there is no database or only a file database.
    if (std::exchange(declared, true) || !Tango::Util::_UseDb || Tango::Util::_FileDb)
        return;
    Tango::DbData data;
    data.push_back(Tango::DbDatum("AllowedAccessCmd"));
    try {
        get_db_class()->get_property(data);
        // A list already stored is kept.
        if (!data[0].is_empty())
            return;
        std::vector<std::string> commands = ReadOnlyCommands();
        // Stores the three commands ReadOnlyCommands lists.
        data[0] << commands;
        get_db_class()->put_property(data);
    } catch (const Tango::DevFailed &e) {
        // A failure is only written to stderr, and device_factory goes on to make the devices.
        std::cerr << "kt7310-tango: AllowedAccessCmd not stored: " << e.errors[0].desc.in() << std::endl;
    }
}

const std::vector<std::string> &KT7310Class::ReadOnlyCommands()
{
    static const std::vector<std::string> commands{"State", "Status", "ListSettings"};
    return commands;
}

// Called at start with every device of the server, and by a restart (DevRestart, the
// admin's RestartServer) with the devices made again: only those are exported, the
// others keep running untouched.
void KT7310Class::device_factory(const Tango::DevVarStringArray *devices)
{
    DeclareReadOnlyCommands();
    // Only the devices made by this call, kept apart from device_list, are begun and exported
    // below.
    std::vector<Tango::DeviceImpl *> created;
    for (CORBA::ULong i = 0; i < devices->length(); ++i) {
        auto *device = new KT7310(this, (*devices)[i]);
        // The lock is held only while the lists change; each device is built before the lock is
        // taken.
        const std::lock_guard<std::mutex> shared(KT7310::SharedTangoState());
        device_list.push_back(device);
        created.push_back(device);
    }
    for (Tango::DeviceImpl *device : created) {
        // Begin comes after the device is in device_list, which it needs.
        static_cast<KT7310 *>(device)->Begin();
        // With a real database the device is exported as it is. Without one, or with a file
        // database, its name is passed as well.
        if (Tango::Util::_UseDb && !Tango::Util::_FileDb)
            export_device(device);
        else
            export_device(device, device->get_name().c_str());
    }
}

} // namespace KT7310_ns

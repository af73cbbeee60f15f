#pragma once

// The device class KT7310: its properties, its commands, and its devices as the database
// (or the file database) names them. Its attributes are made per device, for the model
// it expects.

#include <tango.h>

namespace KT7310_ns {

class KT7310Class : public Tango::DeviceClass
{
public:
    static KT7310Class *init(const char *name);
    static KT7310Class *instance();

    // The device's properties as a database browser's wizard shows them. Each may be set
    // for the class too, as every device's default; the device's own value comes first.
    struct TProperty
    {
        const char *Name;
        const char *Default; // as the device takes an unset one; empty: none
        const char *Description;
    };
    static const std::vector<TProperty> &Properties();

    // Set once the server's start is over. Until then Tango's start walks every device's
    // attribute list without a lock, so a device found meanwhile keeps its list as it is.
    static void MarkStarted();
    static bool Started();

    // The commands that change nothing, which a read-only client of Tango Access Control
    // may run: the class property AllowedAccessCmd, stored at the start unless set.
    static const std::vector<std::string> &ReadOnlyCommands();

protected:
    explicit KT7310Class(std::string &name);
    void attribute_factory(std::vector<Tango::Attr *> &) override {}
    void command_factory() override;
    void device_factory(const Tango::DevVarStringArray *devices) override;

private:
    void DeclareReadOnlyCommands();

    static KT7310Class *FInstance;
};

} // namespace KT7310_ns

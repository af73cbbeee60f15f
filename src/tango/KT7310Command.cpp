/*
 * Runs each KT7310 command on the device it is called for: execute picks the DeviceLink call by
 * the kind given at construction, reads the argument from the CORBA value, passes each result
 * through the device's Check with the command's name and argument, and wraps any reply text or
 * list for the client.
 */
#include "tango/KT7310Command.h"

#include "tango/KT7310.h"

namespace KT7310_ns {

KT7310Command::KT7310Command(TKind kind, const char *name, Tango::CmdArgType in,
                             Tango::CmdArgType out, const char *inDescription,
                             const char *outDescription, Tango::DispLevel level)
    : Tango::Command(name, in, out, inDescription, outDescription, level), FKind(kind)
{
}

CORBA::Any *KT7310Command::execute(Tango::DeviceImpl *device, const CORBA::Any &in)
{
    auto &kt = static_cast<KT7310 &>(*device);
    DeviceLink &link = kt.Link();
    const std::string origin = "KT7310::" + get_name();
    // The text and bin lambdas append their argument here when they extract it; check reads it
    // only when called, after the link call's argument has been evaluated, so the log names, for
    // example, SaveToBin 3.
    std::string what = get_name(); // with its argument, for the log
    const auto check = [&](const TDeviceResult &result) {
        kt.Check(result, what, origin.c_str());
        return result;
    };
    const auto text = [&in, &what, this] {
        Tango::DevString value = nullptr;
        extract(in, value);
        const std::string argument = value ? value : "";
        what += " \"" + argument + "\"";
        return argument;
    };
    const auto bin = [&in, &what, this] {
        Tango::DevShort value = 0;
        extract(in, value);
        what += " " + std::to_string(value);
        return int(value);
    };
    switch (FKind) {
    case Start:
    case Stop:
        check(kt.Unserialized([&link, on = FKind == Start] { return link.Run(on); }));
        break;
    case Refresh:
        check(link.Refresh());
        break;
    case SaveToBin:
        check(link.SaveToBin(bin()));
        break;
    case RecallBin:
        check(link.RecallBin(bin()));
        break;
    case SaveSettings:
        return insert(CORBA::string_dup(check(link.SaveSettings(text())).Text.c_str()));
    case LoadSettings:
        return insert(CORBA::string_dup(check(link.LoadSettings(text())).Text.c_str()));
    case ListSettings: {
        const TDeviceResult result = check(link.ListSettings());
        // One string per setting name; an empty list yields an empty array.
        auto *names = new Tango::DevVarStringArray();
        names->length(CORBA::ULong(result.List.size()));
        for (CORBA::ULong i = 0; i < names->length(); ++i)
            (*names)[i] = CORBA::string_dup(result.List[i].c_str());
        return insert(names);
    }
    case SendLine:
        return insert(CORBA::string_dup(check(link.SendLine(text())).Text.c_str()));
    }
    // Commands with no output fall through to an empty reply.
    return insert();
}

} // namespace KT7310_ns

/*
 * Builds the Tango attributes from the instrument's attribute descriptions and carries values
 * between the link's snapshot and Tango. The constructor maps a description's type, writability
 * and display properties onto the attribute and declares its change and archive events as pushed
 * by code. A read looks its value up in the snapshot and hands Tango a pointer into the device's
 * buffer for that attribute, and Push does the same for events. A write turns the client's value
 * into the description's number and gives it to the link with the device's monitor let go, logged
 * and thrown through Check.
 */
#include "tango/KT7310Attribute.h"

#include "tango/KT7310.h"

#include <iomanip>
#include <locale>
#include <sstream>
#include <sys/time.h>

namespace KT7310_ns {

namespace {
// Any type not listed above, like String, falls through to DEV_STRING.
long TangoType(TDeviceAttribute::TType type)
{
    switch (type) {
    case TDeviceAttribute::Boolean:
        return Tango::DEV_BOOLEAN;
    case TDeviceAttribute::Enum:
        return Tango::DEV_ENUM;
    case TDeviceAttribute::Double:
        return Tango::DEV_DOUBLE;
    case TDeviceAttribute::Long:
        return Tango::DEV_LONG;
    case TDeviceAttribute::Long64:
        return Tango::DEV_LONG64;
    case TDeviceAttribute::String:
        break;
    }
    return Tango::DEV_STRING;
}
} // namespace

KT7310Attribute::KT7310Attribute(const TDeviceAttribute &d)
    : Tango::Attr(d.Name.c_str(), TangoType(d.Type), d.Writable ? Tango::READ_WRITE : Tango::READ),
      FDescription(d)
{
    Tango::UserDefaultAttrProp properties;
    properties.set_label(d.Label.c_str());
    properties.set_description(d.Description.c_str());
    // The one unit serves both as the unit and as the unit shown.
    if (!d.Unit.empty()) {
        properties.set_unit(d.Unit.c_str());
        properties.set_display_unit(d.Unit.c_str());
    }
    if (!d.StandardUnit.empty())
        properties.set_standard_unit(d.StandardUnit.c_str());
    if (!d.Format.empty())
        properties.set_format(d.Format.c_str());
    if (!d.Min.empty())
        properties.set_min_value(d.Min.c_str());
    if (!d.Max.empty())
        properties.set_max_value(d.Max.c_str());
    // The labels go over as a local copy, so the description's own list is left as it is.
    if (d.Type == TDeviceAttribute::Enum) {
        std::vector<std::string> labels = d.EnumLabels;
        properties.set_enum_labels(labels);
    }
    set_default_properties(properties);
    // Every change is pushed by the device itself, whoever made it, for the archiver too.
    set_change_event(true, false);
    // The second argument, false, keeps Tango from checking the change criteria: each push the
    // device makes goes out as it is.
    set_archive_event(true, false);
}

namespace {
// The value in the buffer of its type, handed to use as a pointer to it (a read's
// set_value, an event's push).
template <typename Use>
void WithBuffer(TDeviceAttribute::TType type, const TDeviceValue &value, TValueBuffer &b, Use use)
{
    // The type picks the buffer's field, so a pointer to it can go to a read's set_value or an
    // event's push. Boolean is true for any nonzero Number (0.5 gives true). Enum is cut to a
    // DevShort (2.0 gives 2). Long64 takes Whole, not Number.
    switch (type) {
    case TDeviceAttribute::Boolean:
        b.Boolean = value.Number != 0;
        use(&b.Boolean);
        break;
    case TDeviceAttribute::Enum:
        b.Short = Tango::DevShort(value.Number);
        use(&b.Short);
        break;
    case TDeviceAttribute::Double:
        b.Double = value.Number;
        use(&b.Double);
        break;
    case TDeviceAttribute::Long:
        b.Long = Tango::DevLong(value.Number);
        use(&b.Long);
        break;
    case TDeviceAttribute::Long64:
        b.Long64 = value.Whole;
        use(&b.Long64);
        break;
    case TDeviceAttribute::String:
        b.Text = value.Text;
        // The pointer points into b.Text, so it holds only until this buffer is filled again.
        b.TextPointer = const_cast<char *>(b.Text.c_str());
        use(&b.TextPointer);
        break;
    }
}
} // namespace

void KT7310Attribute::Fill(Tango::Attribute &attribute, TDeviceAttribute::TType type,
                           const TDeviceValue &value, bool valid, TValueBuffer &b)
{
    // Two checks: the device's validity for all values, and the value's own. Either one false
    // gives INVALID with no value set.
    if (!valid || !value.Valid) {
        attribute.set_quality(Tango::ATTR_INVALID);
        return;
    }
    WithBuffer(type, value, b, [&attribute](auto *data) { attribute.set_value(data); });
    attribute.set_quality(Tango::ATTR_VALID);
}

void KT7310Attribute::Push(Tango::DeviceImpl &device, const TDeviceAttribute &description,
                           const TDeviceValue &value, bool valid, TValueBuffer &b)
{
    // One timestamp, taken once, for both the change and the archive event.
    struct timeval now;
    gettimeofday(&now, nullptr);
    // No value to show: the event says so with its quality.
    const Tango::AttrQuality quality = valid && value.Valid ? Tango::ATTR_VALID : Tango::ATTR_INVALID;
    // The buffer is filled even for an INVALID event, so each push carries data of the attribute's
    // type.
    WithBuffer(description.Type, value, b, [&](auto *data) {
        device.push_change_event(description.Name, data, now, quality);
        device.push_archive_event(description.Name, data, now, quality);
    });
}

void KT7310Attribute::read(Tango::DeviceImpl *device, Tango::Attribute &attribute)
{
    // The cast holds because these attributes are made only on KT7310 devices.
    auto &kt = static_cast<KT7310 &>(*device);
    TDeviceValue value;
    if (!kt.Link().Snapshot().Find(FDescription.Name, nullptr, &value)) {
        // Made for the model expected, while one of fewer channels answers: no value.
        attribute.set_quality(Tango::ATTR_INVALID);
        return;
    }
    // The outcome of the last work stays readable whatever the state (a fault's reason).
    Fill(attribute, FDescription.Type, value,
         kt.ValuesValid() || FDescription.Source == TDeviceAttribute::LastResult,
         kt.Buffer(FDescription.Name));
}

void KT7310Attribute::write(Tango::DeviceImpl *device, Tango::WAttribute &attribute)
{
    TDeviceValue value;
    // Valid is set here because a client's written value always counts as a value. Each case below
    // sets only Number.
    value.Valid = true;
    switch (FDescription.Type) {
    case TDeviceAttribute::Boolean: {
        Tango::DevBoolean v = false;
        attribute.get_write_value(v);
        value.Number = v ? 1 : 0;
        break;
    }
    case TDeviceAttribute::Enum: {
        Tango::DevShort v = 0;
        attribute.get_write_value(v);
        value.Number = v;
        break;
    }
    case TDeviceAttribute::Double: {
        Tango::DevDouble v = 0;
        attribute.get_write_value(v);
        value.Number = v;
        break;
    }
    case TDeviceAttribute::Long: {
        Tango::DevLong v = 0;
        attribute.get_write_value(v);
        value.Number = v;
        break;
    }
    case TDeviceAttribute::Long64: {
        Tango::DevLong64 v = 0;
        attribute.get_write_value(v);
        value.Number = double(v); // counts end below 2^32: exact
        break;
    }
    // A String is refused before any request reaches the link.
    case TDeviceAttribute::String:
        Tango::Except::throw_exception("KT7310_ReadOnly", FDescription.Name + " is read-only.",
                                       "KT7310Attribute::write");
    }
    auto &kt = static_cast<KT7310 &>(*device);
    std::ostringstream what;
    // The classic locale and 15 digits make the log line read the same on every host, for example
    // "Name = 0.1" or "Name = 2.5".
    what.imbue(std::locale::classic());
    what << FDescription.Name << " = " << std::setprecision(15) << value.Number;
    DeviceLink &link = kt.Link();
    // Captured by reference: the request runs, and is done, before Unserialized returns.
    const std::string name = FDescription.Name;
    // Write waits for the instrument's answer with the monitor let go. Check logs the outcome
    // under the text built above and throws if it was refused.
    kt.Check(kt.Unserialized([&link, &name, &value] { return link.Write(name, value); }), what.str(),
             "KT7310Attribute::write");
}

} // namespace KT7310_ns

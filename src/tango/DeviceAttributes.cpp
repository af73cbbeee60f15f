/*
 * Builds the device's attribute descriptions from the setting table and reads each attribute's
 * value from the session. DeviceAttributeList puts the six identity attributes first, then the
 * named settings for the clamped channel count. LastResult is inserted before the first channel
 * setting, and ShotCount right after CounterSource. FromRow turns one setting row into a typed
 * attribute with unit, format, limits, enum labels and a generated description.
 * DeviceAttributeValue switches on the attribute's source and falls through to the setting table
 * for settings. In that case it marks the value invalid whenever the session does not know it.
 */
#include "tango/DeviceAttributes.h"

#include "protocol/ModelTable.h"
#include "protocol/SettingNames.h"
#include "protocol/SettingTable.h"
#include "session/InstrumentSession.h"

#include <QRegularExpression>
#include <cmath>

namespace {
std::string Std(const QString &text)
{
    return text.toStdString();
}

// A limit as Tango's properties take it: C-locale digits, exact for counts.
std::string LimitText(double value)
{
    // Seventeen significant digits give back the same double when parsed, and whole numbers up to
    // 2^53 print exactly.
    return Std(QString::number(value, 'g', 17));
}

// "DutyCycleOn" -> "duty cycle on".
QString Words(const QString &name)
{
    // The regex only splits where a lowercase letter or digit meets a capital, so runs of capitals
    // stay joined: "FPGAVersion" becomes "fpgaversion".
    static const QRegularExpression wordStart(QStringLiteral("([a-z0-9])([A-Z])"));
    QString words = name;
    words.replace(wordStart, QStringLiteral("\\1 \\2"));
    return words.toLower();
}

TDeviceAttribute Identity(const char *name, TDeviceAttribute::TType type,
                          TDeviceAttribute::TSource source, const char *description)
{
    // Label is the name unchanged. The format is "%s" for strings and "%d" for every other type.
    TDeviceAttribute a;
    a.Name = name;
    a.Label = name;
    a.Type = type;
    a.Source = source;
    a.Description = description;
    a.Format = type == TDeviceAttribute::String ? "%s" : "%d";
    return a;
}

TDeviceAttribute FromRow(const TNamedSetting &setting, int channels, const TTimingLimits &limits)
{
    const TSettingRow &row = setting.Row();
    const int number = setting.Number;
    TDeviceAttribute a;
    a.SettingIndex = setting.Index;
    a.Number = number;
    a.Writable = true;
    const bool channel = row.Scope == TSettingScope::Channel;
    a.Name = Std(setting.Name);
    // A channel row named "Delay" with number 3 is labelled "Ch3 delay"; other scopes use the
    // setting's name.
    a.Label = channel ? Std(QStringLiteral("Ch%1 %2").arg(number).arg(Words(row.Name))) : a.Name;
    // A channel's description starts "Channel 3's ", a system one "The system's ", and an input
    // one with no owner at all.
    const QString owner = channel ? QStringLiteral("Channel %1's ").arg(number)
                                  : row.Scope == TSettingScope::Input ? QString()
                                                                      : QStringLiteral("The system's ");
    QString description = owner + Words(row.Name);
    // Only the owner-less input description needs its first letter raised.
    if (!channel && row.Scope == TSettingScope::Input)
        description[0] = description[0].toUpper();
    // The description ends with the command that sets the value: the head for this row and number,
    // followed by the mnemonic.
    description += QStringLiteral(", set with \"%1%2\"").arg(SettingHead(row, number), row.Mnemonic);
    const InstrumentSession::TSettingRange range = InstrumentSession::SettingRange(row, limits, channels);
    switch (row.Kind) {
    case TSettingKind::Time:
    case TSettingKind::Volts:
        a.Type = TDeviceAttribute::Double;
        a.Unit = Std(row.Unit);
        a.StandardUnit = "1";
        // With Decimals 3 the format is "%.3f".
        a.Format = Std(QStringLiteral("%.%1f").arg(row.Decimals));
        a.Min = LimitText(range.Min);
        a.Max = LimitText(range.Max);
        // A step is added to the description only when positive, shown to six significant digits.
        if (range.Step > 0)
            description += QStringLiteral("; a multiple of %1 s").arg(range.Step, 0, 'g', 6);
        break;
    case TSettingKind::Count:
        a.Type = TDeviceAttribute::Long64;
        a.Format = "%d";
        a.Min = LimitText(range.Min);
        a.Max = LimitText(range.Max);
        break;
    case TSettingKind::Mask:
        a.Type = TDeviceAttribute::Long;
        a.Format = "%d";
        a.Min = LimitText(range.Min);
        a.Max = LimitText(range.Max);
        description += QStringLiteral("; bit i for multiplexer item i");
        break;
    // Enum attributes get their labels from the row and have no limits; their values are checked
    // against the label count when read.
    case TSettingKind::Token:
        a.Type = TDeviceAttribute::Enum;
        for (const QString &label : row.Labels)
            a.EnumLabels.push_back(Std(label));
        break;
    case TSettingKind::Switch:
        a.Type = TDeviceAttribute::Boolean;
        break;
    }
    a.Description = Std(description);
    return a;
}
} // namespace

std::vector<TDeviceAttribute> DeviceAttributeList(int channelCount, const TTimingLimits &limits)
{
    // The count is clamped to 1..MaxChannels, so 0 or a negative count gives one channel.
    const int channels = qBound(1, channelCount, int(MaxChannels));
    using A = TDeviceAttribute;
    std::vector<A> list{
        Identity("Model", A::String, A::Model, "The instrument's model, as it identifies itself"),
        Identity("SerialNumber", A::Long, A::SerialNumber, "The instrument's serial number"),
        Identity("Badge", A::String, A::Badge, "The badge the instrument carries"),
        Identity("FirmwareVersion", A::String, A::FirmwareVersion, "The firmware's version"),
        Identity("FpgaVersion", A::String, A::FpgaVersion, "The FPGA's version"),
        Identity("ChannelCount", A::Long, A::ChannelCount, "The model's output channels"),
    };
    // The run state is the device's state, set with Start and Stop: it has no name. The
    // system and input settings come first, then the channels'.
    bool channelsBegun = false;
    for (const TNamedSetting &setting : NamedSettings(channels)) {
        // The first setting with a positive Number starts the channels, so LastResult is added
        // exactly once, just before it.
        if (!channelsBegun && setting.Number > 0) {
            channelsBegun = true;
            list.push_back(Identity("LastResult", A::String, A::LastResult,
                                    "The outcome of the last LoadSettings, SaveSettings, "
                                    "Refresh or RecallBin, with the differences the "
                                    "read-back found"));
        }
        list.push_back(FromRow(setting, channels, limits));
        if (setting.Name == QLatin1String("CounterSource")) {
            A shots = Identity("ShotCount", A::Long64, A::ShotCount,
                               "The instrument's shot count, read by the status poll");
            list.push_back(shots);
        }
    }
    return list;
}

std::vector<TDeviceAttribute> DeviceAttributeList(const std::string &model)
{
    // Uses default timing limits; the channel count comes from the model name.
    if (model.empty())
        return {};
    return DeviceAttributeList(ModelChannelCount(QString::fromStdString(model)));
}

TDeviceValue DeviceAttributeValue(const InstrumentSession &session, const TDeviceAttribute &a)
{
    TDeviceValue v;
    // Valid stays true for identity sources and is cleared only for LastResult or an unknown
    // setting.
    v.Valid = true;
    const TIdentityRecord &id = session.Identity();
    switch (a.Source) {
    case TDeviceAttribute::Model:
        v.Text = Std(id.ModelNumber);
        return v;
    case TDeviceAttribute::SerialNumber:
        v.Number = id.SerialNumber;
        return v;
    case TDeviceAttribute::Badge:
        // The badge is read from the identity's Company field.
        v.Text = Std(id.Company);
        return v;
    case TDeviceAttribute::FirmwareVersion:
        v.Text = Std(id.FirmwareVersion);
        return v;
    case TDeviceAttribute::FpgaVersion:
        v.Text = Std(id.FPGAVersion);
        return v;
    case TDeviceAttribute::ChannelCount:
        v.Number = session.ChannelCount();
        return v;
    case TDeviceAttribute::ShotCount:
        v.Whole = session.WholeShotCount();
        return v;
    case TDeviceAttribute::LastResult: // the device's, not the session's
        v.Valid = false;
        return v;
    case TDeviceAttribute::Setting:
        break;
    }
    const TSettingRow &row = SettingTable().at(a.SettingIndex);
    const std::optional<double> value = session.SettingValue(row, a.Number);
    // A setting the latest read-back did not reach holds a placeholder, not a value.
    if (!value || !session.SettingKnown(row, a.Number) || (a.Type == TDeviceAttribute::Enum &&
                   (*value < 0 || *value >= double(a.EnumLabels.size())))) {
        v.Valid = false;
        return v;
    }
    v.Number = *value;
    // Both forms are set. llround rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
    v.Whole = std::llround(*value);
    return v;
}

#include "tango/KT7310.h"

#include "protocol/ModelTable.h"
#include "tango/DeviceAttributes.h"
#include "tango/HostRights.h"
#include "tango/KT7310Class.h"
#include "tango/PortProperty.h"
#include "tango/SettingsFolder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace KT7310_ns {

// Tango keeps the attributes a device adds in its class as well (with the class's device
// list, which its removal reads), and the properties a device sets in one database object
// for the whole server; Tango's own serialisation keeps only one device's requests apart.
// The devices' event threads, which add and remove outside it, therefore take turns
// there, and so do the class's device factory and a device's Init. Whoever holds a
// device's monitor as well takes it first, and nobody waits for a monitor with the turn
// held: a device whose request runs long then holds up only its own pushes.
std::mutex &KT7310::SharedTangoState()
{
    static std::mutex mutex;
    return mutex;
}

namespace {
Tango::DevState TangoState(TDeviceState state)
{
    switch (state) {
    case TDeviceState::Init:
        return Tango::INIT;
    case TDeviceState::On:
        return Tango::ON;
    case TDeviceState::Running:
        return Tango::RUNNING;
    case TDeviceState::Moving:
        return Tango::MOVING;
    case TDeviceState::Fault:
        break;
    }
    return Tango::FAULT;
}
} // namespace

KT7310::KT7310(Tango::DeviceClass *deviceClass, const char *name)
    : Tango::Device_5Impl(deviceClass, name,
                          "A multi-channel digital delay and pulse generator of the 7310 family, "
                          "on a serial port or a serial device server")
{
    init_device();
}

KT7310::~KT7310()
{
    delete_device();
}

TDeviceOptions KT7310::ReadProperties(std::string &model)
{
    TDeviceOptions options;
    options.Name = get_name();
    // In the order of the class's list: Port, Baud, PollPeriod, RetryPeriod,
    // SettingsFolder, ServiceCommands, Model, LastModel, SettingsMaxFiles,
    // SettingsMaxBytes. The device's own value, else the class's.
    Tango::DbData data, defaults;
    for (const KT7310Class::TProperty &p : KT7310Class::Properties()) {
        data.push_back(Tango::DbDatum(p.Name));
        defaults.push_back(Tango::DbDatum(p.Name));
    }
    if (Tango::Util::instance()->_UseDb) {
        get_db_device()->get_property(data);
        get_device_class()->get_db_class()->get_property(defaults);
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i].is_empty() && !defaults[i].is_empty() && data[i].name != "LastModel")
                data[i] = defaults[i];
        }
    }
    options.Server = Tango::Util::instance()->get_ds_name();
    std::string port;
    if (!data[0].is_empty() && (data[0] >> port))
        PortProperty::Read(port, options);
    int *targets[] = {nullptr, &options.Baud, &options.PollPeriodMs, &options.RetryPeriodMs};
    for (std::size_t i = 1; i < std::size(targets); ++i) {
        Tango::DevLong value = 0;
        if (!data[i].is_empty() && (data[i] >> value) && value > 0)
            *targets[i] = int(value);
    }
    std::string folder;
    if (!data[4].is_empty())
        data[4] >> folder;
    options.SettingsFolder = folder.empty() ? SettingsFolder::DefaultFolder(get_name()).toStdString()
                                            : folder;
    // Any client may set a property: what the server's host allows bounds it.
    if (!SettingsFolder::InsideRoot(QString::fromStdString(options.SettingsFolder)) &&
        options.ConfigError.empty())
        options.ConfigError = "SettingsFolder property: \"" + folder +
                              "\" lies outside the settings root that the server's host allows "
                              "(its option --settings-root or KT7310_SETTINGS_ROOT); no settings "
                              "file is read or written there.";
    bool service = false;
    if (!data[5].is_empty() && (data[5] >> service) && service) {
        options.ServiceCommands = HostRights::ServiceCommandsAllowed();
        if (!options.ServiceCommands)
            WARN_STREAM << "ServiceCommands is true, but the server's host does not allow service "
                           "commands (--allow-service-commands, KT7310_SERVICE_COMMANDS): they are "
                           "refused." << ENDLOG;
    }
    const std::pair<long long *, long long> limits[] = {
        {&options.SettingsMaxFiles, HostRights::MaxFiles()},
        {&options.SettingsMaxBytes, HostRights::MaxBytes()}};
    for (std::size_t i = 0; i < std::size(limits); ++i) {
        Tango::DevLong64 value = 0;
        *limits[i].first = limits[i].second;
        if (!data[8 + i].is_empty() && (data[8 + i] >> value) && value > 0)
            *limits[i].first = std::min<long long>(value, limits[i].second);
    }
    // The model whose attributes are made now: the one named, or else the one last found.
    model.clear();
    FLastModel.clear();
    if (!data[7].is_empty())
        data[7] >> FLastModel;
    if (!data[6].is_empty())
        data[6] >> model;
    if (!model.empty() && !ModelNames().contains(QString::fromStdString(model)) &&
        options.ConfigError.empty())
        options.ConfigError = "Model property: \"" + model + "\" is none of the models known: " +
                              ModelNames().join(QStringLiteral(", ")).toStdString() + ".";
    if (model.empty())
        model = FLastModel;
    return options;
}

void KT7310::init_device()
{
    set_state(Tango::INIT);
    set_status("Looking for the instrument.");
    for (const char *name : {"State", "Status"}) {
        set_change_event(name, true, false);
        set_archive_event(name, true, false);
    }
    FClosing = false;
    std::string model;
    TDeviceOptions options = ReadProperties(model);
    options.LastResult = FCarriedResult;
    FLink = std::make_unique<DeviceLink>(options, DeviceAttributeList(model));
    FApplied = 0;
    FValuesValid = false;
    FStatePushed = false; // INIT meanwhile: the state as found next is pushed
    // As stored, before the server's start drops what names an attribute still to come.
    FStoredPolling = get_polled_attr();
    // Tango removes an attribute only from a device it knows: one being made (the class
    // has yet to list it) is begun by the class's device factory.
    const std::vector<Tango::DeviceImpl *> &devices = get_device_class()->get_device_list();
    if (std::find(devices.begin(), devices.end(), this) != devices.end())
        Begin();
}

void KT7310::Begin()
{
    {
        // This device first, then the shared turn (the order every holder of both keeps).
        Tango::AutoTangoMonitor sync(this);
        const std::lock_guard<std::mutex> shared(SharedTangoState());
        unsigned generation = 0;
        const std::vector<TDeviceAttribute> list = FLink->Snapshot().Attributes(&generation);
        ApplyAttributes(list);
        FApplied = generation;
    }
    // The events once the attributes are there: the event thread changes the list only
    // on a device its class knows.
    FEvents = std::thread([this] { PushChanges(); });
    FLink->Start();
}

void KT7310::delete_device()
{
    if (!FLink)
        return;
    FClosing = true;
    FLink->Snapshot().Close();
    if (FEvents.joinable())
        FEvents.join();
    // The attributes stay: an Init keeps them (their subscribers and polling with them),
    // and the device's end takes them with it. So does LastResult's text.
    FCarriedResult = FLink->Close();
    FLink.reset();
}

bool KT7310::ValuesValid() const
{
    const TDeviceState state = FLink->Snapshot().State();
    return (state == TDeviceState::On || state == TDeviceState::Running ||
            state == TDeviceState::Moving) &&
           FLink->Snapshot().AttributesGeneration() == FApplied;
}

namespace {
// The state the device shows: connected, but with the attributes of another channel count
// still to be made, it is INIT until they are.
Tango::DevState ShownState(DeviceSnapshot &snapshot, unsigned applied)
{
    const TDeviceState state = snapshot.State();
    if ((state == TDeviceState::On || state == TDeviceState::Running ||
         state == TDeviceState::Moving) &&
        snapshot.AttributesGeneration() != applied)
        return Tango::INIT;
    return TangoState(state);
}
} // namespace

Tango::DevState KT7310::dev_state()
{
    const Tango::DevState state = ShownState(FLink->Snapshot(), FApplied);
    set_state(state);
    // ON becomes ALARM while an attribute with alarm limits (a facility's) is beyond them.
    if (state == Tango::ON)
        return Tango::Device_5Impl::dev_state();
    return state;
}

Tango::ConstDevString KT7310::dev_status()
{
    // The state as of now (the event thread may have set it since the last state()).
    const Tango::DevState state = dev_state();
    FStatus = FLink->Snapshot().Status();
    set_status(FStatus);
    if (state == Tango::ALARM)
        return Tango::Device_5Impl::dev_status(); // with the attributes in alarm
    return FStatus.c_str();
}

void KT7310::Check(const TDeviceResult &result, const std::string &what, const char *origin)
{
    if (result.Ok) {
        INFO_STREAM << what << (result.Text.empty() ? std::string() : ": " + result.Text) << ENDLOG;
        return;
    }
    WARN_STREAM << what << " refused (" << result.Reason << "): " << result.Text << ENDLOG;
    Tango::Except::throw_exception(result.Reason, result.Text, origin);
}
TDeviceResult KT7310::Unserialized(const std::function<TDeviceResult()> &request)
{
    // Tango holds the monitor around the whole request, once or more on this thread.
    Tango::TangoMonitor &monitor = get_dev_monitor();
    omni_thread *self = omni_thread::self();
    const long held =
        self && monitor.get_locking_thread_id() == self->id() ? monitor.get_locking_ctr() : 0;
    for (long i = 0; i < held; ++i)
        monitor.rel_monitor();
    const TDeviceResult result = request();
    // Tango's own code goes on with this device once this returns: the monitor is taken
    // again however long another request holds it (its wait times out every few seconds).
    for (long i = 0; i < held;) {
        try {
            monitor.get_monitor();
            ++i;
        } catch (const Tango::DevFailed &) {
        }
    }
    return result;
}

// The event thread. Tango's device monitor keeps the pushes apart from the requests;
// a batch that cannot get it in time (a long request holds it) is kept and pushed once
// it can, so that no change is lost.
void KT7310::PushChanges()
{
    omni_thread::create_dummy(); // the monitor knows omniORB's threads only
    bool attributes = false;
    bool state = false;
    std::set<std::string> values;
    for (;;) {
        const bool pending = attributes || state || !values.empty();
        TDeviceChanges changes = FLink->Snapshot().WaitChanges(pending ? 50 : 500);
        if (changes.Closed || FClosing)
            break;
        attributes |= changes.Attributes;
        state |= changes.State;
        values.insert(changes.Values.begin(), changes.Values.end());
        if (!attributes && !state && values.empty())
            continue;
        try {
            // This device's monitor only: a push waits for this device's requests, never
            // for another device (the shared turn is taken below for the list and the
            // database, and never held while waiting for a monitor, so that one device's
            // long request holds up no other device's events nor the server's start).
            Tango::AutoTangoMonitor sync(this);
            if (FClosing)
                break;
            // A list changed before the server's start is over waits for it (the start
            // reads every device's list unlocked); the device stays INIT meanwhile.
            if (attributes && KT7310Class::Started()) {
                const std::lock_guard<std::mutex> shared(SharedTangoState());
                unsigned generation = 0;
                const std::vector<TDeviceAttribute> list = FLink->Snapshot().Attributes(&generation);
                if (generation != FApplied) {
                    ApplyAttributes(list);
                    FApplied = generation;
                    state = true; // INIT until now
                }
                attributes = false;
            }
            if (state) {
                KeepModel();
                state = false;
            }
            const bool valid = ValuesValid();
            if (valid != FValuesValid) {
                // Found, lost, or another list: every value is new to the subscribers.
                FValuesValid = valid;
                for (const auto &[name, attribute] : FAttributes)
                    values.insert(name);
            }
            for (const std::string &name : values) {
                const auto found = FAttributes.find(name);
                TDeviceValue value;
                if (found == FAttributes.end() ||
                    !FLink->Snapshot().Find(name, nullptr, &value))
                    continue;
                try {
                    KT7310Attribute::Push(*this, found->second, value,
                                          valid || found->second.Source == TDeviceAttribute::LastResult,
                                          Buffer(name));
                } catch (const Tango::DevFailed &) {
                    // Nobody subscribed, or the attribute is on its way out: nothing to push.
                }
            }
            values.clear();
            // After the values: a value beyond an alarm limit turns ON into ALARM.
            PushState();
        } catch (const Tango::DevFailed &) {
            // The monitor was not free in time: try again with the batch kept.
        }
    }
    omni_thread::release_dummy();
}

namespace {
// The attributes as the class makes them: what every model shares, with the limits of the
// largest model. Tango keeps one such object per name for all the devices of the class,
// and a device's own limits go on top (EnsureLimits).
const TDeviceAttribute &ClassAttribute(const TDeviceAttribute &a)
{
    static const std::map<std::string, TDeviceAttribute> attributes = [] {
        std::map<std::string, TDeviceAttribute> map;
        for (const TDeviceAttribute &c : DeviceAttributeList(MaxChannels))
            map[c.Name] = c;
        return map;
    }();
    const auto found = attributes.find(a.Name);
    return found == attributes.end() ? a : found->second;
}

// Every limit some model gives an attribute: a limit the device itself set for the
// model it had before. Any other one is the facility's.
struct TModelLimits
{
    std::set<double> Min, Max;
};

double Number(const std::string &text)
{
    return std::strtod(text.c_str(), nullptr);
}

const TModelLimits &ModelLimits(const std::string &name)
{
    static const std::map<std::string, TModelLimits> limits = [] {
        std::map<std::string, TModelLimits> map;
        for (const QString &model : ModelNames()) {
            for (const TDeviceAttribute &a : DeviceAttributeList(model.toStdString())) {
                if (!a.Min.empty())
                    map[a.Name].Min.insert(Number(a.Min));
                if (!a.Max.empty())
                    map[a.Name].Max.insert(Number(a.Max));
            }
        }
        return map;
    }();
    static const TModelLimits none;
    const auto found = limits.find(name);
    return found == limits.end() ? none : found->second;
}

// Limits as Tango gives them back: in its own format, so compared with a margin.
bool Same(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool Among(const std::set<double> &values, double v)
{
    return std::any_of(values.begin(), values.end(), [v](double x) { return Same(x, v); });
}

// The limit a property holds, if one is set.
template <typename T>
std::optional<double> Limit(Tango::AttrProp<T> &property)
{
    const std::string text = property.get_str();
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        return std::nullopt; // "Not specified"
    return value;
}

// The instrument's limit on this device's attribute, unless a narrower one is set that no
// model gives (a facility's, kept as it is: Tango refuses a write beyond it). Tango keeps
// limits set at run time in the database: they are set only where they differ, so that an
// unchanged model writes nothing there.
template <typename T>
void EnsureLimits(Tango::Attribute &attribute, const TDeviceAttribute &a)
{
    Tango::MultiAttrProp<T> properties;
    attribute.get_properties(properties);
    const TModelLimits &own = ModelLimits(a.Name);
    bool changed = false;
    const auto ensure = [&changed](Tango::AttrProp<T> &property, const std::string &wanted,
                                   const std::set<double> &models, bool lower) {
        if (wanted.empty())
            return;
        const double bound = Number(wanted);
        const std::optional<double> now = Limit(property);
        if (now && (Same(*now, bound) ||
                    (!Among(models, *now) && (lower ? *now > bound : *now < bound))))
            return;
        property = T(bound);
        changed = true;
    };
    ensure(properties.min_value, a.Min, own.Min, true);
    ensure(properties.max_value, a.Max, own.Max, false);
    if (changed)
        attribute.set_properties(properties);
}
} // namespace

// The attribute list of the model expected or connected: attributes the model lacks go,
// new ones come, and each gets this model's limits. Unchanged ones stay, and so do their
// subscribers and their polling.
void KT7310::ApplyAttributes(const std::vector<TDeviceAttribute> &list)
{
    std::set<std::string> wanted;
    for (const TDeviceAttribute &a : list)
        wanted.insert(a.Name);
    // What Tango holds for this device: the attributes of an earlier Init, and those
    // other devices of the class added before this one was made (Tango gives a new
    // device every attribute its class knows).
    std::set<std::string> present;
    for (Tango::Attribute *attribute : get_device_attr()->get_attribute_list()) {
        const std::string &name = attribute->get_name();
        if (name != "State" && name != "Status")
            present.insert(name);
    }
    for (const std::string &name : present) {
        if (!wanted.count(name))
            RemoveAttribute(name);
    }
    FAttributes.clear();
    std::set<std::string> added;
    for (const TDeviceAttribute &a : list) {
        if (!present.count(a.Name)) {
            add_attribute(new KT7310Attribute(ClassAttribute(a))); // Tango owns it from here on
            added.insert(a.Name);
        }
        FAttributes[a.Name] = a;
        FBuffers[a.Name];
        EnsureLimits(a);
    }
    StartStoredPolling(added);
}

namespace {
std::string Lower(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}
} // namespace

// Tango starts the polling stored for a device (its polled_attr property) at the server's
// start, for the attributes there by then, and drops the others from the database. An
// attribute made later, when the instrument is found, gets back what was stored for it
// when the device was made, in the database too.
void KT7310::StartStoredPolling(const std::set<std::string> &added)
{
    // The start to come, or a restart by the admin device, polls what is there itself.
    if (added.empty() || !KT7310Class::Started() ||
        Tango::Util::instance()->is_device_restarting(get_name()))
        return;
    std::map<std::string, std::string> lower; // Tango stores a name in lower case
    for (const std::string &name : added)
        lower[Lower(name)] = name;
    for (std::size_t i = 0; i + 1 < FStoredPolling.size(); i += 2) {
        const auto found = lower.find(Lower(FStoredPolling[i]));
        const int period = std::atoi(FStoredPolling[i + 1].c_str());
        if (found == lower.end() || period <= 0 || is_attribute_polled(found->second))
            continue;
        Tango::DevVarLongStringArray request;
        request.lvalue.length(1);
        request.lvalue[0] = period;
        request.svalue.length(3);
        request.svalue[0] = Tango::string_dup(get_name().c_str());
        request.svalue[1] = Tango::string_dup("attribute");
        request.svalue[2] = Tango::string_dup(found->second.c_str());
        try {
            Tango::DServer *admin = Tango::Util::instance()->get_dserver_device();
            admin->add_obj_polling(&request, Tango::Util::_UseDb);
        } catch (const Tango::DevFailed &e) {
            WARN_STREAM << "The polling stored for " << found->second
                        << " did not start: " << e.errors[0].desc.in() << ENDLOG;
        }
    }
}

void KT7310::RemoveAttribute(const std::string &name)
{
    // Tango deletes the class's object once no other device has the attribute; what is
    // stored of it in the database (polling, limits) stays.
    std::string n = name;
    remove_attribute(n, true, false);
}

void KT7310::EnsureLimits(const TDeviceAttribute &a)
{
    Tango::Attribute &attribute = get_device_attr()->get_attr_by_name(a.Name.c_str());
    switch (a.Type) {
    case TDeviceAttribute::Double:
        KT7310_ns::EnsureLimits<Tango::DevDouble>(attribute, a);
        break;
    case TDeviceAttribute::Long:
        KT7310_ns::EnsureLimits<Tango::DevLong>(attribute, a);
        break;
    case TDeviceAttribute::Long64:
        KT7310_ns::EnsureLimits<Tango::DevLong64>(attribute, a);
        break;
    default:
        break;
    }
}

void KT7310::PushState()
{
    // ALARM included: the attributes' alarm limits are checked here as for a client's read.
    Tango::DevState state = Tango::UNKNOWN;
    try {
        state = dev_state();
    } catch (const Tango::DevFailed &) {
        state = ShownState(FLink->Snapshot(), FApplied);
        set_state(state);
    }
    FStatus = FLink->Snapshot().Status();
    set_status(FStatus);
    const bool stateChanged = state != FPushedState || !FStatePushed;
    if (!stateChanged && FStatus == FPushedStatus)
        return;
    // Connects and losses in Tango's log; every change of the status at DEBUG.
    if (state != FLogged && state == Tango::FAULT) {
        ERROR_STREAM << FStatus << ENDLOG;
    } else if (state != FLogged && (state == Tango::ON || state == Tango::RUNNING)) {
        INFO_STREAM << FStatus << ENDLOG;
    } else {
        DEBUG_STREAM << Tango::DevStateName[state] << ": " << FStatus << ENDLOG;
    }
    FLogged = state;
    // Pushed for the archiver as well: it needs no polling. State only when it changes
    // (progress of work under way changes Status alone).
    if (stateChanged) {
        push_change_event("State");
        push_archive_event("State");
        FPushedState = state;
        FStatePushed = true;
    }
    push_change_event("Status");
    push_archive_event("Status");
    FPushedStatus = FStatus;
}

// The model found is kept in the device's own property, so that the next start makes the
// attributes before the instrument answers.
void KT7310::KeepModel()
{
    TDeviceValue model;
    if (!Tango::Util::_UseDb || !ValuesValid() || !FLink->Snapshot().Find("Model", nullptr, &model) ||
        !model.Valid || model.Text.empty() || model.Text == FLastModel)
        return;
    Tango::DbData data;
    data.push_back(Tango::DbDatum("LastModel"));
    data[0] << model.Text;
    const std::lock_guard<std::mutex> shared(SharedTangoState());
    try {
        get_db_device()->put_property(data);
        FLastModel = model.Text;
    } catch (const Tango::DevFailed &) {
        // The database is away: kept at the next state change.
    }
}

} // namespace KT7310_ns


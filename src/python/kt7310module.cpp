// The Python module kt7310: a script's connection to the instrument (ScriptLink), its
// settings by the names kt7310 and the device server use, and one exception per way a
// request can fail. help(kt7310) is its reference.

// Python's headers first: Qt's "slots" is a field name in them.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "python/ScriptLink.h"

#include "protocol/ModelTable.h"
#include "protocol/SettingNames.h"
#include "protocol/SettingTable.h"

#include <cmath>
#include <memory>

namespace py = pybind11;

namespace {

// The exception classes, made once when the module is imported.
struct TErrors
{
    // Plain handles filled once by the module's init before any class is registered; Raise and
    // Check read them, so no request can fail before they are set. A single global serves every
    // Generator in the process.
    py::handle Error, OffGrid, OutOfRange, NotAvailable, NotRead, InstrumentRefused, NotFound,
        PortBusy, Timeout, LinkLost;
};
// The one shared set of exception classes. Check maps each failed TScriptResult kind onto one of
// these handles.
TErrors Errors;

// The dotted name "kt7310.Name" makes Python give the class the module kt7310 as its __module__,
// so tracebacks print kt7310.OffGrid. If creation fails, Python's error is already pending, and
// error_already_set passes it on. The class is then added to the module under its short name.
py::handle NewError(py::module_ &m, const char *name, py::handle base, const char *doc)
{
    const std::string full = std::string("kt7310.") + name;
    PyObject *type = PyErr_NewExceptionWithDoc(full.c_str(), doc, base.ptr(), nullptr);
    if (!type)
        throw py::error_already_set();
    m.add_object(name, py::handle(type));
    return type;
}

// Calls the class with the text, so str(e) is that sentence. Only InstrumentRefused also gets the
// instrument's reply as .reply. Setting the instance as the pending error and throwing
// error_already_set lets pybind11 hand it to Python unchanged. [[noreturn]] is why Check's cases
// need no break after a Raise.
[[noreturn]] void Raise(py::handle type, const QString &text, const QString &reply = QString())
{
    py::object error = py::reinterpret_borrow<py::object>(type)(text.toStdString());
    if (type.is(Errors.InstrumentRefused))
        error.attr("reply") = reply.toStdString();
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

// A failed result as its exception. A name the model lacks is a KeyError for an item,
// an AttributeError for an attribute.
void Check(const TScriptResult &r, bool asAttribute = false)
{
    // Each case either returns or throws. NotSent and LinkLost both surface as LinkLost. Failed,
    // and any kind not listed, falls through to the base Error after the switch.
    switch (r.Kind) {
    case TScriptResult::Ok:
        return;
    // An AttributeError for g.x keeps hasattr() and getattr(g, "x", default) working. A KeyError
    // for g["x"] matches what Python code expects of a mapping.
    case TScriptResult::NoSuchSetting:
        if (asAttribute)
            throw py::attribute_error(r.Text.toStdString());
        throw py::key_error(r.Text.toStdString());
    case TScriptResult::OffGrid:
        Raise(Errors.OffGrid, r.Text);
    case TScriptResult::OutOfRange:
        Raise(Errors.OutOfRange, r.Text);
    case TScriptResult::NotAvailable:
        Raise(Errors.NotAvailable, r.Text);
    case TScriptResult::NotRead:
        Raise(Errors.NotRead, r.Text);
    case TScriptResult::Refused:
        Raise(Errors.InstrumentRefused, r.Text, r.Reply);
    case TScriptResult::NotFound:
        Raise(Errors.NotFound, r.Text);
    case TScriptResult::PortBusy:
        Raise(Errors.PortBusy, r.Text);
    case TScriptResult::Timeout:
        Raise(Errors.Timeout, r.Text);
    case TScriptResult::NotSent:
    case TScriptResult::LinkLost:
        Raise(Errors.LinkLost, r.Text);
    case TScriptResult::Failed:
        break;
    }
    Raise(Errors.Error, r.Text);
}

// Folds a name or label for comparison: "Output Mode", "output_mode" and "OUTPUT MODE" all become
// "outputmode". Blanks are collapsed, then removed along with underscores, then the text is
// lowercased.
QString Squeezed(const QString &text)
{
    QString s = text.simplified();
    s.remove(u' ');
    s.remove(u'_');
    return s.toLower();
}

// Builds the choice list of an error message: ["Single", "Burst"] becomes "Single" and "Burst" in
// quotes, which the caller joins with ", ".
QStringList Quoted(const QStringList &labels)
{
    QStringList quoted;
    for (const QString &label : labels)
        quoted << u'"' + label + u'"';
    return quoted;
}

// The setting a name stands for on any model; the session judges it against its own.
TNamedSetting Lookup(const QString &name, bool asAttribute)
{
    // Looked up against MaxChannels rather than this instrument's count: a known name passes here,
    // and the session then refuses a channel its model lacks. Check always throws for
    // NoSuchSetting, so the return below is reached only for a known name.
    const TNamedSetting named = FindNamedSetting(name, MaxChannels);
    if (named.Index < 0) {
        TScriptResult r = TScriptResult::Fail(
            TScriptResult::NoSuchSetting,
            QStringLiteral("%1 is no setting of this instrument.").arg(name));
        Check(r, asAttribute);
    }
    return named;
}

// A Python value as the session takes it for row: seconds and volts as numbers, a list's
// item by its label (any case, blanks or not) or its index, on/off as bool, a count or
// mask as a whole number.
double ToValue(const TSettingRow &row, const QString &name, py::handle value)
{
    // Typed to return double so that each case can simply return fail(...). It always throws a
    // TypeError such as "Ch3Delay: give a whole number".
    const auto fail = [&](const QString &what) -> double {
        throw py::type_error(QStringLiteral("%1: %2").arg(name, what).toStdString());
    };
    // A Python bool is an int, so True passes the int_ test. This is why the numeric cases below
    // exclude bool explicitly: g.Ch3Delay = True is refused rather than taken as 1 second.
    const bool isNumber = py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value);
    switch (row.Kind) {
    case TSettingKind::Time:
    case TSettingKind::Volts:
        if (isNumber && !py::isinstance<py::bool_>(value))
            return value.cast<double>();
        return fail(row.Kind == TSettingKind::Time ? QStringLiteral("give seconds, such as 1e-6")
                                                   : QStringLiteral("give volts, such as 3.3"));
    case TSettingKind::Count:
    case TSettingKind::Mask:
        if (isNumber && !py::isinstance<py::bool_>(value)) {
            // A whole float is accepted: 3.0 gives 3, while 2.5 is refused. The range is not
            // checked here; the session judges it.
            const double v = value.cast<double>();
            if (v == std::floor(v))
                return v;
        }
        return fail(QStringLiteral("give a whole number"));
    case TSettingKind::Token:
        // A label matches whatever its spacing, underscores or case: "burst" or "BURST" picks the
        // "Burst" item. The first matching label's position is returned as the item index.
        if (py::isinstance<py::str>(value)) {
            const QString text = QString::fromStdString(value.cast<std::string>());
            for (qsizetype i = 0; i < row.Labels.size(); ++i)
                if (Squeezed(row.Labels.at(i)) == Squeezed(text))
                    return double(i);
        } else if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
            return value.cast<double>(); // the item's index; the session judges its range
        }
        return fail(QStringLiteral("give one of %1, or an index from 0").arg(Quoted(row.Labels).join(u", ")));
    case TSettingKind::Switch:
        // Switches take True/False or the ints 0 and 1; 2 is refused. Text is accepted only as
        // "on" or "off", in any case and with surrounding blanks.
        if (py::isinstance<py::bool_>(value) || py::isinstance<py::int_>(value)) {
            const long long v = value.cast<long long>();
            if (v == 0 || v == 1)
                return double(v);
        } else if (py::isinstance<py::str>(value)) {
            const QString word = QString::fromStdString(value.cast<std::string>()).trimmed().toLower();
            if (word == QLatin1String("on"))
                return 1;
            if (word == QLatin1String("off"))
                return 0;
        }
        return fail(QStringLiteral("give True or False"));
    }
    // Reached only for a row kind the switch does not list.
    return fail(QStringLiteral("no value"));
}

// The state's value as Python gives it: a time or voltage a float, a count or mask an
// int, a list's label, a switch a bool; None for a setting the instrument has not given.
py::object FromValue(const TScriptSetting &s)
{
    // A setting the instrument has not given reads as None rather than as a stale or zero value.
    if (!s.Known)
        return py::none();
    // The row comes from s.Index, so this relies on the session giving a valid row for each
    // setting it returns.
    const TSettingRow &row = SettingTable().at(s.Index);
    switch (row.Kind) {
    case TSettingKind::Time:
    case TSettingKind::Volts:
        return py::float_(s.Value);
    case TSettingKind::Count:
    case TSettingKind::Mask:
        // Counts and masks are held as double; the cast truncates toward zero to give a Python
        // int.
        return py::int_(static_cast<long long>(s.Value));
    case TSettingKind::Token: {
        // An index outside the label list (for example a negative one) reads as None instead of
        // raising.
        const qsizetype item = qsizetype(s.Value);
        // An input clock the list does not offer reads as no item.
        if (item >= 0 && item < row.Labels.size())
            return py::str(row.Labels.at(item).toStdString());
        return py::none();
    }
    case TSettingKind::Switch:
        return py::bool_(s.Value != 0);
    }
    return py::none();
}

// str() of any Python object, carried into a QString through UTF-8.
QString Text(py::handle h)
{
    return QString::fromStdString(py::str(h).cast<std::string>());
}

class Generator;

// One channel's settings by their names without the channel: g.channel[3].delay.
class Channel
{
public:
    // Each channel holds its own share of the link. A Channel kept from g.channel therefore keeps
    // the connection alive even after the Generator object is gone.
    Channel(std::shared_ptr<ScriptLink> link, int number) : FLink(std::move(link)), FNumber(number) {}
    QString Name(const std::string &attribute) const
    {
        // Channel 3 with the attribute "output_mode" gives "Ch3outputmode". The lookup then
        // matches it like any other name.
        return QStringLiteral("Ch%1%2").arg(FNumber).arg(Squeezed(QString::fromStdString(attribute)));
    }
    int Number() const { return FNumber; }
    std::shared_ptr<ScriptLink> Link() const { return FLink; }

private:
    std::shared_ptr<ScriptLink> FLink;
    int FNumber;
};

class Generator
{
public:
    // Link() is const but gives a non-const reference, so the bound lambdas that take a const
    // Generator can still send, close and refresh.
    explicit Generator(std::shared_ptr<ScriptLink> link) : FLink(std::move(link)) {}
    ScriptLink &Link() const { return *FLink; }
    std::shared_ptr<ScriptLink> Shared() const { return FLink; }

private:
    std::shared_ptr<ScriptLink> FLink;
};

// A request made with the interpreter's lock let go, so that other Python threads run
// while the instrument answers.
template <class Call>
TScriptResult Unlocked(Call call)
{
    // The lock is released for the whole call and retaken when release is destroyed, before the
    // result is returned. The call must not touch Python objects, which is why every argument is
    // converted before it is made.
    py::gil_scoped_release release;
    return call();
}

// The lookup only decides whether to raise KeyError or AttributeError before anything is asked.
// The link then gets the name as the script wrote it.
py::object GetSetting(ScriptLink &link, const QString &name, bool asAttribute)
{
    Lookup(name, asAttribute);
    const TScriptResult r = Unlocked([&] { return link.Get(name); });
    Check(r, asAttribute);
    return FromValue(r.Setting);
}

// The value is converted while the lock is still held, and named.Name (the table's spelling)
// appears in type errors. A bad value therefore raises before the instrument is involved.
void SetSetting(ScriptLink &link, const QString &name, py::handle value, bool asAttribute)
{
    const TNamedSetting named = Lookup(name, asAttribute);
    const double v = ToValue(named.Row(), named.Name, value);
    Check(Unlocked([&] { return link.Set(name, v); }), asAttribute);
}

// The keys are the ones find() documents, so identity and find() give dicts of the same shape.
py::dict Identity(const TScriptIdentity &id)
{
    py::dict d;
    d["port"] = id.Port.toStdString();
    d["baud"] = id.Baud;
    d["company"] = id.Company.toStdString();
    d["model"] = id.Model.toStdString();
    d["channels"] = id.Channels;
    d["serial_number"] = id.SerialNumber;
    d["firmware"] = id.Firmware.toStdString();
    d["fpga"] = id.Fpga.toStdString();
    return d;
}

// None becomes empty text, which stands for "no port given, scan". An int such as 3 becomes "3";
// anything else passes through str().
QString PortText(py::handle port)
{
    if (port.is_none())
        return {};
    if (py::isinstance<py::int_>(port))
        return QString::number(port.cast<long long>());
    return Text(port);
}

// None becomes 0, meaning no speed was given; a value that is not an int raises pybind11's cast
// error.
int BaudOf(py::handle baud)
{
    return baud.is_none() ? 0 : baud.cast<int>();
}

// Names starting with an underscore (dunder probes such as __len__ or copy's hooks) raise
// AttributeError at once. They never become instrument requests.
bool IsSettingName(const std::string &name)
{
    return !name.empty() && name[0] != '_';
}

// The outcome of a load.
struct LoadResult
{
    // Plain std types so pybind11 can expose them read-only.
    int Sent = 0;
    int CommandLines = 0;
    std::vector<std::string> Refused;
    std::vector<std::string> Differences;
    std::string Message;
    bool Verified = false;
    // ok needs all three at once: nothing refused, no difference found and every command line
    // sent. For example, 11 of 12 sent is not ok even with no refusals.
    bool Ok() const { return Refused.empty() && Differences.empty() && Sent == CommandLines; }
};

std::vector<std::string> StdList(const QStringList &list)
{
    std::vector<std::string> v;
    for (const QString &s : list)
        v.push_back(s.toStdString());
    return v;
}

} // namespace

// The exception classes are made first, so Errors is filled before any class or function that
// raises them is registered.
PYBIND11_MODULE(kt7310, m)
{
    m.doc() = R"(Scripts and notebooks drive the 7310, 462K and 410 pulse generators.

One connection per object, each with the instrument's session on a thread of its own;
every call returns once the instrument answered (a change once its line was confirmed).

    import kt7310
    with kt7310.open(port="COM3") as g:      # or open() to scan, "tcp://host:4001" ...
        g.PulseMode = "Burst"
        g.Ch3Delay = 1e-6                     # seconds; volts for amplitudes
        g.channel[3].width = 2e-6
        print(g["ch3delay"], g.status()["shot_count"])

Settings go by the names kt7310 and kt7310-tango use ("kt7310 settings" lists them),
in any letter case: times in seconds and voltages in volts (float), counts and masks
(int), lists by label (or index; read back as the label), switches as bool. A setting
the instrument has not given reads None.

Errors are kt7310.Error and its kinds: OffGrid, OutOfRange, NotAvailable, NotRead (the
session's own refusals: nothing was sent), InstrumentRefused (the instrument's reply is
in .reply), NotFound, PortBusy, Timeout, LinkLost. A name no model has is a KeyError
(g["x"]) or an AttributeError (g.x).)";

    // Every kind derives from Error, so except kt7310.Error catches them all. The KeyError and
    // AttributeError for unknown names are not among them.
    py::handle error = NewError(m, "Error", PyExc_Exception, "Every failure of this module.");
    Errors.Error = error;
    Errors.OffGrid = NewError(m, "OffGrid", error,
                              "A time off the instrument's grid: nothing was sent.");
    Errors.OutOfRange = NewError(m, "OutOfRange", error,
                                 "A value outside the setting's range, or a list item or bin the "
                                 "model lacks: nothing was sent.");
    Errors.NotAvailable = NewError(m, "NotAvailable", error,
                                   "A setting its mode disables now (a burst count outside Burst "
                                   "mode): nothing was sent.");
    Errors.NotRead = NewError(m, "NotRead", error,
                              "A setting the latest read-back did not reach: nothing was sent "
                              "(refresh() reads it).");
    Errors.InstrumentRefused = NewError(m, "InstrumentRefused", error,
                                        "The instrument answered the line with something other "
                                        "than OK (its reply in .reply; empty when it did not "
                                        "answer in time). The setting reads as the instrument "
                                        "holds it.");
    Errors.NotFound = NewError(m, "NotFound", error,
                               "No instrument answered where it was looked for; the text says "
                               "where, and why a port could not be opened.");
    Errors.PortBusy = NewError(m, "PortBusy", error, "The port named is held by another program.");
    Errors.Timeout = NewError(m, "Timeout", error,
                              "The instrument did not answer: the connection is given up.");
    Errors.LinkLost = NewError(m, "LinkLost", error,
                               "The port went away, the line was never sent, or the connection "
                               "was closed or given up before.");

    py::class_<LoadResult>(m, "LoadResult", "What a load() came to.")
        .def_readonly("sent", &LoadResult::Sent, "Command lines that left the port.")
        .def_readonly("command_lines", &LoadResult::CommandLines, "Command lines in the file.")
        .def_readonly("refused", &LoadResult::Refused,
                      "The lines the instrument refused, each with its reply.")
        .def_readonly("differences", &LoadResult::Differences,
                      "Where the read-back does not confirm the file (verify=True).")
        .def_readonly("message", &LoadResult::Message, "What the load says of itself.")
        .def_readonly("verified", &LoadResult::Verified, "Whether the read-back was compared.")
        .def_property_readonly("ok", &LoadResult::Ok,
                               "Every line sent and accepted, and the read-back confirms the file.")
        .def("__bool__", &LoadResult::Ok)
        .def("__repr__", [](const LoadResult &r) {
            // For example "<kt7310.LoadResult sent 12 of 12, 0 refused, 0 differences>".
            return "<kt7310.LoadResult sent " + std::to_string(r.Sent) + " of " +
                   std::to_string(r.CommandLines) + ", " + std::to_string(r.Refused.size()) +
                   " refused, " + std::to_string(r.Differences.size()) + " differences>";
        });

    py::class_<Channel>(m, "Channel",
                        "One channel's settings by their names without \"Ch\" and the number: "
                        "g.channel[3].delay is g.Ch3Delay (underscores and case ignored: "
                        "output_mode is OutputMode).")
        .def_property_readonly("number", &Channel::Number, "The channel's number, from 1.")
        .def("__getattr__",
             [](const Channel &c, const std::string &name) {
                 // The name check guards reads only. Python calls __getattr__ only after normal
                 // lookup fails, so number and __repr__ still resolve first.
                 if (!IsSettingName(name))
                     throw py::attribute_error(name);
                 return GetSetting(*c.Link(), c.Name(name), true);
             })
        .def("__setattr__",
             [](const Channel &c, const std::string &name, py::handle value) {
                 // Every assignment on a Channel is taken as a channel setting.
                 SetSetting(*c.Link(), c.Name(name), value, true);
             })
        .def("__repr__", [](const Channel &c) { return "<kt7310.Channel " + std::to_string(c.Number()) + ">"; });

    py::class_<Generator>(m, "Generator", R"(A connection to one instrument (see open()).

Settings as attributes (g.Ch3Delay), items (g["ch3delay"]) and per channel
(g.channel[3].delay). Setting one returns once the instrument confirmed its line.)")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Generator &g, py::args) {
                // Close runs with the lock released like other link calls. Returning false lets an
                // exception raised in the with block propagate.
                py::gil_scoped_release release;
                g.Link().Close();
                return false;
            }, "Closes the connection.")
        .def("close", [](Generator &g) {
                py::gil_scoped_release release;
                g.Link().Close();
            }, "Ends the session and gives the port up. Calls after it raise LinkLost.")
        .def_property_readonly("closed", [](const Generator &g) { return !g.Link().IsOpen(); },
                               "Whether close() was called.")
        .def_property_readonly("model", [](const Generator &g) { return g.Link().Identity().Model.toStdString(); },
                               "The model the instrument names (\"7310-12\").")
        .def_property_readonly("serial_number", [](const Generator &g) { return g.Link().Identity().SerialNumber; },
                               "The instrument's serial number.")
        .def_property_readonly("port", [](const Generator &g) { return g.Link().Identity().Port.toStdString(); },
                               "The port it answered on: \"COM3\", \"tcp://host:4001\".")
        .def_property_readonly("baud", [](const Generator &g) { return g.Link().Identity().Baud; },
                               "The line speed it answered at.")
        .def_property_readonly("channels", [](const Generator &g) { return g.Link().Identity().Channels; },
                               "How many output channels the model has.")
        .def_property_readonly("identity", [](const Generator &g) { return Identity(g.Link().Identity()); },
                               "The identification as find() gives it.")
        .def_property_readonly("channel", [](py::object self) {
                // Indexed from 1, as the instrument numbers its channels.
                py::dict channels;
                // A fresh dict is built on each access, keyed 1 to the model's channel count. For
                // a 4-channel model channel[0] or channel[5] is a KeyError, and each Channel
                // shares this Generator's link.
                const Generator &g = self.cast<const Generator &>();
                for (int n = 1; n <= g.Link().Identity().Channels; ++n)
                    channels[py::int_(n)] = py::cast(Channel(g.Shared(), n));
                return channels;
            }, "The channels by number from 1: g.channel[3].delay.")
        .def("__getattr__", [](const Generator &g, const std::string &name) {
                if (!IsSettingName(name))
                    throw py::attribute_error(name);
                return GetSetting(g.Link(), QString::fromStdString(name), true);
            })
        .def("__setattr__", [](const Generator &g, const std::string &name, py::handle value) {
                // Every attribute assignment goes to the instrument, since the object keeps no
                // Python attributes of its own.
                SetSetting(g.Link(), QString::fromStdString(name), value, true);
            })
        .def("__getitem__", [](const Generator &g, const std::string &name) {
                return GetSetting(g.Link(), QString::fromStdString(name), false);
            })
        .def("__setitem__", [](const Generator &g, const std::string &name, py::handle value) {
                SetSetting(g.Link(), QString::fromStdString(name), value, false);
            })
        .def("__dir__", [](py::object self) {
                // Starts from object's own list (methods, properties), then adds every setting
                // name for this model's channel count, so completion offers g.Ch3Delay.
                py::list names = py::module_::import("builtins").attr("object").attr("__dir__")(self);
                const Generator &g = self.cast<const Generator &>();
                for (const TNamedSetting &n : NamedSettings(g.Link().Identity().Channels))
                    names.append(n.Name.toStdString());
                return names;
            })
        .def("settings", [](const Generator &g) {
                // The session's settings are gathered with the lock released; the dict is built
                // after the lock is retaken.
                const TScriptResult r = Unlocked([&] { return g.Link().Settings(); });
                Check(r);
                py::dict d;
                for (const TScriptSetting &s : r.Settings)
                    d[py::str(s.Name.toStdString())] = FromValue(s);
                return d;
            }, R"(Every setting by name, as the session holds it: a dict ready for json.dump
and for apply().)")
        .def("apply", [](const Generator &g, py::dict values) {
                // The whole dict is converted first, with the lock held. An unknown name or bad
                // value therefore raises before any line is sent. The link receives the pairs in
                // the dict's order and decides the sending order itself.
                QList<QPair<QString, double>> list;
                for (auto [key, value] : values) {
                    if (value.is_none())
                        continue; // a setting the instrument had not given
                    const QString name = Text(key);
                    const TNamedSetting named = Lookup(name, false);
                    list.append({name, ToValue(named.Row(), named.Name, value)});
                }
                // The returned Settings are the ones still differing after the read-back; an empty
                // dict means each value was confirmed.
                const TScriptResult r = Unlocked([&] { return g.Link().Apply(list); });
                Check(r);
                py::dict differences;
                for (const TScriptSetting &s : r.Settings)
                    differences[py::str(s.Name.toStdString())] = FromValue(s);
                return differences;
            }, py::arg("values"), R"(Sets every setting of the dict (as settings() gives it) that
differs from what the instrument holds, in an order its availability rules take: a setting
that depends on a mode while its present mode takes it, then the modes, then the settings
the new modes enable. Then the whole configuration is read back. Returns the settings that
differ from the dict, as the instrument holds them (empty: all confirmed). A refusal
raises, the changes before it made.)")
        .def("start", [](const Generator &g) { Check(Unlocked([&] { return g.Link().Run(true); })); },
             "Starts the output; returns once the instrument confirmed it.")
        .def("stop", [](const Generator &g) { Check(Unlocked([&] { return g.Link().Run(false); })); },
             "Stops the output; returns once the instrument confirmed it.")
        .def("status", [](const Generator &g) {
                // Both values come from a fresh request rather than the session's held state.
                const TScriptResult r = Unlocked([&] { return g.Link().Status(); });
                Check(r);
                py::dict d;
                d["running"] = r.Running;
                d["shot_count"] = r.ShotCount;
                return d;
            }, R"(The run state and the shot count, asked now: {"running": bool,
"shot_count": int} (the instrument's whole 64-bit count).)")
        .def("refresh", [](const Generator &g) { Check(Unlocked([&] { return g.Link().Refresh(); })); },
             "Reads the whole configuration from the instrument again.")
        .def("send", [](const Generator &g, const std::string &line) {
                // The line is converted before the lock is released; on success Text carries the
                // reply.
                const QString l = QString::fromStdString(line);
                const TScriptResult r = Unlocked([&] { return g.Link().Send(l); });
                Check(r);
                return r.Text.toStdString();
            }, py::arg("line"), R"(Sends one line as it is and returns the instrument's reply
("OK", "ERR 3: ..."); a setting it accepts is taken into the session's state.)")
        .def("query", [](const Generator &g, const std::string &line) {
                const QString l = QString::fromStdString(line);
                const TScriptResult r = Unlocked([&] { return g.Link().Query(l); });
                Check(r);
                return r.Text.toStdString();
            }, py::arg("line"), "Asks a query (\"?\" added when missing) and returns the reply.")
        .def("save", [](const Generator &g, py::object path) {
                // os.fspath accepts str or path-like objects, so pathlib paths work.
                const QString p = Text(py::module_::import("os").attr("fspath")(path));
                Check(Unlocked([&] { return g.Link().Save(p); }));
            }, py::arg("path"), "Reads the whole configuration and writes it to a settings file.")
        .def("load", [](const Generator &g, py::object path, bool verify) {
                const QString p = Text(py::module_::import("os").attr("fspath")(path));
                const TScriptResult r = Unlocked([&] { return g.Link().Load(p, verify); });
                // Check raises only for a failed kind. Refused lines and differences travel in the
                // result instead of raising.
                Check(r);
                LoadResult out;
                out.Sent = r.Sent;
                out.CommandLines = r.CommandLines;
                out.Refused = StdList(r.RefusedLines);
                out.Differences = StdList(r.Differences);
                out.Message = r.Text.toStdString();
                out.Verified = r.Verified;
                return out;
            }, py::arg("path"), py::arg("verify") = true, R"(Sends a settings file's command
lines, then reads the configuration back and (verify) compares it with the file. Returns a
LoadResult: lines sent, refused, differences; refusals do not raise.)")
        .def("store", [](const Generator &g, int bin) { Check(Unlocked([&] { return g.Link().Store(bin); })); },
             py::arg("bin"), "Saves the instrument's settings in storage bin n (1 to the channel count).")
        .def("recall", [](const Generator &g, int bin) { Check(Unlocked([&] { return g.Link().Recall(bin); })); },
             py::arg("bin"), "Recalls storage bin n, then reads the whole configuration.")
        .def("__repr__", [](const Generator &g) {
                // .arg with two strings fills %3 and %4 together. For example "<kt7310.Generator
                // 7310-12 serial number 1234 on COM3, closed>" after close().
                const TScriptIdentity &id = g.Link().Identity();
                return QStringLiteral("<kt7310.Generator %1 serial number %2 on %3%4>")
                    .arg(id.Model).arg(id.SerialNumber).arg(id.Port,
                         g.Link().IsOpen() ? QString() : QStringLiteral(", closed"))
                    .toStdString();
            });

    m.def("open", [](py::object port, py::object baud) {
            // Shared, so the Generator and every Channel it hands out use this one link.
            auto link = std::make_shared<ScriptLink>();
            const QString p = PortText(port);
            const int b = BaudOf(baud);
            const TScriptResult r = Unlocked([&] { return link->Open(p, b); });
            // A failure to connect raises here.
            if (!link->IsOpen())
                Check(r);
            Generator g(link);
            // This Check raises a second kind of failure: an instrument was reached but its
            // configuration was not read whole.
            Check(r); // found, but its configuration not read whole
            return g;
        }, py::arg("port") = py::none(), py::arg("baud") = py::none(),
        R"(Connects to the instrument and reads its whole configuration; returns a Generator,
a context manager that closes the connection on exit.

port: 3, "COM3", "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (None: every serial port is
scanned); baud: the line speed (None: 115200 down to 4800 are tried). With both given any
instrument that identifies itself is taken, otherwise only a known model.)");
    m.def("find", [](py::object port, py::object baud) {
            ScriptLink link;
            const QString p = PortText(port);
            const int b = BaudOf(baud);
            // The link lives on this stack frame, so it ends with this call whatever Open did.
            const TScriptResult r = Unlocked([&] {
                TScriptResult x = link.Open(p, b, true);
                return x;
            });
            Check(r);
            py::dict d = Identity(link.Identity());
            // The dict is built while the lock is held; only Close runs without it.
            py::gil_scoped_release release;
            link.Close();
            return d;
        }, py::arg("port") = py::none(), py::arg("baud") = py::none(),
        R"(Looks for the instrument as open() does and returns its identification without
reading its configuration: {"port", "baud", "company", "model", "channels",
"serial_number", "firmware", "fpga"}. Raises NotFound (or PortBusy) when none answers.)");
    // The version comes from the KT7310_VERSION macro set at build time.
    m.attr("__version__") = KT7310_VERSION;
}

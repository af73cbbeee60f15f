/*
 * Turns the kt7310 tool's arguments into a CliArguments record and builds its help text, both
 * driven by one table of subcommands. Parse makes a single pass: the first word that is not an
 * option becomes the command, later ones its operands, and options take their values either inline
 * after "=" or from the next argument. Port and speed then fall back to the KT7310_PORT and
 * KT7310_BAUD environment variables. Last, the operands and options are checked against the
 * command's table entry. Only the first error found is kept. Help and Version skip the command
 * checks.
 */
#include "cli/CliArguments.h"

#include "comm/ComPortDevice.h"
#include "comm/InstrumentScanner.h"

#include <QFileInfo>

namespace {
// One entry per subcommand. Name, Synopsis and Text feed the help output; the remaining fields are
// the operand and option rules that Parse enforces.
struct CommandHelp
{
    const char *Name;
    const char *Synopsis;
    const char *Text;
    bool TakesLines; // one or more LINE operands
    // Used only when TakesLines is false. Zero means the command takes no operand at all.
    int Operands;    // otherwise exactly this many
    // Appears only in the message for a wrong operand count, as in "\"save\" needs exactly one
    // file name."
    const char *Needs; // what they are, when there are any: "exactly one file name"
    // Whether --json is accepted. Parse refuses --json for every entry where this is false.
    bool Json;
};

// clang-format off
const CommandHelp CommandTable[] = {
    {"find", "kt7310 find [--port N] [--baud B] [--json]",
     "Scans the serial ports COM1 to COM100 and the line speeds 115200, 57600, 38400,\n"
     "19200, 9600 and 4800 for an instrument with a known model, as the window does at\n"
     "start, and prints the port, the speed and the instrument's identity.\n",
     false, 0, "", true},
    {"query", "kt7310 query LINE... [--json] [--strict]",
     "Asks each LINE as a query, one transaction each, and prints each reply on its own\n"
     "line. The \"?\" is added as the window adds it (a trailing \"?\" given is not\n"
     "doubled): \"kt7310 query :PULS1:DEL\" sends \":PULS1:DEL?\". With --strict a\n"
     "reply that is the instrument's error (\"ERR ...\") fails the run (exit code 11).\n",
     true, 0, "", true},
    {"send", "kt7310 send LINE... [--strict]",
     "Sends each LINE unchanged as a command, one transaction each, and prints each\n"
     "reply (\"OK\", or the instrument's error) on its own line. The exit code says\n"
     "whether every line was answered, not what the answer was: a script checks the\n"
     "replies (or uses \"load --verify\"). With --strict a reply other than \"OK\"\n"
     "stops the run there (exit code 11): the lines after it are not sent.\n",
     true, 0, "", false},
    {"save", "kt7310 save FILE",
     "Reads the whole configuration and writes the settings file FILE, line for line as\n"
     "the window's \"Save Settings To File\" writes it.\n",
     false, 1, "exactly one file name", false},
    {"load", "kt7310 load FILE [--verify]",
     "Sends the command lines of the settings file FILE, 30 ms apart, as the window's\n"
     "\"Restore Settings From File\" does (lines containing \"//\" are comments), and\n"
     "prints, by line number, every line the instrument answered with an error. With\n"
     "--verify it then reads the configuration back and prints, by line number, every\n"
     "other line of the file the read-back does not confirm: a record field or setting\n"
     "that differs (by channel and field name), and any line that sets nothing the\n"
     "read-back reports. A file without command lines (empty, or only comments), or one\n"
     "larger than 16 MiB, is refused. Ctrl-C stops the load before its next line and\n"
     "says how many lines were sent.\n",
     false, 1, "exactly one file name", false},
    {"run", "kt7310 run",
     "Starts the pulse output (\":PULS0:STAT ON\"). A reply other than \"OK\" is\n"
     "printed and fails the run (exit code 11).\n", false, 0, "", false},
    {"stop", "kt7310 stop",
     "Stops the pulse output (\":PULS0:STAT OFF\"). A reply other than \"OK\" is\n"
     "printed and fails the run (exit code 11).\n", false, 0, "", false},
    {"status", "kt7310 status [--json]",
     "Prints the run state (\"running\" or \"stopped\") and the shot count (its low\n"
     "32 bits, as the window shows it; with --json the whole count); a reply that\n"
     "cannot be read is an error (exit code 8).\n",
     false, 0, "", true},
    {"get", "kt7310 get NAME [--json]",
     "Reads the configuration and prints the setting NAME: seconds for a time, volts for\n"
     "an amplitude or threshold, the label of a list's item, on or off, a count or a\n"
     "multiplexer mask. NAME is the device server's attribute name, in any case:\n"
     "Period, PulseMode, Trigger1Threshold, Ch3Delay ... (\"kt7310 settings\" lists them);\n"
     "ShotCount is the whole shot count. With --json a time or a voltage is always a\n"
     "float (0.0), a count a whole number.\n",
     false, 1, "a setting's name", true},
    {"set", "kt7310 set NAME VALUE",
     "Reads the configuration, then sets NAME to VALUE with the one line the panel would\n"
     "send, or refuses it with nothing sent (exit code 10): a time off the instrument's\n"
     "grid, a value outside the setting's limits, a setting the panel greys out in the\n"
     "present modes. VALUE is in seconds or volts (an amplitude or threshold is rounded\n"
     "to 10 mV, as the panel sends it), a list item's label (\"Burst\", \"single shot\")\n"
     "or its number from 0, on or off, or a whole number. When the instrument answers\n"
     "the line otherwise than \"OK\", its reply is printed (exit code 11).\n",
     false, 2, "a setting's name and a value", false},
    {"settings", "kt7310 settings [--json]",
     "Reads the configuration and lists every setting of the connected model: its name,\n"
     "its value, its unit and limits (a time's grid), or its list's labels.\n",
     false, 0, "", true},
};
// clang-format on

const CommandHelp *FindCommand(const QString &name)
{
    // Linear search on the exact, case-sensitive name. The pointer it returns points into the
    // static table and stays valid for the whole run. An empty or unknown name gives nullptr.
    for (const CommandHelp &c : CommandTable)
        if (name == QLatin1String(c.Name))
            return &c;
    return nullptr;
}

// Appended both to each command's help and to the general help, so both list the same options.
const char *CommonOptions =
    "Options for every subcommand:\n"
    "  --port N   use COMN only (no scan over the ports); also a device path\n"
    "             (/dev/ttyUSB0, or a link to the device of a COM port), tcp://HOST:PORT (a\n"
    "             serial device server passing raw bytes at its own line speed: no\n"
    "             speed is tried) or rfc2217://HOST:PORT (Telnet COM-port control:\n"
    "             the speeds are tried as on a local port)\n"
    "  --baud B   use the line speed B only (no scan over the speeds); with --port,\n"
    "             any instrument that identifies itself is used\n"
    "  --log      write the communication log SystemLogFile_<user>_<start time>.txt in\n"
    "             the working folder, as the window's -log does, the identification\n"
    "             included; an existing file is kept (the log is named ..._2.txt)\n"
    "  --help     this text\n"
    "Ports are numbered as in the window; KT7310_PORT_DIR=DIR makes COMn the file\n"
    "DIR/COMn. KT7310_PORT and KT7310_BAUD give --port and --baud when they are not\n"
    "given. While standard error is a terminal, the port, speed, model and serial\n"
    "number of the instrument that answered are shown there.\n";

// Shared by the per-command help and the general help.
const char *ExitCodes = "Exit codes:\n"
                        "  0  done\n"
                        "  1  another error\n"
                        "  2  bad arguments\n"
                        "  3  no instrument found\n"
                        "  4  time-out: the instrument stopped answering\n"
                        "  5  the serial port was lost\n"
                        "  6  load --verify: the instrument differs from the file\n"
                        "  7  the file cannot be read or written, or has no command line\n"
                        "  8  the instrument's reply could not be read\n"
                        "  9  load: the instrument refused lines of the file\n"
                        "  10  set: the value was refused (nothing sent), or the setting\n"
                        "      is none of the connected model's (get, set)\n"
                        "  11  set, run, stop (send, query with --strict): the instrument\n"
                        "      refused the line (its reply is printed) or did not take it\n"
                        "  Ctrl-C during load: the lines sent are reported, then the program\n"
                        "  ends by the signal (a shell reports 130), so a loop around it stops\n";

// Why a LINE operand cannot go over the wire as given, or nothing. The wire is Latin-1,
// one line per transaction.
QString LineRefused(const QString &line)
{
    // CR and LF are escaped only in the copy shown in messages, so the message stays on one line.
    // The checks below test the line as given.
    QString shown = line;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    if (line.contains(u'\r') || line.contains(u'\n'))
        return QStringLiteral("The line \"%1\" holds a line break; give each line as an "
                              "argument of its own.")
            .arg(shown);
    // Any UTF-16 unit above 0xFF is refused. The code is printed in lower-case hexadecimal, padded
    // to four digits: "€" gives "U+20ac".
    for (const QChar c : line)
        if (c.unicode() > 0xFF)
            return QStringLiteral("The line \"%1\" holds the character U+%2, which the "
                                  "instrument's character set (Latin-1) lacks.")
                .arg(shown)
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    // An empty result means the line may go over the wire as it is.
    return QString();
}

// A device path ("/dev/ttyUSB0", or a link to one) as the COM port it is, as the
// device server's PortPath is read: the name as written first, then where it leads.
bool DevicePort(const QString &path, PortName &port, QString *why)
{
    // The same 1 to 100 range that the help text and the --port error name.
    constexpr int maxCom = 100;
    // First pass: a string comparison only, so a path spelled exactly as COMn's device path maps
    // to n without touching the file system.
    for (int n = 1; n <= maxCom; ++n)
        if (ComPortDevicePath(n) == path) {
            port = PortName::Com(n);
            return true;
        }
    // canonicalFilePath follows links and is empty when nothing exists at the path. That case gets
    // its own message.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) {
        *why = QStringLiteral("the serial device %1 does not exist.").arg(path);
        return false;
    }
    // Second pass: compares resolved targets, so a link or another spelling of the same device
    // still finds its number. A COM device that does not exist resolves to an empty path and can
    // never equal the non-empty real one.
    for (int n = 1; n <= maxCom; ++n)
        if (QFileInfo(ComPortDevicePath(n)).canonicalFilePath() == real) {
            port = PortName::Com(n);
            return true;
        }
    *why = QStringLiteral("%1 is none of the serial ports COM1 to COM%2 (%3 to %4).")
               .arg(path)
               .arg(maxCom)
               .arg(ComPortDevicePath(1), ComPortDevicePath(maxCom));
    return false;
}

bool ReadPort(const QString &text, PortName &port, QString *why)
{
    // A leading slash marks a device path. Anything else, such as a number or a URL form, goes to
    // PortName::Parse.
    if (text.startsWith(u'/'))
        return DevicePort(text, port, why);
    return PortName::Parse(text, port, why);
}

// Parses a whole number within inclusive bounds. "4800" with bounds 1 to 1000000000 gives 4800;
// "4.8k", or any value outside the bounds, gives nullopt.
std::optional<int> Number(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}
} // namespace

QStringList CliArguments::Commands()
{
    // The names come out in table order, the same order the general help lists them.
    QStringList names;
    for (const CommandHelp &c : CommandTable)
        names << QLatin1String(c.Name);
    return names;
}

QString CliArguments::HelpText(const QString &command)
{
    // A name found in the table gets its own help: usage, text, common options and exit codes. An
    // empty or unknown name falls through to the general help.
    if (const CommandHelp *c = FindCommand(command))
        return QStringLiteral("Usage: ") + QLatin1String(c->Synopsis) + QStringLiteral("\n\n") +
               QLatin1String(c->Text) + u'\n' + QLatin1String(CommonOptions) + u'\n' +
               QLatin1String(ExitCodes);
    // The general help lists every synopsis, then the common options plus --version, which the
    // per-command help leaves out.
    QString text = QStringLiteral(
        "Usage: kt7310 COMMAND [ARGUMENTS] [OPTIONS]\n\n"
        "Drives a 7310/462K/410 delay and pulse generator from the shell, with the same\n"
        "discovery, transactions and files as the control panel.\n\nCommands:\n");
    for (const CommandHelp &c : CommandTable)
        text += QStringLiteral("  ") + QLatin1String(c.Synopsis) + u'\n';
    text += QStringLiteral("\n\"kt7310 COMMAND --help\" describes one command.\n\n") +
            QLatin1String(CommonOptions) + QStringLiteral("  --version  the version\n\n") +
            QLatin1String(ExitCodes);
    return text;
}

CliArguments CliArguments::Parse(const QStringList &arguments)
{
    CliArguments a;
    // Only the first error is kept. Parsing still runs to the end, so a later problem never
    // replaces the message about the earliest one.
    auto fail = [&a](const QString &error) {
        if (a.Error.isEmpty())
            a.Error = error;
    };
    bool operandsOnly = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // Only a "--" prefix marks an option, so "-5" or "-x" lands in Command or Operands.
        if (operandsOnly || !arg.startsWith(QLatin1String("--"))) {
            if (a.Command.isEmpty())
                a.Command = arg;
            else
                a.Operands << arg;
            continue;
        }
        // A bare "--" ends option parsing. Every later argument, even one starting with "--",
        // becomes the command or an operand.
        if (arg == QLatin1String("--")) {
            operandsOnly = true; // lines that begin with "--" follow
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = arg.indexOf(u'='); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        // Uses the inline value if there is one. Otherwise it consumes the next argument and
        // advances i, so that argument is not also read as the command or an operand. It returns
        // false when no argument is left.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        // A repeated --port overwrites the earlier one.
        if (name == QLatin1String("--port")) {
            PortName port;
            QString why;
            if (!takeValue())
                fail(QStringLiteral("--port needs a port number from 1 to 100, a device path, "
                                    "tcp://HOST:PORT or rfc2217://HOST:PORT."));
            else if (!ReadPort(value, port, &why))
                fail(QStringLiteral("--port: %1").arg(why));
            else
                a.Port = port;
        } else if (name == QLatin1String("--baud")) {
            // The accepted speeds are exactly the scan list. Number's wide bounds only filter out
            // text that is not a number, so "9601" parses and is then refused for not being in the
            // list.
            const QList<int> &bauds = InstrumentScanner::ScanBauds();
            if (!takeValue())
                fail(QStringLiteral("--baud needs a line speed."));
            else if (!(a.Baud = Number(value, 1, 1000000000)) || !bauds.contains(*a.Baud))
                fail(QStringLiteral("--baud needs one of the line speeds 115200, 57600, 38400, "
                                    "19200, 9600 and 4800, not \"%1\".")
                         .arg(value));
        } else if (!hasValue && name == QLatin1String("--log")) {
            a.Log = true;
        } else if (!hasValue && name == QLatin1String("--json")) {
            a.Json = true;
        } else if (!hasValue && name == QLatin1String("--verify")) {
            a.Verify = true;
        } else if (!hasValue && name == QLatin1String("--strict")) {
            a.Strict = true;
        } else if (!hasValue && name == QLatin1String("--help")) {
            a.Help = true;
        } else if (!hasValue && name == QLatin1String("--version")) {
            a.Version = true;
        } else {
            // The whole argument is quoted, including any "=value", so the operator sees exactly
            // what was typed.
            fail(QStringLiteral("Unknown option \"%1\"; \"kt7310 --help\" lists the options.")
                     .arg(arg));
        }
    }
    // The environment's defaults, for what the command line leaves open.
    if (!a.Port && a.Error.isEmpty() && qEnvironmentVariableIsSet("KT7310_PORT")) {
        PortName port;
        QString why;
        if (ReadPort(qEnvironmentVariable("KT7310_PORT"), port, &why))
            a.Port = port;
        else
            fail(QStringLiteral("KT7310_PORT: %1").arg(why));
    }
    // The same rule as for --baud: a number outside the scan list is refused.
    if (!a.Baud && a.Error.isEmpty() && qEnvironmentVariableIsSet("KT7310_BAUD")) {
        const QString value = qEnvironmentVariable("KT7310_BAUD");
        if (!(a.Baud = Number(value, 1, 1000000000)) ||
            !InstrumentScanner::ScanBauds().contains(*a.Baud))
            fail(QStringLiteral("KT7310_BAUD needs one of the line speeds 115200, 57600, 38400, "
                                "19200, 9600 and 4800, not \"%1\".")
                     .arg(value));
    }
    // Help and Version return before any command check, so "kt7310 --help" needs no command and
    // "kt7310 save --help" needs no FILE. An argument error still takes precedence over both.
    if (!a.Error.isEmpty() || a.Help || a.Version)
        return a;

    // Only the first matching check in this chain fires. Example: "set Period" has one operand
    // where the table says 2, so the message is "\"set\" needs a setting's name and a value."
    const CommandHelp *c = FindCommand(a.Command);
    if (a.Command.isEmpty())
        fail(QStringLiteral("No command given; \"kt7310 --help\" lists the commands."));
    else if (!c)
        fail(QStringLiteral("Unknown command \"%1\"; \"kt7310 --help\" lists the commands.")
                 .arg(a.Command));
    else if (c->TakesLines && a.Operands.isEmpty())
        fail(QStringLiteral("\"%1\" needs at least one line to send.").arg(a.Command));
    else if (!c->TakesLines && c->Operands > 0 && a.Operands.size() != c->Operands)
        fail(QStringLiteral("\"%1\" needs %2.").arg(a.Command, QLatin1String(c->Needs)));
    else if (!c->TakesLines && c->Operands == 0 && !a.Operands.isEmpty())
        fail(QStringLiteral("\"%1\" takes no argument, but \"%2\" was given.")
                 .arg(a.Command, a.Operands.first()));
    else if (a.Json && !c->Json)
        fail(QStringLiteral("--json applies to find, query, status, get and settings only."));
    else if (a.Verify && a.Command != QLatin1String("load"))
        fail(QStringLiteral("--verify applies to load only."));
    else if (a.Strict && a.Command != QLatin1String("send") && a.Command != QLatin1String("query"))
        fail(QStringLiteral("--strict applies to send and query only."));
    // Refused before anything is sent, not half sent.
    if (c && c->TakesLines)
        for (const QString &line : std::as_const(a.Operands))
            if (const QString refused = LineRefused(line); !refused.isEmpty())
                fail(refused);
    // The caller must check Error: the command, operands and options are filled in even when
    // parsing failed.
    return a;
}

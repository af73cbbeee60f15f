/*
 * Prints the usage text or the version when the command line asks for either, so the server can
 * answer them and exit before HostRights, Qt or Tango look at the arguments. main calls
 * AnswerUsageOptions first and returns its code when it has one. Otherwise it goes on to start the
 * server.
 */
#include "tango/Usage.h"

#include <cstdio>
#include <cstring>

namespace KT7310_ns {
namespace {

// Kept within 80 columns: help2man makes the manual page from it, and the options it
// lists are compared with that page.
const char HelpText[] =
    "Usage: kt7310-tango INSTANCE [OPTION]... [-file=FILE] [-ORBendPoint ENDPOINT]\n"
    "                    [-vLEVEL]\n"
    "  or:  kt7310-tango --help | --version\n"
    "The Tango device server of the 7310, 462K and 410 digital delay and pulse\n"
    "generators: device class KT7310, one device per instrument, each on a serial\n"
    "port of its own. The server's devices and their properties come from the Tango\n"
    "database that TANGO_HOST names, or from a file database (-file).\n"
    "\n"
    "Options:\n"
    "  INSTANCE           the server's instance name, as registered in the database\n"
    "                     (kt7310-tango/INSTANCE)\n"
    "  -file=FILE         take the devices and properties from the Tango file\n"
    "                     database FILE instead of a database server\n"
    "  -ORBendPoint giop:tcp:HOST:PORT\n"
    "                     the address the server listens on, for clients to name\n"
    "                     when there is no database server (with -file)\n"
    "  -vLEVEL            Tango's trace output on standard output, LEVEL 1 to 5\n"
    "\n"
    "What the host allows, whatever the database says (else from the environment):\n"
    "      --settings-root=DIR  every device's SettingsFolder lies in DIR; default\n"
    "                     the working folder (KT7310_SETTINGS_ROOT)\n"
    "      --allow-service-commands\n"
    "                     ServiceCommands may take effect; off by default\n"
    "                     (KT7310_SERVICE_COMMANDS=1)\n"
    "      --settings-max-files=N, --settings-max-bytes=N\n"
    "                     the bounds of SettingsMaxFiles and SettingsMaxBytes;\n"
    "                     default 200 files, 64 MiB (KT7310_SETTINGS_MAX_FILES,\n"
    "                     KT7310_SETTINGS_MAX_BYTES)\n"
    "  -h, --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "Device properties:\n"
    "  Port               the serial port as the panel numbers it (3 or COM3), or a\n"
    "                     serial device server: tcp://HOST:PORT (raw, its own line\n"
    "                     speed) or rfc2217://HOST:PORT; without it the ports COM1 to\n"
    "                     COM100 are scanned\n"
    "  Baud               that line speed only; otherwise 115200, 57600, 38400, 19200,\n"
    "                     9600 and 4800 are tried. With Port and Baud both set, any\n"
    "                     instrument that identifies itself is taken\n"
    "  PollPeriod         the status poll (run state, shot count) in ms; default 1000\n"
    "  RetryPeriod        in FAULT, the time before the next attempt to find the\n"
    "                     instrument, in ms; default 3000\n"
    "  SettingsFolder     the folder of the settings files, inside the settings\n"
    "                     root (FAULT otherwise); default a folder named after the\n"
    "                     device under the server's working folder\n"
    "  SettingsMaxFiles, SettingsMaxBytes\n"
    "                     the most files and bytes a save lets the folder hold,\n"
    "                     within the host's bounds\n"
    "  ServiceCommands    true lets SendLine send the instrument's security,\n"
    "                     calibration, serial-number and badge commands, when the\n"
    "                     host allows them; default false\n"
    "  Model              the model whose attributes are made before the\n"
    "                     instrument answers; default the one last found\n"
    "A property changed in the database takes effect at the device's next Init.\n"
    "\n"
    "Commands:\n"
    "  Start, Stop        start or stop the pulse output\n"
    "  Refresh            read the whole configuration again\n"
    "  SaveToBin N, RecallBin N\n"
    "                     storage bin N, 1 to the model's channel count\n"
    "  SaveSettings NAME, LoadSettings NAME\n"
    "                     the settings file NAME in the settings folder, in the\n"
    "                     background (MOVING); LastResult gives the outcome, its\n"
    "                     local time first (\"Loading NAME ...\" meanwhile). Stop\n"
    "                     ends a load before its next line\n"
    "  ListSettings       the files in the settings folder (with State and Status,\n"
    "                     the class's AllowedAccessCmd: read-only clients may run it)\n"
    "  SendLine LINE      (expert) one command sent unchanged (no \";\", at most\n"
    "                     4096 characters); the reply\n"
    "\n"
    "States:\n"
    "  INIT               looking for the instrument or reading its configuration\n"
    "  ON                 connected, the output stopped\n"
    "  RUNNING            connected, the output running\n"
    "  MOVING             a settings file, a refresh or a recall runs\n"
    "  ALARM              an attribute is beyond an alarm limit a facility set\n"
    "  FAULT              no instrument found, or the link lost; the status says why,\n"
    "                     and the server tries again every RetryPeriod, staying\n"
    "                     FAULT until the instrument answers\n"
    "\n"
    "Trying it without a database server: a file kt7310.db holding the two lines\n"
    "\n"
    "  kt7310-tango/test/DEVICE/KT7310: \"test/kt7310/1\"\n"
    "\n"
    "  test/kt7310/1->Port: 1\n"
    "\n"
    "then\n"
    "  kt7310-tango test -file=kt7310.db -ORBendPoint giop:tcp:127.0.0.1:45450\n"
    "and a client names the device\n"
    "tango://127.0.0.1:45450/test/kt7310/1#dbase=no.\n";

} // namespace

// Returns 0 once it has printed the help or the version, for main to return as the exit status.
// Returns nullopt when neither was asked for, and then nothing has been written.
std::optional<int> AnswerUsageOptions(int argc, char *argv[])
{
    // Every argument up to a lone "--" is checked, not only the first, so "kt7310-tango test
    // --help" prints the help too. Anything after "--" is never examined, so "kt7310-tango test --
    // --help" goes on to start the server.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        // Whichever of the help and version options comes first on the line wins, because the
        // function returns at the first match: "--version --help" prints only the version.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            // fputs adds no newline of its own; HelpText already ends with one.
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            // KT7310_VERSION has to expand to a string literal, since it is joined to the literals
            // around it at compile time.
            std::fputs("kt7310-tango " KT7310_VERSION "\n", stdout);
            return 0;
        }
    }
    // Neither option was found, so the caller goes on to read the command line itself.
    return std::nullopt;
}

} // namespace KT7310_ns

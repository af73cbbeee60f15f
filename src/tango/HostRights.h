#pragma once

// What the server's host allows its devices, whatever the Tango database says: any client
// that reaches the database may set a device's properties, so a property only narrows
// what is set here. Given as options of the server (taken off its command line before
// Tango reads it) or, without them, environment variables.
//   --settings-root=DIR        KT7310_SETTINGS_ROOT      every SettingsFolder lies in DIR
//                                                        (default: the working folder)
//   --allow-service-commands   KT7310_SERVICE_COMMANDS=1 ServiceCommands may take effect
//   --settings-max-files=N     KT7310_SETTINGS_MAX_FILES the most files of one folder
//   --settings-max-bytes=N     KT7310_SETTINGS_MAX_BYTES the most bytes of one folder

#include <QString>

class HostRights
{
public:
    // Reads the options (removing them from argv) and the environment; once, before Tango.
    static void Take(int &argc, char *argv[]);

    static QString SettingsRoot(); // absolute, cleaned
    static bool ServiceCommandsAllowed();
    static qint64 MaxFiles();
    static qint64 MaxBytes();

    static constexpr qint64 DefaultMaxFiles = 200;
    static constexpr qint64 DefaultMaxBytes = 64 * 1024 * 1024;
};

#pragma once

// A calibration file's command lines read as the instrument reads them (any letter case,
// the long forms of the mnemonics): the service unlock, the serial number, the badge and
// the input amplifiers' and channels' factors. A file is taken only when every line that
// is neither a comment nor blank is one of these; after its load the calibration read-back
// is compared with it.

#include "protocol/SettingsComparison.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct TCalibrationLine
{
    enum TKind
    {
        Unlock, // ":SYST:SEC code": sets nothing a read-back reports
        Serial, // "*SER n"
        Badge,  // ":SYST:BAD index channels"
        Factor, // ":TRIG1:CAL:GAIN v", ":PULS3:CAL:DEL v" ...
    };
    TKind Kind = Factor;
    QString Key;   // the header in its short form, upper case: ":PULS3:CAL:DEL", "*SER"
    QString Where; // "channel 3", "trigger 1", "gate 1", "identity"
    QString Field; // "Delay factor", "Serial number" ...
    QString Value; // the argument, trimmed
};

// Nothing for a comment, a blank line, a query or any other line.
std::optional<TCalibrationLine> ParseCalibrationLine(const QString &line);

// Why a file's lines are no calibration file to send, naming the file: no calibration
// line at all ("The file "<path>" holds no calibration line: nothing was sent."), a line
// that is not printable text, a settings line or any other command. Empty when the file
// may be sent.
QString CalibrationFileFault(const QString &fileName, const QStringList &lines);

// The file's calibration lines that the read-back (CalibrationList) does not confirm:
// numbers compared as numbers, the badge's two numbers alike, the unlock not at all. A
// value the file sets twice is compared where the file last sets it; a factor the
// read-back does not hold (a channel the instrument lacks) is one difference without a
// field.
QList<TSettingsDifference> CompareCalibration(const QStringList &fileLines,
                                              const QStringList &readBackLines);

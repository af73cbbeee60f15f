#pragma once

// A setting's value as the command line writes and reads it: seconds and volts as plain
// numbers ("1e-06", "3.46"), a list's item by its label, in any case and with or without
// its blanks ("Single Shot", "singleshot"), or by its number from 0, a switch as on or
// off, a count or mask as a whole number. The same in every locale.

#include <QJsonValue>
#include <QString>
#include <optional>

struct TSettingRow;

class CliSettingText
{
public:
    // The value text reads as for row, or nothing; why in *error (a sentence without the
    // setting's name, such as "give seconds").
    static std::optional<double> Parse(const TSettingRow &row, const QString &text, QString *error);
    static QString Format(const TSettingRow &row, double value);
    // For JSON: a number, a list's label, true or false.
    static QJsonValue Json(const TSettingRow &row, double value);
};

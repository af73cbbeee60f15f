/*
 * Converts between a setting's command-line text and the double that the session holds for it,
 * chosen by the row's kind. Parse reads typed text, Format gives the plain-text form, and Json
 * gives the value for --json output. A Token value is the index of its label, and a Switch value
 * is 0 or 1.
 */
#include "cli/CliSettingText.h"

#include "cli/CliOutput.h"

#include "protocol/SettingTable.h"

#include <QLocale>
#include <cmath>

namespace {
// Simplifies whitespace, removes every space and lowercases the result, so "Rising Edge" and
// "risingedge" compare equal.
QString Squeezed(const QString &text)
{
    QString s = text.simplified();
    s.remove(u' ');
    return s.toLower();
}

QString Quoted(const QStringList &labels)
{
    QStringList quoted;
    for (const QString &label : labels)
        quoted << u'"' + label + u'"';
    return quoted.join(QStringLiteral(", "));
}
} // namespace

// Numbers are read with the C locale, so the decimal sign is always "." ("3,3" fails whatever the
// system locale is). error is written only on failure, so it must be non-null whenever parsing can
// fail.
std::optional<double> CliSettingText::Parse(const TSettingRow &row, const QString &text,
                                            QString *error)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double number = QLocale::c().toDouble(trimmed, &ok);
    switch (row.Kind) {
    case TSettingKind::Time:
    case TSettingKind::Volts:
        if (ok)
            return number;
        *error = row.Kind == TSettingKind::Time ? QStringLiteral("give seconds, such as 1e-6")
                                                : QStringLiteral("give volts, such as 3.3");
        return std::nullopt;
    case TSettingKind::Count:
    case TSettingKind::Mask:
        // The number must be whole: "4" and "4.0" pass, "2.5" does not.
        if (ok && number == std::floor(number))
            return number;
        *error = QStringLiteral("give a whole number");
        return std::nullopt;
    case TSettingKind::Token:
        // A label match comes first, so a label that reads as a number still gives the label's
        // index.
        for (qsizetype i = 0; i < row.Labels.size(); ++i)
            if (Squeezed(row.Labels.at(i)) == Squeezed(trimmed))
                return double(i);
        if (ok && number == std::floor(number))
            return number; // the item's number; its range is the session's to judge
        *error = QStringLiteral("give one of %1").arg(Quoted(row.Labels));
        return std::nullopt;
    case TSettingKind::Switch: {
        const QString word = trimmed.toLower();
        if (word == QLatin1String("on") || word == QLatin1String("true") || word == QLatin1String("1"))
            return 1.0;
        if (word == QLatin1String("off") || word == QLatin1String("false") || word == QLatin1String("0"))
            return 0.0;
        *error = QStringLiteral("give on or off");
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Time and volts use up to 15 significant digits. Count and Mask are truncated toward zero by the
// qint64 cast.
QString CliSettingText::Format(const TSettingRow &row, double value)
{
    switch (row.Kind) {
    case TSettingKind::Time:
    case TSettingKind::Volts:
        return QString::number(value, 'g', 15);
    case TSettingKind::Count:
    case TSettingKind::Mask:
        return QString::number(qint64(value));
    case TSettingKind::Token: {
        const qsizetype item = qsizetype(value);
        // An input clock the list does not offer ("100") reads as no item.
        return item >= 0 && item < row.Labels.size() ? row.Labels.at(item) : QStringLiteral("none");
    }
    case TSettingKind::Switch:
        return value != 0 ? QStringLiteral("on") : QStringLiteral("off");
    }
    return {};
}

QJsonValue CliSettingText::Json(const TSettingRow &row, double value)
{
    switch (row.Kind) {
    case TSettingKind::Token:
        // An index outside the label list becomes JSON null, where Format shows "none".
        return value >= 0 && value < double(row.Labels.size()) ? QJsonValue(row.Labels.at(qsizetype(value)))
                                                               : QJsonValue(QJsonValue::Null);
    case TSettingKind::Switch:
        return value != 0;
    case TSettingKind::Count:
    case TSettingKind::Mask:
        // Rounded to the nearest integer, so 2.5 is written as 3.
        return qint64(std::llround(value));
    default:
        break;
    }
    return CliOutput::Float(value); // seconds and volts: always a float, 0 s included
}

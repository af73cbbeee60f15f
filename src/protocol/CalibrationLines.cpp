/*
 * Recognises calibration and identity command lines, checks that a file holds only these, and
 * compares a file with the instrument's read-back. ParseCalibrationLine reads a line's header
 * through ReadCommandHeader and sorts it into unlock, serial number, badge or a factor of a
 * channel or input amplifier, keyed by head, number and path. CalibrationFileFault counts parsed
 * and rejected lines to build its message. CompareCalibration parses both sides, indexes the
 * read-back by key, and compares each key where the file last sets it, after bringing integers to
 * one form.
 */
#include "protocol/CalibrationLines.h"

#include "base/ReadableText.h"
#include "protocol/CommandScript.h"
#include "protocol/ConfigurationQueries.h"
#include "protocol/Conversions.h"
#include "protocol/SettingCommandLines.h"

#include <QDir>
#include <QHash>

namespace {
// Pairs a header path with the field name shown in a reported difference.
struct TFactorName
{
    const char *Path;
    const char *Field;
};

// The factors of a channel and of an input amplifier, by the header's path.
constexpr TFactorName ChannelFactors[] = {{":CAL:WIDT", "Width factor"},
                                          {":CAL:DEL", "Delay factor"},
                                          {":CAL:GAIN", "Amplitude gain"},
                                          {":CAL:OFFS", "Amplitude offset"}};
constexpr TFactorName InputFactors[] = {{":CAL:GAIN", "Amplifier gain"},
                                        {":CAL:OFFS", "Amplifier offset"}};

// A linear search; null when the path is no factor of that kind, which makes the parser reject the
// line.
const char *FieldFor(const QString &path, const TFactorName *begin, const TFactorName *end)
{
    for (const TFactorName *f = begin; f != end; ++f)
        if (path == QLatin1String(f->Path))
            return f->Field;
    return nullptr;
}

bool IsBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

// The badge's index and channel count, or a factor's number, as numbers where they are.
QString Canonical(const TCalibrationLine &line)
{
    // Spacing is collapsed and each part TryStrToInt accepts is rewritten by QString::number, so
    // "12   4" and "12 4" match; other parts are compared as text.
    QStringList parts = line.Value.simplified().split(u' ', Qt::SkipEmptyParts);
    for (QString &part : parts)
        if (const auto n = TryStrToInt(part))
            part = QString::number(*n);
    return parts.join(u' ');
}
} // namespace

std::optional<TCalibrationLine> ParseCalibrationLine(const QString &line)
{
    // A line holding "//" is a comment and is dropped before its header is read.
    if (CommandScript::IsComment(line))
        return std::nullopt;
    const std::optional<TCommandHeader> header = ReadCommandHeader(line);
    // Queries and headers without an argument are no calibration lines.
    if (!header || header->Query || header->Argument.isEmpty())
        return std::nullopt;
    TCalibrationLine cal;
    cal.Value = header->Argument;
    const QString &head = header->Head;
    const QString &path = header->Path;
    // Matched on the head alone, whatever path follows, so its key is "*SER".
    if (head == QLatin1String("*SER")) {
        cal = {TCalibrationLine::Serial, head, QStringLiteral("identity"),
               QStringLiteral("Serial number"), cal.Value};
        return cal;
    }
    // Only an unnumbered :SYST header counts, and only with one of two paths.
    if (head == QLatin1String(":SYST") && header->Number < 0) {
        if (path == QLatin1String(":SEC"))
            cal.Kind = TCalibrationLine::Unlock;
        else if (path == QLatin1String(":BAD"))
            cal.Kind = TCalibrationLine::Badge;
        else
            return std::nullopt;
        cal.Key = head + path;
        cal.Where = QStringLiteral("identity");
        // An unlock line gets an empty field name.
        cal.Field = cal.Kind == TCalibrationLine::Badge ? QStringLiteral("Badge") : QString();
        return cal;
    }
    const char *field = nullptr;
    // Any channel number from 1 up is taken; the inputs only as trigger 1, trigger 2 and gate 1.
    if (head == QLatin1String(":PULS") && header->Number >= 1) {
        field = FieldFor(path, std::begin(ChannelFactors), std::end(ChannelFactors));
        cal.Where = QStringLiteral("channel %1").arg(header->Number);
    } else if ((head == QLatin1String(":TRIG") && (header->Number == 1 || header->Number == 2)) ||
               (head == QLatin1String(":GATE") && header->Number == 1)) {
        field = FieldFor(path, std::begin(InputFactors), std::end(InputFactors));
        cal.Where = (head == QLatin1String(":TRIG") ? QStringLiteral("trigger %1")
                                                    : QStringLiteral("gate %1"))
                        .arg(header->Number);
    }
    if (!field)
        return std::nullopt;
    cal.Kind = TCalibrationLine::Factor;
    // The key joins head, number and path: ":PULS", 3 and ":CAL:DEL" give ":PULS3:CAL:DEL".
    cal.Key = head + QString::number(header->Number) + path;
    cal.Field = QLatin1String(field);
    return cal;
}

QString CalibrationFileFault(const QString &fileName, const QStringList &lines)
{
    const QString file = QDir::toNativeSeparators(fileName);
    int first = -1;
    int others = 0;
    int calibration = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (CommandScript::IsComment(line) || IsBlank(line))
            continue;
        // A line counts only when it is printable Latin-1 and parses.
        if (IsPrintableLatin1(line) && ParseCalibrationLine(line)) {
            ++calibration;
            continue;
        }
        // Only the first rejected line is described; the rest are counted.
        if (first < 0)
            first = i;
        else
            ++others;
    }
    // A file of comments and blank lines alone holds no calibration line.
    if (first < 0 && calibration == 0)
        return QStringLiteral("The file \"%1\" holds no calibration line: nothing was sent.")
            .arg(file);
    if (first < 0)
        return QString();
    const QString &line = lines[first];
    QString what;
    // The reason for the first rejected line: not printable, a setting, or any other command.
    if (!IsPrintableLatin1(line))
        what = QStringLiteral("is not printable text");
    else if (ParseSettingsLine(line) || ParseSettingCommand(line))
        what = QStringLiteral("%1 is a setting, not a calibration line").arg(ReportQuoted(line));
    else
        what = QStringLiteral("%1 is no calibration or identity command").arg(ReportQuoted(line));
    QString text = QStringLiteral("The file \"%1\" is not a calibration file: line %2 %3")
                       .arg(file)
                       .arg(first + 1)
                       .arg(what);
    if (others > 0)
        text += QStringLiteral(", and %1 more %2 no calibration line")
                    .arg(others)
                    .arg(others == 1 ? QStringLiteral("line is") : QStringLiteral("lines are"));
    return text + QStringLiteral(". Nothing was sent.");
}

QList<TSettingsDifference> CompareCalibration(const QStringList &fileLines,
                                              const QStringList &readBackLines)
{
    QHash<QString, TCalibrationLine> held;
    // A later read-back line with the same key replaces an earlier one.
    for (const QString &line : readBackLines)
        if (const auto cal = ParseCalibrationLine(line))
            held.insert(cal->Key, *cal);

    // The line of the file that last sets each value.
    QHash<QString, int> last;
    QList<std::pair<int, TCalibrationLine>> claims;
    for (int i = 0; i < fileLines.size(); ++i) {
        const auto cal = ParseCalibrationLine(fileLines[i]);
        // Unlock lines are skipped, since a read-back reports nothing for them.
        if (!cal || cal->Kind == TCalibrationLine::Unlock)
            continue;
        last.insert(cal->Key, i + 1);
        claims.append({i + 1, *cal});
    }
    QList<TSettingsDifference> differences;
    for (const auto &[lineNumber, cal] : claims) {
        if (last.value(cal.Key) != lineNumber)
            continue;
        const auto found = held.constFind(cal.Key);
        if (found == held.constEnd())
            differences.append({lineNumber, cal.Where, QString(), cal.Value, QString()});
        else if (Canonical(cal) != Canonical(*found))
            differences.append({lineNumber, cal.Where, cal.Field, cal.Value, found->Value});
    }
    return differences;
}

/*
 * Builds the command text the instrument is sent. FormatFixed turns a double into fixed-decimal
 * text by rounding on its shortest round-trip decimal digits, and the Format helpers fix the
 * number of decimals for each kind of value. The token lists cut the system tables down to their
 * item count, and the system and service builders join a setting row's head, its mnemonic, a blank
 * and the argument. IsServiceCommand reduces a line to its upper-case mnemonic levels and compares
 * them with patterns built once from those same builders, so the recognizer follows any change in
 * how the builders spell them.
 */
#include "protocol/SettingCommands.h"

#include "protocol/SettingTable.h"
#include "protocol/SystemQueryTables.h"
#include "protocol/Tokens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {
// Adds one to a string of decimal digits.
void Increment(std::string &digits)
{
    // Walks from the last digit, turning each '9' into '0' and carrying to the left: "199" becomes
    // "200".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    // Every digit was a 9 and is now 0, so the carry adds a digit: "999" becomes "1000".
    digits.insert(digits.begin(), '1');
}

// SettingRow throws std::out_of_range for a name the table lacks, so these names must match the
// table's rows exactly, case included.
const TSettingRow &Sys(const char *name)
{
    return SettingRow(TSettingScope::System, name);
}

const TSettingRow &In(const char *name)
{
    return SettingRow(TSettingScope::Input, name);
}

// Offset, and any value outside the four enumerators, reaches the return after the switch.
QLatin1String CalMnemonic(TCalFactor factor)
{
    switch (factor) {
    case TCalFactor::Width:
        return QLatin1String(":CAL:WIDT");
    case TCalFactor::Delay:
        return QLatin1String(":CAL:DEL");
    case TCalFactor::Gain:
        return QLatin1String(":CAL:GAIN");
    case TCalFactor::Offset:
        break;
    }
    return QLatin1String(":CAL:OFFS");
}
} // namespace

QString FormatFixed(double value, int decimals)
{
    // A negative count is treated as 0 decimals, which rounds to a whole number.
    decimals = qMax(0, decimals);
    char buffer[64];
    // Shortest text that reads back as the same double, in the form d.ddde[+-]xx.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    // Only the magnitude is printed; the sign is put back at the end, so the rounding below works
    // on the magnitude and a half rounds away from zero.
    const std::string text(buffer, result.ptr);
    // Infinity and NaN print without an 'e', so they must leave before the exponent is parsed.
    if (!std::isfinite(value))
        return QString::fromStdString(text); // never a number the instrument would take

    // For 0.125, the text "1.25e-01" gives mantissa "125" and exponent -1.
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());

    // Digit k of the mantissa weighs 10^(exponent - k); keep those down to 10^-decimals.
    const int kept = exponent + decimals + 1;
    // Trace of 0.125 with 2 decimals: kept = -1 + 2 + 1 = 2, units "12", the next digit '5' rounds
    // up to "13", padding gives "013", and the point gives "0.13".
    std::string units; // the value in units of 10^-decimals
    bool roundUp = false;
    // Every significant digit lies below the last kept place. Only when kept is 0 can the leading
    // digit round up to one unit: 0.006 with 2 decimals gives "0.01", while 0.0004 gives "0.00".
    if (kept <= 0) {
        units = "0";
        roundUp = kept == 0 && mantissa[0] >= '5';
    } else {
        units = mantissa.substr(0, std::min<std::size_t>(kept, mantissa.size()));
        // A mantissa shorter than kept is padded with zeros: 2.5 with 2 decimals has mantissa
        // "25", kept 3, so units is "250" and the result is "2.50".
        units.append(std::size_t(kept) - units.size(), '0');
        roundUp = std::size_t(kept) < mantissa.size() && mantissa[kept] >= '5';
    }
    if (roundUp)
        Increment(units);
    // Leading zeros make sure at least one digit stands before the point.
    if (units.size() < std::size_t(decimals) + 1)
        units.insert(0, std::size_t(decimals) + 1 - units.size(), '0');
    if (decimals > 0)
        units.insert(units.size() - decimals, 1, '.');

    // A value that rounds to all zeros, such as -0.001 with 2 decimals or a negative zero, gets no
    // "-".
    const bool zero = units.find_first_not_of("0.") == std::string::npos;
    QString formatted = QString::fromStdString(units);
    if (std::signbit(value) && !zero)
        formatted.prepend(QLatin1Char('-'));
    return formatted;
}

QString FormatSeconds(double seconds)
{
    // 11 decimals for delay and width, 9 for the period, 2 for volts.
    return FormatFixed(seconds, 11);
}

QString FormatPeriod(double seconds)
{
    return FormatFixed(seconds, 9);
}

QString FormatVolts(double volts)
{
    return FormatFixed(volts, 2);
}

quint32 RoundCount(double value)
{
    // Infinity and NaN give 0.
    if (!std::isfinite(value))
        return 0;
    // Beyond 2^63 a double holds only whole numbers anyway; keep the conversion defined.
    value = std::clamp(value, -9.2e18, 9.2e18);
    // fraction is in [0, 1). 2.5 stays at 2 because n is even, 3.5 goes to 4, and -2.5 has lower
    // -3, which is odd, so it gives -2.
    const double lower = std::floor(value);
    const double fraction = value - lower;
    qint64 n = qint64(lower);
    if (fraction > 0.5 || (fraction == 0.5 && (n & 1) != 0))
        ++n;
    // Going through quint64 keeps the two's-complement low 32 bits: -1 becomes 0xFFFFFFFF, which
    // reads back as -1 through qint32.
    return quint32(quint64(n));
}

QString TokenAt(const QStringList &tokens, int index)
{
    // Any index outside the list, -1 included, gives an empty string.
    return index >= 0 && index < tokens.size() ? tokens[index] : QString();
}

const QStringList &SyncOutputCommandTokens()
{
    // Built once, on the first call. Only the first ItemCount entries of the table's Tokens are
    // sent; the setting table passes the whole Tokens list as the read tokens.
    static const QStringList tokens = SyncOutputTable().Tokens.mid(0, SyncOutputTable().ItemCount);
    return tokens;
}

const QStringList &InputClockCommandTokens()
{
    static const QStringList tokens = [] {
        const TSystemQueryTable &t = InputClockTable();
        QStringList list = t.Tokens.mid(0, t.ItemCount);
        // Item 0 is sent as "SYS". This needs the table to hold at least one item.
        list[0] = QStringLiteral("SYS");
        return list;
    }();
    return tokens;
}

const QStringList &OutputClockCommandTokens()
{
    static const QStringList tokens =
        OutputClockTable().Tokens.mid(0, OutputClockTable().ItemCount);
    return tokens;
}

const QStringList &CounterSourceCommandTokens()
{
    static const QStringList tokens =
        CounterSourceTable().Tokens.mid(0, CounterSourceTable().ItemCount);
    return tokens;
}

qint32 MuxMask(const QList<bool> &checked, int channelCount)
{
    const int items = MuxItemCount(channelCount);
    qint32 mask = 0;
    // Items past the model's count are ignored, and missing entries count as unchecked. With 8
    // channels (5 items), {true, false, true} gives bits 0 and 2, which is 5.
    for (int i = 0; i < items && i < checked.size(); ++i) {
        if (checked[i])
            mask |= 1 << i;
    }
    return mask;
}

// ---- System commands

QString ClearShotCountCommand()
{
    return QStringLiteral(":COUN:CL 1");
}

QString RunCommand(bool on)
{
    // The row's command tokens are {"OFF", "ON"}; SettingArgument's Switch case maps true to index
    // 1.
    return SettingCommand(Sys("RunState"), on);
}

QString RunStateQuery()
{
    const TSettingRow &row = Sys("RunState");
    // Built from the row itself (":PULS0" + ":STAT"), so it follows the table's spelling.
    return SettingHead(row) + row.Mnemonic;
}

QString ShotCountQuery()
{
    return QStringLiteral(":COUN:PULS");
}

QString SaveBinCommand(int bin)
{
    return QStringLiteral("*SAV ") + QString::number(bin);
}

QString RecallBinCommand(int bin)
{
    return QStringLiteral("*RCL ") + QString::number(bin);
}

// ---- Service commands

// An input's factors are addressed as its mode is: ":TRIG1", ":TRIG2", and the long form
// ":GATE1" of the first gate; a channel's as its settings, ":PULSn".
QString InputCalMnemonic(TCalInput input, TCalFactor factor)
{
    // Indexed by the enum's value, so the order here must stay Trigger1, Trigger2, Gate1. The
    // rows' heads give ":TRIG1", ":TRIG2" and ":GATE1".
    static const char *const modes[] = {"Trigger1Mode", "Trigger2Mode", "Gate1Mode"};
    return SettingHead(In(modes[int(input)])) + CalMnemonic(factor);
}

QString ChCalMnemonic(int chnum, TCalFactor factor)
{
    // Uses the Delay row's ":PULS" prefix with chnum: ChCalMnemonic(3, TCalFactor::Gain) is
    // ":PULS3:CAL:GAIN". A negative chnum falls back to the row's Number, -1, and gives a bare
    // ":PULS".
    return SettingHead(SettingRow(TSettingScope::Channel, QStringLiteral("Delay")), chnum) +
           CalMnemonic(factor);
}

QString InputCalCommand(TCalInput input, TCalFactor factor, qint32 value)
{
    return InputCalMnemonic(input, factor) + QLatin1Char(' ') + QString::number(value);
}

QString ChCalCommand(int chnum, TCalFactor factor, qint32 value)
{
    return ChCalMnemonic(chnum, factor) + QLatin1Char(' ') + QString::number(value);
}

QString StoreCalibrationCommand(int slot)
{
    return QStringLiteral("*STR ") + QString::number(slot);
}

QString OptimizeCalibrationCommand()
{
    return QStringLiteral("*OPT");
}

QString SerialNumberQuery()
{
    return QStringLiteral("*SER");
}

QString SerialNumberCommand(qint32 serial)
{
    return SerialNumberQuery() + QLatin1Char(' ') + QString::number(serial);
}

QString BadgeQuery()
{
    return QStringLiteral(":SYST:BAD");
}

QString BadgeCommand(int badgeIndex, int channelCount)
{
    // Goes through BadgeLine, so the command and the read-back settings line have the same form,
    // ":SYST:BAD 2 8".
    return BadgeLine(QString::number(badgeIndex) + QLatin1Char(' ') +
                     QString::number(channelCount));
}

QString BadgeLine(const QString &reply)
{
    return BadgeQuery() + QLatin1Char(' ') + reply;
}

QString SecurityQuery()
{
    return QStringLiteral(":SYST:SEC");
}

QString UnlockCommand()
{
    return SecurityQuery() + QStringLiteral(" 48213");
}

namespace {
// A command's mnemonic as levels, upper case, the channel or input numbers and the
// query's "?" left out: ":pulse3:cal:del? " gives PULSE, CAL, DEL.
QStringList MnemonicLevels(const QString &line)
{
    // The head ends at the first whitespace after trimming; the argument is dropped.
    const QString trimmed = line.trimmed();
    const auto blank = std::find_if(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); });
    const QString head = trimmed.first(blank - trimmed.begin()).toUpper();
    QStringList levels;
    // SkipEmptyParts drops the empty level before a leading ':' and inside "::". "*STR 1" has no
    // ':', so it gives the single level "*STR".
    for (QString level : head.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        level.remove(QLatin1Char('?'));
        // Digits are removed anywhere in a level, so ":PULS3" and ":PULSE03" both lose their
        // number.
        level.erase(std::remove_if(level.begin(), level.end(), [](QChar c) { return c.isDigit(); }),
                    level.end());
        levels << level;
    }
    return levels;
}

// The service mnemonics as the builders above spell them. A line matches one when each
// of its levels begins with the builder's level (a long form begins with the short one);
// a calibration factor's head (the channel or input) may be any.
struct TServicePattern
{
    QStringList Levels;
    bool AnyHead = false;
};

const QList<TServicePattern> &ServicePatterns()
{
    // Built once. The arguments ("1", the unlock value) are dropped by MnemonicLevels, so the slot
    // does not matter. Calibration patterns come from channel 1; AnyHead lets ":TRIG2:CAL:GAIN"
    // match them too.
    static const QList<TServicePattern> patterns = [] {
        QList<TServicePattern> list;
        for (const QString &command :
             {UnlockCommand(), SerialNumberQuery(), BadgeQuery(), StoreCalibrationCommand(1),
              OptimizeCalibrationCommand()})
            list.append({MnemonicLevels(command), false});
        for (TCalFactor factor :
             {TCalFactor::Width, TCalFactor::Delay, TCalFactor::Gain, TCalFactor::Offset})
            list.append({MnemonicLevels(ChCalMnemonic(1, factor)), true});
        return list;
    }();
    return patterns;
}
} // namespace

bool IsServiceCommand(const QString &line)
{
    const QStringList levels = MnemonicLevels(line);
    for (const TServicePattern &pattern : ServicePatterns()) {
        // The level count must be equal, so an extra or missing level never matches.
        if (levels.size() != pattern.Levels.size())
            continue;
        bool match = true;
        // A prefix match takes the long forms (":SYSTEM:SECURITY" against SYST, SEC) and any level
        // that begins with the short form. AnyHead skips level 0.
        for (qsizetype i = pattern.AnyHead ? 1 : 0; match && i < levels.size(); ++i)
            match = levels[i].startsWith(pattern.Levels[i]);
        if (match)
            return true;
    }
    return false;
}

#include "protocol/SettingCommandLines.h"

#include "protocol/Conversions.h"
#include "protocol/ModelTable.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingTable.h"
#include "protocol/TTimingLimits.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace {
// The long forms of the mnemonics the instrument takes beside the short ones the panel
// sends. The gate inputs are addressed as ":GAT" and ":GATE" alike: both read as ":GATE".
const QHash<QString, QString> &MnemonicForms()
{
    static const QHash<QString, QString> forms{
        {"PULSE", "PULS"},     {"SYSTEM", "SYST"},  {"COUNTER", "COUN"},  {"COUNT", "COUN"},
        {"TRIGGER", "TRIG"},   {"GAT", "GATE"},     {"STATE", "STAT"},    {"PERIOD", "PER"},
        {"MODE", "MOD"},       {"DELAY", "DEL"},    {"WIDTH", "WIDT"},    {"OUTPUT", "OUTP"},
        {"POLARITY", "POL"},   {"AMPLITUDE", "AMPL"}, {"CONTROL", "CONT"}, {"EDGE", "EDG"},
        {"LEVEL", "LEV"},      {"DEBOUNCE", "DEB"}, {"LOGIC", "LOG"},     {"ICLOCK", "ICL"},
        {"OCLOCK", "OCL"},     {"SECURITY", "SEC"}, {"AUTO", "AUT"},      {"SELECT", "SEL"},
        {"CLEAR", "CL"},       {"CALIBRATION", "CAL"}, {"OFFSET", "OFFS"}, {"OFFSETS", "OFFS"},
        {"BADGE", "BAD"},      {"CYCLES", "CYCL"}};
    return forms;
}

QString ShortForm(const QString &mnemonic)
{
    return MnemonicForms().value(mnemonic, mnemonic);
}

// What the instrument takes as blank around a line and its argument.
bool IsBlank(QChar c)
{
    return c.unicode() <= 32;
}

QString Trimmed(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A row's command in the form ReadCommandHeader gives: Number stays -1 for a channel row.
struct TRowHeader
{
    const TSettingRow *Row;
    TCommandHeader Header;
};

const QList<TRowHeader> &RowHeaders()
{
    static const QList<TRowHeader> headers = [] {
        QList<TRowHeader> list;
        for (const TSettingRow &row : SettingTable()) {
            const bool channel = row.Scope == TSettingScope::Channel;
            const QString number = channel         ? QStringLiteral("1")
                                   : row.Number >= 0 ? QString::number(row.Number)
                                                     : QString();
            TCommandHeader header = *ReadCommandHeader(row.Prefix + number + row.Mnemonic);
            if (channel)
                header.Number = -1;
            list.append({&row, header});
        }
        return list;
    }();
    return headers;
}

// The row a header sets, the table's order deciding (trigger 2's threshold before the
// second gate's, which is the same).
const TSettingRow *RowFor(const TCommandHeader &header)
{
    for (const TRowHeader &r : RowHeaders()) {
        if (r.Header.Head != header.Head || r.Header.Path != header.Path)
            continue;
        if (r.Row->Scope == TSettingScope::Channel
                ? header.Number >= 1 && header.Number <= MaxChannels
                : header.Number == r.Header.Number)
            return r.Row;
    }
    return nullptr;
}

qsizetype IndexIgnoringCase(const QStringList &tokens, const QString &value)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].compare(value, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The grid the instrument puts a time on.
double TimeStep(TLimitField limit)
{
    const TTimingLimits limits;
    switch (limit) {
    case TLimitField::Period:
        return limits.PeriodIncrement;
    case TLimitField::Delay:
        return limits.DelayIncrement;
    case TLimitField::Width:
        return limits.WidthIncrement;
    default:
        return 0;
    }
}

// The value a line's argument sets: as a settings file's comparison quotes it (a token
// as the read-back spells it, a number as written), and what the instrument then holds
// as the read-back reports it, when that is known.
struct TArgumentValue
{
    QString Value;
    std::optional<QString> Held;
};

TArgumentValue ReadBackValue(const TSettingRow &row, const QString &argument)
{
    switch (row.Kind) {
    case TSettingKind::Token:
    case TSettingKind::Switch: {
        // A token sent that the read-back spells otherwise ("ON" is reported as "1", the
        // input clock's "SYS" as "INT"); a read-back token is taken as well ("INT").
        qsizetype i = IndexIgnoringCase(row.CommandTokens, argument);
        if (i < 0)
            i = IndexIgnoringCase(row.ReadTokens, argument);
        // Every switch takes the run state's words as well (":PULS2:STAT ON").
        if (i < 0 && row.Kind == TSettingKind::Switch)
            i = IndexIgnoringCase(
                SettingRow(TSettingScope::System, QStringLiteral("RunState")).CommandTokens, argument);
        if (i < 0 || i >= row.ReadTokens.size())
            return {argument, std::nullopt};
        return {row.ReadTokens[i], row.ReadTokens[i]};
    }
    case TSettingKind::Count:
    case TSettingKind::Mask: {
        // Decimal digits, a sign allowed; kept as the number they make.
        const qsizetype digitsFrom = argument.startsWith(u'+') || argument.startsWith(u'-') ? 1 : 0;
        bool ok = argument.size() > digitsFrom && argument.size() <= 20 &&
                  std::all_of(argument.cbegin() + digitsFrom, argument.cend(), IsAsciiDigit);
        const qlonglong n = ok ? argument.toLongLong(&ok) : 0;
        if (!ok)
            return {argument, std::nullopt};
        return {argument, QString::number(n)};
    }
    case TSettingKind::Time:
    case TSettingKind::Volts: {
        for (QChar c : argument) {
            if (!IsAsciiDigit(c) && c != u'.' && c != u'+' && c != u'-' && c != u'e' && c != u'E')
                return {argument, std::nullopt};
        }
        bool ok = false;
        const double v = argument.toDouble(&ok); // "." whatever the locale
        if (!ok || !std::isfinite(v))
            return {argument, std::nullopt};
        // The instrument keeps the row's decimals and, for a time, its grid: a value off
        // either is rounded its own way.
        const QString text = FormatFixed(v, row.Decimals);
        const double tolerance =
            std::max(std::pow(10.0, -row.Decimals) * 1e-3, std::fabs(v) * 1e-15);
        bool exact = std::fabs(text.toDouble() - v) <= tolerance;
        const double step = TimeStep(row.Limit);
        if (exact && step > 0)
            exact = std::fabs(std::round(v / step) * step - v) <= tolerance;
        return {argument, exact ? std::optional<QString>(text) : std::nullopt};
    }
    }
    return {argument, std::nullopt};
}

std::optional<TConfigQuery> SingleValueQuery(const QString &mnemonic)
{
    for (const TConfigQuery &query : ConfigurationQueries(0)) {
        if (query.Record < 0 && QString::fromLatin1(query.Mnemonic) == mnemonic)
            return query;
    }
    return std::nullopt;
}

// The query that reads again what a row of that number holds.
TConfigQuery QueryFor(const TSettingRow &row, int number)
{
    if (row.Record == NoRecord)
        return *SingleValueQuery(row.Query);
    return RecordQueryFor(row.Scope == TSettingScope::Channel ? number : row.Record);
}

// The record a head and number address: a channel's or the system's (":PULS"), a
// trigger's or a gate's input; -1 for none.
int RecordAddressed(const TCommandHeader &header)
{
    const int n = header.Number;
    if (header.Head == QLatin1String(":PULS") && n >= 0 && n <= MaxChannels)
        return n;
    if (header.Head == QLatin1String(":TRIG") && (n == 1 || n == 2))
        return 89 + n;
    if (header.Head == QLatin1String(":GATE") && (n == 1 || n == 2))
        return 91 + n;
    return -1;
}

TAcceptedLine Effect(TAcceptedLine::TKind kind)
{
    TAcceptedLine effect;
    effect.Kind = kind;
    return effect;
}

TAcceptedLine ReadAgain(const std::optional<TConfigQuery> &query)
{
    TAcceptedLine effect = Effect(query ? TAcceptedLine::ReadAgain : TAcceptedLine::ReadAll);
    effect.Query = query;
    return effect;
}

bool IsRecordNumber(int record)
{
    return (record >= 0 && record <= MaxChannels) || (record >= 90 && record <= 93);
}
} // namespace

std::optional<TCommandHeader> ReadCommandHeader(const QString &line)
{
    const QString text = Trimmed(line);
    if (text.isEmpty())
        return std::nullopt;
    qsizetype blank = 0;
    while (blank < text.size() && text[blank] != u' ' && text[blank] != u'\t')
        ++blank;
    TCommandHeader header;
    QString head = text.left(blank).toUpper();
    header.Argument = Trimmed(text.mid(blank));
    // Record queries come as "*CFG?3?": the number follows the mnemonic.
    if (head.startsWith(QLatin1String("*CFG?"))) {
        header.Head = QStringLiteral("*CFG");
        header.Query = true;
        header.Argument = Trimmed(text.mid(5));
        return header;
    }
    header.Query = head.endsWith(u'?');
    if (header.Query)
        head.chop(1);
    if (head.startsWith(u'*')) {
        header.Head = head;
        return header;
    }
    if (head.startsWith(u':'))
        head.remove(0, 1);
    const QStringList levels = head.split(u':');
    if (levels.contains(QString()))
        return std::nullopt;
    const QString &first = levels.first();
    qsizetype digits = first.size();
    while (digits > 0 && IsAsciiDigit(first[digits - 1]))
        --digits;
    if (first.size() - digits > 3)
        return std::nullopt;
    header.Head = u':' + ShortForm(first.left(digits));
    if (digits < first.size())
        header.Number = first.mid(digits).toInt();
    for (qsizetype i = 1; i < levels.size(); ++i)
        header.Path += u':' + ShortForm(levels[i]);
    return header;
}

std::optional<TSettingCommandLine> ParseSettingCommand(const QString &line)
{
    const std::optional<TCommandHeader> header = ReadCommandHeader(line);
    if (!header || header->Query || header->Head.startsWith(u'*'))
        return std::nullopt;
    const TSettingRow *row = RowFor(*header);
    if (!row)
        return std::nullopt;
    const TArgumentValue value = ReadBackValue(*row, header->Argument);
    if (row->Record == NoRecord) {
        // A single value: as its settings line reports it.
        const auto parsed = ParseSettingsLine(row->Query + QLatin1Char(' ') + value.Value);
        if (!parsed)
            return std::nullopt;
        return TSettingCommandLine{parsed->Query, -1, parsed->Value, value.Held};
    }
    const int record = row->Scope == TSettingScope::Channel ? header->Number : row->Record;
    return TSettingCommandLine{RecordQueryFor(record), row->Field, value.Value, value.Held};
}

TAcceptedLine AcceptedLineEffect(const QString &line)
{
    using A = TAcceptedLine;
    const std::optional<TCommandHeader> header = ReadCommandHeader(line);
    if (!header)
        return Effect(A::ChangesNothing);
    if (header->Query)
        return Effect(A::ChangesNothing);
    const QString &head = header->Head;
    // Bins saved, and the service side: the serial number, the calibration kept or
    // optimized.
    for (const char *common : {"*SAV", "*IDN", "*SER", "*STR", "*OPT"}) {
        if (head == QLatin1String(common))
            return Effect(A::ChangesNothing);
    }
    if (head == QLatin1String("*CFG")) {
        // A record written whole: that record, unless the number names none.
        const QString number = header->Argument.section(u' ', 0, 0, QString::SectionSkipEmpty);
        const std::optional<qint32> record = TryStrToInt(number);
        if (record && IsRecordNumber(*record))
            return ReadAgain(RecordQueryFor(*record));
        return Effect(A::ReadAll);
    }
    if (head.startsWith(u'*'))
        return Effect(A::ReadAll); // "*RST", "*RCL n", and what else the instrument knows
    // The calibration factors, the badge and the shot count are no part of the
    // configuration.
    if (header->Path.startsWith(QLatin1String(":CAL")) ||
        (head == QLatin1String(":SYST") && header->Path == QLatin1String(":BAD")) ||
        (head == QLatin1String(":COUN") && header->Path == QLatin1String(":CL")))
        return Effect(A::ChangesNothing);
    // The unlock code: the security state read again.
    if (head == QLatin1String(":SYST") && header->Path == QLatin1String(":SEC"))
        return ReadAgain(SingleValueQuery(SecurityQuery()));

    if (const TSettingRow *row = RowFor(*header)) {
        const std::optional<TSettingCommandLine> setting = ParseSettingCommand(line);
        if (row->Name == QLatin1String("RunState") && row->Scope == TSettingScope::System &&
            setting && setting->Held) {
            TAcceptedLine effect = Effect(A::RunState);
            effect.Running = *setting->Held == QLatin1String("1");
            return effect;
        }
        if (setting && setting->Held) {
            TAcceptedLine effect = Effect(A::Setting);
            effect.Line = setting;
            return effect;
        }
        return ReadAgain(QueryFor(*row, header->Number));
    }
    const int record = RecordAddressed(*header);
    if (record >= 0)
        return ReadAgain(RecordQueryFor(record));
    return Effect(A::ReadAll);
}

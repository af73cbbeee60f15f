#include "protocol/CommandLineCheck.h"

#include "protocol/CommandScript.h"
#include "protocol/SettingCommands.h"

TCommandLineFault CommandLineFault(const QString &line)
{
    if (line.size() > MaxCommandLineLength)
        return TCommandLineFault::TooLong;
    // A ";" inside a quoted argument is the argument's own text. A quote left open runs
    // to the end of the line, where it fails the instrument's own parse.
    QChar quote;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            return TCommandLineFault::TwoCommands;
        }
    }
    return TCommandLineFault::None;
}

QString CommandLineFaultText(TCommandLineFault fault)
{
    switch (fault) {
    case TCommandLineFault::TwoCommands:
        return QStringLiteral("The line holds a \";\": the instrument takes one command per line.");
    case TCommandLineFault::TooLong:
        return QStringLiteral("The line is longer than the %1 characters the instrument takes.")
            .arg(MaxCommandLineLength);
    case TCommandLineFault::None:
        break;
    }
    return {};
}

bool CarriesServiceCommand(const QString &line)
{
    // Every piece that begins like a header (":" or "*") after a separator, quotes or
    // not: a quote the instrument does not know must not hide a command from here.
    QString piece;
    const auto check = [&piece] {
        const bool service = !piece.isEmpty() && (piece.front() == u':' || piece.front() == u'*') &&
                             IsServiceCommand(piece);
        piece.clear();
        return service;
    };
    for (const QChar c : line) {
        if (c == u';' || c.isSpace() || c == u'"' || c == u'\'' || c == u',') {
            if (check())
                return true;
        } else {
            piece += c;
        }
    }
    return check();
}

QList<int> BadCommandLines(const QStringList &lines)
{
    QList<int> bad;
    for (int i = 0; i < lines.size(); ++i) {
        if (!CommandScript::IsComment(lines[i]) && CommandLineFault(lines[i]) != TCommandLineFault::None)
            bad << i + 1;
    }
    return bad;
}

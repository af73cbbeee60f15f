/*
 * Names a line's outcome for the operator and builds the sentences that report refusals and lines
 * not sent. Name picks the label from the setting row when there is one and otherwise quotes the
 * raw line. RefusalText and NotSentText both build on Name.
 */
#include "session/TLineOutcome.h"

#include "protocol/SettingTable.h"

namespace {
// A message box stays readable: the rest is counted.
constexpr qsizetype MaxNamed = 12;
} // namespace

QString TLineOutcome::Name() const
{
    if (Row) {
        if (Row->Name == QLatin1String("RunState"))
            return Value != 0 ? QStringLiteral("Start") : QStringLiteral("Stop");
        if (Row->Scope == TSettingScope::Channel)
            return QStringLiteral("Ch %1 %2").arg(Number).arg(Row->Name);
        return Row->Name;
    }
    return QLatin1Char('"') + Line + QLatin1Char('"');
}

QString TLineOutcome::RefusalText() const
{
    // A reply takes precedence over Why; without either, the text says "no reply".
    if (!Reply.isEmpty())
        return QStringLiteral("%1: the instrument answered \"%2\".").arg(Name(), Reply);
    return QStringLiteral("%1: %2.").arg(Name(), Why.isEmpty() ? QStringLiteral("no reply") : Why);
}

QString NotSentText(const QList<TLineOutcome> &lines)
{
    if (lines.isEmpty())
        return {};
    // With 15 lines, 12 are named and the text ends "and 3 more were not sent."
    const qsizetype named = qMin(lines.size(), MaxNamed);
    QStringList names;
    for (qsizetype i = 0; i < named; ++i)
        names << lines.at(i).Name();
    QString list = names.join(QStringLiteral(", "));
    if (lines.size() > named)
        list += QStringLiteral(" and %1 more").arg(lines.size() - named);
    return list + (lines.size() == 1 ? QStringLiteral(" was not sent.")
                                     : QStringLiteral(" were not sent."));
}

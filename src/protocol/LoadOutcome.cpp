/*
 * Sorts the replies to a loaded file's lines into unanswered, refused and accepted, and remembers
 * the last accepted line that starts or stops the output. Compare or TakeDifferences later
 * replaces the difference list, leaving out the differences on refused lines, so the constructor
 * must have filled the refusals first. Text, Clean and RunStateText only read the state. Line
 * numbers count from 1 and index FFileLines as Line - 1.
 */
#include "protocol/LoadOutcome.h"

#include "protocol/CommandScript.h"
#include "protocol/SettingCommandLines.h"

#include <QSet>

bool IsErrorReply(const QString &reply)
{
    // Leading blanks are ignored; "ERR" must be upper case.
    return reply.trimmed().startsWith(QLatin1String("ERR"));
}

TLoadOutcome::TLoadOutcome(const QStringList &fileLines, const QList<TLineReply> &replies)
    : FFileLines(fileLines), FCommandLines(CommandScript::CommandCount(fileLines))
{
    for (const TLineReply &reply : replies) {
        // An empty reply counts as unanswered before the error test; every other reply that is not
        // an error is accepted.
        if (reply.Reply.isEmpty())
            FUnanswered << reply;
        else if (IsErrorReply(reply.Reply))
            FRefused << reply;
        else if (const TAcceptedLine effect =
                     AcceptedLineEffect(fileLines.value(reply.Line - 1));
                 effect.Kind == TAcceptedLine::RunState) {
            // A later accepted run-state line overwrites an earlier one, so the last one wins.
            FRunStateLine = reply.Line;
            FRunning = effect.Running;
        }
    }
}

QString TLoadOutcome::RunStateText() const
{
    if (FRunStateLine == 0)
        return QString();
    return QStringLiteral("Line %1 (%2) %3 the output.")
        .arg(FRunStateLine)
        .arg(ReportQuoted(FFileLines.value(FRunStateLine - 1)),
             FRunning ? QStringLiteral("started") : QStringLiteral("stopped"));
}

void TLoadOutcome::Compare(const QStringList &instrumentLines, bool settingsOnly)
{
    QList<TSettingsDifference> differences = CompareSettings(FFileLines, instrumentLines);
    // With settingsOnly, differences without a Where are dropped.
    if (settingsOnly)
        differences.removeIf([](const TSettingsDifference &d) { return d.Where.isEmpty(); });
    TakeDifferences(differences);
}

void TLoadOutcome::TakeDifferences(const QList<TSettingsDifference> &differences)
{
    // A difference on a refused line is dropped, since that line is already reported as refused;
    // any earlier differences are cleared.
    QSet<int> refused;
    for (const TLineReply &r : FRefused)
        refused.insert(r.Line);
    FDifferences.clear();
    for (const TSettingsDifference &d : differences)
        if (!refused.contains(d.Line))
            FDifferences << d;
}

bool TLoadOutcome::Clean() const
{
    return FRefused.isEmpty() && FUnanswered.isEmpty() && FDifferences.isEmpty();
}

QString TLoadOutcome::RefusedText(const TLineReply &refused) const
{
    // A line number outside the file quotes an empty text instead of indexing past the list.
    const QString line = refused.Line >= 1 && refused.Line <= FFileLines.size()
                             ? FFileLines.at(refused.Line - 1)
                             : QString();
    return QStringLiteral("line %1: %2 answered %3")
        .arg(refused.Line)
        .arg(ReportQuoted(line), ReportQuoted(refused.Reply));
}

namespace {
QString Plural(qsizetype n, const QString &one, const QString &many)
{
    return n == 1 ? one : many;
}

QString More(qsizetype listed, qsizetype all)
{
    // With 8 refusals and 5 listed, this adds "... and 3 more."
    return all > listed ? QStringLiteral("\n... and %1 more.").arg(all - listed) : QString();
}
} // namespace

QString TLoadOutcome::Text() const
{
    QStringList parts;
    if (!FRefused.isEmpty()) {
        // The plural follows the command-line total, not the refusal count: "refused 1 of the
        // file's 4 command lines".
        QString part = QStringLiteral("The instrument refused %1 of the file's %2 command %3:")
                           .arg(FRefused.size())
                           .arg(FCommandLines)
                           .arg(Plural(FCommandLines, QStringLiteral("line"),
                                       QStringLiteral("lines")));
        // At most MaxListed (5) refusals are spelled out.
        const qsizetype listed = qMin<qsizetype>(FRefused.size(), MaxListed);
        for (qsizetype i = 0; i < listed; ++i)
            part += u'\n' + RefusedText(FRefused.at(i));
        parts << part + More(listed, FRefused.size());
    }
    if (!FUnanswered.isEmpty())
        parts << QStringLiteral("%1 of the file's %2 command lines got no reply.")
                     .arg(FUnanswered.size())
                     .arg(FCommandLines);
    if (!FDifferences.isEmpty()) {
        QString part = QStringLiteral("The read-back does not confirm the file in %1 %2:")
                           .arg(FDifferences.size())
                           .arg(Plural(FDifferences.size(), QStringLiteral("place"),
                                       QStringLiteral("places")));
        const qsizetype listed = qMin<qsizetype>(FDifferences.size(), MaxListed);
        for (qsizetype i = 0; i < listed; ++i)
            part += u'\n' + FDifferences.at(i).Text();
        parts << part + More(listed, FDifferences.size());
    }
    // Each part starts on its own line; with all three lists empty the text is empty.
    return parts.join(u'\n');
}

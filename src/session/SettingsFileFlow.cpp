/*
 * Saves the instrument's settings as a command script and loads such a script back. Saving needs a
 * full read-back first and then writes SettingsList. LoadSettings checks the file with FileFault
 * and CommandCount, replays it through ReplaySettings, then reads the configuration back and
 * compares it with the file. It builds one message from the sent count, any cancel, any read-back
 * failure, the outcome's differences and the run state. CancelLoad runs from events processed
 * inside the replay, so the flag it sets is cleared before each run and read only after it. After
 * each blocking step the session may be ending, and then no message is built.
 */
#include "session/SettingsFileFlow.h"

#include "comm/CommandScriptReplay.h"
#include "base/ReadableText.h"
#include "protocol/CommandScript.h"
#include "protocol/SettingsComparison.h"
#include "session/SessionLink.h"
#include "session/SessionReadback.h"

#include <QDir>

SettingsFileFlow::SettingsFileFlow(SessionLink &link, SessionReadback &readback, QObject *parent)
    : QObject(parent), FLink(link), FReadback(readback)
{
    setObjectName(QStringLiteral("Files"));
}

// FReplay is made on the first replay only, so it may still be null here; deleting null does
// nothing.
SettingsFileFlow::~SettingsFileFlow()
{
    delete FReplay;
}

// Initialize(false) is the full read-back. When the session is ending, its failure gives an empty
// result rather than a message nobody will see.
QString SettingsFileFlow::SaveSettings(const QString &fileName)
{
    // The file describes the instrument as it is now, all of it or not at all.
    if (!FReadback.Initialize(false))
        return FLink.Terminating()
                   ? QString()
                   : FReadback.ReadbackFailure() + QStringLiteral(" The settings were not saved.");
    return WriteSettings(fileName);
}

// No read-back happens here, so after a load this writes the file's own lines until a read-back
// rebuilds SettingsList.
QString SettingsFileFlow::WriteSettings(const QString &fileName) const
{
    return CommandScript::Write(fileName, FReadback.SettingsList());
}

QString SettingsFileFlow::FileFault(const QStringList &lines, const QString &fileName)
{
    QList<int> unreadable;
    for (int i = 0; i < lines.size(); ++i)
        if (!CommandScript::IsComment(lines[i]) && !IsPrintableLatin1(lines[i]))
            unreadable << i + 1;
    if (unreadable.isEmpty())
        return QString();
    // ReplaySettings passes an empty name, which gives the unnamed wording.
    const QString file = fileName.isEmpty()
                             ? QStringLiteral("The file")
                             : QStringLiteral("The file \"%1\"").arg(QDir::toNativeSeparators(fileName));
    return QStringLiteral("%1 is not a settings file: %2 %3 not printable text. Nothing was sent.")
        .arg(file,
             (unreadable.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                 LineNumbersText(unreadable),
             unreadable.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

QString SettingsFileFlow::MissingChannelsQuestion(const QStringList &lines,
                                                  const QString &fileName, int channelCount)
{
    const QList<int> missing = LinesForMissingChannels(lines, channelCount);
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("The file \"%1\" was made for more channels than this instrument's "
                          "%2: %3 %4 (%5) %6 channels it does not have.\n\nSend the file "
                          "without %7?")
        .arg(QDir::toNativeSeparators(fileName))
        .arg(channelCount)
        .arg(missing.size())
        .arg(missing.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
             (missing.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                 LineNumbersText(missing),
             missing.size() == 1 ? QStringLiteral("sets") : QStringLiteral("set"),
             missing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// The list is taken by value, so the caller's copy is untouched. Numbers outside 1..size are
// ignored, and a repeated number just clears the same line again.
QStringList SettingsFileFlow::WithoutLines(QStringList lines, const QList<int> &lineNumbers)
{
    // Left blank rather than removed: the outcome names the file's lines by number.
    for (const int n : lineNumbers)
        if (n >= 1 && n <= lines.size())
            lines[n - 1].clear();
    return lines;
}

QString SettingsFileFlow::LineNumbersText(const QList<int> &lineNumbers)
{
    constexpr int Shown = 12;
    QStringList numbers;
    // Only the first twelve numbers are shown. With fourteen the text is "1, 2, ..., 12 and 2
    // more", with no "and" before the twelfth.
    for (int i = 0; i < lineNumbers.size() && i < Shown; ++i)
        numbers << QString::number(lineNumbers[i]);
    if (lineNumbers.size() > Shown)
        return numbers.join(QStringLiteral(", ")) +
               QStringLiteral(" and %1 more").arg(lineNumbers.size() - Shown);
    // With twelve or fewer, the last number is joined by "and", so {3, 7, 12} gives "3, 7 and 12"
    // and a single number stands alone.
    const QString last = numbers.takeLast();
    return numbers.isEmpty() ? last
                             : numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

TLoadResult SettingsFileFlow::LoadSettings(const QStringList &lines, const QString &fileName)
{
    TLoadResult result;
    // The fault is checked here with the file's name, because ReplaySettings repeats the check
    // without it.
    if (const QString fault = FileFault(lines, fileName); !fault.isEmpty()) {
        result.Failed = true;
        result.Message = fault;
        return result;
    }
    // A file of only comments or blank lines is refused before any replay or read-back.
    if (CommandScript::CommandCount(lines) == 0) {
        result.Failed = true;
        result.Message =
            fileName.isEmpty()
                ? QStringLiteral("The file holds no command line: nothing was sent.")
                : QStringLiteral("The file \"%1\" holds no command line: nothing was sent.")
                      .arg(QDir::toNativeSeparators(fileName));
        return result;
    }
    result = ReplaySettings(lines);
    // The sent-count text is kept aside; it reaches the message only after a cancel or a failed
    // read-back.
    const QString sentText = result.Message;
    result.Message.clear(); // the load's own, below
    // A lost link returns with an empty message, since the replay has already told what was not
    // sent.
    if (FLink.Terminating() || result.LinkGone)
        return result;
    // The read-back runs even after a cancel, so the state matches what the instrument now holds.
    result.ReadBack = FReadback.Initialize(false);
    if (FLink.Terminating())
        return result;
    const QString cancelledText = QStringLiteral("Loading was cancelled: ");
    QStringList message;
    if (result.Cancelled)
        message << cancelledText + sentText;
    if (!result.ReadBack) {
        result.Failed = true;
        if (!result.Cancelled)
            message << sentText;
        // message is never empty here: either the cancel text or sentText was just added.
        message.last() += QLatin1Char(' ') + FReadback.ReadbackFailure();
    } else if (!result.Cancelled) {
        // After a cancel the lines not sent would only show as differences.
        result.Outcome.Compare(FReadback.SettingsList(), false);
    }
    // Refused or unanswered lines from the replay make the outcome unclean even when no comparison
    // ran.
    if (!result.Outcome.Clean()) {
        result.Failed = true;
        message << result.Outcome.Text();
    }
    if (message.isEmpty())
        message << QStringLiteral("Settings loaded.");
    // The output is not the operator's to find running (or stopped) unannounced.
    if (const QString runState = result.Outcome.RunStateText(); !runState.isEmpty())
        message << runState;
    result.Message = message.join(u'\n');
    return result;
}

TLoadResult SettingsFileFlow::ReplaySettings(const QStringList &lines)
{
    TLoadResult result;
    // ReplaySettings is public, so it repeats the fault check for callers that skip LoadSettings.
    if (const QString fault = FileFault(lines, QString()); !fault.isEmpty()) {
        result.Failed = true;
        result.Message = fault;
        return result;
    }
    FReadback.TakeSettingsList(lines);
    // Cleared before Run because CancelLoad sets it from events handled during Run.
    FLoadCancelled = false;
    // The replay processes events between lines: it must outlive whatever a handler
    // run there does, so it lives as long as the session.
    if (!FReplay)
        FReplay = new CommandScriptReplay(FLink.Transactions());
    // The callback captures this and is cleared after the run, so no progress is emitted outside a
    // load.
    FReplay->OnProgress = [this](int done, int count) { emit LoadProgress(done, count); };
    // The replay sends its own copy: an initialization run meanwhile rebuilds
    // SettingsList.
    result.Sent = FReplay->Run(lines);
    FReplay->OnProgress = nullptr;
    result.Cancelled = FLoadCancelled;
    result.Outcome = TLoadOutcome(lines, FReplay->Replies());
    result.Message = CommandScriptReplay::SentText(result.Sent, lines);
    // Emitted before the ending check, so listeners always learn that the replay is over.
    emit LoadReplayEnded();
    if (FLink.Terminating())
        return result;
    if (FLink.Lost()) {
        // The replay has told how many lines did not go out; with no instrument there is
        // nothing to read back, and the state no longer holds what the instrument has.
        result.LinkGone = true;
        FReadback.ReadbackLost();
    }
    return result;
}

void SettingsFileFlow::CancelLoad()
{
    // Does nothing when no replay is running, including before the first load, when FReplay is
    // still null.
    if (!Loading())
        return;
    FLoadCancelled = true;
    FReplay->Abandon();
}

bool SettingsFileFlow::Loading() const
{
    return FReplay && FReplay->Running();
}

#include "session/SettingsFileFlow.h"

#include "comm/CommandScriptReplay.h"
#include "protocol/CommandScript.h"
#include "session/SessionLink.h"
#include "session/SessionReadback.h"

#include <QDir>

SettingsFileFlow::SettingsFileFlow(SessionLink &link, SessionReadback &readback, QObject *parent)
    : QObject(parent), FLink(link), FReadback(readback)
{
    setObjectName(QStringLiteral("Files"));
}

SettingsFileFlow::~SettingsFileFlow()
{
    delete FReplay;
}

QString SettingsFileFlow::SaveSettings(const QString &fileName)
{
    // The file describes the instrument as it is now, all of it or not at all.
    if (!FReadback.Initialize(false))
        return FLink.Terminating()
                   ? QString()
                   : FReadback.ReadbackFailure() + QStringLiteral(" The settings were not saved.");
    return WriteSettings(fileName);
}

QString SettingsFileFlow::WriteSettings(const QString &fileName) const
{
    return CommandScript::Write(fileName, FReadback.SettingsList());
}

TLoadResult SettingsFileFlow::LoadSettings(const QStringList &lines, const QString &fileName)
{
    TLoadResult result;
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
    const QString sentText = result.Message;
    result.Message.clear(); // the load's own, below
    if (FLink.Terminating() || result.LinkGone)
        return result;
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
        message.last() += QLatin1Char(' ') + FReadback.ReadbackFailure();
    } else if (!result.Cancelled) {
        // After a cancel the lines not sent would only show as differences.
        result.Outcome.Compare(FReadback.SettingsList(), true);
    }
    if (!result.Outcome.Clean()) {
        result.Failed = true;
        message << result.Outcome.Text();
    }
    result.Message = message.isEmpty() ? QStringLiteral("Settings loaded.") : message.join(u'\n');
    return result;
}

TLoadResult SettingsFileFlow::ReplaySettings(const QStringList &lines)
{
    TLoadResult result;
    FReadback.TakeSettingsList(lines);
    FLoadCancelled = false;
    // The replay processes events between lines: it must outlive whatever a handler
    // run there does, so it lives as long as the session.
    if (!FReplay)
        FReplay = new CommandScriptReplay(FLink.Transactions());
    FReplay->OnProgress = [this](int done, int count) { emit LoadProgress(done, count); };
    // The replay sends its own copy: an initialization run meanwhile rebuilds
    // SettingsList.
    result.Sent = FReplay->Run(lines);
    FReplay->OnProgress = nullptr;
    result.Cancelled = FLoadCancelled;
    result.Outcome = TLoadOutcome(lines, FReplay->Replies());
    result.Message = CommandScriptReplay::SentText(result.Sent, lines);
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
    if (!Loading())
        return;
    FLoadCancelled = true;
    FReplay->Abandon();
}

bool SettingsFileFlow::Loading() const
{
    return FReplay && FReplay->Running();
}

#pragma once

// The session's settings file: the instrument's present settings saved as a command
// script, and such a script replayed to the instrument before the whole configuration is
// read back and compared with it.

#include "protocol/LoadOutcome.h"

#include <QObject>
#include <QString>
#include <QStringList>

class CommandScriptReplay;
class SessionLink;
class SessionReadback;

// How a settings file's load ended.
struct TLoadResult
{
    int Sent = 0;           // command lines that left the port
    bool Cancelled = false; // CancelLoad ended the replay early
    bool LinkGone = false;  // the instrument was lost: no read-back followed
    bool ReadBack = false;  // the read-back that follows the replay completed
    // The replies: lines refused (an "ERR" reply) or not answered, and, once the
    // read-back completed, the file's settings it does not confirm.
    TLoadOutcome Outcome;
    // What the operator is told: "Settings loaded." when every line went out and was
    // accepted, and the read-back completed and confirms the file; "Loading was
    // cancelled: k of the file's n command lines were sent."; or the failure (Failed):
    // a file without command lines, the lines refused or not answered with the
    // differences the read-back found (Outcome.Text()), or the lines sent and why the
    // read-back did not complete. Empty when the link was lost (the replay already said
    // how many lines were not sent) or the session ended.
    QString Message;
    bool Failed = false;
    // A calibration file's load: the instrument accepted a serial number or badge line,
    // which the main window shows too.
    bool IdentityChanged = false;
};

class SettingsFileFlow : public QObject
{
    Q_OBJECT
public:
    SettingsFileFlow(SessionLink &link, SessionReadback &readback, QObject *parent = nullptr);
    ~SettingsFileFlow() override;

    // The settings read back and written as a command script. Empty on success; else why
    // nothing was written (a read-back that did not complete writes no file: "<why> The
    // settings were not saved.") or the writer's error (the earlier file is kept).
    QString SaveSettings(const QString &fileName);
    // SettingsList as it is, written; the writer's error or empty.
    QString WriteSettings(const QString &fileName) const;
    // The file's lines replayed to the instrument (paced, comments skipped), then the
    // whole configuration read back. SettingsList becomes the file until that read-back
    // rebuilds it. Progress goes to LoadProgress. A file without command lines or with a
    // line that is not printable text (FileFault) is neither replayed nor followed by a
    // read-back; its message names fileName. Every line the read-back cannot confirm is
    // told, as "kt7310 load --verify" tells it; a line accepted that starts or stops the
    // output is told too.
    TLoadResult LoadSettings(const QStringList &lines, const QString &fileName = QString());
    // The replay alone, without the read-back: Sent, Cancelled, LinkGone, the replies in
    // Outcome (not compared), and in Message how many lines were sent ("12 of the file's
    // 28 command lines were sent."). A file FileFault refuses sends nothing: Failed, its
    // Message the fault.
    // SettingsList becomes the file.
    TLoadResult ReplaySettings(const QStringList &lines);
    // Why a settings file is refused before anything is sent: a line that is neither a
    // comment nor printable text ("The file "<path>" is not a settings file: line 3 is
    // not printable text. Nothing was sent."). Empty when it may be sent.
    static QString FileFault(const QStringList &lines, const QString &fileName);
    // The question for a file with lines for channels the instrument does not have
    // (LinesForMissingChannels); empty when it has none. Its lines are then sent without
    // those (WithoutLines) or not at all.
    static QString MissingChannelsQuestion(const QStringList &lines, const QString &fileName,
                                           int channelCount);
    static QStringList WithoutLines(QStringList lines, const QList<int> &lineNumbers);
    // "3, 7 and 12", at most a dozen and how many more.
    static QString LineNumbersText(const QList<int> &lineNumbers);
    // Ends a running load before its next line; the read-back still follows.
    void CancelLoad();
    bool Loading() const;

signals:
    // A settings file's load: done of count lines handled; the replay over (the read-back
    // follows unless the link is gone).
    void LoadProgress(int done, int count);
    void LoadReplayEnded();

private:
    SessionLink &FLink;
    SessionReadback &FReadback;
    CommandScriptReplay *FReplay = nullptr; // lives as long as the session
    bool FLoadCancelled = false;
};

#pragma once

// The session's calibration: the serial number, the badge and every factor read back into
// the state and CalibrationList (the lines a calibration file holds), a calibration file
// replayed before such a read-back, the service code's unlock, and a service technician's
// changes.

#include "protocol/SettingCommands.h"
#include "session/SettingsFileFlow.h"

#include <QObject>
#include <QString>
#include <QStringList>

class CommandScriptReplay;
class SessionLink;
class SessionQueue;
class SessionReadback;
struct TIdentityRecord;

// The badge and the input amplifiers' calibration factors as last read back or set (the
// channels' factors are in the channel configurations).
struct TCalibrationValues
{
    qint32 BadgeIndex = 0;
    qint32 BadgeChannels = 0; // the count the badge reply names; 0 when it names none
    qint32 Trigger1Gain = 0;
    qint32 Trigger1Offset = 0;
    qint32 Trigger2Gain = 0; // the amplifier input 2 shares with gate 2
    qint32 Trigger2Offset = 0;
    qint32 Gate1Gain = 0;
    qint32 Gate1Offset = 0;
    qint32 &Input(TCalInput input, TCalFactor factor);
    qint32 Input(TCalInput input, TCalFactor factor) const;
};

// What the calibration needs of the session around it.
class SessionCalibrationHost
{
public:
    // A poll, a reply wait, a drain or an initialization under way further up the call
    // stack.
    virtual bool TransactionsBusy() const = 0;
    virtual bool SystemUnsecured() const = 0;
    virtual void SetSystemUnsecured(bool unsecured) = 0;
    virtual const TIdentityRecord &Identity() const = 0;
    virtual void SetSerialNumber(qint32 serial) = 0;
    virtual int ChannelCount() const = 0;
    // A channel's factor is kept in its channel configuration.
    virtual void SetChannelFactor(int chnum, TCalFactor factor, qint32 value) = 0;
    // An operation failed with this message (the session's Failure).
    virtual void ReportFailure(const QString &message) = 0;

protected:
    ~SessionCalibrationHost() = default;
};

class SessionCalibration : public QObject
{
    Q_OBJECT
public:
    // The read-back gives a backup's heading its identity caption.
    SessionCalibration(SessionLink &link, SessionQueue &queue, const SessionReadback &readback,
                       SessionCalibrationHost &host, QObject *parent = nullptr);
    ~SessionCalibration() override;

    // The badge and the input factors as last read back or set; the last calibration
    // read-back as a calibration file's lines.
    const TCalibrationValues &Values() const { return FCalibration; }
    const QStringList &CalibrationList() const { return FCalibrationList; }
    // A new start: no read-back yet.
    void ForgetList() { FCalibrationList.clear(); }
    // Empty once the latest calibration read-back completed; why it did not otherwise.
    const QString &CalibrationFailure() const { return FCalibrationFailure; }
    // A calibration load waits for the port (the poll holds off meanwhile); a retrieve
    // found it busy and waits for the front end's retry.
    bool CalibrationLoadPending() const { return FCalibrationLoadPending; }
    void SetCalibrationLoadPending(bool pending) { FCalibrationLoadPending = pending; }
    bool CalibrationRetrievePending() const { return FCalibrationRetrievePending; }
    enum TCalibrationRead
    {
        CalibrationRead,      // every factor read: CalibrationList is a whole backup
        CalibrationDeferred,  // the port is busy further up the call stack: try again later
        CalibrationFailed,    // a reply that is no number (CalibrationFailure says which)
        CalibrationAbandoned, // the session ended
    };
    // The serial number, the badge and every factor read into the state and
    // CalibrationList, for channels 1 to channels (-1: every channel). A reply that is no
    // number (or none) ends it there, reported through the session's Failure unless report is
    // false. Never inside a poll, an initialization or a drain, nor inside another transaction's
    // reply wait (every query would come back empty): CalibrationDeferred, with
    // CalibrationRetrievePending left set for the front end's retry.
    TCalibrationRead RetrieveCals(bool report = true, int channels = -1);
    // The service code's unlock as the instrument takes it: the unlock line, then the
    // security query, whose answer sets SystemUnsecured. False, with the reason in
    // UnlockFailure, when the instrument still reports itself secured.
    bool Unlock();
    const QString &UnlockFailure() const { return FUnlockFailure; }
    // A service technician's change: the state takes it, then its one command is queued.
    void ChangeInputCalibration(TCalInput input, TCalFactor factor, qint32 value);
    void ChangeChannelCalibration(int chnum, TCalFactor factor, qint32 value);
    // The state alone: a factor a later command sends.
    void SetChannelCalibration(int chnum, TCalFactor factor, qint32 value);
    // The badge and the channel count it names (the count goes to the instrument only:
    // ChannelCount stays until a read-back finds the new model); the serial number.
    void ChangeBadge(int badgeIndex, int channels);
    void ChangeSerialNumber(qint32 serial);
    // A calibration file's lines replayed, then the calibration read back and compared
    // with the file. A file that is no calibration file (CalibrationFileFault, naming
    // fileName) is refused before anything is sent. Message: "Calibration loaded." when
    // every line was accepted and the read-back confirms the file; else the lines refused
    // or not answered with their replies and the differences (Failed).
    TLoadResult LoadCalibrations(const QStringList &lines, int channels = -1,
                                 const QString &fileName = QString());

signals:
    // The calibration read-back: started (commands disabled), progress text, each value
    // stored, and its end (complete or not; commands allowed again).
    void CalibrationReadStarted();
    void CalibrationProgress(const QString &text);
    void SerialNumberRead();
    void BadgeRead();
    void InputCalibrationRead(TCalInput input, TCalFactor factor);
    void ChannelCalibrationRead(int chnum, TCalFactor factor);
    void CalibrationReadEnded();

private:
    void EndRetrieve();
    TCalibrationRead FailRetrieve(const QString &failure, bool report);

    SessionLink &FLink;
    SessionQueue &FQueue;
    const SessionReadback &FReadback;
    SessionCalibrationHost &FHost;
    QStringList FCalibrationList;
    TCalibrationValues FCalibration;
    bool FCalibrationLoadPending = false;
    bool FCalibrationRetrievePending = false;
    QString FCalibrationFailure = QStringLiteral("not read yet");
    QString FUnlockFailure;
    CommandScriptReplay *FCalibrationReplay = nullptr; // lives as long as the session
};

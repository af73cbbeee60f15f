// The status poll: once a second the port is reopened (how an unplugged adapter is
// noticed) and the run state read back; the shot counter is read while a view shows it.

#include "session/InstrumentSession.h"

#include "comm/Communication.h"
#include "comm/ConfigurationReader.h"
#include "comm/TKTComPort.h"
#include "protocol/Conversions.h"
#include "protocol/SettingCommands.h"

#include <QTimer>
#include <limits>

void InstrumentSession::StatusTimerTimer()
{
    if (FComPort->InUse())
        return;
    if (FDemoMode) {
        FStatusTimer->stop();
        return;
    }
    // Queued work goes first: a poll between a change and its line would read the state
    // the instrument had before it (a run state read as stopped right after Start).
    if (FCalibrationLoadPending || FCalibrationRetrievePending || FTaskRunning || TasksPending())
        return;
    FStatusTimer->stop();
    FStatusPollRunning = true;
    UpdateStatus();
    if (FTerminating) {
        FStatusPollRunning = false;
        return;
    }
    emit PollEnded();
    if (FTerminating) {
        FStatusPollRunning = false;
        return;
    }
    SetStatusTimerEnabled(true);
    FStatusPollRunning = false;
}

void InstrumentSession::UpdateStatus()
{
    if (!FComPort->Open()) {
        TLinkFault fault;
        fault.Kind = TLinkFault::PortLost;
        fault.Port = FComPort->Port();
        fault.OpenFailure = FComPort->LastOpenFailure();
        fault.Text = QStringLiteral("The serial port %1 is no longer available.")
                         .arg(FComPort->Location().Text());
        emit PortLost(fault);
        return;
    }

    const std::optional<qint32> running = FComm->TryQueryPortInt(RunStateQuery().toLatin1());
    if (FTerminating)
        return;
    // An empty or unreadable reply says nothing about the output: the state stays as it
    // was (a silent instrument has had its question in the reply wait). A Start or Stop
    // that came in during the reply wait is newer than the reply; its line, still queued,
    // decides.
    if (running && !TasksPending()) {
        if (*running == 0)
            SetRunState(false);
        else if (!Running())
            SetRunState(true);
    }

    if (FShotCountPolled) {
        const qint64 count = FComm->QueryPortWholeInt64(ShotCountQuery().toLatin1());
        if (FTerminating)
            return;
        SetShotCount(count);
    }
}

void InstrumentSession::SetStatusTimerEnabled(bool enabled)
{
    if (enabled && !FTerminating && !FFinishing)
        FStatusTimer->start();
    else
        FStatusTimer->stop();
}

InstrumentSession::TStatusReading InstrumentSession::ReadStatus()
{
    TStatusReading reading;
    // A whole number from low to high, or nothing with the failure told.
    const auto ask = [this, &reading](const QString &query, qint64 low, qint64 high) -> std::optional<qint64> {
        const QString reply = QueryLine(query);
        if (FTerminating || LinkLost())
            return std::nullopt;
        const std::optional<qint64> value = TryStrToInt64(TrimBoth(reply));
        QString reason;
        if (reply.isEmpty())
            reason = QStringLiteral("no reply");
        else if (!value)
            reason = QStringLiteral("'%1' is not a valid integer value").arg(TrimBoth(reply));
        else if (*value < low || *value > high)
            reason = QStringLiteral("not a number from %1 to %2").arg(low).arg(high);
        if (reason.isEmpty())
            return value;
        reading.Failure = ConfigurationReader::UnreadableText(query.toLatin1(), reply, reason);
        return std::nullopt;
    };
    const std::optional<qint64> running = ask(RunStateQuery(), 0, 1);
    if (!running)
        return reading;
    const std::optional<qint64> count =
        ask(ShotCountQuery(), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (!count)
        return reading;
    SetRunState(*running != 0);
    SetShotCount(*count);
    reading.Read = true;
    return reading;
}

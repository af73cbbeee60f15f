// The status as the session takes it: what the poll reads (StatusPoll), and the run state
// and shot count asked once.

#include "session/InstrumentSession.h"

#include "comm/ConfigurationReader.h"
#include "protocol/Conversions.h"
#include "protocol/SettingCommands.h"

#include <limits>

bool InstrumentSession::NothingToPoll() const
{
    return FDemoMode;
}

bool InstrumentSession::PollWaits() const
{
    // Queued work goes first: a poll between a change and its line would read the state
    // the instrument had before it (a run state read as stopped right after Start).
    return FCalibration->CalibrationLoadPending() || FCalibration->CalibrationRetrievePending() ||
           FQueue->TaskRunning() || FQueue->TasksPending();
}

bool InstrumentSession::PollOver() const
{
    return FQueue->Finishing();
}

void InstrumentSession::RunStateRead(bool running)
{
    // A Start or Stop that came in during the reply wait is newer than the reply; its
    // line, still queued, decides.
    if (FQueue->TasksPending())
        return;
    if (!running)
        SetRunState(false);
    else if (!Running())
        SetRunState(true);
}

void InstrumentSession::ShotCountRead(qint64 count)
{
    SetShotCount(count);
}

InstrumentSession::TStatusReading InstrumentSession::ReadStatus()
{
    TStatusReading reading;
    // A whole number from low to high, or nothing with the failure told.
    const auto ask = [this, &reading](const QString &query, qint64 low,
                                      qint64 high) -> std::optional<qint64> {
        const QString reply = QueryLine(query);
        if (FLink->Terminating() || FLink->Lost())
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
    const std::optional<qint64> count = ask(ShotCountQuery(), std::numeric_limits<qint64>::min(),
                                            std::numeric_limits<qint64>::max());
    if (!count)
        return reading;
    SetRunState(*running != 0);
    SetShotCount(*count);
    reading.Read = true;
    return reading;
}

/*
 * Polls the instrument on a timer. Each tick first checks whether the port is busy and asks the
 * host whether there is anything to poll or its own work goes first. It then stops the timer while
 * UpdateStatus waits on replies, so no second tick can start inside that wait, and restarts it
 * afterwards through SetStatusTimerEnabled. FStatusPollRunning is true only while a tick's poll is
 * under way. Results go to the host, and a port that will not reopen is reported through PortLost.
 */
#include "session/StatusPoll.h"

#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "protocol/SettingCommands.h"
#include "session/SessionLink.h"

#include <QTimer>

StatusPoll::StatusPoll(SessionLink &link, StatusPollHost &host, QObject *parent)
    : QObject(parent), FLink(link), FHost(host), FStatusTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("Poll"));
    FStatusTimer->setObjectName(QStringLiteral("StatusTimer"));
    FStatusTimer->setInterval(1000);
    connect(FStatusTimer, &QTimer::timeout, this, &StatusPoll::StatusTimerTimer);
}

void StatusPoll::StatusTimerTimer()
{
    // A busy port skips the tick without stopping the timer, so the next tick tries again.
    if (FLink.PortInUse())
        return;
    if (FHost.NothingToPoll()) {
        FStatusTimer->stop();
        return;
    }
    if (FHost.PollWaits())
        return;
    FStatusTimer->stop();
    FStatusPollRunning = true;
    UpdateStatus();
    // When the session ends during the poll, the timer stays off and PollEnded is not emitted.
    if (FLink.Terminating()) {
        FStatusPollRunning = false;
        return;
    }
    emit PollEnded();
    if (FLink.Terminating()) {
        FStatusPollRunning = false;
        return;
    }
    SetStatusTimerEnabled(true);
    FStatusPollRunning = false;
}

void StatusPoll::UpdateStatus()
{
    TKTComPort &port = FLink.Port();
    // Reopening the port each tick is how a vanished adapter shows up. On failure no query is
    // sent.
    if (!port.Open()) {
        TLinkFault fault;
        fault.Kind = TLinkFault::PortLost;
        fault.Port = port.Port();
        fault.OpenFailure = port.LastOpenFailure();
        fault.Text = QStringLiteral("The serial port %1 is no longer available.")
                         .arg(port.Location().Text());
        emit PortLost(fault);
        return;
    }

    Communication &comm = FLink.Transactions();
    const std::optional<qint32> running = comm.TryQueryPortInt(RunStateQuery().toLatin1());
    if (FLink.Terminating())
        return;
    // An empty or unreadable reply says nothing about the output: the state stays as it
    // was (a silent instrument has had its question in the reply wait).
    if (running)
        FHost.RunStateRead(*running != 0);

    if (FShotCountPolled) {
        // When the session ends during this wait, the count is not passed on.
        const qint64 count = comm.QueryPortWholeInt64(ShotCountQuery().toLatin1());
        if (FLink.Terminating())
            return;
        FHost.ShotCountRead(count);
    }
}

void StatusPoll::SetStatusTimerEnabled(bool enabled)
{
    // Starting is refused once the session ends or the host's drain is under way; in those cases
    // the timer is stopped instead.
    if (enabled && !FLink.Terminating() && !FHost.PollOver())
        FStatusTimer->start();
    else
        FStatusTimer->stop();
}

void StatusPoll::SetStatusPollInterval(int ms)
{
    FStatusTimer->setInterval(ms);
}

bool StatusPoll::StatusPollActive() const
{
    return FStatusTimer->isActive();
}

void StatusPoll::Stop()
{
    FStatusTimer->stop();
}

void StatusPoll::Start()
{
    FStatusTimer->start();
}

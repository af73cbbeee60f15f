#include "session/InstrumentSession.h"

#include "comm/CommandScriptReplay.h"
#include "comm/Communication.h"
#include "comm/OperatorDialogs.h"
#include "comm/TKTComPort.h"
#include "protocol/CommandScript.h"
#include "protocol/SettingCommands.h"

#include <QTimer>

InstrumentSession::InstrumentSession(QObject *parent)
    : QObject(parent), FComPort(new TKTComPort(this)), FComm(new Communication(*FComPort, this)),
      FTaskTimer(new QTimer(this)), FStatusTimer(new QTimer(this))
{
    FComPort->setObjectName(QStringLiteral("ComPort"));
    FComPort->SetBaud(115200);
    FComPort->SetHandshaking(TKTComPort::hsNone);
    FComPort->SetParity(TKTComPort::parNone);
    FComPort->SetResponseTime(ResponseTimeMs);
    FComPort->SetPort(1);
    FComm->setObjectName(QStringLiteral("Communication"));
    FComm->OnNotice = [this](const QString &text) { emit Notice(text); };
    FTerminalEcho.Session = this;
    FComm->SetTerminal(&FTerminalEcho);
    connect(FComm, &Communication::LoggingStateChanged, this,
            &InstrumentSession::LoggingStateChanged);
    connect(FComPort, &TKTComPort::Error, this,
            [this](TKTComPort::TPortError kind, const QString &text) {
                if (kind == TKTComPort::peRawRead)
                    emit RawReadError(text);
            });

    FTaskTimer->setObjectName(QStringLiteral("TaskTimer"));
    FTaskTimer->setInterval(5);
    connect(FTaskTimer, &QTimer::timeout, this, &InstrumentSession::TaskTimerTimer);
    FStatusTimer->setObjectName(QStringLiteral("StatusTimer"));
    FStatusTimer->setInterval(1000);
    connect(FStatusTimer, &QTimer::timeout, this, &InstrumentSession::StatusTimerTimer);

    // A reply that does not come is reported; the answer decides whether the port is
    // given up. The component calls its handler only while events are allowed.
    FComPort->SetOnTimeout([this](QObject *) { ComPortTimeout(); });
}

InstrumentSession::~InstrumentSession()
{
    FComPort->SetOnTimeout({});
    delete FReplay;
    delete FCalibrationReplay;
}

QString InstrumentSession::CaptionWithReadbackState() const
{
    QString caption = FCaption;
    const QString marker = QStringLiteral("  - VALUES INCOMPLETE: ");
    if (!FReadbackFailedQuery.isEmpty())
        caption += marker + QLatin1Char('"') + FReadbackFailedQuery +
                   QStringLiteral("\" could not be read");
    else if (!FReadbackFailure.isEmpty())
        caption += marker + FReadbackFailure;
    return caption;
}

void InstrumentSession::SetRunState(bool running)
{
    FMirrors.SystemRunning = running;
    emit RunStateChanged(running);
}

void InstrumentSession::SetShotCount(qint64 count)
{
    FShotCount = count;
    emit ShotCountChanged(quint32(quint64(count)));
}

void InstrumentSession::SystemStart()
{
    SetRunState(true);
    QueuedCommandToPort(RunCommand(true));
}

void InstrumentSession::SystemStop()
{
    SetRunState(false);
    QueuedCommandToPort(RunCommand(false));
}

void InstrumentSession::ComPortTimeout()
{
    // The component calls this for a reply that did not come and for a device that
    // vanished under the open port; only in the second case is the port closed now.
    TLinkFault fault;
    fault.Port = FComPort->Port();
    fault.Line = QString::fromLatin1(FComm->LastCommand);
    if (FComPort->Opened()) {
        fault.Kind = TLinkFault::Timeout;
        fault.Text = QStringLiteral("The instrument did not answer \"%1\" within %2 ms.")
                         .arg(fault.Line)
                         .arg(FComPort->ResponseTime());
    } else {
        fault.Kind = TLinkFault::PortLost;
        fault.Text = QStringLiteral("The serial port %1 was lost while waiting for the "
                                    "instrument's reply to \"%2\".")
                         .arg(FComPort->Location().Text(), fault.Line);
    }
    // The answer decides inside the transactions whether the port is given up; with it
    // given up, the front end learns what to do next.
    TReplyMissingAnswer answer = EndProgram;
    FComm->OnReplyMissing = [this, &fault, &answer] {
        SetStatusTimerEnabled(false);
        if (FReplyMissingPolicy)
            answer = FReplyMissingPolicy(fault);
        emit ReplyMissing(fault, answer);
        FComm->ReplyMissingNotAsked = answer == AskLater;
        if (answer != IgnoreMissingReply && answer != AskLater)
            return false;
        SetStatusTimerEnabled(true);
        return true;
    };
    bool abandoned = false;
    FComm->OnLinkAbandoned = [&abandoned] { abandoned = true; };
    FComm->CommunicationTimeout();
    FComm->OnReplyMissing = nullptr;
    FComm->OnLinkAbandoned = nullptr;
    if (abandoned)
        emit LinkAbandoned(answer == RestartProgram);
}

bool InstrumentSession::LinkLost() const
{
    return FComPort->Abandoned() || FComm->LinkGone();
}

void InstrumentSession::Terminate()
{
    FTerminating = true;
    FTaskTimer->stop();
    FStatusTimer->stop();
    FComPort->Abandon();
}

PortName InstrumentSession::PortLocation() const
{
    return FComPort->Location();
}

int InstrumentSession::PortBaud() const
{
    return FComPort->Baud();
}

bool InstrumentSession::PortOpen() const
{
    return FComPort->Opened();
}

bool InstrumentSession::PortInUse() const
{
    return FComPort->InUse();
}

bool InstrumentSession::CommandsDisabled() const
{
    return FComm->CommandsDisabled;
}

bool InstrumentSession::TaskTickActive() const
{
    return FTaskTimer->isActive();
}

bool InstrumentSession::StatusPollActive() const
{
    return FStatusTimer->isActive();
}

void InstrumentSession::SetStatusPollInterval(int ms)
{
    FStatusTimer->setInterval(ms);
}

void InstrumentSession::EnterDemoMode()
{
    FDemoMode = true;
    FStatusTimer->stop();
}

bool InstrumentSession::OpenChosenPort(OperatorDialogs &dialogs)
{
    if (!FComPort->Pick(dialogs))
        return false;
    // The port the operator chose: one that cannot be opened is theirs to retry.
    while (!FComPort->Open() && FComPort->LastError() == TKTComPort::peOpen &&
           !FComPort->Abandoned() &&
           dialogs.Warning(FComPort->LastErrorText(),
                           {OperatorDialogs::Abort, OperatorDialogs::Retry}) ==
               OperatorDialogs::Retry) {
    }
    FComPort->SetBaud(115200);
    FComPort->SetEndOfResponse(QByteArray("\r"));
    FComPort->SetAllowEvents(false);
    FComPort->SetResponseTime(ResponseTimeMs);
    return true;
}

void InstrumentSession::PrepareStart()
{
    FComPort->SetResponseTime(ResponseTimeMs);
    FComm->StampStartTime();
    FSettingsList.clear();
    FCalibrationList.clear();
    FMirrors.SystemRunning = false;
}

void InstrumentSession::Launch()
{
    Reinitialize();
    if (FTerminating)
        return;
    FStatusTimer->start();
    FMirrors.SystemRunning = false;
}

bool InstrumentSession::Reinitialize()
{
    // The read-back shows its progress while a refresh is pending.
    FReinitializePending = true;
    const bool read = Initialize();
    FReinitializePending = false;
    return read;
}

bool InstrumentSession::LoggingEnabled() const
{
    return FComm->LoggingEnabled();
}

void InstrumentSession::ToggleLogging()
{
    FComm->ToggleLoggingState();
}

QString InstrumentSession::LogFileName() const
{
    return FComm->LogFileName();
}

void InstrumentSession::StopTimers()
{
    FTaskTimer->stop();
    FStatusTimer->stop();
}

void InstrumentSession::ClosePort()
{
    FComPort->SetAllowEvents(false);
    FComPort->Close();
    if (FComm->LoggingEnabled())
        FComm->ToggleLoggingState();
}

void InstrumentSession::ReleasePort()
{
    FComPort->Close();
    FComPort->Abandon();
}

void InstrumentSession::StartTransactions()
{
    // The component calls the session's handler only while events are allowed.
    FComPort->SetResponseTime(ResponseTimeMs);
    FComPort->SetAllowEvents(true);
}

void InstrumentSession::StartLog()
{
    FComm->StampStartTime();
    if (!FComm->LoggingEnabled())
        FComm->ToggleLoggingState();
}

QString InstrumentSession::QueryLine(const QString &query)
{
    return FComm->QueryPort(query.toLatin1());
}

QString InstrumentSession::SendLine(const QString &line)
{
    const QString reply = FComm->CommandToPort(CommandScript::ToWire(line));
    // A setting changed this way shows in the state at once, as after a change.
    if (reply == QLatin1String("OK") && !FTerminating)
        TakeSettingLine(line);
    return reply;
}

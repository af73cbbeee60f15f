#include "session/SessionLink.h"

#include "comm/Communication.h"
#include "comm/OperatorDialogs.h"
#include "comm/TKTComPort.h"

SessionLink::SessionLink(QObject *parent)
    : QObject(parent), FComPort(new TKTComPort(this)), FComm(new Communication(*FComPort, this))
{
    setObjectName(QStringLiteral("Link"));
    FComPort->setObjectName(QStringLiteral("ComPort"));
    FComPort->SetBaud(115200);
    FComPort->SetHandshaking(TKTComPort::hsNone);
    FComPort->SetParity(TKTComPort::parNone);
    FComPort->SetResponseTime(ResponseTimeMs);
    FComPort->SetPort(1);
    FComm->setObjectName(QStringLiteral("Communication"));
    FComm->OnNotice = [this](const QString &text) { emit Notice(text); };
    FTerminalEcho.Link = this;
    FComm->SetTerminal(&FTerminalEcho);
    connect(FComm, &Communication::LoggingStateChanged, this, &SessionLink::LoggingStateChanged);
    connect(FComm, &Communication::SilenceChanged, this, &SessionLink::SilenceChanged);
    connect(FComPort, &TKTComPort::Error, this,
            [this](TKTComPort::TPortError kind, const QString &text) {
                if (kind == TKTComPort::peRawRead)
                    emit RawReadError(text);
            });
    // A reply that does not come is reported; the answer decides whether the port is
    // given up. The component calls its handler only while events are allowed.
    FComPort->SetOnTimeout([this](QObject *) { ComPortTimeout(); });
}

SessionLink::~SessionLink()
{
    FComPort->SetOnTimeout({});
}

void SessionLink::ComPortTimeout()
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
    // The transactions ask inside this call whether the port is given up (not at all
    // once the operator let a silent instrument be); with it given up, the front end
    // learns what to do next.
    TReplyMissingAnswer answer = EndProgram;
    FComm->OnReplyMissing = [this, &fault, &answer] {
        emit ReplyMissingAsking();
        if (FReplyMissingPolicy)
            answer = FReplyMissingPolicy(fault);
        emit ReplyMissing(fault, answer);
        FComm->ReplyMissingNotAsked = answer == AskLater;
        if (answer != IgnoreMissingReply && answer != AskLater)
            return false;
        emit ReplyMissingResumed();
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

PortName SessionLink::PortLocation() const
{
    return FComPort->Location();
}

quint64 SessionLink::PortOpenGeneration() const
{
    return FComPort->OpenGeneration();
}

int SessionLink::PortBaud() const
{
    return FComPort->Baud();
}

bool SessionLink::PortOpen() const
{
    return FComPort->Opened();
}

bool SessionLink::PortInUse() const
{
    return FComPort->InUse();
}

bool SessionLink::OpenChosenPort(OperatorDialogs &dialogs)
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

void SessionLink::Settle()
{
    FComPort->SetResponseTime(ResponseTimeMs);
    FComm->StampStartTime();
}

void SessionLink::StartTransactions()
{
    // The component calls the link's handler only while events are allowed.
    FComPort->SetResponseTime(ResponseTimeMs);
    FComPort->SetAllowEvents(true);
}

bool SessionLink::CommandsDisabled() const
{
    return FComm->CommandsDisabled;
}

void SessionLink::SetCommandsDisabled(bool disabled)
{
    FComm->CommandsDisabled = disabled;
}

void SessionLink::StartLog(bool keepExisting)
{
    FComm->StampStartTime();
    FComm->LogNeverOverwrites = keepExisting;
    if (!FComm->LoggingEnabled())
        FComm->ToggleLoggingState();
}

bool SessionLink::LoggingEnabled() const
{
    return FComm->LoggingEnabled();
}

void SessionLink::ToggleLogging()
{
    FComm->ToggleLoggingState();
}

QString SessionLink::LogFileName() const
{
    return FComm->LogFileName();
}

void SessionLink::Close()
{
    FComPort->SetAllowEvents(false);
    FComPort->Close();
    if (FComm->LoggingEnabled())
        FComm->ToggleLoggingState();
}

void SessionLink::Release()
{
    FComPort->Close();
    FComPort->Abandon();
}

void SessionLink::Abandon()
{
    FComPort->Abandon();
}

void SessionLink::Terminate()
{
    FTerminating = true;
    FComPort->Abandon();
}

bool SessionLink::Lost() const
{
    return FComPort->Abandoned() || FComm->LinkGone();
}

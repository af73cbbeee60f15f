// What a settings file's operations ask of the session, and whether the port is busy for
// one.

#include "session/InstrumentSession.h"

#include "comm/Communication.h"
#include "comm/TKTComPort.h"

bool InstrumentSession::ReadBackSettings(bool report)
{
    return Initialize(report);
}

void InstrumentSession::TakeSettingsList(const QStringList &lines)
{
    FSettingsList = lines;
}

void InstrumentSession::ReadbackLost()
{
    FReadbackFailure = SessionLink::LostText();
    FReadbackFailedQuery.clear();
    emit ReadbackStateChanged();
}

bool InstrumentSession::PortBusy() const
{
    return TransactionsBusy() || FFiles->Loading();
}

bool InstrumentSession::TransactionsBusy() const
{
    return FComPort->InUse() || FQueue->TaskRunning() || FPoll->StatusPollRunning() ||
           FComm->CommandsDisabled;
}

// The calibration: the serial number, the badge and every factor read back into the state
// and CalibrationList (the lines a calibration file holds), and a calibration file
// replayed before such a read-back.

#include "session/SessionCalibration.h"

#include "base/DateTimeText.h"
#include "base/ErrorReport.h"
#include "base/ReadableText.h"
#include "comm/CommandScriptReplay.h"
#include "comm/Communication.h"
#include "comm/ConfigurationReader.h"
#include "protocol/CalibrationLines.h"
#include "protocol/Conversions.h"
#include "protocol/TIdentityRecord.h"
#include "session/SessionLink.h"
#include "session/SessionQueue.h"
#include "session/SessionReadback.h"

#include <optional>

// Returns a writable reference to one of six fields: Gain picks the gain field and any other
// factor picks the offset field. Gate1 leaves the switch and reaches the final return, so any
// input not matched above falls to the Gate1 pair. For example, Input(Trigger2, Width) yields
// Trigger2Offset.
qint32 &TCalibrationValues::Input(TCalInput input, TCalFactor factor)
{
    const bool gain = factor == TCalFactor::Gain;
    switch (input) {
    case TCalInput::Trigger1:
        return gain ? Trigger1Gain : Trigger1Offset;
    case TCalInput::Trigger2:
        return gain ? Trigger2Gain : Trigger2Offset;
    case TCalInput::Gate1:
        break;
    }
    return gain ? Gate1Gain : Gate1Offset;
}

// The const overload reuses the non-const selector through const_cast; that selector only picks a
// field and writes nothing, and the result is returned by value.
qint32 TCalibrationValues::Input(TCalInput input, TCalFactor factor) const
{
    return const_cast<TCalibrationValues *>(this)->Input(input, factor);
}

SessionCalibration::SessionCalibration(SessionLink &link, SessionQueue &queue,
                                       const SessionReadback &readback,
                                       SessionCalibrationHost &host, QObject *parent)
    : QObject(parent), FLink(link), FQueue(queue), FReadback(readback), FHost(host)
{
    setObjectName(QStringLiteral("Calibration"));
}

// The replay is created only on the first LoadCalibrations, so it may still be null here.
SessionCalibration::~SessionCalibration()
{
    delete FCalibrationReplay;
}

// Success and every FailRetrieve pass through here to re-allow commands and clear the pending
// flag. The Deferred and Abandoned returns do not, so the pending flag stays set, and PollWaits
// holds the status poll while it is.
void SessionCalibration::EndRetrieve()
{
    FLink.SetCommandsDisabled(false);
    FCalibrationRetrievePending = false;
    emit CalibrationReadEnded();
}

// Factors read before the failure stay in the state, and CalibrationList keeps only the lines
// built up to that point.
SessionCalibration::TCalibrationRead SessionCalibration::FailRetrieve(const QString &failure,
                                                                      bool report)
{
    FCalibrationFailure = failure;
    EndRetrieve();
    if (report)
        FHost.ReportFailure(failure);
    return CalibrationFailed;
}

SessionCalibration::TCalibrationRead SessionCalibration::RetrieveCals(bool report, int channels)
{
    // The steps run in order: mark pending, check that the port is free, unlock, write header
    // lines, disable commands, then read the serial, the badge, six input factors and four factors
    // per channel.
    FCalibrationRetrievePending = true;
    // This placeholder remains if the read-back is deferred, so a caller that tests
    // FCalibrationFailure.isEmpty() sees it as not read.
    FCalibrationFailure = QStringLiteral("the read-back waits for the port");
    // An initialization (or a drain, or another read-back) under way further up the call
    // stack counts as busy too: a read-back run inside one would allow commands again at
    // its end, and the rest of the initialization would echo every value it writes into
    // the views back to the instrument.
    if (FHost.TransactionsBusy())
        return CalibrationDeferred;
    // The unlock goes out only when the host reports the system secured, and its reply is not
    // checked.
    if (!FHost.SystemUnsecured())
        FLink.Transactions().CommandToPort(UnlockCommand().toLatin1());
    if (FLink.Terminating())
        return CalibrationAbandoned;

    QStringList &list = FCalibrationList;
    list.clear();
    // Five comment lines head the list, and the unlock command follows them so that a replayed
    // file unlocks before it writes any factor.
    list << QStringLiteral("// ") + LocalDateTimeText()
         << QStringLiteral("// ") + FReadback.CaptionWithReadbackState()
         << QStringLiteral("// Serial Number: ") + QString::number(FHost.Identity().SerialNumber)
         << QStringLiteral("// Firmware Version: ") + FHost.Identity().FirmwareVersion
         << QStringLiteral("// FPGA Version: ") + FHost.Identity().FPGAVersion;

    emit CalibrationReadStarted();
    FLink.SetCommandsDisabled(true);
    list << UnlockCommand();

    // Every factor is a number: a reply that is none (or nothing) ends the read-back
    // rather than read as 0, which a backup would later write into the instrument.
    QString failure;
    // Returns nullopt both when the link is terminating and when the reply is not an integer, but
    // sets failure only in the second case. Callers therefore test Terminating first to tell the
    // two apart.
    const auto readNumber = [&](const QByteArray &mnemonic) -> std::optional<qint32> {
        const QString reply = FLink.Transactions().QueryPort(mnemonic);
        if (FLink.Terminating())
            return std::nullopt;
        const std::optional<qint32> value = TryStrToInt(TrimBoth(reply));
        if (!value)
            failure = ConfigurationReader::UnreadableText(
                mnemonic, reply, ConfigurationReader::UnreadableNumber(reply));
        return value;
    };

    const std::optional<qint32> serial = readNumber(SerialNumberQuery().toLatin1());
    if (FLink.Terminating())
        return CalibrationAbandoned;
    if (!serial)
        return FailRetrieve(failure, report);
    FHost.SetSerialNumber(*serial);
    emit SerialNumberRead();
    list << SerialNumberCommand(*serial);

    const QString badgeReply = FLink.Transactions().QueryPort(BadgeQuery().toLatin1());
    if (FLink.Terminating())
        return CalibrationAbandoned;
    list << BadgeLine(badgeReply);
    // The badge index is the text before the first space; without a space there is none.
    const qsizetype space = badgeReply.indexOf(u' ');
    try {
        FCalibration.BadgeIndex =
            StrToInt(TrimRight(space < 0 ? QString() : badgeReply.left(space)));
    } catch (const EConvertError &error) {
        return FailRetrieve(
            ConfigurationReader::UnreadableText(BadgeQuery().toLatin1(), badgeReply, error.Message),
            report);
    }
    FCalibration.BadgeChannels =
        space < 0 ? 0 : TryStrToInt(TrimBoth(badgeReply.mid(space + 1))).value_or(0);
    emit BadgeRead();

    // The table order fixes both the order of the queries and the order of the lines in the list.
    const struct
    {
        TCalInput Input;
        TCalFactor Factor;
    } amplifiers[] = {
        {TCalInput::Trigger1, TCalFactor::Gain}, {TCalInput::Trigger1, TCalFactor::Offset},
        {TCalInput::Trigger2, TCalFactor::Gain}, {TCalInput::Trigger2, TCalFactor::Offset},
        {TCalInput::Gate1, TCalFactor::Gain},    {TCalInput::Gate1, TCalFactor::Offset},
    };
    for (const auto &a : amplifiers) {
        const std::optional<qint32> read =
            readNumber(InputCalMnemonic(a.Input, a.Factor).toLatin1());
        if (FLink.Terminating())
            return CalibrationAbandoned;
        if (!read)
            return FailRetrieve(failure, report);
        FCalibration.Input(a.Input, a.Factor) = *read;
        emit InputCalibrationRead(a.Input, a.Factor);
        list << InputCalCommand(a.Input, a.Factor, *read);
    }

    const TCalFactor factors[] = {TCalFactor::Width, TCalFactor::Delay, TCalFactor::Gain,
                                  TCalFactor::Offset};
    // A negative channels value reads every channel the host has; otherwise the count is capped.
    // With 4 channels on the host, 8 gives 4, 2 gives 2 and 0 reads no channel factors.
    const int last = channels < 0 ? FHost.ChannelCount() : qMin(FHost.ChannelCount(), channels);
    for (int n = 1; n <= last; ++n) {
        emit CalibrationProgress(QStringLiteral("Initializing Ch ") + QString::number(n) +
                                 QStringLiteral(" Cals"));
        for (const TCalFactor factor : factors) {
            const std::optional<qint32> read = readNumber(ChCalMnemonic(n, factor).toLatin1());
            if (FLink.Terminating())
                return CalibrationAbandoned;
            if (!read)
                return FailRetrieve(failure, report);
            FHost.SetChannelFactor(n, factor, *read);
            emit ChannelCalibrationRead(n, factor);
            list << ChCalCommand(n, factor, *read);
        }
    }
    // An empty failure is what LoadCalibrations takes as a successful read-back.
    FCalibrationFailure.clear();
    EndRetrieve();
    return CalibrationRead;
}

// Reports unsecured only if the security reply parses to 0, so a reply that is not a number counts
// as secured. The failure text quotes both replies.
bool SessionCalibration::Unlock()
{
    Communication &comm = FLink.Transactions();
    const QString reply = comm.CommandToPort(UnlockCommand().toLatin1());
    if (FLink.Terminating())
        return false;
    const QString state = comm.QueryPort(SecurityQuery().toLatin1());
    if (FLink.Terminating())
        return false;
    const bool unsecured = TryStrToInt(TrimBoth(state)) == 0;
    FHost.SetSystemUnsecured(unsecured);
    FUnlockFailure =
        unsecured
            ? QString()
            : ReadableText(QStringLiteral("The instrument refused the unlock: it answered \"%1\" "
                                          "and reports itself secured (\"%2\").")
                               .arg(reply, state));
    return unsecured;
}

TLoadResult SessionCalibration::LoadCalibrations(const QStringList &lines, int channels,
                                                 const QString &fileName)
{
    // Steps: check the whole file, replay it, flag any identity lines the instrument accepted,
    // read the calibration back, then compare it with the file.
    TLoadResult result;
    // A settings file or anything else chosen here would set what the calibration
    // read-back never looks at: the whole file is checked before a line goes out.
    const QString fault = CalibrationFileFault(fileName, lines);
    if (!fault.isEmpty()) {
        FCalibrationLoadPending = false;
        result.Failed = true;
        result.Message = fault;
        return result;
    }
    // RetrieveCals later clears and rebuilds this list, so the comparison is between the file
    // lines and what the instrument returned.
    FCalibrationList = lines;
    if (!FCalibrationReplay)
        FCalibrationReplay = new CommandScriptReplay(FLink.Transactions());
    // The replay sends its own copy: a read-back started meanwhile may rebuild
    // CalibrationList.
    result.Sent = FCalibrationReplay->Run(lines);
    result.Outcome = TLoadOutcome(lines, FCalibrationReplay->Replies());
    // Reply line numbers start at 1; lines.value returns empty text for a number out of range. A
    // serial or badge line answered "OK" marks the identity as changed.
    for (const TLineReply &reply : FCalibrationReplay->Replies()) {
        const auto cal = ParseCalibrationLine(lines.value(reply.Line - 1));
        if (cal && reply.Reply.trimmed() == QLatin1String("OK") &&
            (cal->Kind == TCalibrationLine::Serial || cal->Kind == TCalibrationLine::Badge))
            result.IdentityChanged = true;
    }
    if (FLink.Terminating())
        return result;
    // The pending flag is cleared only after the termination check, so an abandoned load leaves it
    // set.
    FCalibrationLoadPending = false;
    if (FLink.Lost()) {
        // The replay has told how many lines did not go out; there is nothing to read.
        result.LinkGone = true;
        FCalibrationFailure = SessionLink::LostText();
        return result;
    }
    // The read-back runs without a report. If it is deferred, the placeholder failure remains,
    // ReadBack is false, and the message pairs the sent count with that placeholder.
    RetrieveCals(false, channels);
    if (FLink.Terminating())
        return result;
    result.ReadBack = FCalibrationFailure.isEmpty();
    QStringList message;
    if (result.ReadBack)
        result.Outcome.TakeDifferences(CompareCalibration(lines, FCalibrationList));
    else
        message << CommandScriptReplay::SentText(result.Sent, lines) + QLatin1Char(' ') +
                       FCalibrationFailure;
    if (!result.Outcome.Clean())
        message << result.Outcome.Text();
    // The load fails when the read-back failed or the outcome is not clean; otherwise the message
    // is "Calibration loaded."
    result.Failed = !message.isEmpty();
    result.Message = result.Failed ? message.join(u'\n') : QStringLiteral("Calibration loaded.");
    return result;
}

void SessionCalibration::ChangeInputCalibration(TCalInput input, TCalFactor factor, qint32 value)
{
    // Stores the value first, then queues the command. SetChannelCalibration below only stores and
    // sends nothing.
    FCalibration.Input(input, factor) = value;
    FQueue.QueuedCommandToPort(InputCalCommand(input, factor, value));
}

void SessionCalibration::ChangeChannelCalibration(int chnum, TCalFactor factor, qint32 value)
{
    FHost.SetChannelFactor(chnum, factor, value);
    FQueue.QueuedCommandToPort(ChCalCommand(chnum, factor, value));
}

void SessionCalibration::SetChannelCalibration(int chnum, TCalFactor factor, qint32 value)
{
    FHost.SetChannelFactor(chnum, factor, value);
}

void SessionCalibration::ChangeBadge(int badgeIndex, int channels)
{
    FCalibration.BadgeIndex = badgeIndex;
    FQueue.QueuedCommandToPort(BadgeCommand(badgeIndex, channels));
}

void SessionCalibration::ChangeSerialNumber(qint32 serial)
{
    FHost.SetSerialNumber(serial);
    FQueue.QueuedCommandToPort(SerialNumberCommand(serial));
}

/*
 * Runs the tool's subcommands on a connected CliSession and writes results and errors through
 * CliOutput. Prepare checks what needs no instrument and keeps it for Run: the setting value of
 * set in FValue, the lines of load's file in FFileLines. Run then sends the command to one method.
 * After every transaction a method asks FSession.Ended(), so a time-out or lost port returns the
 * session's own exit code instead of a result. run, stop and set go through the session queue and
 * wait in SendQueued for the outcome of their ticket; load watches for Ctrl-C only while its file
 * is replayed.
 */
#include "cli/CliCommands.h"

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/CliSettingText.h"
#include "protocol/CommandScript.h"
#include "protocol/LoadOutcome.h"
#include "protocol/ModelTable.h"
#include "protocol/SettingNames.h"
#include "protocol/SettingTable.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <csignal>

namespace {
// Ctrl-C during a load: the replay stops before its next line. A second Ctrl-C ends the
// program at once, as it would without this handler.
volatile std::sig_atomic_t InterruptFlag = 0;

// Has C linkage because it is installed as a signal handler. It touches only the volatile
// sig_atomic_t flag and std::signal, the calls a handler may make.
extern "C" void OnInterrupt(int)
{
    InterruptFlag = 1;
    std::signal(SIGINT, SIG_DFL);
}

// Scoped SIGINT handling. The constructor installs OnInterrupt and keeps the previous action in
// FPrevious; the destructor puts that action back, so Ctrl-C is caught only while the object
// lives. SA_RESTART lets system calls that the signal interrupts resume instead of failing with
// EINTR.
class InterruptWatch
{
public:
    InterruptWatch()
    {
        // Cleared first, so a flag set under an earlier watch does not read as an interruption of
        // this one.
        InterruptFlag = 0;
        struct sigaction action = {};
        action.sa_handler = &OnInterrupt;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &FPrevious);
    }
    ~InterruptWatch() { sigaction(SIGINT, &FPrevious, nullptr); }
    bool Interrupted() const { return InterruptFlag != 0; }

private:
    struct sigaction FPrevious = {};
};
// The shot count is no setting, but the device server's attribute ShotCount.
bool IsShotCount(const QString &name)
{
    // Case-insensitive, so "shotcount" and "SHOTCOUNT" also name the attribute.
    return name.compare(QLatin1String("ShotCount"), Qt::CaseInsensitive) == 0;
}
} // namespace

CliCommands::CliCommands(const CliArguments &arguments, CliSession &session, CliOutput &out)
    : FArgs(arguments), FSession(session), FOut(out)
{
}

// Operands.first() and at(1) assume the parser gave get one operand and set two. A name is matched
// against MaxChannels here because the instrument's channel count is not yet known; GetOrSet
// matches it again against the connected model.
CliExitCode CliCommands::Prepare()
{
    if (FArgs.Command == QLatin1String("get") || FArgs.Command == QLatin1String("set")) {
        // get ShotCount needs no FValue and no setting row, so Prepare stops here; set ShotCount
        // is refused before any port is opened.
        if (IsShotCount(FArgs.Operands.first())) {
            if (FArgs.Command == QLatin1String("get"))
                return CliExitCode::Ok;
            FOut.Error(QStringLiteral("ShotCount is read only; nothing was sent."));
            return CliExitCode::BadArguments;
        }
        // The name and the value are read before the instrument is looked for: a name
        // no model has, a value that is none for its setting.
        const TNamedSetting named = FindNamedSetting(FArgs.Operands.first(), MaxChannels);
        if (named.Index < 0) {
            FOut.Error(QStringLiteral("\"%1\" is no setting's name; \"kt7310 settings\" lists them.")
                           .arg(FArgs.Operands.first()));
            return CliExitCode::BadArguments;
        }
        if (FArgs.Command == QLatin1String("set")) {
            QString why;
            // Parse fills why only when it fails. For a Count setting given "2.5", the error
            // reads: "2.5" is no value of X: give a whole number.
            FValue = CliSettingText::Parse(named.Row(), FArgs.Operands.at(1), &why);
            if (!FValue) {
                FOut.Error(QStringLiteral("\"%1\" is no value of %2: %3.")
                               .arg(FArgs.Operands.at(1), named.Name, why));
                return CliExitCode::BadArguments;
            }
        }
        return CliExitCode::Ok;
    }
    if (FArgs.Command != QLatin1String("load"))
        return CliExitCode::Ok;
    // The file is read once, here, before the search, so a missing or unreadable file fails
    // without touching the instrument.
    const CommandScript::ReadResult file = CommandScript::Read(FArgs.Operands.first());
    if (!file.Ok()) {
        FOut.Error(file.Error);
        return CliExitCode::FileError;
    }
    if (file.Lines.isEmpty()) {
        // Nothing to send: a load that did nothing is no success.
        FOut.Error(QStringLiteral("The file \"%1\" is empty.")
                       .arg(QDir::toNativeSeparators(FArgs.Operands.first())));
        return CliExitCode::FileError;
    }
    // A file whose lines are all non-commands, by CommandScript's count, fails the same way as an
    // empty one.
    if (CommandScript::CommandCount(file.Lines) == 0) {
        FOut.Error(QStringLiteral("The file \"%1\" holds no command line.")
                       .arg(QDir::toNativeSeparators(FArgs.Operands.first())));
        return CliExitCode::FileError;
    }
    // Kept for Load, which replays these lines and never reads the file itself.
    FFileLines = file.Lines;
    return CliExitCode::Ok;
}

// Any command not named below, including status, goes to Status. set relies on FValue and load on
// FFileLines, so Prepare must have returned Ok first.
CliExitCode CliCommands::Run()
{
    const QString &c = FArgs.Command;
    if (c == QLatin1String("find"))
        return Find();
    if (c == QLatin1String("query"))
        return Query();
    if (c == QLatin1String("send"))
        return Send();
    if (c == QLatin1String("save"))
        return Save();
    if (c == QLatin1String("load"))
        return Load();
    if (c == QLatin1String("get") || c == QLatin1String("set"))
        return GetOrSet();
    if (c == QLatin1String("settings"))
        return Settings();
    if (c == QLatin1String("run") || c == QLatin1String("stop")) {
        // Through the session's queue, as the panel's Run/Stop button sends it.
        InstrumentSession &instrument = FSession.Instrument();
        // SystemStart and SystemStop each return the ticket of the line they queued, and
        // SendQueued waits for that ticket.
        return SendQueued(c == QLatin1String("run") ? instrument.SystemStart()
                                                     : instrument.SystemStop());
    }
    return Status();
}

// The handler is connected before SendQueuedNow, and outcome is read right after that call
// returns, so the code relies on LineDone being emitted during the call. Outcomes of other tickets
// sent in the same pass are ignored. Ticket 0 means nothing was queued: nothing is sent, outcome
// stays empty, and the run fails with "The line was not sent."
CliExitCode CliCommands::SendQueued(quint64 ticket)
{
    SessionQueue &queue = FSession.Instrument().Queue();
    std::optional<TLineOutcome> outcome;
    const QMetaObject::Connection told =
        QObject::connect(&queue, &SessionQueue::LineDone, [&outcome, ticket](const TLineOutcome &o) {
            if (o.Ticket == ticket)
                outcome = o;
        });
    if (ticket != 0)
        queue.SendQueuedNow();
    QObject::disconnect(told);
    // A time-out or lost port during the send takes precedence over the line's own outcome.
    if (FSession.Ended())
        return FSession.ExitCode();
    if (!outcome || outcome->Kind == TLineOutcome::NotSent) {
        FOut.Error(outcome ? NotSentText({*outcome}) : QStringLiteral("The line was not sent."));
        return CliExitCode::InstrumentRefused;
    }
    if (outcome->Kind == TLineOutcome::Refused) {
        FOut.Error(outcome->RefusalText());
        return CliExitCode::InstrumentRefused;
    }
    return Finished();
}

// Ok unless the session ended while the last step ran.
CliExitCode CliCommands::Finished()
{
    return FSession.Ended() ? FSession.ExitCode() : CliExitCode::Ok;
}

// Sends no transaction: the identity, port and speed are the ones the search in
// CliSession::Connect recorded.
CliExitCode CliCommands::Find()
{
    const TIdentityRecord &id = FSession.Identity();
    const PortName location = FSession.Instrument().Link().PortLocation();
    const int baud = FSession.Instrument().Link().PortBaud();
    if (FArgs.Json) {
        FOut.Json(QJsonObject{{"port", location.Text()},
                              {"baud", baud},
                              {"company", id.Company},
                              {"companyName", CompanyName(id.Company)},
                              {"model", id.ModelNumber},
                              {"channels", ModelChannelCount(id.ModelNumber)},
                              {"serialNumber", id.SerialNumber},
                              {"firmwareVersion", id.FirmwareVersion},
                              {"fpgaVersion", id.FPGAVersion}});
    } else {
        FOut.Line(QStringLiteral("%1 %2 baud: %3 %4, serial number %5, firmware %6, FPGA %7")
                      .arg(location.Text())
                      .arg(baud)
                      .arg(CompanyName(id.Company), id.ModelNumber)
                      .arg(id.SerialNumber)
                      .arg(id.FirmwareVersion, id.FPGAVersion));
    }
    return CliExitCode::Ok;
}

// Stops at the first reply starting "ERR" only with --strict. With --json, the replies so far, the
// failing one included, are written before the error. For example, "ID?" is sent as "ID" and
// reported as "ID?".
CliExitCode CliCommands::Query()
{
    QJsonArray results;
    for (QString line : FArgs.Operands) {
        // The transaction adds the "?" itself.
        if (line.endsWith(u'?'))
            line.chop(1);
        const QString reply = FSession.Instrument().QueryLine(line);
        if (FSession.Ended())
            return FSession.ExitCode();
        if (FArgs.Json)
            results.append(QJsonObject{{"query", line + u'?'}, {"reply", reply}});
        else
            FOut.Line(reply);
        if (FArgs.Strict && reply.startsWith(QLatin1String("ERR"))) {
            if (FArgs.Json)
                FOut.Json(results);
            FOut.Error(QStringLiteral("\"%1?\" was answered \"%2\".").arg(line, reply));
            return CliExitCode::InstrumentRefused;
        }
    }
    if (FArgs.Json)
        FOut.Json(results);
    return CliExitCode::Ok;
}

// Each reply is printed as it comes. With --strict, the first reply other than exactly "OK" ends
// the loop, and the later lines are never sent.
CliExitCode CliCommands::Send()
{
    for (const QString &line : FArgs.Operands) {
        const QString reply = FSession.Instrument().SendLine(line);
        if (FSession.Ended())
            return FSession.ExitCode();
        FOut.Line(reply);
        if (FArgs.Strict && reply != QLatin1String("OK")) {
            FOut.Error(QStringLiteral("\"%1\" was answered \"%2\"; nothing more was sent.")
                           .arg(line, reply));
            return CliExitCode::InstrumentRefused;
        }
    }
    return CliExitCode::Ok;
}

CliExitCode CliCommands::Status()
{
    // The text shows the shot count as the window does (its low 32 bits); JSON, for
    // scripts, the whole count as the instrument sent it.
    InstrumentSession &instrument = FSession.Instrument();
    const InstrumentSession::TStatusReading reading = instrument.ReadStatus();
    if (FSession.Ended())
        return FSession.ExitCode();
    // A status record that could not be read ends the session with ReplyUnreadable and the
    // reading's own failure text.
    if (!reading.Read) {
        FSession.End(CliExitCode::ReplyUnreadable, reading.Failure);
        return FSession.ExitCode();
    }
    if (FArgs.Json) {
        FOut.Json(QJsonObject{{"running", instrument.Running()}, {"shotCount", instrument.WholeShotCount()}});
    } else {
        FOut.Line(instrument.Running() ? QStringLiteral("running") : QStringLiteral("stopped"));
        FOut.Line(QStringLiteral("shot count: %1").arg(instrument.ShotCount()));
    }
    return CliExitCode::Ok;
}

// ReadConfiguration fills the state that WriteSettings writes out; if reading fails, the run has
// already ended. A non-empty string from WriteSettings is the file error.
CliExitCode CliCommands::Save()
{
    if (!FSession.ReadConfiguration())
        return FSession.ExitCode();
    const QString error = FSession.Instrument().Files().WriteSettings(FArgs.Operands.first());
    if (!error.isEmpty()) {
        FOut.Error(error);
        return CliExitCode::FileError;
    }
    return CliExitCode::Ok;
}

// FileFault judges the lines that Prepare read, under the file's name. The replay runs in its own
// block so that InterruptWatch, and the progress connection, exist only while lines are being
// sent.
CliExitCode CliCommands::Load()
{
    InstrumentSession &instrument = FSession.Instrument();
    if (const QString fault = SettingsFileFlow::FileFault(FFileLines, FArgs.Operands.first());
        !fault.isEmpty()) {
        FOut.Error(fault);
        return CliExitCode::FileError;
    }
    TLoadResult result;
    bool interrupted = false;
    {
        const InterruptWatch interrupt;
        // Cancelling from inside the progress signal stops the replay before its next line,
        // whether Ctrl-C was pressed or the session ended.
        const QMetaObject::Connection progress = QObject::connect(
            &instrument.Files(), &SettingsFileFlow::LoadProgress, [&](int done, int count) {
                if (FSession.Ended() || interrupt.Interrupted())
                    instrument.Files().CancelLoad();
                else
                    FOut.Progress(QStringLiteral("Loading line %1 of %2").arg(done).arg(count));
            });
        result = instrument.Files().ReplaySettings(FFileLines);
        QObject::disconnect(progress);
        interrupted = interrupt.Interrupted();
    } // from here on (the read-back of --verify) Ctrl-C ends the program as usual
    FOut.EndProgress();
    if (FSession.Ended())
        return FSession.ExitCode();
    if (interrupted) {
        FOut.Error(QStringLiteral("Interrupted: ") + result.Message);
        return CliExitCode::Interrupted;
    }
    TLoadOutcome &outcome = result.Outcome;
    // Each refused line, then the run-state text if there is one, goes to standard output before
    // the summary errors.
    for (const TLineReply &refused : outcome.Refused())
        FOut.Line(outcome.RefusedText(refused));
    if (const QString runState = outcome.RunStateText(); !runState.isEmpty())
        FOut.Line(runState);

    // The read-back runs only with --verify, so differences stay empty without it and the exit
    // code cannot be VerifyMismatch.
    if (FArgs.Verify) {
        if (!FSession.ReadConfiguration())
            return FSession.ExitCode();
        outcome.Compare(instrument.Readback().SettingsList(), false);
        for (const TSettingsDifference &d : outcome.Differences())
            FOut.Line(d.Text());
    }
    // Both summaries are printed, but refused lines decide the code first. For example, 2 refused
    // of 10 lines gives "The instrument refused 2 of the file's 10 command lines." and
    // LinesRefused, even when the read-back also differs.
    const qsizetype refused = outcome.Refused().size();
    if (refused > 0)
        FOut.Error(QStringLiteral("The instrument refused %1 of the file's %2 command %3.")
                       .arg(refused)
                       .arg(outcome.CommandLines())
                       .arg(outcome.CommandLines() == 1 ? QStringLiteral("line")
                                                        : QStringLiteral("lines")));
    const qsizetype differences = outcome.Differences().size();
    if (differences > 0)
        FOut.Error(
            QStringLiteral("The read-back does not confirm the file in %1 %2.")
                .arg(differences)
                .arg(differences == 1 ? QStringLiteral("place") : QStringLiteral("places")));
    if (refused > 0)
        return CliExitCode::LinesRefused;
    return differences > 0 ? CliExitCode::VerifyMismatch : CliExitCode::Ok;
}

// The ShotCount branch reads only the status record, not the configuration.
CliExitCode CliCommands::GetOrSet()
{
    if (IsShotCount(FArgs.Operands.first())) {
        // The device server's attribute: the whole count, as status --json gives it.
        InstrumentSession &instrument = FSession.Instrument();
        const InstrumentSession::TStatusReading reading = instrument.ReadStatus();
        if (FSession.Ended())
            return FSession.ExitCode();
        if (!reading.Read) {
            FSession.End(CliExitCode::ReplyUnreadable, reading.Failure);
            return FSession.ExitCode();
        }
        if (FArgs.Json)
            FOut.Json(QJsonObject{{"name", QStringLiteral("ShotCount")},
                                  {"value", instrument.WholeShotCount()}});
        else
            FOut.Line(QString::number(instrument.WholeShotCount()));
        return CliExitCode::Ok;
    }
    // The configuration is read before the name is matched, so ChannelCount and the setting values
    // are the instrument's own.
    if (!FSession.ReadConfiguration())
        return FSession.ExitCode();
    InstrumentSession &instrument = FSession.Instrument();
    const QString &name = FArgs.Operands.first();
    // A name that matched under MaxChannels in Prepare can still fail here on a model with fewer
    // channels.
    const TNamedSetting named = FindNamedSetting(name, instrument.ChannelCount());
    if (named.Index < 0) {
        // As the device server tells a write to an attribute the model lacks.
        FOut.Error(QStringLiteral("%1 is no setting of this instrument.").arg(name));
        return CliExitCode::Refused;
    }
    const TSettingRow &row = named.Row();
    if (FArgs.Command == QLatin1String("set")) {
        quint64 ticket = 0;
        // A refusal of any kind other than None means nothing was queued, and the run ends with
        // Refused. Otherwise the ticket filled in here goes to SendQueued.
        const InstrumentSession::TChangeRefusal refusal =
            instrument.RequestChange(row, named.Number, *FValue, &ticket);
        if (refusal.Kind != InstrumentSession::TChangeRefusal::None) {
            FOut.Error(refusal.Message(named.Name));
            return CliExitCode::Refused;
        }
        return SendQueued(ticket);
    }
    // A setting with no value in the state is shown as 0.
    const double value = instrument.SettingValue(row, named.Number).value_or(0);
    if (FArgs.Json)
        FOut.Json(QJsonObject{{"name", named.Name}, {"value", CliSettingText::Json(row, value)}});
    else
        FOut.Line(CliSettingText::Format(row, value));
    return CliExitCode::Ok;
}

// Lists every named setting for the model's channel count, after a full configuration read. JSON
// gets min and max only for the four numeric kinds, step only when it is above 0, and labels only
// for Token.
CliExitCode CliCommands::Settings()
{
    if (!FSession.ReadConfiguration())
        return FSession.ExitCode();
    const InstrumentSession &instrument = FSession.Instrument();
    QJsonArray list;
    for (const TNamedSetting &named : NamedSettings(instrument.ChannelCount())) {
        const TSettingRow &row = named.Row();
        const double value = instrument.SettingValue(row, named.Number).value_or(0);
        const InstrumentSession::TSettingRange range = instrument.SettingRange(row);
        const bool numeric = row.Kind == TSettingKind::Time || row.Kind == TSettingKind::Volts ||
                             row.Kind == TSettingKind::Count || row.Kind == TSettingKind::Mask;
        // Either empty or the unit with a leading space. For example, a Volts row with unit "V",
        // value 3.3 and range 0 to 5 prints "Name = 3.3 V  (0 to 5 V)".
        const QString unit = row.Unit.isEmpty() ? QString() : u' ' + row.Unit;
        if (FArgs.Json) {
            QJsonObject o{{"name", named.Name}, {"value", CliSettingText::Json(row, value)}};
            if (!row.Unit.isEmpty())
                o["unit"] = row.Unit;
            if (numeric) {
                o["min"] = CliSettingText::Json(row, range.Min);
                o["max"] = CliSettingText::Json(row, range.Max);
            }
            if (range.Step > 0)
                o["step"] = numeric ? CliSettingText::Json(row, range.Step) : QJsonValue(range.Step);
            if (row.Kind == TSettingKind::Token)
                o["labels"] = QJsonArray::fromStringList(row.Labels);
            list.append(o);
            continue;
        }
        QString values;
        if (row.Kind == TSettingKind::Token)
            values = row.Labels.join(QStringLiteral(", "));
        else if (row.Kind == TSettingKind::Switch)
            values = QStringLiteral("off, on");
        else
            values = QStringLiteral("%1 to %2%3")
                         .arg(CliSettingText::Format(row, range.Min), CliSettingText::Format(row, range.Max), unit);
        if (range.Step > 0)
            values += QStringLiteral(", step %1%2").arg(CliSettingText::Format(row, range.Step), unit);
        FOut.Line(QStringLiteral("%1 = %2%3  (%4)")
                      .arg(named.Name, CliSettingText::Format(row, value), unit, values));
    }
    if (FArgs.Json)
        FOut.Json(list);
    return CliExitCode::Ok;
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The wire text of the commands: the argument formats every setting row's line is made
// with (SettingCommand, in the setting table), the lists' command tokens, and the
// commands that set no setting of the table (run and stop, the shot counter's clear, the
// storage bins, the service commands), each giving the line the queue sends (without
// CR LF). The enumerated arguments are the readback's tokens chosen by item index, so a
// value read back and a value sent are spelled alike. An item index outside the token
// table (-1 for a list with nothing selected) gives an empty argument: the line ends
// with the mnemonic's blank.

// ---- Argument formats ------------------------------------------------------------------
// Fixed-point text with exactly `decimals` decimals, "." as separator, no grouping and no
// exponent, rounded halves away from zero. The half is judged on the shortest decimal
// text of the value (the digits the operator reads), not on its binary expansion, so
// 0.125 gives "0.13" although the double is a hair below or above. A result that rounds
// to zero carries no sign.
QString FormatFixed(double value, int decimals);
QString FormatSeconds(double seconds); // delay, width: "0.00000000000"
QString FormatPeriod(double seconds);  // the system period: "0.000000000"
QString FormatVolts(double volts);     // amplitude, thresholds: "0.00"

// A count field: the value rounded to the nearest integer, halves to the even neighbour,
// reduced to its low 32 bits (the width of the mirror field and of the instrument's
// counters). Read it as qint32 for the signed counts, as quint32 for the unsigned ones.
quint32 RoundCount(double value);

QString TokenAt(const QStringList &tokens, int index);

// Command tokens of the system lists, by item index. The sync output, output clock and
// counter source send the tokens the instrument answers with; the input clock's system
// oscillator is set as "SYS" although it is reported as "INT".
const QStringList &SyncOutputCommandTokens();    // T0 Ch1 Ch2 Ch4 Ch6 TRIG GATE
const QStringList &InputClockCommandTokens();    // SYS 10 20 25 30 40 50 60 80
const QStringList &OutputClockCommandTokens();   // T0 10 20 25 30 40 50 60 80 100
const QStringList &CounterSourceCommandTokens(); // T0 CH1 CH6 CH8 CH10

// The multiplexer mask of a channel's check list: bit i for checked item i, for the
// MuxItemCount(channelCount) items the list holds.
qint32 MuxMask(const QList<bool> &checked, int channelCount);

// ---- System commands -------------------------------------------------------------------
QString ClearShotCountCommand();
// ":PULS0:STAT ON" / "OFF", and the query of the run state (without "?").
QString RunCommand(bool on);
QString RunStateQuery();
// The shot count's query (without "?").
QString ShotCountQuery();
// Save the settings to a bin, recall them from one.
QString SaveBinCommand(int bin);
QString RecallBinCommand(int bin);

// ---- Service commands --------------------------------------------------------------------
// The calibration factors: the amplifiers of trigger 1, input 2 (trigger 2 and gate 2
// share one) and gate 1, and each channel's width, delay, amplitude gain and offset.
enum class TCalInput
{
    Trigger1,
    Trigger2,
    Gate1
};
enum class TCalFactor
{
    Width,
    Delay,
    Gain,
    Offset
};
// A factor's mnemonic is its query (the transaction appends "?"); its command is the
// mnemonic, a blank and the value.
QString InputCalMnemonic(TCalInput input, TCalFactor factor); // Gain, Offset
QString ChCalMnemonic(int chnum, TCalFactor factor);
QString InputCalCommand(TCalInput input, TCalFactor factor, qint32 value);
QString ChCalCommand(int chnum, TCalFactor factor, qint32 value);
// "*STR n": store the calibration factors.
QString StoreCalibrationCommand(int slot);
// "*OPT": the instrument optimizes its calibration factors.
QString OptimizeCalibrationCommand();
// The serial number and the badge ("KT" 1, "MRD" 2 and the channel count), and their
// queries (without "?").
QString SerialNumberCommand(qint32 serial);
QString SerialNumberQuery();
QString BadgeCommand(int badgeIndex, int channelCount);
QString BadgeQuery();
// The settings line of a badge reply as read back (":SYST:BAD " + the reply).
QString BadgeLine(const QString &reply);
// The service unlock (":SYST:SEC 48213") and the security state's query.
QString UnlockCommand();
QString SecurityQuery();

// Whether a line is one of the service commands above or their queries (the unlock,
// calibration factors, storing or optimizing them, the serial number, the badge), in
// any letter case and with the levels' long forms (":SYSTEM:SECURITY"), which the
// instrument's parser takes as well. Setting commands, bins and the identity are not.
bool IsServiceCommand(const QString &line);

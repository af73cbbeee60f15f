#pragma once

// Setting command lines read back: which value of the configuration read a command line
// sets (":PULS3:DEL 0.00000200000" sets channel 3's Delay), and the value it sets, spelled
// as the read-back reports it. The lines are read as the instrument reads them: in any
// letter case, with the long forms of the mnemonics it takes (":pulse3:delay 2e-6"), an
// enumerated argument in any case. And what a line the instrument accepted may have
// changed of the configuration, for a line typed by the operator or sent by a script.

#include "protocol/ConfigurationQueries.h"

#include <QString>
#include <optional>

// A line taken apart as the instrument takes it apart: the header up to the first blank
// or tab, upper case, each mnemonic in its short form and the gate inputs' ":GAT" as
// ":GATE" (the instrument takes both), the number of the first level apart (":PULSE03"
// is ":PULS" and 3), whether it asks ("?" at its end) and the argument, trimmed.
struct TCommandHeader
{
    QString Head;     // ":PULS", ":SYST", "*RCL"
    int Number = -1;  // the first level's number; -1 for none
    QString Path;     // the levels after the first, ":OUTP:AMPL"; empty for none
    bool Query = false;
    QString Argument;
};
// Nothing for a blank line or a header with an empty level ("::", ":PULS1:").
std::optional<TCommandHeader> ReadCommandHeader(const QString &line);

struct TSettingCommandLine
{
    // The record (its query's Record) and the field index (RecordFieldNames), or a
    // single value (Record -1, Field -1).
    TConfigQuery Query;
    int Field = -1;
    // A token as the read-back would report it ("1" for "ON", "INT" for "SYS"), any other
    // argument as written ("0.000005").
    QString Value;
    // What the instrument holds once it took the line, as the read-back reports it
    // ("0.00000500000"). Nothing for an argument the instrument rounds or spells its own
    // way ("1.2345e-9", a token none of the lists has, no number at all).
    std::optional<QString> Held;
};

// Nothing for a line that is not such a command (a record or single-value settings
// line, a comment, a query, anything else).
std::optional<TSettingCommandLine> ParseSettingCommand(const QString &line);

// What a line the instrument accepted (it answered "OK") may have changed of what the
// configuration read-back holds.
struct TAcceptedLine
{
    enum TKind
    {
        // Nothing the read-back holds: a query, a bin saved, the calibration, serial
        // number and badge (the service window reads them), the unlock code's own
        // effect apart, the shot count cleared (the status poll reads it).
        ChangesNothing,
        // One setting, taken as Line says.
        Setting,
        // The output started or stopped (":PULS0:STAT ON"): Running.
        RunState,
        // What the line changed is read again with Query: the record it names (a record
        // written whole, a setting whose value the instrument keeps its own way, an
        // unknown command addressed to one channel or input), a single value, or the
        // security state after the unlock command.
        ReadAgain,
        // The whole configuration: "*RST", "*RCL n", any other line.
        ReadAll,
    };
    TKind Kind = ReadAll;
    std::optional<TSettingCommandLine> Line; // Setting
    bool Running = false;
    std::optional<TConfigQuery> Query;
};
TAcceptedLine AcceptedLineEffect(const QString &line);

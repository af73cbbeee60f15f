#pragma once

// One command per line. The instrument's parser runs every command of a line that ";"
// separates, so a line that passed a check on its first command could carry any other
// (":PULS1:DEL 0.000001;:SYST:SEC 48213"); and it keeps at most MaxCommandLineLength
// characters of a line, answering "ERR 2: line too long" for the rest, after a prefix
// that may already have been taken apart. A line a front end did not make (a client's
// SendLine, a settings file's line) is therefore checked whole before anything is sent.

#include <QList>
#include <QString>
#include <QStringList>

// The characters of one line the instrument reads, its CR LF not counted.
constexpr int MaxCommandLineLength = 4096;

enum class TCommandLineFault
{
    None,
    TwoCommands, // a ";" outside a quoted argument
    TooLong,     // more than MaxCommandLineLength characters
};

TCommandLineFault CommandLineFault(const QString &line);
// "The line holds a \";\": the instrument takes one command per line." and the like.
QString CommandLineFaultText(TCommandLineFault fault);

// Whether the line carries a service command anywhere (IsServiceCommand): every command
// header it holds is checked, not only its first, whatever a ";", blank or tab in
// between, so that a check here does not rest on how the instrument splits a line.
bool CarriesServiceCommand(const QString &line);

// The lines (counted from 1) of a command script that would be sent and carry more than
// one command or are too long; comments are not sent and not checked.
QList<int> BadCommandLines(const QStringList &lines);

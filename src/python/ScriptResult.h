#pragma once

// What a script's request to its instrument came to: success with its answer, or a
// failure of one kind with the sentence that says why. Standard Qt types only: the
// Python binding turns the kind into its exception.

#include <QList>
#include <QString>
#include <QStringList>

// A setting as a script reads it: its name, its row and the state's value.
struct TScriptSetting
{
    QString Name;      // "Ch3Delay"
    int Index = -1;    // the row in SettingTable()
    int Number = -1;   // the channel of a channel setting
    double Value = 0;  // seconds, volts, a count, an item index, 0 or 1, a mask
    bool Known = true; // the instrument gave it (see InstrumentSession::SettingKnown)
};

struct TScriptResult
{
    enum TKind
    {
        Ok,
        NoSuchSetting, // a name the model lacks
        OffGrid,       // the session's own refusals, nothing sent
        OutOfRange,
        NotAvailable,
        NotRead,
        Refused,  // the instrument answered its line with something other than OK
        NotSent,  // the line never reached the instrument
        NotFound, // no instrument where it was looked for
        PortBusy, // the port named is held by another program
        Timeout,  // the instrument did not answer: it is given up
        LinkLost, // the port went away, or the connection was given up before
        Failed,   // anything else (a file, a read-back that did not complete)
    };
    TKind Kind = Ok;
    QString Text;  // why, one sentence; on success an answer (a reply), if any
    QString Reply; // the instrument's reply to a refused line

    TScriptSetting Setting;         // a setting read
    QList<TScriptSetting> Settings; // all of them; for apply, the ones that differ
    bool Running = false;           // the status
    qint64 ShotCount = 0;
    // A load: lines sent of the file's command lines, the refusals and the differences
    // the read-back found, as kt7310 load prints them.
    int Sent = 0;
    int CommandLines = 0;
    QStringList RefusedLines;
    QStringList Differences;
    bool Verified = false;

    bool IsOk() const { return Kind == Ok; }
    static TScriptResult Fail(TKind kind, const QString &text)
    {
        TScriptResult r;
        r.Kind = kind;
        r.Text = text;
        return r;
    }
};

// The instrument a search found.
struct TScriptIdentity
{
    QString Port; // "COM3", "tcp://host:4001"
    int Baud = 0;
    QString Company;
    QString Model;
    int SerialNumber = 0;
    QString Firmware;
    QString Fpga;
    int Channels = 0;
};

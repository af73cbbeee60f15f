#pragma once

// What became of one line handed to the session's queue, told once per line: the
// instrument confirmed it ("OK"), refused it (any other reply, or none within the response
// time), or it never reached the instrument (the link was lost, a silence was ignored, the
// program ended, a Stop superseded it, the configuration was being read).

#include <QList>
#include <QString>

struct TSettingRow;

struct TLineOutcome
{
    enum TKind
    {
        Confirmed,
        Refused,
        NotSent,
    };
    TKind Kind = Confirmed;
    quint64 Ticket = 0; // as SessionQueue::QueuedCommandToPort returned it
    QString Line;       // as queued (no CR LF)
    // The instrument's reply; empty when none came in time or the line was not sent.
    QString Reply;
    // Why a line was not sent, or why a refusal has no reply: one phrase ("the
    // instrument did not answer", "Stop superseded it").
    QString Why;
    // The setting the line changes, when a front end's change made it; null otherwise.
    const TSettingRow *Row = nullptr;
    int Number = -1;
    double Value = 0; // the value the line sends, for a setting

    // How the operator knows the change: "Ch 3 Delay", "Period", "Stop", or the line
    // itself in quotes.
    QString Name() const;
    // One sentence for a refusal: "Ch 3 Delay: the instrument answered "ERR 3: ..."." or
    // "...: the instrument did not answer."
    QString RefusalText() const;
};

// "Ch 1 Delay, Ch 1 Delay, Ch 3 Width were not sent." (a long list cut, with how many
// more); empty for none.
QString NotSentText(const QList<TLineOutcome> &lines);

#pragma once

// The search for the instrument that every front end makes: the ports and line speeds
// tried by InstrumentScanner (all of them, or the port and speed given), the port left
// open at the speed found and ready for the session's transactions, and, when nothing
// answered, one report of why: where was looked, the ports that exist but could not be
// opened and what to do about them, and what happened on the one port named.

#include "comm/PortName.h"
#include "comm/PortOpenFailure.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class InstrumentSession;

struct TSearchPlace
{
    std::optional<PortName> Port; // that port only (a network address: that server)
    std::optional<int> Baud;      // that line speed only
    // Without a port: the ports a scan leaves alone (held or named by someone else).
    std::function<bool(int port)> Skip;
    // One identification question where it is answered in time (see InstrumentScanner).
    bool OneQuestion = false;
};

class InstrumentSearch
{
public:
    explicit InstrumentSearch(const TSearchPlace &place = {});

    // Called before each port and speed is tried: "COM3" or the network address.
    std::function<void(const QString &where, int baud)> Trying;

    // True with the session's identity filled and its port open at the speed found, still
    // as the scan left it (quick to give up, no events): see StartTransactions.
    // With a port and a speed both given, or over raw TCP, any instrument that identifies
    // itself is taken (as the window's manual port choice takes any); otherwise only an
    // accepted model, as the scan at start does.
    bool Run(InstrumentSession &session);

    // The port the operator chose by hand, open and not yet searched: one identification
    // question, asked and parsed as the scan asks it and given the scan's time to answer.
    // An instrument that names a model the program knows (one the scan would not accept
    // included) is taken with its identity, as a scanned one is; any other answer, or
    // none in time, leaves the identity empty. True when a known model answered.
    static bool IdentifyChosenPort(InstrumentSession &session);

    // The latest Run: the devices that could not be opened, in scan order.
    const QList<PortOpenFailure> &OpenFailures() const { return FOpenFailures; }
    // Some of them exist but were refused (permission, in use): the operator can act.
    bool PortsRefused() const;
    // Why nothing was found: "No instrument found on COM3 at 9600 baud.", then what
    // the latest Run learned, on the same line for the one port named, on the lines
    // below for the ports refused.
    QString Report() const;

private:
    TSearchPlace FPlace;
    QList<PortOpenFailure> FOpenFailures;
};

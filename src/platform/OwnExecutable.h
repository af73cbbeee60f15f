#pragma once

#include <QStringList>

#include <functional>

// Starting a fresh instance of this program: the executable the process was started
// from, with the given command-line arguments. On Windows the shell's "open" of the
// executable does this; elsewhere the process is started detached, so that it outlives
// this one.
bool OpenOwnExecutable(const QStringList &arguments);

// How a front end starts a fresh instance: it holds one, OpenOwnExecutable unless it was
// handed another (tests hand one that records the launch instead of starting a process).
using TInstanceLauncher = std::function<bool(const QStringList &arguments)>;

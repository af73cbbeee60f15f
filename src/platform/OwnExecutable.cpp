/*
 * Starts a fresh instance of the running executable with the given arguments and returns whether
 * the launch was accepted; an empty application path returns false before anything is tried.
 */
#include "platform/OwnExecutable.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#else
#include <QProcess>
#endif

bool OpenOwnExecutable(const QStringList &arguments)
{
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const std::wstring file = path.toStdWString();
    // One parameter text: each argument quoted, as the program's start-up splits it.
    QString joined;
    for (const QString &argument : arguments) {
        if (!joined.isEmpty())
            joined += u' ';
        // Each argument is quoted and its inner quotes become \", so the arguments a b and x"y
        // join to "a b" "x\"y".
        joined +=
            u'"' + QString(argument).replace(QStringLiteral("\""), QStringLiteral("\\\"")) + u'"';
    }
    const std::wstring parameters = joined.toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(),
                      joined.isEmpty() ? nullptr : parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32; smaller values are error codes.
    return result > 32;
#else
    return QProcess::startDetached(path, arguments);
#endif
}

/*
 * Reports messages on standard error and answers warnings with nobody there to ask.
 */
#include "comm/SilentDialogs.h"

#include "base/ErrorReport.h"

OperatorDialogs::Button SilentDialogs::Warning(const QString &text, const QList<Button> &buttons)
{
    ReportToStandardError(text);
    // Abort is preferred, then No, then Cancel: buttons {Retry, Cancel} give Cancel.
    for (Button b : {Abort, No, Cancel})
        if (buttons.contains(b))
            return b;
    // Otherwise the first button offered, or Ok for an empty list.
    return buttons.isEmpty() ? Ok : buttons.first();
}

void SilentDialogs::Information(const QString &text)
{
    ReportToStandardError(text);
}

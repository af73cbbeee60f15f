/*
 * Hands each error text to a reporter if one is set, and to standard error otherwise.
 */
#include "base/ErrorReport.h"

#include <cstdio>

void ReportToStandardError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

void ReportWith(const ErrorReporter &reporter, const QString &text)
{
    if (reporter)
        reporter(text);
    else
        ReportToStandardError(text);
}

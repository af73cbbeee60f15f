#pragma once

#include <QString>
#include <functional>

// Where errors that are not handled where they arise end up (a malformed number in a
// configuration reply, a value the digit-spin control cannot read, a file that cannot be
// written): they end the operation and are shown to the operator. Qt does not let
// exceptions cross its event handlers, so such errors are handed to a reporter instead
// of being thrown through the event loop. The front end that shows them hands its
// reporter to the parts that need one; nothing holds one for the whole process.
using ErrorReporter = std::function<void(const QString &text)>;

// The reporter of a part that was handed none: the text goes to standard error.
void ReportToStandardError(const QString &text);
// reporter's report, or standard error's when it is empty.
void ReportWith(const ErrorReporter &reporter, const QString &text);

// An error raised by the program's own conversions ("'x' is not a valid integer value").
// Thrown inside an operation and caught at the event-handler boundary, which reports it.
class EConvertError
{
public:
    explicit EConvertError(QString message) : Message(std::move(message)) {}
    QString Message;
};

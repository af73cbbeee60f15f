/*
 * Default port picker without an address field, built on PickPort.
 */
#include "comm/OperatorDialogs.h"

QString OperatorDialogs::PickPortName(const QStringList &entries, int selected,
                                     const QStringList &toolTips, const QString &)
{
    const int chosen = PickPort(entries, selected, toolTips);
    // An index out of range, including -1 for Cancel, yields an empty text.
    return chosen >= 0 && chosen < entries.size() ? entries.at(chosen) : QString();
}

#pragma once

// The mark a refusal leaves on its control: the refusal as the last line of the control's
// tip, its text kept in a dynamic property so that the next confirmed change of the
// control can take it away. The tip's other lines stay: the setting's own, and what the
// control adds itself (a value read outside its range, a setting not read).

#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace RefusalMark {

inline constexpr char Property[] = "instrumentRefusal";

// text empty: the mark taken away.
inline void Set(QWidget *control, const QString &text)
{
    QStringList tip = control->toolTip().split(u'\n', Qt::SkipEmptyParts);
    tip.removeAll(control->property(Property).toString());
    if (!text.isEmpty())
        tip.append(text);
    control->setProperty(Property, text.isEmpty() ? QVariant() : QVariant(text));
    control->setToolTip(tip.join(u'\n'));
}

inline bool Marked(const QWidget *control)
{
    return control->property(Property).isValid();
}

} // namespace RefusalMark

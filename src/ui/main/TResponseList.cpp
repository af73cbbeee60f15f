#include "ui/main/TResponseList.h"

#include <QScrollBar>
#include <QTextBlock>

TResponseList::TResponseList(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Appended lines are never undone; an undo record for each would grow for ever.
    setUndoRedoEnabled(false);
    setMaximumBlockCount(MaxLines);
    // The selection stays visible when the focus moves elsewhere.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

QColor TResponseList::DisplayColour(uint32_t rgb, const QPalette &palette)
{
    const QColor colour = QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
    const QColor base = palette.color(QPalette::Base);
    if (base.lightnessF() >= 0.5)
        return colour;
    if (rgb == CommandColor)
        return palette.color(QPalette::Text);
    // The same hue, lifted until it stands out from a dark base.
    return QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(), 0.7);
}

QString TResponseList::ShownText(const QString &line)
{
    // A terminal line is "(hh:mm:ss.zzz) " and the wire line; the length named is the
    // wire line's, as the log shows it.
    qsizetype start = 0;
    if (line.startsWith(u'(')) {
        const qsizetype close = line.indexOf(QStringLiteral(") "));
        if (close > 0 && close < 20)
            start = close + 2;
    }
    const qsizetype length = line.size() - start;
    QString text = length > MaxShownChars
                       ? line.left(start + MaxShownChars) + QStringLiteral(" ... (") +
                             QString::number(length) + QStringLiteral(" characters)")
                       : line;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

void TResponseList::AppendTerminalLine(const QString &line, uint32_t rgb)
{
    // The line goes in as plain text: a reply may hold any characters at all.
    const QString text = ShownText(line);
    QTextCharFormat format;
    format.setForeground(DisplayColour(rgb, palette()));
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text, format);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

/*
 * Tests the response list, a read-only terminal view that is fed through
 * TerminalSink::AppendTerminalLine with a command or reply colour. Each appended line becomes one
 * document block, with its text taken literally and its colour chosen by role and by the palette's
 * base. The tests check that the view keeps only the newest MaxLines lines, keeps no undo history
 * and stays scrolled to the newest line. A wire line longer than MaxShownChars is cut and given
 * its full length. Each test builds its own list, and the palette test puts the application
 * palette back afterwards.
 */
#include "ui/main/TResponseList.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

class tst_responselist : public QObject
{
    Q_OBJECT
private slots:
    void linesKeepTheirColourAndText();
    void newestLineStaysInView();
    void keepsTheNewestLinesOnly();
    void longLinesShownCut_data();
    void longLinesShownCut();
    void megabyteLinesKeepTheViewSmall();
    void coloursFollowThePalette_data();
    void coloursFollowThePalette();
};

// Takes the colour of the block's first fragment, so a line is judged by the format its text
// starts with.
static QColor LineColour(const QTextBlock &b)
{
    return b.begin().fragment().charFormat().foreground().color();
}

void tst_responselist::linesKeepTheirColourAndText()
{
    TResponseList list;
    // Appending through the base reference checks that the list works as a sink, and not only
    // through its own member.
    TerminalSink &sink = list;
    sink.AppendTerminalLine("(10:00:00.000) :PULS1:DEL 0.00000000100", TerminalSink::CommandColor);
    sink.AppendTerminalLine("(10:00:00.031) ok", TerminalSink::ReplyColor);
    // A reply is text, never markup, and one wire line stays one terminal line.
    sink.AppendTerminalLine("(10:00:00.062) <b>1</b>\r\nx", TerminalSink::ReplyColor);

    QTextDocument *doc = list.document();
    QCOMPARE(doc->blockCount(), 3);
    QCOMPARE(doc->findBlockByNumber(0).text(), QString("(10:00:00.000) :PULS1:DEL 0.00000000100"));
    QCOMPARE(LineColour(doc->findBlockByNumber(0)), QColor(0, 0, 0));
    QCOMPARE(doc->findBlockByNumber(1).text(), QString("(10:00:00.031) ok"));
    QCOMPARE(LineColour(doc->findBlockByNumber(1)), QColor(0, 128, 0));
    // The "\r\n" has become two spaces, so the reply is still one block (the count of 3 above),
    // and the tags stay as literal characters.
    QCOMPARE(doc->findBlockByNumber(2).text(), QString("(10:00:00.062) <b>1</b>  x"));
    QCOMPARE(LineColour(doc->findBlockByNumber(2)), QColor(0, 128, 0));

    QVERIFY(list.isReadOnly());
    QCOMPARE(list.lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void tst_responselist::newestLineStaysInView()
{
    TResponseList list;
    // At a height of 70 pixels only a few lines fit, so 50 lines are enough to give the scroll bar
    // a range.
    list.resize(472, 70);
    list.show();
    for (int i = 0; i < 50; ++i)
        list.AppendTerminalLine(QString("(10:00:00.000) line %1").arg(i), TerminalSink::ReplyColor);
    QVERIFY(list.verticalScrollBar()->maximum() > 0);
    // The value being at the maximum means the view followed each append down to the bottom.
    QCOMPARE(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
}

// A long run must not grow the view without bound: the oldest lines go, nothing is kept
// for undo, and the newest line is still last and still in colour.
void tst_responselist::keepsTheNewestLinesOnly()
{
    TResponseList list;
    // With 250 lines too many, trimming must drop exactly the first 250, so the first kept line is
    // number total - MaxLines, which is 250.
    const int total = TResponseList::MaxLines + 250;
    for (int i = 0; i < total; ++i)
        list.AppendTerminalLine(QString("(10:00:00.000) line %1").arg(i),
                                i % 2 ? TerminalSink::ReplyColor : TerminalSink::CommandColor);
    QTextDocument *doc = list.document();
    QCOMPARE(doc->blockCount(), TResponseList::MaxLines);
    QCOMPARE(doc->firstBlock().text(),
             QString("(10:00:00.000) line %1").arg(total - TResponseList::MaxLines));
    QCOMPARE(doc->lastBlock().text(), QString("(10:00:00.000) line %1").arg(total - 1));
    QCOMPARE(LineColour(doc->lastBlock()), QColor(0, 128, 0));
    // Zero undo steps shows that neither appending nor trimming records history, which would
    // otherwise grow with the run.
    QCOMPARE(doc->availableUndoSteps(), 0);
}

void tst_responselist::longLinesShownCut_data()
{
    QTest::addColumn<int>("length"); // of the wire line, after the time stamp
    QTest::addColumn<bool>("cut");

    // The length counts only the wire line, not the 15-character time stamp: exactly MaxShownChars
    // is shown whole, and one more character is cut.
    QTest::newRow("at the bound") << int(TResponseList::MaxShownChars) << false;
    QTest::newRow("one past it") << int(TResponseList::MaxShownChars) + 1 << true;
    QTest::newRow("a megabyte") << 1048576 << true;
}

void tst_responselist::longLinesShownCut()
{
    QFETCH(int, length);
    QFETCH(bool, cut);
    TResponseList list;
    // ":PULS1:DEL " is 11 characters, so the wire string is exactly length characters long.
    const QString wire = QStringLiteral(":PULS1:DEL ") + QString(length - 11, QChar(u'1'));
    const QString stamp = QStringLiteral("(10:00:00.000) ");
    list.AppendTerminalLine(stamp + wire, TerminalSink::CommandColor);
    list.AppendTerminalLine(stamp + QStringLiteral("ERR 3"), TerminalSink::ReplyColor);

    QTextDocument *doc = list.document();
    QCOMPARE(doc->blockCount(), 2);
    const QString shown = doc->firstBlock().text();
    if (!cut) {
        QCOMPARE(shown, stamp + wire);
    } else {
        // The stamp is kept whole, followed by the first MaxShownChars characters of the wire line
        // and the full length; a megabyte line ends with " ... (1048576 characters)".
        QCOMPARE(shown, stamp + wire.left(TResponseList::MaxShownChars) +
                            QStringLiteral(" ... (%1 characters)").arg(length));
    }
    QCOMPARE(LineColour(doc->firstBlock()), QColor(0, 0, 0));
    // The reply after a cut line stays its own intact block, so cutting a line does not swallow
    // the next one.
    QCOMPARE(doc->lastBlock().text(), stamp + QStringLiteral("ERR 3"));
}

// Restores of a file with a megabyte line, each echoed with its reply: the view holds a
// few kilobytes per such line, not the line.
void tst_responselist::megabyteLinesKeepTheViewSmall()
{
    TResponseList list;
    list.resize(472, 70);
    list.show();
    const QString wire = QStringLiteral(":PULS1:DEL ") + QString(1048576 - 11, QChar(u'1'));
    for (int restore = 0; restore < 10; ++restore) {
        list.AppendTerminalLine(QStringLiteral("(10:00:00.000) ") + wire,
                                TerminalSink::CommandColor);
        list.AppendTerminalLine(QStringLiteral("(10:00:00.031) ERR 3"), TerminalSink::ReplyColor);
    }
    QCOMPARE(list.document()->blockCount(), 20);
    // Each pair is allowed one cut line plus 100 characters for its stamp, suffix and short reply.
    // A whole megabyte line would overshoot this bound by far.
    QVERIFY(list.document()->characterCount() < 10 * (TResponseList::MaxShownChars + 100));
    QVERIFY(
        list.document()->firstBlock().text().endsWith(QStringLiteral(" ... (1048576 characters)")));
}

// WCAG contrast ratio of two colours: 1 for equal ones, 21 for black on white.
static double ContrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            // Linearises an sRGB channel given from 0 to 1.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 offsets give, for white on black, (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

static QPalette Scheme(const QColor &base, const QColor &text)
{
    // The two-colour constructor derives the other roles. Base, Text and WindowText are then set,
    // so the list's background and text are exactly this pair.
    QPalette p(text, base);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    return p;
}

void tst_responselist::coloursFollowThePalette_data()
{
    QTest::addColumn<QPalette>("scheme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << Scheme(Qt::white, Qt::black) << false;
    QTest::newRow("light grey") << Scheme(QColor(0xF0, 0xF0, 0xF0), QColor(0x20, 0x20, 0x20)) << false;
    QTest::newRow("dark grey") << Scheme(QColor(0x2D, 0x2D, 0x2D), QColor(0xE0, 0xE0, 0xE0)) << true;
    QTest::newRow("black") << Scheme(Qt::black, Qt::white) << true;
}

// On a light base the lines are exactly black and green; on a dark one both must stay
// readable against the base, and a reply still looks unlike a command.
void tst_responselist::coloursFollowThePalette()
{
    QFETCH(QPalette, scheme);
    QFETCH(bool, dark);
    // The previous palette is saved and restored after the inner block, so that later rows and
    // tests do not inherit this scheme. The list is destroyed before that happens.
    const QPalette old = QApplication::palette();
    QApplication::setPalette(scheme);
    {
        TResponseList list;
        list.AppendTerminalLine("(10:00:00.000) *IDN?", TerminalSink::CommandColor);
        list.AppendTerminalLine("(10:00:00.031) ok", TerminalSink::ReplyColor);
        const QColor base = list.palette().color(QPalette::Base);
        // This confirms that the list takes the application's base, so the contrast below is
        // measured against the background actually drawn.
        QCOMPARE(base, scheme.color(QPalette::Base));
        const QColor command = LineColour(list.document()->findBlockByNumber(0));
        const QColor reply = LineColour(list.document()->findBlockByNumber(1));
        if (!dark) {
            QCOMPARE(command, QColor(0, 0, 0));
            QCOMPARE(reply, QColor(0, 128, 0));
        } else {
            // 4.5 is the WCAG AA minimum for normal text.
            QVERIFY2(ContrastRatio(command, base) >= 4.5, qPrintable(command.name()));
            QVERIFY2(ContrastRatio(reply, base) >= 4.5, qPrintable(reply.name()));
            // On a dark base the reply may change shade, but green must stay its strongest
            // channel.
            QVERIFY2(reply.green() > reply.red() && reply.green() > reply.blue(),
                     qPrintable(reply.name()));
            QVERIFY(command != reply);
        }
    }
    QApplication::setPalette(old);
}

QTEST_MAIN(tst_responselist)
#include "tst_responselist.moc"

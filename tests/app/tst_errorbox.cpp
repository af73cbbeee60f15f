// The program's default error report, fed with a conversion error that carries a reply.

#include "app/MessageBoxErrorReport.h"
#include "base/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Holds one test that drives the modal error box and records what it showed.
class tst_errorbox : public QObject
{
    Q_OBJECT
private slots:
    void replyInTheBoxIsBounded();
};

// Feeds ShowErrorMessageBox a conversion-error message whose quoted reply is 8003 characters long
// and ends with an escape character and markup, then checks that the box shortens the reply, names
// its length, shows it as plain text and stays narrow.
void tst_errorbox::replyInTheBoxIsBounded()
{
    QString shown;
    int width = 0;
    bool plain = false;
    // ShowErrorMessageBox does not return until the modal box closes, so this zero-delay timer
    // runs inside the box's own event loop: it waits for the modal widget, copies its text, width
    // and text format, then clicks Ok so the call below can return.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        width = box->width();
        plain = box->textFormat() == Qt::PlainText;
        box->button(QMessageBox::Ok)->click();
    });
    const QString reply = QString("9").repeated(8000) + QChar(0x1b) + "<b>";
    ShowErrorMessageBox("'" + reply + "' is not a valid integer value");

    // The expected text keeps 31 nines, an ellipsis and the reply's last 12 characters, shows the
    // escape character as the literal text \x1B, and leaves "<b>" as text rather than markup.
    QCOMPARE(shown, "'" + QString("9").repeated(31) + QChar(0x2026) + QString("9").repeated(8) +
                        "\\x1B<b>' (8009 characters) is not a valid integer value");
    QVERIFY(plain);
    // The width limit is checked against a reply line of more than 8000 characters; the actual
    // width is printed on failure.
    QVERIFY2(width <= 640, qPrintable(QString::number(width)));
}

QTEST_MAIN(tst_errorbox)
#include "tst_errorbox.moc"

// The windows on screens too small for them. The test runs on a 1920x1080 screen
// scaled by 1.5 (its registration sets both): a 1280x720 area in window pixels, which
// the main window does not fit. The tables place the windows within chosen areas.

#include "SessionInternals.h"
#include "ui/main/TMainForm.h"
#include "ui/main/TScreenFit.h"
#include "ui/service/TServiceForm.h"

#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

class tst_screenfit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mainWindowOnScaledScreen();
    void mainWindow_data();
    void mainWindow();
    void serviceWindow_data();
    void serviceWindow();
};

namespace {
// The window with its frame on the area.
void CheckOnArea(const QWidget &w, const QRect &area)
{
    // The frame geometry includes the title bar and borders, so the whole decorated window must
    // lie on the area.
    const QRect frame = w.frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
}

// Its menu bar from "File" to "Help" on the area.
void CheckMenuBarOnArea(const QMainWindow &w, const QRect &area)
{
    const QMenuBar *bar = w.menuBar();
    const QRect onScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    QVERIFY(area.contains(onScreen.topLeft()));
    // Only the first 200 pixels of the bar, along its bottom edge, need to be on the area.
    QVERIFY(area.contains(QPoint(onScreen.left() + 200, onScreen.bottom())));
}

TScreenFit &FitOf(QWidget &w)
{
    // Looked up by object name; Q_ASSERT stops debug builds when the form has no such child.
    auto *fit = w.findChild<TScreenFit *>(QStringLiteral("ScreenFit"));
    Q_ASSERT(fit);
    return *fit;
}

QScrollArea *ScrollOf(QWidget &w, const char *name)
{
    // This returns null when there is no such scroll area, which the tests use to tell whether the
    // window had to scroll.
    return w.findChild<QScrollArea *>(QLatin1String(name));
}
} // namespace

void tst_screenfit::initTestCase()
{
    // Every row below assumes this logical screen, so a different platform setup fails the run
    // here.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 720));
}

// The operator's case: a 7310-36 on a 1920x1080 screen at 150 %.
void tst_screenfit::mainWindowOnScaledScreen()
{
    TMainForm w;
    w.Session->SetChannelCount(36);
    w.CreateChannelTabs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The available geometry excludes panels, so the window must fit the part the operator can
    // actually use.
    const QRect area = w.screen()->availableGeometry();

    CheckOnArea(w, area);
    CheckMenuBarOnArea(w, area);
    QScrollArea *scroll = ScrollOf(w, "ClientScroll");
    QVERIFY(scroll);
    QVERIFY(w.minimumHeight() < w.maximumHeight()); // the operator may resize it
    // The terminal, below the bottom of the screen, is scrolled to.
    QWidget *send = w.findChild<QWidget *>(QStringLiteral("SendEdit"));
    QVERIFY(send);
    // This scrolls the client until the send field is in the viewport. Once mapped to window
    // coordinates, the field must then lie inside the window.
    scroll->ensureWidgetVisible(send);
    const QRect sendInWindow(send->mapTo(&w, QPoint(0, 0)), send->size());
    QVERIFY(w.rect().contains(sendInWindow));
}

void tst_screenfit::mainWindow_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("fits");
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << true;
    QTest::newRow("1280x1024") << QRect(0, 0, 1280, 1024) << true;
    QTest::newRow("1024x768 with a panel") << QRect(0, 0, 1024, 740) << false;
    QTest::newRow("1920x1080 at 150 %") << QRect(0, 0, 1280, 720) << false;
    QTest::newRow("the same below a top panel") << QRect(0, 27, 1280, 693) << false;
    // An area offset to x = 1280 checks that placement uses the area's origin and not only its
    // size.
    QTest::newRow("the same on a second screen") << QRect(1280, 0, 1280, 720) << false;
    QTest::newRow("too narrow") << QRect(0, 0, 700, 1000) << false;
    // Even here the framed window must lie within 300x200, so it shrinks to the area and scrolls.
    QTest::newRow("smaller than the smallest window") << QRect(10, 20, 300, 200) << false;
}

void tst_screenfit::mainWindow()
{
    QFETCH(QRect, area);
    QFETCH(bool, fits);
    TMainForm fixed; // as it is where the window fits
    // A 4000x4000 area is larger than any row's area, so this window never scrolls, and its size
    // is the natural one that is compared against.
    FitOf(fixed).FitTo(QRect(0, 0, 4000, 4000));
    fixed.show();
    FitOf(fixed).FitTo(QRect(0, 0, 4000, 4000));
    const QSize natural = fixed.size();

    TMainForm w;
    w.show(); // within the test's screen first: it scrolls there
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Fitting is redone after showing, against the chosen area rather than the test's screen.
    FitOf(w).FitTo(area);

    // A scroll area exists exactly when the window does not fit.
    QCOMPARE(ScrollOf(w, "ClientScroll") != nullptr, !fits);
    QWidget *client = w.findChild<QWidget *>(QStringLiteral("ClientArea"));
    QVERIFY(client);
    // The client keeps its designed size in both cases; only the window around it shrinks.
    QCOMPARE(client->size(), QSize(TMainForm::ClientWidth, TMainForm::ClientHeight));
    QVERIFY(w.findChild<QWidget *>(QStringLiteral("ResponseList")));
    if (fits) {
        QCOMPARE(w.centralWidget(), client);
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.size(), natural);
        // For 1920x1080 both centres are (959, 539), since QRect::center rounds (0 + 1919) / 2
        // down.
        QCOMPARE(w.frameGeometry().center(), area.center()); // centred
    } else {
        QVERIFY(w.minimumHeight() < w.maximumHeight());
        // A maximum of at least the natural size lets the operator enlarge the window back to its
        // full layout.
        QVERIFY(w.maximumWidth() >= natural.width() && w.maximumHeight() >= natural.height());
        QVERIFY(w.width() < natural.width() || w.height() < natural.height());
    }
    CheckOnArea(w, area);
    CheckMenuBarOnArea(w, area);
}

void tst_screenfit::serviceWindow_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("fits");
    QTest::newRow("1280x720") << QRect(0, 0, 1280, 720) << true;
    QTest::newRow("the same below a top panel") << QRect(0, 27, 1280, 693) << true;
    QTest::newRow("800x300") << QRect(0, 0, 800, 300) << false;
    QTest::newRow("640x480 on a second screen") << QRect(1280, 0, 640, 480) << false;
}

void tst_screenfit::serviceWindow()
{
    QFETCH(QRect, area);
    QFETCH(bool, fits);
    TMainForm main;
    TServiceForm w(main);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Before it is fitted, the window already lies on the test screen's available area.
    CheckOnArea(w, w.screen()->availableGeometry());
    FitOf(w).FitTo(area);

    QCOMPARE(ScrollOf(w, "ServiceScroll") != nullptr, !fits);
    QVERIFY(w.findChild<QWidget *>(QStringLiteral("ChDelayCalAdj1")));
    QVERIFY(w.findChild<QWidget *>(QStringLiteral("StoreCalsBtn")));
    if (fits) {
        // Both rows that fit are 1280 wide with at most 720 in height. The window is then exactly
        // the client's designed size, fixed at that size.
        QCOMPARE(w.size(), QSize(TServiceForm::ClientWidth, TServiceForm::ClientHeight));
        QCOMPARE(w.minimumSize(), w.maximumSize());
    } else {
        QVERIFY(w.minimumHeight() < w.maximumHeight());
    }
    CheckOnArea(w, area);
}

QTEST_MAIN(tst_screenfit)
#include "tst_screenfit.moc"

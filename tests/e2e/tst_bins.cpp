// The storage bins against the emulator: the menus per model, saving through the queue,
// recalling on the task tick with the full read-back.

#include "ControlPanel.h"
#include "SessionInternals.h"
#include "comm/Communication.h"
#include "ui/main/TBinMenu.h"

#include <QAction>

// Each slot starts its own ControlPanel, so no emulator or queue state carries from one test to
// the next.
class tst_bins : public QObject
{
    Q_OBJECT
private slots:
    void menus_data();
    void menus();
    void recall_data();
    void recall();
    void saveToBin12();
};

namespace {
// Keeps the menu's order, so a comparison checks the order of the captions as well as their texts.
QStringList Captions(const QList<QAction *> &items)
{
    QStringList captions;
    for (const QAction *item : items)
        captions << item->text();
    return captions;
}

// Takes the caption of each column's first item, which tells where the menu wraps; each column
// must hold at least one item.
QStringList ColumnStarts(const TBinMenu *menu)
{
    QStringList starts;
    for (const QList<QAction *> &column : menu->Columns())
        starts << column.first()->text();
    return starts;
}

// Looks the action up by object name anywhere under the form; a name with no matching action gives
// null.
QAction *Item(TMainForm &form, const QString &name)
{
    return form.findChild<QAction *>(name);
}
} // namespace

// The 6-bin menus fit in one column; with 24 bins the save menu wraps at 13, and the restore menu,
// with "Default 0" ahead of bin 1, also starts its second column at 13.
void tst_bins::menus_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("bins");
    QTest::addColumn<QStringList>("saveColumns");
    QTest::addColumn<QStringList>("restoreColumns");
    QTest::newRow("6 channels") << "462K-6" << 6 << QStringList{"1"} << QStringList{"Default 0"};
    QTest::newRow("24 channels") << "7310-24" << 24 << QStringList{"1", "13"}
                                 << QStringList{"Default 0", "13"};
}

void tst_bins::menus()
{
    QFETCH(QString, model);
    QFETCH(int, bins);
    QFETCH(QStringList, saveColumns);
    QFETCH(QStringList, restoreColumns);
    ControlPanel c;
    QVERIFY(c.Start({"--model", model}));
    // The expected captions for 6 bins are "1" to "6"; the restore menu adds "Default 0" in front
    // of them.
    QStringList numbers;
    for (int bin = 1; bin <= bins; ++bin)
        numbers << QString::number(bin);
    QCOMPARE(Captions(c.Form.SaveToBin->Items()), numbers);
    QCOMPARE(Captions(c.Form.RestoreFromBin->Items()), QStringList{"Default 0"} + numbers);
    QCOMPARE(ColumnStarts(c.Form.SaveToBin), saveColumns);
    QCOMPARE(ColumnStarts(c.Form.RestoreFromBin), restoreColumns);

    // every item reaches its own bin: the last generated one of each menu
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    // Only what the emulator receives after this count is compared, so lines sent during start-up
    // are left out.
    const int mark = c.ReceivedCount();
    // With 24 bins this triggers BinSave24 and then BinRestore24, each sent by its own
    // ProcessTasks. Only the first two lines are compared, because the recall is followed by the
    // read-back.
    Item(c.Form, QString("BinSave%1").arg(bins))->trigger();
    c.Form.Session->Queue().ProcessTasks();
    Item(c.Form, QString("BinRestore%1").arg(bins))->trigger();
    c.Form.Session->Queue().ProcessTasks();
    const QStringList sent = c.ReceivedFrom(mark);
    QCOMPARE(sent.mid(0, 2),
             (QStringList{QString("*SAV %1").arg(bins), QString("*RCL %1").arg(bins)}));
}

void tst_bins::recall_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("recall");
    // The third row clicks twice before any tick; only the later bin, 5, is recalled.
    QTest::newRow("Default 0") << QStringList{"BinRestore0"} << "*RCL 0";
    QTest::newRow("bin 3") << QStringList{"BinRestore3"} << "*RCL 3";
    QTest::newRow("two clicks before a tick")
        << QStringList{"BinRestore3", "BinRestore5"} << "*RCL 5";
}

void tst_bins::recall()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, recall);
    ControlPanel c;
    QVERIFY(c.Start());
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    const int mark = c.ReceivedCount();
    for (const QString &name : clicks)
        Item(c.Form, name)->trigger();
    // A click only marks the recall and starts the task tick; nothing is sent until ProcessTasks
    // runs.
    QVERIFY(c.Form.Session->Queue().RecallPending());
    QVERIFY(c.Form.Session->Queue().TaskTickActive());
    QVERIFY(c.ReceivedFrom(mark).isEmpty()); // nothing before the tick

    c.Form.Session->Queue().ProcessTasks();
    // the recall alone, then the whole configuration read back
    QStringList expected{recall, "*CFG? 0?", "*CFG? 90?", "*CFG? 91?", "*CFG? 92?", "*CFG? 93?"};
    const QStringList sent = c.ReceivedFrom(mark);
    QCOMPARE(sent.mid(0, expected.size()), expected);
    // There is exactly one recall even after two clicks.
    QCOMPARE(sent.filter("*RCL").size(), 1);
    QCOMPARE(sent.last(), QString("*CFG?6?"));
    // Once the recall has run, the pending flag is cleared and the status poll is running again.
    QVERIFY(!c.Form.Session->Queue().RecallPending());
    QVERIFY(c.Form.Session->Poll().StatusPollActive());
}

void tst_bins::saveToBin12()
{
    ControlPanel c;
    QVERIFY(c.Start({"--model", "7310-12"}));
    c.Form.Session->Poll().SetStatusTimerEnabled(false);
    const QStringList settings = c.Form.Session->Readback().SettingsList();
    const int mark = c.ReceivedCount();
    Item(c.Form, "BinSave12")->trigger();
    // A save is queued as a plain line. Unlike a recall, it leaves nothing pending, and afterwards
    // the settings list is not read back.
    QCOMPARE(c.Form.Session->Queue().Lines(), QStringList{"*SAV 12"});
    QVERIFY(!c.Form.Session->Queue().RecallPending());
    c.Form.Session->Queue().ProcessTasks();
    QCOMPARE(c.ReceivedFrom(mark), QStringList{"*SAV 12"});
    QCOMPARE(c.Emulator->Exchanges().last().second, QString("OK"));
    QCOMPARE(c.Form.Session->Readback().SettingsList(), settings); // nothing read back

    // saving while an initialization fills the controls sends nothing
    CommOf(c.Form.Session)->CommandsDisabled = true;
    // While CommandsDisabled is set, the trigger queues nothing, so only the earlier "*SAV 12"
    // shows after the mark.
    Item(c.Form, "BinSave1")->trigger();
    CommOf(c.Form.Session)->CommandsDisabled = false;
    c.Form.Session->Queue().ProcessTasks();
    QCOMPARE(c.ReceivedFrom(mark), QStringList{"*SAV 12"});
}

QTEST_MAIN(tst_bins)
#include "tst_bins.moc"

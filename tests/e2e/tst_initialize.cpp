// The initialization sequence against the emulator: what the window shows, what goes
// over the wire and in which order, and SettingsList line by line.

#include "PanelFixture.h"
#include "SessionInternals.h"
#include "comm/Communication.h"
#include "comm/TKTComPort.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TBinMenu.h"
#include "ui/main/TCheckListBox.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TPageControl.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QtTest>

// Qt Test runs each private slot as a test function, and each slot ending in _data supplies the
// rows that its namesake fetches with QFETCH.
class tst_initialize : public QObject
{
    Q_OBJECT
private slots:
    void initialize_data();
    void initialize();
    void singleValueQueries_data();
    void singleValueQueries();
    void secondRunAddsNothing();
};

namespace {
// What the settings list must hold for the records and queries the instrument
// answered: the record lines carry the reply as received.
QString SettingsLineFor(const QString &sent, const QString &reply)
{
    // Turns a sent query and its reply into the expected settings-list line. For example, "*CFG?
    // 90?" becomes "*CFG 90 <reply>", "*CFG?3?" becomes "*CFG 3 <reply>" and ":SYST:AUT?" becomes
    // ":SYST:AUT <reply>".
    QString query = sent;
    query.chop(1); // the "?" the transaction appended
    // The spaced "*CFG? " form has to be tested before "*CFG?", because "*CFG?" also matches it
    // and would leave a double space before the record number.
    if (query.startsWith(QLatin1String("*CFG? ")))
        return QStringLiteral("*CFG ") + query.mid(6) + u' ' + reply;
    if (query.startsWith(QLatin1String("*CFG?")))
        return QStringLiteral("*CFG ") + query.mid(5) + u' ' + reply;
    return query + u' ' + reply;
}
} // namespace

// The two rows fall on either side of the 12-channel threshold for the multiplexer and bin menus,
// and the second uses 36 channels, the largest count this test checks.
void tst_initialize::initialize_data()
{
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("company");
    QTest::addColumn<int>("channels");
    QTest::newRow("6 channels, KT") << "KT"
                                    << "462K-6"
                                    << "Kalteron" << 6;
    QTest::newRow("36 channels, MRD") << "MRD"
                                      << "7310-36"
                                      << "Marendale" << 36;
}

void tst_initialize::initialize()
{
    QFETCH(QString, badge);
    QFETCH(QString, model);
    QFETCH(QString, company);
    QFETCH(int, channels);

    PanelFixture p;
    // The emulator listens on port 1. Its firmware string "3.01-2.07" is split by the panel into
    // the firmware label "3.01" and the FPGA label "2.07".
    auto emulator = p.Emulator(
        1, {"--badge", badge, "--model", model, "--serial", "4711", "--firmware", "3.01-2.07"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    TMainForm &form = *p.Form;
    // FormCreate has to run first, because it arms the launch timer that is checked next.
    form.FormCreate();
    QVERIFY(!form.Terminating());
    QVERIFY(form.LaunchTimer->isActive());

    // The timer's handler is called directly instead of waiting for it to fire, and every check
    // below expects initialization to have finished by the time it returns.
    form.LaunchTimerTimer();

    // KT7310_VERSION is pasted into the title by string-literal concatenation, so it must expand
    // to a literal.
    QCOMPARE(form.windowTitle(), company + " Model " + model +
                                     "  SW Version: " KT7310_VERSION " ComPort: 1 Baud: 115200");
    QCOMPARE(form.SerialNumberlbl->text(), QString("Serial Number: 4711"));
    QCOMPARE(form.FWVersionlbl->text(), QString("Firmware Ver: 3.01"));
    QCOMPARE(form.FPGAVersionlbl->text(), QString("FPGA Ver: 2.07"));
    QCOMPARE(form.KTBlueBanner->isVisibleTo(&form), badge == "KT");
    QCOMPARE(form.MRDBanner->isVisibleTo(&form), badge == "MRD");
    // No shot count has been read yet, so the label shows dashes.
    QCOMPARE(form.ShotCountlbl->text(), QString("Count: ----"));
    QCOMPARE(form.Session->ChannelCount(), channels);

    // One tab per channel; the multiplexer lists lose item "4" below 12 channels.
    QCOMPARE(form.ChPageControl->PageCount(), channels);
    const QStringList muxItems =
        channels < 12 ? QStringList{"0", "1", "2", "3"} : QStringList{"0", "1", "2", "3", "4"};
    for (int n = 1; n <= channels; ++n)
        QCOMPARE(form.ChMuxSelect[n]->Items(), muxItems);
    // The channel arrays are indexed from 1. The entry just past the last channel must be null,
    // and that check is skipped at 36 channels.
    QVERIFY(form.ChEnablebox[channels]);
    if (channels < 36)
        QVERIFY(form.ChEnablebox[channels + 1] == nullptr);

    // Storage bins: 1..N to save, 0..N to restore; bins 13 and 25 start a column.
    const QList<QAction *> saves = form.SaveToBin->Items();
    const QList<QAction *> restores = form.RestoreFromBin->Items();
    // The restore menu has one more entry than the save menu, "Default 0" at index 0. That is why
    // restores[bin] lines up with the bin number, while saves uses bin - 1.
    QCOMPARE(saves.size(), channels);
    QCOMPARE(restores.size(), channels + 1);
    for (int bin = 1; bin <= channels; ++bin) {
        QCOMPARE(saves[bin - 1]->objectName(), QString("BinSave%1").arg(bin));
        QCOMPARE(saves[bin - 1]->text(), QString::number(bin));
        QCOMPARE(restores[bin]->objectName(), QString("BinRestore%1").arg(bin));
    }
    // The first item of every column, in the save and in the restore menu.
    const QStringList columnStarts = channels == 36  ? QStringList{"1", "13", "25"}
                                     : channels > 12 ? QStringList{"1", "13"}
                                                     : QStringList{"1"};
    QStringList saveStarts;
    QStringList restoreStarts;
    for (const QList<QAction *> &column : form.SaveToBin->Columns())
        saveStarts.append(column.first()->text());
    for (const QList<QAction *> &column : form.RestoreFromBin->Columns())
        restoreStarts.append(column.first()->text());
    QCOMPARE(saveStarts, columnStarts);
    // The restore menu's first column starts with its default entry. Its later columns start with
    // the same bins as the save menu.
    QCOMPARE(restoreStarts, QStringList{"Default 0"} + columnStarts.mid(1));

    // On the wire: after the identification, the five records, the seven system queries
    // and one record per channel, in this order (48 transactions for 36 channels).
    QList<QPair<QString, QString>> exchanges = emulator->Exchanges();
    // Every leading identification exchange is dropped, however many there are, so only the
    // readback sequence is compared.
    while (!exchanges.isEmpty() && exchanges.first().first == "*IDN?")
        exchanges.removeFirst();
    // The five system records use "*CFG? n?" with a space. The channel records are built below as
    // "*CFG?n?" without one, and SettingsLineFor handles both forms.
    QStringList expected{"*CFG? 0?",   "*CFG? 90?",   "*CFG? 91?",   "*CFG? 92?",
                         "*CFG? 93?",  ":SYST:SEC?",  ":SYST:AUT?",  ":SYST:ICLOCK?",
                         ":SYST:OCL?", ":SYST:SYNC?", ":COUN:STAT?", ":COUN:SEL?"};
    for (int n = 1; n <= channels; ++n)
        expected << QString("*CFG?%1?").arg(n);
    QStringList sent;
    for (const auto &e : exchanges)
        sent << e.first;
    QCOMPARE(sent, expected);
    // Five records plus seven system queries make 12, so 36 channels give 48 transactions.
    QCOMPARE(exchanges.size(), 12 + channels);

    // SettingsList: date, caption and labels, then one line per answer except the
    // security state, each with the reply as received.
    const QStringList &list = form.Session->Readback().SettingsList();
    // The first line must look like a comment holding a date: "// ", a non-space character, and
    // later a comma followed by a non-space character.
    QVERIFY2(QRegularExpression("^// \\S.*,\\S").match(list.value(0)).hasMatch(),
             qPrintable(list.value(0)));
    QCOMPARE(list.mid(1, 4), QStringList({"// " + form.windowTitle(), "// Serial Number: 4711",
                                          "// Firmware Ver: 3.01", "// FPGA Ver: 2.07"}));
    // The expected lines come from the exchanges actually recorded, so the replies are compared
    // exactly as the emulator sent them.
    QStringList expectedLines;
    for (const auto &e : exchanges)
        if (e.first != ":SYST:SEC?")
            expectedLines << SettingsLineFor(e.first, e.second);
    QCOMPARE(list.mid(5), expectedLines);

    // Handed back to the operator: commands on, poll running, progress window gone.
    QVERIFY(!CommOf(form.Session)->CommandsDisabled);
    QVERIFY(form.Session->Poll().StatusPollActive());
    QVERIFY(!p.MessageForm.isVisible());
    // The progress label still holds the last channel's text after the window has closed.
    QCOMPARE(p.MessageForm.MessageLabel->text(), QString("Initializing Ch %1").arg(channels));
    QCOMPARE(form.SystemPageControl->ActivePageIndex(), 0);
    QCOMPARE(form.ChPageControl->ActivePageIndex(), 0);
    QVERIFY(form.PeriodAdj->Enabled());
    QVERIFY(p.Errors.Texts.isEmpty());
    QVERIFY(p.Dialogs.warnings.isEmpty());

    // Every numeric field, on the first and the last channel's tab too, takes the
    // session's range of its setting; a time its grid and decimals as well.
    for (const TSettingRow &row : SettingTable()) {
        // Only numeric fields are checked. Channel-scoped rows are looked up on channel 1 and on
        // the last channel, and system rows use number -1.
        if (row.Kind != TSettingKind::Time && row.Kind != TSettingKind::Count &&
            row.Kind != TSettingKind::Volts)
            continue;
        const InstrumentSession::TSettingRange range = form.Session->SettingRange(row);
        const bool channel = row.Scope == TSettingScope::Channel;
        for (int n : channel ? QList<int>{1, channels} : QList<int>{-1}) {
            auto *field = qobject_cast<TPlusSpinEdit *>(form.SettingControl(row, n));
            QVERIFY2(field, qPrintable(row.Name));
            QCOMPARE(field->MinValue(), range.Min);
            QCOMPARE(field->MaxValue(), range.Max);
            if (row.Kind == TSettingKind::Time) {
                QCOMPARE(field->Increment(), range.Step);
                QCOMPARE(field->Decimals(), range.Decimals);
            }
        }
    }
}

void tst_initialize::singleValueQueries_data()
{
    // Each reply row makes the emulator answer one query line with the text after "=".
    QTest::addColumn<QString>("reply");    // LINE=REPLY for the emulator
    QTest::addColumn<QString>("list");     // the list it goes to
    QTest::addColumn<int>("before");       // the list's selection before the run
    QTest::addColumn<int>("after");        // ... and after it
    QTest::addColumn<QString>("settings"); // the settings line
    QTest::addColumn<bool>("unsecured");

    // Matching is case-sensitive and differs between the two lists. The sync list selects on "Ch1"
    // but not on "CH1", and the counter list selects on "CH1" but not on "Ch1".
    QTest::newRow("sync Ch1 selects Ch 1")
        << ":SYST:SYNC?=Ch1"
        << "SyncOutputSel" << 4 << 1 << ":SYST:SYNC Ch1" << false;
    QTest::newRow("sync CH1 leaves the selection")
        << ":SYST:SYNC?=CH1"
        << "SyncOutputSel" << 4 << 4 << ":SYST:SYNC CH1" << false;
    QTest::newRow("counter CH1 selects Ch 1")
        << ":COUN:SEL?=CH1"
        << "CounterSourceSel" << 3 << 1 << ":COUN:SEL CH1" << false;
    QTest::newRow("counter Ch1 leaves the selection")
        << ":COUN:SEL?=Ch1"
        << "CounterSourceSel" << 3 << 3 << ":COUN:SEL Ch1" << false;
    // The same reply "100" selects no entry in the input-clock list (index -1) but selects index 9
    // in the output-clock list.
    QTest::newRow("input clock 100 selects nothing")
        << ":SYST:ICLOCK?=100"
        << "ExternalInputClkSel" << 2 << -1 << ":SYST:ICLOCK 100" << false;
    QTest::newRow("output clock 100 selects 100 MHz")
        << ":SYST:OCL?=100"
        << "ExternalOutputClkSel" << 2 << 9 << ":SYST:OCL 100" << false;
    // A security reply of 0, or one that does not parse as a number, reads as unsecured. These
    // rows check that the output-clock list ends at index 0 with the settings line ":SYST:OCL T0".
    QTest::newRow("unsecured instrument shows the service window item")
        << ":SYST:SEC?=0"
        << "ExternalOutputClkSel" << 2 << 0 << ":SYST:OCL T0" << true;
    QTest::newRow("a security reply that is no number reads as unsecured")
        << ":SYST:SEC?=locked"
        << "ExternalOutputClkSel" << 2 << 0 << ":SYST:OCL T0" << true;
}

void tst_initialize::singleValueQueries()
{
    QFETCH(QString, reply);
    QFETCH(QString, list);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(QString, settings);
    QFETCH(bool, unsecured);

    PanelFixture p;
    auto emulator = p.Emulator(1, {"--reply", reply});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    TMainForm &form = *p.Form;
    form.FormCreate();
    auto *combo = form.findChild<TComboBox *>(list);
    QVERIFY(combo);
    // The selection is preset away from the expected result, so an unchanged index shows the reply
    // matched nothing.
    combo->setCurrentIndex(before);
    // The menu is set to the opposite of the expected state, so its visibility afterwards proves
    // that the run set it.
    form.ServiceWindowMenu->setVisible(!unsecured);

    form.LaunchTimerTimer();

    QCOMPARE(combo->currentIndex(), after);
    QVERIFY2(form.Session->Readback().SettingsList().contains(settings),
             qPrintable(form.Session->Readback().SettingsList().join('\n')));
    QCOMPARE(form.Session->SystemUnsecured(), unsecured);
    QCOMPARE(form.ServiceWindowMenu->isVisible(), unsecured);
}

// Reinitializing a session that is already set up must rebuild the tabs, the bin menus and the
// settings list, not add to them.
void tst_initialize::secondRunAddsNothing()
{
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-6"});
    QVERIFY2(emulator->IsReady(), qPrintable(emulator->StartError()));
    TMainForm &form = *p.Form;
    form.FormCreate();
    form.LaunchTimerTimer();
    const QStringList first = form.Session->Readback().SettingsList();
    // This count marks what was received before the second run, so the second run's traffic can be
    // measured on its own.
    const int received = emulator->Received().size();

    form.Session->Readback().Reinitialize();

    QCOMPARE(form.ChPageControl->PageCount(), 6);
    QCOMPARE(form.SaveToBin->Items().size(), 6);
    QCOMPARE(form.RestoreFromBin->Items().size(), 7);
    QCOMPARE(form.ChMuxSelect[1]->Items(), QStringList({"0", "1", "2", "3"}));
    // Every record read again, the list rebuilt from scratch.
    QCOMPARE(emulator->Received().size(), received + 12 + 6);
    QCOMPARE(form.Session->Readback().SettingsList().size(), first.size());
    QCOMPARE(form.Session->Readback().SettingsList().mid(1), first.mid(1));
    QVERIFY(!p.MessageForm.isVisible());
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_initialize)
#include "tst_initialize.moc"

// What became of each change, in the window, against the emulator: what the wire carried,
// what the control shows afterwards beside what the instrument holds (asked outside the
// queue), and what the operator was told — a refused change, a start refused, lines that
// never reached a silent, killed or unplugged instrument (also at the end of the program),
// and setting lines typed in the terminal in the instrument's own spellings.

#include "ControlPanel.h"
#include "SessionInternals.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TComboBox.h"
#include "ui/main/TResponseList.h"

#include <QAction>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

class tst_outcomes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refusedChangeShowsTheInstrumentsValue_data();
    void refusedChangeShowsTheInstrumentsValue();
    void runStateFollowsTheInstrumentsAnswer_data();
    void runStateFollowsTheInstrumentsAnswer();
    void linesNeverSentAreNamedAndNotShown_data();
    void linesNeverSentAreNamedAndNotShown();
    void typedLinesReachTheControls_data();
    void typedLinesReachTheControls();
    void lineTypedDuringAReadbackIsNamed();

private:
    int FInitLines = 0; // lines the start-up and first initialization send (7310-12)
};

namespace {
const QStringList Model{"--model", "7310-12"};

const TSettingRow &ChannelRow(const char *name)
{
    return SettingRow(TSettingScope::Channel, QString::fromLatin1(name));
}

// What the instrument holds, asked outside the queue: a number, or a token's index.
double InstrumentValue(TMainForm &form, const TSettingRow &row, int number = -1)
{
    const QString query = row.Query.isEmpty() ? SettingHead(row, number) + row.Mnemonic : row.Query;
    const QString reply = form.Session->QueryLine(query).trimmed();
    if (!row.ReadTokens.isEmpty()) {
        for (qsizetype i = 0; i < row.ReadTokens.size(); ++i) {
            if (reply.compare(row.ReadTokens.at(i), Qt::CaseInsensitive) == 0)
                return double(i);
        }
        return -1;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(reply, &ok);
    return ok ? value : std::nan("");
}

// What the control shows: a field's value, a list's entry.
double Shown(QWidget *control)
{
    if (auto *edit = qobject_cast<TPlusSpinEdit *>(control))
        return edit->Value();
    if (auto *list = qobject_cast<TComboBox *>(control))
        return list->currentIndex();
    return std::nan("");
}

// Every line has had its outcome: nothing waits, nothing is on the wire.
bool QueueIdle(TMainForm &form)
{
    return !form.Session->Queue().CommandsQueued() && !form.Session->Queue().TaskRunning();
}

QString Terminal(TMainForm &form)
{
    return form.ResponseList->toPlainText();
}
} // namespace

void tst_outcomes::initTestCase()
{
    ControlPanel c;
    QVERIFY(c.Start(Model));
    FInitLines = c.ReceivedCount();
    QVERIFY(FInitLines > 10);
}

void tst_outcomes::refusedChangeShowsTheInstrumentsValue_data()
{
    QTest::addColumn<bool>("typed"); // else Up on the 1 ns digit from 0
    QTest::newRow("1 ns typed") << true;
    QTest::newRow("Up from 0 to 1 ns") << false;
}

// The instrument refuses a delay: the field shows what it holds (read again), flashes, and
// its tip and the terminal give the reply; the next change it takes clears the tip.
void tst_outcomes::refusedChangeShowsTheInstrumentsValue()
{
    QFETCH(bool, typed);
    const QString line = ":PULS3:DEL 0.00000000100";
    const QString reply = "ERR 3: argument out of range";
    ControlPanel c;
    QVERIFY(c.Start(Model + QStringList{"--reply", line + '=' + reply}));
    TMainForm &f = c.Form;
    f.Session->Poll().SetStatusTimerEnabled(false);
    TPlusSpinEdit *edit = f.ChDelayAdj[3];
    const TSettingRow &delay = ChannelRow("Delay");
    if (!typed) {
        edit->AssignValue(0);
        QTRY_VERIFY(QueueIdle(f));
        edit->SetIncExponent(-9);
    }
    const double held = InstrumentValue(f, delay, 3);
    QCOMPARE(edit->Value(), held);
    const QString ownTip = edit->toolTip();
    const int mark = c.ReceivedCount();

    if (typed)
        edit->AssignValue(1e-9);
    else
        QTest::keyClick(edit, Qt::Key_Up);
    QTRY_VERIFY(QueueIdle(f) && !f.Session->ChangePending(delay, 3));

    // the line, refused, then the channel read again
    const auto exchanges = c.Emulator->Exchanges().mid(mark);
    QVERIFY(exchanges.size() >= 2);
    QCOMPARE(exchanges[0], qMakePair(line, reply));
    QVERIFY2(exchanges[1].first.endsWith('?'), qPrintable(exchanges[1].first));
    QCOMPARE(edit->Value(), held);
    QCOMPARE(InstrumentValue(f, delay, 3), held);
    QVERIFY(edit->Flashing());
    QVERIFY2(edit->toolTip().startsWith(ownTip) && edit->toolTip().contains(reply),
             qPrintable(edit->toolTip()));
    QVERIFY(edit->toolTip().contains("Ch 3 Delay"));
    QVERIFY(Terminal(f).contains(reply));

    edit->AssignValue(2e-9);
    QTRY_VERIFY(QueueIdle(f) && !f.Session->ChangePending(delay, 3));
    QCOMPARE(c.Emulator->LastReplyTo(":PULS3:DEL 0.00000000200"), QString("OK"));
    QCOMPARE(edit->Value(), 2e-9);
    QCOMPARE(InstrumentValue(f, delay, 3), 2e-9);
    QCOMPARE(edit->toolTip(), ownTip);
    QVERIFY(c.P.Dialogs.informations.isEmpty());
    QVERIFY(c.P.Errors.Texts.isEmpty());
}

void tst_outcomes::runStateFollowsTheInstrumentsAnswer_data()
{
    QTest::addColumn<QString>("reply"); // to ":PULS0:STAT ON"; empty: the instrument's own
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("running");
    QTest::newRow("Run refused: still Run, stopped") << "ERR 7: secured"
                                                     << "Run" << false;
    QTest::newRow("Run taken: Stop once it answered") << ""
                                                      << "Stop" << true;
}

// The Run button says what the instrument confirmed, never what was asked.
void tst_outcomes::runStateFollowsTheInstrumentsAnswer()
{
    QFETCH(QString, reply);
    QFETCH(QString, button);
    QFETCH(bool, running);
    ControlPanel c;
    QStringList arguments = Model;
    if (!reply.isEmpty())
        arguments << "--reply"
                  << ":PULS0:STAT ON=" + reply;
    QVERIFY(c.Start(arguments));
    TMainForm &f = c.Form;
    f.Session->Poll().SetStatusTimerEnabled(false);
    const TSettingRow &run = SettingRow(TSettingScope::System, "RunState");
    QCOMPARE(f.RunStopbtn->text(), QString("Run"));
    const QString ownTip = f.RunStopbtn->toolTip();
    const int mark = c.ReceivedCount();

    f.RunStopbtn->click();
    QCOMPARE(f.RunStopbtn->text(), QString("Run")); // nothing is answered yet
    QTRY_VERIFY(QueueIdle(f) && c.ReceivedCount() > mark);

    QCOMPARE(c.ReceivedFrom(mark).first(), QString(":PULS0:STAT ON"));
    QCOMPARE(c.Emulator->LastReplyTo(":PULS0:STAT ON"), reply.isEmpty() ? QString("OK") : reply);
    QCOMPARE(f.RunStopbtn->text(), button);
    QCOMPARE(f.Session->Running(), running);
    QCOMPARE(InstrumentValue(f, run), running ? 1.0 : 0.0);
    if (!reply.isEmpty()) {
        QVERIFY2(f.RunStopbtn->toolTip().startsWith(ownTip) &&
                     f.RunStopbtn->toolTip().contains("Start: the instrument answered \"" + reply),
                 qPrintable(f.RunStopbtn->toolTip()));
        QVERIFY(Terminal(f).contains(reply));
    } else {
        QCOMPARE(f.RunStopbtn->toolTip(), ownTip);
    }
    QVERIFY(c.P.Dialogs.informations.isEmpty());
    QVERIFY(c.P.Errors.Texts.isEmpty());
}

void tst_outcomes::linesNeverSentAreNamedAndNotShown_data()
{
    // "pause": the instrument falls silent (SIGSTOP) with its port open; "kill": it is
    // gone as after a crash; "unplug": its device disappears as a pulled USB cable.
    QTest::addColumn<QString>("fault");
    // The answer to "Communications lost. Restart?" (none asked: Cancel), then "close":
    // the operator closes the window.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("arrived"); // of the three lines, at the instrument in the end
    QTest::addColumn<QString>("information");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("launches");

    const int ignore = OperatorDialogs::Ignore;
    const QString two = "Ch 1 Delay, Ch 1 Delay were not sent.";
    const QString three = "Ch 1 Delay, Ch 1 Delay, Ch 1 Delay were not sent.";
    QTest::newRow("silent, Ignore: the two behind the first")
        << "pause" << ignore << "" << 1 << two << false << 0;
    QTest::newRow("silent, No: the end names the two")
        << "pause" << int(OperatorDialogs::No) << "" << 1 << two << true << 0;
    QTest::newRow("silent, Yes: the restart names the two")
        << "pause" << int(OperatorDialogs::Yes) << "" << 1 << two << true << 1;
    QTest::newRow("killed, Ignore: all three")
        << "kill" << ignore << "" << 0 << three << false << 0;
    QTest::newRow("unplugged, Ignore: all three")
        << "unplug" << ignore << "" << 0 << three << false << 0;
    QTest::newRow("silent, the window closed: the end's drain names the two")
        << "pause" << int(OperatorDialogs::Cancel) << "close" << 1 << two << true << 0;
}

// Three Up presses on Ch 1 Delay that never all reach the instrument: the information
// names the ones not sent, and the field returns to the value the instrument last confirmed
// (the one it did not answer included, as its outcome is unknown).
void tst_outcomes::linesNeverSentAreNamedAndNotShown()
{
    QFETCH(QString, fault);
    QFETCH(int, answer);
    QFETCH(QString, then);
    QFETCH(int, arrived);
    QFETCH(QString, information);
    QFETCH(bool, ends);
    QFETCH(int, launches);
    ControlPanel c;
    QStringList arguments = Model;
    if (fault == "unplug")
        arguments << "--unplug-after" << QString::number(FInitLines);
    QVERIFY(c.Start(arguments));
    TMainForm &f = c.Form;
    f.Session->Poll().SetStatusTimerEnabled(false);
    PortOf(f.Session)->SetResponseTime(300);
    TPlusSpinEdit *edit = f.ChDelayAdj[1];
    const TSettingRow &delay = ChannelRow("Delay");
    const double confirmed = *f.Session->SettingValue(delay, 1);
    QCOMPARE(edit->Value(), confirmed);
    edit->SetIncExponent(-7);
    const int mark = c.ReceivedCount();
    if (fault == "pause")
        c.Emulator->Pause();
    else if (fault == "kill")
        c.Emulator->Kill();
    QTest::qWait(100); // an unplugged device is gone by now

    for (int i = 0; i < 3; ++i)
        QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(f.Session->Queue().QueueCount(), 3);
    QVERIFY(edit->Value() > confirmed); // shown as asked while on its way
    c.P.Dialogs.answers = {OperatorDialogs::Button(answer)};
    if (then == "close")
        f.close();
    else
        f.Session->Queue().ProcessTasks();
    QTRY_VERIFY_WITH_TIMEOUT(QueueIdle(f) || f.Terminating(), 10000);
    QTRY_COMPARE(f.Terminating(), ends);

    QCOMPARE(c.P.Dialogs.informations, QStringList{information});
    if (then == "close")
        QVERIFY(c.P.Dialogs.warnings.isEmpty()); // the operator chose to end: no question
    else
        QCOMPARE(c.P.Dialogs.warnings.size(), 1);
    QCOMPARE(c.Launches, launches);
    if (!ends) {
        QCOMPARE(edit->Value(), confirmed);
        QCOMPARE(*f.Session->SettingValue(delay, 1), confirmed);
        QVERIFY(!f.Session->ChangePending(delay, 1));
        QVERIFY(edit->Flashing() || fault != "pause"); // its own line went out unanswered
    }
    if (fault == "pause")
        c.Emulator->Resume();
    QTest::qWait(300);
    const QStringList sent = c.ReceivedFrom(mark);
    QCOMPARE(sent.size(), arrived);
    for (const QString &line : sent)
        QVERIFY2(line.startsWith(":PULS1:DEL "), qPrintable(line));
    if (fault == "pause" && !ends) {
        // The operator was told that the value shown is not known to be held.
        QVERIFY2(edit->toolTip().contains("Ch 1 Delay: the instrument did not answer."),
                 qPrintable(edit->toolTip()));
        // The instrument may take the line once it goes on: the first reply in time
        // (the question here) ends the silence, and the setting is read again.
        const double held = InstrumentValue(f, delay, 1);
        QTRY_COMPARE(edit->Value(), held);
        QCOMPARE(*f.Session->SettingValue(delay, 1), held);
    }
    QVERIFY(c.P.Errors.Texts.isEmpty());
}

void tst_outcomes::typedLinesReachTheControls_data()
{
    QTest::addColumn<QStringList>("before"); // sent outside the queue first
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("control"); // object name
    QTest::addColumn<QString>("row");     // channel 1's, else the system's
    QTest::addColumn<QString>("shows");   // the field's value, or the list's entry

    QTest::newRow("delay in lower case") << QStringList{} << ":puls1:del 0.000005"
                                         << "ChDelayAdj1"
                                         << "channel Delay"
                                         << "0.000005";
    QTest::newRow("mode in lower case") << QStringList{":PULS1:MOD BURS"} << ":puls1:mod norm"
                                        << "ChModeSel1"
                                        << "channel Mode"
                                        << "Normal";
    QTest::newRow("*RST: the delay") << QStringList{":PULS1:DEL 0.000003"} << "*RST"
                                     << "ChDelayAdj1"
                                     << "channel Delay"
                                     << "";
    QTest::newRow("*RST: the mode") << QStringList{":PULS1:MOD BURS"} << "*RST"
                                    << "ChModeSel1"
                                    << "channel Mode"
                                    << "";
    QTest::newRow("*RST: the period") << QStringList{":PULS0:PER 0.002"} << "*RST"
                                      << "PeriodAdj"
                                      << "system Period"
                                      << "";
}

// A setting line typed in the terminal, in a spelling the instrument takes, or a line whose
// effect only a read-back tells: once the instrument said OK, the control shows what it holds.
void tst_outcomes::typedLinesReachTheControls()
{
    QFETCH(QStringList, before);
    QFETCH(QString, typed);
    QFETCH(QString, control);
    QFETCH(QString, row);
    QFETCH(QString, shows);
    ControlPanel c;
    QVERIFY(c.Start(Model));
    TMainForm &f = c.Form;
    f.Session->Poll().SetStatusTimerEnabled(false);
    QWidget *widget = f.findChild<QWidget *>(control);
    QVERIFY(widget);
    const bool channel = row.startsWith("channel");
    const TSettingRow &setting =
        SettingRow(channel ? TSettingScope::Channel : TSettingScope::System, row.section(' ', 1));
    const int number = channel ? 1 : -1;
    for (const QString &line : before)
        QCOMPARE(f.Session->SendLine(line), QString("OK"));
    const double earlier = Shown(widget);
    QCOMPARE(earlier, InstrumentValue(f, setting, number));
    const int mark = c.ReceivedCount();

    f.SendEdit->setEditText(typed);
    f.SendBtn->click();
    QTRY_VERIFY(QueueIdle(f) && c.ReceivedCount() > mark);
    QCOMPARE(c.ReceivedFrom(mark).first(), typed);
    QCOMPARE(c.Emulator->LastReplyTo(typed), QString("OK"));

    const double held = InstrumentValue(f, setting, number);
    QVERIFY(held != earlier); // the line changed it
    QCOMPARE(Shown(widget), held);
    QCOMPARE(*f.Session->SettingValue(setting, number), held);
    if (!shows.isEmpty()) {
        if (auto *list = qobject_cast<TComboBox *>(widget))
            QCOMPARE(list->currentText(), shows);
        else
            QCOMPARE(Shown(widget), QLocale::c().toDouble(shows));
    }
    QVERIFY(c.P.Dialogs.informations.isEmpty());
    QVERIFY(c.P.Errors.Texts.isEmpty());
}

// A line typed while the configuration is read is not queued: the operator is told.
void tst_outcomes::lineTypedDuringAReadbackIsNamed()
{
    ControlPanel c;
    QVERIFY(c.Start(Model));
    TMainForm &f = c.Form;
    f.Session->Poll().SetStatusTimerEnabled(false);
    const int mark = c.ReceivedCount();
    CommOf(f.Session)->CommandsDisabled = true;
    f.SendEdit->setEditText(":PULS1:DEL 0.000002");
    f.SendBtn->click();
    CommOf(f.Session)->CommandsDisabled = false;
    QCOMPARE(c.P.Dialogs.informations, QStringList{"\":PULS1:DEL 0.000002\" was not sent."});
    QTest::qWait(100); // a good many task ticks
    QCOMPARE(c.ReceivedFrom(mark), QStringList());
    QVERIFY(f.Session->Queue().Lines().isEmpty());
}

QTEST_MAIN(tst_outcomes)
#include "tst_outcomes.moc"

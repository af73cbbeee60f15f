/*
 * Table-driven checks of three line checkers: CommandLineFault and its text for a single line,
 * CarriesServiceCommand for whether any command on a line is a service one, and BadCommandLines
 * for a list of script lines. Each _data slot fills rows that the slot of the same name fetches by
 * column name, so the column names and types must agree within each pair.
 */
#include "protocol/CommandLineCheck.h"

#include <QtTest>

// One command per line: the lines a client or a settings file may hand the instrument.
class tst_commandlinecheck : public QObject
{
    Q_OBJECT

private slots:
    void fault_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("fault");
        // The enum values are kept as int so that the column type stays int; fault() casts the
        // result the same way before it compares.
        const int none = int(TCommandLineFault::None), two = int(TCommandLineFault::TwoCommands),
                  longLine = int(TCommandLineFault::TooLong);
        QTest::newRow("setting") << ":PULS1:DEL 0.000001" << none;
        QTest::newRow("a second command") << ":PULS1:DEL 0.000001;:SYST:SEC 48213" << two;
        QTest::newRow("after a query") << "*IDN?;:SYST:SEC 48213" << two;
        // A separator at either end counts as a second command, even though one side of it is
        // empty.
        QTest::newRow("leading") << ";*SER 5" << two;
        QTest::newRow("trailing") << "*IDN?;" << two;
        // A semicolon inside double quotes belongs to the argument, while the next row shows that
        // a closed single-quoted argument no longer hides one.
        QTest::newRow("in a quoted argument") << ":SYST:NAME \"a;b\"" << none;
        QTest::newRow("after a closed quote") << ":SYST:NAME 'a';*SER 5" << two;
        // Exactly MaxCommandLineLength characters are accepted and one more is TooLong, which pins
        // the limit to the character.
        QTest::newRow("the longest taken") << QString(MaxCommandLineLength, u'1') << none;
        QTest::newRow("one more") << QString(MaxCommandLineLength + 1, u'1') << longLine;
        // The long tail follows a valid setting head, so the length check must not stop once a
        // command is recognised.
        QTest::newRow("long after a known head")
            << ":PULS1:DEL 0.000001" + QString(1 << 20, u'0') << longLine;
    }
    void fault()
    {
        QFETCH(QString, line);
        QFETCH(int, fault);
        QCOMPARE(int(CommandLineFault(line)), fault);
        // A fault of 0 (None) must have empty text, and every other fault must have some text.
        QCOMPARE(CommandLineFaultText(CommandLineFault(line)).isEmpty(), fault == 0);
    }

    void service_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("service");
        QTest::newRow("unlock") << ":SYST:SEC 48213" << true;
        QTest::newRow("after a setting") << ":PULS1:DEL 0.000001;:SYST:SEC 48213" << true;
        // Whitespace also separates commands here, so the second one counts without a semicolon,
        // and the long lower-case spelling is still recognised.
        QTest::newRow("after a blank") << ":PULS1:DEL 0.000001 :system:security 48213" << true;
        QTest::newRow("after a tab") << "*IDN?\t*SER 5" << true;
        // Unlike CommandLineFault, quotes do not hide a service command: a quoted one still makes
        // the line true.
        QTest::newRow("inside quotes") << "*IDN? \";:SYST:SEC 48213\"" << true;
        QTest::newRow("calibration") << ":PULS3:CAL:DEL 26" << true;
        QTest::newRow("setting") << ":PULS1:DEL 0.000001" << false;
        QTest::newRow("record") << "*CFG 3 1 0.00000500000 0.00000100000" << false;
        QTest::newRow("identity") << "*IDN?" << false;
    }
    void service()
    {
        QFETCH(QString, line);
        QFETCH(bool, service);
        QCOMPARE(CarriesServiceCommand(line), service);
    }

    void scriptLines()
    {
        const QStringList lines{"// a comment; with a semicolon",
                                ":PULS1:DEL 0.000001",
                                ":SYST:SYNC T0;:SYST:SEC 48213",
                                "",
                                ":PULS2:DEL 0.000001" + QString(5000, u'0')};
        // Positions are 1-based: the third line holds two commands and the fifth is too long,
        // while the comment's semicolon and the empty fourth line are not flagged.
        QCOMPARE(BadCommandLines(lines), (QList<int>{3, 5}));
    }
};

// Creates a QCoreApplication before it runs the slots.
QTEST_GUILESS_MAIN(tst_commandlinecheck)
#include "tst_commandlinecheck.moc"

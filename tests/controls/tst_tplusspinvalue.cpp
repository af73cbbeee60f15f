// The digit-spin value model without a window: text, focus, step, limits and reports.

#include "ui/controls/TPlusSpinValue.h"

#include <QtTest>

#include <cmath>

// Each slot with a matching _data function runs once per row of that table. The cases build the
// model with no widget, so every check reads only Text, Value, the focus and the counts gathered
// from the callbacks.
class tst_TPlusSpinValue : public QObject
{
    Q_OBJECT
private slots:
    void formatting_data();
    void formatting();
    void focusAndPlaceholders_data();
    void focusAndPlaceholders();
    void placeholdersVanishWhenFocusMovesRight();
    void incrementExponent_data();
    void incrementExponent();
    void stepNeverBelowAssignedIncrement();
    void incrementBeforeDecimalsFocusesItsDigit();
    void focusBounds_data();
    void focusBounds();
    void newLimitsPullFocusIn();
    void digitCount_data();
    void digitCount();
    void clampingAndReports();
    void limitChangeClampsAndReports();
    void spinDefersReportUntilEnd();
    void longSpinStaysOnTheDecimalGrid();
    void stepFromOutsideTheLimits_data();
    void stepFromOutsideTheLimits();
    void intValueRoundsHalvesToEven_data();
    void intValueRoundsHalvesToEven();
    void parseDigits_data();
    void parseDigits();
    void typedDigit();
    void rightZero_data();
    void rightZero();
    void fewerDecimalsKeepFocusInText();
    void otherBaseAndClampedProperties();
};

// Digits are grouped in threes outwards from the point, in both the integer and the fractional
// part. A separator that equals the point or a digit is expected as a space. Halves are expected
// to round away from zero.
void tst_TPlusSpinValue::formatting_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");

    // A default QChar is the null character; the rows that pass it expect no grouping at all.
    const QChar none;
    QTest::newRow("grouped integer") << 1234567.89 << 2 << QChar(u',') << "1,234,567.89";
    // Fraction groups run from the point to the right, so nine decimals make three full groups.
    QTest::newRow("grouped fraction") << 0.123456789 << 9 << QChar(u',') << "0.123,456,789";
    QTest::newRow("both parts") << 1000.0 << 12 << QChar(u',') << "1,000.000,000,000,000";
    // With four decimals the fourth stands alone after its separator: 0.000 then ,1.
    QTest::newRow("fraction tail") << 0.0001 << 4 << QChar(u',') << "0.000,1";
    QTest::newRow("negative short") << -123.5 << 1 << QChar(u',') << "-123.5";
    // Six digits make exactly two groups; the row checks that no separator is put between the
    // minus and the first group.
    QTest::newRow("no separator after minus") << -123456.0 << 0 << QChar(u',') << "-123,456";
    QTest::newRow("negative no decimals") << -1234.0 << 0 << QChar(u',') << "-1,234";
    QTest::newRow("short integer") << 25.0 << 0 << QChar(u',') << "25";
    QTest::newRow("no grouping") << 1234567.891 << 3 << none << "1234567.891";
    // A point or a digit as separator could not be told apart from the text's own characters, so
    // both rows expect a space instead.
    QTest::newRow("point becomes space") << 1234.5 << 1 << QChar(u'.') << "1 234.5";
    QTest::newRow("digit becomes space") << 1234.5 << 1 << QChar(u'5') << "1 234.5";
    QTest::newRow("other char kept") << 1234.5 << 1 << QChar(u'\'') << "1'234.5";
    // 2.5 and -0.125 are exact in binary, so these are true ties: 2.5 gives 3 and -0.125 gives
    // -0.13. IntValue rounds ties to even instead (see intValueRoundsHalvesToEven).
    QTest::newRow("half away from zero") << 2.5 << 0 << none << "3";
    QTest::newRow("negative half away") << -0.125 << 2 << none << "-0.13";
    // A negative value that rounds to zero is shown without its minus sign.
    QTest::newRow("negative rounding to zero") << -0.001 << 2 << none << "0.00";
    // Sixteen significant digits: the 250 ps tail must reach the twelfth decimal instead of being
    // lost to double noise.
    QTest::newRow("delay 250 ps") << 1999.99999999975 << 12 << QChar(u',')
                                  << "1,999.999,999,999,750";
}

void tst_TPlusSpinValue::formatting()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QChar, separator);
    QFETCH(QString, text);

    // Decimals and separator are set before the value, so the text is built once with both in
    // force.
    TPlusSpinValue m;
    m.SetDecimals(decimals);
    m.SetThousandSeparator(separator);
    m.SetValue(value);
    QCOMPARE(m.Text(), text);
}

// place is the exponent of the focused digit, and focusIndex is the 1-based position of that digit
// in Text. For example, in 123.45 the units digit 3 is character 3 and 10^-2 is character 6.
void tst_TPlusSpinValue::focusAndPlaceholders_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("focusIndex");

    // Places above the value's own digits show as underscores, grouped like digits: value 5
    // focused at 10^4 gives __,__5 with the focus on character 1.
    QTest::newRow("grouped placeholders") << 5.0 << 0 << true << 4 << "__,__5" << 1;
    QTest::newRow("placeholders before point") << 1.5 << 2 << true << 3 << "_,__1.50" << 1;
    QTest::newRow("units") << 123.45 << 2 << false << 0 << "123.45" << 3;
    QTest::newRow("last decimal") << 123.45 << 2 << false << -2 << "123.45" << 6;
    QTest::newRow("leading digit grouped") << 1234567.89 << 2 << true << 6 << "1,234,567.89" << 1;
    QTest::newRow("first decimal grouped") << 1234567.89 << 2 << true << -1 << "1,234,567.89" << 11;
    QTest::newRow("last decimal grouped")
        << 0.123456789 << 9 << true << -9 << "0.123,456,789" << 13;
    QTest::newRow("fourth decimal grouped")
        << 0.123456789 << 9 << true << -4 << "0.123,456,789" << 7;
    // The minus sign of -5 takes the tens place, and one place further left a placeholder appears
    // before the sign.
    QTest::newRow("the sign") << -5.0 << 0 << false << 1 << "-5" << 1;
    QTest::newRow("left of the sign") << -5.0 << 0 << false << 2 << "_-5" << 1;
}

void tst_TPlusSpinValue::focusAndPlaceholders()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(bool, grouping);
    QFETCH(int, place);
    QFETCH(QString, text);
    QFETCH(int, focusIndex);

    TPlusSpinValue m;
    m.SetDecimals(decimals);
    if (grouping)
        m.SetThousandSeparator(u',');
    m.SetValue(value);
    // No limits are set, so no row's place is pulled in and IncExponent reads back unchanged.
    m.SetIncExponent(place);
    QCOMPARE(m.IncExponent(), place);
    QCOMPARE(m.Text(), text);
    QCOMPARE(m.FocusIndex(), focusIndex);
}

void tst_TPlusSpinValue::placeholdersVanishWhenFocusMovesRight()
{
    TPlusSpinValue m;
    m.SetDecimals(0);
    m.SetThousandSeparator(u',');
    m.SetValue(5);
    m.SetIncExponent(4);
    QCOMPARE(m.Text(), QString("__,__5"));
    // Moving the focus right drops the placeholders left of it: only places up to the focus are
    // shown.
    m.SetIncExponent(2);
    QCOMPARE(m.Text(), QString("__5"));
    QCOMPARE(m.FocusIndex(), 1);
    m.SetIncExponent(4);
    // A new value rebuilds the text with placeholders up to the focus still in place.
    m.SetValue(6); // a rebuilt text keeps the placeholders up to the focus
    QCOMPARE(m.Text(), QString("__,__6"));
    m.SetIncExponent(0);
    QCOMPARE(m.Text(), QString("6"));
    QCOMPARE(m.FocusIndex(), 1);
}

// exponent is the place of the increment's leading digit. 2.5e-10 gives -10, and a value just
// below 1e-6 still gives -6, not -7. step is the magnitude, so -5 steps by 5. Zero lands one place
// right of the twelfth decimal.
void tst_TPlusSpinValue::incrementExponent_data()
{
    QTest::addColumn<double>("increment");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<double>("step");

    QTest::newRow("1e-8") << 1e-8 << -8 << 1e-8;
    QTest::newRow("2.5e-10") << 2.5e-10 << -10 << 2.5e-10;
    QTest::newRow("just below a power") << 0.99995e-6 << -6 << 0.99995e-6;
    QTest::newRow("5") << 5.0 << 0 << 5.0;
    QTest::newRow("1") << 1.0 << 0 << 1.0;
    QTest::newRow("-5") << -5.0 << 0 << 5.0;
    QTest::newRow("1000") << 1000.0 << 3 << 1000.0;
    QTest::newRow("zero: right of the last decimal") << 0.0 << -13 << 0.0;
}

void tst_TPlusSpinValue::incrementExponent()
{
    QFETCH(double, increment);
    QFETCH(int, exponent);
    QFETCH(double, step);

    TPlusSpinValue m;
    // Twelve decimals are set first, so every exponent in the table down to -12 can be shown.
    m.SetDecimals(12);
    int raised = 0;
    m.OnStepChanged = [&] { ++raised; };
    m.SetIncrement(increment);
    QCOMPARE(m.IncExponent(), exponent);
    QCOMPARE(m.Increment(), step);
    QCOMPARE(m.SavedIncrement(), increment);
    // OnStepChanged is expected only when the step moves off its initial 1, so the rows 1 and zero
    // differ: zero changes it to 0.
    QCOMPARE(raised > 0, std::fabs(increment) != 1.0);    // the initial step is 1
    // A focus finer than the last decimal, as zero's -13, is shown on the twelfth decimal.
    QCOMPARE(m.FocusExponent(), std::max(exponent, -12)); // shown on the last decimal at most
    QVERIFY(m.FocusIndex() >= 1 && m.FocusIndex() <= m.Text().size());
}

// The assigned increment acts as a floor. Exponents -10 to -8 all step by 1e-8, and only at -7
// does the power itself, 1e-7, exceed it.
void tst_TPlusSpinValue::stepNeverBelowAssignedIncrement()
{
    TPlusSpinValue m;
    m.SetDecimals(12);
    m.SetIncrement(1e-8);
    m.SetIncExponent(-10);
    QCOMPARE(m.IncExponent(), -10);
    QCOMPARE(m.Increment(), 1e-8);
    m.SetIncExponent(-9);
    QCOMPARE(m.Increment(), 1e-8);
    m.SetIncExponent(-8);
    QCOMPARE(m.Increment(), 1e-8);
    m.SetIncExponent(-7);
    QCOMPARE(m.Increment(), 1e-7);

    m.SetIncrement(2.5e-10);
    m.SetIncExponent(-12);
    QCOMPARE(m.IncExponent(), -12);
    QCOMPARE(m.Increment(), 2.5e-10);
    // With 2.5e-10 assigned, the focus may sit at -12 while the step stays 2.5e-10; it cannot move
    // past the last decimal.
    m.SetIncExponent(-13); // the last decimal is the finest place
    QCOMPARE(m.IncExponent(), -12);

    // a negative assigned increment never raises the step
    m.SetIncrement(-5);
    // Had the floor been |-5|, exponent -1 would step by 5; the plain power 0.1 is expected.
    m.SetIncExponent(-1);
    QCOMPARE(m.Increment(), 0.1);
}

// A field given its step before its decimals (as a copied field is) must end up with the
// focus on the step's digit: one Up changes the focused digit first.
void tst_TPlusSpinValue::incrementBeforeDecimalsFocusesItsDigit()
{
    TPlusSpinValue m; // 2 decimals
    m.SetThousandSeparator(u',');
    m.SetMaxValue(2000);
    m.SetMinValue(0);
    m.SetIncrement(2.5e-10);
    QCOMPARE(m.FocusIndex(), m.Text().size()); // shown on the last decimal for now
    m.AssignValue(1);
    // Widening to twelve decimals after the step is set must move the focus from the last
    // character to the step's own digit.
    m.SetDecimals(12);
    m.SetIncrement(2.5e-10); // as the resolution rules assign it again

    QCOMPARE(m.Text(), QString("1.000,000,000,000"));
    QCOMPARE(m.FocusIndex(), 15); // the tenth decimal: 100 ps
    const QString before = m.Text();
    // One Up adds 2.5e-10, so 1.000,000,000,000 becomes 1.000,000,000,250.
    m.Step(+1);
    QCOMPARE(m.Text(), QString("1.000,000,000,250"));
    // firstChanged is the 0-based index of the first differing character (14 here, the 2). Adding
    // 1 gives FocusIndex's 1-based numbering, 15.
    qsizetype firstChanged = 0;
    while (m.Text()[firstChanged] == before[firstChanged])
        ++firstChanged;
    QCOMPARE(firstChanged + 1, qsizetype(m.FocusIndex()));
}

// highest is the largest focus place the limits allow. The rows agree with the larger DigitCount
// of the two limits, for example 4 for -1000..1000 because the sign counts. Equal limits allow up
// to 9.
void tst_TPlusSpinValue::focusBounds_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("highest");

    QTest::newRow("-1000..1000") << -1000.0 << 1000.0 << 4;
    QTest::newRow("2000..5000") << 2000.0 << 5000.0 << 3;
    QTest::newRow("0..50") << 0.0 << 50.0 << 1;
    QTest::newRow("0..2000") << 0.0 << 2000.0 << 3;
    QTest::newRow("no limits") << 0.0 << 0.0 << 9;
}

void tst_TPlusSpinValue::focusBounds()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, highest);

    TPlusSpinValue m;
    // Max is set before min so that the pair only becomes unequal once both are set.
    m.SetMaxValue(max);
    m.SetMinValue(min);
    m.SetIncExponent(9);
    QCOMPARE(m.IncExponent(), highest);
    // With the default two decimals, the finest place is -2, so -5 is pulled up to it.
    m.SetIncExponent(-5);
    QCOMPARE(m.IncExponent(), -2);
}

void tst_TPlusSpinValue::newLimitsPullFocusIn()
{
    TPlusSpinValue m;
    // The assigned 2.5 stays as the floor under every focused power of ten.
    m.SetIncrement(2.5);
    m.SetIncExponent(6);
    QCOMPARE(m.Text(), QString("______0.00"));
    // Limits of 0..50 allow place 1 at most, so the focus falls from 6 to 1. The step becomes 10,
    // which is above the 2.5 floor, and the placeholders shrink to one.
    m.SetMaxValue(50);
    QCOMPARE(m.IncExponent(), 1);
    QCOMPARE(m.Text(), QString("_0.00"));
    QCOMPARE(m.Increment(), 10.0);
    m.SetIncExponent(0); // within the limits the assigned step still holds
    QCOMPARE(m.Increment(), 2.5);
    // Widening the limits raises the allowed places but does not move the focus back out.
    m.SetMinValue(-1000);
    QCOMPARE(m.IncExponent(), 0);
    QCOMPARE(m.Increment(), 2.5);
}

void tst_TPlusSpinValue::digitCount_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("count");
    QTest::newRow("50") << 50.0 << 1;
    QTest::newRow("1000") << 1000.0 << 3;
    QTest::newRow("5000") << 5000.0 << 3;
    QTest::newRow("9999") << 9999.0 << 3;
    // The minus sign counts as one more place, as it does for the focus in the sign row above.
    QTest::newRow("-1000") << -1000.0 << 4;
    QTest::newRow("0") << 0.0 << 1;
    QTest::newRow("-0.5") << -0.5 << 2;
}

void tst_TPlusSpinValue::digitCount()
{
    QFETCH(double, x);
    QFETCH(int, count);
    // DigitCount is static and takes the base first; only base 10 is tried here.
    QCOMPARE(TPlusSpinValue::DigitCount(10, x), count);
}

void tst_TPlusSpinValue::clampingAndReports()
{
    TPlusSpinValue m;
    int reports = 0;
    m.OnReportChange = [&] { ++reports; };

    // The default limits are equal, so no clamping applies and the assignment reports once.
    m.AssignValue(-1e6); // equal limits: anything goes
    QCOMPARE(m.Value(), -1e6);
    QCOMPARE(reports, 1);

    // Once the limits are 0..50, the stored -1e6 is clamped to 0.
    m.SetMaxValue(50);
    m.SetMinValue(0);
    QCOMPARE(m.Value(), 0.0);
    reports = 0;
    m.AssignValue(80);
    QCOMPARE(m.Value(), 50.0);
    QCOMPARE(reports, 1);
    m.AssignValue(80); // clamps to the present value: nothing to report
    QCOMPARE(reports, 1);
    // 50 already equals the value, so nothing changes and nothing is reported.
    m.AssignValue(50);
    QCOMPARE(reports, 1);

    // SetValue changes the value and text without a report, yet still clamps: -3 gives 0.
    m.SetValue(7);
    QCOMPARE(m.Value(), 7.0);
    QCOMPARE(m.Text(), QString("7.00"));
    QCOMPARE(reports, 1);
    m.SetValue(-3);
    QCOMPARE(m.Value(), 0.0);

    // A NaN assignment leaves the value as it was and reports nothing.
    m.AssignValue(std::nan(""));
    QCOMPARE(m.Value(), 0.0);
    QCOMPARE(reports, 1);
}

void tst_TPlusSpinValue::limitChangeClampsAndReports()
{
    TPlusSpinValue m;
    int reports = 0;
    m.OnReportChange = [&] { ++reports; };
    m.SetValue(150);
    // Min and max are both 0 here, so the limits are still equal and 150 stands.
    m.SetMinValue(0); // still equal limits
    QCOMPARE(m.Value(), 150.0);
    // A value placed by SetValue without a report is still reported when a narrowed limit clamps
    // it, and the text is rebuilt.
    m.SetMaxValue(100);
    QCOMPARE(m.Value(), 100.0);
    QCOMPARE(m.Text(), QString("100.00"));
    QCOMPARE(reports, 1);
    m.SetMaxValue(200); // widening changes nothing
    QCOMPARE(reports, 1);
}

void tst_TPlusSpinValue::spinDefersReportUntilEnd()
{
    // The same ten assignments are run with spin tracking off and then on.
    for (bool track : {false, true}) {
        TPlusSpinValue m;
        m.SetTrackSpin(track);
        int reports = 0;
        m.OnReportChange = [&] { ++reports; };
        // With tracking off, assignments during a spin only mark Modified; EndSpin sends one
        // report and clears it. With tracking on, each assignment reports at once and EndSpin adds
        // none.
        m.BeginSpin();
        for (int i = 1; i <= 10; ++i)
            m.AssignValue(i);
        QCOMPARE(reports, track ? 10 : 0);
        QCOMPARE(m.Modified(), !track);
        m.EndSpin();
        QCOMPARE(reports, track ? 10 : 1);
        QVERIFY(!m.Modified());
        m.EndSpin(); // a second end reports nothing
        QCOMPARE(reports, track ? 10 : 1);
    }
}

void tst_TPlusSpinValue::longSpinStaysOnTheDecimalGrid()
{
    // 250 ps steps on a delay near 2000 s: plain double sums drift into the shown decimals
    TPlusSpinValue m;
    m.SetDecimals(12);
    m.SetThousandSeparator(u',');
    m.SetMaxValue(2000);
    m.SetIncrement(2.5e-10);
    m.SetValue(1234.5);
    // 100000 steps of 2.5e-10 add 2.5e-5: 1234.5 becomes 1234.500025. The text comparison checks
    // every shown decimal.
    for (int i = 0; i < 100000; ++i)
        m.Step(+1);
    QCOMPARE(m.Text(), QString("1,234.500,025,000,000"));
    QCOMPARE(m.Value(), 1234.500025);
    for (int i = 0; i < 100000; ++i)
        m.Step(-1);
    QCOMPARE(m.Value(), 1234.5);

    // a step finer than the last decimal still moves the value
    TPlusSpinValue fine;
    // 0.001 at two decimals still shows as 0.00, but the stored value must move.
    fine.SetDecimals(2);
    fine.SetIncrement(0.001);
    fine.Step(+1);
    QCOMPARE(fine.Value(), 0.001);
}

// Every row uses limits of 0 to 2000. A refused step leaves after equal to shown. For example,
// down on place 3 from 2500 gives 1500, and up on place 0 from -5 gives -4, which is clamped to 0.
void tst_TPlusSpinValue::stepFromOutsideTheLimits_data()
{
    QTest::addColumn<double>("shown"); // as read, not clamped
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<double>("after");

    // a delay field, 0 to 2000 s with 11 decimals
    QTest::newRow("up above the maximum") << 2500.0 << 0 << +1 << true << 2500.0;
    QTest::newRow("up on the last decimal above the maximum")
        << 2000.5 << -11 << +1 << true << 2000.5;
    QTest::newRow("down above the maximum lands on it") << 2500.0 << 0 << -1 << false << 2000.0;
    QTest::newRow("down above the maximum into the range") << 2500.0 << 3 << -1 << false << 1500.0;
    QTest::newRow("down below the minimum") << -5.0 << 0 << -1 << true << -5.0;
    QTest::newRow("down on the last decimal below the minimum")
        << -1e-11 << -11 << -1 << true << -1e-11;
    QTest::newRow("up below the minimum lands on it") << -5.0 << 0 << +1 << false << 0.0;
    QTest::newRow("up below the minimum into the range") << -5.0 << 1 << +1 << false << 5.0;
    QTest::newRow("within the limits") << 1500.0 << 0 << +1 << false << 1501.0;
    // 2000 + 1 clamps back to 2000: Step succeeds but the value does not change, so nothing is
    // reported.
    QTest::newRow("at the maximum: no change, no refusal") << 2000.0 << 0 << +1 << false << 2000.0;
}

// A value shown as read beyond a limit: a step the limits would turn back the other way
// (Up on 2500 s giving 2000 s) changes and reports nothing; a step towards the range from
// its own side is taken, clamped as ever. A whole value within the limits is taken as usual.
void tst_TPlusSpinValue::stepFromOutsideTheLimits()
{
    QFETCH(double, shown);
    QFETCH(int, place);
    QFETCH(int, direction);
    QFETCH(bool, refused);
    QFETCH(double, after);

    TPlusSpinValue m;
    m.SetThousandSeparator(u',');
    m.SetDecimals(11);
    m.SetMaxValue(2000);
    m.SetMinValue(0);
    m.SetIncExponent(place);
    // ShowValue puts a value on display without clamping, so the model can start beyond a limit.
    m.ShowValue(shown);
    int reports = 0;
    // The counter is attached after ShowValue, so only the step's own report is counted.
    m.OnReportChange = [&] { ++reports; };
    const QString text = m.Text();
    const int focus = m.FocusIndex();

    // Step returns false exactly when it is refused.
    QCOMPARE(m.Step(direction), !refused);
    QCOMPARE(m.Value(), after);
    QCOMPARE(reports, after == shown ? 0 : 1);
    if (refused) {
        QCOMPARE(m.Text(), text);
        QCOMPARE(m.FocusIndex(), focus);
        // After a refused step the model is still outside the limits; after a taken one it is
        // inside, even when the clamp left the value unchanged.
        QVERIFY(m.OutsideLimits());
    } else {
        QVERIFY(!m.OutsideLimits());
    }

    // a spin on the wrong side holds nothing back for its end either
    m.ShowValue(shown);
    // Tracking is off, so two steps in a spin report at most once, at EndSpin. For example, down
    // twice from 2500 on place 0 gives 2000 and then 1999: one report. Refused steps give none.
    m.SetTrackSpin(false);
    m.BeginSpin();
    m.Step(direction);
    m.Step(direction);
    reports = 0;
    m.EndSpin();
    QCOMPARE(reports, refused || after == shown ? 0 : 1);

    m.ShowValue(shown);
    reports = 0;
    // Assigning a value within the limits from the outside state is taken whole and reported once.
    m.AssignValue(1234.5);
    QCOMPARE(m.Value(), 1234.5);
    QCOMPARE(reports, 1);
}

void tst_TPlusSpinValue::intValueRoundsHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    // IntValue rounds ties to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Values past the
    // int range give INT_MAX.
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("2.51") << 2.51 << 3;
    QTest::newRow("huge") << 1e12 << INT_MAX;
}

void tst_TPlusSpinValue::intValueRoundsHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    TPlusSpinValue m;
    // The default limits are equal, so SetValue here does not clamp.
    m.SetValue(value);
    QCOMPARE(m.IntValue(), rounded);
}

void tst_TPlusSpinValue::parseDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    // ParseDigits is static and returns an empty optional for malformed text. In base 2, -10.1 is
    // -(2 + 0.5).
    QTest::newRow("negative") << "-12.5" << 10 << true << -12.5;
    QTest::newRow("decimal exact") << "0.3" << 10 << true << 0.3;
    QTest::newRow("long fraction") << "1999.999999999750" << 10 << true << 1999.99999999975;
    QTest::newRow("base 16") << "1a" << 16 << true << 26.0;
    QTest::newRow("base 2 fraction") << "-10.1" << 2 << true << -2.5;
    // The rejections cover a second point, a minus that is not first, a minus with no digits, a
    // digit beyond the base, and an underscore placeholder.
    QTest::newRow("two points") << "12.3.4" << 10 << false << 0.0;
    QTest::newRow("minus inside") << "1-5" << 10 << false << 0.0;
    QTest::newRow("lone minus") << "-" << 10 << false << 0.0;
    QTest::newRow("digit beyond base") << "1a" << 10 << false << 0.0;
    QTest::newRow("placeholder") << "_-5" << 10 << false << 0.0;
}

void tst_TPlusSpinValue::parseDigits()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // Rows marked false compare only has_value, so their value column is never read.
    const std::optional<double> v = TPlusSpinValue::ParseDigits(text, base);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, value);
}

void tst_TPlusSpinValue::typedDigit()
{
    TPlusSpinValue m;
    m.SetDecimals(0);
    m.SetMaxValue(50);
    m.SetValue(25);
    int reports = 0;
    m.OnReportChange = [&] { ++reports; };

    // on the units: 27, the focus stays on the units (the last place)
    std::optional<double> v = m.TypedValue(u'7');
    QVERIFY(v);
    QVERIFY(m.ApplyTyped(*v));
    QCOMPARE(m.Value(), 27.0);
    QCOMPARE(m.IncExponent(), 0);
    QCOMPARE(reports, 1);

    // on the tens: 97 lies past the maximum and is refused whole, the focus stays
    m.SetIncExponent(1);
    v = m.TypedValue(u'9');
    QVERIFY(v);
    QVERIFY(!m.ApplyTyped(*v));
    QCOMPARE(m.Value(), 27.0);
    QCOMPARE(m.Text(), QString("27"));
    QCOMPARE(m.IncExponent(), 1);
    QCOMPARE(reports, 1);

    // placeholders right of the typed digit read as zeros, separators are skipped
    TPlusSpinValue g;
    g.SetDecimals(0);
    g.SetThousandSeparator(u',');
    g.SetValue(5);
    g.SetIncExponent(4);
    // __,__5 with a 3 on the leftmost place reads 3,0005, that is 30005.
    v = g.TypedValue(u'3');
    QVERIFY(v);
    QCOMPARE(*v, 30005.0);

    // typing over the sign makes the value positive; left of the sign is no number
    TPlusSpinValue n;
    n.SetDecimals(0);
    n.SetValue(-5);
    n.SetIncExponent(1);
    // -5 with the focus on the sign: typing 7 there gives 75.
    QCOMPARE(*n.TypedValue(u'7'), 75.0);
    n.SetIncExponent(2);
    // Place 2 is the placeholder left of the sign, and the text would read 1-5, which ParseDigits
    // rejects.
    QVERIFY(!n.TypedValue(u'1'));

    // A limit a hair off its shown decimal: 9999.999999999 shows as 10,000.000. Typing
    // there reads 10000, just past the tolerance although limit + tolerance rounds up to
    // it; taking it would clamp the value further from 10000 than the tolerance allows.
    TPlusSpinValue r;
    r.SetThousandSeparator(u',');
    r.SetDecimals(3);
    // 10^4 - 10^-9 is 9999.999999999, which rounds to 10,000.000 at three decimals.
    r.SetMaxValue(std::pow(10.0, 4) - std::pow(10.0, -9));
    r.SetValue(r.MaxValue());
    r.SetIncExponent(-3);
    QCOMPARE(r.Text(), QString("10,000.000"));
    v = r.TypedValue(u'0');
    QCOMPARE(*v, 10000.0);
    // The refusal leaves the value on the limit itself, not on the shown 10000.
    QVERIFY(!r.ApplyTyped(*v));
    QCOMPARE(r.Value(), r.MaxValue());
    // a limit within the tolerance of the typed decimal is that decimal
    r.SetMaxValue(10000.0 - 1e-10);
    // A limit 1e-10 below 10000 lies within the tolerance, so typing on it is taken and the value
    // becomes that limit.
    QVERIFY(r.ApplyTyped(*r.TypedValue(u'0')));
    QCOMPARE(r.Value(), r.MaxValue());
}

// RightZero sets every digit right of the focus to zero, truncating rather than rounding. For
// example, 1234.56 focused on the units gives 1,234.00, not 1,235.00, and -1234.56 focused on the
// hundreds gives -1,200.00.
void tst_TPlusSpinValue::rightZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("text");

    QTest::newRow("tens") << 1234.56 << 2 << 1 << "1,230.00";
    QTest::newRow("units") << 1234.56 << 2 << 0 << "1,234.00";
    QTest::newRow("first decimal") << 1234.56 << 2 << -1 << "1,234.50";
    QTest::newRow("last decimal changes nothing")
        << 1.234567890123456 << 15 << -15 << "1.234,567,890,123,456";
    QTest::newRow("negative hundreds") << -1234.56 << 2 << 2 << "-1,200.00";
    QTest::newRow("delay picoseconds") << 1.00000000025 << 12 << -9 << "1.000,000,000,000";
    // A focus above every digit clears them all, and the placeholders remain as zeros.
    QTest::newRow("above the text") << 12.0 << 0 << 4 << "__,__0";
    // Digits left of the focus are kept even beyond twelve significant ones.
    QTest::newRow("250 ps digit of 1,999.999,999,999,750")
        << 1999.99999999975 << 12 << -10 << "1,999.999,999,999,700";
    QTest::newRow("last decimal of 1,234.567,890,123,250")
        << 1234.56789012325 << 12 << -12 << "1,234.567,890,123,250";
    QTest::newRow("10.000,000,000,250 keeps its 250 ps")
        << 10.00000000025 << 12 << -11 << "10.000,000,000,250";
    QTest::newRow("10.000,000,000,250 on the 100 ps digit")
        << 10.00000000025 << 12 << -10 << "10.000,000,000,200";
}

void tst_TPlusSpinValue::rightZero()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, place);
    QFETCH(QString, text);

    TPlusSpinValue m;
    m.SetDecimals(decimals);
    m.SetThousandSeparator(u',');
    m.SetValue(value);
    m.SetIncExponent(place);
    const QString before = m.Text();
    int reports = 0;
    m.OnReportChange = [&] { ++reports; };
    m.RightZero();
    QCOMPARE(m.Text(), text);
    // A report is expected only when the text actually changes.
    QCOMPARE(reports, text == before ? 0 : 1);
    // the value is exactly the text read back
    QString digits = text;
    // Separators are dropped and placeholders read as zeros. The == comparison is deliberate,
    // because QCOMPARE on doubles would accept a fuzzy match.
    digits.remove(u',').replace(u'_', u'0');
    QVERIFY2(m.Value() == digits.toDouble(), qPrintable(QString::number(m.Value(), 'g', 17)));
}

void tst_TPlusSpinValue::fewerDecimalsKeepFocusInText()
{
    TPlusSpinValue m;
    m.SetDecimals(4);
    m.SetValue(1.2345);
    // In 1.2345, 10^-4 is the sixth character.
    m.SetIncExponent(-4);
    QCOMPARE(m.FocusIndex(), 6);
    // Cutting to one decimal pulls the focus to the last remaining place, 10^-1. The step becomes
    // the power 0.1 because no increment is assigned.
    m.SetDecimals(1);
    QCOMPARE(m.Text(), QString("1.2"));
    QCOMPARE(m.IncExponent(), -1);
    QCOMPARE(m.FocusIndex(), 3);
    QCOMPARE(m.Increment(), 0.1);
}

void tst_TPlusSpinValue::otherBaseAndClampedProperties()
{
    TPlusSpinValue m;
    m.SetDecimals(0);
    m.SetThousandSeparator(u',');
    m.SetValue(12345);
    // In base 16, exponent 1 steps by 16^1 = 16.
    m.SetBase(16);
    QCOMPARE(m.Text(), QString("1,2345")); // decimal text, groups of four
    m.SetIncExponent(1);
    QCOMPARE(m.Increment(), 16.0);
    m.SetValue(16);
    m.SetIncExponent(0);
    QCOMPARE(*m.TypedValue(u'f'), 31.0); // "1f" read in base 16
    m.SetBase(8);
    // 9 is not a base-8 digit, so there is no number.
    QVERIFY(!m.TypedValue(u'9'));

    // Decimals are kept within 0 to 18, leading digits at most 18, and the base at least 2.
    m.SetDecimals(25);
    QCOMPARE(m.Decimals(), 18);
    m.SetDecimals(-1);
    QCOMPARE(m.Decimals(), 0);
    m.SetLeadingDigits(40);
    QCOMPARE(m.LeadingDigits(), 18);
    m.SetBase(1);
    QCOMPARE(m.Base(), 2);
}

// The test needs no QApplication. The .moc include is required because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_APPLESS_MAIN(tst_TPlusSpinValue)
#include "tst_tplusspinvalue.moc"

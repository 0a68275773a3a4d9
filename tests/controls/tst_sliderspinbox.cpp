/*
 * Checks the two-way coupling that SliderSpinBox::link sets up between a QSlider and a
 * QDoubleSpinBox. A slider position divided by the divider appears in the spin box; a typed value
 * times the divider, rounded, moves the slider. The divider comes from a callable given to link,
 * and the second test uses dividers that usableDivider rejects.
 */
#include "controls/sliderspinbox.h"

#include <QDoubleSpinBox>
#include <QSlider>
#include <QtTest>

#include <limits>

class tst_SliderSpinBox : public QObject
{
    Q_OBJECT

private slots:
    void coupling_data()
    {
        QTest::addColumn<double>("divider");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("placed");
        // 1234 / 10 shows 123.4, and 12.25 × 10 = 122.5 is placed at 123.
        QTest::newRow("tenths") << 10.0 << 1234 << 123.4 << 12.25 << 123;
        QTest::newRow("whole units") << 1.0 << 7 << 7.0 << 8.5 << 9;
        // -0.125 × 100 = -12.5 goes up to -12; rounding away from zero would give -13.
        QTest::newRow("negative, halves round up") << 100.0 << -250 << -2.5 << -0.125 << -12;
    }
    void coupling()
    {
        QFETCH(double, divider);
        QFETCH(int, position);
        QFETCH(double, shown);
        QFETCH(double, typed);
        QFETCH(int, placed);
        QSlider slider;
        QDoubleSpinBox spinBox;
        // Both widgets clamp to their range, and the default ranges would cut off 1234 or -250.
        // Three decimals are needed as well, or the spin box would round -0.125 before the link
        // sees it.
        slider.setRange(-100000, 100000);
        spinBox.setRange(-1000, 1000);
        spinBox.setDecimals(3);
        SliderSpinBox::link(&slider, &spinBox, [divider] { return divider; });

        slider.setValue(position);
        QCOMPARE(spinBox.value(), shown);
        spinBox.setValue(typed);
        QCOMPARE(slider.value(), placed);
    }

    void unusableDividers_data()
    {
        // No value that is not finite is passed on; what stays finite is.
        QTest::addColumn<double>("divider");
        QTest::addColumn<double>("shown");
        QTest::addColumn<int>("placed");
        QTest::newRow("nothing loaded") << std::numeric_limits<double>::quiet_NaN() << 1.5 << 7;
        QTest::newRow("zero") << 0.0 << 1.5 << 0;
        // 7 / infinity is 0 and is shown, while 2.5 × infinity is not finite and leaves the slider
        // at 7. With zero it is the other way round: 7 / 0 is held back and 2.5 × 0 moves the
        // slider to 0.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.0 << 7;
    }
    void unusableDividers()
    {
        QFETCH(double, divider);
        QFETCH(double, shown);
        QFETCH(int, placed);
        QVERIFY(!SliderSpinBox::usableDivider(divider));
        QSlider slider;
        QDoubleSpinBox spinBox;
        slider.setRange(-100, 100);
        slider.setValue(5);
        spinBox.setValue(1.5);
        SliderSpinBox::link(&slider, &spinBox, [divider] { return divider; });
        slider.setValue(7);
        QCOMPARE(spinBox.value(), shown);
        spinBox.setValue(2.5);
        QCOMPARE(slider.value(), placed);
    }
};

QTEST_MAIN(tst_SliderSpinBox)
#include "tst_sliderspinbox.moc"

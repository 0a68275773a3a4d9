/*
 * Drives the dialogs for a device limit and for a calibration factor through their child widgets,
 * found by name, and compares the text carried by sendData with the expected register write. Apart
 * from the first test, the pattern is a register with a divider, a description pointing at it, the
 * dialog given that description, then edits and OK, Cancel or a direct save. The slider counts in
 * raw steps and the spin box shows the value divided by the divider. The dialogs do not own what
 * they are given, so the tests also free registers under an open dialog.
 */
#include "controls/theme.h"
#include "config/command.h"
#include "config/devicelimit.h"
#include "controls/calibratedialog.h"
#include "controls/changelimitsdialog.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <memory>

using TestSupport::child;

namespace {
// A register that has been polled once in this turn, so that only a forced
// read makes it due again.
void spendTurn(Command &command)
{
    // The first call uses up the turn and the second must be refused. A later true from
    // isTimeToPoll() then proves that the dialog's write asked for a fresh read.
    QVERIFY(command.isTimeToPoll());
    QVERIFY(!command.isTimeToPoll());
}
} // namespace

class tst_LimitsDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, so the German locale set by
    // some tests does not reach the next one.
    void cleanup() { systemLocale = QLocale::c(); }

    void noDesignTimeTextsBeforeAValueIsLoaded()
    {
        ChangeLimitsDialog limits(nullptr);
        CalibrateDialog calibrate(nullptr);
        // The casts give both list entries one type; a braced list of two different pointer types
        // could not be deduced.
        for (const QDialog *dialog : {static_cast<QDialog *>(&limits), static_cast<QDialog *>(&calibrate)}) {
            for (const char *name : {"titleLabel", "minLabel", "maxLabel"})
                QCOMPARE(TestSupport::child<QLabel>(*dialog, name)->text(), QString());
        }
    }

    // ---- Limits ----------------------------------------------------------

    void limitRangeAndCoupling()
    {
        Command reg(QStringLiteral("0B00"), QStringLiteral("A"), 10.0, 5, false);
        // With a divider of 10, raw 1000 is 100.0 A, which is where both the slider and the spin
        // box must start.
        reg.setRawValue(1000);
        DeviceLimit limit(QStringLiteral("Max current"), &reg, 0.0, 150.0);
        ChangeLimitsDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &ChangeLimitsDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setLimit(&limit);
        dialog.show();

        auto *slider = child<QSlider>(dialog, "valueSlider");
        auto *spin = child<QDoubleSpinBox>(dialog, "valueSpinBox");
        QCOMPARE(child<QLabel>(dialog, "titleLabel")->text(), QStringLiteral("Max current, A"));
        QCOMPARE(spin->decimals(), 1);
        QCOMPARE(spin->singleStep(), 0.1);
        QCOMPARE(slider->minimum(), 0);
        // The slider's range is the limit times the divider: 150.0 * 10 = 1500 steps of 0.1, the
        // same step the spin box uses.
        QCOMPARE(slider->maximum(), 1500);
        QCOMPARE(spin->minimum(), 0.0);
        QCOMPARE(spin->maximum(), 150.0);
        QCOMPARE(child<QLabel>(dialog, "minLabel")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLabel>(dialog, "maxLabel")->text(), QStringLiteral("150"));
        QCOMPARE(slider->value(), 1000);
        QCOMPARE(spin->value(), 100.0);

        // The coupling is tried in both directions: slider 1234 / 10 gives 123.4 in the spin box,
        // and 77.7 * 10 puts the slider at 777.
        slider->setValue(1234);
        QCOMPARE(spin->value(), 123.4);
        spin->setValue(77.7);
        QCOMPARE(slider->value(), 777);

        // Has to come before the click, otherwise the isTimeToPoll() check after it could be true
        // without any forced read.
        spendTurn(reg);
        child<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(sent.count(), 1);
        // The last edit was 77.7, so raw 777 is sent, which is 0309 as four hexadecimal digits.
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("P0B00 0309"));
        QVERIFY(reg.isTimeToPoll());
        QVERIFY(dialog.isHidden());
    }

    void limitMinLabelsUseFullStops()
    {
        systemLocale = QLocale(QLocale::German);
        Command reg(QStringLiteral("0B00"), QStringLiteral("A"), 100.0, 1, false);
        DeviceLimit limit(QStringLiteral("I"), &reg, 0.25, 1234567.0);
        ChangeLimitsDialog dialog(nullptr);
        dialog.setLimit(&limit);
        // German would write 0,25. These labels keep the full stop whatever systemLocale says, and
        // show six significant digits, so 1234567 becomes 1.23457e+06. The calibration dialog's
        // labels do follow the locale.
        QCOMPARE(child<QLabel>(dialog, "minLabel")->text(), QStringLiteral("0.25"));
        QCOMPARE(child<QLabel>(dialog, "maxLabel")->text(), QStringLiteral("1.23457e+06"));
    }

    void fahrenheitEntryIsWrittenInCelsius()
    {
        Command reg(QStringLiteral("0B10"), QStringLiteral("(deg)"), 10.0, 1, true);
        reg.setTempSymbol(QStringLiteral("F"));
        reg.setRawValue(300); // 30.0 °C
        DeviceLimit limit(QStringLiteral("Max temperature"), &reg, 0.0, 50.0);
        ChangeLimitsDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &ChangeLimitsDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setLimit(&limit);

        auto *spin = child<QDoubleSpinBox>(dialog, "valueSpinBox");
        // The limits are held in Celsius and shown converted: 0 * 1.8 + 32 = 32, 50 * 1.8 + 32 =
        // 122, and the register's 30.0 becomes 86.
        QCOMPARE(spin->minimum(), 32.0);
        QCOMPARE(spin->maximum(), 122.0);
        QCOMPARE(spin->value(), 86.0);
        spin->setValue(77.0);
        // The slider counts tenths of the displayed unit, so it stands at 770 and its position
        // must not be sent as it is. The write converts back first: (77 - 32) / 1.8 = 25.0, times
        // 10 is 250.
        QCOMPARE(child<QSlider>(dialog, "valueSlider")->value(), 770);
        child<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("P0B10 00FA")); // 250 = 25.0 °C
    }

    void negativeValueIsWrittenAsTwosComplement()
    {
        // The code is given in lower case on purpose of the last check: the command sent must have
        // it in upper case.
        SignedCommand reg(QStringLiteral("0b20"), QStringLiteral("V"), 1.0, 1, false);
        // 0xFFF6 is 65526 unsigned; read as a signed 16-bit value it is 65526 - 65536 = -10. The
        // same pattern has to come out again on saving.
        reg.setRawValue(0xFFF6);
        DeviceLimit limit(QStringLiteral("Offset"), &reg, -100.0, 100.0);
        ChangeLimitsDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &ChangeLimitsDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setLimit(&limit);
        QCOMPARE(child<QSlider>(dialog, "valueSlider")->value(), -10);
        QCOMPARE(child<QDoubleSpinBox>(dialog, "valueSpinBox")->value(), -10.0);
        dialog.saveResult();
        QCOMPARE(sent.count(), 1);
        // Upper case throughout, the code included.
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("P0B20 FFF6"));
    }

    void limitCancelSendsNothing()
    {
        Command reg(QStringLiteral("0B00"), QStringLiteral("A"), 10.0, 1, false);
        DeviceLimit limit(QStringLiteral("I"), &reg, 0.0, 10.0);
        ChangeLimitsDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &ChangeLimitsDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setLimit(&limit);
        dialog.show();
        child<QPushButton>(dialog, "cancelButton")->click();
        QVERIFY(dialog.isHidden());
        QCOMPARE(sent.count(), 0);
    }

    void limitForgottenWhileOpen()
    {
        // Held by pointers so that the test can free the register and the limit while the dialog
        // is still open.
        auto reg = std::make_unique<Command>(QStringLiteral("0B00"), QStringLiteral("A"), 10.0, 1, false);
        auto limit = std::make_unique<DeviceLimit>(QStringLiteral("I"), reg.get(), 0.0, 10.0);
        ChangeLimitsDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &ChangeLimitsDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setLimit(limit.get());
        dialog.show();

        // The description is cleared: the window drops the dialog's target
        // before it frees the objects.
        dialog.forgetLimit();
        // The limit holds a pointer to the register, so it goes first.
        limit.reset();
        reg.reset();
        QVERIFY(dialog.isHidden());
        // Both a save and an edit come after the objects are gone. Neither may reach for the old
        // target, and nothing may be sent.
        dialog.saveResult();
        child<QDoubleSpinBox>(dialog, "valueSpinBox")->setValue(3.0);
        QCOMPARE(sent.count(), 0);
    }

    void limitWithDividerZeroSendsNothing()
    {
        Command reg(QStringLiteral("0B00"), QStringLiteral("A"), 0.0, 1, false);
        // 5 / 0.0 is infinite in floating point. The spin box must still hold a finite number and
        // OK must be disabled.
        reg.setRawValue(5);
        DeviceLimit limit(QStringLiteral("I"), &reg, 0.0, 10.0);
        ChangeLimitsDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &ChangeLimitsDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setLimit(&limit);
        auto *spin = child<QDoubleSpinBox>(dialog, "valueSpinBox");
        QVERIFY(std::isfinite(spin->value()));
        QVERIFY(!child<QPushButton>(dialog, "okButton")->isEnabled());
        // Moving the slider computes the spin box value through the same divider of 0, so the
        // result is checked once more.
        child<QSlider>(dialog, "valueSlider")->setValue(1);
        QVERIFY(std::isfinite(spin->value()));
        // Calling the slot directly bypasses the disabled OK button, so saveResult() itself has to
        // refuse.
        dialog.saveResult();
        QCOMPARE(sent.count(), 0);

        // A usable limit afterwards enables OK again.
        Command good(QStringLiteral("0B01"), QStringLiteral("A"), 10.0, 1, false);
        DeviceLimit other(QStringLiteral("J"), &good, 0.0, 10.0);
        dialog.setLimit(&other);
        QVERIFY(child<QPushButton>(dialog, "okButton")->isEnabled());
    }

    // ---- Calibration -----------------------------------------------------

    void calibrationRangeInTheLocale()
    {
        systemLocale = QLocale(QLocale::German);
        Command reg(QStringLiteral("0C00"), QString(), 100.0, 5, false);
        reg.setRawValue(10037);
        calibration_t c;
        c.command = &reg;
        c.name = QStringLiteral("Current gain");
        CalibrateDialog dialog(nullptr);
        dialog.setCalibration(c);

        auto *slider = child<QSlider>(dialog, "valueSlider");
        auto *spin = child<QDoubleSpinBox>(dialog, "valueDoubleSpinBox");
        QCOMPARE(child<QLabel>(dialog, "titleLabel")->text(), QStringLiteral("Current gain"));
        // No minimum or maximum is given here. The range expected is 95 to 105 times the divider
        // of 100, so 9500 to 10500, with the register's 10037 shown as 100.37.
        QCOMPARE(slider->minimum(), 9500);
        QCOMPARE(slider->maximum(), 10500);
        QCOMPARE(spin->decimals(), 2);
        QCOMPARE(spin->singleStep(), 0.01);
        QCOMPARE(spin->minimum(), 95.0);
        QCOMPARE(spin->maximum(), 105.0);
        // Unlike the limit labels, these follow systemLocale and carry the spin box's number of
        // decimals, hence 95,00 in German.
        QCOMPARE(child<QLabel>(dialog, "minLabel")->text(), QStringLiteral("95,00"));
        QCOMPARE(child<QLabel>(dialog, "maxLabel")->text(), QStringLiteral("105,00"));
        QCOMPARE(slider->value(), 10037);
        QCOMPARE(spin->value(), 100.37);

        // Both directions again: 9876 / 100 = 98.76, and 101.5 * 100 = 10150.
        slider->setValue(9876);
        QCOMPARE(spin->value(), 98.76);
        spin->setValue(101.5);
        QCOMPARE(slider->value(), 10150);
    }

    void calibrationDecimals_data()
    {
        QTest::addColumn<double>("divider");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("minText");
        // The decimals are those needed to show one raw step: a divider of 1000 steps by 0.001 and
        // needs three. A divider below 1 steps by more than 1 and gives 0 decimals, not a negative
        // number. The texts use a full stop because cleanup() has put the C locale back.
        QTest::newRow("1") << 1.0 << 0 << "95";
        QTest::newRow("10") << 10.0 << 1 << "95.0";
        QTest::newRow("1000") << 1000.0 << 3 << "95.000";
        QTest::newRow("below 1") << 0.1 << 0 << "95";
    }
    void calibrationDecimals()
    {
        QFETCH(double, divider);
        QFETCH(int, decimals);
        QFETCH(QString, minText);
        Command reg(QStringLiteral("0C00"), QString(), divider, 1, false);
        calibration_t c;
        c.command = &reg;
        CalibrateDialog dialog(nullptr);
        dialog.setCalibration(c);
        QCOMPARE(child<QDoubleSpinBox>(dialog, "valueDoubleSpinBox")->decimals(), decimals);
        QCOMPARE(child<QLabel>(dialog, "minLabel")->text(), minText);
    }

    void calibrationOkWritesTheSliderValue()
    {
        Command reg(QStringLiteral("0c00"), QString(), 100.0, 5, false);
        reg.setRawValue(10000);
        calibration_t c;
        c.command = &reg;
        c.name = QStringLiteral("Gain");
        CalibrateDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &CalibrateDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setCalibration(c);
        dialog.show();
        // As in the limit test, the register's turn is used up first, so that a due poll after OK
        // can be put down to the write.
        spendTurn(reg);

        child<QDoubleSpinBox>(dialog, "valueDoubleSpinBox")->setValue(101.5);
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(sent.count(), 1);
        // 101.5 * 100 = 10150, which is 27A6 in hexadecimal; the register code given as 0c00 is
        // sent in upper case.
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("P0C00 27A6"));
        QVERIFY(reg.isTimeToPoll());
        QVERIFY(dialog.isHidden());

        // Unchanged values are sent as well.
        dialog.show();
        // The dialog is reopened without a new setCalibration(), so it still stands at 10150. That
        // is sent again, although the register object still holds 10000.
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.at(1).at(0).toString(), QStringLiteral("P0C00 27A6"));
    }

    void calibrationCancelSendsNothing()
    {
        Command reg(QStringLiteral("0C00"), QString(), 100.0, 1, false);
        calibration_t c;
        c.command = &reg;
        CalibrateDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &CalibrateDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setCalibration(c);
        dialog.show();
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(dialog.isHidden());
        dialog.show();
        // Escape is a second way to dismiss a dialog, past the Cancel button, and must be just as
        // silent.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isHidden());
        QCOMPARE(sent.count(), 0);
    }

    void calibrationForgottenWhileOpen_data()
    {
        QTest::addColumn<bool>("explicitly");
        QTest::newRow("forgetCalibration") << true;
        QTest::newRow("register freed") << false;
    }
    void calibrationForgottenWhileOpen()
    {
        QFETCH(bool, explicitly);
        // A plain pointer, because the test deletes the register in mid-use. In the second row the
        // dialog gets no call to forgetCalibration() and has to notice the deletion by itself.
        auto *reg = new Command(QStringLiteral("0C00"), QString(), 100.0, 1, false);
        calibration_t c;
        c.command = reg;
        CalibrateDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &CalibrateDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setCalibration(c);
        dialog.show();

        if (explicitly)
            dialog.forgetCalibration();
        delete reg;
        QVERIFY(dialog.isHidden());
        // Saving and moving the slider both run after the register is gone. The invocation by name
        // also fails if there is no such slot.
        QVERIFY(QMetaObject::invokeMethod(&dialog, "saveResult"));
        child<QSlider>(dialog, "valueSlider")->setValue(10100);
        QCOMPARE(sent.count(), 0);
    }

    void calibrationWithDividerZeroSendsNothing()
    {
        Command reg(QStringLiteral("0C00"), QString(), 0.0, 1, false);
        // The limit test covers an infinite value; this one gives NaN, which compares false with
        // every number and so slips through plain range checks.
        reg.setRawValue(0); // 0 / 0
        calibration_t c;
        c.command = &reg;
        CalibrateDialog dialog(nullptr);
        QSignalSpy sent(&dialog, &CalibrateDialog::sendData);
        QVERIFY(sent.isValid());
        dialog.setCalibration(c);
        auto *spin = child<QDoubleSpinBox>(dialog, "valueDoubleSpinBox");
        QVERIFY(std::isfinite(spin->value()));
        QVERIFY(!child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
        spin->setValue(100.0);
        QVERIFY(QMetaObject::invokeMethod(&dialog, "saveResult"));
        QCOMPARE(sent.count(), 0);
    }
};

QTEST_MAIN(tst_LimitsDialogs)
#include "tst_limitsdialogs.moc"

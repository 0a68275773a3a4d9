/*
 * Drives a ParameterController the way an operator and the board do, and compares its widgets and
 * the register writes it asks for with fixed expectations. Rig builds four Command registers, the
 * controller and a shown window holding its forms. Readings go in through report(), and key
 * presses and clicks go in through the widgets. The controller answers input with the
 * setPointTyped and setPointStepped signals; Answers turns those into requests with the SetPoint
 * rules, logs them and hands the result back. A test then compares the logged requests with the
 * texts, colours and slider position. The same executable can also render the forms to an image
 * file instead of testing.
 */
#include "controls/theme.h"
#include "config/command.h"
#include "config/setpoint.h"
#include "controls/parametercontroller.h"
#include "settings/appsettings.h"
#include "testsupport.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPair>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The colours are searched for as plain text inside a field's style sheet, so the spacing after
// the commas has to match what the controller writes there.
const QString redBackground = QStringLiteral("rgb(230, 0, 0)");
const QString normalBackground = QStringLiteral("rgb(230, 230, 230)");
// A field typed in while the set-point changed under it.
const QString changedBorder = QStringLiteral("rgb(255, 170, 0)");

// A register's value as a reply applies it: the register holds it, and the
// controller takes the session's reading of it.
void report(ParameterController &controller, Command &command, int raw)
{
    // The register is set first because the Reading below takes its value from command.value();
    // the other way round, the controller would be given the previous value. The cast keeps the
    // low 16 bits, so a signed register can be fed 0xFF9C for -100.
    command.setRawValue(ushort(raw));
    controller.takeReading(
        Reading{command.getCode(), quint16(raw), command.value(), QDateTime::currentDateTimeUtc()});
}

// Answers a controller as the panel does through the session: the same
// set-point rules (SetPoint) on the same registers; every request the
// session would send is kept, in order.
struct Answers
{
    // Holds accepted requests only. A refused entry leaves no trace here, which is why "nothing
    // sent" is tested as an empty or unchanged list.
    QStringList requests;

    // The lambdas keep the address of this object and the register pointers, so Answers must stay
    // where it is and the registers must live as long as the controller can emit. The controller
    // is also the context object, so its destruction ends both connections.
    void attach(ParameterController &c, Command *min, Command *max, Command *value)
    {
        // A typed number is checked against both limits, and Refuse means an entry outside them
        // yields no request instead of being moved to the nearest limit. The signal is delivered
        // directly within one thread, so the controller has its answer before the key press or
        // click returns, and tests can compare at once.
        QObject::connect(&c, &ParameterController::setPointTyped, &c, [this, &c, min, max, value](double x) {
            c.setPointAnswered(keep(SetPoint::forEntry(min, max, value, x, SetPoint::OutOfRange::Refuse)));
        });
        // A step carries a slider position and no limits, because the slider's own range has
        // already bounded it. That is why a step can still be written where a typed value is
        // refused for an unusable limit.
        QObject::connect(&c, &ParameterController::setPointStepped, &c, [this, &c, value](int position) {
            c.setPointAnswered(keep(SetPoint::forPosition(value, position)));
        });
    }
    // Logs the request if there is one and passes the result through unchanged, so the controller
    // also learns about refusals, whose request is empty.
    SetPoint::Result keep(const SetPoint::Result &result)
    {
        if (!result.request.isEmpty())
            requests << result.request;
        return result;
    }
};

// Sets both the program's own systemLocale and Qt's default, so that texts and validators agree on
// the decimal sign. A validator takes the default when it is constructed, so this has to run
// before the Rig is built.
void useLocale(const QLocale &locale)
{
    systemLocale = locale;
    QLocale::setDefault(locale);
}

// The four registers of a parameter and its controller, with the forms placed
// in a shown window the way the panel places them.
struct Rig
{
    // The defaults describe an unsigned parameter with one decimal: divider 10 shows raw 250 as
    // 25.0. Without withSetPoint the three set-point registers stay null and the controller only
    // measures; without withReal the measured register stays null.
    struct Options
    {
        double divider = 10.0;
        bool isSigned = false;
        bool temperature = false;
        bool withSetPoint = true;
        bool withReal = true;
        QString unit = QStringLiteral("mA");
        QString symbol = QStringLiteral("C");
    };

    explicit Rig(const Options &o)
    {
        // One factory for all four registers, so limits, set-point and measured value share sign,
        // divider and unit. A limit with another divider is built by hand in the test that needs
        // it.
        auto make = [&o](const char *code) -> std::unique_ptr<Command> {
            std::unique_ptr<Command> c;
            if (o.isSigned)
                c = std::make_unique<SignedCommand>(QLatin1String(code), o.unit, o.divider, 1, o.temperature);
            else
                c = std::make_unique<Command>(QLatin1String(code), o.unit, o.divider, 1, o.temperature);
            // The symbol shows up only with a temperature register: with the default options the
            // labels still read "100.0mA".
            c->setTempSymbol(o.symbol);
            return c;
        };
        // Registers left out stay null, and their null pointers are what tells the controller that
        // the parameter has no set-point or no measured value.
        if (o.withSetPoint) {
            min = make("0A18");
            max = make("0A19");
            value = make("0A1A");
        }
        if (o.withReal)
            real = make("0A1B");
        controller = std::make_unique<ParameterController>(QStringLiteral("Current"), min.get(), max.get(),
                                                           value.get(), real.get());
        // Connected before the window is shown and before a reading arrives, so no request can
        // escape the log.
        answers.attach(*controller, min.get(), max.get(), value.get());

        host = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(host.get());
        // Adding a form to the layout makes it a child of the host window. A form that could not
        // be built is null and is skipped.
        for (QWidget *form : {controller->getBigWidget(), controller->getCompactWidget(),
                              controller->getTextWidget()})
            if (form)
                layout->addWidget(form);
        host->show();
        // Entry fields only report the focus in the active window.
        host->activateWindow();
        // Remembered instead of verified here, because QVERIFY only returns from the function it
        // stands in and would not stop the test. Tests that depend on the keyboard focus check it
        // as their first step.
        active = QTest::qWaitForWindowActive(host.get(), TestSupport::eventWaitMs);
    }

    ~Rig()
    {
        // The controller deletes its forms, as it does after the panel took them.
        controller.reset();
        host.reset();
    }

    // These lookups need the form to exist: a null form would be dereferenced. A child that is
    // absent, or has the name but another type, comes back as null. The form has to be chosen
    // first because names repeat between forms; "titleLabel" is in both the big and the text form.
    template<typename T>
    T *big(const char *name) const
    {
        return controller->getBigWidget()->findChild<T *>(QLatin1String(name));
    }
    template<typename T>
    T *compact(const char *name) const
    {
        return controller->getCompactWidget()->findChild<T *>(QLatin1String(name));
    }
    template<typename T>
    T *text(const char *name) const
    {
        return controller->getTextWidget()->findChild<T *>(QLatin1String(name));
    }
    QSlider *slider() const { return big<QSlider>("valueSlider"); }
    QLineEdit *line() const { return big<QLineEdit>("currValueLine"); }
    QLineEdit *compactLine() const { return compact<QLineEdit>("currValueCompactLine"); }
    // The button is found as a child of the entry field, without a name, so this relies on the
    // field containing a single push button.
    static QPushButton *setButtonOf(QLineEdit *line) { return line->findChild<QPushButton *>(); }

    // Limits and set-point as the board reports them, in raw units.
    void read(int minRaw, int maxRaw, int valueRaw)
    {
        // The limits go in before the set-point. Until they are known the slider has its starting
        // range of 1 to 100, and a set-point of 250 would first be clamped to 100.
        report(min, minRaw);
        report(max, maxRaw);
        report(value, valueRaw);
    }
    // The member hides the free function of the same name, so the leading :: is needed to reach
    // it.
    void report(const std::unique_ptr<Command> &command, int raw) { ::report(*controller, *command, raw); }

    // Everything logged since the Rig was built, or since a test cleared answers.requests;
    // comparisons therefore cover the order and the absence of extra writes as well.
    QStringList writes() const
    {
        return answers.requests;
    }

    // Types as an operator does: focus, select the old text, replace it, press Return. Real key
    // events pass the validator and mark the field as edited, which setText() would not. An empty
    // text types nothing and would leave the old value standing, so a test for an empty field has
    // to delete it first.
    void typeAndEnter(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Declared before the controller so that the registers are destroyed after it; the controller
    // and the lambdas in Answers hold plain pointers to them.
    std::unique_ptr<Command> min, max, value, real;
    std::unique_ptr<ParameterController> controller;
    Answers answers;
    std::unique_ptr<QWidget> host;
    bool active = false;
};

// Default options with a chosen divider, returned as a copy for a test to adjust before it builds
// the Rig.
Rig::Options options(double divider = 10.0)
{
    Rig::Options o;
    o.divider = divider;
    return o;
}

} // namespace

// Each test builds its own controller, so no state passes from one to the next except the globals
// that init() resets. Expected writes have the form "P", the register code, and the raw value as
// four lowercase hex digits: 25.1 with divider 10 is raw 251, hence "P0A1A 00fb".
class tst_ParameterController : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so the font is registered by the time a form is built.
    void initTestCase()
    {
        QFontDatabase::addApplicationFont(QStringLiteral(":/font/ShareTechMono.ttf"));
    }

    // Qt Test calls this before each test function and each data row. It undoes the locale that
    // commaLocale() leaves behind, on which the "25.0" texts of the other tests depend.
    void init()
    {
        useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        appSettings.setTemperatureSymbol(QStringLiteral("C"));
    }

    void formsAreBuiltFromTheResources()
    {
        Rig rig(options());
        ParameterController &c = *rig.controller;
        // All three forms carry the same object name, so a search has to start from one particular
        // form and cannot tell them apart by name.
        for (QWidget *form : {c.getBigWidget(), c.getCompactWidget(), c.getTextWidget()}) {
            QVERIFY(form);
            QCOMPARE(form->objectName(), QStringLiteral("parameterForm"));
        }
        // The controller finds these children by name. Passing the name to QVERIFY2 makes a
        // failure say which one is absent from the form.
        for (const char *name : {"titleLabel", "minLabel", "maxLabel", "setValueLabel", "typeLabel",
                                 "currValueUnitLabel", "minUnitProgressLabel", "maxUnitProgressLabel"})
            QVERIFY2(rig.big<QLabel>(name), name);
        QVERIFY(rig.big<QProgressBar>("measuredValueBar"));
        for (const char *name : {"minusButton", "plusButton", "pinButton"})
            QVERIFY2(rig.big<QPushButton>(name), name);
        for (const char *name : {"minCompactLabel", "maxCompactLabel", "titleCompactLabel", "realValueUnitCompactLabel"})
            QVERIFY2(rig.compact<QLabel>(name), name);
        for (const char *name : {"titleLabel", "valueLabel", "unitLabel"})
            QVERIFY2(rig.text<QLabel>(name), name);

        QCOMPARE(rig.big<QLabel>("titleLabel")->text(), QStringLiteral("Current"));
        QCOMPARE(rig.compact<QLabel>("titleCompactLabel")->text(), QStringLiteral("Current"));
        QCOMPARE(rig.text<QLabel>("titleLabel")->text(), QStringLiteral("Current"));
        QCOMPARE(rig.text<QLabel>("unitLabel")->text(), QStringLiteral("mA"));

        // The "set" buttons sit hidden inside the entry fields.
        for (QLineEdit *line : {rig.line(), rig.compactLine()}) {
            QPushButton *set = Rig::setButtonOf(line);
            QVERIFY(set);
            QCOMPARE(set->text(), QStringLiteral("set"));
            QVERIFY(set->isCheckable());
            QVERIFY(set->isHidden());
            QCOMPARE(set->font().family(), appFont.family());
            QVERIFY(line->layout());
            // The decimals allowed while typing follow from the divider: 10 gives one decimal, so
            // a value finer than one raw step cannot be typed.
            auto *validator = qobject_cast<const QDoubleValidator *>(line->validator());
            QVERIFY(validator);
            QCOMPARE(validator->decimals(), 1);
        }
        QPushButton *pin = rig.big<QPushButton>("pinButton");
        QVERIFY(pin->isCheckable());
        QVERIFY(!pin->icon().isNull());
        QCOMPARE(c.getBigWidget()->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(c.getBigWidget()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(c.getCompactWidget()->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        QVERIFY(!c.isMeasurementOnly());
        QVERIFY(c.hasRealValue());
        QVERIFY(!c.isPinned());
    }

    void noDesignTimeTextsBeforeTheValues_data()
    {
        QTest::addColumn<bool>("withReal");
        QTest::newRow("set-point and measured value") << true;
        QTest::newRow("set-point only") << false;
    }
    void noDesignTimeTextsBeforeTheValues()
    {
        // The forms' own example texts ("Frequency", "max=100.00 Hz",
        // "50,3 Hz") must not show while the board has not answered yet.
        QFETCH(bool, withReal);
        Rig::Options o = options();
        o.withReal = withReal;
        Rig rig(o);
        // Collects the text of every label and entry field in all three forms, at any depth, so a
        // newly added label is covered without changing the test.
        QStringList shown;
        for (QWidget *form : {rig.controller->getBigWidget(), rig.controller->getCompactWidget(),
                              rig.controller->getTextWidget()}) {
            for (const QLabel *label : form->findChildren<QLabel *>())
                shown << label->text();
            for (const QLineEdit *line : form->findChildren<QLineEdit *>())
                shown << line->text();
        }
        // No reading has been given, so none of these texts can contain "50" for a good reason.
        // The text itself is passed as the message to identify the offending label.
        for (const QString &text : qAsConst(shown)) {
            QVERIFY2(!text.contains(QStringLiteral("Hz")) && !text.contains(QStringLiteral("Frequency"))
                         && !text.contains(QStringLiteral("50")),
                     qPrintable(text));
        }
        // Labels that depend on a reading start out empty, while the title is known from
        // construction and is there at once.
        QCOMPARE(rig.big<QLabel>("maxLabel")->text(), QString());
        QCOMPARE(rig.compact<QLabel>("minCompactLabel")->text(), QString());
        QCOMPARE(rig.big<QLabel>("titleLabel")->text(), QStringLiteral("Current"));
    }

    void valuesAndLimitsAreShown()
    {
        Rig rig(options());
        // With divider 10 these are limits of 0.0 and 100.0 and a set-point of 25.0. The slider
        // counts in units of the last decimal shown, so 25.0 stands at position 250.
        rig.read(0, 1000, 250);
        rig.report(rig.real, 248);

        QCOMPARE(rig.line()->text(), QStringLiteral("25.0"));
        QCOMPARE(rig.compactLine()->text(), QStringLiteral("25.0"));
        QCOMPARE(rig.slider()->value(), 250);
        QCOMPARE(rig.slider()->minimum(), 0);
        QCOMPARE(rig.slider()->maximum(), 1000);
        QCOMPARE(rig.big<QLabel>("maxLabel")->text(), QStringLiteral("max=100.0mA"));
        QCOMPARE(rig.big<QLabel>("minLabel")->text(), QStringLiteral("min=0.0mA"));
        QCOMPARE(rig.compact<QLabel>("maxCompactLabel")->text(), QStringLiteral("max=100.0mA"));
        QCOMPARE(rig.big<QLabel>("maxUnitProgressLabel")->text(), QStringLiteral("100.0mA"));
        QCOMPARE(rig.big<QLabel>("minUnitProgressLabel")->text(), QStringLiteral("0.0mA"));
        QCOMPARE(rig.big<QLabel>("setValueLabel")->text(), QStringLiteral("set=25.0mA"));
        QCOMPARE(rig.big<QLabel>("typeLabel")->text(), QStringLiteral("Real"));
        QCOMPARE(rig.big<QLabel>("currValueUnitLabel")->text(), QStringLiteral("24.8mA"));
        QCOMPARE(rig.compact<QLabel>("realValueUnitCompactLabel")->text(), QStringLiteral("real=24.8mA"));
        QCOMPARE(rig.text<QLabel>("valueLabel")->text(), QStringLiteral("24.8"));
        // The bar uses the same scale as the slider: a measured 24.8 is 248 of 1000.
        QProgressBar *bar = rig.big<QProgressBar>("measuredValueBar");
        QCOMPARE(bar->maximum(), 1000);
        QCOMPARE(bar->value(), 248);
        QVERIFY(bar->styleSheet().contains(QStringLiteral("rgb(254, 26, 6)")));
        QVERIFY(rig.answers.requests.isEmpty()); // showing values writes nothing
    }

    void steps()
    {
        Rig rig(options());
        rig.read(0, 1000, 250);
        // The click moves the slider from 250 to 251; that position is what setPointStepped
        // carries, and it becomes raw 251, 00fb. The two clicks on minus go back through 250
        // (00fa) to 249 (00f9), one write per click.
        QTest::mouseClick(rig.big<QPushButton>("plusButton"), Qt::LeftButton);
        QCOMPARE(rig.slider()->value(), 251);
        QCOMPARE(rig.line()->text(), QStringLiteral("25.1"));
        QTest::mouseClick(rig.big<QPushButton>("minusButton"), Qt::LeftButton);
        QTest::mouseClick(rig.big<QPushButton>("minusButton"), Qt::LeftButton);
        QCOMPARE(rig.slider()->value(), 249);
        QCOMPARE(rig.writes(), (QStringList{QStringLiteral("P0A1A 00fb"), QStringLiteral("P0A1A 00fa"), QStringLiteral("P0A1A 00f9")}));

        // At the ends the position stays and is written unchanged.
        rig.read(0, 1000, 1000);
        // Cleared so that the final comparison holds just the two writes made at the ends, 03e8
        // for 1000 and 0000 for 0.
        rig.answers.requests.clear();
        QTest::mouseClick(rig.big<QPushButton>("plusButton"), Qt::LeftButton);
        QCOMPARE(rig.slider()->value(), 1000);
        rig.read(0, 1000, 0);
        QTest::mouseClick(rig.big<QPushButton>("minusButton"), Qt::LeftButton);
        QCOMPARE(rig.slider()->value(), 0);
        QCOMPARE(rig.writes(), (QStringList{QStringLiteral("P0A1A 03e8"), QStringLiteral("P0A1A 0000")}));

        // The controller never writes to the register itself.
        QCOMPARE(rig.value->getRawValue(), 0);
    }

    void compactSteps()
    {
        Rig rig(options());
        rig.read(0, 1000, 250);
        // The compact buttons move the slider of the big form, so both forms stay in step and a
        // press gives the same write as the big buttons: 251 is 00fb.
        QTest::mouseClick(rig.compact<QPushButton>("plusCompactButton"), Qt::LeftButton);
        QCOMPARE(rig.slider()->value(), 251);
        QCOMPARE(rig.compactLine()->text(), QStringLiteral("25.1"));
        QTest::mouseClick(rig.compact<QPushButton>("minusCompactButton"), Qt::LeftButton);
        QCOMPARE(rig.writes(), (QStringList{QStringLiteral("P0A1A 00fb"), QStringLiteral("P0A1A 00fa")}));

        // With the compact field at the maximum, "+" writes the unchanged position.
        rig.read(0, 1000, 1000);
        // Drops the two writes above. The list then grows across both ends, so the last comparison
        // expects the write at the maximum followed by the one at the minimum.
        rig.answers.requests.clear();
        QCOMPARE(rig.compactLine()->text(), QStringLiteral("100.0"));
        QTest::mouseClick(rig.compact<QPushButton>("plusCompactButton"), Qt::LeftButton);
        QCOMPARE(rig.slider()->value(), 1000);
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 03e8")});
        // And at the minimum, "-" likewise.
        rig.read(0, 1000, 0);
        QTest::mouseClick(rig.compact<QPushButton>("minusCompactButton"), Qt::LeftButton);
        QCOMPARE(rig.slider()->value(), 0);
        QCOMPARE(rig.writes(), (QStringList{QStringLiteral("P0A1A 03e8"), QStringLiteral("P0A1A 0000")}));
    }

    void typedValues_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written"); // empty: refused, nothing sent

        // The limits in the test are 10.0 and 100.0, both allowed themselves. Inside them a value
        // is multiplied by the divider: 42.5 is raw 425, 01a9. "1,000" is read as one thousand in
        // the US locale, so it is refused for its size, not for its comma.
        for (bool compact : {false, true}) {
            const char *form = compact ? "compact" : "big";
            QTest::addRow("%s inside", form) << compact << "42.5" << "P0A1A 01a9";
            QTest::addRow("%s exact minimum", form) << compact << "10" << "P0A1A 0064";
            QTest::addRow("%s exact maximum", form) << compact << "100.0" << "P0A1A 03e8";
            QTest::addRow("%s above", form) << compact << "150" << "";
            QTest::addRow("%s a typo far above", form) << compact << "2000" << "";
            QTest::addRow("%s below", form) << compact << "3.5" << "";
            QTest::addRow("%s negative", form) << compact << "-20" << "";
            QTest::addRow("%s with group separator", form) << compact << "1,000" << "";
        }
    }
    void typedValues()
    {
        QFETCH(bool, compact);
        QFETCH(QString, typed);
        QFETCH(QString, written);

        Rig rig(options());
        QVERIFY(rig.active);
        // Raw 100 to 1000 gives limits of 10.0 to 100.0. The minimum is above zero so that a small
        // positive entry such as 3.5 can be too low.
        rig.read(100, 1000, 250);
        QSignalSpy notes(rig.controller.get(), &ParameterController::entryNote);
        QVERIFY(notes.isValid());
        QLineEdit *field = compact ? rig.compactLine() : rig.line();
        QLineEdit *other = compact ? rig.line() : rig.compactLine();
        rig.typeAndEnter(field, typed);

        // An accepted entry gives up the focus and hides its "set" button, leaving the field free
        // to follow the board again. Neither field may keep a warning colour.
        if (!written.isEmpty()) {
            QCOMPARE(rig.writes(), QStringList{written});
            QVERIFY(notes.isEmpty());
            QVERIFY(!field->hasFocus());
            QVERIFY(Rig::setButtonOf(field)->isHidden());
            for (QLineEdit *line : {field, other})
                QVERIFY(line->styleSheet().contains(normalBackground));
            return;
        }

        // Outside the limits: nothing at all is sent, not even the nearest
        // limit. The field turns red, keeps the typed text to be put right
        // and says the allowed range; the status bar says it too.
        const QString why = QStringLiteral("%1mA is outside the limits 10.0mA to 100.0mA")
                                .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(
                                    QLocale(QLocale::English, QLocale::UnitedStates).toDouble(typed), 'f', 1));
        // The message shows the number as it was understood, with one decimal, and not the
        // characters typed: "150" is reported as 150.0mA.
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().first().toString(), QStringLiteral("Current set-point: %1; nothing sent.").arg(why));
        QCOMPARE(field->text(), typed);
        QVERIFY(field->styleSheet().contains(redBackground));
        QCOMPARE(field->toolTip(), why);
        // The refusal belongs to the field typed in. The other field and the slider still show the
        // board's set-point, 25.0 at position 250.
        QVERIFY(other->styleSheet().contains(normalBackground));
        QCOMPARE(other->text(), QStringLiteral("25.0"));
        QCOMPARE(rig.slider()->value(), 250);
        // Enter again, and the "set" button, refuse it again.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        // Calls the slot behind the "set" button by name, so the refusal is tested for that way of
        // sending as well as for Enter.
        QMetaObject::invokeMethod(rig.controller.get(), compact ? "sendValueCompactSlot" : "sendValueSlot");
        QVERIFY(rig.writes().isEmpty());

        // Put right, it goes out as typed, in the normal colours.
        field->setFocus();
        field->selectAll();
        // The first edit already clears the red and the tooltip, before Enter is pressed. 20 is
        // then raw 200, 00c8.
        QTest::keyClicks(field, QStringLiteral("20"));
        QVERIFY(field->styleSheet().contains(normalBackground));
        QVERIFY(field->toolTip().isEmpty());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 00c8")});
    }

    void typedValueBeforeTheLimitsIsRefused()
    {
        Rig rig(options());
        QVERIFY(rig.active);
        // Only the set-point is reported; neither limit has been read.
        rig.report(rig.value, 25);
        QSignalSpy notes(rig.controller.get(), &ParameterController::entryNote);
        QVERIFY(notes.isValid());
        // Zero is the telling value here: if unread limits were taken as 0 to 0, this entry would
        // pass. It has to be refused because the limits are unknown, and the note says so.
        rig.typeAndEnter(rig.line(), QStringLiteral("0"));
        QVERIFY(rig.writes().isEmpty());
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().first().toString(),
                 QStringLiteral("Current set-point: the limits have not been read from the board yet; nothing sent."));
    }

    void typingShowsTheSetButton()
    {
        Rig rig(options());
        rig.read(0, 1000, 250);
        QVERIFY(rig.active);
        QLineEdit *line = rig.line();
        QPushButton *set = Rig::setButtonOf(line);

        // A click on the hidden button does nothing.
        QMetaObject::invokeMethod(rig.controller.get(), "sendValueSlot");
        QVERIFY(rig.answers.requests.isEmpty());

        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("30"));
        QVERIFY(!set->isHidden());
        QVERIFY(!set->isChecked());
        QVERIFY(rig.answers.requests.isEmpty()); // typing alone sends nothing

        // A value read from the board meanwhile leaves the typed text alone.
        rig.report(rig.value, 260);
        QCOMPARE(line->text(), QStringLiteral("30"));
        QCOMPARE(rig.compactLine()->text(), QStringLiteral("26.0"));
        QVERIFY(set->isHidden()); // the new set-point moved the slider

        // The cursor is still behind "30", so the text becomes "30.5": raw 305, 0131. This also
        // shows that the reading in between did not reset the edit.
        QTest::keyClicks(line, QStringLiteral(".5"));
        QVERIFY(!set->isHidden());
        QTest::mouseClick(set, Qt::LeftButton);
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 0131")});
        QVERIFY(set->isHidden());

        QLineEdit *compactLine = rig.compactLine();
        QPushButton *compactSet = Rig::setButtonOf(compactLine);
        compactLine->setFocus();
        compactLine->selectAll();
        // 99 is raw 990, 03de. The log now holds one write from each form, so neither button has
        // sent twice.
        QTest::keyClicks(compactLine, QStringLiteral("99"));
        QVERIFY(!compactSet->isHidden());
        QTest::mouseClick(compactSet, Qt::LeftButton);
        QCOMPARE(rig.writes(), (QStringList{QStringLiteral("P0A1A 0131"), QStringLiteral("P0A1A 03de")}));
        QVERIFY(compactSet->isHidden());
    }

    void textThatIsNoNumberIsNeverSent_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        // Beginnings of numbers that the field lets the operator type, because more characters
        // could complete them, but that have no value yet. The empty text has a message of its
        // own, as there is nothing to quote.
        for (bool compact : {false, true}) {
            const char *form = compact ? "compact" : "big";
            QTest::addRow("%s -1e", form) << compact << "-1e" << "\"-1e\" is not a complete number";
            QTest::addRow("%s minus alone", form) << compact << "-" << "\"-\" is not a complete number";
            QTest::addRow("%s exponent without digits", form) << compact << "1e" << "\"1e\" is not a complete number";
            QTest::addRow("%s nothing", form) << compact << "" << "no value typed";
        }
    }
    void textThatIsNoNumberIsNeverSent()
    {
        QFETCH(bool, compact);
        QFETCH(QString, typed);
        QFETCH(QString, why);

        Rig rig(options());
        QVERIFY(rig.active);
        rig.read(0, 1000, 250);
        QSignalSpy notes(rig.controller.get(), &ParameterController::entryNote);
        QVERIFY(notes.isValid());
        QLineEdit *field = compact ? rig.compactLine() : rig.line();
        QPushButton *set = Rig::setButtonOf(field);
        field->setFocus();
        field->selectAll();
        // The old text is deleted explicitly: in the row with an empty text keyClicks() types
        // nothing, and 25.0 would remain and be sent.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed);

        // The field shows the text is refused, keeps it to be finished, and
        // its "set" cannot be pressed.
        QCOMPARE(field->text(), typed);
        QVERIFY(field->styleSheet().contains(redBackground));
        QVERIFY(!set->isEnabled());

        // Enter produces the one note counted below. The click adds none, because a disabled
        // button does not react.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::mouseClick(set, Qt::LeftButton);
        QVERIFY(rig.answers.requests.isEmpty());
        QCOMPARE(field->text(), typed);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().first().toString(), QStringLiteral("Current set-point: %1; nothing sent.").arg(why));

        // Finished into a number, it is sent as usual.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // The preceding Ctrl+A selected the unfinished text, so "30" replaces it. The field turns
        // normal and "set" becomes usable before anything is sent; 30 is raw 300, 012c.
        QTest::keyClicks(field, QStringLiteral("30"));
        QVERIFY(field->styleSheet().contains(normalBackground));
        QVERIFY(set->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 012c")});
    }

    void escapeRestoresTheSetPoint_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("typed");
        // Escape has to work both for a number that could have been sent and for a text that
        // turned the field red.
        for (bool compact : {false, true}) {
            const char *form = compact ? "compact" : "big";
            QTest::addRow("%s a number", form) << compact << "77";
            QTest::addRow("%s no number", form) << compact << "-1e";
        }
    }
    void escapeRestoresTheSetPoint()
    {
        QFETCH(bool, compact);
        QFETCH(QString, typed);

        Rig rig(options());
        QVERIFY(rig.active);
        rig.read(0, 1000, 250);
        QLineEdit *field = compact ? rig.compactLine() : rig.line();
        QPushButton *set = Rig::setButtonOf(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QVERIFY(!set->isHidden());

        // Escape puts back the last set-point read, 25.0, drops the colour and the "set" button,
        // and sends nothing by itself.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), QStringLiteral("25.0"));
        QVERIFY(field->styleSheet().contains(normalBackground));
        QVERIFY(set->isHidden());
        QVERIFY(rig.answers.requests.isEmpty());
        // Enter now sends the value shown, the board's own.
        QTest::keyClick(field, Qt::Key_Return);
        // Raw 250 is 00fa, the value the board already has. Had the typed text survived anywhere,
        // 77 would have been sent as 0302.
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 00fa")});
    }

    void controlsAreNamedForScreenReaders()
    {
        Rig rig(options());
        // The two entry fields and the slider share one name because they set the same value. The
        // buttons name their action with the parameter, since "+" alone would not say what is
        // increased.
        const QList<QPair<QWidget *, QString>> named{
            {rig.line(), QStringLiteral("Current set-point")},
            {rig.compactLine(), QStringLiteral("Current set-point")},
            {rig.slider(), QStringLiteral("Current set-point")},
            {rig.big<QPushButton>("plusButton"), QStringLiteral("Increase Current")},
            {rig.big<QPushButton>("minusButton"), QStringLiteral("Decrease Current")},
            {rig.compact<QPushButton>("plusCompactButton"), QStringLiteral("Increase Current")},
            {rig.compact<QPushButton>("minusCompactButton"), QStringLiteral("Decrease Current")},
            {Rig::setButtonOf(rig.line()), QStringLiteral("Send Current set-point")},
            {rig.big<QPushButton>("pinButton"), QStringLiteral("Pin Current")},
        };
        for (const auto &n : named) {
            // A lookup that finds nothing gives null, so the pointer is checked before its name is
            // read.
            QVERIFY(n.first);
            QCOMPARE(n.first->accessibleName(), n.second);
        }
        // The visible texts stay as drawn.
        QCOMPARE(rig.big<QPushButton>("plusButton")->text(), QStringLiteral("+"));
        QCOMPARE(rig.big<QPushButton>("minusButton")->text(), QStringLiteral("-"));
    }

    void refusedEntryGivesWayToEscapeAndToTheBoard()
    {
        Rig rig(options());
        QVERIFY(rig.active);
        rig.read(0, 1000, 250);
        // 500 lies above the maximum of 100.0, so it is refused and the field stays red with its
        // text.
        rig.typeAndEnter(rig.line(), QStringLiteral("500"));
        QVERIFY(rig.line()->styleSheet().contains(redBackground));
        // Escape gives up the refused text: the board's set-point again.
        QTest::keyClick(rig.line(), Qt::Key_Escape);
        QCOMPARE(rig.line()->text(), QStringLiteral("25.0"));
        QVERIFY(rig.line()->styleSheet().contains(normalBackground));
        QVERIFY(rig.line()->toolTip().isEmpty());

        // Refused in the compact field, which gives up the focus: the next
        // set-point read from the board replaces it.
        rig.typeAndEnter(rig.compactLine(), QStringLiteral("-5"));
        QCOMPARE(rig.compactLine()->text(), QStringLiteral("-5"));
        QVERIFY(rig.compactLine()->styleSheet().contains(redBackground));
        // The refused text is not protected as text being typed is: raw 300 replaces it with 30.0,
        // and the red goes with it.
        rig.report(rig.value, 300);
        QCOMPARE(rig.compactLine()->text(), QStringLiteral("30.0"));
        QVERIFY(rig.compactLine()->styleSheet().contains(normalBackground));
        QVERIFY(rig.writes().isEmpty());
    }

    void focusedFieldFollowsTheSetPoint_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("big") << false;
        QTest::newRow("compact") << true;
    }
    void focusedFieldFollowsTheSetPoint()
    {
        QFETCH(bool, compact);
        Rig rig(options());
        QVERIFY(rig.active);
        // The starting set-point is 18.5, so a stale value sent by Enter below would show up as
        // 00b9 instead of 012c.
        rig.read(0, 1000, 185);
        QLineEdit *field = compact ? rig.compactLine() : rig.line();
        field->setFocus();
        QVERIFY(field->hasFocus());

        // Not typed in: it follows a set-point changed elsewhere (a script),
        // so that Enter sends what the board has, not the old value.
        rig.report(rig.value, 300);
        QCOMPARE(field->text(), QStringLiteral("30.0"));
        QVERIFY(field->styleSheet().contains(normalBackground));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 012c")});

        // Typed in: it keeps the text and shows that the set-point changed
        // under it; Escape takes the new one.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("40"));
        QVERIFY(field->styleSheet().contains(normalBackground));
        // An edited field is not overwritten. It keeps "40", gets the changed border instead of
        // the red background, and its tooltip names both ways out: Enter for 40, Escape for 35.0.
        rig.report(rig.value, 350);
        QCOMPARE(field->text(), QStringLiteral("40"));
        QVERIFY(field->styleSheet().contains(changedBorder));
        QVERIFY(!field->styleSheet().contains(redBackground));
        QCOMPARE(field->toolTip(),
                 QStringLiteral("The set-point is now 35.0mA. Enter sends the value typed here; Escape takes 35.0mA."));
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), QStringLiteral("35.0"));
        QVERIFY(field->styleSheet().contains(normalBackground));
        QVERIFY(!field->styleSheet().contains(changedBorder));
        QVERIFY(field->toolTip().isEmpty());
        // And follows again from there.
        rig.report(rig.value, 360);
        QCOMPARE(field->text(), QStringLiteral("36.0"));
        QCOMPARE(rig.writes().size(), 1);
    }

    void fahrenheit()
    {
        Rig::Options o = options();
        o.symbol = QStringLiteral("F");
        o.temperature = true;
        o.unit = QStringLiteral("\u00b0");
        Rig rig(o);
        // Shown values are converted, registers are not: 25.0 C is 25 * 9/5 + 32 = 77.0 F, slider
        // position 770. The limits 0 and 100 C become 32.0 and 212.0 F, positions 320 and 2120.
        rig.read(0, 1000, 250); // 0..100 C, 25.0 C
        QCOMPARE(rig.line()->text(), QStringLiteral("77.0"));
        QCOMPARE(rig.slider()->value(), 770);
        QCOMPARE(rig.slider()->minimum(), 320);
        QCOMPARE(rig.slider()->maximum(), 2120);
        QCOMPARE(rig.big<QLabel>("maxLabel")->text(), QStringLiteral("max=212.0\u00b0F"));

        rig.typeAndEnter(rig.line(), QStringLiteral("77"));
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 00fa")}); // raw 250 = 25.0 C, not 770
        // One step in Fahrenheit: 77.1 F is 25.06 C, raw 251.
        QTest::mouseClick(rig.big<QPushButton>("plusButton"), Qt::LeftButton);
        // Position 771 is 77.1 F, or 25.06 C; times 10 that is 250.6, rounded to raw 251. A step
        // of 0.1 F is smaller than one raw step, so rounding decides what is written.
        QCOMPARE(rig.writes().last(), QStringLiteral("P0A1A 00fb"));
        // Above 212 F, the limit: refused, nothing written.
        rig.typeAndEnter(rig.line(), QStringLiteral("300"));
        // Still the two earlier writes: 300 F is compared with the limit in Fahrenheit and
        // refused.
        QCOMPARE(rig.writes().size(), 2);
        // The limit itself, in Fahrenheit, is written as 100.0 C.
        rig.typeAndEnter(rig.line(), QStringLiteral("212"));
        QCOMPARE(rig.writes().last(), QStringLiteral("P0A1A 03e8"));
    }

    void signedSetPoint()
    {
        Rig::Options o = options(1.0);
        o.isSigned = true;
        Rig rig(o);
        // Raw values are 16-bit two's complement: 0xFF9C is 65436 - 65536 = -100 and 0xFFFB is -5.
        // Divider 1 leaves no decimals, so the field shows "-5".
        rig.read(0xFF9C, 100, 0xFFFB); // -100..100, at -5
        QCOMPARE(rig.slider()->minimum(), -100);
        QCOMPARE(rig.slider()->value(), -5);
        QCOMPARE(rig.line()->text(), QStringLiteral("-5"));
        QTest::mouseClick(rig.big<QPushButton>("minusButton"), Qt::LeftButton);
        QCOMPARE(rig.slider()->value(), -6);
        // One step down from -5 is -6, sent as fffa. The negative position has to be turned back
        // into its 16-bit form.
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A fffa")});
        rig.typeAndEnter(rig.line(), QStringLiteral("-100"));
        // The lower limit itself is allowed, and -100 goes out as the same ff9c that was read for
        // it.
        QCOMPARE(rig.writes().last(), QStringLiteral("P0A1A ff9c"));
        QVERIFY(!rig.line()->styleSheet().contains(redBackground));
    }

    void sliderHeld()
    {
        Rig rig(options());
        rig.read(0, 1000, 250);
        QSlider *slider = rig.slider();

        // The held state is what separates a drag from other movement: while it lasts, the texts
        // follow the handle but neither a write nor a reading from the board gets through.
        slider->setSliderDown(true);          // operator grabs the handle
        slider->setSliderPosition(400);        // and drags
        QCOMPARE(rig.line()->text(), QStringLiteral("40.0"));
        QCOMPARE(rig.big<QLabel>("setValueLabel")->text(), QStringLiteral("set=40.0mA"));
        QVERIFY(rig.answers.requests.isEmpty());           // nothing is written while dragging

        rig.report(rig.value, 300);           // a set-point read from the board
        QCOMPARE(slider->value(), 400);        // does not move the held slider

        // Letting go writes the position once: 400 is 0190. The 300 read during the drag does not
        // replace the operator's choice.
        slider->setSliderDown(false);          // released: the position is written
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 0190")});

        rig.report(rig.value, 300);           // after release the board moves it again
        QCOMPARE(slider->value(), 300);
    }

    void sliderKeysStep_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("position");
        QTest::newRow("up") << int(Qt::Key_Up) << 250 << 251;
        QTest::newRow("right") << int(Qt::Key_Right) << 250 << 251;
        QTest::newRow("down") << int(Qt::Key_Down) << 250 << 249;
        QTest::newRow("left") << int(Qt::Key_Left) << 250 << 249;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 250 << 260;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 250 << 240;
        // A page is ten positions, bounded by the limits: 995 + 10 stops at 1000, and 4 - 10 stops
        // at 0. The stopped position is still written.
        QTest::newRow("page up at the top") << int(Qt::Key_PageUp) << 995 << 1000;
        QTest::newRow("page down at the bottom") << int(Qt::Key_PageDown) << 4 << 0;
    }
    void sliderKeysStep()
    {
        // The keys step as "+" and "-" do, a page by ten steps, within the
        // limits, and each step is written.
        QFETCH(int, key);
        QFETCH(int, start);
        QFETCH(int, position);
        Rig rig(options());
        QVERIFY(rig.active);
        rig.read(0, 1000, start);
        QSlider *slider = rig.slider();
        slider->setFocus();
        QVERIFY(slider->hasFocus());
        QTest::keyClick(slider, Qt::Key(key));
        QCOMPARE(slider->value(), position);
        // With divider 10 and no temperature the slider position equals the raw value, so the
        // expected request is just the position in hex: 260 gives 0104.
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A %1").arg(position, 4, 16, QLatin1Char('0'))});
        QCOMPARE(rig.line()->text(), QLocale(QLocale::English, QLocale::UnitedStates).toString(position / 10.0, 'f', 1));
    }

    void focusedSliderShows()
    {
        Rig rig(options());
        QVERIFY(rig.active);
        rig.read(0, 1000, 500);
        QSlider *slider = rig.slider();
        // The focus is put elsewhere first, as the slider might already have it; the two pictures
        // would then be equal.
        rig.line()->setFocus();
        const QImage unfocused = slider->grab().toImage();
        slider->setFocus();
        QVERIFY(slider->hasFocus());
        // Any difference in the picture will do: the test asks that keyboard users can see the
        // focus, not how it is drawn.
        QVERIFY(slider->grab().toImage() != unfocused);
    }

    void wheelOnlyShows()
    {
        Rig rig(options());
        rig.read(0, 1000, 250);
        QSlider *slider = rig.slider();
        // One notch of a mouse wheel, 120 in Qt's units, sent straight to the slider so that it is
        // handled before the next line.
        QWheelEvent wheel(QPointF(5, 5), QPointF(slider->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        // The wheel moves the slider without a write, so the display may differ from the board for
        // a while. The next reading puts it back, even though the set-point itself is still the
        // same 250.
        QVERIFY(slider->value() != 250);
        QVERIFY(rig.answers.requests.isEmpty());
        rig.report(rig.value, 250);
        QCOMPARE(slider->value(), 250);
        QCOMPARE(rig.line()->text(), QStringLiteral("25.0"));
    }

    void beforeTheLimitsTheSliderClamps()
    {
        Rig rig(options());
        rig.report(rig.value, 250);     // the form's range is 1..100 until limits arrive
        // 250 is above the starting range, so the slider stops at 100. The clamped position must
        // not be taken for the set-point; the reading after the limits places it properly.
        QCOMPARE(rig.slider()->value(), 100);
        rig.report(rig.min, 0);
        rig.report(rig.max, 1000);
        rig.report(rig.value, 250);     // read again after the limits
        QCOMPARE(rig.slider()->value(), 250);
        QCOMPARE(rig.line()->text(), QStringLiteral("25.0"));
    }

    void setPointReadBeforeItsLimitsIsPlacedWhenTheyArrive_data()
    {
        QTest::addColumn<bool>("isSigned");
        QTest::newRow("unsigned") << false;
        // A signed register reports an unchanged value only once.
        QTest::newRow("signed") << true;
    }
    void setPointReadBeforeItsLimitsIsPlacedWhenTheyArrive()
    {
        QFETCH(bool, isSigned);
        Rig::Options o = options(100.0);
        o.isSigned = isSigned;
        Rig rig(o);
        // Polled in code order: the set-point comes before its limits.
        rig.report(rig.value, 2500);
        QCOMPARE(rig.slider()->value(), 100);
        rig.report(rig.min, 1000);
        rig.report(rig.max, 4500);
        // The limits alone, 10.00 and 45.00, bring the slider to 2500 without another reading of
        // the set-point. The move is not an operator's step, so nothing is written.
        QCOMPARE(rig.slider()->value(), 2500);
        QCOMPARE(rig.line()->text(), QStringLiteral("25.00"));
        QVERIFY(rig.answers.requests.isEmpty());
    }

    void measurementOnly()
    {
        Rig::Options o = options(100.0);
        o.withSetPoint = false;
        o.unit = QStringLiteral("V");
        Rig rig(o);
        ParameterController *c = rig.controller.get();
        QVERIFY(c->isMeasurementOnly());
        QVERIFY(c->hasRealValue());

        // Raw 1234 with divider 100 is 12.34; the text form shows the number and the unit in
        // separate labels.
        rig.report(rig.real, 1234);
        QCOMPARE(rig.text<QLabel>("valueLabel")->text(), QStringLiteral("12.34"));
        QCOMPARE(rig.text<QLabel>("unitLabel")->text(), QStringLiteral("V"));
        QCOMPARE(rig.text<QLabel>("titleLabel")->text(), QStringLiteral("Current"));

        // Every input slot is ignored.
        const int sliderBefore = rig.slider()->value();
        const QMetaObject *mo = c->metaObject();
        // Starting at methodOffset() leaves out inherited slots such as deleteLater(), which would
        // destroy the controller under test.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Slot)
                continue;
            const QByteArray name = m.name();
            // The name prefixes pick the slots that stand for operator input. New slots named this
            // way are covered without touching the test.
            if (!name.startsWith("on_") && !name.startsWith("send"))
                continue;
            // The slots with one parameter that pass the name filter take an int, such as a slider
            // position; 7 is an arbitrary one.
            if (m.parameterCount() == 1)
                QVERIFY(m.invoke(c, Q_ARG(int, 7)));
            else
                QVERIFY(m.invoke(c));
        }
        // The big form still exists for a parameter that only measures, so its widgets can be
        // operated too. They must neither send nor move the slider.
        QTest::mouseClick(rig.big<QPushButton>("plusButton"), Qt::LeftButton);
        rig.typeAndEnter(rig.line(), QStringLiteral("5"));
        QVERIFY(rig.answers.requests.isEmpty());
        QCOMPARE(rig.slider()->value(), sliderBefore);
    }

    void hiddenMeasuredValue()
    {
        Rig::Options o = options();
        o.withReal = false;
        Rig rig(o);
        QVERIFY(!rig.controller->hasRealValue());
        QLabel *setValue = rig.big<QLabel>("setValueLabel");
        QLabel *compactReal = rig.compact<QLabel>("realValueUnitCompactLabel");
        // The state is seen in the text colour: rgb(17, 17, 17) while the measured value is
        // hidden, and for the set label rgb(180, 180, 180) once it is shown.
        QCOMPARE(setValue->styleSheet(), QStringLiteral("color: rgb(17, 17, 17);"));
        QCOMPARE(compactReal->styleSheet(), QStringLiteral("color: rgb(17, 17, 17);"));
        QCOMPARE(rig.big<QLabel>("typeLabel")->text(), QStringLiteral("Set"));

        rig.read(0, 1000, 250);
        // The headline value is the set-point.
        QCOMPARE(rig.big<QLabel>("currValueUnitLabel")->text(), QStringLiteral("25.0mA"));
        QProgressBar *bar = rig.big<QProgressBar>("measuredValueBar");
        QCOMPARE(bar->value(), bar->minimum());

        // The state can be switched both ways at run time, although this controller has no
        // measured register. The set-point text that was read earlier reappears without a new
        // reading.
        rig.controller->hideRealValue(false);
        QCOMPARE(setValue->styleSheet(), QStringLiteral("color: rgb(180, 180, 180);"));
        QCOMPARE(rig.big<QLabel>("typeLabel")->text(), QStringLiteral("Real"));
        QCOMPARE(setValue->text(), QStringLiteral("set=25.0mA"));
        QVERIFY(bar->styleSheet().contains(QStringLiteral("rgb(254, 26, 6)")));
        rig.controller->hideRealValue(true);
        QCOMPARE(rig.big<QLabel>("typeLabel")->text(), QStringLiteral("Set"));
        QCOMPARE(bar->value(), bar->minimum());
    }

    void pinAndEnableState()
    {
        Rig rig(options());
        QPushButton *pin = rig.big<QPushButton>("pinButton");
        QTest::mouseClick(pin, Qt::LeftButton);
        QVERIFY(rig.controller->isPinned());
        QVERIFY(pin->isChecked());
        QTest::mouseClick(pin, Qt::LeftButton);
        QVERIFY(!rig.controller->isPinned());
        QVERIFY(!pin->isChecked());

        rig.controller->setEnableState(false);
        // Everything that could change the set-point is disabled in both forms. The pin only
        // concerns the display, so it stays usable.
        for (QWidget *w : QList<QWidget *>{rig.slider(), rig.line(), rig.compactLine(),
                                           rig.big<QPushButton>("minusButton"), rig.big<QPushButton>("plusButton"),
                                           rig.compact<QPushButton>("minusCompactButton"),
                                           rig.compact<QPushButton>("plusCompactButton")})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(pin->isEnabled());
        rig.controller->setEnableState(true);
        QVERIFY(rig.slider()->isEnabled());
        QVERIFY(rig.compactLine()->isEnabled());
    }

    void commaLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("ru_RU") << QLocale(QLocale::Russian, QLocale::Russia);
    }
    void commaLocale()
    {
        QFETCH(QLocale, locale);
        useLocale(locale);
        Rig rig(options());
        // Raw 65525 is 6552.5, large enough to need a group separator as well as a decimal comma,
        // and close to the top of the 16-bit range.
        rig.read(0, 65525, 65525); // 0 .. 6552.5
        const QString expected = locale.toString(6552.5, 'f', 1);
        QVERIFY(expected.contains(locale.groupSeparator()));
        QVERIFY(expected.endsWith(QStringLiteral(",5")));
        QCOMPARE(rig.line()->text(), expected);
        QCOMPARE(rig.big<QLabel>("maxLabel")->text(), QStringLiteral("max=") + expected + QStringLiteral("mA"));

        // The compact field at the maximum, with its group separator, reads
        // back as the maximum: "+" does not move the slider.
        QTest::mouseClick(rig.compact<QPushButton>("plusCompactButton"), Qt::LeftButton);
        // The press on "+" at the maximum leaves the position at 65525 and writes it unchanged,
        // which is the first request, fff5.
        QCOMPARE(rig.slider()->value(), 65525);

        rig.typeAndEnter(rig.line(), QStringLiteral("12,5"));
        rig.typeAndEnter(rig.compactLine(), QStringLiteral("0,1"));
        // The comma is the decimal sign here: "12,5" is raw 125, 007d, and "0,1" is raw 1.
        QCOMPARE(rig.writes(), (QStringList{QStringLiteral("P0A1A fff5"), QStringLiteral("P0A1A 007d"), QStringLiteral("P0A1A 0001")}));
        // The last entry was made in the compact field; the big field has taken it over, in the
        // same locale.
        QCOMPARE(rig.line()->text(), QStringLiteral("0,1"));
    }

    void awkwardDividers_data()
    {
        QTest::addColumn<double>("divider");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("shown");
        // The text is 25 divided by the divider. Decimals are those needed for one raw step: 1/5
        // is 0.2, so one decimal, 1/100 needs two, and dividers of 1 or less need none.
        QTest::newRow("1") << 1.0 << 0 << "25";
        QTest::newRow("5") << 5.0 << 1 << "5.0";
        QTest::newRow("100") << 100.0 << 2 << "0.25";
        QTest::newRow("0.5") << 0.5 << 0 << "50";
        QTest::newRow("0.1") << 0.1 << 0 << "250";
        QTest::newRow("0.001") << 0.001 << 0 << "25,000";
        QTest::newRow("negative") << -5.0 << 0 << "-5";
    }
    void awkwardDividers()
    {
        QFETCH(double, divider);
        QFETCH(int, decimals);
        QFETCH(QString, shown);

        Rig rig(options(divider));
        rig.report(rig.value, 25);
        // No limits have been read, yet the field shows the full value: 25 / 0.001 is 25,000, far
        // outside the slider's starting range of 1 to 100. The range bounds the slider, not the
        // text.
        QCOMPARE(rig.compactLine()->text(), shown);
        auto *validator = qobject_cast<const QDoubleValidator *>(rig.line()->validator());
        QCOMPARE(validator->decimals(), decimals);
    }

    void zeroDividerShowsADashAndWritesNothing()
    {
        // A divider of 0 gives no usable value for any raw reading, so each text shows a dash
        // where the number would be.
        Rig rig(options(0.0));
        rig.read(0, 1000, 250);
        rig.report(rig.real, 3);
        const QString dash(QChar(0x2014));
        QCOMPARE(rig.line()->text(), dash);
        QCOMPARE(rig.compactLine()->text(), dash);
        QCOMPARE(rig.big<QLabel>("maxLabel")->text(), QStringLiteral("max=") + dash + QStringLiteral("mA"));
        QCOMPARE(rig.big<QLabel>("currValueUnitLabel")->text(), dash + QStringLiteral("mA"));
        QCOMPARE(rig.text<QLabel>("valueLabel")->text(), dash);

        // Every way to send is tried: steps in both forms, typed values in both fields, and a drag
        // of the slider. None may lead to a request, since no raw value can be worked out.
        QTest::mouseClick(rig.big<QPushButton>("plusButton"), Qt::LeftButton);
        QTest::mouseClick(rig.big<QPushButton>("minusButton"), Qt::LeftButton);
        QTest::mouseClick(rig.compact<QPushButton>("plusCompactButton"), Qt::LeftButton);
        rig.typeAndEnter(rig.line(), QStringLiteral("5"));
        rig.typeAndEnter(rig.compactLine(), QStringLiteral("5"));
        rig.slider()->setSliderDown(true);
        rig.slider()->setSliderPosition(10);
        rig.slider()->setSliderDown(false);
        QVERIFY(rig.answers.requests.isEmpty());
    }

    void limitThroughAZeroDividerRefusesTypedValues_data()
    {
        QTest::addColumn<int>("maxRaw");
        QTest::addColumn<QString>("typed");
        // NaN compares false with everything, so a plain "above the maximum" check would let 30
        // through. An infinite maximum would likewise allow 1e9 or 5. The limit itself has to be
        // checked for being finite.
        QTest::newRow("0/0 is NaN") << 0 << "30";
        QTest::newRow("1/0 is infinite, huge entry") << 1 << "1e9";
        QTest::newRow("1/0 is infinite, small entry") << 1 << "5";
    }
    void limitThroughAZeroDividerRefusesTypedValues()
    {
        // The set-point register is sound, the maximum is read through a
        // divider of 0: no clamping is possible, so nothing is sent.
        QFETCH(int, maxRaw);
        QFETCH(QString, typed);
        // Built without a Rig because here only the maximum has a divider of 0; the registers of a
        // Rig share one.
        Command min(QStringLiteral("0A18"), QStringLiteral("mA"), 10.0, 1, false);
        Command badMax(QStringLiteral("0A19"), QStringLiteral("mA"), 0.0, 1, false);
        Command value(QStringLiteral("0A1A"), QStringLiteral("mA"), 10.0, 1, false);
        ParameterController c(QStringLiteral("Current"), &min, &badMax, &value, nullptr);
        Answers answers;
        answers.attach(c, &min, &badMax, &value);
        report(c, min, 0);
        report(c, badMax, maxRaw);
        report(c, value, 250);
        auto *line = c.getBigWidget()->findChild<QLineEdit *>(QStringLiteral("currValueLine"));
        // The form is not shown and the field has no focus, so the text is set directly and the
        // slot for Enter is called by name.
        line->setText(typed);
        QVERIFY(QMetaObject::invokeMethod(&c, "on_currValueLine_returnPressed"));
        QVERIFY(answers.requests.isEmpty());
        QVERIFY(line->styleSheet().contains(redBackground));
        // In a field without the focus the red goes away by itself after a while and the board's
        // 25.0 returns. The wait runs the event loop, which that change needs.
        QTRY_VERIFY_WITH_TIMEOUT(line->styleSheet().contains(normalBackground), TestSupport::eventWaitMs);
        QCOMPARE(line->text(), QStringLiteral("25.0"));
        // Steps still work: they move within the slider's own range.
        QVERIFY(QMetaObject::invokeMethod(&c, "on_plusButton_released"));
        QCOMPARE(answers.requests.size(), 1);
    }

    void missingFormsAreNeverTouched()
    {
        // Unregisters the compiled-in resources, so the .ui files cannot be opened and the
        // controller is left without forms. They have to be registered again at the end, as the
        // following tests build forms.
        Q_CLEANUP_RESOURCE(lumatic);
        QVERIFY(!QFile::exists(QStringLiteral(":/forms/parambigwidget.ui")));
        {
            // The inner block makes sure that the controller is destroyed while the resources are
            // still away, so its destructor is tested without forms too.
            Command min(QStringLiteral("0A18"), QStringLiteral("mA"), 10.0, 1, false);
            Command max(QStringLiteral("0A19"), QStringLiteral("mA"), 10.0, 1, false);
            Command value(QStringLiteral("0A1A"), QStringLiteral("mA"), 10.0, 1, false);
            Command real(QStringLiteral("0A1B"), QStringLiteral("mA"), 10.0, 1, false);
            ParameterController c(QStringLiteral("Current"), &min, &max, &value, &real);
            Answers answers;
            answers.attach(c, &min, &max, &value);
            QVERIFY(!c.getBigWidget());
            QVERIFY(!c.getCompactWidget());
            QVERIFY(!c.getTextWidget());
            // A form that could not be loaded must not leave a half-built widget behind as a
            // child.
            QVERIFY(c.findChildren<QWidget *>().isEmpty());

            // Readings, display switches and enabling all work on widgets, so each of them has to
            // cope with a null form.
            report(c, min, 0);
            report(c, max, 1000);
            report(c, value, 250);
            report(c, real, 240);
            c.hideRealValue(true);
            c.hideRealValue(false);
            c.setEnableState(false);
            const QMetaObject *mo = c.metaObject();
            // Here every slot the class declares is called, not only those for input. The argument
            // is chosen by parameter type, an int or else a bool.
            for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
                const QMetaMethod m = mo->method(i);
                if (m.methodType() != QMetaMethod::Slot)
                    continue;
                if (m.parameterCount() == 1 && m.parameterType(0) == QMetaType::Int)
                    QVERIFY(m.invoke(&c, Q_ARG(int, 7)));
                else if (m.parameterCount() == 1)
                    QVERIFY(m.invoke(&c, Q_ARG(bool, true)));
                else
                    QVERIFY(m.invoke(&c));
            }
            // No entry field, no slider: nothing to send. The pin still toggles.
            QVERIFY(answers.requests.isEmpty());
            // The loop calls each slot once, so the pin has been toggled one time, from off to on.
            // The state is kept in the controller, not in the button.
            QVERIFY(c.isPinned());
        }
        Q_INIT_RESOURCE(lumatic);
        QVERIFY(QFile::exists(QStringLiteral(":/forms/parambigwidget.ui")));
    }

    void deletedFormIsNeverTouched()
    {
        Rig rig(options());
        rig.read(0, 1000, 250);
        QLineEdit *compactLine = rig.compactLine();
        // From here on rig.slider(), rig.line() and other lookups through big() must not be used,
        // because the form they search is gone. The controller has to notice the deletion itself,
        // and its getter now gives null.
        delete rig.controller->getBigWidget();
        QVERIFY(!rig.controller->getBigWidget());
        // New readings still have to reach the compact form: the maximum 900 becomes 90.0 and the
        // measured 200 becomes 20.0.
        rig.read(0, 900, 300);
        rig.report(rig.real, 200);
        rig.controller->hideRealValue(false);
        rig.controller->setEnableState(true);
        QCOMPARE(rig.compact<QLabel>("maxCompactLabel")->text(), QStringLiteral("max=90.0mA"));
        QCOMPARE(rig.compact<QLabel>("realValueUnitCompactLabel")->text(), QStringLiteral("real=20.0mA"));
        // Typing in the compact field still writes; stepping needs the slider
        // that lived in the deleted form.
        rig.typeAndEnter(compactLine, QStringLiteral("50"));
        QCOMPARE(rig.writes(), QStringList{QStringLiteral("P0A1A 01f4")});
        QTest::mouseClick(rig.compact<QPushButton>("plusCompactButton"), Qt::LeftButton);
        // The count stays at the one typed write, 50 as raw 500, 01f4; the press on "+" added
        // none.
        QCOMPARE(rig.writes().size(), 1);
    }
};

namespace {

// Renders a big, a compact and two text forms with values, for the
// documentation: tst_parametercontroller --screenshot <file.png>
int renderScreenshot(const QString &path)
{
    // init() does not run on this path, so the locale and the font are set up here, before the
    // forms are built.
    useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QFontDatabase::addApplicationFont(QStringLiteral(":/font/ShareTechMono.ttf"));
    QApplication::setFont(appFont);

    // The registers are declared before the controllers, which keep pointers to them, and so are
    // destroyed after them.
    Command min(QStringLiteral("0A18"), QStringLiteral("mA"), 10.0, 1, false), max(QStringLiteral("0A19"), QStringLiteral("mA"), 10.0, 1, false);
    Command value(QStringLiteral("0A1A"), QStringLiteral("mA"), 10.0, 1, false), real(QStringLiteral("0A1B"), QStringLiteral("mA"), 10.0, 1, false);
    Command tMin(QStringLiteral("0B18"), QStringLiteral("\u00b0"), 100.0, 1, true), tMax(QStringLiteral("0B19"), QStringLiteral("\u00b0"), 100.0, 1, true);
    Command tValue(QStringLiteral("0B1A"), QStringLiteral("\u00b0"), 100.0, 1, true), tReal(QStringLiteral("0B1B"), QStringLiteral("\u00b0"), 100.0, 1, true);
    Command voltage(QStringLiteral("0C1B"), QStringLiteral("V"), 100.0, 1, false), power(QStringLiteral("0D1B"), QStringLiteral("W"), 1000.0, 1, false);

    ParameterController current(QStringLiteral("Current"), &min, &max, &value, &real);
    ParameterController temperature(QStringLiteral("Temperature"), &tMin, &tMax, &tValue, &tReal);
    // Null for both limits and the set-point makes these measure only; just their text forms are
    // used.
    ParameterController volts(QStringLiteral("Voltage"), nullptr, nullptr, nullptr, &voltage);
    ParameterController watts(QStringLiteral("Power"), nullptr, nullptr, nullptr, &power);

    // Each limit pair precedes its set-point, so the sliders have their range in time. The
    // readings stand for 125.0 of 250.0 mA, 25.30 in 15.00 to 35.00 degrees, 1.87 V and 1.462 W.
    report(current, min, 0);
    report(current, max, 2500);
    report(current, value, 1250);
    report(current, real, 1184);
    report(temperature, tMin, 1500);
    report(temperature, tMax, 3500);
    report(temperature, tValue, 2530);
    report(temperature, tReal, 2512);
    report(volts, voltage, 187);
    report(watts, power, 1462);

    // Declared after the controllers, so the window goes first and deletes the forms it took over;
    // the controllers then find them gone, the case deletedFormIsNeverTouched() covers.
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: rgb(51, 51, 51);"));
    window.setFont(appFont);
    auto *grid = new QGridLayout(&window);
    // The big form fills the left column over three rows, while the compact form and the two texts
    // share the right one.
    grid->addWidget(current.getBigWidget(), 0, 0, 3, 1);
    grid->addWidget(temperature.getCompactWidget(), 0, 1);
    auto *texts = new QVBoxLayout;
    texts->addWidget(volts.getTextWidget());
    texts->addWidget(watts.getTextWidget());
    grid->addLayout(texts, 1, 1);
    // The empty third row takes up the spare height, so the forms on the right stay together at
    // the top.
    grid->setRowStretch(2, 1);
    window.show();
    // Gives the window time to be laid out and painted before it is captured.
    QTest::qWait(50);
    QApplication::processEvents();
    // Saving fails if the path cannot be written or its suffix names no known image format; the
    // exit code then tells a calling script.
    if (!window.grab().save(path)) {
        qWarning("cannot write %s", qPrintable(path));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The option is looked for before Qt Test sees the arguments, because Qt Test would reject an
    // option it does not know. Without a file name after it, the picture goes to
    // parameter-forms.png in the working directory.
    const QStringList args = QCoreApplication::arguments();
    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0)
        return renderScreenshot(args.value(shot + 1, QStringLiteral("parameter-forms.png")));
    // Created after the QApplication, which the widgets in the tests need. The value returned by
    // qExec() becomes the exit code and is zero when no test failed.
    tst_ParameterController tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_parametercontroller.moc"

/*
 * Shows one parameter in three forms (big, compact, text) and turns the operator's input into
 * set-point signals. Readings enter through takeReading, which stores them by register code and
 * refreshes what depends on them. The set-point runs through the slider: a new position reaches
 * the entry fields and labels by way of valueChanged, which only shows and never sends. Steps and
 * drags leave as setPointStepped, typed numbers as setPointTyped, whose answer is expected in
 * setPointAnswered while the signal is still being delivered. Widgets are held by guarded
 * pointers, so a form that failed to load is skipped.
 */
#include "controls/parametercontroller.h"

#include "config/command.h"
#include "controls/theme.h"
#include "controls/themesheets.h"

#include <QBoxLayout>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <utility>

namespace {
using namespace std::chrono_literals;

// How long a clamped entry stays red before the fields show the board's value.
constexpr auto redFlashTime = 1000ms;

const QString bigFormPath = QStringLiteral(":/forms/parambigwidget.ui");
const QString compactFormPath = QStringLiteral(":/forms/paramcompactwidget.ui");
const QString textFormPath = QStringLiteral(":/forms/paramtextwidget.ui");

QString themeStyle(const char *name)
{
    return Theme::styleSheet(QLatin1String(name));
}

// The named children of a loaded form, gathered in one pass over the form
// when it is loaded; the controller keeps what it binds from them.
class FormChildren
{
public:
    explicit FormChildren(const QWidget *form)
    {
        const QList<QWidget *> all = form->findChildren<QWidget *>();
        for (QWidget *child : all) {
            // When two children share a name, the first one found keeps it; later ones cannot be
            // bound.
            if (!byName.contains(child->objectName()))
                byName.insert(child->objectName(), child);
        }
    }

    // A child of another class than the form says stays unbound (null).
    template<typename W>
    void bind(QPointer<W> &target, const char *name) const
    {
        // A name the form does not have gives null from the hash, and the cast leaves it null, so
        // a missing child ends up unbound just like one of the wrong class.
        target = qobject_cast<W *>(byName.value(QLatin1String(name)));
    }

private:
    // Plain pointers, valid only while the form lives: the constructor uses the map straight after
    // loading and then drops it.
    QHash<QString, QWidget *> byName;
};

// One decimal per power of ten of the divider. A divider of 0 or below, or
// one under ~0.32, would give no count or a negative one: those show whole
// numbers.
int decimalsFor(const Command *command)
{
    if (!command)
        return 0;
    // A divider of 10 gives 1 and one of 100 gives 2; 20 gives about 1.3 and so 1. For 0 the
    // logarithm is minus infinity and for a negative divider it is NaN, both caught by the next
    // test, while 0.1 gives -1, which qMax lifts to 0.
    const double digits = std::log10(command->getDivider());
    if (!std::isfinite(digits))
        return 0;
    return qMax(0, roundHalfUp(digits));
}

// Calls f with the plain pointer if the widget still exists, else does nothing. f runs before this
// returns, so the lambdas passed in may capture local variables by reference.
template<typename W, typename F>
void ifAlive(const QPointer<W> &widget, F &&f)
{
    if (widget)
        f(widget.data());
}
} // namespace

ParameterController::ParameterController(QString title, Command *min, Command *max, Command *value,
                                         Command *real, QWidget *parent)
    : QWidget(parent)
    , realCommand(real)
    , valueCommand(value)
    , minCommand(min)
    , maxCommand(max)
{
    // The description is read in the scale the panel shows.
    for (const Command *command : {realCommand, valueCommand, minCommand, maxCommand}) {
        // The first temperature command decides, in the order real, set value, minimum, maximum;
        // the rest are not asked.
        if (command && command->isTemperature()) {
            temperatureSymbol = command->getTempSymbol();
            break;
        }
    }
    // scale() is worked out from this symbol, so it must hold one even for a parameter without
    // temperatures.
    if (temperatureSymbol.isEmpty())
        temperatureSymbol = Units::symbolOf(TemperatureScale::Celsius);
    bigWidget = loadForm(bigFormPath);
    // If the form did not load, its pointers stay null and the code below passes over them.
    if (bigWidget) {
        const FormChildren children(bigWidget);
        children.bind(titleLabel, "titleLabel");
        children.bind(minLabel, "minLabel");
        children.bind(maxLabel, "maxLabel");
        children.bind(setValueLabel, "setValueLabel");
        children.bind(typeLabel, "typeLabel");
        children.bind(currValueUnitLabel, "currValueUnitLabel");
        children.bind(minUnitProgressLabel, "minUnitProgressLabel");
        children.bind(maxUnitProgressLabel, "maxUnitProgressLabel");
        children.bind(currValueLine, "currValueLine");
        children.bind(measuredValueBar, "measuredValueBar");
        children.bind(valueSlider, "valueSlider");
        children.bind(minusButton, "minusButton");
        children.bind(plusButton, "plusButton");
        children.bind(pinButton, "pinButton");
        bigWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    }
    // Has to follow the binding above, since the button is built inside the entry field and a null
    // field gives no button. The button gets no object name, so connectSlotsByName cannot find it
    // and the click is connected by hand.
    setButton = addSetButton(currValueLine);
    if (setButton)
        connect(setButton, &QPushButton::clicked, this, &ParameterController::sendValueSlot);

    compactWidget = loadForm(compactFormPath);
    if (compactWidget) {
        const FormChildren children(compactWidget);
        children.bind(currValueCompactLine, "currValueCompactLine");
        children.bind(minCompactLabel, "minCompactLabel");
        children.bind(maxCompactLabel, "maxCompactLabel");
        children.bind(realValueUnitCompactLabel, "realValueUnitCompactLabel");
        children.bind(titleCompactLabel, "titleCompactLabel");
        children.bind(minusCompactButton, "minusCompactButton");
        children.bind(plusCompactButton, "plusCompactButton");
        compactWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    }
    setCompactButton = addSetButton(currValueCompactLine);
    if (setCompactButton)
        connect(setCompactButton, &QPushButton::clicked, this, &ParameterController::sendValueCompactSlot);

    rampLabel = addRampLabel(bigWidget);
    rampCompactLabel = addRampLabel(compactWidget);

    textWidget = loadForm(textFormPath);
    if (textWidget) {
        const FormChildren children(textWidget);
        // The text form uses the name "titleLabel" as the big form does; each form has its own
        // FormChildren, so the two do not get mixed up.
        children.bind(textTitleLabel, "titleLabel");
        children.bind(valueLabel, "valueLabel");
        children.bind(unitLabel, "unitLabel");
    }

    // The decimals must be known before the validator is set up and before setEditLineDefaultState
    // writes the first numbers at the end of the constructor.
    realDecimals = decimalsFor(realCommand);
    valueDecimals = decimalsFor(valueCommand);
    validator.setDecimals(valueDecimals);
    // Both entry fields share the controller's one validator. setValidator does not take
    // ownership, so the validator has to live as long as the fields use it.
    ifAlive(currValueLine, [this](QLineEdit *l) { l->setValidator(&validator); });
    ifAlive(currValueCompactLine, [this](QLineEdit *l) { l->setValidator(&validator); });

    // The parameter hides the member of the same name and is empty after the move, hence
    // this->title from here on.
    this->title = std::move(title);
    for (const QPointer<QLabel> &label : {titleLabel, titleCompactLabel, textTitleLabel})
        ifAlive(label, [this](QLabel *l) { l->setText(this->title); });
    // A title longer than its form elides, with the whole of it as the tip,
    // rather than being cut or widening the form past its design.
    for (const QPointer<QLabel> &label : {titleLabel, titleCompactLabel})
        ifAlive(label, [this](QLabel *l) {
            l->setToolTip(this->title);
            // With the Ignored policy the layout disregards the text's own width, so only this
            // minimum, two letters wide, keeps the label from shrinking to nothing. The event
            // filter installed below shortens the text to the width it is given.
            l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("MM")));
            l->setSizePolicy(QSizePolicy::Ignored, l->sizePolicy().verticalPolicy());
            l->installEventFilter(this);
        });
    // Needs the title and both "set" buttons, so it cannot move further up.
    nameForScreenReaders();
    for (const QPointer<QLineEdit> &line : {currValueLine, currValueCompactLine})
        ifAlive(line, [this](QLineEdit *l) { l->installEventFilter(this); });
    // The keys step the set-point as "+" and "-" do.
    ifAlive(valueSlider, [this](QSlider *w) { w->installEventFilter(this); });
    updateUnitLabel();
    hideRealValue(realCommand == nullptr);
    // Puts the initial contents of valueRead into the fields and the slider until the first
    // reading comes.
    setEditLineDefaultState();

    // Connects the on_<name>_<signal> slots to children of this object, so the forms must still be
    // below it: this has to run before the panel takes them into its layouts. It also comes after
    // the slider was placed above, so that those moves do not reach on_valueSlider_valueChanged.
    QMetaObject::connectSlotsByName(this);

    pinned = false;
    sliderPressed = false;
}

ParameterController::~ParameterController()
{
    // The panel may have moved the forms into its own layouts; they are
    // still ours to delete.
    delete bigWidget.data();
    // A form destroyed earlier, say along with the panel, has turned its guarded pointer to null,
    // and deleting null does nothing.
    delete compactWidget.data();
    delete textWidget.data();
}

// Loads a form from the resources and gives it the theme's sheets: ":/forms/parambigwidget.ui"
// looks them up under "parambigwidget". Returns null, with a note in the debug output, when the
// resource cannot be opened or is no usable form.
QWidget *ParameterController::loadForm(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "ParameterController" << "cannot open form" << resource;
        return nullptr;
    }
    // The form becomes a child of this controller, which connectSlotsByName depends on to find the
    // form's widgets.
    QWidget *form = loader.load(&file, this);
    file.close();
    if (!form) {
        qDebug() << "ParameterController" << "cannot load form" << resource << loader.errorString();
        return nullptr;
    }
    // The theme's sheets for this form are named after its file.
    Theme::applyFormStyleSheets(form, QFileInfo(resource).baseName());
    return form;
}

// Builds the "set" button for one entry field. It starts hidden and appears when the operator
// types; showSliderValue, restoreEntry and an accepted entry hide it again.
QPushButton *ParameterController::addSetButton(QLineEdit *line)
{
    if (!line)
        return nullptr;
    // The button sits inside the right end of the entry field and belongs to it.
    auto *button = new QPushButton(QStringLiteral("set"), line);
    button->setCheckable(true);
    button->setFont(appFont);
    button->setStyleSheet(themeStyle("setButton"));
    // A child takes over its parent's cursor, which in a line edit is the text beam.
    button->setCursor(Qt::ArrowCursor);
    button->hide();
    // A layout on the field itself keeps the button at the right end whatever width the field
    // gets.
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(2, 2, 4, 2);
    layout->addWidget(button, 0, Qt::AlignRight);
    return button;
}

// Null if the form could not be loaded or has been deleted since; the same goes for the other two
// forms.
QWidget *ParameterController::getBigWidget() const
{
    return bigWidget;
}

QWidget *ParameterController::getCompactWidget() const
{
    return compactWidget;
}

QWidget *ParameterController::getTextWidget() const
{
    return textWidget;
}

bool ParameterController::isMeasurementOnly() const
{
    return realCommand && !valueCommand;
}

bool ParameterController::hasRealValue() const
{
    return realCommand != nullptr;
}

bool ParameterController::isPinned() const
{
    return pinned;
}

// Hands a reading to every role whose command has its code. The tests are not exclusive, because
// one register may serve several roles. The limits go before the values, so that a set-point is
// placed in a slider range that is already up to date.
void ParameterController::takeReading(const Reading &reading)
{
    const auto take = [&reading](Command *command, RegisterValue &read) {
        if (!command || command->getCode() != reading.code)
            return false;
        read.read = true;
        read.value = reading.value;
        // The raw word of a signed register is read as two's complement: FFF6 hex becomes -10,
        // while an unsigned register gives 65526.
        read.number = command->isSigned() ? int(qint16(reading.raw)) : int(reading.raw);
        return true;
    };
    if (take(minCommand, minRead))
        setMin();
    if (take(maxCommand, maxRead))
        setMax();
    if (take(valueCommand, valueRead))
        setSentValue();
    if (take(realCommand, realRead))
        setRealValue();
}

// Changes the unit of everything shown from the stored readings. The limits are redone first,
// because the slider clamps to its range and would hold a converted set-point to the limits of the
// old scale. Parts that are not temperatures are left alone.
void ParameterController::setTemperatureSymbol(const QString &symbol)
{
    if (symbol == temperatureSymbol)
        return;
    temperatureSymbol = symbol;
    // The temperatures shown again in the new unit, without a new reading.
    const auto isTemperature = [](const Command *command) { return command && command->isTemperature(); };
    if (isTemperature(minCommand))
        setMin();
    if (isTemperature(maxCommand))
        setMax();
    if (isTemperature(valueCommand))
        setSentValue();
    if (isTemperature(realCommand))
        setRealValue();
    // The ramp's target is kept unconverted and turned into the shown scale by rampText, so
    // building the text again is enough.
    if (isTemperature(valueCommand))
        showRampText();
}

// Returns null when the form is missing, has no group box called "groupBox", or that box has no
// box layout; the ramp is then simply not shown on that form.
QLabel *ParameterController::addRampLabel(QWidget *form)
{
    // Below the limits and the values in the form's box; shown only while a
    // ramp runs, so that a panel without ramps keeps its size.
    auto *box = form ? form->findChild<QGroupBox *>(QStringLiteral("groupBox")) : nullptr;
    auto *layout = box ? qobject_cast<QBoxLayout *>(box->layout()) : nullptr;
    if (!layout)
        return nullptr;
    auto *label = new QLabel(box);
    label->setObjectName(form == bigWidget ? QStringLiteral("rampLabel") : QStringLiteral("rampCompactLabel"));
    label->setStyleSheet(QStringLiteral("color: rgb(255, 200, 0);"));
    label->setWordWrap(true);
    label->hide();
    layout->addWidget(label);
    return label;
}

// The target is given in the scale of the readings, not the shown one: rampText converts it.
void ParameterController::showRamp(double target)
{
    rampTarget = target;
    showRampText();
}

void ParameterController::clearRamp()
{
    // NaN stands for no ramp. rampText tests for a finite target and returns an empty text, which
    // makes showRampText hide both labels.
    rampTarget = std::numeric_limits<double>::quiet_NaN();
    showRampText();
}

QString ParameterController::rampText() const
{
    if (!valueCommand || !std::isfinite(rampTarget))
        return QString();
    const double shown = Units::shown(rampTarget, valueCommand->isTemperature(), scale());
    // The number of decimals depends on the scale too, so it is worked out here and not taken from
    // valueDecimals directly.
    return tr("ramping to %1").arg(numberText(shown, Units::shownDecimals(valueDecimals, valueCommand->isTemperature(),
                                                                        scale()))
                                   + unitOf(valueCommand));
}

void ParameterController::showRampText()
{
    const QString text = rampText();
    for (const QPointer<QLabel> &label : {rampLabel, rampCompactLabel})
        ifAlive(label, [&text](QLabel *l) {
            l->setText(text);
            l->setVisible(!text.isEmpty());
        });
}

// Worked out from the symbol at each call, which leaves temperatureSymbol as the one thing to
// change when the unit changes.
TemperatureScale ParameterController::scale() const
{
    return Units::scaleOf(temperatureSymbol);
}

// The reading as a number in the shown scale. The command must not be null; the callers test it
// first. The same holds for shownPosition, which gives the matching whole slider position.
double ParameterController::shownValue(const Command *command, const RegisterValue &read) const
{
    return Units::shown(read.value, command->isTemperature(), scale());
}

int ParameterController::shownPosition(Command *command, const RegisterValue &read) const
{
    return Units::position(read.value, read.number, command->getDivider(), command->isTemperature(), scale());
}

QString ParameterController::unitOf(const Command *command) const
{
    return Units::shownUnit(command->descriptionUnit(), command->isTemperature(), temperatureSymbol);
}

QString ParameterController::numberText(double x, int decimals) const
{
    if (!std::isfinite(x))
        return QString(QChar(0x2014));
    return systemLocale.toString(x, 'f', decimals);
}

double ParameterController::readNumber(const QLineEdit *line) const
{
    // A text that does not read as a number counts as 0 (then clamped).
    return line ? systemLocale.toDouble(line->text()) : 0.0;
}

// The set value's unit comes first; the measured one is used only for a parameter without a set
// value.
void ParameterController::updateUnitLabel()
{
    Command *command = valueCommand ? valueCommand : realCommand;
    if (command)
        ifAlive(unitLabel, [this, command](QLabel *l) { l->setText(unitOf(command)); });
}

void ParameterController::applyMeasuredBarStyle()
{
    // Runs for every measured value: a sheet set again would re-polish the
    // bar although its look stays the same.
    ifAlive(measuredValueBar, [](QProgressBar *b) {
        const QString sheet = themeStyle("measuredBar");
        if (b->styleSheet() != sheet)
            b->setStyleSheet(sheet);
    });
}

// Chooses between two layouts of the big form. Without a measured value, currValueUnitLabel
// carries the set-point and the bar rests at its minimum; with one, that label carries the
// measurement and the set-point moves to the "set=" line. showSliderValue and setValueAge go by
// realValueHidden to find the right label.
void ParameterController::hideRealValue(bool state)
{
    realValueHidden = state;
    if (state) {
        ifAlive(setValueLabel, [](QLabel *l) { l->setStyleSheet(themeStyle("hiddenLabel")); });
        ifAlive(realValueUnitCompactLabel, [](QLabel *l) {
            l->setStyleSheet(themeStyle("hiddenLabel"));
            // A hidden line keeps its space: it holds text in the box's colour.
            if (l->text().isEmpty())
                l->setText(QStringLiteral("real="));
        });
        ifAlive(typeLabel, [](QLabel *l) { l->setText(tr("Set")); });
        ifAlive(measuredValueBar, [](QProgressBar *b) { b->setValue(b->minimum()); });
    } else {
        ifAlive(setValueLabel, [](QLabel *l) { l->setStyleSheet(themeStyle("shownLabel")); });
        ifAlive(realValueUnitCompactLabel, [](QLabel *l) { l->setStyleSheet(themeStyle("shownLabel")); });
        ifAlive(typeLabel, [](QLabel *l) { l->setText(tr("Real")); });
        applyMeasuredBarStyle();
    }
    // Shown or not, the "set=" line holds the set-point (hidden, it keeps
    // its space in the box's colour).
    Command *command = valueCommand ? valueCommand : realCommand;
    const int decimals = valueCommand ? valueDecimals : realDecimals;
    if (command && valueSlider && setValueLabel) {
        // The slider counts in raw steps: position 2550 with a divider of 100 and two decimals
        // reads "set=25.50" plus the unit.
        setValueLabel->setText(QStringLiteral("set=")
                               + numberText(valueSlider->value() / command->getDivider(), decimals)
                               + unitOf(command));
    }
    updateUnitLabel();
}

// The "set" buttons are children of the entry fields and so are disabled along with them. The pin
// button is not touched and works in either state.
void ParameterController::setEnableState(bool state)
{
    ifAlive(valueSlider, [state](QWidget *w) { w->setEnabled(state); });
    ifAlive(minusButton, [state](QWidget *w) { w->setEnabled(state); });
    ifAlive(plusButton, [state](QWidget *w) { w->setEnabled(state); });
    ifAlive(currValueLine, [state](QWidget *w) { w->setEnabled(state); });
    ifAlive(minusCompactButton, [state](QWidget *w) { w->setEnabled(state); });
    ifAlive(plusCompactButton, [state](QWidget *w) { w->setEnabled(state); });
    ifAlive(currValueCompactLine, [state](QWidget *w) { w->setEnabled(state); });
}

// Dims the widgets that show the register with this code, or restores them, and gives them the
// tip. The widgets are gathered first, by the same rules that decide where each value is written.
void ParameterController::setValueAge(const QString &code, bool stale, const QString &tip)
{
    const auto is = [&code](const Command *command) { return command && command->getCode() == code; };
    QList<QWidget *> shown;
    const auto add = [&shown](QWidget *w) {
        if (w)
            shown << w;
    };
    if (is(realCommand)) {
        add(measuredValueBar);
        add(valueLabel);
        // setRealValue fills these two labels only when there is a set value as well, so only then
        // do they age with the measurement.
        if (valueCommand) {
            add(currValueUnitLabel);
            add(realValueUnitCompactLabel);
        }
    }
    if (is(valueCommand)) {
        // The set-point stands in currValueUnitLabel while the measured value is hidden and in
        // setValueLabel otherwise, as showSliderValue writes it.
        add(realValueHidden ? currValueUnitLabel.data() : setValueLabel.data());
        if (!realCommand)
            add(valueLabel);
    }
    if (is(minCommand)) {
        add(minLabel);
        add(minCompactLabel);
        add(minUnitProgressLabel);
    }
    if (is(maxCommand)) {
        add(maxLabel);
        add(maxCompactLabel);
        add(maxUnitProgressLabel);
    }
    for (QWidget *w : qAsConst(shown)) {
        // The effect itself records that a widget is dimmed. Comparing with it keeps a repeated
        // call from building a new effect each time.
        const bool dimmed = w->graphicsEffect() != nullptr;
        if (stale != dimmed) {
            QGraphicsOpacityEffect *dim = nullptr;
            if (stale) {
                dim = new QGraphicsOpacityEffect(w);
                dim->setOpacity(Theme::staleOpacity);
            }
            // The widget takes ownership of the effect; passing null removes the installed one and
            // deletes it.
            w->setGraphicsEffect(dim);
        }
        w->setToolTip(tip);
    }
}

// Shows a raw slider position as the set-point in the entry fields and labels. updateTextForm
// tells whether the text form's number follows too. Nothing is sent from here.
void ParameterController::showSliderValue(int value, bool updateTextForm)
{
    if (!valueCommand)
        return;
    // Both buttons go, even if a field below keeps its typed text; Enter there still sends it.
    ifAlive(setButton, [](QWidget *w) { w->hide(); });
    ifAlive(setCompactButton, [](QWidget *w) { w->hide(); });

    const QString v = numberText(value / valueCommand->getDivider(), valueDecimals);
    const QString s = v + unitOf(valueCommand);
    // A field being typed in keeps the operator's text, and shows that the
    // set-point is no longer what it was; any other field follows it, also
    // while it has the focus (Enter there sends what it shows).
    for (const QPointer<QLineEdit> &line : {currValueLine, currValueCompactLine})
        ifAlive(line, [this, &v, &s](QLineEdit *l) {
            // Focus and typing are both required. A field that merely has the focus follows the
            // slider, and one that was typed in but has lost the focus gives up its text.
            if (l->hasFocus() && entryField(l).edited) {
                // Text already refused stays marked so: that it cannot be sent matters more than
                // that the set-point moved.
                if (entryField(l).look != EntryLook::Refused)
                    setEntryLook(l, EntryLook::Changed,
                                 tr("The set-point is now %1. Enter sends the value typed here; Escape takes %1.").arg(s));
                return;
            }
            followSetPoint(l, v);
        });
    if (realValueHidden)
        ifAlive(currValueUnitLabel, [&s](QLabel *l) { l->setText(s); });
    else
        ifAlive(setValueLabel, [&s](QLabel *l) { l->setText(QStringLiteral("set=") + s); });
    if (updateTextForm)
        ifAlive(valueLabel, [&v](QLabel *l) { l->setText(v); });
    updateUnitLabel();
}

// Runs for every change of position, including those made by setSentValue for a value read back.
// It must therefore only show: sending from here would write each reading to the board again.
void ParameterController::on_valueSlider_valueChanged(int value)
{
    showSliderValue(value, true);
}

// From here until the release has been sent, setSentValue leaves the handle where the operator
// holds it.
void ParameterController::on_valueSlider_sliderPressed()
{
    sliderPressed = true;
}

void ParameterController::on_valueSlider_sliderMoved(int value)
{
    // Dragging only shows the value; it is written when the handle is released.
    showSliderValue(value, false);
}

void ParameterController::on_valueSlider_sliderReleased()
{
    if (!valueCommand || !valueSlider)
        return;
    // A field without the focus no longer counts as being typed in, so the next set-point shown
    // replaces its text.
    if (currValueLine && currValueLine->hasFocus())
        currValueLine->clearFocus();
    sendPosition(valueSlider->value());
    // Cleared only after sending, so that a value read back in the meantime cannot pull the handle
    // away from the position being sent.
    sliderPressed = false;
}

void ParameterController::on_minusButton_released()
{
    // Done before the step, so that showSliderValue, called through the slider, overwrites a
    // half-typed number in this field.
    if (currValueLine && currValueLine->hasFocus())
        currValueLine->clearFocus();
    stepSlider(-1);
}

void ParameterController::on_plusButton_released()
{
    if (currValueLine && currValueLine->hasFocus())
        currValueLine->clearFocus();
    stepSlider(1);
}

// Moves the slider by raw steps and sends the result. With a maximum of 1000, ten steps up from
// 995 end at 1000. One step is one unit of the register: 0.01 with a divider of 100.
void ParameterController::stepSlider(int steps)
{
    if (!valueCommand || !valueSlider)
        return;
    // Within the slider's range, which is the limits once they are read; at
    // an end the position stays and is written unchanged.
    const int p = qBound(valueSlider->minimum(), valueSlider->value() + steps, valueSlider->maximum());
    valueSlider->setValue(p);
    sendPosition(p);
    // At an end of the range the slider does not change and emits nothing, so showSliderValue does
    // not run to hide the button.
    ifAlive(setButton, [](QWidget *w) { w->hide(); });
}

// Returning true makes the event filter swallow the key; otherwise the slider would add its own
// step to this one. Keys not listed are passed on to the slider.
bool ParameterController::sliderKey(int key)
{
    // One raw step as "+" and "-" take; a page is ten of them. The slider
    // is vertical: up is more.
    constexpr int pageSteps = 10;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        stepSlider(1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Left:
        stepSlider(-1);
        return true;
    case Qt::Key_PageUp:
        stepSlider(pageSteps);
        return true;
    case Qt::Key_PageDown:
        stepSlider(-pageSteps);
        return true;
    default:
        return false;
    }
}

void ParameterController::on_minusCompactButton_released()
{
    if (!minCommand || !valueCommand || !valueSlider)
        return;
    if (currValueCompactLine && currValueCompactLine->hasFocus())
        currValueCompactLine->clearFocus();
    // Compares in the shown scale: the field holds a number in that scale, and shownValue converts
    // the limit. At the lower limit, say 5.0 in the field and 5.0 as minimum, no step is taken,
    // but the position is still sent.
    if (readNumber(currValueCompactLine) > shownValue(minCommand, minRead))
        valueSlider->setValue(valueSlider->value() - 1);
    sendPosition(valueSlider->value());
    ifAlive(setCompactButton, [](QWidget *w) { w->hide(); });
}

void ParameterController::on_plusCompactButton_released()
{
    if (!maxCommand || !valueCommand || !valueSlider)
        return;
    if (currValueCompactLine && currValueCompactLine->hasFocus())
        currValueCompactLine->clearFocus();
    // The mirror of the minus button: a step only while the field's number is below the upper
    // limit, then the position is sent either way.
    if (readNumber(currValueCompactLine) < shownValue(maxCommand, maxRead))
        valueSlider->setValue(valueSlider->value() + 1);
    sendPosition(valueSlider->value());
    ifAlive(setCompactButton, [](QWidget *w) { w->hide(); });
}

void ParameterController::on_pinButton_released()
{
    pinned = !pinned;
    // The flag decides and the button follows it, since isPinned answers from the flag.
    ifAlive(pinButton, [this](QPushButton *b) { b->setChecked(pinned); });
}

// The line edit emits this only for text its validator accepts; Enter on other text is answered in
// eventFilter.
void ParameterController::on_currValueLine_returnPressed()
{
    sendTypedValue(currValueLine, false);
}

void ParameterController::sendValueSlot()
{
    // A hidden button has withdrawn its offer, so a click that still arrives sends nothing.
    if (!setButton || setButton->isHidden())
        return;
    sendTypedValue(currValueLine, false);
}

void ParameterController::on_currValueCompactLine_returnPressed()
{
    sendTypedValue(currValueCompactLine, true);
}

void ParameterController::sendValueCompactSlot()
{
    if (!setCompactButton || setCompactButton->isHidden())
        return;
    sendTypedValue(currValueCompactLine, true);
}

// Emitted for the operator's typing only, not for setText, so the set-points written by
// followSetPoint never count as an edit.
void ParameterController::on_currValueLine_textEdited()
{
    // Typing alone sends nothing; the "set" button offers to.
    bigEntry.edited = true;
    ifAlive(setButton, [](QPushButton *b) {
        // The button is checkable and stays down after a click; each edit raises it again.
        b->setChecked(false);
        b->show();
    });
    showEntryState(currValueLine);
}

void ParameterController::on_currValueCompactLine_textEdited()
{
    compactEntry.edited = true;
    ifAlive(setCompactButton, [](QPushButton *b) {
        b->setChecked(false);
        b->show();
    });
    showEntryState(currValueCompactLine);
}

// Says what keeps a text from being sent, or returns an empty string when it can be sent. Callers
// use the result both as the test and as the wording of the note.
QString ParameterController::entryProblem(const QString &text, const QValidator &validator)
{
    // validate may alter the string it is given, so it works on a copy and the messages quote what
    // was typed.
    QString checked = text;
    int position = 0;
    switch (validator.validate(checked, position)) {
    case QValidator::Acceptable:
        return QString();
    case QValidator::Intermediate:
        return checked.trimmed().isEmpty() ? tr("no value typed") : tr("\"%1\" is not a complete number").arg(text);
    case QValidator::Invalid:
        break;
    }
    return tr("\"%1\" is not a number").arg(text);
}

void ParameterController::showEntryState(QLineEdit *line)
{
    // Text that is no number yet shows as refused, and its "set" cannot be
    // pressed; the field keeps the text so that it can be finished.
    if (!line)
        return;
    const bool invalid = !entryProblem(line->text(), validator).isEmpty();
    setEntryLook(line, invalid ? EntryLook::Refused : EntryLook::Normal);
    ifAlive(line == currValueLine ? setButton : setCompactButton,
            [invalid](QPushButton *b) { b->setEnabled(!invalid); });
}

// Every field other than the compact one is taken for the big one, so pass only these two.
ParameterController::EntryField &ParameterController::entryField(const QLineEdit *line)
{
    return line == currValueCompactLine.data() ? compactEntry : bigEntry;
}

// Changes the sheet only when the look differs or no sheet was ever set: without the styled flag a
// new field, whose recorded look may already be the wanted one, would never get its first sheet.
// The tip is compared on its own, as it can change while the look stays.
void ParameterController::setEntryLook(QLineEdit *line, EntryLook look, const QString &tip)
{
    EntryField &field = entryField(line);
    // Every set-point shown passes here: a sheet set again would re-polish
    // the field although its look stays the same.
    if (field.look != look || !field.styled) {
        field.look = look;
        field.styled = true;
        const char *sheet = look == EntryLook::Refused   ? "entryLineRejected"
                            : look == EntryLook::Changed ? "entryLineChanged"
                                                         : "entryLine";
        line->setStyleSheet(themeStyle(sheet));
    }
    if (line->toolTip() != tip)
        line->setToolTip(tip);
}

// Replaces the field's contents with the set-point and forgets any typing. Equal text is not set
// again, because setText moves the cursor to the end and drops the selection.
void ParameterController::followSetPoint(QLineEdit *line, const QString &text)
{
    entryField(line).edited = false;
    if (line->text() != text)
        line->setText(text);
    setEntryLook(line, EntryLook::Normal);
}

void ParameterController::refuseEntry(QLineEdit *line, const QString &why)
{
    // The typed text stays, so that it can be put right; nothing is sent.
    setEntryLook(line, EntryLook::Refused, why);
    emit entryNote(tr("%1 set-point: %2; nothing sent.").arg(title, why));
}

// Takes the set-point from the last reading, not from the slider, which may stand elsewhere.
void ParameterController::restoreEntry(QLineEdit *line)
{
    if (!line || !valueCommand)
        return;
    followSetPoint(line, numberText(shownValue(valueCommand, valueRead), valueDecimals));
    ifAlive(line == currValueLine ? setButton : setCompactButton, [](QPushButton *b) {
        // showEntryState may have disabled the button for unfinished text; it must be usable again
        // the next time it appears.
        b->setEnabled(true);
        b->hide();
    });
}

// Serves three kinds of widgets: the title labels, shortened on each resize, the slider, whose
// keys step the set-point, and the entry fields, where Escape and Enter are handled. Events it
// does not consume go to the base class.
bool ParameterController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        for (const QPointer<QLabel> &label : {titleLabel, titleCompactLabel}) {
            // Shortened from the full title and not from the text now shown, so a label that grows
            // wider gets its letters back.
            if (watched == label.data())
                label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, label->contentsRect().width()));
        }
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    if (watched == valueSlider.data())
        return sliderKey(static_cast<QKeyEvent *>(event)->key()) || QWidget::eventFilter(watched, event);
    QLineEdit *line = nullptr;
    for (const QPointer<QLineEdit> &field : {currValueLine, currValueCompactLine}) {
        if (watched == field.data())
            line = field;
    }
    if (!line)
        return QWidget::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Escape:
        // Gives up the typed text: the field shows the board's set-point again.
        restoreEntry(line);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The field would ignore Enter on text that is no number; say why.
        const QString problem = entryProblem(line->text(), validator);
        // A proper number goes on to the line edit, which then emits returnPressed and so leads to
        // sendTypedValue.
        if (problem.isEmpty())
            break;
        showEntryState(line);
        emit entryNote(tr("%1 set-point: %2; nothing sent.").arg(title, problem));
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ParameterController::nameForScreenReaders()
{
    // Screen readers name every control after the parameter it sets; the
    // visible texts ("+", "-", "set") say too little on their own.
    const QString setPoint = tr("%1 set-point").arg(title);
    for (const QPointer<QLineEdit> &line : {currValueLine, currValueCompactLine})
        ifAlive(line, [&setPoint](QLineEdit *l) {
            l->setAccessibleName(setPoint);
            l->setAccessibleDescription(tr("Type a value within the limits and press Enter; Escape restores it"));
        });
    ifAlive(valueSlider, [&setPoint](QSlider *w) { w->setAccessibleName(setPoint); });
    for (const QPointer<QPushButton> &b : {plusButton, plusCompactButton})
        ifAlive(b, [this](QPushButton *w) { w->setAccessibleName(tr("Increase %1").arg(title)); });
    for (const QPointer<QPushButton> &b : {minusButton, minusCompactButton})
        ifAlive(b, [this](QPushButton *w) { w->setAccessibleName(tr("Decrease %1").arg(title)); });
    for (const QPointer<QPushButton> &b : {setButton, setCompactButton})
        ifAlive(b, [this](QPushButton *w) { w->setAccessibleName(tr("Send %1 set-point").arg(title)); });
    ifAlive(pinButton, [this](QPushButton *w) { w->setAccessibleName(tr("Pin %1").arg(title)); });
    ifAlive(measuredValueBar, [this](QProgressBar *w) { w->setAccessibleName(tr("%1 measured").arg(title)); });
}

// Sends the number in a field unless it fails the validator. It needs both limits and the set
// value; a parameter lacking one of them sends nothing typed.
void ParameterController::sendTypedValue(QLineEdit *line, bool compact)
{
    if (!minCommand || !maxCommand || !valueCommand || !line)
        return;
    // The compact field gives up the focus whatever the outcome, the big one only once
    // showTypedAnswer has accepted the entry, so that a refused number can be corrected on the
    // spot.
    if (compact)
        line->clearFocus();

    // Text that is no number is refused as it stands, never read as 0.
    const QString problem = entryProblem(line->text(), validator);
    if (!problem.isEmpty()) {
        showEntryState(line);
        emit entryNote(tr("%1 set-point: %2; nothing sent.").arg(title, problem));
        return;
    }
    // The session checks it against the limits and writes it; its answer
    // comes while the signal is delivered.
    const double typed = readNumber(line);
    // Must be filled in before the signal goes out, because setPointAnswered reads it while the
    // emit below is still running.
    typedEntry = TypedEntry{line, compact, typed, true};
    emit setPointTyped(typed);
    // If no answer came during the signal, the entry stops waiting here; otherwise the answer to a
    // later step would be taken for the answer to this text.
    typedEntry.waiting = false;
}

// Serves typed and stepped set-points alike. Only a waiting typed entry gets its answer shown in
// the field; for a step or a drag, just a missing finite value is noted in the debug output.
void ParameterController::setPointAnswered(const SetPoint::Result &result)
{
    if (typedEntry.waiting) {
        typedEntry.waiting = false;
        if (typedEntry.line)
            showTypedAnswer(typedEntry.line, typedEntry.compact, typedEntry.value, result);
        return;
    }
    if (result.status == SetPoint::Result::Status::NoValue)
        qDebug() << "ParameterController" << title << "no finite value to write";
}

// Turns the session's answer into what the field shows. Cases that return early leave the typed
// text marked as an edit; those that break go on to the common ending, which accepts it.
void ParameterController::showTypedAnswer(QLineEdit *line, bool compact, double typed, const SetPoint::Result &result)
{
    using Status = SetPoint::Result::Status;
    switch (result.status) {
    case Status::LimitsUnknown:
        // Limits never read are the registers' initial values, no limits at all.
        refuseEntry(line, tr("the limits have not been read from the board yet"));
        return;
    case Status::LimitsNotNumbers:
        // Nothing was sent; the flash shows the refusal.
        qDebug() << "ParameterController" << title << "limits are not numbers; entry not sent";
        // Unlike refuseEntry, this does not keep the text: after the flash both fields go back to
        // the last value read.
        flashRed();
        return;
    case Status::OutOfRange: {
        // A typo (2000 for 200) must never reach the diode as the nearest
        // limit: a value outside the limits is refused; the limits
        // themselves are accepted.
        const QString unit = unitOf(valueCommand);
        // The unit, argument 2, appears three times: 600 typed against limits of 0 and 500, with
        // two decimals and mA, gives "600.00mA is outside the limits 0.00mA to 500.00mA".
        refuseEntry(line, tr("%1%2 is outside the limits %3%2 to %4%2")
                              .arg(numberText(typed, valueDecimals), unit, numberText(result.min, valueDecimals),
                                   numberText(result.max, valueDecimals)));
        return;
    }
    case Status::UnknownParameter:
    case Status::NotSettable:
        return;
    case Status::NoValue:
        qDebug() << "ParameterController" << title << "no finite value to write";
        break;
    case Status::Sent:
    case Status::Clamped:
    case Status::PortClosed:
        break;
    }
    // Has to come before the slider moves below: showSliderValue would otherwise take the text for
    // an unfinished entry and mark it as overtaken by a new set-point.
    entryField(line).edited = false;
    setEntryLook(line, EntryLook::Normal);
    if (!compact && currValueLine && currValueLine->hasFocus())
        currValueLine->clearFocus();
    // From the typed number to raw steps: 12.34 with a divider of 100 puts the slider at 1234. A
    // number that is not finite has no whole position, so the slider then stays.
    if (valueSlider && std::isfinite(typed))
        valueSlider->setValue(roundHalfUp(typed * valueCommand->getDivider()));
    // Hidden here as well, since a slider already at that position emits nothing and
    // showSliderValue does not run.
    ifAlive(compact ? setCompactButton : setButton, [](QWidget *w) { w->hide(); });
}

void ParameterController::flashRed()
{
    setEditLineRedColor();
    // With this object as the context, the timer does nothing if the controller is deleted before
    // it fires.
    QTimer::singleShot(redFlashTime, this, &ParameterController::setEditLineDefaultState);
}

// The position is in raw steps of the shown scale, as the slider holds it, not divided into a
// number.
void ParameterController::sendPosition(int position)
{
    emit setPointStepped(position);
}

void ParameterController::setEditLineRedColor()
{
    for (const QPointer<QLineEdit> &line : {currValueLine, currValueCompactLine})
        ifAlive(line, [this](QLineEdit *l) { setEntryLook(l, EntryLook::Refused); });
}

void ParameterController::setEditLineDefaultState()
{
    if (!valueCommand)
        return;
    // Back to the value last read from the board, not the clamped entry.
    const double v = shownValue(valueCommand, valueRead);
    const QString t = numberText(v, valueDecimals);
    // Both fields are overwritten, including one being typed in, and their look returns to normal.
    for (const QPointer<QLineEdit> &line : {currValueLine, currValueCompactLine})
        ifAlive(line, [this, &t](QLineEdit *l) { followSetPoint(l, t); });
    // Back to raw steps: 25.5 with a divider of 10 gives position 255. The test below keeps NaN
    // and infinity away from the conversion to a whole number.
    const double position = v * valueCommand->getDivider();
    if (valueSlider && std::isfinite(position))
        valueSlider->setValue(roundHalfUp(position));
}

// Shows the upper limit and makes it the end of the slider and the bar. It is written with the set
// value's decimals and unit, so that limits and set-point read alike. Without a set value or
// either limit command there is no range to show.
void ParameterController::setMax()
{
    if (!minCommand || !maxCommand || !valueCommand)
        return;
    const QString s = numberText(shownValue(maxCommand, maxRead), valueDecimals) + unitOf(valueCommand);
    ifAlive(maxLabel, [&s](QLabel *l) { l->setText(QStringLiteral("max=") + s); });
    ifAlive(maxCompactLabel, [&s](QLabel *l) { l->setText(QStringLiteral("max=") + s); });
    const int position = shownPosition(maxCommand, maxRead);
    ifAlive(valueSlider, [position](QSlider *w) { w->setMaximum(position); });
    ifAlive(measuredValueBar, [position](QProgressBar *w) { w->setMaximum(position); });
    ifAlive(maxUnitProgressLabel, [&s](QLabel *l) { l->setText(s); });
    // Say the set-point 300 was read while the maximum stood at 99: the slider was held at 99.
    // Once a maximum of 500 arrives, this call moves it to 300.
    placeSetPointInNewRange();
}

void ParameterController::setMin()
{
    if (!minCommand || !maxCommand || !valueCommand)
        return;
    const QString s = numberText(shownValue(minCommand, minRead), valueDecimals) + unitOf(valueCommand);
    ifAlive(minLabel, [&s](QLabel *l) { l->setText(QStringLiteral("min=") + s); });
    ifAlive(minCompactLabel, [&s](QLabel *l) { l->setText(QStringLiteral("min=") + s); });
    const int position = shownPosition(minCommand, minRead);
    // Qt raises the maximum along with the minimum if they would cross, so the limits may arrive
    // in either order.
    ifAlive(valueSlider, [position](QSlider *w) { w->setMinimum(position); });
    ifAlive(measuredValueBar, [position](QProgressBar *w) { w->setMinimum(position); });
    ifAlive(minUnitProgressLabel, [&s](QLabel *l) { l->setText(s); });
    placeSetPointInNewRange();
}

void ParameterController::placeSetPointInNewRange()
{
    // A set-point read before its limits was clamped to the old range, and a
    // signed register does not report an unchanged value again: place it
    // once more now that the range has changed.
    setSentValue();
}

void ParameterController::setRealValue()
{
    if (!realCommand)
        return;
    const QString v = numberText(shownValue(realCommand, realRead), realDecimals);
    const QString s = v + unitOf(realCommand);
    // The bar shares the slider's raw steps and range. QProgressBar ignores a value outside its
    // range and keeps the one before, so what it shows depends on the limits read so far.
    const int position = shownPosition(realCommand, realRead);
    ifAlive(measuredValueBar, [position](QProgressBar *b) { b->setValue(position); });
    applyMeasuredBarStyle();
    // Without a set value these labels are left alone, and the measurement appears in the bar and
    // the text form only.
    if (valueCommand) {
        ifAlive(currValueUnitLabel, [&s](QLabel *l) { l->setText(s); });
        ifAlive(realValueUnitCompactLabel, [&s](QLabel *l) { l->setText(QStringLiteral("real=") + s); });
    }
    ifAlive(valueLabel, [&v](QLabel *l) { l->setText(v); });
    updateUnitLabel();
}

// Passes the last set-point read to the slider and leaves the rest to valueChanged. An unchanged
// position emits nothing, so a repeated reading does not disturb an entry being typed. The slider
// clamps to its range, which is why the limits must be applied first. During a drag the reading
// still stays in valueRead for restoreEntry to use.
void ParameterController::setSentValue()
{
    if (!valueCommand || !valueSlider)
        return;
    // While the operator holds the handle, values read back do not move it.
    if (!sliderPressed)
        valueSlider->setValue(shownPosition(valueCommand, valueRead));
}

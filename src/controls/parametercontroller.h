#pragma once

#include "config/setpoint.h"
#include "config/units.h"
#include "controls/formloader.h"
#include "session/reading.h"

#include <QDoubleValidator>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <limits>

class Command;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

// The operator's control for one parameter: set-point, measured value and
// limits, in a big, a compact and a one-line text form. The registers'
// values come from the session's readings (takeReading), in the
// description's unit, and are shown in the temperature scale the panel is
// told; the Commands only describe the registers (code, divider, unit).
// The controller builds no request and never writes to a Command: it says
// what the operator set (setPointTyped, setPointStepped), the panel asks the
// session to write it, and a typed value shows the session's answer
// (setPointAnswered).
class ParameterController : public QWidget
{
    Q_OBJECT
public:
    ParameterController(QString title, Command *min, Command *max, Command *value, Command *real,
                        QWidget *parent = nullptr);
    ~ParameterController() override;

    // The three form widgets; null once deleted or when a form could not be loaded.
    QWidget *getBigWidget() const;
    QWidget *getCompactWidget() const;
    QWidget *getTextWidget() const;
    // A measured value without a set-point: only the text form is ever shown.
    bool isMeasurementOnly() const;
    bool hasRealValue() const;
    bool isPinned() const;

    // A register's value as a reply reported it: what the controller shows
    // for the registers it has with that code; others are passed over.
    void takeReading(const Reading &reading);
    // "C" or "F" as the View menu has it: temperatures are shown in it at
    // once. Until told, the scale the description was read in.
    void setTemperatureSymbol(const QString &symbol);

    // What the register with this code shows (measured value, set-point or
    // a limit) is stale: dimmed, with tip (when it was read) as its tool
    // tip; or live again.
    void setValueAge(const QString &code, bool stale, const QString &tip);

    // The text of a typed set-point that cannot be sent as it is: empty when
    // the field holds a number; says why otherwise.
    static QString entryProblem(const QString &text, const QValidator &validator);

    // The session's answer to the value setPointTyped reported, given while
    // that signal is delivered (a direct connection): refused, the field
    // keeps the text and says why; written, the slider takes the value.
    void setPointAnswered(const SetPoint::Result &result);

    // A ramp writes the set-point towards target (in the description's unit,
    // °C for a temperature): the big and compact forms say "ramping to …"
    // until clearRamp().
    void showRamp(double target);
    void clearRamp();
    QString rampText() const;
    QString parameterName() const { return title; }

signals:
    // The operator typed a set-point (in the displayed unit) and pressed
    // Enter or "set"; the text is a number.
    void setPointTyped(double value);
    // The slider was released, stepped by its keys or by "+" or "-": its
    // place in raw steps of the displayed unit.
    void setPointStepped(int position);
    // A line for the status bar about a typed entry that was refused.
    void entryNote(const QString &text);

public slots:
    void hideRealValue(bool state = false);
    void setEnableState(bool state);

private slots:
    void on_valueSlider_valueChanged(int value);
    void on_valueSlider_sliderPressed();
    void on_valueSlider_sliderMoved(int value);
    void on_valueSlider_sliderReleased();
    void on_currValueLine_returnPressed();
    void on_currValueLine_textEdited();
    void on_minusButton_released();
    void on_plusButton_released();
    void on_pinButton_released();
    void sendValueSlot();
    void on_currValueCompactLine_returnPressed();
    void on_currValueCompactLine_textEdited();
    void on_minusCompactButton_released();
    void on_plusCompactButton_released();
    void sendValueCompactSlot();
    void setEditLineRedColor();
    void setEditLineDefaultState();
    void setMax();
    void setMin();
    void setRealValue();
    void setSentValue();

private:
    // The last reading of a register: its value in the description's unit
    // and its raw number (sign applied). Before the first one, 0.
    struct RegisterValue
    {
        bool read = false;
        double value = 0.0;
        int number = 0;
    };
    TemperatureScale scale() const;
    // The value and its place on the slider and bar in the shown unit, and
    // that unit.
    double shownValue(const Command *command, const RegisterValue &read) const;
    int shownPosition(Command *command, const RegisterValue &read) const;
    QString unitOf(const Command *command) const;
    QWidget *loadForm(const QString &resource);
    QLabel *addRampLabel(QWidget *form);
    void showRampText();
    QPushButton *addSetButton(QLineEdit *line);
    void updateUnitLabel();
    void placeSetPointInNewRange();
    void showSliderValue(int value, bool updateTextForm);
    void sendTypedValue(QLineEdit *line, bool compact);
    void sendPosition(int position);
    void showTypedAnswer(QLineEdit *line, bool compact, double typed, const SetPoint::Result &result);
    void flashRed();
    void applyMeasuredBarStyle();
    // Text of x with the given decimals in the shared locale; a dash for a
    // value that is not finite (a divider of 0 in the description).
    QString numberText(double x, int decimals) const;
    double readNumber(const QLineEdit *line) const;
    void nameForScreenReaders();
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool sliderKey(int key);
    void stepSlider(int steps);
    void restoreEntry(QLineEdit *line);
    void showEntryState(QLineEdit *line);
    // How an entry field looks: as usual, refused (red), or typed in while
    // the set-point changed under it.
    enum class EntryLook { Normal, Refused, Changed };
    void setEntryLook(QLineEdit *line, EntryLook look, const QString &tip = QString());
    // The field shows the set-point; it stops counting as typed in.
    void followSetPoint(QLineEdit *line, const QString &text);
    void refuseEntry(QLineEdit *line, const QString &why);
    struct EntryField
    {
        bool edited = false; // typed in since it last showed the set-point
        EntryLook look = EntryLook::Normal;
        bool styled = false; // has one of the looks' sheets (not the form's own)
    };
    EntryField &entryField(const QLineEdit *line);

    // Loads the three forms, with none of the system's designer plugins.
    FormLoader loader;
    QPointer<QWidget> bigWidget;
    QPointer<QWidget> compactWidget;
    QPointer<QWidget> textWidget;

    // Children of the forms, guarded: a form that could not be loaded, or
    // that the panel deleted, leaves them null.
    QPointer<QLabel> titleLabel;
    QPointer<QLabel> minLabel;
    QPointer<QLabel> maxLabel;
    QPointer<QLabel> setValueLabel;
    QPointer<QLabel> typeLabel;
    QPointer<QLabel> currValueUnitLabel;
    QPointer<QLineEdit> currValueLine;
    QPointer<QPushButton> setButton;
    QPointer<QLabel> minUnitProgressLabel;
    QPointer<QLabel> maxUnitProgressLabel;
    QPointer<QProgressBar> measuredValueBar;
    QPointer<QSlider> valueSlider;
    QPointer<QPushButton> minusButton;
    QPointer<QPushButton> plusButton;
    QPointer<QPushButton> pinButton;

    QPointer<QLineEdit> currValueCompactLine;
    QPointer<QLabel> minCompactLabel;
    QPointer<QLabel> maxCompactLabel;
    QPointer<QLabel> titleCompactLabel;
    QPointer<QLabel> realValueUnitCompactLabel;
    QPointer<QPushButton> minusCompactButton;
    QPointer<QPushButton> plusCompactButton;
    QPointer<QPushButton> setCompactButton;

    QString title;
    // The ramp's note in the big and compact forms, and its target (NaN: none).
    QPointer<QLabel> rampLabel;
    QPointer<QLabel> rampCompactLabel;
    double rampTarget = std::numeric_limits<double>::quiet_NaN();
    bool pinned = false;
    bool realValueHidden = false;
    int realDecimals = 0;
    int valueDecimals = 0;

    QPointer<QLabel> textTitleLabel;
    QPointer<QLabel> valueLabel;
    QPointer<QLabel> unitLabel;

    Command *realCommand = nullptr;
    Command *valueCommand = nullptr;
    Command *minCommand = nullptr;
    Command *maxCommand = nullptr;
    RegisterValue realRead;
    RegisterValue valueRead;
    RegisterValue minRead;
    RegisterValue maxRead;
    QString temperatureSymbol;
    bool sliderPressed = false;
    // The entry whose value is being answered, while setPointTyped is
    // delivered.
    struct TypedEntry
    {
        QPointer<QLineEdit> line;
        bool compact = false;
        double value = 0.0;
        bool waiting = false;
    };
    TypedEntry typedEntry;
    QDoubleValidator validator;
    EntryField bigEntry;
    EntryField compactEntry;
};

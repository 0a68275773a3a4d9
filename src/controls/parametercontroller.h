#pragma once

#include <QDoubleValidator>
#include <QPointer>
#include <QString>
#include <QUiLoader>
#include <QWidget>

class Command;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

// The operator's control for one parameter: set-point, measured value and
// limits, in a big, a compact and a one-line text form. Every change the
// operator makes leaves as one write request through changeValue(); the
// controller never writes to a Command itself.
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

signals:
    // A complete write request for the set-point register.
    void changeValue(QString);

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
    QWidget *loadForm(const QString &resource);
    QPushButton *addSetButton(QLineEdit *line);
    void updateUnitLabel();
    void sliderValueShown(int value, bool updateTextForm);
    void sendTypedValue(double x);
    void sendPosition(int position);
    void sendDisplayValue(double x);
    void emitWrite(double raw);
    void flashRed();
    void applyMeasuredBarStyle();
    // Text of x with d decimals in the shared locale; a dash for a value
    // that is not a number (a divider of 0 in the description).
    QString numberText(double x, int decimals) const;
    double readNumber(const QLineEdit *line) const;

    QUiLoader loader;
    QPointer<QWidget> bigWidget;
    QPointer<QWidget> compactWidget;
    QPointer<QWidget> textWidget;

    QLabel *titleLabel = nullptr;
    QLabel *minLabel = nullptr;
    QLabel *maxLabel = nullptr;
    QLabel *setValueLabel = nullptr;
    QLabel *typeLabel = nullptr;
    QLabel *currValueUnitLabel = nullptr;
    QLineEdit *currValueLine = nullptr;
    QPushButton *setButton = nullptr;
    QLabel *minUnitProgressLabel = nullptr;
    QLabel *maxUnitProgressLabel = nullptr;
    QProgressBar *measuredValueBar = nullptr;
    QSlider *valueSlider = nullptr;
    QPushButton *minusButton = nullptr;
    QPushButton *plusButton = nullptr;
    QPushButton *pinButton = nullptr;

    QLineEdit *currValueCompactLine = nullptr;
    QLabel *minCompactLabel = nullptr;
    QLabel *maxCompactLabel = nullptr;
    QLabel *titleCompactLabel = nullptr;
    QLabel *realValueUnitCompactLabel = nullptr;
    QPushButton *minusCompactButton = nullptr;
    QPushButton *plusCompactButton = nullptr;
    QPushButton *setCompactButton = nullptr;

    QString title;
    bool pinned = false;
    bool realValueHidden = false;
    int realDecimals = 0;
    int valueDecimals = 0;

    QLabel *textTitleLabel = nullptr;
    QLabel *valueLabel = nullptr;
    QLabel *unitLabel = nullptr;

    Command *realCommand = nullptr;
    Command *valueCommand = nullptr;
    Command *minCommand = nullptr;
    Command *maxCommand = nullptr;
    QString lastCommand;
    bool sliderPressed = false;
    QDoubleValidator validator;
};

#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class Command;

// The operator's control for one parameter: set-point, measured value and
// limits, in a big, a compact and a one-line text form.
class ParameterController : public QWidget
{
    Q_OBJECT
public:
    ParameterController(QString title, Command *min, Command *max, Command *value, Command *real,
                        QWidget *parent = nullptr);
    ~ParameterController() override;

    QWidget *getBigWidget() const;
    QWidget *getCompactWidget() const;
    QWidget *getTextWidget() const;
    bool isMeasurementOnly() const;
    bool hasRealValue() const;
    bool isPinned() const;

signals:
    void changeValue(QString);

public slots:
    void hideRealValue(bool state = false);
    void setEnableState(bool state);

private:
    QPointer<QWidget> bigWidget;
    QPointer<QWidget> compactWidget;
    QPointer<QWidget> textWidget;
    Command *minCommand = nullptr;
    Command *maxCommand = nullptr;
    Command *valueCommand = nullptr;
    Command *realCommand = nullptr;
    bool pinned = false;
};

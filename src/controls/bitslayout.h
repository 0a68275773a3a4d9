#pragma once

#include "config/device.h"

#include <QColor>
#include <QGridLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;

// The LED strip: a row of labelled indicators, "Link" always first. The
// owner installs getLayout() on its group box, so the labels live there.
class BitsLayout : public QWidget
{
    Q_OBJECT
public:
    explicit BitsLayout(QWidget *parent);
    ~BitsLayout() override;

    int getElementId(QString label);
    QGridLayout *getLayout();
    int count() const { return labels.size(); }
    QColor color(int id) const { return colors.value(id); }
    QLabel *label(int id) const { return labels.value(id); }

public slots:
    void addElement(leds_t led);
    void addFromList(QList<leds_t>);
    void setElementColor(int ID, QColor color);
    void resetColors();
    void clear();
    void setup();

private:
    void applyColor(int ID);

    QPointer<QGridLayout> grid;
    QList<QLabel *> labels;
    QList<QColor> colors;
    int nextColumn = 0;
};

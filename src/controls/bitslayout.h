#pragma once

#include "config/device.h"

#include <QColor>
#include <QGridLayout>
#include <QList>
#include <QPointer>
#include <QStringList>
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
    // The indicator's own name, whatever its label shows besides.
    QString name(int id) const { return names.value(id); }

    // A lit fault (the messages of its set rules) shows a warning sign
    // before the name, so that it does not rest on the colour alone;
    // empty: no fault.
    void setElementFault(int ID, const QString &fault);
    QString fault(int id) const { return faults.value(id); }
    // The lit faults as "name (message)", in strip order.
    QStringList activeFaults() const;
    // A state that cannot be known now (the link is down): the name reads
    // "name: unknown" on a grey line; the colour comes back with the link.
    void setElementUnknown(int ID, bool unknown);
    bool isUnknown(int id) const { return unknown.value(id); }
    // A colour older than the values around it: dimmed, with tip (when it
    // was read) as its tool tip; an empty tip: live again.
    void setElementStale(int ID, const QString &tip);
    bool isStale(int id) const { return !staleTips.value(id).isEmpty(); }

public slots:
    void addElement(leds_t led);
    void addFromList(QList<leds_t>);
    void setElementColor(int ID, QColor color);
    void resetColors();
    void clear();
    void setup();

signals:
    // A fault went on or off on some indicator.
    void faultsChanged();

private:
    void applyColor(int ID);
    void applyText(int ID);

    QPointer<QGridLayout> grid;
    QList<QLabel *> labels;
    QList<QColor> colors;
    QStringList names;
    QStringList faults;
    QList<bool> unknown;
    QStringList staleTips;
    int nextColumn = 0;
};

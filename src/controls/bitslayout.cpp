#include "controls/bitslayout.h"

#include "app/globals.h"
#include "app/theme.h"
#include "controls/themesheets.h"

#include <QLabel>

BitsLayout::BitsLayout(QWidget *parent)
    : QWidget(parent)
{
    setup();
}

BitsLayout::~BitsLayout()
{
    // Labels the owner's box adopted die with that box; labels of a grid that
    // was never installed have no parent and would leak.
    for (QLabel *label : qAsConst(labels)) {
        if (label && !label->parent())
            delete label;
    }
    delete grid;
}

int BitsLayout::getElementId(QString label)
{
    for (int i = 0; i < labels.size(); ++i) {
        if (labels.at(i)->text().compare(label, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QGridLayout *BitsLayout::getLayout()
{
    return grid;
}

void BitsLayout::addElement(leds_t led)
{
    auto *label = new QLabel(led.label);
    label->setFont(appFont);
    label->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    label->setAlignment(Qt::AlignHCenter);

    grid->addWidget(label, 0, nextColumn, 1, 1);
    ++nextColumn;

    labels.append(label);
    colors.append(Theme::ledOffColor());
    applyColor(labels.size() - 1);
}

void BitsLayout::addFromList(QList<leds_t> leds)
{
    for (const leds_t &led : qAsConst(leds))
        addElement(led);
}

void BitsLayout::setElementColor(int ID, QColor color)
{
    if (ID < 0 || ID >= labels.size())
        return;
    // Every status reply colours its indicators; a style sheet set again
    // re-polishes the label although nothing on it changes.
    if (colors.at(ID) == color)
        return;
    colors[ID] = color;
    applyColor(ID);
}

void BitsLayout::applyColor(int ID)
{
    static const QString style = Theme::styleSheet(QStringLiteral("led"));
    labels.at(ID)->setStyleSheet(style.arg(colors.at(ID).name()));
    // A screen reader cannot see the colour.
    labels.at(ID)->setAccessibleDescription(colors.at(ID) == Theme::ledOffColor() ? tr("off") : tr("on"));
}

void BitsLayout::resetColors()
{
    for (int i = 0; i < labels.size(); ++i)
        setElementColor(i, Theme::ledOffColor());
}

void BitsLayout::clear()
{
    for (QLabel *label : qAsConst(labels)) {
        grid->removeWidget(label);
        delete label;
    }
    labels.clear();
    colors.clear();
    nextColumn = 0;
    leds_t link;
    link.label = QLatin1String(Theme::linkLedName);
    addElement(link);
}

void BitsLayout::setup()
{
    if (grid)
        return;
    grid = new QGridLayout;
    grid->setSpacing(0);
    nextColumn = 0;
    leds_t link;
    link.label = QLatin1String(Theme::linkLedName);
    addElement(link);
}

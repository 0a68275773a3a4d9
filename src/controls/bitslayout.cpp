#include "controls/bitslayout.h"

#include "app/globals.h"

#include <QLabel>

namespace {
const QString offColor = QStringLiteral("#171717");
const QString linkLabel = QStringLiteral("Link");
} // namespace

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
    colors.append(QColor(offColor));
    setElementColor(labels.size() - 1, QColor(offColor));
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
    colors[ID] = color;
    labels.at(ID)->setStyleSheet(
        QStringLiteral("QLabel {font-family: \"Share Tech Mono\"; position: relative;  margin: 1px 3px; "
                       "padding: 3px 5px 0 5px; color: #fff; background: ")
        + offColor + QStringLiteral("; border-top: 2px solid ") + color.name()
        + QStringLiteral("; border-radius: 0; }"));
}

void BitsLayout::resetColors()
{
    for (int i = 0; i < labels.size(); ++i)
        setElementColor(i, QColor(offColor));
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
    link.label = linkLabel;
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
    link.label = linkLabel;
    addElement(link);
}

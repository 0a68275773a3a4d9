/*
 * Keeps a row of indicator labels in one grid, with parallel lists that share the label's index as
 * its ID. A setter drops a bad ID or an unchanged value, stores the new state, then has applyColor
 * or applyText rebuild the label from the lists. Fault, unknown, stale and colour are stored
 * apart, so ending one state brings back what the others show.
 */
#include "controls/bitslayout.h"

#include "controls/theme.h"
#include "controls/themesheets.h"

#include <QGraphicsOpacityEffect>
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
    // The grid is a guarded pointer: if the box that took it has already deleted it, this deletes
    // null.
    delete grid;
}

// Ignores case and returns the first match; the -1 for an unknown name is an ID the setters
// ignore.
int BitsLayout::getElementId(QString label)
{
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(label, Qt::CaseInsensitive) == 0)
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
    names.append(led.label);
    faults.append(QString());
    unknown.append(false);
    staleTips.append(QString());
    // Comes after the appends because applyColor reads the colour, unknown and fault entries at
    // the new index.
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
    // Stored even while the state is unknown; applyColor then keeps showing grey until that ends.
    colors[ID] = color;
    applyColor(ID);
}

void BitsLayout::applyColor(int ID)
{
    static const QString style = Theme::styleSheet(QStringLiteral("led"));
    const QColor shown = unknown.at(ID) ? QColor(Theme::ledUnknownRgb) : colors.at(ID);
    labels.at(ID)->setStyleSheet(style.arg(shown.name()));
    // A screen reader cannot see the colour.
    QString state = unknown.at(ID) ? tr("unknown") : colors.at(ID) == Theme::ledOffColor() ? tr("off") : tr("on");
    // A fault replaces on, off and unknown in the spoken state.
    if (!faults.at(ID).isEmpty())
        state = tr("fault: %1").arg(faults.at(ID));
    labels.at(ID)->setAccessibleDescription(state);
}

// Builds the text from the plain name each time, so signs and suffixes never pile up: a faulty,
// unknown "Link" reads sign, blank, "Link: unknown".
void BitsLayout::applyText(int ID)
{
    QString text = names.at(ID);
    if (!faults.at(ID).isEmpty())
        text = QString(QChar(Theme::faultSign)) + QLatin1Char(' ') + text;
    if (unknown.at(ID))
        text += tr(": unknown");
    labels.at(ID)->setText(text);
    QString tip = faults.at(ID);
    if (!staleTips.at(ID).isEmpty())
        tip = tip.isEmpty() ? staleTips.at(ID) : tip + QLatin1Char('\n') + staleTips.at(ID);
    labels.at(ID)->setToolTip(tip);
}

void BitsLayout::setElementFault(int ID, const QString &fault)
{
    if (ID < 0 || ID >= labels.size() || faults.at(ID) == fault)
        return;
    faults[ID] = fault;
    applyText(ID);
    applyColor(ID);
    emit faultsChanged();
}

QStringList BitsLayout::activeFaults() const
{
    QStringList active;
    for (int i = 0; i < labels.size(); ++i) {
        if (!faults.at(i).isEmpty())
            active << QStringLiteral("%1 (%2)").arg(names.at(i), faults.at(i));
    }
    return active;
}

void BitsLayout::setElementUnknown(int ID, bool state)
{
    if (ID < 0 || ID >= labels.size() || unknown.at(ID) == state)
        return;
    unknown[ID] = state;
    applyText(ID);
    applyColor(ID);
}

void BitsLayout::setElementStale(int ID, const QString &tip)
{
    if (ID < 0 || ID >= labels.size() || staleTips.at(ID) == tip)
        return;
    const bool wasStale = !staleTips.at(ID).isEmpty();
    staleTips[ID] = tip;
    // Only a change between empty and non-empty touches the effect; a new tip on a dimmed label
    // just replaces the text.
    if (wasStale != !tip.isEmpty()) {
        QGraphicsOpacityEffect *dim = nullptr;
        if (!tip.isEmpty()) {
            dim = new QGraphicsOpacityEffect(labels.at(ID));
            dim->setOpacity(Theme::staleOpacity);
        }
        // The label owns its effect: setting null deletes the old one and ends the dimming.
        labels.at(ID)->setGraphicsEffect(dim);
    }
    applyText(ID);
}

// Faults, unknown marks and stale tips stay as they are.
void BitsLayout::resetColors()
{
    for (int i = 0; i < labels.size(); ++i)
        setElementColor(i, Theme::ledOffColor());
}

void BitsLayout::clear()
{
    // Must be read before the lists are emptied; the signal waits until the strip is rebuilt, so a
    // listener finds no faults left.
    const bool hadFaults = !activeFaults().isEmpty();
    for (QLabel *label : qAsConst(labels)) {
        grid->removeWidget(label);
        delete label;
    }
    labels.clear();
    colors.clear();
    names.clear();
    faults.clear();
    unknown.clear();
    staleTips.clear();
    // Puts the link indicator back in column 0 with ID 0; IDs looked up earlier no longer hold.
    nextColumn = 0;
    leds_t link;
    link.label = QLatin1String(Theme::linkLedName);
    addElement(link);
    if (hadFaults)
        emit faultsChanged();
}

void BitsLayout::setup()
{
    // A repeated call must not replace a grid that may already be installed.
    if (grid)
        return;
    grid = new QGridLayout;
    grid->setSpacing(0);
    nextColumn = 0;
    leds_t link;
    link.label = QLatin1String(Theme::linkLedName);
    addElement(link);
}

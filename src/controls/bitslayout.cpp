#include "controls/bitslayout.h"
// Placeholder so that the tree links while the real implementation is built.
BitsLayout::BitsLayout(QWidget *parent) : QWidget(parent) {}
BitsLayout::~BitsLayout() = default;
int BitsLayout::getElementId(QString) { return -1; }
QGridLayout *BitsLayout::getLayout() { return grid; }
void BitsLayout::addElement(leds_t) {}
void BitsLayout::addFromList(QList<leds_t>) {}
void BitsLayout::setElementColor(int, QColor) {}
void BitsLayout::resetColors() {}
void BitsLayout::clear() {}
void BitsLayout::setup() {}

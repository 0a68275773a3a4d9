/*
 * Turns register values into colour and fault signals addressed by position in a label list.
 * Loading or clearing a description rebuilds that list, and setLedState() hands indexOf() to
 * LedState::evaluate() so that labels come back as positions. A position therefore holds only
 * until the next load or clear.
 */
#include "session/ledstrip.h"

#include "config/device.h"
#include "config/ledstate.h"
#include "session/devicesession.h"

namespace {
const QString linkIndicator = QLatin1String(Leds::linkName);
} // namespace

LedStrip::LedStrip(DeviceSession &session, const device_t &device, QObject *parent)
    : QObject(parent)
    , session(session)
    , device(device)
    , ledLabels{linkIndicator}
{
}

// Reads the description through the reference kept at construction, so it must be filled in before
// this call.
void LedStrip::descriptionLoaded()
{
    // A description without parameters gets no panel, and so no LEDs.
    ledLabels = QStringList{linkIndicator};
    if (!device.parameters.isEmpty()) {
        for (const leds_t &led : qAsConst(device.leds))
            ledLabels << led.label;
    }
}

void LedStrip::descriptionCleared()
{
    ledLabels = QStringList{linkIndicator};
}

void LedStrip::setLinkState(bool active)
{
    linkActive = active;
    emit linkStateReported(active);
}

int LedStrip::indexOf(const QString &label) const
{
    // The first match wins: a description LED also labelled like the link indicator would resolve
    // to position 0.
    for (int i = 0; i < ledLabels.size(); ++i) {
        if (ledLabels.at(i).compare(label, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void LedStrip::setLedState(const QString &code, ushort value)
{
    const QList<LedState::Update> updates =
        LedState::evaluate(device.leds, code, value, [this](const QString &label) { return indexOf(label); });
    for (const LedState::Update &update : updates) {
        emit ledColorChanged(update.id, update.color);
        emit ledFaultReported(update.id, update.fault);
        if (!update.error.isEmpty())
            session.writeToConsoleError(update.error);
    }
}

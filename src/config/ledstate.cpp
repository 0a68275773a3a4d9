/*
 * Works out the strip updates for one register reply in a single pass over the indicators, testing
 * each one's rules against the value.
 */
#include "config/ledstate.h"

#include <QStringList>

namespace LedState {

QList<Update> evaluate(const QList<leds_t> &leds, const QString &code, quint16 value,
                       const ElementIdLookup &elementId)
{
    QList<Update> updates;
    QString text; // lives for the whole reply, not per indicator
    for (const leds_t &led : leds) {
        // An empty lookup function counts as a strip without indicators.
        const int id = elementId ? elementId(led.label) : -1;
        if (id == -1)
            continue;

        bool found = false;
        bool set = false;
        QStringList own;
        QColor on;
        QColor off;
        for (const ledMask_t &rule : led.masks) {
            if (rule.code != code)
                continue;
            found = true;
            // Taken before the mask test, so a rule whose bits are clear still supplies the
            // default colour.
            off = rule.defaultColor;
            if ((rule.mask & value) != 0) {
                set = true;
                on = rule.maskColor;
                if (!rule.message.isEmpty()) {
                    text = text.isEmpty() ? rule.message : text + QStringLiteral(" + ") + rule.message;
                    own << rule.message;
                }
            }
        }
        if (!found)
            continue;

        Update update;
        update.id = id;
        update.color = set ? on : off;
        // With value 0x0003, a first indicator lit by mask 0x0001 "A" and a second by 0x0002 "B"
        // get the errors "A" and "A + B", but the faults "A" and "B".
        if (set) {
            update.error = text;
            update.fault = own.join(QStringLiteral(" + "));
        }
        updates.append(update);
    }
    return updates;
}

} // namespace LedState

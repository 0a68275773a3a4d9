#include "session/identification.h"

#include "protocol/protocol.h"

#include <algorithm>

namespace Identification {

Decision decide(quint16 reply, const Situation &s, const QList<availableDev_t> &models)
{
    Decision decision;
    decision.currentDeviceId = s.currentDeviceId;

    if (reply == Protocol::anonymousDeviceId) {
        // The board does not tell its model. A model the operator chose by
        // hand for this connection, still loaded after a time-out, is taken
        // as the answer; otherwise the operator is asked.
        if (s.currentDeviceId == 0 && s.configLoaded && s.loadedId != 0 && s.lastSelectedId == s.loadedId)
            decision.currentDeviceId = s.loadedId;
        if (decision.currentDeviceId != 0) {
            decision.action = Action::Resume;
            return decision;
        }
        const bool listed = std::any_of(models.cbegin(), models.cend(),
                                        [](const availableDev_t &entry) { return entry.id == 0; });
        decision.action = listed ? Action::Nothing : Action::AskOperator;
        return decision;
    }

    // A repeated answer while running (a typed J0702, or 0702 among the
    // polled registers) counts as the same board: no reload. Resuming needs
    // the loaded description to be that model's (the operator may have
    // picked another one by hand since).
    const bool sameAsRunning = s.currentDeviceId == reply;
    decision.currentDeviceId = reply;
    if (s.configLoaded && s.loadedId == reply && (reply == s.previousDeviceId || sameAsRunning))
        decision.action = Action::Resume;
    else
        decision.action = Action::Load;
    return decision;
}

} // namespace Identification

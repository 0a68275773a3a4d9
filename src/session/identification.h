#pragma once

#include "config/device.h"

#include <QList>

// What the answer to the identification request (register 0702) decides,
// worked out without the session so that every case can be tested by table.
namespace Identification {

// The session's state when the model ID arrives.
struct Situation
{
    quint16 currentDeviceId = 0;  // identified or chosen model of this connection; 0: none
    quint16 previousDeviceId = 0; // model that ran before the last time-out or port error
    bool configLoaded = false;    // a description is loaded and its panel built
    quint16 loadedId = 0;         // ID of the loaded description
    uint lastSelectedId = 0;      // model the operator chose by hand (stored setting)
};

enum class Action {
    Resume,      // the loaded model goes on without reading the description again
    Load,        // the old description goes, this model's is read
    AskOperator, // the board does not tell its model: the operator picks one
    Nothing,     // the model list itself names the unknown model 0: wait
};

struct Decision
{
    Action action = Action::Nothing;
    quint16 currentDeviceId = 0; // the session's model ID afterwards
};

// The board answered the model ID `reply`; models is the model list.
//  - 0115 (not told): a model chosen for this connection goes on. One chosen
//    by hand and still loaded after a time-out counts as chosen. Otherwise
//    the operator is asked, unless the list has an entry for ID 0.
//  - Any other ID: resumes when that model's description is loaded and it
//    ran before the loss (or runs now: a typed J0702, or 0702 among the
//    polled registers); otherwise it is loaded.
Decision decide(quint16 reply, const Situation &situation, const QList<availableDev_t> &models);

} // namespace Identification

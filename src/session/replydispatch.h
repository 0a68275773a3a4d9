#pragma once

#include "config/device.h"
#include "protocol/protocol.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Where a reply of the board goes and what a register reply changes, worked
// out without the session so that every case can be tested by table.
namespace ReplyDispatch {

enum class Route {
    Identification, // 'K' for 0702: the model ID
    StaleAnswer,    // 'K' for another register while the model ID is awaited
    Register,       // 'K' for a register of the loaded description
    Unknown,        // 'K' for a register the description lacks: only shown
    Unasked,        // 'K' to free text that reads no register: only shown
    NotApplied,     // 'K' that does not answer the read in flight, or whose
                    // value is not four hex digits: shown with the reason
    DeviceError,    // 'E': shown, and the board is identified again
    None,           // neither 'K' nor 'E' (the link hands on no such reply)
};

// requestInFlight is the request the reply answers (the link's exchange in
// flight). A 'K' reply is applied only when its value is four hex digits
// and it names the register that request read; the model ID (0702) is
// recognised by number whatever was asked, as it always was. The
// identification test compares the code as a number, the register lookup
// (registerKnown) the code text.
Route route(const Protocol::Reply &reply, const QString &requestInFlight, bool identificationPending,
            bool registerKnown);

// The console line of a reply routed NotApplied: the reply and why.
QString notAppliedLine(const QString &replyText, const Protocol::Reply &reply, const QString &requestInFlight);

// What a reply for a register of the description changes besides the
// register itself, in the order the session applies it.
struct RegisterEffects
{
    // Options with a mask on this register: index into checkBoxes, ticked.
    QList<QPair<int, bool>> options;
    // The laser or TEC state word was read (only for a model with that
    // button): whether its running bit is set.
    bool laserReported = false;
    bool laserOn = false;
    bool tecReported = false;
    bool tecOn = false;
};

// code and value as received; rawValue is the register's getRawValue() after
// storing the value. The laser and TEC states always come from their fixed
// codes and the running bit, whatever register their buttons write.
RegisterEffects registerEffects(const QString &code, quint16 value, int rawValue, const device_t &device);

// The requests that put the saved option states of one register back on
// the board: for each option on `code` whose bits on the board differ from
// the saved ones, its on- or off-command as the saved value has it.
QStringList restoreRequests(const QString &code, quint16 boardValue, quint16 savedValue,
                            const QList<checkBox_t> &options);

} // namespace ReplyDispatch

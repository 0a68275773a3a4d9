#pragma once

#include <QString>

// What the session asks before a request goes into the link's queue: may it
// go out as it is? A gate may refuse it (and says why itself), or take it
// over: then the gate sends, through the session, what goes out in its place.
// The off commands of DeviceSession::switchOff() are never asked: nothing may
// hold them up.
class RequestGate
{
public:
    enum class Verdict {
        Pass,   // it goes out as it is
        Refuse, // it does not go out; the sender hears false
        Divert, // the gate took it over; the sender hears true
    };

    // request: upper-cased as it would go out; origin: as the sender named it.
    virtual Verdict admit(const QString &request, const QString &origin) = 0;

protected:
    ~RequestGate() = default;
};

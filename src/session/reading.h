#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <limits>

// One register's value as a reply reported it: what every view of the board
// (the panel, the trends, the recording, the instrument interface, the
// supervisor, a broker) takes, so that a value is converted once. The value
// is in the description's unit, temperatures in °C whatever the operator has
// chosen to see; Units turns it into what is shown.
struct Reading
{
    QString code;     // the register, as the description writes it
    quint16 raw = 0;  // the 16 bits of the reply
    double value = std::numeric_limits<double>::quiet_NaN(); // divider and sign applied
    QDateTime time;   // UTC, when the reply was applied
};

Q_DECLARE_METATYPE(Reading)

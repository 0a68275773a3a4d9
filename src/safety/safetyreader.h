#pragma once

#include "safety/safetydescription.h"

#include <QString>
#include <QStringList>

class QXmlStreamReader;

// Reads the <Safety> element of a device description, in two steps:
//
//   read()             on the <Safety> start tag, while the device is read:
//                      the element's own form (names, numbers, how many of
//                      each). A fault is raised on the stream reader, so the
//                      description reader reports it as any other
//                      ("Error in config at line (N): ...") and the model is
//                      not loaded.
//   checkReferences()  once the whole device is read: every param and led
//                      names something the device has. The caller reports
//                      the fault with its line in the same form.
namespace SafetyReader {

// Reads from the <Safety> start tag the reader is on to its end tag, adding
// to `description` (a second <Safety> of the same device adds to the first,
// with the same limits on how many of each). Returns false after raising the
// reader's error on the first fault; the reader then stands at the faulty
// element. Attributes not listed are ignored, as elsewhere in the
// description; elements not listed are refused.
bool read(QXmlStreamReader &reader, SafetyDescription &description);

// What the device offers for the references to name.
struct References
{
    QStringList setParameters;      // parameters with a set value (Param value)
    QStringList measuredParameters; // parameters with a measured value (Param real)
    QStringList leds;               // LED labels (Led label)
};

struct Fault
{
    qint64 line = 0;
    QString text; // empty: no fault
    bool isNull() const { return text.isEmpty(); }
};

// The first fault in the order of the file, or a null fault. A ramp needs a
// set value, a trip on a parameter a measured value, the laser permit both.
Fault checkReferences(const SafetyDescription &description, const References &references);

} // namespace SafetyReader

/*
 * Turns the children of a <Safety> element into SafetyDescription records, then checks the names
 * they use against what the device offers. read() wraps each child in an Element and passes it to
 * the function for its tag, which validates the attributes, reads to the end tag and only then
 * stores the record. A fault there is raised on the shared stream reader, which stops the parsing.
 * checkReferences() needs the finished description and the device's name lists, so it runs later
 * and returns its fault with the line kept in the record.
 */
#include "safety/safetyreader.h"

#include "protocol/protocol.h"

#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace {

const QLatin1String rampTag("Ramp");
const QLatin1String laserPermitTag("LaserPermit");
const QLatin1String tripTag("Trip");
const QLatin1String silenceTag("Silence");

// The limits a numeric attribute can be held to. Element::number() tests them and expected() words
// them, so a new one needs a branch in both.
enum class Range { Any, ZeroOrMore, AboveZero };

QString expected(Range range)
{
    switch (range) {
    case Range::Any:
        return QStringLiteral("a number");
    case Range::ZeroOrMore:
        return QStringLiteral("a number of 0 or more");
    case Range::AboveZero:
        // Leaves the switch for the return below it, which gives the wording for AboveZero.
        break;
    }
    return QStringLiteral("a number above 0");
}

// One element inside <Safety>: its name and attributes, and the refusals in
// the form the description reader uses elsewhere.
class Element
{
public:
    // Name and attributes are copied out of the reader because end() moves it on, while refusals
    // still have to name this element.
    explicit Element(QXmlStreamReader &reader)
        : reader(reader), name(reader.name().toString()), attributes(reader.attributes())
    {
    }

    bool has(const char *attribute) const { return attributes.hasAttribute(QLatin1String(attribute)); }
    QString text(const char *attribute) const { return attributes.value(QLatin1String(attribute)).toString(); }

    // Returns false so that a caller can raise the error and leave in one statement. Once raised,
    // the error makes the reader yield no further elements, which also ends the loops above this
    // one.
    bool refuse(const QString &text)
    {
        reader.raiseError(text);
        return false;
    }

    bool missing(const char *attribute, const QString &form)
    {
        return refuse(QStringLiteral("%1 has no %2 (%3)").arg(name, QLatin1String(attribute), form));
    }

    bool required(const char *attribute, const QString &form)
    {
        return has(attribute) || missing(attribute, form);
    }

    // A finite decimal number within the range; refused otherwise.
    bool number(const char *attribute, Range range, double *value)
    {
        // An attribute that is absent reads as empty text here and is refused as a bad number, so
        // optional attributes are tested with has() before this is called.
        const QString given = text(attribute);
        bool ok = false;
        const double x = given.toDouble(&ok);
        const bool inRange = range == Range::Any || (range == Range::ZeroOrMore && x >= 0.0)
            || (range == Range::AboveZero && x > 0.0);
        if (ok && std::isfinite(x) && inRange) {
            *value = x;
            return true;
        }
        // The strings go in through one arg() call, which substitutes them in a single pass: a
        // "%4" inside the quoted value stays as typed.
        return refuse(QStringLiteral("%1 %2 \"%3\" is not %4")
                          .arg(name, QLatin1String(attribute), Protocol::shownText(given), expected(range)));
    }

    bool requiredNumber(const char *attribute, Range range, double *value)
    {
        // Presence comes first, so a forgotten attribute is reported as missing and not as an
        // empty value that is no number.
        return required(attribute, expected(range)) && number(attribute, range, value);
    }

    // The records hold nothing: a child element is as unknown as a stray
    // one. Reads on to the element's end tag.
    bool end()
    {
        if (reader.readNextStartElement())
            return refuse(QStringLiteral("Unknown element \"%1\" in %2 (it holds none)")
                              .arg(reader.name().toString(), name));
        // readNextStartElement() also returns false when the XML is broken or cut short, so
        // reaching the end tag has to be told apart from an error.
        return !reader.hasError();
    }

    QXmlStreamReader &reader;
    const QString name;
    const QXmlStreamAttributes attributes;
};

const QString paramForm = QStringLiteral("the name of one of the device's parameters");

bool readRamp(Element &element, SafetyDescription &description)
{
    SafetyDescription::Ramp ramp;
    // Taken before end() reads on, as are the lines of the other records. Messages about a second
    // element and the faults of checkReferences() point to it.
    ramp.line = element.reader.lineNumber();
    if (!element.required("param", paramForm) || !element.requiredNumber("rate", Range::AboveZero, &ramp.rate))
        return false;
    ramp.param = element.text("param");
    if (element.has("stepMs")) {
        bool ok = false;
        // Base 10 is fixed, so "0x10" is refused. 0 is accepted, while "2.5" and "-5" are not.
        ramp.stepMs = element.text("stepMs").toInt(&ok, 10);
        if (!ok || ramp.stepMs < 0)
            return element.refuse(QStringLiteral("Ramp stepMs \"%1\" is not a whole number of milliseconds")
                                      .arg(Protocol::shownText(element.text("stepMs"))));
    }
    // Two ramps would leave open which rate applies.
    if (const SafetyDescription::Ramp *first = description.rampFor(ramp.param))
        return element.refuse(QStringLiteral("A second Ramp for \"%1\" (the first is at line %2)")
                                  .arg(Protocol::shownText(ramp.param), QString::number(first->line)));
    if (!element.end())
        return false;
    // Stored last, so a ramp refused at any step above leaves no half-filled record in the list.
    description.ramps.append(ramp);
    return true;
}

bool readLaserPermit(Element &element, SafetyDescription &description)
{
    // Tested against the description and not within one <Safety>, so a permit from an earlier
    // <Safety> of the same device counts as the first.
    if (description.laserPermit)
        return element.refuse(QStringLiteral("A second LaserPermit (the first is at line %1)")
                                  .arg(description.laserPermit->line));
    SafetyDescription::LaserPermit permit;
    permit.line = element.reader.lineNumber();
    // The tests run from left to right and stop at the first refusal, so one error is raised
    // however many attributes are wrong. A tolerance or a time of 0 is accepted.
    if (!element.required("param", paramForm)
        || !element.requiredNumber("tolerance", Range::ZeroOrMore, &permit.tolerance)
        || !element.requiredNumber("seconds", Range::ZeroOrMore, &permit.seconds))
        return false;
    permit.param = element.text("param");
    if (!element.end())
        return false;
    description.laserPermit = permit;
    return true;
}

bool readTrip(Element &element, SafetyDescription &description)
{
    SafetyDescription::Trip trip;
    trip.line = element.reader.lineNumber();
    // Exactly one of the two attributes decides the kind of trip. Both or neither is refused
    // before anything else is looked at.
    const bool led = element.has("led");
    const bool param = element.has("param");
    if (led && param)
        return element.refuse(QStringLiteral("Trip has both led and param (one of them)"));
    if (!led && !param)
        return element.refuse(QStringLiteral("Trip has no led and no param (one of them)"));

    if (led) {
        trip.kind = SafetyDescription::Trip::Kind::Led;
        trip.led = element.text("led");
        // A threshold or a delay on an LED would be read as applying when it
        // does not.
        for (const char *attribute : {"above", "below", "seconds"}) {
            if (element.has(attribute))
                return element.refuse(QStringLiteral("Trip led \"%1\" takes no %2")
                                          .arg(Protocol::shownText(trip.led), QLatin1String(attribute)));
        }
    } else {
        trip.kind = SafetyDescription::Trip::Kind::Param;
        trip.param = element.text("param");
        // Thresholds pass through this plain double because they are optional in the record: one
        // is set only if its attribute is there and valid, which keeps above="0" distinct from no
        // threshold.
        double value = 0.0;
        // Thresholds are values of the parameter: below zero is fine.
        if (element.has("above")) {
            if (!element.number("above", Range::Any, &value))
                return false;
            trip.above = value;
        }
        if (element.has("below")) {
            if (!element.number("below", Range::Any, &value))
                return false;
            trip.below = value;
        }
        if (!trip.above && !trip.below)
            return element.refuse(QStringLiteral("Trip param \"%1\" has no above and no below (at least one)")
                                      .arg(Protocol::shownText(trip.param)));
        // Such a trip would hold for every value: the laser could never run.
        if (trip.above && trip.below && *trip.above <= *trip.below)
            return element.refuse(QStringLiteral("Trip param \"%1\" above %2 is not greater than below %3")
                                      .arg(Protocol::shownText(trip.param), QString::number(*trip.above),
                                           QString::number(*trip.below)));
        // Without the attribute, the delay stays at the record's default.
        if (element.has("seconds") && !element.number("seconds", Range::ZeroOrMore, &trip.seconds))
            return false;
    }
    if (!element.end())
        return false;
    description.trips.append(trip);
    return true;
}

bool readSilence(Element &element, SafetyDescription &description)
{
    // Two would leave open which time applies.
    if (description.silence)
        return element.refuse(QStringLiteral("A second Silence (the first is at line %1)")
                                  .arg(description.silence->line));
    SafetyDescription::Silence silence;
    silence.line = element.reader.lineNumber();
    // 0 s would call the board silent between any two replies.
    if (!element.requiredNumber("seconds", Range::AboveZero, &silence.seconds))
        return false;
    if (!element.end())
        return false;
    description.silence = silence;
    return true;
}

// A reference fault waiting to be compared by line with the others.
struct Found
{
    qint64 line = 0;
    QString text;
};

QString reference(const char *element, const char *attribute, const QString &name)
{
    return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(element), QLatin1String(attribute),
                                             Protocol::shownText(name));
}

// A parameter the record may name: empty when it may, the fault's text when not.
QString checkParameter(const SafetyReader::References &references, const char *element, const QString &name,
                       bool needsSet, bool needsMeasured)
{
    // Names are compared exactly, including case: "Current" does not match "current".
    const bool set = references.setParameters.contains(name);
    const bool measured = references.measuredParameters.contains(name);
    // A name in neither list gets its own message first; the tests below then deal with a known
    // parameter that lacks the needed kind of value.
    if (!set && !measured)
        return reference(element, "param", name) + QStringLiteral(" names no parameter of the device");
    if (needsSet && !set)
        return reference(element, "param", name) + QStringLiteral(" names a parameter without a set value");
    if (needsMeasured && !measured)
        return reference(element, "param", name) + QStringLiteral(" names a parameter without a measured value");
    return QString();
}

} // namespace

namespace SafetyReader {

bool read(QXmlStreamReader &reader, SafetyDescription &description)
{
    // Set before any child is read, so an empty <Safety/> counts as present too.
    description.present = true;
    while (reader.readNextStartElement()) {
        Element element(reader);
        // May be a view into the reader's own data, so it is compared only before a read function
        // moves the reader on. The refusal uses the copy in Element.
        const auto name = reader.name(); // QStringRef in Qt 5, QStringView in Qt 6
        bool ok = false;
        if (name == rampTag)
            ok = readRamp(element, description);
        else if (name == laserPermitTag)
            ok = readLaserPermit(element, description);
        else if (name == tripTag)
            ok = readTrip(element, description);
        else if (name == silenceTag)
            ok = readSilence(element, description);
        else
            ok = element.refuse(QStringLiteral("Unknown element \"%1\" in Safety (Ramp, LaserPermit, Trip or Silence)")
                                    .arg(element.name));
        if (!ok)
            return false;
    }
    // The loop ends at the end tag of <Safety> and also on malformed XML; only the first is a
    // success.
    return !reader.hasError();
}

Fault checkReferences(const SafetyDescription &description, const References &references)
{
    QList<Found> faults;
    for (const SafetyDescription::Ramp &ramp : description.ramps) {
        const QString text = checkParameter(references, "Ramp", ramp.param, true, false);
        if (!text.isEmpty())
            faults.append({ramp.line, text});
    }
    if (description.laserPermit) {
        // The permit needs both values; a parameter lacking the set value is reported for that
        // alone.
        const QString text = checkParameter(references, "LaserPermit", description.laserPermit->param, true, true);
        if (!text.isEmpty())
            faults.append({description.laserPermit->line, text});
    }
    for (const SafetyDescription::Trip &trip : description.trips) {
        QString text;
        if (trip.kind == SafetyDescription::Trip::Kind::Param)
            text = checkParameter(references, "Trip", trip.param, false, true);
        else if (!references.leds.contains(trip.led))
            text = reference("Trip", "led", trip.led) + QStringLiteral(" names no LED of the device");
        if (!text.isEmpty())
            faults.append({trip.line, text});
    }
    if (faults.isEmpty())
        return Fault();
    // For faults on the same line min_element() keeps the one added first: ramps, then the permit,
    // then trips.
    const auto first = std::min_element(faults.cbegin(), faults.cend(),
                                        [](const Found &a, const Found &b) { return a.line < b.line; });
    return Fault{first->line, first->text};
}

} // namespace SafetyReader

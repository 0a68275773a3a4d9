/*
 * Feeds small XML documents to SafetyReader::read and compares the SafetyDescription it fills, or
 * the error it raises on the stream reader, with expected values. Most tests go through parse(),
 * which wraps a body in a Device and Safety element, reads it and notes how the read ended. A
 * second stage, SafetyReader::checkReferences, takes a description that read accepted and looks
 * its names up in the lists from deviceReferences(). The tests share no state. Line numbers are
 * part of what is promised, so moving a line break in a test body changes the expected results.
 */
#include "safety/safetyreader.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

// How one read ended. With ok false and an empty error, the Safety element was not reached or the
// read failed without raising an error on the reader.
struct Parsed
{
    // Starts false, so a document whose Safety element is not found counts as a failed read.
    bool ok = false;
    QString error;
    // The reader's line when the read stopped with an error; stays 0 without one.
    qint64 errorLine = 0;
    SafetyDescription description;
    // The element the reader meets after the Safety element.
    QString next;
};

// The body of a Safety element inside a device; the body starts on line 3.
Parsed parse(const QByteArray &body)
{
    const QByteArray document = "<Device id=\"0A1B\">\n<Safety>\n" + body + "</Safety>\n<Buttons/>\n</Device>\n";
    QXmlStreamReader reader(document);
    Parsed parsed;
    // The first call enters Device, the second its first child. The read has to begin with the
    // reader on the Safety start tag.
    if (!reader.readNextStartElement() || !reader.readNextStartElement()
        || reader.name() != QLatin1String("Safety"))
        return parsed;
    parsed.ok = SafetyReader::read(reader, parsed.description);
    // Text and line are taken straight after the read, while the reader still stands where it
    // stopped. After an error nothing further is read and next stays empty.
    if (reader.hasError()) {
        parsed.error = reader.errorString();
        parsed.errorLine = reader.lineNumber();
    } else if (reader.readNextStartElement()) {
        // From the Safety end tag the next start element is Buttons. A read that stopped too early
        // or went too far would give another name or none. toString() copies the name, which
        // otherwise refers to data of the reader that ends with this function.
        parsed.next = reader.name().toString();
    }
    return parsed;
}

// The device the names are checked against. Frequency can be set but not measured, TEC current
// measured but not set, and Current and TEC temperature are in both lists, so a record that needs
// a set value, a measured value or both can be given a name that fails on just one side.
SafetyReader::References deviceReferences()
{
    SafetyReader::References references;
    references.setParameters = QStringList{QStringLiteral("Frequency"), QStringLiteral("Current"),
                                           QStringLiteral("TEC temperature")};
    references.measuredParameters = QStringList{QStringLiteral("Current"), QStringLiteral("TEC temperature"),
                                                QStringLiteral("TEC current")};
    // Neither label is also a parameter name, so a trip that mixes up led and param is found out.
    references.leds = QStringList{QStringLiteral("Interlock"), QStringLiteral("Overheat")};
    return references;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class tst_SafetyReader : public QObject
{
    Q_OBJECT
private slots:
    // One record of each kind, plus a second Trip, with every attribute of its kind filled in and
    // one record to a line, so that both values and line numbers can be checked.
    void readsTheIssuedForm()
    {
        const Parsed p = parse("  <Ramp param=\"Current\" rate=\"200\" stepMs=\"100\"/>\n"
                               "  <LaserPermit param=\"TEC temperature\" tolerance=\"0.5\" seconds=\"10\"/>\n"
                               "  <Trip led=\"Overheat\"/>\n"
                               "  <Trip param=\"TEC temperature\" above=\"42\" below=\"12\" seconds=\"2\"/>\n"
                               "  <Silence seconds=\"5\"/>\n");
        QVERIFY2(p.ok, qPrintable(p.error));
        // The reader stands on the Safety end tag: the device reads on.
        QCOMPARE(p.next, QStringLiteral("Buttons"));
        const SafetyDescription &d = p.description;
        QVERIFY(d.present);

        // A failed QCOMPARE leaves the test function, so checking the size first keeps the
        // indexing below in range.
        QCOMPARE(d.ramps.size(), 1);
        QCOMPARE(d.ramps[0].param, QStringLiteral("Current"));
        QCOMPARE(d.ramps[0].rate, 200.0);
        QCOMPARE(d.ramps[0].stepMs, 100);
        QCOMPARE(d.ramps[0].line, qint64(3));
        // Addresses are compared: rampFor has to hand out the stored record and not a copy, and
        // nullptr for a parameter without a ramp.
        QCOMPARE(d.rampFor(QStringLiteral("Current")), &d.ramps[0]);
        QCOMPARE(d.rampFor(QStringLiteral("TEC temperature")), nullptr);

        // Has to come before the uses of -> below, which are undefined on an empty optional.
        QVERIFY(d.laserPermit.has_value());
        QCOMPARE(d.laserPermit->param, QStringLiteral("TEC temperature"));
        QCOMPARE(d.laserPermit->tolerance, 0.5);
        QCOMPARE(d.laserPermit->seconds, 10.0);
        QCOMPARE(d.laserPermit->line, qint64(4));

        // Trips of both kinds share one list and keep the order of the document.
        QCOMPARE(d.trips.size(), 2);
        QCOMPARE(d.trips[0].kind, SafetyDescription::Trip::Kind::Led);
        QCOMPARE(d.trips[0].led, QStringLiteral("Overheat"));
        QCOMPARE(d.trips[0].line, qint64(5));
        QCOMPARE(d.trips[1].kind, SafetyDescription::Trip::Kind::Param);
        QCOMPARE(d.trips[1].param, QStringLiteral("TEC temperature"));
        // Compared as an optional, so a missing threshold fails the test instead of being
        // dereferenced. Optionals are compared with ==, without the tolerance QCOMPARE gives plain
        // doubles; 42 and 12 are exact in binary.
        QCOMPARE(d.trips[1].above, std::optional<double>(42.0));
        QCOMPARE(d.trips[1].below, std::optional<double>(12.0));
        QCOMPARE(d.trips[1].seconds, 2.0);
        QCOMPARE(d.trips[1].line, qint64(6));

        QVERIFY(d.silence.has_value());
        QCOMPARE(d.silence->seconds, 5.0);
        QCOMPARE(d.silence->line, qint64(7));

        // The names are a separate step because read is given no lists of the device's names. A
        // null fault means that every name was found where it is needed.
        QVERIFY(SafetyReader::checkReferences(d, deviceReferences()).isNull());
    }

    // What may be left out or varied: stepMs, one of the two thresholds, the seconds of a trip,
    // the whole Silence record and the order of the records. Comments, unknown attributes and text
    // inside a record are passed over, while a child element there is refused (see refusals_data).
    void readsTheOptionalForms()
    {
        const Parsed p = parse("<!-- ramps for both set-points -->\n"
                               "<Ramp param=\"Current\" rate=\"0.5\" note=\"ignored\"/>\n"
                               "<Ramp param=\"TEC temperature\" rate=\"1e-1\" stepMs=\"0\">text is ignored</Ramp>\n"
                               "<Trip param=\"TEC temperature\" below=\"-5.5\"/>\n"
                               "<Trip param=\"Current\" above=\"1500\"/>\n"
                               "<LaserPermit param=\"TEC temperature\" tolerance=\"0\" seconds=\"0\"/>\n");
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.next, QStringLiteral("Buttons"));
        const SafetyDescription &d = p.description;
        QCOMPARE(d.ramps.size(), 2);
        QCOMPARE(d.ramps[0].stepMs, 100); // the default
        QCOMPARE(d.ramps[0].rate, 0.5);
        QCOMPARE(d.ramps[1].rate, 0.1);
        QCOMPARE(d.ramps[1].stepMs, 0); // as fast as the link's pause allows
        // Thresholds are values: a temperature below zero is one.
        QCOMPARE(d.trips[0].below, std::optional<double>(-5.5));
        // A threshold left out stays an empty optional. A number could not stand for "none", since
        // negative values are thresholds too.
        QVERIFY(!d.trips[0].above);
        QCOMPARE(d.trips[0].seconds, 0.0); // at the first reading outside
        QCOMPARE(d.trips[1].above, std::optional<double>(1500.0));
        QVERIFY(!d.trips[1].below);
        // Zero is accepted for both numbers of a permit, unlike a ramp's rate or the seconds of
        // Silence, which have to be above 0.
        QCOMPARE(d.laserPermit->tolerance, 0.0);
        QCOMPARE(d.laserPermit->seconds, 0.0);
        QVERIFY(!d.silence);
    }

    // The present flag tells an empty Safety element from a device that has none: both leave the
    // records empty, but only a read sets the flag.
    void emptySafetyIsPresent()
    {
        const Parsed p = parse("");
        QVERIFY(p.ok);
        QVERIFY(p.description.present);
        QVERIFY(p.description.ramps.isEmpty() && p.description.trips.isEmpty());
        QVERIFY(!p.description.laserPermit && !p.description.silence);
        QVERIFY(!SafetyDescription().present);
    }

    void refusals_data()
    {
        // The type of a streamed value has to match its column, which is why bodies are wrapped in
        // QByteArray; a bare literal arrives as a QString, as the error column wants.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QString>("error");

        const QByteArray ramp = "<Ramp param=\"Current\" rate=\"200\"/>\n"; // line 3
        const QByteArray permit = "<LaserPermit param=\"TEC temperature\" tolerance=\"0.5\" seconds=\"10\"/>\n";

        // Elements.
        QTest::newRow("unknown element") << ramp + "<Interlock led=\"Overheat\"/>\n" << qint64(4)
                                         << "Unknown element \"Interlock\" in Safety (Ramp, LaserPermit, Trip or Silence)";
        QTest::newRow("names are case-sensitive") << QByteArray("<ramp param=\"Current\" rate=\"200\"/>\n") << qint64(3)
                                                  << "Unknown element \"ramp\" in Safety (Ramp, LaserPermit, Trip or Silence)";
        // The line is that of the child, 4, not that of the Ramp holding it, 3.
        QTest::newRow("element inside a record")
            << QByteArray("<Ramp param=\"Current\" rate=\"200\">\n<Step/></Ramp>\n") << qint64(4)
            << "Unknown element \"Step\" in Ramp (it holds none)";

        // Ramp.
        QTest::newRow("ramp without param") << QByteArray("<Ramp rate=\"200\"/>\n") << qint64(3)
                                            << "Ramp has no param (the name of one of the device's parameters)";
        QTest::newRow("ramp without rate") << QByteArray("<Ramp param=\"Current\"/>\n") << qint64(3)
                                           << "Ramp has no rate (a number above 0)";
        // Direction is not part of the rate: the "down" plan in tst_rampplan.cpp goes from 1500 to
        // 0 at a rate of 200.
        QTest::newRow("negative rate") << QByteArray("<Ramp param=\"Current\" rate=\"-200\"/>\n") << qint64(3)
                                       << "Ramp rate \"-200\" is not a number above 0";
        QTest::newRow("zero rate: a ramp that never arrives")
            << QByteArray("<Ramp param=\"Current\" rate=\"0\"/>\n") << qint64(3) << "Ramp rate \"0\" is not a number above 0";
        QTest::newRow("rate not a number") << QByteArray("<Ramp param=\"Current\" rate=\"fast\"/>\n") << qint64(3)
                                           << "Ramp rate \"fast\" is not a number above 0";
        QTest::newRow("rate not finite") << QByteArray("<Ramp param=\"Current\" rate=\"inf\"/>\n") << qint64(3)
                                         << "Ramp rate \"inf\" is not a number above 0";
        QTest::newRow("rate with a unit") << QByteArray("<Ramp param=\"Current\" rate=\"200mA\"/>\n") << qint64(3)
                                          << "Ramp rate \"200mA\" is not a number above 0";
        // XML turns a raw line end in an attribute into a space, but the reference &#13; comes
        // through as a carriage return. The message shows it as a backslash and an r, which keeps
        // the error on one line.
        QTest::newRow("rate with a line end, shown spelled out")
            << QByteArray("<Ramp param=\"Current\" rate=\"2&#13;00\"/>\n") << qint64(3)
            << "Ramp rate \"2\\r00\" is not a number above 0";
        // Zero is the lowest step time accepted; readsTheOptionalForms reads it.
        QTest::newRow("negative stepMs") << QByteArray("<Ramp param=\"Current\" rate=\"200\" stepMs=\"-100\"/>\n")
                                         << qint64(3) << "Ramp stepMs \"-100\" is not a whole number of milliseconds";
        QTest::newRow("fractional stepMs") << QByteArray("<Ramp param=\"Current\" rate=\"200\" stepMs=\"100.5\"/>\n")
                                           << qint64(3) << "Ramp stepMs \"100.5\" is not a whole number of milliseconds";
        QTest::newRow("stepMs not a number") << QByteArray("<Ramp param=\"Current\" rate=\"200\" stepMs=\"often\"/>\n")
                                             << qint64(3) << "Ramp stepMs \"often\" is not a whole number of milliseconds";
        QTest::newRow("second ramp for the same parameter")
            << ramp + "<Trip led=\"Overheat\"/>\n<Ramp param=\"Current\" rate=\"50\"/>\n" << qint64(5)
            << "A second Ramp for \"Current\" (the first is at line 3)";

        // LaserPermit.
        QTest::newRow("negative tolerance")
            << QByteArray("<LaserPermit param=\"TEC temperature\" tolerance=\"-0.5\" seconds=\"10\"/>\n") << qint64(3)
            << "LaserPermit tolerance \"-0.5\" is not a number of 0 or more";
        QTest::newRow("seconds not a number")
            << QByteArray("<LaserPermit param=\"TEC temperature\" tolerance=\"0.5\" seconds=\"ten\"/>\n") << qint64(3)
            << "LaserPermit seconds \"ten\" is not a number of 0 or more";
        // A permit has no defaults: param, tolerance and seconds all have to be written, whereas a
        // parameter trip without seconds gets 0.
        QTest::newRow("permit without seconds")
            << QByteArray("<LaserPermit param=\"TEC temperature\" tolerance=\"0.5\"/>\n") << qint64(3)
            << "LaserPermit has no seconds (a number of 0 or more)";
        QTest::newRow("permit without tolerance")
            << QByteArray("<LaserPermit param=\"TEC temperature\" seconds=\"10\"/>\n") << qint64(3)
            << "LaserPermit has no tolerance (a number of 0 or more)";
        QTest::newRow("permit without param") << QByteArray("<LaserPermit tolerance=\"0.5\" seconds=\"10\"/>\n")
                                              << qint64(3)
                                              << "LaserPermit has no param (the name of one of the device's parameters)";
        // One permit in all, even when the second names another parameter.
        QTest::newRow("second laser permit")
            << permit + "<LaserPermit param=\"Current\" tolerance=\"1\" seconds=\"1\"/>\n" << qint64(4)
            << "A second LaserPermit (the first is at line 3)";

        // Trip.
        QTest::newRow("trip with led and param")
            << QByteArray("<Trip led=\"Overheat\" param=\"TEC temperature\" above=\"42\"/>\n") << qint64(3)
            << "Trip has both led and param (one of them)";
        // Only led or param decides the kind of a trip; a threshold alone does not make it a
        // parameter trip.
        QTest::newRow("trip with neither") << QByteArray("<Trip above=\"42\" seconds=\"2\"/>\n") << qint64(3)
                                           << "Trip has no led and no param (one of them)";
        QTest::newRow("parameter trip without a threshold")
            << QByteArray("<Trip param=\"TEC temperature\" seconds=\"2\"/>\n") << qint64(3)
            << "Trip param \"TEC temperature\" has no above and no below (at least one)";
        QTest::newRow("threshold not a number") << QByteArray("<Trip param=\"TEC temperature\" above=\"hot\"/>\n")
                                                << qint64(3) << "Trip above \"hot\" is not a number";
        // An attribute that is there but empty counts as given. The error is therefore about the
        // number and not about a missing threshold.
        QTest::newRow("lower threshold not a number") << QByteArray("<Trip param=\"TEC temperature\" below=\"\"/>\n")
                                                      << qint64(3) << "Trip below \"\" is not a number";
        QTest::newRow("negative trip seconds")
            << QByteArray("<Trip param=\"TEC temperature\" above=\"42\" seconds=\"-2\"/>\n") << qint64(3)
            << "Trip seconds \"-2\" is not a number of 0 or more";
        // With above 12 and below 42 there is no value left inside: 5 is below 42, 50 is above 12
        // and 25 is both, so the trip would hold at every reading.
        QTest::newRow("thresholds that always hold")
            << QByteArray("<Trip param=\"TEC temperature\" above=\"12\" below=\"42\"/>\n") << qint64(3)
            << "Trip param \"TEC temperature\" above 12 is not greater than below 42";
        // Equal thresholds would leave at most the single value 25 inside, so above has to be
        // strictly greater than below.
        QTest::newRow("equal thresholds")
            << QByteArray("<Trip param=\"TEC temperature\" above=\"25\" below=\"25\"/>\n") << qint64(3)
            << "Trip param \"TEC temperature\" above 25 is not greater than below 25";
        // Attributes that belong to parameter trips are refused on an LED trip, not passed over as
        // an unknown one such as note is.
        QTest::newRow("LED trip with a threshold") << QByteArray("<Trip led=\"Overheat\" above=\"1\"/>\n") << qint64(3)
                                                   << "Trip led \"Overheat\" takes no above";
        QTest::newRow("LED trip with a delay") << QByteArray("<Trip led=\"Overheat\" seconds=\"2\"/>\n") << qint64(3)
                                               << "Trip led \"Overheat\" takes no seconds";

        // Silence.
        QTest::newRow("silence without seconds") << QByteArray("<Silence/>\n") << qint64(3)
                                                 << "Silence has no seconds (a number above 0)";
        QTest::newRow("negative silence") << QByteArray("<Silence seconds=\"-5\"/>\n") << qint64(3)
                                          << "Silence seconds \"-5\" is not a number above 0";
        QTest::newRow("zero silence: silent between any two replies") << QByteArray("<Silence seconds=\"0\"/>\n")
                                                                      << qint64(3)
                                                                      << "Silence seconds \"0\" is not a number above 0";
        QTest::newRow("second silence") << QByteArray("<Silence seconds=\"5\"/>\n<Silence seconds=\"2\"/>\n")
                                        << qint64(4) << "A second Silence (the first is at line 3)";
    }
    // A read can fail for the wrong reason, so ok being false is not enough: the exact text and
    // line show that the intended rule refused the body.
    void refusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, line);
        QFETCH(QString, error);
        const Parsed p = parse(body);
        QVERIFY(!p.ok);
        QCOMPARE(p.error, error);
        // The line is where the reader stands when read returns, so an error has to be raised
        // before the reader moves past the faulty element.
        QCOMPARE(p.errorLine, line);
    }

    // The document ends inside Safety, after a good Ramp. It is built here because parse() adds
    // the closing tags. The read has to fail although no record is at fault, and leave Qt's own
    // error text in place.
    void malformedXmlEndsTheRead()
    {
        QXmlStreamReader reader(QByteArray("<Device>\n<Safety>\n<Ramp param=\"Current\" rate=\"200\"/>\n"));
        // && runs the two calls in order: into Device, then onto Safety.
        QVERIFY(reader.readNextStartElement() && reader.readNextStartElement());
        SafetyDescription description;
        QVERIFY(!SafetyReader::read(reader, description));
        QCOMPARE(reader.errorString(), QStringLiteral("Premature end of document."));
    }

    void secondSafetyElementAddsUnderTheSameLimits()
    {
        QXmlStreamReader reader(QByteArray(
            "<Device>\n<Safety><LaserPermit param=\"Current\" tolerance=\"1\" seconds=\"1\"/></Safety>\n"
            "<Safety>\n<Trip led=\"Overheat\"/>\n<LaserPermit param=\"Current\" tolerance=\"1\" seconds=\"1\"/>\n"
            "</Safety></Device>\n"));
        SafetyDescription description;
        QVERIFY(reader.readNextStartElement() && reader.readNextStartElement());
        QVERIFY(SafetyReader::read(reader, description));
        // Reaches the second Safety only if the first read ended on its own end tag.
        QVERIFY(reader.readNextStartElement());
        QVERIFY(!SafetyReader::read(reader, description));
        QCOMPARE(reader.errorString(), QStringLiteral("A second LaserPermit (the first is at line 2)"));
        QCOMPARE(reader.lineNumber(), qint64(5));
        QCOMPARE(description.trips.size(), 1);
    }

    void references_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QString>("error");

        // Each name is used where its list allows: Frequency is set, Current is set and measured,
        // TEC current is measured, Interlock is an LED.
        QTest::newRow("all known") << QByteArray("<Ramp param=\"Frequency\" rate=\"1\"/>\n"
                                                 "<LaserPermit param=\"Current\" tolerance=\"1\" seconds=\"1\"/>\n"
                                                 "<Trip param=\"TEC current\" above=\"2\"/>\n<Trip led=\"Interlock\"/>\n")
                                   << qint64(0) << QString();
        QTest::newRow("ramp of an unknown parameter") << QByteArray("<Ramp param=\"Curent\" rate=\"1\"/>\n") << qint64(3)
                                                      << "Ramp param \"Curent\" names no parameter of the device";
        QTest::newRow("names match letter case exactly") << QByteArray("<Ramp param=\"current\" rate=\"1\"/>\n")
                                                         << qint64(3)
                                                         << "Ramp param \"current\" names no parameter of the device";
        // An empty param passes read, since the attribute is there, and is refused here as an
        // unknown name. A missing param is refused by read itself.
        QTest::newRow("empty name") << QByteArray("<Ramp param=\"\" rate=\"1\"/>\n") << qint64(3)
                                    << "Ramp param \"\" names no parameter of the device";
        // A Ramp needs a set value. TEC current is known, but as a measured parameter, so the
        // message says what it lacks instead of calling it unknown.
        QTest::newRow("ramp of a parameter without a set value")
            << QByteArray("<Ramp param=\"TEC current\" rate=\"1\"/>\n") << qint64(3)
            << "Ramp param \"TEC current\" names a parameter without a set value";
        // A permit needs a parameter that is both set and measured. This row lacks the measured
        // side, the next one the set side.
        QTest::newRow("permit on a parameter without a measured value")
            << QByteArray("<LaserPermit param=\"Frequency\" tolerance=\"1\" seconds=\"1\"/>\n") << qint64(3)
            << "LaserPermit param \"Frequency\" names a parameter without a measured value";
        QTest::newRow("permit on a parameter without a set value")
            << QByteArray("<LaserPermit param=\"TEC current\" tolerance=\"1\" seconds=\"1\"/>\n") << qint64(3)
            << "LaserPermit param \"TEC current\" names a parameter without a set value";
        QTest::newRow("permit on an unknown parameter")
            << QByteArray("<LaserPermit param=\"Temperature\" tolerance=\"1\" seconds=\"1\"/>\n") << qint64(3)
            << "LaserPermit param \"Temperature\" names no parameter of the device";
        // It would never trip: no measured value ever comes.
        QTest::newRow("trip on a parameter without a measured value")
            << QByteArray("<Trip param=\"Frequency\" above=\"1000\"/>\n") << qint64(3)
            << "Trip param \"Frequency\" names a parameter without a measured value";
        QTest::newRow("trip on an unknown parameter") << QByteArray("<Trip param=\"Voltage\" above=\"1\"/>\n")
                                                      << qint64(3)
                                                      << "Trip param \"Voltage\" names no parameter of the device";
        QTest::newRow("trip on an unknown LED") << QByteArray("<Trip led=\"Overhead\"/>\n") << qint64(3)
                                                << "Trip led \"Overhead\" names no LED of the device";
        QTest::newRow("a LED label is no parameter") << QByteArray("<Trip param=\"Overheat\" above=\"1\"/>\n")
                                                     << qint64(3)
                                                     << "Trip param \"Overheat\" names no parameter of the device";
        // Ramps are checked first, but the file's order decides.
        QTest::newRow("the first fault in the file")
            << QByteArray("<Trip led=\"Laser\"/>\n<Silence seconds=\"5\"/>\n<Ramp param=\"Power\" rate=\"1\"/>\n")
            << qint64(3) << "Trip led \"Laser\" names no LED of the device";
        QTest::newRow("the first fault after good records")
            << QByteArray("<Ramp param=\"Current\" rate=\"1\"/>\n<Trip led=\"Overheat\"/>\n"
                          "<LaserPermit param=\"TEC current\" tolerance=\"1\" seconds=\"1\"/>\n"
                          "<Ramp param=\"Power\" rate=\"1\"/>\n")
            << qint64(5) << "LaserPermit param \"TEC current\" names a parameter without a set value";
    }
    // The read has to succeed first; otherwise a body refused by read would leave a partial
    // description to be checked.
    void references()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, line);
        QFETCH(QString, error);
        const Parsed p = parse(body);
        QVERIFY2(p.ok, qPrintable(p.error));
        const SafetyReader::Fault fault = SafetyReader::checkReferences(p.description, deviceReferences());
        QCOMPARE(fault.text, error);
        QCOMPARE(fault.line, line);
        // isNull() has to agree with the text in both directions, as callers may test either.
        QCOMPARE(fault.isNull(), error.isEmpty());
    }
};

// Makes a main() with a QCoreApplication, so the test runs without a display. The .moc include
// after it is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_SafetyReader)
#include "tst_safetyreader.moc"

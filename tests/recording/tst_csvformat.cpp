// The text of the recorder's files: fields, numbers, time stamps, headers
// and names, without a board.
#include "config/command.h"
#include "config/xmlreader.h"
#include "recording/csvformat.h"
#include "settings/appsettings.h"
#include "testsupport.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {
const QString degree = QString(QChar(0x00B0));

// Owns what the reader puts into the description and releases it on the way out, also when a
// failed check returns early. It is handed on by reference: a copy would run the release a second
// time.
struct Description
{
    device_t device;
    ~Description() { releaseDescription(device); }
};
} // namespace

// Checks the pure text functions of CsvFormat, mostly from tables: a function ending in _data()
// fills the rows, and the one of the same name without it runs once for each row, fetching the
// columns by name and type. A fetched type must match the one given to addColumn().
class tst_CsvFormat : public QObject
{
    Q_OBJECT

    // A sample model's description, read without widgets.
    static bool load(Description &description, quint16 id)
    {
        // The result comes by signal, not as a return value. The lambda is called directly, so ok
        // is set if the reader emits the signal before parseDeviceConfig() returns; with no
        // signal, ok stays false and the load counts as failed.
        xmlReader reader;
        bool ok = false;
        connect(&reader, &xmlReader::endOfLoadingConfig, [&ok](bool loaded) { ok = loaded; });
        reader.parseDeviceConfig(TestSupport::sourceDir() + QStringLiteral("/DDBconfig.xml"), description.device, id);
        return ok;
    }

private slots:
    // Runs once, before the tests. In the German locale 1234.5 is written 1234,5, and that comma
    // would split the field in two; the tables below therefore also prove that the format ignores
    // the default locale.
    void initTestCase()
    {
        appSettings.store().clear();
        // Whatever the operator's locale, the file has a decimal point.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // A field is put in quotes if it holds a comma, a quote, a line feed or a carriage return, or
    // if a blank leads or ends it, since some readers trim those. Quotes inside are doubled. A
    // semicolon is no separator here and stays bare.
    void field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "0503 TEC temperature measured (°C)" << "0503 TEC temperature measured (°C)";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("comma") << "Current, pulsed" << "\"Current, pulsed\"";
        QTest::newRow("quote") << "the \"main\" diode" << "\"the \"\"main\"\" diode\"";
        QTest::newRow("line break") << "two\nlines" << "\"two\nlines\"";
        QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
        QTest::newRow("leading blank") << " Current" << "\" Current\"";
        QTest::newRow("trailing blank") << "Current " << "\"Current \"";
        QTest::newRow("semicolon needs nothing") << "a;b" << "a;b";
    }
    void field()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(CsvFormat::field(text), written);
    }

    void line()
    {
        // The empty string between two commas keeps its place, so later fields stay under their
        // headers; the line ends in CR LF whatever the platform.
        QCOMPARE(CsvFormat::line({QStringLiteral("Time"), QStringLiteral("a,b"), QString(), QStringLiteral("1.5")}), QStringLiteral("Time,\"a,b\",,1.5\r\n"));
        // A single empty field leaves nothing but the line end.
        QCOMPARE(CsvFormat::line({QString()}), QStringLiteral("\r\n"));
    }

    // Numbers are written as short as their value allows, without trailing zeros or digit
    // grouping; what is not finite becomes an empty field, which a reader takes as missing and not
    // as text.
    void number_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1000.0 << "1000";
        QTest::newRow("largest register") << 65535.0 << "65535";
        QTest::newRow("one decimal") << 1234.5 << "1234.5";
        QTest::newRow("hundredths") << 25.01 << "25.01";
        QTest::newRow("negative") << -12.34 << "-12.34";
        // 25.01 × 9 / 5 + 32 = 45.018 + 32 = 77.018: the conversion adds a decimal, and the text
        // has to keep it.
        QTest::newRow("fahrenheit of 25.01") << celsiusToFahrenheit(25.01) << "77.018";
        QTest::newRow("fahrenheit of -12.34") << celsiusToFahrenheit(-12.34) << "9.788";
        // In binary the sum is 0.30000000000000004; the text is rounded to fewer digits than a
        // double holds, so that the tail does not show.
        QTest::newRow("sum with binary noise") << 0.1 + 0.2 << "0.3";
        QTest::newRow("zero") << 0.0 << "0";
        // Compares equal to zero but carries a sign, which a plain conversion could write as "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("tiny") << 0.00001 << "1e-05";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
        QTest::newRow("infinite (divider 0)") << std::numeric_limits<double>::infinity() << "";
    }
    void number()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CsvFormat::number(value), text);
    }

    // Four upper-case digits behind 0x. The prefix matters for words such as 1000, whose digits
    // 03E8 a spreadsheet would otherwise take for 3 × 10^8.
    void rawHex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0x0000";
        QTest::newRow("digits only") << 1000 << "0x03E8";
        QTest::newRow("would read as exponent") << 0x3E8 << "0x03E8";
        // The word of -1234: 65536 - 1234 = 64302 = 0xFB2E. The raw text shows the bits and leaves
        // the sign to the value column.
        QTest::newRow("negative two's complement") << 0xFB2E << "0xFB2E";
        QTest::newRow("largest") << 0xFFFF << "0xFFFF";
    }
    void rawHex()
    {
        // Held as int so that the table can take plain literals; all rows lie within 0 .. 0xFFFF,
        // so the narrowing below loses nothing.
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(CsvFormat::rawHex(quint16(value)), text);
    }

    // The offset is in seconds east of UTC and moves the clock time as well as the suffix: -(3 ×
    // 3600 + 1800) = -12600 s makes 08:33 with -03:30 out of 12:03 UTC. The milliseconds keep
    // three digits even when they are zero.
    void timestamp_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("text");
        const QDateTime utc(QDate(2024, 5, 17), QTime(12, 3, 21, 250), Qt::UTC);
        QTest::newRow("UTC itself") << utc << 0 << "2024-05-17T12:03:21.250+00:00";
        QTest::newRow("east") << utc << 2 * 3600 << "2024-05-17T14:03:21.250+02:00";
        QTest::newRow("west, half hour") << utc << -(3 * 3600 + 1800) << "2024-05-17T08:33:21.250-03:30";
        QTest::newRow("over midnight") << QDateTime(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC) << 3600
                                       << "2025-01-01T00:30:00.000+01:00";
        // The input's own offset has no say in the text: 14:03 at +02:00 is the moment 12:03 UTC,
        // and offset 0 was asked for.
        QTest::newRow("given as an offset time")
            << QDateTime(QDate(2024, 5, 17), QTime(14, 3, 21, 250), Qt::OffsetFromUTC, 7200) << 0
            << "2024-05-17T12:03:21.250+00:00";
    }
    void timestamp()
    {
        QFETCH(QDateTime, time);
        QFETCH(int, offset);
        QFETCH(QString, text);
        // The comparison after this one holds across different offsets because QDateTime compares
        // moments, not clock readings.
        QCOMPARE(CsvFormat::timestamp(time, offset), text);
        // What a reader makes of it is the same moment.
        QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs), time);
    }

    void localTimestampCarriesTheLocalOffset()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString text = CsvFormat::localTimestamp(now);
        // The offset depends on the machine's time zone, so its shape is checked here and its
        // correctness by reading the text back below.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs), now);
        // The clock reading alone must be the local one; a UTC time with +00:00 would pass the
        // round trip above and yet be wrong in most zones.
        QVERIFY(text.startsWith(QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))));
        // The passes are timed in UTC: the row still says local time.
        QCOMPARE(CsvFormat::localTimestamp(now.toUTC()), text);
    }

    // A header is Time, then code, name and unit of each register in ascending code order. A part
    // that is missing leaves no trace: 0500 of the TEC-300 has no name, 0701 no unit. Raw columns
    // follow after all the value columns, named by code alone.
    void headerOfEachSampleModel_data()
    {
        QTest::addColumn<quint16>("id");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("header");
        const QString c = degree + QLatin1Char('C');
        const QString f = degree + QLatin1Char('F');
        QTest::newRow("TEC-300 in C")
            << quint16(0x0B02) << QStringLiteral("C") << false
            << QStringLiteral("Time,0500 (") + c + QStringLiteral("),0503 TEC temperature measured (") + c + QStringLiteral("),0504 TEC max temperature (") + c
                   + QStringLiteral("),0505 TEC current measured (mA),0506 TEC voltage measured (V),0701 Status,0A1A TEC state\r\n");
        QTest::newRow("TEC-300 in F with raw values")
            << quint16(0x0B02) << QStringLiteral("F") << true
            << QStringLiteral("Time,0500 (") + f + QStringLiteral("),0503 TEC temperature measured (") + f + QStringLiteral("),0504 TEC max temperature (") + f
                   + QStringLiteral("),0505 TEC current measured (mA),0506 TEC voltage measured (V),0701 Status,0A1A TEC state,"
                     "0500 raw,0503 raw,0504 raw,0505 raw,0506 raw,0701 raw,0A1A raw\r\n");
        QTest::newRow("a lower-case f is Celsius, as in the panel")
            << quint16(0x0B02) << QStringLiteral("f") << false
            << QStringLiteral("Time,0500 (") + c + QStringLiteral("),0503 TEC temperature measured (") + c + QStringLiteral("),0504 TEC max temperature (") + c
                   + QStringLiteral("),0505 TEC current measured (mA),0506 TEC voltage measured (V),0701 Status,0A1A TEC state\r\n");
        QTest::newRow("LDD-1500 TEC")
            << quint16(0x0A1B) << QStringLiteral("C") << false
            << QStringLiteral("Time,0100 Frequency set-point (Hz),0101 Frequency min (Hz),0102 Frequency max (Hz),"
               "0200 Duration set-point (us),0201 Duration min (us),0202 Duration max (us),"
               "0300 Current set-point (mA),0301 Current min (mA),0302 Current max (mA),"
               "0303 Current measured (mA),0400 Current limit (mA),"
               "0500 TEC temperature set-point (") + c + QStringLiteral("),0501 TEC temperature min (") + c + QStringLiteral("),"
               "0502 TEC temperature max (") + c + QStringLiteral("),0503 TEC temperature measured (") + c + QStringLiteral("),"
               "0504 TEC max temperature (") + c + QStringLiteral("),0600 Current coefficient (%),"
               "0601 Temperature coefficient (%),0700 Laser state,0701 Status,0800 Options,0A1A TEC state\r\n");
    }
    // Takes the same road as a recording: the description gives the columns, the columns give the
    // header line. The description stays alive until the comparison is done.
    void headerOfEachSampleModel()
    {
        QFETCH(quint16, id);
        QFETCH(QString, symbol);
        QFETCH(bool, raw);
        QFETCH(QString, header);
        Description description;
        QVERIFY(load(description, id));
        QCOMPARE(CsvFormat::headerLine(CsvFormat::columns(description.device, symbol, raw)), header);
    }

    // The value is the word, read as signed where the register is, over the divider: 0xFB2E is
    // -1234, over 100 gives -12.34, and in Fahrenheit -22.212 + 32 = 9.788. The unit touches
    // temperatures alone, and the raw text is the same in both units.
    void fieldsInTheFilesUnit_data()
    {
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<double>("divider");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rawText");
        QTest::newRow("plain") << false << false << 10.0 << 12345 << "C" << "1234.5" << "0x3039";
        QTest::newRow("plain ignores F") << false << false << 10.0 << 12345 << "F" << "1234.5" << "0x3039";
        QTest::newRow("unsigned high") << false << false << 1.0 << 0xFFFF << "C" << "65535" << "0xFFFF";
        QTest::newRow("signed negative") << true << false << 1.0 << 0xFFFF << "C" << "-1" << "0xFFFF";
        QTest::newRow("signed temperature C") << true << true << 100.0 << 0xFB2E << "C" << "-12.34" << "0xFB2E";
        QTest::newRow("signed temperature F") << true << true << 100.0 << 0xFB2E << "F" << "9.788" << "0xFB2E";
        QTest::newRow("temperature F") << true << true << 100.0 << 2501 << "F" << "77.018" << "0x09C5";
        // No value can be worked out, so that field is empty; the raw word was read all the same
        // and is written.
        QTest::newRow("divider 0 gives no value") << false << false << 0.0 << 5 << "C" << "" << "0x0005";
    }
    void fieldsInTheFilesUnit()
    {
        QFETCH(bool, isSigned);
        QFETCH(bool, temperature);
        QFETCH(double, divider);
        QFETCH(int, raw);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        QFETCH(QString, rawText);
        std::unique_ptr<Command> command(isSigned ? new SignedCommand(QStringLiteral("0500"), QString(), divider, 1, temperature)
                                                  : new Command(QStringLiteral("0500"), QString(), divider, 1, temperature));
        // Two columns of one register fed by the same reading. The second is flagged raw and not
        // as a temperature, as a word in hex has no unit to convert.
        const CsvFormat::Column value{QStringLiteral("0500"), false, QStringLiteral("0500"), temperature};
        const CsvFormat::Column rawColumn{QStringLiteral("0500"), true, QStringLiteral("0500 raw"), false};
        const TemperatureScale scale = Units::scaleOf(symbol);
        // Not read yet: both fields empty.
        QCOMPARE(CsvFormat::valueField(value, nullptr, scale), QString());
        QCOMPARE(CsvFormat::valueField(rawColumn, nullptr, scale), QString());
        // The reading as the session makes it from the applied reply.
        command->setRawValue(ushort(raw));
        // Made before setTempSymbol() is called, so the conversion to Fahrenheit in these fields
        // is the work of valueField() and not of the command.
        const Reading reading{command->getCode(), quint16(raw), command->value(), QDateTime::currentDateTimeUtc()};
        QCOMPARE(CsvFormat::valueField(value, &reading, scale), text);
        QCOMPARE(CsvFormat::valueField(rawColumn, &reading, scale), rawText);
        // The panel shows the same in its unit.
        command->setTempSymbol(symbol);
        if (!text.isEmpty())
            QCOMPARE(CsvFormat::number(command->getRealValue()), text);
    }

    // The number goes in front of the last suffix, or at the end if there is none: run.2024.csv
    // becomes run.2024-2.csv. The folder is kept as given, so a relative path stays relative.
    void numberedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("numbered");
        QTest::newRow("absolute") << "/data/runs/run.csv" << 2 << "/data/runs/run-2.csv";
        QTest::newRow("third") << "/data/run.csv" << 3 << "/data/run-3.csv";
        QTest::newRow("two dots") << "/data/run.2024.csv" << 2 << "/data/run.2024-2.csv";
        QTest::newRow("no suffix") << "/data/run" << 2 << "/data/run-2";
        QTest::newRow("relative") << "run.csv" << 2 << "run-2.csv";
        QTest::newRow("in a relative folder") << "out/run.csv" << 2 << "out/run-2.csv";
    }
    void numberedPath()
    {
        QFETCH(QString, path);
        QFETCH(int, n);
        QFETCH(QString, numbered);
        QCOMPARE(CsvFormat::numberedPath(path, n), numbered);
    }
};

// A core application is enough, as no widget is made; the test runs without a display.
QTEST_GUILESS_MAIN(tst_CsvFormat)
#include "tst_csvformat.moc"

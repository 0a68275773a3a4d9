// One value, one path: what the session reads from the virtual board reaches
// the CSV file and the instrument interface as the same reading, in the unit
// the panel shows, with the reading's own time.
#include "automation/scpiinstrument.h"
#include "automation/scpierrorqueue.h"
#include "automation/scpiparser.h"
#include "recording/csvformat.h"
#include "recording/csvrecorder.h"
#include "session/devicesession.h"
#include "session/reading.h"
#include "sessionfixture.h"
#include "settings/appsettings.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {
constexpr int waitMs = SessionFixture::waitMs;

// The sample LDD-1500 TEC with a signed set-point below zero and a measured
// temperature above it.
BoardProfile temperatureBoard()
{
    BoardProfile profile = BoardFixture::steadyProfile();
    profile.registers[QStringLiteral("0500")].value = quint16(-1234); // -12.34 °C, two's complement
    profile.registers[QStringLiteral("0503")].value = 2501;           // 25.01 °C
    return profile;
}

// The lines of a recording without the byte order mark and line ends.
QStringList csvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.startsWith(CsvFormat::byteOrderMark))
        bytes.remove(0, CsvFormat::byteOrderMark.size());
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

class tst_ReadingPath : public QObject
{
    Q_OBJECT

    SessionFixture f;

    // A query of the instrument interface, answered at once.
    static QString ask(ScpiInstrument &instrument, const QByteArray &line)
    {
        ScpiErrorQueue errors;
        const Scpi::Line parsed = Scpi::parseLine(line);
        if (parsed.commands.size() != 1)
            return QStringLiteral("(unparsed)");
        const ScpiInstrument::Result result = instrument.run(parsed.commands.first(), QStringLiteral("test"), &errors);
        if (result.error != Scpi::Error::none)
            return QStringLiteral("error %1: %2").arg(result.error).arg(result.detail);
        return result.reply;
    }

private slots:
    void init() { QVERIFY(f.init(0)); }
    void cleanup() { f.cleanup(); }

    // Shown in Fahrenheit: the file and the interface give the Fahrenheit
    // value of the one reading (a signed register below zero among them),
    // and the interface follows a switch back to Celsius without a new
    // reply; the file keeps the unit of its header.
    void temperatureReachesTheFileAndTheInterfaceInTheShownUnit()
    {
        appSettings.setTemperatureSymbol(QStringLiteral("F"));
        QVERIFY(f.startBoard(temperatureBoard()));
        DeviceSession &session = f.make();
        CsvRecorder recorder(&session);
        ScpiInstrument instrument(&session);
        QVERIFY(f.connectAndPollOnce());

        QString error;
        QVERIFY2(recorder.start(QStringLiteral("run.csv"), CsvRecorder::Options{true, QString()}, &error),
                 qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return recorder.rowsWritten() >= 2; }, waitMs));
        recorder.stop();

        const QStringList lines = csvLines(QStringLiteral("run.csv"));
        QVERIFY(lines.size() >= 3);
        const QStringList header = lines.first().split(QLatin1Char(','));
        const int setPoint = header.indexOf(QStringLiteral("0500 TEC temperature set-point (\u00b0F)"));
        const int measured = header.indexOf(QStringLiteral("0503 TEC temperature measured (\u00b0F)"));
        const int setPointRaw = header.indexOf(QStringLiteral("0500 raw"));
        QVERIFY(setPoint > 0 && measured > 0 && setPointRaw > 0);
        for (const QString &line : lines.mid(1)) {
            const QStringList fields = line.split(QLatin1Char(','));
            QCOMPARE(fields.at(setPoint), QStringLiteral("9.788"));
            QCOMPARE(fields.at(measured), QStringLiteral("77.018"));
            QCOMPARE(fields.at(setPointRaw), QStringLiteral("0xFB2E"));
        }

        QCOMPARE(ask(instrument, "PAR:SETP? \"TEC temperature\""), QStringLiteral("9.788"));
        QCOMPARE(ask(instrument, "PAR:MEAS? \"TEC temperature\""), QStringLiteral("77.018"));
        QCOMPARE(ask(instrument, "PAR:UNIT? \"TEC temperature\""), QStringLiteral("\"degF\""));

        session.comSetDataTransfer(false);
        session.setTemperatureSymbol(QStringLiteral("C"));
        QCOMPARE(ask(instrument, "PAR:SETP? \"TEC temperature\""), QStringLiteral("-12.34"));
        QCOMPARE(ask(instrument, "PAR:MEAS? \"TEC temperature\""), QStringLiteral("25.01"));
        QCOMPARE(ask(instrument, "PAR:UNIT? \"TEC temperature\""), QStringLiteral("\"degC\""));
    }

    // A row carries the time of the newest reading of its pass, not the
    // time the pass was found complete: stepped through with polling off,
    // the step that ends the pass comes well after the last reply.
    void rowHasTheTimeOfItsNewestReading()
    {
        QVERIFY(f.startBoard(temperatureBoard()));
        DeviceSession &session = f.make();
        CsvRecorder recorder(&session);
        QDateTime newest;
        connect(&session, &DeviceSession::reading, this, [&newest](const Reading &reading) { newest = reading.time; });
        QStringList expected;
        QStringList stepped;
        connect(&recorder, &CsvRecorder::rowWritten, this, [&] {
            expected << CsvFormat::localTimestamp(newest);
            stepped << CsvFormat::localTimestamp(QDateTime::currentDateTimeUtc());
        });
        QVERIFY(f.connectAndPollOnce());
        session.comSetDataTransfer(false);
        QString error;
        QVERIFY2(recorder.start(QStringLiteral("times.csv"), {}, &error), qPrintable(error));

        const int registers = session.description().commands.size();
        for (int step = 0; step <= 2 * registers && recorder.rowsWritten() == 0; ++step) {
            // Time passes between the last reply and the next step.
            QTRY_VERIFY_WITH_TIMEOUT(newest.msecsTo(QDateTime::currentDateTimeUtc()) > 20, waitMs);
            QSignalSpy read(&session, &DeviceSession::reading);
            session.sendNextComCommand();
            QVERIFY(read.wait(waitMs));
        }
        recorder.stop();

        QStringList written;
        for (const QString &line : csvLines(QStringLiteral("times.csv")).mid(1))
            written << line.section(QLatin1Char(','), 0, 0);
        QCOMPARE(written.size(), 1);
        QCOMPARE(written, expected);
        QVERIFY(written != stepped);
    }
};

QTEST_GUILESS_MAIN(tst_ReadingPath)
#include "tst_readingpath.moc"

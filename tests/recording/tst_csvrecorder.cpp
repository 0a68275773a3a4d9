// The CSV recorder on a device session without any window, against the
// virtual board on a pseudo-terminal.
#include "config/command.h"
#include "recording/csvformat.h"
#include "recording/csvrecorder.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "sessionfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {
// The longest a wait may take before its test fails; waits that succeed end earlier.
constexpr int waitMs = 20000;
const QString degree = QString(QChar(0x00B0));

// The sample LDD-1500 TEC with values the test knows: every read gives the
// value set here.
BoardProfile steadyBoard()
{
    // Starts from the fixture's steady profile and sets the raw words, before any divider: 12345
    // in register 0300 must come out in the file as 1234.5. The expected texts in
    // valuesInRealUnits_data() are worked out from these numbers, so a change here needs one
    // there.
    BoardProfile profile = BoardFixture::steadyProfile();
    profile.registers[QStringLiteral("0100")].value = 1000;            // Hz
    profile.registers[QStringLiteral("0300")].value = 12345;           // 1234.5 mA
    profile.registers[QStringLiteral("0303")].value = 7;               // 0.7 mA
    // The cast wraps to 65536 - 1234 = 64302 = 0xFB2E, the word that the raw column is expected to
    // show.
    profile.registers[QStringLiteral("0500")].value = quint16(-1234);  // -12.34 °C
    profile.registers[QStringLiteral("0503")].value = 2501;            // 25.01 °C
    profile.registers[QStringLiteral("0600")].value = 9876;            // 98.76 %
    // Bits 0 and 2. The alarms test later sets 7, which adds bit 1 and leaves these two as they
    // were.
    profile.registers[QStringLiteral("0701")].value = 5;
    return profile;
}

// A file as lines without their CR LF; the byte order mark must lead it and
// every line must be complete.
struct CsvFile
{
    // Stays false until all checks of readCsv() have passed; otherwise problem names the one that
    // failed. In lines, entry 0 is the header, so row n of the file is entry n.
    bool ok = false;
    QString problem;
    QStringList lines;
};

// Works on bytes up to the last step, because the byte order mark and the final CR LF are what is
// being checked and text mode would alter or hide them. It opens its own handle, so it can also
// read a file still being recorded.
CsvFile readCsv(const QString &path)
{
    CsvFile csv;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        csv.problem = file.errorString();
        return csv;
    }
    QByteArray bytes = file.readAll();
    if (!bytes.startsWith(CsvFormat::byteOrderMark)) {
        csv.problem = QStringLiteral("no byte order mark");
        return csv;
    }
    // Without this the mark would stick to the first header, which would then not compare equal to
    // Time.
    bytes.remove(0, CsvFormat::byteOrderMark.size());
    // A file that holds the mark and nothing else fails here too, as no header line has been
    // written yet.
    if (!bytes.endsWith("\r\n")) {
        csv.problem = QStringLiteral("the last line is not complete");
        return csv;
    }
    // The final line end is cut off before the split; left in, it would yield an empty extra line
    // and put all line counts out by one.
    bytes.chop(2);
    csv.lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    csv.ok = true;
    return csv;
}

// The fields of a line; the recorder's headers and values need no quotes.
QStringList fieldsOf(const QString &line)
{
    // Empty fields are kept, so an outage row or an empty last column still has as many fields as
    // the header.
    return line.split(QLatin1Char(','));
}

// An outage row has its time and nothing else: one filled field after the first makes it a row of
// values.
bool isOutageRow(const QString &line)
{
    const QStringList fields = fieldsOf(line);
    for (int i = 1; i < fields.size(); ++i) {
        if (!fields.at(i).isEmpty())
            return false;
    }
    return !fields.first().isEmpty();
}
} // namespace

// The sample model's header as a reader of the file sees it: every register
// with its unit, temperatures in the unit asked for, then the raw columns.
QString sampleHeader(const QString &temperatureUnit, bool raw)
{
    // The place marker %1 stands where the temperature unit goes. Names in percent hold "(%)"
    // without a digit and are no pattern; they are passed on as they are, since arg() warns when
    // it finds no marker.
    const QStringList names{
        QStringLiteral("0100 Frequency set-point (Hz)"), QStringLiteral("0101 Frequency min (Hz)"),
        QStringLiteral("0102 Frequency max (Hz)"), QStringLiteral("0200 Duration set-point (us)"),
        QStringLiteral("0201 Duration min (us)"), QStringLiteral("0202 Duration max (us)"),
        QStringLiteral("0300 Current set-point (mA)"), QStringLiteral("0301 Current min (mA)"),
        QStringLiteral("0302 Current max (mA)"), QStringLiteral("0303 Current measured (mA)"),
        QStringLiteral("0400 Current limit (mA)"), QStringLiteral("0500 TEC temperature set-point (%1)"),
        QStringLiteral("0501 TEC temperature min (%1)"), QStringLiteral("0502 TEC temperature max (%1)"),
        QStringLiteral("0503 TEC temperature measured (%1)"), QStringLiteral("0504 TEC max temperature (%1)"),
        QStringLiteral("0600 Current coefficient (%)"), QStringLiteral("0601 Temperature coefficient (%)"),
        QStringLiteral("0700 Laser state"), QStringLiteral("0701 Status"), QStringLiteral("0800 Options"),
        QStringLiteral("0A1A TEC state")};
    QStringList fields{QStringLiteral("Time")};
    for (const QString &name : names)
        fields << (name.contains(QLatin1String("%1")) ? name.arg(temperatureUnit) : name);
    if (raw) {
        // The code is the first four characters: "0300 Current set-point (mA)" gives "0300 raw". A
        // second loop is needed because the raw columns come after all the value columns, not
        // beside their own.
        for (const QString &name : names)
            fields << name.left(4) + QStringLiteral(" raw");
    }
    return fields.join(QLatin1Char(','));
}

// Runs the recorder on a live session: startBoard(), makeSession(), connectAndPollOnce(), start(),
// waitForRows(), stop(), and then the file is read back with readCsv(). Rows come out of the
// session's polling, so time has to pass in the event loop for them, and tests wait for counts
// instead of sleeping. Tests that need no rows leave out the board or the connection.
class tst_CsvRecorder : public QObject
{
    Q_OBJECT

    SessionFixture f;
    // Built on a pointer to the fixture's session, so it has to go before the session does: it is
    // declared after the fixture and reset first in cleanup().
    std::unique_ptr<CsvRecorder> recorder;

    bool startBoard(const BoardProfile &profile = steadyBoard()) { return f.startBoard(profile); }
    void makeSession()
    {
        // The session must exist before the recorder can be given its address.
        f.make();
        recorder = std::make_unique<CsvRecorder>(&f.session());
    }
    // Waits for the recorder to have written this many rows in all.
    bool waitForRows(qint64 count)
    {
        // Asks for at least the count, since further rows may be written between two looks at it.
        // The event loop keeps running meanwhile, which is what lets the rows come.
        return QTest::qWaitFor([&] { return recorder->rowsWritten() >= count; }, waitMs);
    }
    // The recorder reports absolute paths even when it was started with a relative name; expected
    // names go through here to match.
    static QString path(const QString &name) { return QDir::current().absoluteFilePath(name); }

private slots:
    void init()
    {
        QVERIFY(f.init(0));
        // valuesInRealUnits() changes the default locale for the whole process, so each test
        // starts again from the C locale.
        QLocale::setDefault(QLocale::c());
    }
    void cleanup()
    {
        // The recorder goes first, then the session it works on, and the files last. The files
        // must go: a run.csv left behind would push the next test's recording to run-2.csv.
        recorder.reset();
        f.cleanup();
        for (const QString &name : QDir::current().entryList({QStringLiteral("*.csv")}, QDir::Files))
            QFile::remove(name);
    }

    // The option wins over the View setting, and an empty option means the setting. Each expected
    // entry is a header and its value around "=", so the test looks up columns by name and not by
    // position. In Fahrenheit the limits 10 and 50 become 50 and 122.
    void valuesInRealUnits_data()
    {
        QTest::addColumn<QString>("setting");   // the View setting
        QTest::addColumn<QString>("option");    // Options::temperatureSymbol
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QStringList>("expected"); // "header=value"
        const QString celsius = degree + QLatin1Char('C');
        const QString fahrenheit = degree + QLatin1Char('F');
        // Registers that are no temperatures: they read the same in all three rows of the table,
        // whatever the unit.
        const QStringList common{QStringLiteral("0100 Frequency set-point (Hz)=1000"), QStringLiteral("0101 Frequency min (Hz)=10"),
                                 QStringLiteral("0300 Current set-point (mA)=1234.5"), QStringLiteral("0303 Current measured (mA)=0.7"),
                                 QStringLiteral("0302 Current max (mA)=1500"), QStringLiteral("0600 Current coefficient (%)=98.76"),
                                 QStringLiteral("0700 Laser state=0"), QStringLiteral("0701 Status=5"), QStringLiteral("0A1A TEC state=0")};
        QTest::newRow("Celsius as the panel shows")
            << QStringLiteral("C") << QString() << false
            << common + QStringList{QStringLiteral("0500 TEC temperature set-point (") + celsius + QStringLiteral(")=-12.34"),
                                    QStringLiteral("0503 TEC temperature measured (") + celsius + QStringLiteral(")=25.01"),
                                    QStringLiteral("0501 TEC temperature min (") + celsius + QStringLiteral(")=10"),
                                    QStringLiteral("0504 TEC max temperature (") + celsius + QStringLiteral(")=50")};
        QTest::newRow("Fahrenheit as the panel shows")
            << QStringLiteral("F") << QString() << false
            << common + QStringList{QStringLiteral("0500 TEC temperature set-point (") + fahrenheit + QStringLiteral(")=9.788"),
                                    QStringLiteral("0503 TEC temperature measured (") + fahrenheit + QStringLiteral(")=77.018"),
                                    QStringLiteral("0501 TEC temperature min (") + fahrenheit + QStringLiteral(")=50"),
                                    QStringLiteral("0504 TEC max temperature (") + fahrenheit + QStringLiteral(")=122")};
        QTest::newRow("Fahrenheit asked for, raw values too")
            << QStringLiteral("C") << QStringLiteral("F") << true
            << common + QStringList{QStringLiteral("0500 TEC temperature set-point (") + fahrenheit + QStringLiteral(")=9.788"),
                                    QStringLiteral("0503 TEC temperature measured (") + fahrenheit + QStringLiteral(")=77.018"), QStringLiteral("0500 raw=0xFB2E"),
                                    QStringLiteral("0503 raw=0x09C5"), QStringLiteral("0300 raw=0x3039"), QStringLiteral("0A1A raw=0x0000")};
    }
    void valuesInRealUnits()
    {
        QFETCH(QString, setting);
        QFETCH(QString, option);
        QFETCH(bool, raw);
        QFETCH(QStringList, expected);
        // The operator's locale writes decimal commas; the file does not.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        appSettings.setTemperatureSymbol(setting);
        QVERIFY(startBoard());
        makeSession();
        // With one pass done, the description is loaded and the registers have values before the
        // recording starts.
        QVERIFY(f.connectAndPollOnce());

        CsvRecorder::Options options;
        options.rawColumns = raw;
        options.temperatureSymbol = option;
        QString error;
        QVERIFY2(recorder->start(QStringLiteral("values.csv"), options, &error), qPrintable(error));
        QVERIFY(recorder->isRecording());
        QCOMPARE(recorder->filePath(), path(QStringLiteral("values.csv")));
        // Two rows at least, so that the loop below compares more than the first one.
        QVERIFY(waitForRows(2));
        recorder->stop();
        QVERIFY(!recorder->isRecording());

        const CsvFile csv = readCsv(QStringLiteral("values.csv"));
        QVERIFY2(csv.ok, qPrintable(csv.problem));
        const QStringList header = fieldsOf(csv.lines.first());
        // Every register of the description, each with its unit.
        const QString unit = degree + (option.isEmpty() ? setting : option).toUpper();
        QCOMPARE(csv.lines.first(), sampleHeader(unit, raw));
        // One field for the time and one for each register, or two with raw columns: for the 22
        // registers of the sample model that is 23 or 45.
        QCOMPARE(header.size(), 1 + f.session().description().commands.size() * (raw ? 2 : 1));
        // The header is not counted as a row. The count can still be asked for after stop().
        QCOMPARE(csv.lines.size(), 1 + int(recorder->rowsWritten()));
        for (int row = 1; row < csv.lines.size(); ++row) {
            const QStringList fields = fieldsOf(csv.lines.at(row));
            QCOMPARE(fields.size(), header.size());
            // The text must carry its offset: without one it would be parsed as local time and
            // fail the next check. UTC is accepted as well because an offset of zero may be parsed
            // to that.
            const QDateTime time = QDateTime::fromString(fields.first(), Qt::ISODateWithMs);
            QVERIFY2(time.isValid() && (time.timeSpec() == Qt::OffsetFromUTC || time.timeSpec() == Qt::UTC),
                     qPrintable(fields.first()));
            // Wide enough for a slow run, yet narrower than the quarter of an hour by which time
            // zones differ at least, so an offset that does not fit the clock time is noticed.
            QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTime())) < 600);
            for (const QString &pair : expected) {
                // Splits "0303 Current measured (mA)=0.7" into header and value. A header that is
                // missing gives column -1, and 0 would be the time; neither is accepted.
                const int at = pair.lastIndexOf(QLatin1Char('='));
                const int column = header.indexOf(pair.left(at));
                QVERIFY2(column > 0, qPrintable(pair));
                QCOMPARE(fields.at(column), pair.mid(at + 1));
            }
            // The link was up throughout, so no field may be empty. The absence of quotes also
            // confirms that fieldsOf() may split at bare commas.
            for (int i = 1; i < fields.size(); ++i)
                QVERIFY2(!fields.at(i).isEmpty() && !fields.at(i).contains(QLatin1Char('"')), qPrintable(header.at(i)));
        }
    }

    // A model with a safety supervisor gets a last column of the alarms that
    // count; a model without one keeps its file as it was, the supervisor
    // and its alarm source there or not.
    void alarmsColumnOnlyWithSafety_data()
    {
        QTest::addColumn<bool>("safety");
        QTest::newRow("with Safety") << true;
        QTest::newRow("without Safety") << false;
    }
    void alarmsColumnOnlyWithSafety()
    {
        QFETCH(bool, safety);
        // Written before the session is made and connected, so that the description it loads has
        // the Safety element or lacks it.
        QVERIFY(TestSupport::writeSampleConfig(
            QStringLiteral("DDBconfig.xml"),
            safety ? QStringLiteral("<Safety><Trip led=\"Overheat\"/><Silence seconds=\"60\"/></Safety>") : QString()));
        QVERIFY(startBoard());
        makeSession();
        // Made in both cases, so the row without Safety shows that the model decides about the
        // column and not the presence of a supervisor. It is a local that the alarm source refers
        // to, so the recorder is stopped before the test returns.
        SafetySupervisor supervisor(&f.session(), &appSettings);
        recorder->setAlarmSource([&supervisor] { return supervisor.alarms().texts(); });
        QVERIFY(f.connectAndPollOnce());
        QCOMPARE(supervisor.isActive(), safety);
        QString error;
        QVERIFY2(recorder->start(QStringLiteral("alarms.csv"), {}, &error), qPrintable(error));
        // A row from before the alarm, to be compared with one from after it.
        QVERIFY(waitForRows(1));
        // The board's status word with the over-temperature bit beside its own.
        f.board().board().setRegister(QStringLiteral("0701"), 0x0007);
        // Two further rows, because the pass under way may have read register 0701 before it
        // changed; the row after that one comes from a pass begun later.
        const qint64 before = recorder->rowsWritten();
        QVERIFY(waitForRows(before + 2));
        recorder->stop();

        const CsvFile csv = readCsv(QStringLiteral("alarms.csv"));
        QVERIFY2(csv.ok, qPrintable(csv.problem));
        const QString header = sampleHeader(degree + QStringLiteral("C"), false);
        QCOMPARE(csv.lines.first(), safety ? header + QStringLiteral(",Alarms") : header);
        const QStringList first = fieldsOf(csv.lines.at(1));
        const QStringList last = fieldsOf(csv.lines.last());
        // Also holds when the alarms are empty: the line then ends in a comma, and the field after
        // it is counted.
        QCOMPARE(last.size(), fieldsOf(csv.lines.first()).size());
        if (safety) {
            QCOMPARE(first.last(), QString());
            QCOMPARE(last.last(), QStringLiteral("Overheat is lit"));
        } else {
            // The last column is the TEC state's, as before.
            QCOMPARE(last.last(), QStringLiteral("0"));
            // The over-temperature bit is set here too, but without a Safety element it raises no
            // alarm.
            QVERIFY(supervisor.alarms().alarms().isEmpty());
        }
    }

    void eachRowIsOnDiskOnceWritten()
    {
        QVERIFY(startBoard());
        makeSession();
        QVERIFY(f.connectAndPollOnce());
        QSignalSpy written(recorder.get(), &CsvRecorder::rowWritten);
        QVERIFY(written.isValid());
        QVERIFY(recorder->start(QStringLiteral("flushed.csv")));
        const int columns = 1 + f.session().description().commands.size();
        // Three rounds, so that rows after the first are proved to be written out as well and not
        // held back in a buffer until stop().
        for (int row = 1; row <= 3; ++row) {
            QVERIFY(written.wait(waitMs));
            // Read by another handle while the recorder keeps its file
            // open: what a killed program would leave.
            const CsvFile csv = readCsv(QStringLiteral("flushed.csv"));
            QVERIFY2(csv.ok, qPrintable(csv.problem));
            // The signal carries the number of rows so far. The file must hold exactly these and
            // the header at the moment the signal arrives, with the last line complete, which
            // readCsv() has checked.
            QCOMPARE(csv.lines.size(), 1 + int(written.last().first().toLongLong()));
            QCOMPARE(fieldsOf(csv.lines.last()).size(), columns);
        }
        QVERIFY(recorder->isRecording());
    }

    void outageLeavesOneEmptyRowAndRecordingGoesOn()
    {
        QVERIFY(startBoard());
        makeSession();
        QVERIFY(f.connectAndPollOnce());
        // Connected before the silence is arranged, so that no time-out and no resumption is
        // missed.
        QSignalSpy timedOut(&f.session(), &DeviceSession::linkTimedOut);
        QSignalSpy resumed(&f.session(), &DeviceSession::deviceResumed);
        QSignalSpy outage(recorder.get(), &CsvRecorder::outageWritten);
        QVERIFY(timedOut.isValid() && resumed.isValid() && outage.isValid());
        QVERIFY(recorder->start(QStringLiteral("outage.csv")));
        QVERIFY(waitForRows(2));

        // Silent long enough for the identification to time out as well.
        VirtualBoard::Faults faults;
        // Counted from the requests already received: the board answers a few more and falls
        // silent in the middle of the polling, for 2.5 s.
        faults.silentAfter = f.board().requests().size() + 5;
        faults.silentForMs = 2500;
        f.board().board().setFaults(faults);
        QVERIFY(resumed.wait(waitMs));
        QVERIFY2(timedOut.count() >= 2, qPrintable(QString::number(timedOut.count())));
        const qint64 before = recorder->rowsWritten();
        QVERIFY(waitForRows(before + 2));
        recorder->stop();

        // At least two time-outs were counted above, yet they belong to one outage and leave one
        // row.
        QCOMPARE(outage.count(), 1);
        const CsvFile csv = readCsv(QStringLiteral("outage.csv"));
        QVERIFY2(csv.ok, qPrintable(csv.problem));
        const int columns = fieldsOf(csv.lines.first()).size();
        // -1 means none found so far; a second outage row fails the comparison in the loop.
        int outageRow = -1;
        QDateTime previous;
        for (int row = 1; row < csv.lines.size(); ++row) {
            const QStringList fields = fieldsOf(csv.lines.at(row));
            QCOMPARE(fields.size(), columns);
            const QDateTime time = QDateTime::fromString(fields.first(), Qt::ISODateWithMs);
            QVERIFY(time.isValid());
            // Times may be equal but never go back, the outage row included. The first row has
            // none before it to compare with.
            QVERIFY(!previous.isValid() || time >= previous);
            previous = time;
            if (isOutageRow(csv.lines.at(row))) {
                QCOMPARE(outageRow, -1);
                outageRow = row;
            }
        }
        // Rows of values before and after it.
        QVERIFY(outageRow >= 3);
        // More than 2 leaves at least two rows behind the outage row, and so the line after it,
        // read below, is sure to exist.
        QVERIFY(csv.lines.size() - outageRow > 2);
        // The first row after it was read entirely after the board answered
        // again: more than the silence after the row before the outage.
        const QDateTime last = QDateTime::fromString(fieldsOf(csv.lines.at(outageRow - 1)).first(), Qt::ISODateWithMs);
        const QDateTime next = QDateTime::fromString(fieldsOf(csv.lines.at(outageRow + 1)).first(), Qt::ISODateWithMs);
        QVERIFY2(last.msecsTo(next) >= faults.silentForMs, qPrintable(QString::number(last.msecsTo(next))));
    }

    void newModelContinuesInANewFile()
    {
        QVERIFY(startBoard());
        makeSession();
        // A file of the name the second one would get is left alone.
        QFile taken(QStringLiteral("run-2.csv"));
        // Takes the name that a second file would get first, so the recorder has to go on to
        // run-3.csv.
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("kept\n");
        taken.close();

        QSignalSpy started(recorder.get(), &CsvRecorder::fileStarted);
        QVERIFY(started.isValid());
        // Started before the board is connected: the header follows the load.
        QVERIFY(recorder->start(QStringLiteral("run.csv")));
        // The file is opened and announced by start() itself, although no header can be written
        // until a description is loaded.
        QCOMPARE(started.count(), 1);
        QVERIFY(f.connectAndPollOnce());
        QVERIFY(waitForRows(2));

        // Another model answers: the next read is refused, the board is
        // identified again and its description loaded.
        BoardProfile tec;
        QString error;
        QVERIFY2(BoardProfile::fromFile(SessionFixture::profilePath(QStringLiteral("tec-300")), &tec, &error),
                 qPrintable(error));
        f.board().board().setProfile(tec);
        // The first file was announced before this wait, so it takes a second announcement to end
        // it.
        QVERIFY(started.wait(waitMs));
        QCOMPARE(started.last().first().toString(), path(QStringLiteral("run-3.csv")));
        QCOMPARE(f.session().modelName(), QStringLiteral("TEC-300"));
        // The count runs on over both files, so its value here is the share of the first file; the
        // difference at the end is the number of rows in the second.
        const qint64 before = recorder->rowsWritten();
        QVERIFY(waitForRows(before + 2));
        recorder->stop();
        // The files of one recording in the order they were begun. The name skipped because it was
        // taken is not among them.
        QCOMPARE(recorder->files(), (QStringList{path(QStringLiteral("run.csv")), path(QStringLiteral("run-3.csv"))}));

        const CsvFile first = readCsv(QStringLiteral("run.csv"));
        QVERIFY2(first.ok, qPrintable(first.problem));
        QVERIFY(first.lines.first().contains(QStringLiteral("0100 Frequency set-point (Hz)")));
        QVERIFY(first.lines.size() >= 3);
        const CsvFile second = readCsv(QStringLiteral("run-3.csv"));
        QVERIFY2(second.ok, qPrintable(second.problem));
        // The second model's own registers (TEC-300).
        const QString c = QStringLiteral(" (") + degree + QStringLiteral("C)");
        QCOMPARE(second.lines.first(),
                 QStringLiteral("Time,0500") + c + QStringLiteral(",0503 TEC temperature measured") + c
                     + QStringLiteral(",0504 TEC max temperature") + c
                     + QStringLiteral(",0505 TEC current measured (mA),0506 TEC voltage measured (V),0701 Status,0A1A TEC state"));
        // Header and new rows, no more: the change of model leaves no empty row in the new file.
        QCOMPARE(second.lines.size(), 1 + int(recorder->rowsWritten() - before));
        QFile kept(QStringLiteral("run-2.csv"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept\n"));
    }

    void reconnectionGoesOnInTheSameFile()
    {
        QVERIFY(startBoard());
        makeSession();
        QVERIFY(f.connectAndPollOnce());
        QSignalSpy started(recorder.get(), &CsvRecorder::fileStarted);
        QSignalSpy outage(recorder.get(), &CsvRecorder::outageWritten);
        QVERIFY(started.isValid() && outage.isValid());
        QVERIFY(recorder->start(QStringLiteral("again.csv")));
        QVERIFY(waitForRows(1));

        // Closing the port on purpose counts as an outage too and leaves its row, without a
        // time-out of the link.
        f.session().setPortState(false);
        QTRY_COMPARE_WITH_TIMEOUT(outage.count(), 1, waitMs);
        const qint64 before = recorder->rowsWritten();
        QVERIFY(f.connectAndPollOnce());
        QVERIFY(waitForRows(before + 2));
        recorder->stop();

        QCOMPARE(started.count(), 1);
        const CsvFile csv = readCsv(QStringLiteral("again.csv"));
        QVERIFY2(csv.ok, qPrintable(csv.problem));
        // The outage row is not part of rowsWritten(), hence the second 1 beside the one for the
        // header.
        QCOMPARE(csv.lines.size(), 1 + int(recorder->rowsWritten()) + 1);
        // The header is written once: the same model coming back does not repeat it in the middle
        // of the data.
        QCOMPARE(csv.lines.filter(QStringLiteral("Time,")).size(), 1);
        QVERIFY(isOutageRow(csv.lines.at(1 + int(before))));
    }

    void startFailsOnAFileThatCannotBeWritten()
    {
        QVERIFY(startBoard());
        makeSession();
        QSignalSpy changed(recorder.get(), &CsvRecorder::recordingChanged);
        QVERIFY(changed.isValid());
        QString error;
        // The folder does not exist and is not made; the file cannot be opened, and start() says
        // so by its return value.
        QVERIFY(!recorder->start(QStringLiteral("missing/folder/run.csv"), {}, &error));
        QVERIFY2(error.contains(QStringLiteral("run.csv")), qPrintable(error));
        QCOMPARE(recorder->errorString(), error);
        QVERIFY(!recorder->isRecording());
        // A start that fails never counted as recording, so there is no change to announce.
        QCOMPARE(changed.count(), 0);

        // A second start replaces the first recording.
        QVERIFY(recorder->start(QStringLiteral("one.csv")));
        QVERIFY(recorder->start(QStringLiteral("two.csv")));
        // One for the first start, then two for the replacement: the first recording ends and the
        // second begins.
        QCOMPARE(changed.count(), 3);
        QVERIFY(recorder->isRecording());
        // The list begins anew with each recording; one.csv belonged to the one before.
        QCOMPARE(recorder->files(), QStringList{path(QStringLiteral("two.csv"))});
        // The message of the failed start does not outlive a start that succeeds.
        QVERIFY(recorder->errorString().isEmpty());
    }

    // A recording never empties a file: a name that is taken gets the next
    // free number, and the recorder says so.
    void existingFileIsNeverEmptied()
    {
        QVERIFY(startBoard());
        makeSession();
        QFile old(QStringLiteral("run.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("Time,0100\r\nearlier run\r\n");
        old.close();
        QSignalSpy taken(recorder.get(), &CsvRecorder::nameTaken);
        QVERIFY(taken.isValid());

        QVERIFY(recorder->start(QStringLiteral("run.csv")));
        QCOMPARE(recorder->filePath(), path(QStringLiteral("run-2.csv")));
        // Announced once, with the name asked for and the name used, so that a caller can tell the
        // operator where the data goes.
        QCOMPARE(taken.count(), 1);
        QCOMPARE(taken.first().at(0).toString(), path(QStringLiteral("run.csv")));
        QCOMPARE(taken.first().at(1).toString(), path(QStringLiteral("run-2.csv")));
        QCOMPARE(CsvRecorder::nameTakenText(QStringLiteral("/d/run.csv"), QStringLiteral("/d/run-2.csv")),
                 QStringLiteral("\"/d/run.csv\" exists already: recording to \"/d/run-2.csv\""));
        // Started again under the same name: the one after.
        QVERIFY(recorder->start(QStringLiteral("run.csv")));
        // Both run.csv and the run-2.csv of the recording just replaced exist now, so 3 is the
        // first free number.
        QCOMPARE(recorder->filePath(), path(QStringLiteral("run-3.csv")));
        QCOMPARE(taken.count(), 2);
        recorder->stop();

        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("Time,0100\r\nearlier run\r\n"));
        // The new file has its byte order mark and waits for a description.
        QFile second(QStringLiteral("run-2.csv"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        // No board was connected, so no header could be written; the mark goes in when the file is
        // opened.
        QCOMPARE(second.readAll(), CsvFormat::byteOrderMark);
    }

    // Only a regular file is recorded to: a FIFO or a device under the name
    // is refused at once (opening a FIFO would hold the program up).
    void specialFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("FIFO") << "fifo.csv" << "Not a regular file (a FIFO)";
        QTest::newRow("device") << "/dev/null" << "Not a regular file (a character device)";
        QTest::newRow("folder") << "folder.csv" << "Not a regular file (a folder)";
    }
    void specialFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        // No board is started: the refusal has to come from the look at the file, before the
        // session plays a part.
        makeSession();
        if (name == QLatin1String("fifo.csv"))
            QCOMPARE(::mkfifo("fifo.csv", 0600), 0);
        if (name == QLatin1String("folder.csv"))
            QVERIFY(QDir::current().mkpath(name));
        QString error;
        QVERIFY(!recorder->start(name, {}, &error));
        QCOMPARE(error, QStringLiteral("Cannot write %1: %2").arg(QFileInfo(name).absoluteFilePath(), refusal));
        QVERIFY(!recorder->isRecording());
        // Removed by hand, as cleanup() lists regular files and would pass over both a FIFO and a
        // folder. In the rows that did not make them, these calls find nothing and do no harm.
        QFile::remove(QStringLiteral("fifo.csv"));
        QDir::current().rmdir(QStringLiteral("folder.csv"));
    }

    // A disk that takes no bytes fails the start, not the first row later;
    // the empty file made for it goes again.
    void fullDiskFailsTheStart()
    {
        makeSession();
        QString error;
        {
            // Stands in for the full disk: the system refuses to let a file grow past the limit
            // and reports EFBIG. The braces lift the limit again before the checks that follow.
            TestSupport::FileSizeLimit full(0);
            QVERIFY(full.isActive());
            QVERIFY(!recorder->start(QStringLiteral("full.csv"), {}, &error));
        }
        QCOMPARE(error, QStringLiteral("Cannot write %1: %2").arg(path(QStringLiteral("full.csv")), qt_error_string(EFBIG)));
        QVERIFY(!recorder->isRecording());
        QVERIFY(!QFile::exists(QStringLiteral("full.csv")));
    }

    // The disk fills up while recording: the recording stops, says why in
    // the system's words, and the file ends on its last whole row.
    void fullDiskEndsTheFileOnAWholeRow()
    {
        QVERIFY(startBoard());
        makeSession();
        QVERIFY(f.connectAndPollOnce());
        QSignalSpy failed(recorder.get(), &CsvRecorder::failed);
        QVERIFY(failed.isValid());
        QVERIFY(recorder->start(QStringLiteral("filling.csv")));
        QVERIFY(waitForRows(2));
        {
            // 20 bytes are less than a row needs, as its time stamp alone takes 29. The next row
            // can thus be written in part at most, and the recorder must take that part back to
            // leave a whole last line.
            TestSupport::FileSizeLimit full(QFileInfo(QStringLiteral("filling.csv")).size() + 20);
            QVERIFY(full.isActive());
            // Waited for inside the braces: the limit must still be in force when the next row
            // comes.
            QVERIFY(failed.wait(waitMs));
        }
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("Cannot write %1: %2").arg(path(QStringLiteral("filling.csv")), qt_error_string(EFBIG)));
        QVERIFY(!recorder->isRecording());
        const CsvFile csv = readCsv(QStringLiteral("filling.csv"));
        QVERIFY2(csv.ok, qPrintable(csv.problem));
        // The row that failed is neither in the file nor in the count.
        QCOMPARE(csv.lines.size(), 1 + int(recorder->rowsWritten()));
    }

    void opensInPandas()
    {
        QString python;
        // The system's interpreter is tried first, then the one on the path. Importing pandas
        // proves both that the interpreter starts and that the module is there; a program that
        // cannot be started does not return 0.
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            if (QProcess::execute(candidate, {QStringLiteral("-c"), QStringLiteral("import pandas")}) == 0) {
                python = candidate;
                break;
            }
        }
        // Missing pandas is no failure of the recorder, so the test is skipped and not failed.
        if (python.isEmpty())
            QSKIP("pandas is not installed (python3-pandas)");

        QVERIFY(startBoard());
        makeSession();
        QVERIFY(f.connectAndPollOnce());
        QSignalSpy outage(recorder.get(), &CsvRecorder::outageWritten);
        QVERIFY(outage.isValid());
        CsvRecorder::Options options;
        // Switched on to show that a word such as 0x09C5 stays text in pandas and is not turned
        // into a number.
        options.rawColumns = true;
        QVERIFY(recorder->start(QStringLiteral("pandas.csv"), options));
        QVERIFY(waitForRows(2));
        // Ends the file on an outage row. The script relies on this: it compares all rows but the
        // last with 25.01 and wants the last one empty after its time.
        f.session().setPortState(false);
        QTRY_COMPARE_WITH_TIMEOUT(outage.count(), 1, waitMs);
        // Stopped before the script is put together, so the number of rows it checks is final: the
        // rows of values and one for the outage. An empty field becomes a missing value in pandas,
        // which lets the temperature column stay float64 in spite of the outage.
        recorder->stop();

        // As a user reads it: no options beyond the time column.
        const QString script = QStringLiteral(
            "import pandas as pd\n"
            "df = pd.read_csv('pandas.csv', parse_dates=['Time'])\n"
            "assert df.columns[0] == 'Time', df.columns[0]\n"
            "assert isinstance(df['Time'].dtype, pd.DatetimeTZDtype), df['Time'].dtype\n"
            "t = 'TEC temperature measured (\\u00b0C)'\n"
            "col = '0503 ' + t\n"
            "assert df[col].dtype == 'float64', df[col].dtype\n"
            "assert (df[col].iloc[:-1] == 25.01).all(), df[col]\n"
            "assert df['0500 TEC temperature set-point (\\u00b0C)'].iloc[0] == -12.34\n"
            "assert df['0503 raw'].iloc[0] == '0x09C5', df['0503 raw'].iloc[0]\n"
            "assert df.iloc[-1, 1:].isna().all(), df.iloc[-1]\n"
            "assert len(df) == %1, len(df)\n"
            "print('ok')\n")
                                   .arg(recorder->rowsWritten() + 1);
        QProcess run;
        // The child process starts in the current folder, where the recording lies, so the script
        // can open it by its bare name.
        run.start(python, {QStringLiteral("-c"), script});
        // Well above the 30 s that Qt waits by default, as importing pandas can take long on a
        // busy machine.
        QVERIFY(run.waitForFinished(120000));
        // A failed assert ends Python with a code other than 0 and its message on standard error,
        // which is passed on as the reason for the failure.
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
        QCOMPARE(run.readAllStandardOutput().trimmed(), QByteArray("ok"));
    }
};

// Session and recorder need an event loop but no display, so a core application will do.
QTEST_GUILESS_MAIN(tst_CsvRecorder)
#include "tst_csvrecorder.moc"

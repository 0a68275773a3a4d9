// The instrument interface from outside: the built lumatic (with its window
// offscreen, and headless) against the built virtual-board, driven by a lab
// client on PyVISA (scpiclient.py) and judged by the board's traces and the
// log file.

#include "programrun.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/stat.h>

namespace {

// Milliseconds. It bounds waits for events as well as waits for a process to end; reaching it
// means failure, so a passing run does not spend it.
constexpr int longWait = 30000;
// The sample LDD-1500 TEC: J0702 and its 22 registers make the first pass.
constexpr int firstPass = 23;

// The answer to *IDN? in four fields separated by commas. The third is the model ID that the
// headless start line also prints, and the fourth is the version that --version prints.
const QString idn = QStringLiteral("Ostrel Electronics,LDD-1500 TEC,0A1B,1.0.5");

// One step for the lab client, with a single key. Steps that need more keys, such as "until" with
// "equals" or "raw" with "then", are built as a QJsonObject where they are used.
QJsonObject step(const QString &key, const QJsonValue &value)
{
    return QJsonObject{{key, value}};
}


// Lines of a file so far (0 while there is none).
int fileLines(const QString &path)
{
    // Line feeds are counted, so a CR LF row counts once and a last row still without its line end
    // is not counted. A header and two complete rows give 3.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

// Keeps the requests that begin with P, in order and with repeats: "P0300 2EE5" stays, "J0702"
// goes. Tests compare the whole list, so one write too many or one out of order fails them.
QStringList writesOf(const QStringList &requests)
{
    return requests.filter(QRegularExpression(QStringLiteral("^P")));
}

// Headless, a server on a free port, recording to run.csv.
const QStringList headlessRecording{QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0"),
                                    QStringLiteral("--record"), QStringLiteral("run.csv")};

// Starts the board, then the program with these arguments, and waits until
// the first polling pass is over (the limits are known) and the server
// listens.
bool startAndPoll(ProgramRun &run, const QStringList &arguments, QString *error)
{
    // The board comes first because the panel's stored port is the board's link, and startBoard()
    // returns only once the pseudo-terminal is there.
    if (!run.startBoard()) {
        *error = run.errorString();
        return false;
    }
    if (!run.startPanel(arguments)) {
        *error = run.errorString();
        return false;
    }
    // Two conditions are polled together, as either may come first: the trace is read for the
    // requests and the log for the server's port.
    QDeadlineTimer deadline(longWait);
    while (!deadline.hasExpired()) {
        // More than 23 means that a 24th request has arrived, one past the first pass. At exactly
        // 23 the last register of the pass may still be waiting for its answer, and the limits
        // might not be known yet.
        if (run.traceRequests().size() > firstPass && run.commandServerPort() != 0)
            return true;
        // A program that has already ended will never meet the condition, so the loop stops at
        // once and the caller gets the diagnostics instead of a 30 s wait.
        if (run.panel().state() == QProcess::NotRunning)
            break;
        QTest::qWait(50);
    }
    *error = QStringLiteral("the program did not start polling with its server") + run.diagnostics();
    return false;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot named with _data supplies the
// rows of the one it is named after. Cases that write to the board, end the program or need their
// own start options make their own ProgramRun. The others use the shared one, and several of them
// require that its whole trace holds no write, so a case that writes through the shared program
// would fail the ones after it.
class tst_Automation : public QObject
{
    Q_OBJECT

    // One headless program for the bad-input cases.
    std::unique_ptr<ProgramRun> shared;

    // Runs the lab client; false with the reason when it fails.
    static bool runClient(ProgramRun &run, const QJsonArray &steps, QJsonArray *results, QString *error)
    {
        return run.runLabClient(steps, results, error);
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() keeps Qt Test from running any of the cases, so a missing
        // PyVISA is reported once with its reason and not as a failure of each case.
        const QString missing = ProgramRun::labClientMissing();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        shared = std::make_unique<ProgramRun>();
        QString error;
        QVERIFY2(startAndPoll(*shared, {QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0")},
                              &error),
                 qPrintable(error));
        // Used by the row "recording to a FIFO". mkfifo() only creates the entry and does not open
        // it, so it cannot block here; the name ends in .csv so that the request passes the check
        // on the file name and gets as far as opening the file.
        QCOMPARE(::mkfifo(QFile::encodeName(shared->workDir() + QStringLiteral("/fifo.csv")).constData(), 0600), 0);
    }

    void cleanupTestCase()
    {
        // Stops the shared program and its board and removes their temporary folder, the FIFO
        // included.
        shared.reset();
    }

    // As a lab script would: identify, read values, set a current within
    // and beyond its limit, switch the laser, read and write a register.
    // The board receives exactly the writes asked for, one request at a
    // time, and the log marks them as the interface's.
    void labScriptDrivesTheProgram_data()
    {
        // Each row is a way to start the same program. The window needs --scpi to have a command
        // server, while the headless run is given only the port. Port 0 lets the system pick a
        // free one, so runs side by side do not collide; commandServerPort() then reads the chosen
        // port from the log.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window") << QStringList{QStringLiteral("--scpi"), QStringLiteral("--scpi-port"),
                                               QStringLiteral("0")};
        QTest::newRow("headless") << QStringList{QStringLiteral("--headless"), QStringLiteral("--scpi-port"),
                                                 QStringLiteral("0")};
    }
    void labScriptDrivesTheProgram()
    {
        QFETCH(QStringList, arguments);
        // A new run for each row: its trace starts empty, which is what allows the exact list of
        // writes to be compared below.
        ProgramRun run;
        QString error;
        QVERIFY2(startAndPoll(run, arguments, &error), qPrintable(error));

        // The client returns one result for each step, writes included, so an index in the checks
        // is the position in this list. Positions 6, 8, 10, 12 and 15 are writes and are not
        // checked themselves; the error query or the "until" step after them shows what they did.
        // Short and long command forms and both letter cases are mixed on purpose of coverage:
        // "par:setp?" and "PARameter:MAXimum?" must both be understood.
        const QJsonArray steps{
            step(QStringLiteral("query"), QStringLiteral("*IDN?")),
            step(QStringLiteral("query"), QStringLiteral("PAR:CAT?")),
            step(QStringLiteral("query"), QStringLiteral("par:setp? \"Current\"")),
            step(QStringLiteral("query"), QStringLiteral("PARameter:MAXimum? \"Current\"")),
            step(QStringLiteral("query"), QStringLiteral("PAR:UNIT? \"TEC temperature\"")),
            step(QStringLiteral("query"), QStringLiteral("SYST:CONN?")),
            step(QStringLiteral("write"), QStringLiteral("PAR:SETP \"Current\",1200.5")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
            step(QStringLiteral("write"), QStringLiteral("PAR:SETP \"Current\",1500.1")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
            step(QStringLiteral("write"), QStringLiteral("LAS ON")),
            QJsonObject{{QStringLiteral("until"), QStringLiteral("LAS?")}, {QStringLiteral("equals"), QStringLiteral("1")}},
            step(QStringLiteral("write"), QStringLiteral("LASer:STATe OFF")),
            QJsonObject{{QStringLiteral("until"), QStringLiteral("LAS?")}, {QStringLiteral("equals"), QStringLiteral("0")}},
            step(QStringLiteral("query"), QStringLiteral("REG? 0101")),
            step(QStringLiteral("write"), QStringLiteral("REG 0100,0064")),
            step(QStringLiteral("query"), QStringLiteral("*OPC?")),
            QJsonObject{{QStringLiteral("until"), QStringLiteral("PAR:SETP? \"Current\"")}, {QStringLiteral("equals"), QStringLiteral("1200.5")}},
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
        };
        QJsonArray results;
        QVERIFY2(runClient(run, steps, &results, &error), qPrintable(error));

        QCOMPARE(results.at(0).toString(), idn);
        QCOMPARE(results.at(1).toString(), QStringLiteral("\"Frequency\",\"Duration\",\"Current\",\"TEC temperature\""));
        QCOMPARE(results.at(2).toString(), QStringLiteral("500"));
        QCOMPARE(results.at(3).toString(), QStringLiteral("1500"));
        QCOMPARE(results.at(4).toString(), QStringLiteral("\"degC\""));
        QCOMPARE(results.at(5).toString(), QStringLiteral("RUNNING"));
        QCOMPARE(results.at(7).toString(), QStringLiteral("0,\"No error\""));
        // 1500.1 is just one tenth above the maximum of 1500 read at position 3, so this shows
        // that the limit is compared with the tenth and not with a rounded value. The message
        // names the value, the unit and the range.
        QCOMPARE(results.at(9).toString(),
                 QStringLiteral("-222,\"Data out of range;Current 1500.1 mA is outside 0 .. 1500 mA\""));
        QCOMPARE(results.at(11).toString(), QStringLiteral("1"));
        QCOMPARE(results.at(13).toString(), QStringLiteral("0"));
        QCOMPARE(results.at(14).toString(), QStringLiteral("000A"));
        QCOMPARE(results.at(16).toString(), QStringLiteral("1"));
        QCOMPARE(results.at(17).toString(), QStringLiteral("1200.5"));
        // Reading the error at position 9 took it out of the queue, and nothing after it failed,
        // so the queue is empty at the end.
        QCOMPARE(results.at(18).toString(), QStringLiteral("0,\"No error\""));

        // Exactly these writes; the refused one never reached the board.
        const QStringList requests = run.traceRequests();
        // The current is sent in tenths of a milliampere: 1200.5 mA is 12005, which is 2EE5 in
        // hexadecimal. LAS ON is 0008 and LAS OFF is 0010, both to register 0700. The raw register
        // write goes out with the digits the client gave, 0064.
        QCOMPARE(writesOf(requests), (QStringList{QStringLiteral("P0300 2EE5"), QStringLiteral("P0700 0008"),
                                                  QStringLiteral("P0700 0010"), QStringLiteral("P0100 0064")}));
        QVERIFY2(run.overlappingRequests().isEmpty(), qPrintable(run.overlappingRequests().join(QLatin1Char('\n'))));
        // Polling goes on after the interface's writes.
        QTRY_VERIFY_WITH_TIMEOUT(run.traceRequests().mid(requests.indexOf(QStringLiteral("P0100 0064"))).size() > 1,
                                 longWait);

        // Each write of the interface: marked, then echoed as any request.
        const QStringList log = run.logTexts();
        // For each write two log entries are looked for: first the note that names the client's
        // address, then the request's own echo. Both carry the register and the value, so a note
        // for another write cannot stand in for this one.
        for (const QString &write : writesOf(requests)) {
            const int note = [&] {
                for (int i = 0; i < log.size(); ++i) {
                    if (log.at(i).startsWith(QLatin1String("[interface 127.0.0.1:")) && log.at(i).endsWith(QLatin1Char(' ') + write))
                        return i;
                }
                return -1;
            }();
            // The search gives -1 when there is no note. That has to fail here, because indexOf()
            // below would take a negative start as counted from the end of the list.
            QVERIFY2(note >= 0, qPrintable(QStringLiteral("no interface note for ") + write));
            // The echo is searched from the note onwards and must lie after it. This checks the
            // order of the two entries as well as their presence.
            QVERIFY2(log.indexOf(QStringLiteral("-> ") + write + QLatin1Char('\r'), note) > note,
                     qPrintable(QStringLiteral("no echo after the note for ") + write));
        }
        // The client's port number differs from run to run, so it is matched as digits.
        QVERIFY(log.filter(QRegularExpression(QStringLiteral("^Command client 127\\.0\\.0\\.1:\\d+ connected$"))).size() >= 1);
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // Every bad input: an error in the client's queue, and nothing written.
    void badInputGetsAnErrorAndNoWrite_data()
    {
        // The second column holds the start of the expected reply, not always all of it: "Cannot
        // write " and "File name not found;" are followed by text that depends on the folder or
        // the system.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("error");
        // Saves each row the conversion of its error text. The input remains a QString because
        // some rows are put together from several pieces.
        const auto row = [](const char *name, const QString &input, const char *error) {
            QTest::newRow(name) << input << QString::fromLatin1(error);
        };
        // The reply gives the header back in capitals, so SOURce:VOLTage comes back as
        // SOURCE:VOLTAGE.
        row("unknown command", QStringLiteral("SOURce:VOLTage 5\n"), "-113,\"Undefined header;SOURCE:VOLTAGE\"");
        row("query form of a setting", QStringLiteral("*CLS?\n"), "-113,\"Undefined header;*CLS?\"");
        row("bad number", QStringLiteral("PAR:SETP \"Current\",12x\n"), "-120,\"Numeric data error;not a number: 12x\"");
        row("number as a string", QStringLiteral("PAR:SETP \"Current\",\"12\"\n"),
            "-104,\"Data type error;a number is expected, not a string\"");
        row("above the limit", QStringLiteral("PAR:SETP \"Current\",1600\n"),
            "-222,\"Data out of range;Current 1600 mA is outside 0 .. 1500 mA\"");
        row("below the limit", QStringLiteral("PAR:SETP \"TEC temperature\",-5\n"),
            "-222,\"Data out of range;TEC temperature -5 degC is outside 10 .. 45 degC\"");
        // A quotation mark inside a quoted string is doubled, as SCPI does it. The text therefore
        // ends in three marks: two stand for the one after Voltage and the last closes the
        // message.
        row("unknown parameter", QStringLiteral("PAR:SETP \"Voltage\",1\n"),
            "-224,\"Illegal parameter value;no parameter \"\"Voltage\"\"\"");
        row("no measured value", QStringLiteral("PAR:MEAS? \"Frequency\"\n"),
            "-221,\"Settings conflict;Frequency has no measured value\"");
        row("missing parameter", QStringLiteral("PAR:SETP \"Current\"\n"),
            "-109,\"Missing parameter;PAR:SETP needs 2 parameter(s)\"");
        row("parameter too many", QStringLiteral("LAS ON,1\n"),
            "-108,\"Parameter not allowed;LAS takes 1 parameter(s)\"");
        row("bad boolean", QStringLiteral("LAS maybe\n"), "-224,\"Illegal parameter value;ON, OFF, 1 or 0, not maybe\"");
        row("short register code", QStringLiteral("REG 070,0008\n"),
            "-224,\"Illegal parameter value;a register code is four hexadecimal digits, not 070\"");
        row("register value too long", QStringLiteral("REG 0700,00008\n"),
            "-224,\"Illegal parameter value;a register value is four hexadecimal digits, not 00008\"");
        // Only the comma separates the two parameters here, so everything after it is judged as
        // one value. It must be refused whole: taking just its first four digits, 01F4, would
        // already be a write to the board.
        row("register value with a line in it", QStringLiteral("REG 0100,01F4 P0700 0008\n"),
            "-224,\"Illegal parameter value;a register value is four hexadecimal digits, not 01F4 P0700 0008\"");
        row("unknown option", QStringLiteral("OPT \"Turbo\",ON\n"),
            "-224,\"Illegal parameter value;no option \"\"Turbo\"\"\"");
        row("reset", QStringLiteral("*RST\n"),
            "-200,\"Execution error;*RST is not available: a laser driver is not reset by script\"");
        row("string without its end", QStringLiteral("PAR:SETP \"Current,50\n"),
            "-150,\"String data error;string without its closing quote\"");
        // The first byte that is not allowed is the one reported, here 0x01. The setting that
        // follows it on the same line would be valid by itself and must still not be carried out.
        row("binary junk", QString::fromLatin1(QByteArray("\x01\xfe\x80" "PAR:SETP \"Current\",50\n")),
            "-101,\"Invalid character;byte 0x01 in the line\"");
        // The line has to be checked as a whole before its first command runs. If it were handled
        // command by command, LAS ON would have switched the laser on before the bad byte was met.
        row("a write before junk on the same line", QStringLiteral("LAS ON;\x7f\n"),
            "-101,\"Invalid character;byte 0x7f in the line\"");
        // 6 characters and 2000 spaces make 2006, over the limit of 1024. The line starts with a
        // valid command and is padded with spaces only, so cutting it at the limit instead of
        // dropping it would switch the laser on.
        row("line over 1 KiB", QStringLiteral("LAS ON") + QString(2000, QLatin1Char(' ')) + QStringLiteral("\n"),
            "-363,\"Input buffer overrun;a line longer than 1024 bytes was dropped\"");
        row("preset of another kind", QStringLiteral("MMEM:LOAD:PRES \"/etc/passwd\"\n"),
            "-257,\"File name error;a preset is a settings file (*.msf)\"");
        row("preset missing", QStringLiteral("MMEM:LOAD:PRES \"nowhere.msf\"\n"), "-256,\"File name not found;");
        row("recording of another kind", QStringLiteral("REC:STAR \"values.txt\"\n"),
            "-257,\"File name error;a recording is a CSV file (*.csv)\"");
        // The name ends in .csv, so it passes the check on the file type and it is the folder that
        // is refused. The next row does the same with an absolute path.
        row("recording outside the working directory", QStringLiteral("REC:STAR \"../escape.csv\"\n"),
            "-257,\"File name error;a recording stays in the working directory: ../escape.csv\"");
        row("recording to an absolute path elsewhere", QStringLiteral("REC:STAR \"/tmp/escape.csv\"\n"),
            "-257,\"File name error;a recording stays in the working directory: /tmp/escape.csv\"");
        // Opening a FIFO would wait for a reader and freeze the program.
        row("recording to a FIFO", QStringLiteral("REC:STAR \"fifo.csv\"\n"),
            "-200,\"Execution error;Cannot write ");
        row("header with a bad character", QStringLiteral("LAS=ON\n"), "-102,\"Syntax error;not a command header: LAS=ON\"");
    }
    void badInputGetsAnErrorAndNoWrite()
    {
        QFETCH(QString, input);
        QFETCH(QString, error);
        ProgramRun &run = *shared;
        // The first step sends the bytes as they are and then asks for the oldest error; the
        // second shows that the program still talks to the board after the bad line.
        const QJsonArray steps{
            QJsonObject{{QStringLiteral("raw"), input}, {QStringLiteral("then"), QStringLiteral("SYST:ERR?")}},
            // Answered only after the board answered it: every request of
            // the step before has reached the board by then.
            step(QStringLiteral("query"), QStringLiteral("REG? 0101")),
        };
        QJsonArray results;
        QString failure;
        QVERIFY2(runClient(run, steps, &results, &failure), qPrintable(failure));
        // Compared by its beginning, because some rows give only the fixed part of the message.
        QVERIFY2(results.at(0).toString().startsWith(error), qPrintable(results.at(0).toString()));
        QCOMPARE(results.at(1).toString(), QStringLiteral("000A"));
        // This is the trace since the shared program started, not only since this row. A write
        // that slipped through fails this row and the later ones that look at the trace.
        QCOMPARE(writesOf(run.traceRequests()), QStringList());
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // A client that leaves in the middle of a line: what it sent is never run.
    void clientLeavingMidCommandWritesNothing()
    {
        ProgramRun &run = *shared;
        // Neither raw text contains a line feed: the first stops after the value and the second
        // ends in a carriage return, which alone does not complete a line. The register query
        // comes next because its answer needs a round trip to the board, so a write caused by the
        // texts before it would be in the trace by then.
        const QJsonArray steps{
            step(QStringLiteral("raw"), QStringLiteral("PAR:SETP \"Current\",50")),
            step(QStringLiteral("raw"), QStringLiteral("LAS ON\r")),
            step(QStringLiteral("query"), QStringLiteral("REG? 0101")),
            step(QStringLiteral("query"), QStringLiteral("*IDN?")),
        };
        QJsonArray results;
        QString failure;
        QVERIFY2(runClient(run, steps, &results, &failure), qPrintable(failure));
        // Position 3 is the *IDN? query: after the two broken-off lines a command is still
        // answered properly.
        QCOMPARE(results.at(3).toString(), idn);
        QCOMPARE(writesOf(run.traceRequests()), QStringList());
    }

    // SCPI's bounded error queue: the newest error becomes -350 once it is
    // full; reading empties it.
    void errorQueueOverflows()
    {
        ProgramRun &run = *shared;
        QString many;
        // Twenty different unknown headers, four more than the queue holds. The number in each
        // name shows later which errors were kept.
        for (int i = 0; i < 20; ++i)
            many += QStringLiteral("NOPE%1\n").arg(i);
        QJsonArray steps{QJsonObject{{QStringLiteral("raw"), many}, {QStringLiteral("then"), QStringLiteral("SYST:ERR:COUN?")}}};
        QJsonArray results;
        QString failure;
        QVERIFY2(runClient(run, steps, &results, &failure), qPrintable(failure));
        // The count stays at 16: fifteen errors as they came and the overflow entry in the last
        // place.
        QCOMPARE(results.at(0).toString(), QStringLiteral("16"));

        // The same twenty errors are sent again, followed by 16 reads in the same block. The query
        // in "then" is the 17th read, which is why 17 reply lines are collected.
        QString reads = many;
        for (int i = 0; i < 16; ++i)
            reads += QStringLiteral("SYST:ERR?\n");
        steps = QJsonArray{QJsonObject{{QStringLiteral("raw"), reads}, {QStringLiteral("then"), QStringLiteral("SYST:ERR?")}, {QStringLiteral("lines"), 17}}};
        QVERIFY2(runClient(run, steps, &results, &failure), qPrintable(failure));
        const QJsonArray replies = results.at(0).toArray();
        QCOMPARE(replies.size(), 17);
        // The oldest errors survive, NOPE0 to NOPE14. That the first reply is NOPE0 also shows
        // that this client did not inherit errors left by the one before.
        for (int i = 0; i < 15; ++i)
            QCOMPARE(replies.at(i).toString(), QStringLiteral("-113,\"Undefined header;NOPE%1\"").arg(i));
        // The 16th place held NOPE15 until NOPE16 arrived and found the queue full; the overflow
        // entry then took its place, and NOPE17 to NOPE19 left no further trace.
        QCOMPARE(replies.at(15).toString(), QStringLiteral("-350,\"Queue overflow\""));
        // The 17th read finds the queue empty.
        QCOMPARE(replies.at(16).toString(), QStringLiteral("0,\"No error\""));
    }

    // A client that sends without end and never reads is held back by TCP;
    // another client is served meanwhile; nothing is written.
    void floodingClientIsHeldBack()
    {
        ProgramRun &run = *shared;
        // 256 MiB is the most the client sends. It is far more than the socket buffers on both
        // sides take, so a program that stops reading makes the sender block long before, while
        // one that reads without limit would swallow it all. The product is 268435456 and fits an
        // int.
        const QJsonArray steps{
            QJsonObject{{QStringLiteral("flood"), QStringLiteral("*IDN?")}, {QStringLiteral("bytes"), 256 * 1024 * 1024}, {QStringLiteral("query"), QStringLiteral("*IDN?")}},
            step(QStringLiteral("query"), QStringLiteral("SYST:CONN?")),
        };
        QJsonArray results;
        QString failure;
        QVERIFY2(runClient(run, steps, &results, &failure), qPrintable(failure));
        const QJsonObject flood = results.at(0).toObject();
        // "blocked" must be true, which says that the sender was held back. The number of bytes is
        // read as a double because that is how JSON numbers are kept.
        QVERIFY2(flood.value(QStringLiteral("blocked")).toBool(), qPrintable(QStringLiteral("the program took %1 bytes without end")
                                                                 .arg(flood.value(QStringLiteral("sent")).toDouble())));
        // The reply to the other client's query, obtained in the same step as the flood.
        QCOMPARE(flood.value(QStringLiteral("reply")).toString(), idn);
        QCOMPARE(results.at(1).toString(), QStringLiteral("RUNNING"));
        QCOMPARE(writesOf(run.traceRequests()), QStringList());
    }

    // At most four clients; a fifth is told why and closed.
    void clientsAreLimited()
    {
        ProgramRun &run = *shared;
        QJsonArray results;
        QString failure;
        // runLabClient() waits until the clients before have gone, so the count starts at none and
        // all four places are free: of five connections four are kept and one is refused.
        QVERIFY2(runClient(run, {step(QStringLiteral("connections"), 5)}, &results, &failure), qPrintable(failure));
        const QJsonObject connections = results.at(0).toObject();
        QCOMPARE(connections.value(QStringLiteral("kept")).toInt(), 4);
        // The refused client receives its reason as an error line on the connection itself, since
        // it never gets a queue it could query.
        QCOMPARE(connections.value(QStringLiteral("refused")).toArray(),
                 (QJsonArray{QStringLiteral("-310,\"System error;4 clients are connected, no more are taken\"")}));
        QVERIFY(!run.logTexts().filter(QRegularExpression(QStringLiteral("^Command client .* refused: 4 clients are connected$"))).isEmpty());
    }

    // A client polling as fast as it gets replies does not stop the polling
    // of the board.
    void pollingGoesOnUnderAPollingClient()
    {
        ProgramRun &run = *shared;
        QJsonArray results;
        QString failure;
        // The client repeats its query until the board's trace has grown by 46 lines, as many
        // requests as two first passes hold. The number of tries bounds the loop in case the trace
        // does not grow.
        const QJsonArray steps{QJsonObject{{QStringLiteral("hammer"), QStringLiteral("PAR:MEAS? \"Current\"")},
                                           {QStringLiteral("trace"), run.path(QStringLiteral("trace.txt"))},
                                           {QStringLiteral("lines"), 2 * firstPass},
                                           {QStringLiteral("tries"), 1000000}}};
        QVERIFY2(runClient(run, steps, &results, &failure), qPrintable(failure));
        const QJsonObject hammer = results.at(0).toObject();
        // If the client's queries crowded out the polling, the trace would stop growing and this
        // would fail; the message gives both numbers.
        QVERIFY2(hammer.value(QStringLiteral("grown")).toInt() >= 2 * firstPass,
                 qPrintable(QStringLiteral("%1 queries, the trace grew by %2")
                                .arg(hammer.value(QStringLiteral("queries")).toInt())
                                .arg(hammer.value(QStringLiteral("grown")).toInt())));
        QVERIFY(hammer.value(QStringLiteral("queries")).toInt() > 0);
        // Under this load, too, a request must wait until the one before it has been answered.
        QVERIFY2(run.overlappingRequests().isEmpty(), qPrintable(run.overlappingRequests().join(QLatin1Char('\n'))));
    }

    // Recording started and stopped by a client: rows in the working
    // directory's file while it records.
    void recordingThroughTheInterface()
    {
        ProgramRun &run = *shared;
        QJsonArray results;
        QString failure;
        // The error query comes last on purpose: it covers both the start and the REC? query
        // before it.
        QVERIFY2(runClient(run, {step(QStringLiteral("write"), QStringLiteral("RECord:STARt \"interface.csv\"")), step(QStringLiteral("query"), QStringLiteral("REC?")),
                                 step(QStringLiteral("query"), QStringLiteral("SYST:ERR?"))},
                           &results, &failure),
                 qPrintable(failure));
        QCOMPARE(results.at(1).toString(), QStringLiteral("1"));
        QCOMPARE(results.at(2).toString(), QStringLiteral("0,\"No error\""));
        // The header and two passes.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(run.workDir() + QStringLiteral("/interface.csv")) >= 3, longWait);
        // This is another run of the lab client than the one that started the recording. The rows
        // counted in between and the stop accepted here show that a recording belongs to the
        // program and not to the connection that asked for it.
        QVERIFY2(runClient(run, {step(QStringLiteral("write"), QStringLiteral("REC:STOP")), step(QStringLiteral("query"), QStringLiteral("REC?"))}, &results, &failure),
                 qPrintable(failure));
        QCOMPARE(results.at(1).toString(), QStringLiteral("0"));
        QCOMPARE(writesOf(run.traceRequests()), QStringList());
    }

    // A recording never empties a file: started on a name that is taken (a
    // run before, or the same name twice) it takes the next free one and
    // says so; what was there stays.
    void recordingNeverEmptiesAFile()
    {
        ProgramRun &run = *shared;
        // Stands for the file of an earlier run. Its exact bytes are compared at the end, so an
        // appended row would be noticed as well as an emptied file.
        const QString kept = run.workDir() + QStringLiteral("/kept.csv");
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Time,0100\r\nan earlier run\r\n");
        file.close();
        QJsonArray results;
        QString failure;
        // A name that is taken is no error for the client: the queue stays empty, and the change
        // of name is told only in the log.
        QVERIFY2(runClient(run, {step(QStringLiteral("write"), QStringLiteral("REC:STAR \"kept.csv\"")),
                                 step(QStringLiteral("query"), QStringLiteral("SYST:ERR?"))},
                           &results, &failure),
                 qPrintable(failure));
        QCOMPARE(results.at(1).toString(), QStringLiteral("0,\"No error\""));
        // The first free name is kept-2.csv. Three lines are the header and two rows, so the
        // recording really runs there.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(run.workDir() + QStringLiteral("/kept-2.csv")) >= 3, longWait);
        QVERIFY(run.logTexts().contains(QStringLiteral("\"%1\" exists already: recording to \"%2\"")
                                            .arg(kept, run.workDir() + QStringLiteral("/kept-2.csv"))));
        // The same name again: the next number, and kept-2.csv keeps its rows.
        const int rowsOfTheFirst = fileLines(run.workDir() + QStringLiteral("/kept-2.csv"));
        // No REC:STOP was sent since the first start, so this one arrives while kept-2.csv is
        // still being recorded. It must go on to kept-3.csv.
        QVERIFY2(runClient(run, {step(QStringLiteral("write"), QStringLiteral("REC:STAR \"kept.csv\"")),
                                 step(QStringLiteral("query"), QStringLiteral("SYST:ERR?"))},
                           &results, &failure),
                 qPrintable(failure));
        QCOMPARE(results.at(1).toString(), QStringLiteral("0,\"No error\""));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(run.workDir() + QStringLiteral("/kept-3.csv")) >= 2, longWait);
        QVERIFY2(runClient(run, {step(QStringLiteral("write"), QStringLiteral("REC:STOP"))}, &results, &failure),
                 qPrintable(failure));
        // Not an exact match: between the count above and the second start the first recording
        // could still add rows. Fewer lines would mean that the file was emptied.
        QVERIFY(fileLines(run.workDir() + QStringLiteral("/kept-2.csv")) >= rowsOfTheFirst);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Time,0100\r\nan earlier run\r\n"));
    }

    // On a full disk (a small tmpfs filled up) a recording cannot start, and
    // the client and --record are told so with the system's reason.
    void recordingOnAFullDiskIsRefused()
    {
        // Uses a real file system of 64 KiB, so that the error comes from the kernel. The shared
        // program is asked over the interface, and a second one is started with --record on the
        // same full disk.
        ProgramRun &run = *shared;
        const QString full = run.workDir() + QStringLiteral("/full");
        QVERIFY(QDir().mkpath(full));
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), full});
        // Mounting needs root. Without it the case is skipped with the reason mount printed, which
        // is not counted as a failure.
        if (!mount.waitForFinished(longWait) || mount.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs to fill up (it needs root): ")
                             + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
        // Set up only once the mount has succeeded, and run however the case ends. The -l option
        // detaches the file system even if something still has a file open in it.
        const auto unmount = qScopeGuard([&full] { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), full}); });
        QFile filler(full + QStringLiteral("/filler"));
        // Unbuffered, so that each write goes to the file system at once and reports the full disk
        // itself, instead of filling a buffer in QFile.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Blocks of 4096 bytes are written until one is not taken; the loop needs no body.
        while (filler.write(QByteArray(4096, 'x')) > 0) {
        }
        filler.close();
        // The system's own text for a full disk, taken at run time because it depends on the
        // language in force.
        const QString noSpace = qt_error_string(ENOSPC);

        QJsonArray results;
        QString failure;
        QVERIFY2(runClient(run, {step(QStringLiteral("write"), QStringLiteral("REC:STAR \"full/run.csv\"")),
                                 step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
                                 step(QStringLiteral("query"), QStringLiteral("REC?"))},
                           &results, &failure),
                 qPrintable(failure));
        // The client gave a relative name, and the message has the full path together with the
        // system's reason.
        QCOMPARE(results.at(1).toString(),
                 QStringLiteral("-200,\"Execution error;Cannot write %1/run.csv: %2\"").arg(full, noSpace));
        // A start that failed must not leave the recorder on.
        QCOMPARE(results.at(2).toString(), QStringLiteral("0"));

        ProgramRun second;
        QVERIFY2(second.startBoard(), qPrintable(second.errorString()));
        // The second program has a working directory of its own, and a recording has to stay
        // inside it, so the full file system must be made visible there too.
        const QString otherFull = second.workDir() + QStringLiteral("/full");
        QVERIFY(QDir().mkpath(otherFull));
        // The same filled tmpfs, under the second run's folder.
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), full, otherFull}), 0);
        // Declared after "second", so it runs before that object is destroyed: the bind mount is
        // gone when the temporary folder is removed, and the removal does not reach into the
        // mounted files.
        const auto unbind = qScopeGuard([&otherFull] { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), otherFull}); });
        QVERIFY2(second.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0"),
                                    QStringLiteral("--record"), QStringLiteral("full/run.csv")}),
                 qPrintable(second.errorString()));
        // Nothing stops this program from outside. It has to give up by itself when the recording
        // named on the command line cannot be started.
        QVERIFY(second.panel().waitForFinished(longWait));
        QCOMPARE(second.panel().exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(second.panelErrors());
        QVERIFY2(errors.contains(QStringLiteral("lumatic: cannot record to full/run.csv: Cannot write %1/run.csv: %2")
                                     .arg(otherFull, noSpace)),
                 qPrintable(errors));
    }

    // lumatic --headless --record: rows from the start, and a complete file
    // after the stop.
    void headlessRecordsUntilStopped()
    {
        ProgramRun run;
        QString error;
        QVERIFY2(startAndPoll(run, headlessRecording, &error), qPrintable(error));
        // Given to the program as the relative name run.csv, which it resolves in its working
        // directory; this is the full path, which the start line is expected to print.
        QFile file(run.workDir() + QStringLiteral("/run.csv"));
        // One line on start: port, model, command server, recording.
        const QString startLine = QStringLiteral("lumatic: port %1 at 115200 bps, model LDD-1500 TEC (ID 0A1B), "
                                                 "command server 127.0.0.1:%2, recording to %3")
                                      .arg(run.boardLink())
                                      .arg(run.commandServerPort())
                                      .arg(file.fileName());
        // The line end is part of the comparison, so nothing may follow the recording's path on
        // that line.
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromLocal8Bit(run.panelOutput()).contains(startLine + QLatin1Char('\n')), longWait);
        // The start line must not be repeated, for example after the first pass.
        QCOMPARE(QString::fromLocal8Bit(run.panelOutput()).count(QStringLiteral("lumatic: port ")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(file.fileName()) >= 3, longWait);
        // On Linux QProcess::terminate() sends SIGTERM, the usual way a service manager stops a
        // program.
        run.panel().terminate();
        QVERIFY(run.panel().waitForFinished(longWait));
        QCOMPARE(run.panel().exitCode(), 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // The last row is complete, down to its CR LF; a file cut off in the middle of a row would
        // fail here.
        QVERIFY(content.endsWith("\r\n"));
        // Skips the three bytes of a UTF-8 byte order mark if there is one, so the header is found
        // either way.
        QVERIFY(content.mid(content.startsWith("\xef\xbb\xbf") ? 3 : 0).startsWith("Time"));
    }

    // SIGINT and SIGTERM end a headless run cleanly: the port closed, the
    // server stopped, status 0.
    void headlessStopsCleanly_data()
    {
        // SIGHUP is tested along with the other two: it is what a program gets when its terminal
        // closes.
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void headlessStopsCleanly()
    {
        QFETCH(int, signalNumber);
        ProgramRun run;
        QString error;
        QVERIFY2(startAndPoll(run, {QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0")},
                              &error),
                 qPrintable(error));
        // Sent with kill() because QProcess can only send SIGTERM and SIGKILL by itself.
        QVERIFY(::kill(static_cast<pid_t>(run.panel().processId()), signalNumber) == 0);
        QVERIFY(run.panel().waitForFinished(longWait));
        // A process ended by a signal it does not handle is reported as CrashExit. NormalExit
        // shows that the program caught the signal and left in its own way.
        QCOMPARE(run.panel().exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.panel().exitCode(), 0);
        const QStringList log = run.logTexts();
        const int stopped = log.indexOf(QStringLiteral("Command server stopped"));
        // Fails for -1, when the entry is missing, and for 0, since entries about the start must
        // come before it.
        QVERIFY2(stopped > 0, qPrintable(run.diagnostics()));
        // Searched from the server's entry onwards, so the port must be closed after the server
        // has stopped. In this order no client can still send a command while the port goes down.
        QVERIFY(log.indexOf(run.boardLink() + QStringLiteral(" is close!\n"), stopped) > stopped);
        QVERIFY(run.panelErrors().isEmpty());
    }

    // Headless errors on stderr in the console's words, and a status that
    // says so.
    void headlessReportsOnStderr_data()
    {
        // The status tells two kinds of failure apart in these rows: 2 for arguments that cannot
        // be used, found before anything is opened, and 1 for a port that cannot be opened.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Named on stderr, where a service's journal has nothing else.
        QTest::newRow("no such port") << QStringList{QStringLiteral("--port"), QStringLiteral("/nonexistent/ttyX")} << 1
                                      << QStringLiteral("COM [ERROR]: /nonexistent/ttyX: ");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2
                                        << QStringLiteral("lumatic: Unknown option 'bogus'.");
        QTest::newRow("record without csv") << QStringList{QStringLiteral("--record"), QStringLiteral("values.txt")}
                                            << 2 << QStringLiteral("lumatic: --record needs a file name ending in .csv");
        QTest::newRow("address that is none") << QStringList{QStringLiteral("--scpi-address"), QStringLiteral("lab-pc")}
                                              << 2
                                              << QStringLiteral("lumatic: the command server's address \"lab-pc\" is no IP address");
    }
    void headlessReportsOnStderr()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        ProgramRun run;
        // No board is started. The rows with bad arguments must end before they need one, and the
        // first row names a port that does not exist.
        QVERIFY2(run.startPanel(QStringList{QStringLiteral("--headless"), QStringLiteral("--scpi-port"),
                                            QStringLiteral("0")}
                                + arguments),
                 qPrintable(run.errorString()));
        QVERIFY(run.panel().waitForFinished(longWait));
        QCOMPARE(run.panel().exitCode(), status);
        const QString errors = QString::fromLocal8Bit(run.panelErrors());
        // The message has to be the first thing on stderr, so nothing else may be printed ahead of
        // it.
        QVERIFY2(errors.startsWith(message), qPrintable(errors));
    }

    // A closed standard output (lumatic --headless -d | head -n 3) does not
    // stop the program driving the board.
    void closedStdoutDoesNotStopIt()
    {
        ProgramRun run;
        QVERIFY2(run.startBoard(), qPrintable(run.errorString()));
        // The program is started through a shell here and not by startPanel(), so its environment
        // is put together by hand. It points to the same folders of the run, which hold the stored
        // port, the board's link.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), run.path(QStringLiteral("config")));
        environment.insert(QStringLiteral("HOME"), run.path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.path(QStringLiteral("runtime")));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(run.workDir());
        // The program itself (exec), its stdout a pipe to head, which ends
        // after three lines.
        program.start(QStringLiteral("/bin/bash"),
                      {QStringLiteral("-c"), QStringLiteral("exec > >(head -n 3 >/dev/null); exec \"$0\" \"$@\""),
                       TestSupport::builtProgram(QStringLiteral("lumatic")), QStringLiteral("--headless"),
                       QStringLiteral("-d"), QStringLiteral("--scpi-port"), QStringLiteral("0")});
        // In the shell's command $0 is the path of lumatic and "$@" the options after it. The
        // first exec only redirects the output of the shell; the second replaces the shell with
        // lumatic.
        QVERIFY(program.waitForStarted(longWait));
        // Every request is a console line printed on stdout: long after head
        // has gone, the board is still polled.
        QTRY_VERIFY_WITH_TIMEOUT(run.traceRequests().size() > 3 * firstPass || program.state() != QProcess::Running,
                                 longWait);
        // Writing to a pipe whose reader has gone raises SIGPIPE, which ends a process by default.
        // The wait above also stops when the program has ended, so this check tells the two
        // outcomes apart: after more than 69 requests it must still be running.
        QVERIFY2(program.state() == QProcess::Running,
                 qPrintable(QStringLiteral("status %1, %2").arg(program.exitCode()).arg(int(program.exitStatus()))));
        // As the shell was replaced by exec, this process number is that of lumatic itself and the
        // signal reaches it directly.
        QVERIFY(::kill(static_cast<pid_t>(program.processId()), SIGTERM) == 0);
        QVERIFY(program.waitForFinished(longWait));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // A headless run whose board is gone (a service manager starting it
    // again) fails on the port before it touches the recording's file.
    void missingPortLeavesTheRecordingAlone()
    {
        ProgramRun run;
        // Put there before the program starts, under the very name that --record is given.
        const QString previous = run.workDir() + QStringLiteral("/run.csv");
        QVERIFY(QDir().mkpath(run.workDir()));
        QFile file(previous);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Time,0100\r\nthe run before\r\n");
        file.close();
        QVERIFY2(run.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0"),
                                 QStringLiteral("--port"), QStringLiteral("/nonexistent/ttyX"), QStringLiteral("--record"),
                                 QStringLiteral("run.csv")}),
                 qPrintable(run.errorString()));
        QVERIFY(run.panel().waitForFinished(longWait));
        // Status 1, as for any port that cannot be opened.
        QCOMPARE(run.panel().exitCode(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Time,0100\r\nthe run before\r\n"));
        // The old file being unchanged is not enough: a recording started on a taken name goes to
        // the next free one, so a run-2.csv would show that the recorder was opened before the
        // port failed.
        QCOMPARE(QDir(run.workDir()).entryList({QStringLiteral("*.csv")}, QDir::Files), QStringList{QStringLiteral("run.csv")});
    }

    // A second instance in the same folder, on the same board under its
    // device name: refused by the device's lock, the first one's recording
    // untouched.
    void secondInstanceLeavesTheFirstAlone()
    {
        ProgramRun run;
        QString error;
        QVERIFY2(startAndPoll(run, headlessRecording, &error), qPrintable(error));
        const QString csv = run.workDir() + QStringLiteral("/run.csv");
        // The first instance must have rows on disk before the second starts, or there would be
        // nothing to damage.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(csv) >= 3, longWait);

        QProcess second;
        // The same environment and folder as the first program, so both use the same settings
        // store and the same run.csv.
        second.setProcessEnvironment(run.panel().processEnvironment());
        second.setWorkingDirectory(run.workDir());
        // Follows the link to the device behind it. The second program thus gets another name for
        // the same board, so comparing port names would not reveal the conflict; the lock on the
        // device has to.
        const QString device = QFileInfo(run.boardLink()).canonicalFilePath();
        second.start(TestSupport::builtProgram(QStringLiteral("lumatic")),
                     {QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0"), QStringLiteral("--port"),
                      device, QStringLiteral("--record"), QStringLiteral("run.csv")});
        QVERIFY(second.waitForFinished(longWait));
        QCOMPARE(second.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("Permission error while locking the device")), qPrintable(errors));

        // Counted after the second program has ended: more lines later mean that the first one
        // still records into this file.
        const int lines = fileLines(csv);
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(csv) > lines, longWait);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.startsWith("\xef\xbb\xbfTime,"));
        // If another process had emptied the file, the first would go on writing at its old
        // position and the gap before it would read as NUL bytes.
        QVERIFY(!content.contains('\0'));
        // No run-2.csv either: the second program must be refused before it opens a recording.
        QCOMPARE(QDir(run.workDir()).entryList({QStringLiteral("*.csv")}, QDir::Files), QStringList{QStringLiteral("run.csv")});
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // Recipes over the interface: started, watched, refused when faulty;
    // while one runs, the clients' writes are refused (reads and off
    // commands are not); SEQ:ABOR ends it with the laser's off command.
    void recipesOverTheInterface()
    {
        ProgramRun run;
        QString error;
        QVERIFY2(startAndPoll(run, {QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0")},
                              &error),
                 qPrintable(error));
        // Writes a recipe into the working directory. The file is closed when the lambda returns,
        // so its contents are on disk before the program is told to run it.
        const auto recipe = [&run](const char *name, const QByteArray &text) {
            QFile file(run.workDir() + QLatin1Char('/') + QLatin1String(name));
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        QVERIFY(recipe("hold.scpi", "# held until aborted\nTEC ON\nLAS ON\nPAR:SETP \"Current\",100\nWAIT 600\n"));
        QVERIFY(recipe("bad.scpi", "TEC ON\nPAR:SETP \"Current\",2000\n"));
        QVERIFY(recipe("short.scpi", "PAR:SETP \"Current\",50\nWAIT 0.2\n"));
        // A step that repeats its query until the answer matches, for states that are reached only
        // after some time.
        const auto until = [](const char *query, const QString &equals) {
            return QJsonObject{{QStringLiteral("until"), QLatin1String(query)}, {QStringLiteral("equals"), equals}};
        };
        // The three currents differ so that the trace shows where each write came from. In tenths
        // of a milliampere the recipe's 100 mA is 1000 or 03E8, the client's 300 mA is 3000 or
        // 0BB8, and the short recipe's 50 mA is 500 or 01F4. 0BB8 may appear just once, since the
        // client's first attempt at 300 mA falls while the recipe runs.
        const QJsonArray steps{
            step(QStringLiteral("query"), QStringLiteral("SEQ:STAT?")),
            step(QStringLiteral("write"), QStringLiteral("SEQ:RUN \"bad.scpi\"")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
            step(QStringLiteral("write"), QStringLiteral("SEQuence:RUN \"hold.txt\"")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
            step(QStringLiteral("write"), QStringLiteral("SEQ:RUN \"hold.scpi\"")),
            until("SEQ:STAT?", QStringLiteral("RUNNING,5,5")),                       // 6
            step(QStringLiteral("write"), QStringLiteral("PAR:SETP \"Current\",300")), // refused
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),               // 8
            until("PAR:SETP? \"Current\"", QStringLiteral("100")),                  // reads work
            step(QStringLiteral("write"), QStringLiteral("SEQ:RUN \"short.scpi\"")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),               // 11
            step(QStringLiteral("write"), QStringLiteral("LAS OFF")),                  // taken
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),               // 13
            step(QStringLiteral("write"), QStringLiteral("SEQ:ABOR")),
            step(QStringLiteral("query"), QStringLiteral("SEQ:STAT?")),               // 15
            step(QStringLiteral("write"), QStringLiteral("PAR:SETP \"Current\",300")), // taken again
            step(QStringLiteral("query"), QStringLiteral("*OPC?")),
            step(QStringLiteral("write"), QStringLiteral("SEQ:RUN \"short.scpi\"")),
            until("SEQ:STAT?", QStringLiteral("DONE")),                               // 19
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),               // 20
        };
        QJsonArray results;
        QVERIFY2(runClient(run, steps, &results, &error), qPrintable(error));
        QCOMPARE(results.at(0).toString(), QStringLiteral("IDLE"));
        // The error names the recipe's file and line ahead of the usual range message.
        QCOMPARE(results.at(2).toString(),
                 QStringLiteral("-222,\"Data out of range;bad.scpi line 2: Current 2000 mA is outside 0 .. 1500 mA\""));
        QCOMPARE(results.at(4).toString(), QStringLiteral("-257,\"File name error;hold.txt: a recipe is a *.scpi file\""));
        QCOMPARE(results.at(6).toString(), QStringLiteral("RUNNING,5,5"));
        QCOMPARE(results.at(8).toString(),
                 QStringLiteral("-221,\"Settings conflict;recipe hold.scpi is running: writes are taken again when it "
                                "has ended\""));
        QCOMPARE(results.at(9).toString(), QStringLiteral("100"));
        // Only the code is compared: a second recipe is refused as a conflict while the first one
        // runs.
        QVERIFY2(results.at(11).toString().startsWith(QStringLiteral("-221,")), qPrintable(results.at(11).toString()));
        // The off command is accepted although other writes are refused at this moment, so a
        // client can switch the laser off at any point of a recipe.
        QCOMPARE(results.at(13).toString(), QStringLiteral("0,\"No error\""));
        // The status after the abort holds the line that was running and the client that asked.
        // Only its port number is left open.
        QVERIFY2(QRegularExpression(QStringLiteral("^ABORTED,\"line 5: SEQ:ABOR from interface 127\\.0\\.0\\.1:\\d+\"$"))
                     .match(results.at(15).toString())
                     .hasMatch(),
                 qPrintable(results.at(15).toString()));
        QCOMPARE(results.at(19).toString(), QStringLiteral("DONE"));
        QCOMPARE(results.at(20).toString(), QStringLiteral("0,\"No error\""));

        // The recipe's writes, the client's off command while it ran, the
        // abort's off command, and only then the client's write.
        QCOMPARE(writesOf(run.traceRequests()),
                 (QStringList{QStringLiteral("P0A1A 0008"), QStringLiteral("P0700 0008"), QStringLiteral("P0300 03E8"),
                              QStringLiteral("P0700 0010"), QStringLiteral("P0700 0010"), QStringLiteral("P0300 0BB8"),
                              QStringLiteral("P0300 01F4")}));
        const QStringList log = run.logTexts();
        // Writes of a recipe are marked with its name in the log, as those of a client are with
        // its address.
        QVERIFY(log.contains(QStringLiteral("[recipe hold.scpi] P0300 03E8")));
        QVERIFY(log.contains(QStringLiteral("Recipe short.scpi completed")));
    }

    // lumatic --headless --run: the recipe once the board runs, then the
    // exit status says how it ended, the reason on stderr; a signal ends it
    // safe first.
    void headlessRunsARecipe_data()
    {
        // The texts cover the ways a run can end: completed, refused before the first write,
        // failed while running, and stopped by a signal. Only the first gives status 0.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output"); // stdout (status 0) or stderr
        QTest::newRow("completed") << QByteArray("TEC ON\nPAR:SETP \"Current\",100\nWAIT 0.3\nLAS OFF\n") << 0
                                   << "lumatic: recipe run.scpi completed\n";
        QTest::newRow("refused") << QByteArray("TEC ON\nLAS BRIGHT\n") << 1
                                 << "lumatic: recipe run.scpi ended: run.scpi line 2: ON, OFF, 1 or 0, not BRIGHT\n";
        // The expected text is only the beginning of the message. Qt Test reads a plain literal in
        // a QString column as UTF-8, so the ± and ° signs arrive intact.
        QTest::newRow("failed") << QByteArray("LAS ON\nPAR:SETP \"TEC temperature\",40\n"
                                              "WAIT:STAB \"TEC temperature\",0.1,0.5,1\n")
                                << 1 << "lumatic: recipe run.scpi ended: line 3: TEC temperature did not stay within ±0.1 °C";
        QTest::newRow("SIGTERM") << QByteArray("LAS ON\nWAIT 600\n") << 1
                                 << "lumatic: recipe run.scpi ended: line 2: stopped by SIGTERM\n";
    }
    void headlessRunsARecipe()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, status);
        QFETCH(QString, output);
        ProgramRun run;
        QFile file(run.workDir() + QStringLiteral("/run.scpi"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        // Closing writes out what QFile still buffers; without it the program could find an empty
        // recipe.
        file.close();
        QVERIFY2(run.startBoard(), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0"),
                                 QStringLiteral("--run"), QStringLiteral("run.scpi")}),
                 qPrintable(run.errorString()));
        // The comparison is by content, because one side is a QByteArray. Only this row needs help
        // from outside to end.
        if (QTest::currentDataTag() == QByteArray("SIGTERM")) {
            // Waits for the recipe's LAS ON in the trace. A signal sent earlier could stop the
            // program before the recipe started, and there would be no laser to switch off.
            QTRY_VERIFY_WITH_TIMEOUT(run.traceRequests().contains(QStringLiteral("P0700 0008")), longWait);
            QVERIFY(::kill(static_cast<pid_t>(run.panel().processId()), SIGTERM) == 0);
        }
        QVERIFY(run.panel().waitForFinished(longWait));
        QCOMPARE(run.panel().exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.panel().exitCode(), status);
        // A completed recipe is reported on stdout and the other endings on stderr. Both are read
        // as UTF-8 because of the signs in the "failed" row.
        const QString printed = QString::fromUtf8(status == 0 ? run.panelOutput() : run.panelErrors());
        QVERIFY2(printed.contains(output), qPrintable(printed));
        const QStringList writes = writesOf(run.traceRequests());
        // The completed recipe must give exactly its three writes, with 100 mA as 03E8. For the
        // two recipes that begin with LAS ON, the first write must be the laser's on command and
        // the last its off command, which the recipes themselves do not contain: the program adds
        // it when they end early. The refused recipe must write nothing.
        if (status == 0)
            QCOMPARE(writes, (QStringList{QStringLiteral("P0A1A 0008"), QStringLiteral("P0300 03E8"),
                                          QStringLiteral("P0700 0010")}));
        else if (text.startsWith("LAS ON"))
            QVERIFY2(writes.size() >= 2 && writes.constFirst() == QStringLiteral("P0700 0008")
                         && writes.constLast() == QStringLiteral("P0700 0010"),
                     qPrintable(writes.join(QLatin1Char(' '))));
        else
            QVERIFY2(writes.isEmpty(), qPrintable(writes.join(QLatin1Char(' '))));
    }

    // A board that does not tell its model, with none given: the run ends
    // with 1 after the stated wait instead of waiting for ever, so that a
    // service manager sees it fail.
    void headlessWithoutAModelEnds()
    {
        ProgramRun run;
        // Shortens the wait to one second. The setting has to be stored before startPanel(), as
        // the program reads it from its settings store.
        run.setSetting(QStringLiteral("automation/modelWaitSeconds"), 1);
        QVERIFY2(run.startBoard({QStringLiteral("--anonymous")}), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0")}),
                 qPrintable(run.errorString()));
        QVERIFY(run.panel().waitForFinished(longWait));
        QCOMPARE(run.panel().exitStatus(), QProcess::NormalExit);
        // Status 1 with a normal exit: the program gave up in its own way and did not crash.
        QCOMPARE(run.panel().exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(run.panelErrors());
        // The message repeats the configured wait, so "1 s" also shows that the setting was used.
        QVERIFY2(errors.contains(QStringLiteral("lumatic: no model loaded after 1 s (the board does not tell its model "
                                                "and none was chosen): stopping")),
                 qPrintable(errors));
    }

    // --run on a board that never answers: the recipe ends unrun after the
    // stated wait and the run with 1, instead of waiting for ever.
    void headlessRunOnASilentBoardEnds()
    {
        ProgramRun run;
        run.setSetting(QStringLiteral("automation/modelWaitSeconds"), 1);
        QFile file(run.workDir() + QStringLiteral("/run.scpi"));
        // "TEC ON" and its line feed are 7 bytes. A valid recipe is needed, so that the board's
        // silence is the only reason left for not running it.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("TEC ON\n") == 7);
        file.close();
        // With 0 the board answers nothing from the start. It still receives and traces the
        // requests, so the check at the end can tell whether a write was sent.
        QVERIFY2(run.startBoard({QStringLiteral("--silent-after"), QStringLiteral("0")}), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0"),
                                 QStringLiteral("--run"), QStringLiteral("run.scpi")}),
                 qPrintable(run.errorString()));
        QVERIFY(run.panel().waitForFinished(longWait));
        QCOMPARE(run.panel().exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.panel().exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(run.panelErrors());
        // Unlike the case without a recipe, the reason is given as the end of the recipe, in the
        // same form as for other recipes that did not complete.
        QVERIFY2(errors.contains(QStringLiteral("lumatic: recipe run.scpi ended: not started after 1 s (the board does "
                                                "not answer)\n")),
                 qPrintable(errors));
        // No line of the recipe may be sent to a board that has not answered.
        QVERIFY(writesOf(run.traceRequests()).isEmpty());
    }

    // Help and version are printed and the program ends with 0, with no
    // display at all (a window would abort on the missing platform).
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        // Help is asked for alone, in its short form and together with other options. The rows
        // with --headless make sure that the combination prints and ends too, instead of starting
        // a run.
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << true;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << true;
        QTest::newRow("with -d") << QStringList{QStringLiteral("-d"), QStringLiteral("--help")} << true;
        QTest::newRow("headless") << QStringList{QStringLiteral("--headless"), QStringLiteral("--help")} << true;
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << false;
        QTest::newRow("headless version") << QStringList{QStringLiteral("--headless"), QStringLiteral("--version")}
                                          << false;
    }
    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        // A folder for this row alone, used as home, settings folder and working directory, so
        // nothing is read from or left in the user's own.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without the first two variables there is no X or Wayland display to reach. The third
        // goes as well, since a platform such as offscreen chosen there would let a window open
        // without a display.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home.path());
        program.start(TestSupport::builtProgram(QStringLiteral("lumatic")), arguments);
        QVERIFY(program.waitForFinished(longWait));
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        // A program that stopped on the missing platform would end abnormally or with another
        // status; what it printed on stderr becomes the failure message.
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(program.readAllStandardError())));
        // The version is compared as the complete output, so no other line may be printed with it.
        // For the help only the two usage forms and the option names are looked for, which leaves
        // its wording free.
        if (!help) {
            QCOMPARE(output, QStringLiteral("Ostrel Lumatic 1.0.5\n"));
            return;
        }
        QVERIFY2(output.contains(QLatin1String("lumatic [-d]")) && output.contains(QLatin1String("lumatic --headless")),
                 qPrintable(output));
        for (const char *option : {"--headless", "--scpi", "--scpi-address", "--scpi-port", "--port", "--baud",
                                   "--model", "--record", "--mqtt", "--mqtt-prefix", "--station", "--metrics",
                                   "--debug", "--help", "--version"})
            QVERIFY2(output.contains(QLatin1String(option)), option);
    }
};

// Runs the cases with a QCoreApplication: the test has no window of its own, as the program under
// test is always a separate process.
QTEST_GUILESS_MAIN(tst_Automation)
#include "tst_automation.moc"

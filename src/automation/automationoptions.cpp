/*
 * Turns the command line into an AutomationOptions value and supplies the help text from the same
 * option table. Parsing prints nothing and never exits: each problem becomes a message, and the
 * messages end up joined in the error field, which the caller has to test before using the rest.
 * The --port values get the most work, being split into name and device and compared with each
 * other. A separate scan of the raw arguments tells whether a window is wanted before any
 * application object exists.
 */
#include "automation/automationoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstring>

namespace {

// Used by both parse() and helpText(), so an option added here is accepted and documented at once.
// An entry with a third string, the value's name, takes a value; one without it is a plain switch.
// Reading a new option still needs a line in parse().
QList<QCommandLineOption> optionList()
{
    return {
        {QStringLiteral("headless"), QStringLiteral("Run without a window: the serial session, the log file and the "
                                                    "command server.")},
        {QStringList{QStringLiteral("d"), QStringLiteral("debug")},
         QStringLiteral("With a window: show the console at start. Headless: print every console line.")},
        {QStringLiteral("scpi"), QStringLiteral("Start the command server (SCPI on TCP) with the window.")},
        {QStringLiteral("scpi-address"),
         QStringLiteral("Address the command server listens on (default 127.0.0.1; any other address lets other "
                        "computers control the board)."),
         QStringLiteral("address")},
        {QStringLiteral("scpi-port"), QStringLiteral("Port of the command server (default 5025; 0: any free port)."),
         QStringLiteral("port")},
        {QStringLiteral("port"),
         QStringLiteral("Headless: serial port of a board, as DEVICE or NAME=DEVICE (the board's name; default: the "
                        "device's file name). Once: remembered like the Port menu's choice. Repeated: one process "
                        "for several boards."),
         QStringLiteral("device")},
        {QStringLiteral("baud"), QStringLiteral("Headless: baud rate (remembered like the Port menu's choice)."),
         QStringLiteral("rate")},
        {QStringLiteral("model"), QStringLiteral("Headless: model of a board that does not tell it (name or ID)."),
         QStringLiteral("name")},
        {QStringLiteral("record"),
         QStringLiteral("Headless: record the values to this CSV file; {board} in it stands for the board's name "
                        "(needed with several boards)."),
         QStringLiteral("file.csv")},
        {QStringLiteral("run"), QStringLiteral("Headless: run this recipe once the board is running, then exit: 0 when "
                                               "it completed, 1 when it was aborted or failed (the reason on stderr)."),
         QStringLiteral("file.scpi")},
        {QStringLiteral("mqtt"),
         QStringLiteral("Headless: publish every board's status and values to this MQTT broker (port 1883 unless "
                        "given, 8883 with TLS; settings mqtt/host, mqtt/port, mqtt/user, mqtt/password, mqtt/tls, "
                        "mqtt/caFile)."),
         QStringLiteral("host[:port]")},
        {QStringLiteral("mqtt-prefix"), QStringLiteral("Headless: first level of the MQTT topics (default lumatic)."),
         QStringLiteral("prefix")},
        {QStringLiteral("station"),
         QStringLiteral("Headless: this computer's name in the MQTT topics and the metrics (default: the host name)."),
         QStringLiteral("name")},
        {QStringLiteral("metrics"),
         QStringLiteral("Headless: serve Prometheus metrics at http://ADDRESS:PORT/metrics (setting metrics/address; "
                        "127.0.0.1 unless an address is given)."),
         QStringLiteral("address:port")},
        {QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")},
        {QStringLiteral("version"), QStringLiteral("Show the version and exit.")},
    };
}

// A board's name goes into log lines, file names ({board}) and topics:
// letters, digits, '-', '_' and '.', starting with a letter or digit.
bool isBoardName(const QString &name)
{
    // The empty test guards at(0). The first character may not be punctuation, which keeps out
    // names such as ".." or "-x".
    if (name.isEmpty() || !name.at(0).isLetterOrNumber())
        return false;
    for (const QChar c : name) {
        // isLetterOrNumber() also accepts letters outside ASCII, so "é1" passes the test above and
        // is refused here.
        const bool ascii = c.unicode() < 0x80;
        if (!ascii || !(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

// DEVICE or NAME=DEVICE; a '/' before the first '=' makes it all a device.
AutomationOptions::Board boardOf(const QString &text, QStringList *errors)
{
    AutomationOptions::Board board;
    const int equals = text.indexOf(QLatin1Char('='));
    // "left=/dev/ttyUSB0" gives the name left and the device /dev/ttyUSB0. "/dev/serial/a=b" has a
    // slash before the sign and stays whole. With the sign at index 0 there is no name to take, so
    // the text counts as a device too.
    if (equals > 0 && !text.left(equals).contains(QLatin1Char('/'))) {
        board.name = text.left(equals).trimmed();
        board.device = text.mid(equals + 1).trimmed();
    } else {
        board.device = text.trimmed();
        // The part after the last slash: "/dev/ttyUSB0" is named ttyUSB0, and a device without a
        // slash is its own name.
        board.name = board.device.section(QLatin1Char('/'), -1);
    }
    // An empty device is reported alone, as the message about the name would only repeat the
    // trouble. For "/dev/serial/a=b" the derived name "a=b" is refused, and the message shows how
    // to put a name in front; only the first '=' splits, so the device keeps its own.
    if (board.device.isEmpty())
        *errors << QStringLiteral("--port needs a serial port name");
    else if (!isBoardName(board.name))
        *errors << QStringLiteral("--port %1: \"%2\" cannot name a board (letters, digits, -, _ and ., starting "
                                  "with a letter or digit); name it with --port NAME=%3")
                       .arg(text, board.name, board.device);
    return board;
}

} // namespace

QString AutomationOptions::recordFileFor(const QString &board) const
{
    // Works on a copy, as the stored pattern is needed again for the next board. Every occurrence
    // is replaced, and a name without the placeholder comes back unchanged.
    QString file = recordFile;
    return file.replace(QLatin1String(boardPlaceholder), board);
}

AutomationOptions AutomationOptions::parse(const QStringList &arguments)
{
    AutomationOptions options;
    QCommandLineParser parser;
    parser.addOptions(optionList());
    // parse() only reports failure, where process() would print and exit by itself. The fields are
    // filled even after a failure, so that help can still be honoured and the checks below can add
    // their messages.
    const bool parsed = parser.parse(arguments);
    options.headless = parser.isSet(QStringLiteral("headless"));
    options.help = parser.isSet(QStringLiteral("help"));
    options.debug = parser.isSet(QStringLiteral("debug"));
    options.address = parser.value(QStringLiteral("scpi-address")).trimmed();
    options.model = parser.value(QStringLiteral("model")).trimmed();
    // The two file names are taken as typed, without trimming, so a trailing space makes the
    // checks of their endings below fail.
    options.recordFile = parser.value(QStringLiteral("record"));
    options.runFile = parser.value(QStringLiteral("run"));
    options.mqttBroker = parser.value(QStringLiteral("mqtt")).trimmed();
    options.mqttPrefix = parser.value(QStringLiteral("mqtt-prefix")).trimmed();
    options.stationName = parser.value(QStringLiteral("station")).trimmed();
    options.metrics = parser.value(QStringLiteral("metrics")).trimmed();
    // Giving an address or a port is enough to ask for the server; --scpi need not be repeated.
    options.server = parser.isSet(QStringLiteral("scpi")) || parser.isSet(QStringLiteral("scpi-address"))
                     || parser.isSet(QStringLiteral("scpi-port"));

    QStringList errors;
    if (!parsed)
        errors << parser.errorText();
    if (parser.isSet(QStringLiteral("scpi-port"))) {
        bool ok = false;
        // toUInt() already refuses text and negative numbers, which leaves the upper bound: 70000
        // converts but is turned down, 0 is accepted. After an error the port field keeps its
        // initial value.
        const uint port = parser.value(QStringLiteral("scpi-port")).toUInt(&ok);
        if (ok && port <= 65535)
            options.port = static_cast<int>(port);
        else
            errors << QStringLiteral("--scpi-port needs a number from 0 to 65535");
    }
    if (parser.isSet(QStringLiteral("baud"))) {
        bool ok = false;
        options.baudRate = parser.value(QStringLiteral("baud")).toUInt(&ok);
        // Zero is refused as well as text that is no number. Without --baud the field is left at
        // its initial value.
        if (!ok || options.baudRate == 0)
            errors << QStringLiteral("--baud needs a baud rate such as 115200");
    }
    for (const QString &text : parser.values(QStringLiteral("port"))) {
        const Board board = boardOf(text, &errors);
        // Compares with the boards already taken, so each pair is looked at once. Names clash
        // regardless of case, devices only when spelled the same. "a=/dev/x" and "b=/dev/x" give
        // the device message; "/dev/x" twice gives only the one about the name.
        for (const Board &earlier : qAsConst(options.boards)) {
            if (earlier.name.compare(board.name, Qt::CaseInsensitive) == 0)
                errors << QStringLiteral("--port: two boards named %1").arg(board.name);
            else if (earlier.device == board.device)
                errors << QStringLiteral("--port: %1 given twice").arg(board.device);
        }
        // Added even when faulty, so that later values are compared with it too; the error text
        // keeps the list from being used.
        options.boards << board;
    }
    // Without the placeholder recordFileFor() would return the same file for every board.
    if (options.boards.size() > 1 && !options.recordFile.isEmpty()
        && !options.recordFile.contains(QLatin1String(boardPlaceholder)))
        errors << QStringLiteral("--record needs %1 in its name with several boards").arg(QLatin1String(boardPlaceholder));
    // Tests isSet() and not the text, so that an empty file name is an error instead of passing
    // for no recording.
    if (parser.isSet(QStringLiteral("record"))
        && !options.recordFile.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        errors << QStringLiteral("--record needs a file name ending in .csv");
    if (parser.isSet(QStringLiteral("run")) && !options.runFile.endsWith(QLatin1String(".scpi"), Qt::CaseInsensitive))
        errors << QStringLiteral("--run needs a recipe file ending in .scpi");
    // A blank value would look the same as an option not given once it is trimmed, so it is
    // reported here.
    for (const char *name : {"mqtt", "mqtt-prefix", "station", "metrics"}) {
        if (parser.isSet(QLatin1String(name)) && parser.value(QLatin1String(name)).trimmed().isEmpty())
            errors << QStringLiteral("--%1 needs a value").arg(QLatin1String(name));
    }
    if (!parser.positionalArguments().isEmpty())
        errors << QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst());
    // Stays empty when nothing was wrong, which is how callers recognise success.
    options.error = errors.join(QStringLiteral("; "));
    return options;
}

QString AutomationOptions::helpText()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Ostrel Lumatic: control panel for Ostrel laser-diode driver boards.\n"
                       "lumatic [-d]: the panel with its window.\n"
                       "lumatic --headless [options]: the same session without a window; the command "
                       "server runs, errors go to stderr, SIGINT, SIGTERM or SIGHUP stop it."));
    parser.addOptions(optionList());
    return parser.helpText();
}

bool headlessRequested(int argc, char **argv)
{
    // Starts at 1 to pass over the program's name. Only the exact spelling counts, and the
    // arguments are left untouched for the application object made later.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            return true;
    }
    return false;
}

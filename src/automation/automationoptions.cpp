/*
 * Reads the command line for both ways of running the program. A raw scan of argv decides early
 * whether a window is wanted; the full parse then fills one options object and gathers complaints
 * as text instead of stopping. Parsing and the help text draw on the same option table, so an
 * option added there is accepted and documented together, but it has no effect until parse() also
 * reads it.
 */
#include "automation/automationoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstring>

namespace {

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
        {QStringLiteral("port"), QStringLiteral("Headless: serial port of the board (remembered like the Port menu's "
                                                "choice)."),
         QStringLiteral("name")},
        {QStringLiteral("baud"), QStringLiteral("Headless: baud rate (remembered like the Port menu's choice)."),
         QStringLiteral("rate")},
        {QStringLiteral("model"), QStringLiteral("Headless: model of a board that does not tell it (name or ID)."),
         QStringLiteral("name")},
        {QStringLiteral("record"), QStringLiteral("Headless: record the values to this CSV file."),
         QStringLiteral("file.csv")},
        {QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")},
        {QStringLiteral("version"), QStringLiteral("Show the version and exit.")},
    };
}

} // namespace

AutomationOptions AutomationOptions::parse(const QStringList &arguments)
{
    AutomationOptions options;
    QCommandLineParser parser;
    parser.addOptions(optionList());
    // Unlike process(), parse() neither prints nor exits on a bad option; it returns false, and
    // the options it did recognise can still be read below.
    const bool parsed = parser.parse(arguments);
    options.headless = parser.isSet(QStringLiteral("headless"));
    options.help = parser.isSet(QStringLiteral("help"));
    options.debug = parser.isSet(QStringLiteral("debug"));
    // When an option is given more than once, value() returns the last one; when it is absent, the
    // result is empty.
    options.address = parser.value(QStringLiteral("scpi-address")).trimmed();
    options.serialPort = parser.value(QStringLiteral("port"));
    options.model = parser.value(QStringLiteral("model")).trimmed();
    options.recordFile = parser.value(QStringLiteral("record"));
    // Giving an address or a port is enough to ask for the server, so "--scpi-port 5030" works
    // without "--scpi".
    options.server = parser.isSet(QStringLiteral("scpi")) || parser.isSet(QStringLiteral("scpi-address"))
                     || parser.isSet(QStringLiteral("scpi-port"));

    QStringList errors;
    if (!parsed)
        errors << parser.errorText();
    if (parser.isSet(QStringLiteral("scpi-port"))) {
        bool ok = false;
        const uint port = parser.value(QStringLiteral("scpi-port")).toUInt(&ok);
        // 70000 converts but is out of range, and "abc" does not convert; either way options.port
        // keeps its initial value and an error is noted. 0 is accepted and means any free port.
        if (ok && port <= 65535)
            options.port = static_cast<int>(port);
        else
            errors << QStringLiteral("--scpi-port needs a number from 0 to 65535");
    }
    if (parser.isSet(QStringLiteral("baud"))) {
        bool ok = false;
        options.baudRate = parser.value(QStringLiteral("baud")).toUInt(&ok);
        // A failed conversion also stores 0 in baudRate, so the rate is usable only when no error
        // was reported. An explicit 0 is refused as well.
        if (!ok || options.baudRate == 0)
            errors << QStringLiteral("--baud needs a baud rate such as 115200");
    }
    // Trimming serves only this test for a blank name; serialPort itself keeps the text as it was
    // typed.
    if (parser.isSet(QStringLiteral("port")) && options.serialPort.trimmed().isEmpty())
        errors << QStringLiteral("--port needs a serial port name");
    // The ending is compared without regard to case, so "run.CSV" passes. An empty name fails this
    // test too.
    if (parser.isSet(QStringLiteral("record"))
        && !options.recordFile.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        errors << QStringLiteral("--record needs a file name ending in .csv");
    // No option takes loose words, so a forgotten option name, as in "--headless COM3", is
    // reported here. Only the first such word is named.
    if (!parser.positionalArguments().isEmpty())
        errors << QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst());
    // All complaints go into one string, so a single run shows every mistake; it stays empty when
    // nothing was wrong.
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
    // The usage line takes the program's name from the application object, so one must exist by
    // now; printInformation() creates it before calling here.
    return parser.helpText();
}

bool headlessRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // Works on the raw arguments because the answer decides which kind of application object
        // is made. Only the exact word counts: "--headless=1" does not match.
        if (std::strcmp(argv[i], "--headless") == 0)
            return true;
    }
    return false;
}

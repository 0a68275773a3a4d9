/*
 * Checks how command-line arguments become automation options, and how stored settings and
 * built-in defaults fill in what the command line leaves open. The data-driven checks come in
 * pairs: a method ending in _data supplies rows, and its namesake fetches the columns by name,
 * parses and compares. Bad input is expected as text in an error field beside whatever was read,
 * so rows that fail still state the other values. The settings store is the state the tests share;
 * it is emptied ahead of each row, and a test that needs stored values writes them before it asks
 * for the result.
 */
#include "automation/automationoptions.h"
#include "automation/automationsettings.h"
#include "settings/appsettings.h"

#include <QtTest>

// Test columns carry their values through Qt's meta-type system, so the board list has to be
// declared to it, at namespace scope and ahead of the first addColumn that names it.
Q_DECLARE_METATYPE(QList<AutomationOptions::Board>)

class tst_AutomationOptions : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so an address
    // stored for one endpoint row cannot turn up in the next.
    void init()
    {
        AppSettings settings;
        settings.store().clear();
    }

    // Each row streams its values in the order of the columns, with matching types; this is why
    // the baud rate is written 0u for a uint column.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("headless");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("serialPort");
        QTest::addColumn<uint>("baud");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("failed");

        // With no options, -1 stands for "no port given" and 0 for "no baud rate given". Port 0 is
        // a real choice, so it could not serve as the mark for a missing port.
        QTest::newRow("window, nothing") << QStringList{QStringLiteral("lumatic")} << false << false << QStringLiteral("") << -1 << "" << 0u << ""
                                         << "" << false;
        // -d is accepted and alters none of the compared fields. --scpi turns the server on but
        // leaves address and port open, for the settings to decide.
        QTest::newRow("window with the server")
            << QStringList{QStringLiteral("lumatic"), QStringLiteral("-d"), QStringLiteral("--scpi")} << false << true << QStringLiteral("") << -1 << "" << 0u << "" << "" << false;
        // The server comes on without --scpi, and without --headless too.
        QTest::newRow("a port implies the server")
            << QStringList{QStringLiteral("lumatic"), QStringLiteral("--scpi-port"), QStringLiteral("5026")} << false << true << QStringLiteral("") << 5026 << "" << 0u << "" << ""
            << false;
        // --scpi is not among these arguments either, yet the server is on. A port of 0 must come
        // through as 0 and not as the -1 of a missing option.
        QTest::newRow("headless in full")
            << QStringList{QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("--baud"), QStringLiteral("57600"), QStringLiteral("--model"),
                           QStringLiteral("LDD-700 OEM"), QStringLiteral("--record"), QStringLiteral("run.csv"), QStringLiteral("--scpi-address"), QStringLiteral("0.0.0.0"), QStringLiteral("--scpi-port"), QStringLiteral("0")}
            << true << true << "0.0.0.0" << 0 << "/dev/ttyUSB0" << 57600u << "LDD-700 OEM" << "run.csv" << false;
        // A failed parse keeps what it had read: headless stays true although -x is refused.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("-x")} << true << false << QStringLiteral("") << -1
                                        << "" << 0u << "" << "" << true;
        QTest::newRow("stray argument") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("file.msf")} << true << false << QStringLiteral("")
                                        << -1 << "" << 0u << "" << "" << true;
        // 70000 is above 65535, the largest TCP port. The value is dropped and the port stays -1,
        // but the option has still switched the server on.
        QTest::newRow("port out of range") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("70000")} << true
                                           << true << "" << -1 << "" << 0u << "" << "" << true;
        QTest::newRow("baud no number") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("--baud"), QStringLiteral("fast")} << true << false
                                        << "" << -1 << "" << 0u << "" << "" << true;
        // The refused file name stays in the options, unlike the refused port and baud rate above,
        // which keep their "not given" values.
        QTest::newRow("record no csv") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("--record"), QStringLiteral("run.txt")} << true
                                       << false << "" << -1 << "" << 0u << "" << "run.txt" << true;
        // --port stands last with nothing after it, so no board is listed and the serial port
        // compares as empty.
        QTest::newRow("value missing") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("--port")} << true << false << QStringLiteral("")
                                       << -1 << "" << 0u << "" << "" << true;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, headless);
        QFETCH(bool, server);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, serialPort);
        QFETCH(uint, baud);
        QFETCH(QString, model);
        QFETCH(QString, record);
        QFETCH(bool, failed);
        const AutomationOptions options = AutomationOptions::parse(arguments);
        QCOMPARE(options.headless, headless);
        QCOMPARE(options.server, server);
        QCOMPARE(options.address, address);
        QCOMPARE(options.port, port);
        // The emptiness check comes first because constFirst needs an element. The null QString
        // used for "no board" equals the empty text of the rows, as Qt compares the two as the
        // same.
        QCOMPARE(options.boards.isEmpty() ? QString() : options.boards.constFirst().device, serialPort);
        QCOMPARE(options.baudRate, baud);
        QCOMPARE(options.model, model);
        QCOMPARE(options.recordFile, record);
        // Here it matters just whether there is an error; boards() looks at the wording.
        QCOMPARE(!options.error.isEmpty(), failed);
    }

    // --port DEVICE or NAME=DEVICE, repeated for several boards; names and
    // devices unique, names that can stand in a file name and a log line.
    void boards_data()
    {
        using Board = AutomationOptions::Board;
        using Boards = QList<Board>;
        // The rows hold the arguments after "--headless". The error column is a fragment the
        // message must contain, and an empty one demands that there is no error.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Boards>("boards");
        QTest::addColumn<QString>("error");
        QTest::newRow("none") << QStringList{} << Boards{} << "";
        // Without NAME= the board takes the last part of the device path as its name: /dev/ttyUSB0
        // becomes ttyUSB0.
        QTest::newRow("one, named by its file")
            << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB0")}
            << Boards{{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0")}} << "";
        // All three forms in one call, with the order of the arguments kept in the list. ttyACM3
        // has no folder, so name and device are the same text.
        QTest::newRow("several, one named")
            << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("--port"),
                           QStringLiteral("left=/dev/serial/by-id/usb-FTDI_A5-if00-port0"), QStringLiteral("--port"),
                           QStringLiteral("ttyACM3")}
            << Boards{{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0")},
                      {QStringLiteral("left"), QStringLiteral("/dev/serial/by-id/usb-FTDI_A5-if00-port0")},
                      {QStringLiteral("ttyACM3"), QStringLiteral("ttyACM3")}}
            << "";
        // An "=" that follows a slash does not split the argument, so the device stays whole. The
        // name taken from its last part is then a=b, and that is what gets refused.
        QTest::newRow("'=' inside a path is the device's")
            << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/by-x/a=b")}
            << Boards{{QStringLiteral("a=b"), QStringLiteral("/dev/by-x/a=b")}} << "cannot name a board";
        // The names differ in letter case alone and still clash. On a file system that ignores
        // case, record files named after them would be one file. The message quotes the later
        // spelling, A.
        QTest::newRow("same name twice, letter case aside")
            << QStringList{QStringLiteral("--port"), QStringLiteral("a=/dev/ttyUSB0"), QStringLiteral("--port"),
                           QStringLiteral("A=/dev/ttyUSB1")}
            << Boards{{QStringLiteral("a"), QStringLiteral("/dev/ttyUSB0")},
                      {QStringLiteral("A"), QStringLiteral("/dev/ttyUSB1")}}
            << "two boards named A";
        // The names ttyUSB0 and b do not clash, so this row fails through the comparison of the
        // devices.
        QTest::newRow("same device twice")
            << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("--port"),
                           QStringLiteral("b=/dev/ttyUSB0")}
            << Boards{{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0")},
                      {QStringLiteral("b"), QStringLiteral("/dev/ttyUSB0")}}
            << "/dev/ttyUSB0 given twice";
        // As a part of a record path, ".." would mean the parent folder.
        QTest::newRow("a name that climbs out of a folder")
            << QStringList{QStringLiteral("--port"), QStringLiteral("..=/dev/ttyUSB0")}
            << Boards{{QStringLiteral(".."), QStringLiteral("/dev/ttyUSB0")}} << "cannot name a board";
        // The board is listed with its name and an empty device, so the size check in boards()
        // expects one entry here too.
        QTest::newRow("no device after the name")
            << QStringList{QStringLiteral("--port"), QStringLiteral("a=")}
            << Boards{{QStringLiteral("a"), QString()}} << "needs a serial port name";
        // Two boards cannot share run.csv. The next row passes because {board} gives each its own
        // file, such as run-ttyUSB0.csv.
        QTest::newRow("several, one record file for all")
            << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("--port"),
                           QStringLiteral("/dev/ttyUSB1"), QStringLiteral("--record"), QStringLiteral("run.csv")}
            << Boards{{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0")},
                      {QStringLiteral("ttyUSB1"), QStringLiteral("/dev/ttyUSB1")}}
            << "--record needs {board}";
        QTest::newRow("several, a record file each")
            << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("--port"),
                           QStringLiteral("/dev/ttyUSB1"), QStringLiteral("--record"), QStringLiteral("run-{board}.csv")}
            << Boards{{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0")},
                      {QStringLiteral("ttyUSB1"), QStringLiteral("/dev/ttyUSB1")}}
            << "";
    }
    void boards()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<AutomationOptions::Board>, boards);
        QFETCH(QString, error);
        // The program name has to come first: parse passes over it, whereas a plain word later on,
        // like file.msf above, is a stray argument.
        const AutomationOptions options =
            AutomationOptions::parse(QStringList{QStringLiteral("lumatic"), QStringLiteral("--headless")} + arguments);
        // A failed QCOMPARE leaves the test function, so the loop below runs with equal sizes and
        // at(i) stays in range. Rows with an error are compared as well, since refused boards
        // remain listed.
        QCOMPARE(options.boards.size(), boards.size());
        for (int i = 0; i < boards.size(); ++i) {
            QCOMPARE(options.boards.at(i).name, boards.at(i).name);
            QCOMPARE(options.boards.at(i).device, boards.at(i).device);
        }
        if (error.isEmpty())
            QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
        else
            QVERIFY2(options.error.contains(error), qPrintable(options.error));
    }

    // Both places of {board} are filled in, the one in the folder and the one in the file name.
    // The name is the argument of recordFileFor; no --port is needed for it.
    void recordFileForEachBoard()
    {
        const AutomationOptions options = AutomationOptions::parse(
            {QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("--record"),
             QStringLiteral("logs-{board}/{board}.csv")});
        QCOMPARE(options.recordFileFor(QStringLiteral("left")), QStringLiteral("logs-left/left.csv"));
    }

    void helpNamesEveryOption()
    {
        // The list is kept by hand, so a new option is checked once it has been added here. On a
        // failure the message is the name of the option that was not found.
        const QString help = AutomationOptions::helpText();
        for (const char *option : {"--headless", "--debug", "--scpi", "--scpi-address", "--scpi-port", "--port",
                                   "--baud", "--model", "--record", "--run", "--mqtt", "--mqtt-prefix",
                                   "--station", "--metrics", "--help"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

    // --run takes a recipe, by its extension as --record takes a CSV file.
    void runTakesARecipe_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("recipe") << "burn-in.scpi" << "";
        // The extension is compared without regard to letter case, and the file name is kept as
        // typed.
        QTest::newRow("in capitals") << "BURN-IN.SCPI" << "";
        QTest::newRow("another file") << "burn-in.txt" << "--run needs a recipe file ending in .scpi";
    }
    void runTakesARecipe()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        const AutomationOptions options = AutomationOptions::parse(
            {QStringLiteral("lumatic"), QStringLiteral("--headless"), QStringLiteral("--run"), file});
        // A file that is refused stays in runFile, as it does with --record.
        QCOMPARE(options.runFile, file);
        QCOMPARE(options.error, error);
    }

    // Loopback and 5025 unless the operator sets another address or port;
    // the command line before the settings.
    void endpoint_data()
    {
        // An invalid QVariant means that nothing is stored, which differs from storing an empty
        // text.
        QTest::addColumn<QVariant>("storedAddress");
        QTest::addColumn<QVariant>("storedPort");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("failed");
        QTest::newRow("defaults") << QVariant() << QVariant() << QStringList{QStringLiteral("lumatic")} << QStringLiteral("127.0.0.1") << 5025 << false;
        QTest::newRow("settings") << QVariant(QStringLiteral("0.0.0.0")) << QVariant(6000) << QStringList{QStringLiteral("lumatic")} << QStringLiteral("0.0.0.0")
                                  << 6000 << false;
        // Port 0 on the command line counts as given, since a missing one is -1; it therefore wins
        // over the stored 6000.
        QTest::newRow("options over settings")
            << QVariant(QStringLiteral("0.0.0.0")) << QVariant(6000)
            << QStringList{QStringLiteral("lumatic"), QStringLiteral("--scpi-address"), QStringLiteral("::1"), QStringLiteral("--scpi-port"), QStringLiteral("0")} << QStringLiteral("::1") << 0 << false;
        QTest::newRow("localhost") << QVariant(QStringLiteral("localhost")) << QVariant() << QStringList{QStringLiteral("lumatic")} << QStringLiteral("127.0.0.1")
                                   << 5025 << false;
        // An address of blanks counts as not set: the default applies and no error is raised.
        QTest::newRow("empty address") << QVariant(QStringLiteral("  ")) << QVariant() << QStringList{QStringLiteral("lumatic")} << QStringLiteral("127.0.0.1") << 5025
                                       << false;
        // A host name is refused, with localhost above as the accepted exception. In failing rows
        // the address and port are placeholders, as endpoint() returns before it compares them.
        QTest::newRow("host name") << QVariant(QStringLiteral("lab-pc")) << QVariant() << QStringList{QStringLiteral("lumatic")} << QStringLiteral("") << 0 << true;
        QTest::newRow("stored port no number") << QVariant() << QVariant(QStringLiteral("http")) << QStringList{QStringLiteral("lumatic")}
                                               << QStringLiteral("127.0.0.1") << 0 << true;
        // 65536 is one more than the largest port; cut to 16 bits it would pass for port 0.
        QTest::newRow("stored port too big") << QVariant() << QVariant(65536) << QStringList{QStringLiteral("lumatic")} << QStringLiteral("127.0.0.1")
                                             << 0 << true;
    }
    void endpoint()
    {
        QFETCH(QVariant, storedAddress);
        QFETCH(QVariant, storedPort);
        QFETCH(QStringList, arguments);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(bool, failed);
        AppSettings settings;
        // The values must be in the store before endpoint is called below, and an invalid one is
        // not written at all, so the key stays absent.
        if (storedAddress.isValid())
            settings.store().setValue(QLatin1String(AutomationSettings::addressKey), storedAddress);
        if (storedPort.isValid())
            settings.store().setValue(QLatin1String(AutomationSettings::portKey), storedPort);
        const AutomationSettings::Endpoint endpoint =
            AutomationSettings::endpoint(&settings, AutomationOptions::parse(arguments));
        QCOMPARE(!endpoint.error.isEmpty(), failed);
        if (failed)
            return;
        // Comparing QHostAddress objects compares the addresses themselves, not their spelling.
        QCOMPARE(endpoint.address, QHostAddress(address));
        QCOMPARE(int(endpoint.port), port);
    }

    // A minute by default; whole seconds from 1 to a day, anything else is
    // said and the default applies.
    void idleTimeout_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("said");
        QTest::newRow("default") << QVariant() << 60 << false;
        QTest::newRow("ten seconds") << QVariant(10) << 10 << false;
        QTest::newRow("as text, with blanks") << QVariant(QStringLiteral(" 300 ")) << 300 << false;
        // A day is 24 x 60 x 60 = 86400 seconds and still allowed; the row with 86401 marks the
        // first value beyond it.
        QTest::newRow("a day") << QVariant(86400) << 86400 << false;
        QTest::newRow("zero") << QVariant(0) << 60 << true;
        QTest::newRow("more than a day") << QVariant(86401) << 60 << true;
        QTest::newRow("negative") << QVariant(-5) << 60 << true;
        // Units are not read: "1m" is no number, so the default of 60 applies because of the
        // fallback and not because of the "1m".
        QTest::newRow("no number") << QVariant(QStringLiteral("1m")) << 60 << true;
    }
    void idleTimeout()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, seconds);
        QFETCH(bool, said);
        AppSettings settings;
        if (stored.isValid())
            settings.store().setValue(QLatin1String(AutomationSettings::idleTimeoutKey), stored);
        const AutomationSettings::IdleTimeout idle = AutomationSettings::idleTimeout(&settings);
        QCOMPARE(int(idle.timeout.count()), seconds);
        QCOMPARE(!idle.error.isEmpty(), said);
        // The message has to quote the stored value, for example "-5" or "1m", so that the
        // operator can find the entry.
        if (said)
            QVERIFY2(idle.error.contains(stored.toString()), qPrintable(idle.error));
    }

    void serverOffByDefault()
    {
        AppSettings settings;
        QVERIFY(!AutomationSettings::commandServerEnabled(&settings));
        AutomationSettings::setCommandServerEnabled(&settings, true);
        // The key is spelled out here, so renaming it makes this test fail; a renamed key would no
        // longer find a choice stored earlier.
        QCOMPARE(settings.store().value(QStringLiteral("automation/commandServer")).toBool(), true);
    }
};

// Runs with a QCoreApplication and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(tst_AutomationOptions)
#include "tst_automationoptions.moc"

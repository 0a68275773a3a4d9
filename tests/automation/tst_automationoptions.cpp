#include "app/entry.h"
#include "automation/automationoptions.h"
#include "automation/automationsettings.h"
#include "settings/appsettings.h"

#include <QtTest>

class tst_AutomationOptions : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        AppSettings settings;
        settings.store().clear();
    }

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

        QTest::newRow("window, nothing") << QStringList{"lumatic"} << false << false << "" << -1 << "" << 0u << ""
                                         << "" << false;
        QTest::newRow("window with the server")
            << QStringList{"lumatic", "-d", "--scpi"} << false << true << "" << -1 << "" << 0u << "" << "" << false;
        QTest::newRow("a port implies the server")
            << QStringList{"lumatic", "--scpi-port", "5026"} << false << true << "" << 5026 << "" << 0u << "" << ""
            << false;
        QTest::newRow("headless in full")
            << QStringList{"lumatic", "--headless", "--port", "/dev/ttyUSB0", "--baud", "57600", "--model",
                           "LDD-700 OEM", "--record", "run.csv", "--scpi-address", "0.0.0.0", "--scpi-port", "0"}
            << true << true << "0.0.0.0" << 0 << "/dev/ttyUSB0" << 57600u << "LDD-700 OEM" << "run.csv" << false;
        QTest::newRow("unknown option") << QStringList{"lumatic", "--headless", "-x"} << true << false << "" << -1
                                        << "" << 0u << "" << "" << true;
        QTest::newRow("stray argument") << QStringList{"lumatic", "--headless", "file.msf"} << true << false << ""
                                        << -1 << "" << 0u << "" << "" << true;
        QTest::newRow("port out of range") << QStringList{"lumatic", "--headless", "--scpi-port", "70000"} << true
                                           << true << "" << -1 << "" << 0u << "" << "" << true;
        QTest::newRow("baud no number") << QStringList{"lumatic", "--headless", "--baud", "fast"} << true << false
                                        << "" << -1 << "" << 0u << "" << "" << true;
        QTest::newRow("record no csv") << QStringList{"lumatic", "--headless", "--record", "run.txt"} << true
                                       << false << "" << -1 << "" << 0u << "" << "run.txt" << true;
        QTest::newRow("value missing") << QStringList{"lumatic", "--headless", "--port"} << true << false << ""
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
        QCOMPARE(options.serialPort, serialPort);
        QCOMPARE(options.baudRate, baud);
        QCOMPARE(options.model, model);
        QCOMPARE(options.recordFile, record);
        QCOMPARE(!options.error.isEmpty(), failed);
    }

    // The window's own reading of -d is not disturbed by the new options.
    void debugStillReadAsBefore_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("debug");
        QTest::newRow("port value then -d") << QStringList{"lumatic", "--scpi-port", "-d"} << true;
        QTest::newRow("server and debug") << QStringList{"lumatic", "--scpi", "--debug"} << true;
        QTest::newRow("help is just unknown") << QStringList{"lumatic", "--help"} << false;
    }
    void debugStillReadAsBefore()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, debug);
        QCOMPARE(debugOptionGiven(arguments), debug);
    }

    void helpNamesEveryOption()
    {
        const QString help = AutomationOptions::helpText();
        for (const char *option : {"--headless", "--debug", "--scpi", "--scpi-address", "--scpi-port", "--port",
                                   "--baud", "--model", "--record", "--help"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

    // Loopback and 5025 unless the operator sets another address or port;
    // the command line before the settings.
    void endpoint_data()
    {
        QTest::addColumn<QVariant>("storedAddress");
        QTest::addColumn<QVariant>("storedPort");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("failed");
        QTest::newRow("defaults") << QVariant() << QVariant() << QStringList{"lumatic"} << "127.0.0.1" << 5025 << false;
        QTest::newRow("settings") << QVariant("0.0.0.0") << QVariant(6000) << QStringList{"lumatic"} << "0.0.0.0"
                                  << 6000 << false;
        QTest::newRow("options over settings")
            << QVariant("0.0.0.0") << QVariant(6000)
            << QStringList{"lumatic", "--scpi-address", "::1", "--scpi-port", "0"} << "::1" << 0 << false;
        QTest::newRow("localhost") << QVariant("localhost") << QVariant() << QStringList{"lumatic"} << "127.0.0.1"
                                   << 5025 << false;
        QTest::newRow("empty address") << QVariant("  ") << QVariant() << QStringList{"lumatic"} << "127.0.0.1" << 5025
                                       << false;
        QTest::newRow("host name") << QVariant("lab-pc") << QVariant() << QStringList{"lumatic"} << "" << 0 << true;
        QTest::newRow("stored port no number") << QVariant() << QVariant("http") << QStringList{"lumatic"}
                                               << "127.0.0.1" << 0 << true;
        QTest::newRow("stored port too big") << QVariant() << QVariant(65536) << QStringList{"lumatic"} << "127.0.0.1"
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
        if (storedAddress.isValid())
            settings.store().setValue(QLatin1String(AutomationSettings::addressKey), storedAddress);
        if (storedPort.isValid())
            settings.store().setValue(QLatin1String(AutomationSettings::portKey), storedPort);
        const AutomationSettings::Endpoint endpoint =
            AutomationSettings::endpoint(&settings, AutomationOptions::parse(arguments));
        QCOMPARE(!endpoint.error.isEmpty(), failed);
        if (failed)
            return;
        QCOMPARE(endpoint.address, QHostAddress(address));
        QCOMPARE(int(endpoint.port), port);
    }

    void serverOffByDefault()
    {
        AppSettings settings;
        QVERIFY(!AutomationSettings::commandServerEnabled(&settings));
        AutomationSettings::setCommandServerEnabled(&settings, true);
        QCOMPARE(settings.store().value(QStringLiteral("automation/commandServer")).toBool(), true);
    }
};

QTEST_GUILESS_MAIN(tst_AutomationOptions)
#include "tst_automationoptions.moc"

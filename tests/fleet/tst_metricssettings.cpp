/*
 * Checks how the text that says where to serve the metrics becomes an endpoint, and which text
 * counts. parse() takes one text and gives an address and port, or an error; endpoint() chooses
 * between the command line's text and the stored one. The outcomes to keep apart are enabled,
 * switched off without an error, and refused with one.
 */
#include "fleet/metricssettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_MetricsSettings : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("port alone: this machine only") << QStringLiteral("9105") << true << QStringLiteral("127.0.0.1") << 9105;
        QTest::newRow("colon and port") << QStringLiteral(":9105") << true << QStringLiteral("127.0.0.1") << 9105;
        QTest::newRow("localhost") << QStringLiteral("localhost:9105") << true << QStringLiteral("127.0.0.1") << 9105;
        QTest::newRow("every interface, when asked") << QStringLiteral("0.0.0.0:9105") << true << QStringLiteral("0.0.0.0") << 9105;
        QTest::newRow("one interface") << QStringLiteral(" 192.168.1.20:9105 ") << true << QStringLiteral("192.168.1.20") << 9105;
        QTest::newRow("IPv6") << QStringLiteral("[::1]:9105") << true << QStringLiteral("::1") << 9105;
        // Port 0 is valid and enabled, so the flag says whether to listen, not the port.
        QTest::newRow("any free port") << QStringLiteral("127.0.0.1:0") << true << QStringLiteral("127.0.0.1") << 0;
        // "::1:9105" is itself a complete IPv6 address, so the brackets are needed to show where
        // the port begins.
        QTest::newRow("IPv6 without brackets") << QStringLiteral("::1:9105") << false << QString() << 0;
        // Names other than localhost are refused; an address has to be written in numbers.
        QTest::newRow("host name") << QStringLiteral("rackpc:9105") << false << QString() << 0;
        QTest::newRow("no port") << QStringLiteral("127.0.0.1:") << false << QString() << 0;
        QTest::newRow("address alone") << QStringLiteral("127.0.0.1") << false << QString() << 0;
        // One above 65535, the highest port. Cut down to 16 bits it would become 0, which asks for
        // any free port.
        QTest::newRow("port too big") << QStringLiteral("65536") << false << QString() << 0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(QString, address);
        QFETCH(int, port);
        const MetricsSettings::Endpoint endpoint = MetricsSettings::parse(text);
        QCOMPARE(endpoint.enabled, enabled);
        // A text is either enabled or has an error, so a refusal always says something.
        QCOMPARE(endpoint.error.isEmpty(), enabled);
        // The address and port in the refused rows are fillers and are not compared.
        if (!enabled)
            return;
        QCOMPARE(endpoint.address, QHostAddress(address));
        QCOMPARE(int(endpoint.port), port);
    }

    // The command line wins over the setting; with neither, nothing listens.
    void optionOverSetting()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("lumatic.conf")), QSettings::IniFormat);
        // An empty option counts as not given. With nothing stored either, the metrics are off,
        // and that is no error.
        QCOMPARE(MetricsSettings::endpoint(store, QString()).enabled, false);
        QCOMPARE(MetricsSettings::endpoint(store, QString()).error, QString());

        store.setValue(QLatin1String(MetricsSettings::addressKey), QStringLiteral("9200"));
        MetricsSettings::Endpoint endpoint = MetricsSettings::endpoint(store, QString());
        QVERIFY(endpoint.enabled);
        QCOMPARE(endpoint.address, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(endpoint.port, quint16(9200));

        // 9200 is still stored, so this shows the option replacing both the address and the port.
        endpoint = MetricsSettings::endpoint(store, QStringLiteral("0.0.0.0:9300"));
        QCOMPARE(endpoint.address, QHostAddress(QHostAddress::AnyIPv4));
        QCOMPARE(endpoint.port, quint16(9300));

        // A stored text that cannot be read switches the endpoint off, and the error quotes it so
        // that the user can find it.
        store.setValue(QLatin1String(MetricsSettings::addressKey), QStringLiteral("nowhere"));
        endpoint = MetricsSettings::endpoint(store, QString());
        QVERIFY(!endpoint.enabled);
        QVERIFY2(endpoint.error.contains(QLatin1String("nowhere")), qPrintable(endpoint.error));
    }
};

QTEST_GUILESS_MAIN(tst_MetricsSettings)
#include "tst_metricssettings.moc"

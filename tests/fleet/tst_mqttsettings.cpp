/*
 * Checks how MQTT connection options are parsed, judged, stored and warned about, by calling the
 * static functions of MqttSettings and comparing what comes back. Where a slot has a partner
 * ending in _data, Qt Test runs it once per row of that table, and QFETCH picks the row's columns
 * by name and type. Each test builds its own MqttOptions, and its own INI file in a temporary
 * directory where it needs one, so no state passes from one test to the next and their order does
 * not matter.
 */
#include "fleet/mqttsettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_MqttSettings : public QObject
{
    Q_OBJECT
private slots:
    // Rows that must fail carry an empty host and -1 as fillers: parseBroker() returns before it
    // looks at those two columns.
    void parseBroker_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // -1: left alone
        QTest::newRow("name") << QStringLiteral("broker.line3") << true << QStringLiteral("broker.line3") << -1;
        QTest::newRow("name and port") << QStringLiteral("broker:1884") << true << QStringLiteral("broker") << 1884;
        QTest::newRow("address and port") << QStringLiteral(" 10.0.0.5:8883 ") << true << QStringLiteral("10.0.0.5") << 8883;
        // The brackets mark where the address ends, so the last colon can only belong to the port;
        // they are not part of the host handed back.
        QTest::newRow("IPv6 in brackets") << QStringLiteral("[::1]:1883") << true << QStringLiteral("::1") << 1883;
        QTest::newRow("IPv6 in brackets, no port") << QStringLiteral("[fe80::1]") << true << QStringLiteral("fe80::1") << -1;
        // Without brackets the colons of the address cannot be told from the one before a port, so
        // the text is refused rather than guessed at.
        QTest::newRow("IPv6 without brackets") << QStringLiteral("::1") << false << QString() << -1;
        QTest::newRow("no host") << QStringLiteral(":1883") << false << QString() << -1;
        QTest::newRow("empty") << QString() << false << QString() << -1;
        QTest::newRow("port empty") << QStringLiteral("broker:") << false << QString() << -1;
        QTest::newRow("port zero") << QStringLiteral("broker:0") << false << QString() << -1;
        // One past the largest port. Forced into a quint16, 65536 would wrap to 0, so the range
        // has to be checked before narrowing.
        QTest::newRow("port too big") << QStringLiteral("broker:65536") << false << QString() << -1;
        QTest::newRow("port no number") << QStringLiteral("broker:mqtt") << false << QString() << -1;
        // Brackets are for IPv6 addresses alone; a name inside them is an error even though the
        // port is good.
        QTest::newRow("brackets around a name") << QStringLiteral("[broker]:1883") << false << QString() << -1;
    }
    void parseBroker()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, host);
        QFETCH(int, port);
        // Start values that no row expects, so an output left alone can be told from one that was
        // written.
        QString parsedHost = QStringLiteral("unchanged");
        quint16 parsedPort = 4242;
        QString error;
        QCOMPARE(MqttSettings::parseBroker(text, &parsedHost, &parsedPort, &error), ok);
        if (!ok) {
            // A refusal has to come with a text for the user and must leave the caller's host as
            // it was.
            QVERIFY(!error.isEmpty());
            QCOMPARE(parsedHost, QStringLiteral("unchanged"));
            return;
        }
        QCOMPARE(parsedHost, host);
        // Compared as int because QCOMPARE wants the same type on both sides. For "broker.line3"
        // the column holds -1, so the port must still be 4242.
        QCOMPARE(int(parsedPort), port < 0 ? 4242 : port);
    }

    void ports()
    {
        // One object is changed step by step, so the order counts: without a port of its own it
        // follows tls (1883, then 8883), and the explicit 1884 wins while tls is still on.
        MqttOptions options;
        QCOMPARE(options.brokerPort(), quint16(1883));
        options.tls = true;
        QCOMPARE(options.brokerPort(), quint16(8883));
        options.port = 1884;
        QCOMPARE(options.brokerPort(), quint16(1884));
    }

    void problems_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<bool>("sound");
        QTest::newRow("sound") << QStringLiteral("broker") << QStringLiteral("lumatic") << false << QString() << true;
        QTest::newRow("TLS with a CA file") << QStringLiteral("broker") << QStringLiteral("lumatic") << true << QStringLiteral("ca.pem") << true;
        QTest::newRow("no host") << QString() << QStringLiteral("lumatic") << false << QString() << false;
        // '+' is a wildcard for subscribers and may not stand in a topic that is published to, so
        // a prefix holding it is a problem.
        QTest::newRow("wildcard prefix") << QStringLiteral("broker") << QStringLiteral("plant/+") << false << QString() << false;
        QTest::newRow("CA file without TLS") << QStringLiteral("broker") << QStringLiteral("lumatic") << false << QStringLiteral("ca.pem") << false;
    }
    void problems()
    {
        QFETCH(QString, host);
        QFETCH(QString, prefix);
        QFETCH(bool, tls);
        QFETCH(QString, caFile);
        QFETCH(bool, sound);
        MqttOptions options;
        options.host = host;
        options.prefix = prefix;
        options.tls = tls;
        options.caFile = caFile;
        // Only whether there is a problem text is compared, so its wording can change without
        // touching the table.
        QCOMPARE(MqttSettings::problem(options).isEmpty(), sound);
    }

    // The store round trip; a password written makes the file the owner's
    // alone, and the warnings never quote the password.
    void storeAndPassword()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fileName = dir.filePath(QStringLiteral("lumatic.conf"));
        {
            // The file exists beforehand and is readable by group and others, so the later check
            // shows that writing the password took those rights away, not that the file was
            // created private.
            QFile file(fileName);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther));
        }
        QSettings store(fileName, QSettings::IniFormat);
        // A store without any keys reads as an empty host.
        QCOMPARE(MqttSettings::read(store).options.host, QString());

        MqttOptions written;
        written.host = QStringLiteral("broker.line3");
        written.port = 1884;
        written.user = QStringLiteral("line3");
        written.password = QStringLiteral("s3cret-Pa55");
        written.tls = true;
        written.caFile = QStringLiteral("/etc/lumatic/ca.pem");
        MqttSettings::write(store, written);

        const MqttSettings::Read read = MqttSettings::read(store);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.options.host, written.host);
        QCOMPARE(read.options.port, written.port);
        QCOMPARE(read.options.user, written.user);
        QCOMPARE(read.options.password, written.password);
        QCOMPARE(read.options.tls, true);
        QCOMPARE(read.options.caFile, written.caFile);
        // The mask keeps just the read and write bits of group and others, which must all be
        // clear; the owner's bits are left out of the comparison.
        QCOMPARE(QFile::permissions(fileName) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                                 | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // With TLS on and the file private, neither the network nor the file gives cause for a
        // warning.
        QCOMPARE(MqttSettings::warnings(read.options, fileName), QStringList());

        // Made readable by others again, by hand: said, without the password.
        QVERIFY(QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        // The options are the same as before and only the file's mode differs, so the warning must
        // come from looking at the file itself.
        const QStringList warnings = MqttSettings::warnings(read.options, fileName);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(fileName), qPrintable(warnings.first()));
        QVERIFY(!warnings.first().contains(written.password));
    }

    void badPortSetting()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("lumatic.conf")), QSettings::IniFormat);
        // Set through the raw keys because the port in MqttOptions is a number and could not carry
        // a word into the store.
        store.setValue(QLatin1String(MqttSettings::hostKey), QStringLiteral("broker"));
        store.setValue(QLatin1String(MqttSettings::portKey), QStringLiteral("eighteen"));
        const MqttSettings::Read read = MqttSettings::read(store);
        // The error has to quote the stored text, so that the user can find the bad entry.
        QVERIFY2(read.error.contains(QLatin1String("eighteen")), qPrintable(read.error));
    }

    // A password that crosses the network in the clear is said; one to a
    // broker on this machine, or under TLS, is not.
    void passwordWithoutTls_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("warned");
        QTest::newRow("other host, plain") << QStringLiteral("10.0.0.5") << false << true;
        QTest::newRow("other host by name, plain") << QStringLiteral("broker.line3") << false << true;
        QTest::newRow("other host, TLS") << QStringLiteral("broker.line3") << true << false;
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << false << false;
        QTest::newRow("localhost") << QStringLiteral("localhost") << false << false;
        QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << false << false;
    }
    void passwordWithoutTls()
    {
        QFETCH(QString, host);
        QFETCH(bool, tls);
        QFETCH(bool, warned);
        MqttOptions options;
        options.host = host;
        options.tls = tls;
        options.user = QStringLiteral("line3");
        options.password = QStringLiteral("s3cret-Pa55");
        // No settings file is named here, so the count depends on the host, TLS and the password
        // alone.
        const QStringList warnings = MqttSettings::warnings(options, QString());
        QCOMPARE(warnings.size(), warned ? 1 : 0);
        for (const QString &warning : warnings)
            QVERIFY(!warning.contains(options.password));
        // With the password gone, even the plain rows to another host must give no warning: the
        // user name alone is not worth one.
        options.password.clear();
        QCOMPARE(MqttSettings::warnings(options, QString()), QStringList());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_MqttSettings)
#include "tst_mqttsettings.moc"

#include "app/entry.h"
#include "app/globals.h"

#include <QDir>
#include <QtTest>

class tst_Entry : public QObject
{
    Q_OBJECT
private slots:
    void versionAndTitle()
    {
        QCOMPARE(applicationVersionText(), QStringLiteral("1.0.5"));
        QCOMPARE(windowTitleText, QStringLiteral("Ostrel Lumatic v.1.0.5"));
    }

    void debugOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("debug");
        QTest::newRow("none") << QStringList{"lumatic"} << false;
        QTest::newRow("short") << QStringList{"lumatic", "-d"} << true;
        QTest::newRow("long") << QStringList{"lumatic", "--debug"} << true;
        QTest::newRow("unknown option only") << QStringList{"lumatic", "-x"} << false;
        QTest::newRow("unknown and debug") << QStringList{"lumatic", "-x", "--debug", "extra"} << true;
        QTest::newRow("positional") << QStringList{"lumatic", "file.msf", "more"} << false;
        QTest::newRow("debug with value-like extra") << QStringList{"lumatic", "--bogus=1", "-d"} << true;
    }
    void debugOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, debug);
        QCOMPARE(debugOptionGiven(arguments), debug);
    }

    void constants()
    {
        QCOMPARE(laserStateCode, QStringLiteral("0700"));
        QCOMPARE(tecStateCode, QStringLiteral("0A1A"));
        QCOMPARE(orderedCodeFirst, QStringLiteral("0100"));
        QCOMPARE(orderedCodeSecond, QStringLiteral("0200"));
        QCOMPARE(stopLaserCommand, QStringLiteral("P0700 0010"));
        QCOMPARE(stopTecCommand, QStringLiteral("P0A1A 0010"));
        QCOMPARE(deviceErrorTexts, (QStringList{"Buffer of device was overloaded", "Device received wrong command"}));
        QCOMPARE(defaultTemperatureSymbol, QStringLiteral("C"));
        QCOMPARE(dateTimeFormat, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        QCOMPARE(consoleRevealCode, QStringLiteral("7.2803648"));
        QCOMPARE(appFont.family(), QStringLiteral("Share Tech Mono"));
        QCOMPARE(appFont.pointSize(), 9);
        QVERIFY(helpUrl.startsWith("https://"));
        QVERIFY(updateInfoUrl.startsWith("https://"));
        QVERIFY(updateInfoUrl.endsWith("soft-upd.txt"));
    }

    void pathsFollowTheWorkingDirectoryAtStart()
    {
        // The test runs in its own temporary directory.
        QCOMPARE(commonConfigPath, QDir::currentPath() + "/DDBconfig.xml");
        QCOMPARE(logsDirPath, QDir::currentPath() + "/logs/");
        QCOMPARE(consoleLogFileName,
                 "consoleLog " + QDate::currentDate().toString("dd.MM.yyyy") + ".log");
    }
};

QTEST_GUILESS_MAIN(tst_Entry)
#include "tst_entry.moc"

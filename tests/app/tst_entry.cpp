/*
 * Qt Test cases for what the program settles at start: its version text and window title, the
 * debug option, a request for help or the version, and the paths of its configuration and log
 * files. For the two table-driven tests, the slot ending in _data fills the rows and Qt Test then
 * runs the slot of the same name once per row. The slots don't depend on each other's order, and
 * the globals they compare are read but not changed.
 */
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
        // Both texts are pinned as literals, so a new version number fails here until the two are
        // changed with it.
        QCOMPARE(applicationVersionText(), QStringLiteral("1.0.5"));
        QCOMPARE(windowTitleText, QStringLiteral("Ostrel Lumatic v.1.0.5"));
    }

    void debugOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("debug");
        QTest::newRow("none") << QStringList{QStringLiteral("lumatic")} << false;
        QTest::newRow("short") << QStringList{QStringLiteral("lumatic"), QStringLiteral("-d")} << true;
        QTest::newRow("long") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--debug")} << true;
        QTest::newRow("unknown option only") << QStringList{QStringLiteral("lumatic"), QStringLiteral("-x")} << false;
        // Neither an unknown option before --debug nor a stray word after it may hide it, so a
        // parser that gave up at the first unknown name would fail this row.
        QTest::newRow("unknown and debug") << QStringList{QStringLiteral("lumatic"), QStringLiteral("-x"), QStringLiteral("--debug"), QStringLiteral("extra")} << true;
        QTest::newRow("positional") << QStringList{QStringLiteral("lumatic"), QStringLiteral("file.msf"), QStringLiteral("more")} << false;
        // The instrument interface's options around it do not disturb it.
        QTest::newRow("port value then -d") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--scpi-port"), QStringLiteral("-d")} << true;
        QTest::newRow("server and debug") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--scpi"), QStringLiteral("--debug")} << true;
        QTest::newRow("help is just unknown") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--help")} << false;
        QTest::newRow("debug with value-like extra") << QStringList{QStringLiteral("lumatic"), QStringLiteral("--bogus=1"), QStringLiteral("-d")} << true;
    }
    void debugOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, debug);
        QCOMPARE(debugOptionGiven(arguments), debug);
    }

    // -h, --help and --version are answered before anything else; help wins.
    void informationRequest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        // Plain int columns spare the enum a metatype declaration, which QFETCH would otherwise
        // need.
        const auto none = int(InformationRequest::None), help = int(InformationRequest::Help),
                   version = int(InformationRequest::Version);
        QTest::newRow("nothing") << QStringList{} << none;
        QTest::newRow("debug") << QStringList{QStringLiteral("-d")} << none;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << help;
        QTest::newRow("--help after others") << QStringList{QStringLiteral("--headless"), QStringLiteral("--help")}
                                             << help;
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
        // Here --version comes first, so simply taking the first match would give the wrong
        // answer.
        QTest::newRow("both") << QStringList{QStringLiteral("--version"), QStringLiteral("-h")} << help;
        QTest::newRow("-help is not -h") << QStringList{QStringLiteral("-help")} << none;
        QTest::newRow("--versions") << QStringList{QStringLiteral("--versions")} << none;
    }
    void informationRequest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QList<QByteArray> bytes{QByteArrayLiteral("lumatic")};
        for (const QString &argument : arguments)
            bytes << argument.toLocal8Bit();
        QVector<char *> argv;
        // Taken by reference, as data() on a copy would leave a pointer to memory freed at the end
        // of the pass. The pointers hold only while bytes lives unchanged.
        for (QByteArray &argument : bytes)
            argv << argument.data();
        // Unlike the argv of main, this array has no closing null pointer, so the count alone ends
        // it (3 in the row "both").
        QCOMPARE(int(informationRequested(int(argv.size()), argv.data())), request);
    }

    void pathsFollowTheWorkingDirectoryAtStart()
    {
        // The test runs in its own temporary directory.
        QCOMPARE(commonConfigPath, QDir::currentPath() + QStringLiteral("/DDBconfig.xml"));
        QCOMPARE(logsDirPath, QDir::currentPath() + QStringLiteral("/logs/"));
        QCOMPARE(consoleLogFileName,
                 QStringLiteral("consoleLog ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(".log"));
    }
};

QTEST_GUILESS_MAIN(tst_Entry)
#include "tst_entry.moc"

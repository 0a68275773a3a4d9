/*
 * Checks how names are turned into MQTT topics and client ids, and which topic prefixes are
 * accepted. Parameter names are cut down strictly, station and board names lose only the
 * characters that have a meaning in topics, and a bad prefix is refused instead of altered. The
 * functions under test take strings and return a result, so the tests need no broker and no
 * set-up.
 */
#include "fleet/mqtttopics.h"

#include <QtTest>

class tst_MqttTopics : public QObject
{
    Q_OBJECT
private slots:
    void parameterLevel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("level");
        QTest::newRow("the example") << QStringLiteral("TEC temperature") << QStringLiteral("TEC_temperature");
        QTest::newRow("kept as it is") << QStringLiteral("Laser-current_2") << QStringLiteral("Laser-current_2");
        QTest::newRow("topic separators and wildcards")
            << QStringLiteral("a/b+c#d") << QStringLiteral("a_b_c_d");
        // Each replaced character leaves its own underscore and runs are not merged: ", " gives
        // two, " (" two and ".)" two.
        QTest::newRow("punctuation and units") << QStringLiteral("Current, mA (max.)") << QStringLiteral("Current__mA__max__");
        QTest::newRow("letters outside ASCII, one each") << QStringLiteral("Temp\u00e9rature \u00b5A")
                                                          << QStringLiteral("Temp_rature__A");
        // The character takes two UTF-16 units in a QString but must give one underscore; going
        // unit by unit would yield "T__x".
        QTest::newRow("a character outside the BMP is one")
            << (QStringLiteral("T") + QString::fromUcs4(U"\U0001F525") + QStringLiteral("x")) << QStringLiteral("T_x");
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc") << QStringLiteral("a_b_c");
        // An empty name still gives a level, so the topic does not end in a bare slash.
        QTest::newRow("empty") << QString() << QStringLiteral("_");
    }
    void parameterLevel()
    {
        QFETCH(QString, name);
        QFETCH(QString, level);
        QCOMPARE(MqttTopics::parameterLevel(name), level);
    }

    void topics()
    {
        // The levels run from prefix to station to board to kind; a value adds the parameter's
        // level at the end.
        QCOMPARE(MqttTopics::status(QStringLiteral("lumatic"), QStringLiteral("rack7"), QStringLiteral("ttyUSB0")),
                 QStringLiteral("lumatic/rack7/ttyUSB0/status"));
        QCOMPARE(MqttTopics::value(QStringLiteral("lumatic"), QStringLiteral("rack7"), QStringLiteral("ttyUSB0"),
                                   QStringLiteral("TEC temperature")),
                 QStringLiteral("lumatic/rack7/ttyUSB0/value/TEC_temperature"));
        // Slashes in the prefix stay and make further levels, unlike those in a station or board
        // name.
        QCOMPARE(MqttTopics::alarm(QStringLiteral("plant/line3"), QStringLiteral("rack7"), QStringLiteral("left")),
                 QStringLiteral("plant/line3/rack7/left/alarm"));
        QCOMPARE(MqttTopics::clientId(QStringLiteral("rack7"), QStringLiteral("ttyUSB0")),
                 QStringLiteral("lumatic-rack7-ttyUSB0"));
    }

    // A station or board name keeps its spelling, except what would add a
    // level or make a wildcard (no message can be published to those).
    void namesStayOneLevel_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("topic");
        // Spaces survive here, while parameterLevel() would turn them into underscores.
        QTest::newRow("plain") << QStringLiteral("rack 7") << QStringLiteral("LDD left") << QStringLiteral("p/rack 7/LDD left/status");
        QTest::newRow("slash") << QStringLiteral("line/3") << QStringLiteral("b") << QStringLiteral("p/line_3/b/status");
        // "#1+2" becomes "_1_2": both wildcards are replaced one for one and the digits stay.
        QTest::newRow("wildcards") << QStringLiteral("s") << QStringLiteral("#1+2") << QStringLiteral("p/s/_1_2/status");
    }
    void namesStayOneLevel()
    {
        QFETCH(QString, station);
        QFETCH(QString, board);
        QFETCH(QString, topic);
        QCOMPARE(MqttTopics::status(QStringLiteral("p"), station, board), topic);
    }

    void prefixes_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("valid");
        // The built-in prefix has to pass the same check as one typed by the user.
        QTest::newRow("default") << QString::fromLatin1(MqttTopics::defaultPrefix) << true;
        QTest::newRow("several levels") << QStringLiteral("plant/line3/lumatic") << true;
        // An empty prefix would make the topic start with a slash, and so with an empty level.
        QTest::newRow("empty") << QString() << false;
        // A wildcard is refused even when it fills a whole level, where a subscriber could use it.
        QTest::newRow("plus") << QStringLiteral("a/+/b") << false;
        QTest::newRow("hash") << QStringLiteral("a/#") << false;
    }
    void prefixes()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, valid);
        QCOMPARE(MqttTopics::isValidPrefix(prefix), valid);
    }
};

QTEST_GUILESS_MAIN(tst_MqttTopics)
#include "tst_mqtttopics.moc"

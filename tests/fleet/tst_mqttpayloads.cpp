/*
 * Compares the JSON texts that MqttPayloads builds with the exact bytes expected, and parses some
 * of them back. The functions are called directly with a fixed time, so neither a broker nor an
 * event loop matters here. Key order, number format and the form of the time are all part of the
 * comparison, so a change to any of them shows up as a failure even if the JSON stays valid.
 */
#include "fleet/mqttpayloads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

// Lets QtTest keep the optional numbers in its data table; addColumn() and QFETCH need the type
// declared before their first use.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
const QDateTime noon = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 123), Qt::UTC);
}

class tst_MqttPayloads : public QObject
{
    Q_OBJECT
private slots:
    // The texts as a reader sees them, keys in this order.
    void status()
    {
        const MqttBoardStatus status{QStringLiteral("RUNNING"), QStringLiteral("LDD-1500 TEC"), QStringLiteral("0A1B"),
                                     QStringLiteral("/dev/ttyUSB0")};
        QCOMPARE(MqttPayloads::status(status, noon),
                 QByteArray(R"({"state":"RUNNING","model":"LDD-1500 TEC","id":"0A1B","port":"/dev/ttyUSB0","time":"2024-05-01T12:00:00.123Z"})"));
        // The state given is RUNNING, but offline() writes OFFLINE in its place and leaves the
        // time out.
        QCOMPARE(MqttPayloads::offline(status),
                 QByteArray(R"({"state":"OFFLINE","model":"LDD-1500 TEC","id":"0A1B","port":"/dev/ttyUSB0"})"));
    }

    void times()
    {
        // Another zone's time is written in UTC.
        const QDateTime east(QDate(2024, 5, 1), QTime(14, 0, 0, 5), Qt::OffsetFromUTC, 2 * 3600);
        // 14:00:00.005 two hours east of UTC is 12:00:00.005Z. The milliseconds are padded to
        // three digits, and the quotes belong to the result.
        QCOMPARE(MqttPayloads::isoTime(east), QByteArray("\"2024-05-01T12:00:00.005Z\""));
    }

    void value_data()
    {
        QTest::addColumn<std::optional<double>>("set");
        QTest::addColumn<std::optional<double>>("measured");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QByteArray>("json");
        // The common end of the expected texts, so a row spells out only what differs.
        const QByteArray time = R"("time":"2024-05-01T12:00:00.123Z")";
        QTest::newRow("the example") << std::optional<double>(25.0) << std::optional<double>(24.97) << QStringLiteral("degC")
                                     << QByteArray(R"({"set":25.0,"measured":24.97,"unit":"degC",)" + time + '}');
        // An empty optional leaves its key out altogether, and the whole number 1500 is written as
        // 1500.0.
        QTest::newRow("measured only") << std::optional<double>() << std::optional<double>(1500) << QStringLiteral("mA")
                                       << QByteArray(R"({"measured":1500.0,"unit":"mA",)" + time + '}');
        QTest::newRow("set only, negative") << std::optional<double>(-0.5) << std::optional<double>() << QStringLiteral("%")
                                            << QByteArray(R"({"set":-0.5,"unit":"%",)" + time + '}');
        // Sixteen digits are enough for a third to read back as the same double, while 0.1 stays
        // 0.1 without a tail of digits.
        QTest::newRow("shortest text that reads back")
            << std::optional<double>(0.1) << std::optional<double>(1.0 / 3.0) << QStringLiteral("V")
            << QByteArray(R"({"set":0.1,"measured":0.3333333333333333,"unit":"V",)" + time + '}');
        // JSON has no way to write these, so the key stays with null. That differs from an empty
        // optional, where the key is missing.
        QTest::newRow("not a number is null") << std::optional<double>(std::numeric_limits<double>::quiet_NaN())
                                              << std::optional<double>(std::numeric_limits<double>::infinity())
                                              << QStringLiteral("Hz")
                                              << QByteArray(R"({"set":null,"measured":null,"unit":"Hz",)" + time + '}');
    }
    void value()
    {
        QFETCH(std::optional<double>, set);
        QFETCH(std::optional<double>, measured);
        QFETCH(QString, unit);
        QFETCH(QByteArray, json);
        const QByteArray payload = MqttPayloads::value(set, measured, unit, noon);
        QCOMPARE(payload, json);
        // Checks the payload with Qt's own parser as well, so a mistake copied into the expected
        // text would not pass as JSON.
        QJsonParseError error;
        QJsonDocument::fromJson(payload, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    // Names from a description or an operator may hold anything: the text
    // stays JSON and reads back as it was.
    void stringsAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslash") << QStringLiteral(R"(say "hi" \ bye)");
        // JSON forbids raw characters below 0x20 in strings; 0x01 and 0x1f have no short escape
        // such as \n and need the numeric form.
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc\rd") + QChar(0x01) + QChar(0x1f);
        QTest::newRow("beyond ASCII") << QStringLiteral("T\u00e9mp \u00b0C \u2103");
    }
    void stringsAreEscaped()
    {
        QFETCH(QString, text);
        // The same text in each field, so any field written without escaping breaks the parse.
        const MqttBoardStatus status{text, text, text, text};
        for (const QByteArray &payload :
             {MqttPayloads::status(status, noon), MqttPayloads::offline(status), MqttPayloads::alarm(text, text, noon),
              MqttPayloads::value(1.0, 2.0, text, noon)}) {
            QJsonParseError error;
            const QJsonObject object = QJsonDocument::fromJson(payload, &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, payload.constData());
            // Only value() writes a unit; the other payloads have a state. The offline one has its
            // fixed word there instead of the text, so the model is compared for it.
            const QString key = object.contains(QLatin1String("unit")) ? QStringLiteral("unit") : QStringLiteral("state");
            if (key == QLatin1String("state") && object.value(key).toString() == QLatin1String("OFFLINE"))
                QCOMPARE(object.value(QLatin1String("model")).toString(), text);
            else
                QCOMPARE(object.value(key).toString(), text);
        }
    }

    void alarm()
    {
        // The two texts go in by position, the alarm's name first and then its state.
        QCOMPARE(MqttPayloads::alarm(QStringLiteral("Overheat"), QStringLiteral("raised"), noon),
                 QByteArray(R"({"alarm":"Overheat","state":"raised","time":"2024-05-01T12:00:00.123Z"})"));
    }
};

QTEST_GUILESS_MAIN(tst_MqttPayloads)
#include "tst_mqttpayloads.moc"

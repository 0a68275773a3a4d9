/*
 * Checks how stored link settings become usable values. Each setting has a data function whose
 * rows pair a stored QVariant with the value expected from it, and Qt Test runs the function of
 * the same name without _data once per row. A LinkSettings call returns the value to use together
 * with a report, which is empty when there is nothing to complain about. The settings differ in
 * what replaces a bad entry: the pause moves to a limit of its range, the baud rate returns to its
 * default, and stop bits become two.
 */
#include "link/linksettings.h"

#include <QtTest>

class tst_LinkSettings : public QObject
{
    Q_OBJECT
private slots:
    // Rows fill the columns in the order of the addColumn calls, and each QFETCH must repeat a
    // column's name and type exactly.
    void commandsDelay_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<uint>("min");
        QTest::addColumn<uint>("max");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QString>("report");

        QTest::newRow("nothing stored") << QVariant() << 50u << 1000u << qint64(150) << QString();
        // The default of 150 ms obeys the range as well: with 200 to 400 it rises to 200,
        // silently, since no stored entry was wrong.
        QTest::newRow("nothing stored, model range above the default")
            << QVariant() << 200u << 400u << qint64(200) << QString();
        QTest::newRow("inside") << QVariant(QStringLiteral("300")) << 50u << 1000u << qint64(300) << QString();
        QTest::newRow("stored as a number") << QVariant(300u) << 50u << 1000u << qint64(300) << QString();
        QTest::newRow("at the minimum") << QVariant(50u) << 50u << 1000u << qint64(50) << QString();
        QTest::newRow("at the maximum") << QVariant(1000u) << 50u << 1000u << qint64(1000) << QString();
        // Limits may come in either order: 300 lies between 100 and 500, so it is kept and nothing
        // is reported.
        QTest::newRow("range given upside down") << QVariant(300u) << 500u << 100u << qint64(300) << QString();
        // The largest 32-bit unsigned value still counts as a number, so it is held to the maximum
        // and reported without quotes.
        QTest::newRow("largest number")
            << QVariant(QStringLiteral("4294967295")) << 50u << 1000u << qint64(1000)
            << "Commands pause from the settings, 4294967295 ms, is outside 50 to 1000 ms: 1000 ms is used.";
        QTest::newRow("zero") << QVariant(0u) << 50u << 1000u << qint64(50)
                              << "Commands pause from the settings, 0 ms, is outside 50 to 1000 ms: 50 ms is used.";
        QTest::newRow("below the model's minimum")
            << QVariant(20u) << 200u << 400u << qint64(200)
            << "Commands pause from the settings, 20 ms, is outside 200 to 400 ms: 200 ms is used.";
        // Negative text gets the "not a number" wording with the entry in quotes, and the minimum
        // is used, as for words.
        QTest::newRow("negative") << QVariant(QStringLiteral("-1")) << 50u << 1000u << qint64(50)
                                  << "Commands pause from the settings, \"-1\", is not a number of milliseconds from "
                                     "50 to 1000: 50 ms is used.";
        // Line breaks in the entry must appear escaped, as a visible \r\n, which keeps the report
        // on one line.
        QTest::newRow("words") << QVariant(QStringLiteral("soon\r\n")) << 50u << 1000u << qint64(50)
                               << "Commands pause from the settings, \"soon\\r\\n\", is not a number of milliseconds "
                                  "from 50 to 1000: 50 ms is used.";
    }
    void commandsDelay()
    {
        QFETCH(QVariant, stored);
        QFETCH(uint, min);
        QFETCH(uint, max);
        QFETCH(qint64, used);
        QFETCH(QString, report);
        const LinkSettings::Checked checked = LinkSettings::commandsDelay(stored, min, max);
        QCOMPARE(checked.value, used);
        QCOMPARE(checked.report, report);
    }

    void baudRate_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<bool>("reported");
        QTest::newRow("nothing stored") << QVariant() << qint64(115200) << false;
        QTest::newRow("19200") << QVariant(19200u) << qint64(19200) << false;
        QTest::newRow("as text") << QVariant(QStringLiteral("9600")) << qint64(9600) << false;
        QTest::newRow("slowest") << QVariant(50u) << qint64(50) << false;
        QTest::newRow("fastest") << QVariant(4000000u) << qint64(4000000) << false;
        QTest::newRow("zero") << QVariant(0u) << qint64(115200) << true;
        // Just below the limit, 49 becomes 115200 and not the nearest rate, 50; the pause would
        // move to its limit instead.
        QTest::newRow("below the slowest") << QVariant(49u) << qint64(115200) << true;
        QTest::newRow("largest number") << QVariant(4294967295u) << qint64(115200) << true;
        QTest::newRow("words") << QVariant(QStringLiteral("fast")) << qint64(115200) << true;
    }
    void baudRate()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, used);
        QFETCH(bool, reported);
        const LinkSettings::Checked checked = LinkSettings::baudRate(stored);
        QCOMPARE(checked.value, used);
        QCOMPARE(!checked.report.isEmpty(), reported);
        // The expected text quotes the entry even when it is a number, so a stored 0 appears as
        // "0".
        if (reported)
            QCOMPARE(checked.report, QStringLiteral("Baud rate from the settings, \"%1\", is not a rate from 50 to "
                                                    "4000000 bps: 115200 bps is used.")
                                         .arg(stored.toString()));
    }

    // One stop bit for 1, two for everything else, as always; only the
    // values that mean neither are named.
    void stopBits_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<bool>("reported");
        // A missing entry means one stop bit, while an unusable one, such as 0 or "one" below,
        // means two.
        QTest::newRow("nothing stored") << QVariant() << qint64(1) << false;
        QTest::newRow("1") << QVariant(1) << qint64(1) << false;
        QTest::newRow("2") << QVariant(2) << qint64(2) << false;
        QTest::newRow("7") << QVariant(7) << qint64(2) << true;
        QTest::newRow("0") << QVariant(0) << qint64(2) << true;
        QTest::newRow("words") << QVariant(QStringLiteral("one")) << qint64(2) << true;
    }
    void stopBits()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, used);
        QFETCH(bool, reported);
        const LinkSettings::Checked checked = LinkSettings::stopBits(stored);
        QCOMPARE(checked.value, used);
        // Comparing emptiness with the flag also catches a report for a good entry, which the text
        // check below would skip.
        QCOMPARE(!checked.report.isEmpty(), reported);
        if (reported)
            QCOMPARE(checked.report, QStringLiteral("Stop bits from the settings, \"%1\", are neither 1 nor 2: two "
                                                    "stop bits are used.")
                                         .arg(stored.toString()));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_LinkSettings)
#include "tst_linksettings.moc"

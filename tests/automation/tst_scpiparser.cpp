/*
 * Checks the SCPI text layer without a socket or a board: splitting a line into commands, matching
 * headers against patterns, reading and writing values, cutting a byte stream into lines and
 * queueing errors. Most tests are table-driven, Qt Test running a method once for each row that
 * its _data partner adds. The parser's result is flattened back into one string, so that a row can
 * state a whole line's outcome as text. The framer and the queue keep state between calls, so
 * their tests feed one object step by step and check what it holds on the way.
 */
#include "automation/scpierrorqueue.h"
#include "automation/scpilineframer.h"
#include "automation/scpiparser.h"

#include <QtTest>

#include <cmath>

class tst_ScpiParser : public QObject
{
    Q_OBJECT
private slots:
    // Lines into commands: headers, queries, parameters; the first fault.
    void parseLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        // "HEADER?|param|'quoted param" per command, commands joined by " ; "
        QTest::addColumn<QString>("commands");
        // 0 for a line that parses, otherwise the SCPI error number expected. Rows with an error
        // leave "commands" empty, as parseLine() does not compare it then.
        QTest::addColumn<int>("error");

        // The plain literal may fill a QString column because QTestData converts it; the line
        // itself needs an explicit QByteArray to match its column's type.
        QTest::newRow("common query") << QByteArray("*IDN?") << "*IDN?" << 0;
        // The header comes back in upper case and without its leading colon, while the quoted name
        // keeps its case.
        QTest::newRow("lower case, leading colon") << QByteArray(":par:setp? \"Current\"") << "PAR:SETP?|'Current" << 0;
        QTest::newRow("number and string") << QByteArray("PAR:SETP \"TEC temperature\",25.5")
                                           << "PAR:SETP|'TEC temperature|25.5" << 0;
        // A doubled quote inside a string stands for one, so 'it''s' gives it's. The quote in
        // front of it in the expected text is this test's mark for a quoted parameter.
        QTest::newRow("single quotes, doubled quote") << QByteArray("OPT 'it''s',ON") << "OPT|'it's|ON" << 0;
        // Parameters stay text: 0100 keeps its leading zero, which a conversion to a number would
        // lose.
        QTest::newRow("blanks around parameters") << QByteArray("REG   0100 ,  01F4  ") << "REG|0100|01F4" << 0;
        QTest::newRow("several commands") << QByteArray("LAS ON;*OPC?;:SYST:ERR?")
                                          << "LAS|ON ; *OPC? ; SYST:ERR?" << 0;
        QTest::newRow("semicolon inside a string") << QByteArray("OPT? \"a;b\"") << "OPT?|'a;b" << 0;
        QTest::newRow("empty commands skipped") << QByteArray(";;*CLS;") << "*CLS" << 0;
        QTest::newRow("empty line") << QByteArray("   ") << "" << 0;
        QTest::newRow("tab as blank") << QByteArray("LAS\tOFF") << "LAS|OFF" << 0;
        // The two bytes C3 A9 must come out as one character. The escape ends before the "r",
        // which is no hex digit.
        QTest::newRow("UTF-8 in a string") << QByteArray("OPT? \"Temp\xc3\xa9rature\"")
                                           << QString::fromUtf8("OPT?|'Temp\xc3\xa9rature") << 0;

        QTest::newRow("control byte") << QByteArray("LAS ON\x01") << "" << -101;
        // The length is given because a NUL ends a C string: without the 6, only the five bytes of
        // *IDN? would reach the parser.
        QTest::newRow("NUL") << QByteArray("*IDN?\0", 6) << "" << -101;
        QTest::newRow("byte above ASCII outside a string") << QByteArray("LAS \xff") << "" << -101;
        QTest::newRow("not UTF-8 in a string") << QByteArray("OPT? \"\xff\xfe\"") << "" << -101;
        QTest::newRow("control byte in a string") << QByteArray("OPT? \"a\rb\"") << "" << -101;
        // One bad byte fails the whole line, even though LAS ON before it is well formed.
        QTest::newRow("fault after a good command") << QByteArray("LAS ON;\x7f") << "" << -101;
        QTest::newRow("open string") << QByteArray("OPT? \"Soft start") << "" << -150;
        QTest::newRow("text after a string") << QByteArray("OPT? \"a\"b") << "" << -102;
        QTest::newRow("empty parameter") << QByteArray("REG 0100,,1") << "" << -102;
        QTest::newRow("trailing comma") << QByteArray("REG 0100,") << "" << -102;
        QTest::newRow("empty mnemonic") << QByteArray("PAR::SETP? 1") << "" << -102;
        QTest::newRow("mnemonic starting with a digit") << QByteArray("1PAR?") << "" << -102;
        QTest::newRow("bad header character") << QByteArray("LAS=ON") << "" << -102;
        QTest::newRow("star alone") << QByteArray("*?") << "" << -102;
        QTest::newRow("parameters without a header") << QByteArray("  ,5") << "" << -102;
    }
    void parseLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, commands);
        QFETCH(int, error);
        const Scpi::Line parsed = Scpi::parseLine(line);
        QCOMPARE(parsed.error, error);
        // A faulty line is only asked for its number and some detail text; what its command list
        // holds is left open.
        if (error != 0) {
            QVERIFY(!parsed.detail.isEmpty());
            return;
        }
        QStringList texts;
        // Rebuilds the notation of the table: LAS ON;*OPC? becomes "LAS|ON ; *OPC?".
        for (const Scpi::Command &command : parsed.commands) {
            QString text = command.header + (command.query ? QStringLiteral("?") : QString());
            for (const Scpi::Parameter &parameter : command.parameters)
                text += QLatin1Char('|') + (parameter.quoted ? QStringLiteral("'") : QString()) + parameter.text;
            texts << text;
        }
        QCOMPARE(texts.join(QStringLiteral(" ; ")), commands);
    }

    void headerMatches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("matches");
        // The capitals of a pattern are the short form of each node, the whole word its long form.
        // Each node may use either, but nothing between, so PARA fails for PARameter.
        QTest::newRow("short") << "PARameter:SETPoint" << "PAR:SETP" << true;
        QTest::newRow("long") << "PARameter:SETPoint" << "PARAMETER:SETPOINT" << true;
        QTest::newRow("mixed") << "PARameter:SETPoint" << "PAR:SETPOINT" << true;
        QTest::newRow("between short and long") << "PARameter:SETPoint" << "PARA:SETP" << false;
        QTest::newRow("missing node") << "PARameter:SETPoint" << "PAR" << false;
        QTest::newRow("extra node") << "PARameter:SETPoint" << "PAR:SETP:X" << false;
        // A node in brackets may be left out, but when given it must match like the others: STAT
        // passes, STATUS does not.
        QTest::newRow("optional left out") << "LASer[:STATe]" << "LAS" << true;
        QTest::newRow("optional given") << "LASer[:STATe]" << "LASER:STAT" << true;
        QTest::newRow("optional wrong") << "LASer[:STATe]" << "LAS:STATUS" << false;
        QTest::newRow("optional in the middle") << "SYSTem:ERRor[:NEXT]" << "SYST:ERR:NEXT" << true;
        QTest::newRow("sibling of the optional") << "SYSTem:ERRor[:NEXT]" << "SYST:ERR:COUN" << false;
        QTest::newRow("common") << "*IDN" << "*IDN" << true;
        // The star belongs to the header, so neither side matches when just one of them has it.
        QTest::newRow("common is no path") << "*IDN" << "IDN" << false;
        QTest::newRow("path is no common") << "TEC[:STATe]" << "*TEC" << false;
    }
    void headerMatches()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, header);
        QFETCH(bool, matches);
        QCOMPARE(Scpi::headerMatches(pattern, header), matches);
    }

    void values_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        // Only compared when isNumber is true; the 0.0 in the refused rows is a filler.
        QTest::addColumn<double>("number");
        QTest::newRow("integer") << "1200" << true << 1200.0;
        QTest::newRow("decimal") << "-12.5" << true << -12.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "+5." << true << 5.0;
        QTest::newRow("exponent") << "1.2E3" << true << 1200.0;
        QTest::newRow("suffix") << "12mA" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        // Too large for a double: it must be refused, not passed on as infinity.
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        QTest::newRow("locale comma") << "12,5" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void values()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, number);
        double value = 0.0;
        QCOMPARE(Scpi::parseNumber(text, &value), isNumber);
        if (isNumber)
            QCOMPARE(value, number);
    }

    void booleansAndCodes()
    {
        bool on = false;
        // The && matters here: the value is looked at only after parseBoolean() has set it.
        QVERIFY(Scpi::parseBoolean(QStringLiteral("on"), &on) && on);
        QVERIFY(Scpi::parseBoolean(QStringLiteral("0"), &on) && !on);
        QVERIFY(!Scpi::parseBoolean(QStringLiteral("yes"), &on));
        QVERIFY(Scpi::isHex4(QStringLiteral("0a1A")));
        // Exactly four hex digits of either case count as a code; three, five or a trailing blank
        // do not.
        QVERIFY(!Scpi::isHex4(QStringLiteral("0A1")));
        QVERIFY(!Scpi::isHex4(QStringLiteral("0A1AB")));
        QVERIFY(!Scpi::isHex4(QStringLiteral("0A1 ")));
        QCOMPARE(Scpi::number(1200.5), QStringLiteral("1200.5"));
        QCOMPARE(Scpi::number(77.018), QStringLiteral("77.018"));
        // SCPI has a fixed number that stands for "not a number", so a NaN never goes out as text.
        QCOMPARE(Scpi::number(std::nan("")), QStringLiteral("9.91E+37"));
        QCOMPARE(Scpi::quoted(QStringLiteral("say \"hi\"")), QStringLiteral("\"say \"\"hi\"\"\""));
        // The detail follows the standard text after a semicolon, within the same quotes, so its
        // own quotes are doubled.
        QCOMPARE(Scpi::errorReply(-222, QStringLiteral("a \"b\"")),
                 QStringLiteral("-222,\"Data out of range;a \"\"b\"\"\""));
        QCOMPARE(Scpi::errorReply(0), QStringLiteral("0,\"No error\""));
    }

    // Bytes in, lines out: CR LF, lines cut across reads, the length limit.
    void framer_data()
    {
        // Each element is passed to feed() by itself, as if it had come in one socket read.
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QStringList>("lines"); // "!" for an overrun
        const QByteArray longest(ScpiLineFramer::maxLineLength, 'A');
        QTest::newRow("LF") << QList<QByteArray>{"*IDN?\n"} << QStringList{QStringLiteral("*IDN?")};
        QTest::newRow("CR LF") << QList<QByteArray>{"*IDN?\r\nLAS?\r\n"} << QStringList{QStringLiteral("*IDN?"), QStringLiteral("LAS?")};
        // The CR ends one read and the LF starts the next; together they still end one line and
        // leave no empty one behind.
        QTest::newRow("cut across reads") << QList<QByteArray>{"*ID", "N?\r", "\nLA", "S?\n"}
                                          << QStringList{QStringLiteral("*IDN?"), QStringLiteral("LAS?")};
        QTest::newRow("no end yet") << QList<QByteArray>{"*IDN?"} << QStringList{};
        QTest::newRow("empty line") << QList<QByteArray>{"\n"} << QStringList{QStringLiteral("")};
        QTest::newRow("longest line") << QList<QByteArray>{longest + "\r\n"} << QStringList{QString::fromLatin1(longest)};
        // The limit counts the text alone. The CR has to be held until the next read shows an LF,
        // which is why framer() allows one pending byte above the limit.
        QTest::newRow("longest line, CR in the next read")
            << QList<QByteArray>{longest + "\r", "\n"} << QStringList{QString::fromLatin1(longest)};
        QTest::newRow("one byte over") << QList<QByteArray>{longest + "AB\n", "LAS?\n"} << QStringList{QStringLiteral("!"), QStringLiteral("LAS?")};
        // An overrun is reported once, however many reads the line takes. Its rest is dropped up
        // to the LF, and the line after it is whole again.
        QTest::newRow("over across reads") << QList<QByteArray>{longest, "X", "YZ", "\nLAS?\n"}
                                           << QStringList{QStringLiteral("!"), QStringLiteral("LAS?")};
        QTest::newRow("far over in one read") << QList<QByteArray>{QByteArray(100000, 'x') + "\n*IDN?\n"}
                                              << QStringList{QStringLiteral("!"), QStringLiteral("*IDN?")};
    }
    void framer()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QStringList, lines);
        // One framer for all reads of a row, since an unfinished line is carried from one feed()
        // to the next.
        ScpiLineFramer framer;
        QStringList got;
        for (const QByteArray &read : reads) {
            for (const ScpiLineFramer::Entry &entry : framer.feed(read))
                got << (entry.overrun ? QStringLiteral("!") : QString::fromLatin1(entry.line));
            // Checked after each read, so that a client that never ends its line cannot make the
            // buffer grow.
            QVERIFY(framer.pendingBytes() <= ScpiLineFramer::maxLineLength + 1);
        }
        QCOMPARE(got, lines);
    }

    // With capacity + 5 errors pushed, entries 0 to capacity - 2 survive in order. The last place
    // holds -350 in place of the six errors that did not fit.
    void errorQueueKeepsOrderAndOverflows()
    {
        ScpiErrorQueue queue;
        QCOMPARE(queue.takeReply(), QStringLiteral("0,\"No error\""));
        for (int i = 0; i < ScpiErrorQueue::capacity + 5; ++i)
            queue.push(-113, QString::number(i));
        QCOMPARE(queue.count(), ScpiErrorQueue::capacity);
        for (int i = 0; i < ScpiErrorQueue::capacity - 1; ++i)
            QCOMPARE(queue.takeReply(), QStringLiteral("-113,\"Undefined header;%1\"").arg(i));
        QCOMPARE(queue.takeReply(), QStringLiteral("-350,\"Queue overflow\""));
        QCOMPARE(queue.takeReply(), QStringLiteral("0,\"No error\""));
        // Room again after reading.
        queue.push(-222);
        // Pushed without a detail, the reply has no semicolon part.
        QCOMPARE(queue.takeReply(), QStringLiteral("-222,\"Data out of range\""));
    }
};

QTEST_GUILESS_MAIN(tst_ScpiParser)
#include "tst_scpiparser.moc"

/*
 * Pins down the text form of the device protocol: how a reply is taken apart into kind, code and
 * value, how read and write requests are spelled, and how traffic and errors read as console
 * lines. The larger checks are data-driven: a function ending in _data fills the rows, and the
 * slot of the same name runs once per row, fetching the columns by name and type. Nothing is
 * shared between the slots, so they can run singly and in any order.
 */
#include "protocol/protocol.h"

#include <QtTest>

class tst_Protocol : public QObject
{
    Q_OBJECT
private slots:
    // Replies are read by position: the kind at 0, the code at 1 to 4, one separator at 5, the
    // value at 6 to 9. A field that is missing or not hexadecimal gives 0 and leaves the other
    // fields as they are.
    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QChar>("kind");
        QTest::addColumn<QString>("codeText");
        QTest::addColumn<uint>("code");
        QTest::addColumn<uint>("value");

        // K, then 0702 as text and as 0x0702, then 0115 as 0x0115; the CR at the end belongs to no
        // field.
        QTest::newRow("model id") << QByteArray("K0702 0115\r") << QChar(QLatin1Char('K')) << QStringLiteral("0702") << 0x0702u << 0x0115u;
        QTest::newRow("laser running") << QByteArray("K0700 0002\r") << QChar(QLatin1Char('K')) << QStringLiteral("0700") << 0x0700u << 0x0002u;
        // FFFF has to come out as 65535, so the value is unsigned.
        QTest::newRow("without cr") << QByteArray("K0A1A FFFF") << QChar(QLatin1Char('K')) << QStringLiteral("0A1A") << 0x0A1Au << 0xFFFFu;
        QTest::newRow("dash separator") << QByteArray("K0702-0115\r") << QChar(QLatin1Char('K')) << QStringLiteral("0702") << 0x0702u << 0x0115u;
        QTest::newRow("letter separator") << QByteArray("K0702x0115\r") << QChar(QLatin1Char('K')) << QStringLiteral("0702") << 0x0702u << 0x0115u;
        QTest::newRow("lower-case code") << QByteArray("K0a1a 0002\r") << QChar(QLatin1Char('K')) << QStringLiteral("0a1a") << 0x0A1Au << 0x0002u;
        QTest::newRow("lower-case value") << QByteArray("K0100 beef\r") << QChar(QLatin1Char('K')) << QStringLiteral("0100") << 0x0100u << 0xBEEFu;
        QTest::newRow("error 1") << QByteArray("E0001\r") << QChar(QLatin1Char('E')) << QStringLiteral("0001") << 0x0001u << 0u;
        QTest::newRow("error 5") << QByteArray("E0005\r") << QChar(QLatin1Char('E')) << QStringLiteral("0005") << 0x0005u << 0u;
        // One bad digit voids the whole value: 12G4 gives 0, not 0x12. A caller cannot tell this 0
        // from a real K0100 0000 by the value.
        QTest::newRow("value not hex") << QByteArray("K0100 12G4\r") << QChar(QLatin1Char('K')) << QStringLiteral("0100") << 0x0100u << 0u;
        QTest::newRow("code not hex") << QByteArray("KZZ00 0010\r") << QChar(QLatin1Char('K')) << QStringLiteral("ZZ00") << 0u << 0x0010u;
        // The minus sign takes one of the four value positions and is no hex digit, so the result
        // is 0 and not -1 wrapped to 0xFFFF.
        QTest::newRow("negative-looking value") << QByteArray("K0100 -001\r") << QChar(QLatin1Char('K')) << QStringLiteral("0100") << 0x0100u << 0u;
        QTest::newRow("value missing") << QByteArray("K0100\r") << QChar(QLatin1Char('K')) << QStringLiteral("0100") << 0x0100u << 0u;
        QTest::newRow("only kind") << QByteArray("K") << QChar(QLatin1Char('K')) << QString() << 0u << 0u;
        // With no first byte the kind is a null QChar, which is neither K nor E, so the reply
        // counts neither as an answer nor as an error.
        QTest::newRow("empty") << QByteArray() << QChar() << "" << 0u << 0u;
        // An unknown kind does not stop the parsing: code and value are filled as for a K reply.
        // Callers must therefore ask isAnswer() before they use the numbers.
        QTest::newRow("stray first byte") << QByteArray("X0700 0002\r") << QChar(QLatin1Char('X')) << QStringLiteral("0700") << 0x0700u << 0x0002u;
    }
    void parseReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QChar, kind);
        QFETCH(QString, codeText);
        QFETCH(uint, code);
        QFETCH(uint, value);

        const Protocol::Reply r = Protocol::parseReply(reply);
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.codeText, codeText);
        // QCOMPARE needs the same type on both sides, and the columns are uint while the code is a
        // quint16, hence the casts.
        QCOMPARE(uint(r.code), code);
        QCOMPARE(uint(r.value), value);
        // The kind alone decides, so K0100 12G4 still counts as an answer although its value could
        // not be read.
        QCOMPARE(r.isAnswer(), kind == QLatin1Char('K'));
        QCOMPARE(r.isError(), kind == QLatin1Char('E'));

        // The text overload takes the same reply apart the same way.
        const Protocol::Reply t = Protocol::parseReply(QString::fromLatin1(reply));
        QCOMPARE(t.kind, r.kind);
        QCOMPARE(t.codeText, r.codeText);
        QCOMPARE(t.code, r.code);
        QCOMPARE(t.value, r.value);
    }

    // The character at position 5 is skipped whatever it is. Comparing the two replies field by
    // field keeps this rule apart from the exact numbers.
    void separatorIsNotExamined()
    {
        const Protocol::Reply blank = Protocol::parseReply(QByteArray("K0702 0115\r"));
        const Protocol::Reply dash = Protocol::parseReply(QByteArray("K0702-0115\r"));
        QCOMPARE(dash.kind, blank.kind);
        QCOMPARE(dash.codeText, blank.codeText);
        QCOMPARE(dash.code, blank.code);
        QCOMPARE(dash.value, blank.value);
    }

    void lowerCaseCodeMatchesByNumberOnly()
    {
        // Register lookups compare the text, identification compares the number.
        const Protocol::Reply tec = Protocol::parseReply(QByteArray("K0a1a 0002\r"));
        // codeText keeps the spelling of the reply, so 0a1a does not equal the constant, while the
        // parsed number is the same for either spelling.
        QVERIFY(tec.codeText != tecStateCode);
        QCOMPARE(tec.code, quint16(0x0A1A));

        const Protocol::Reply id = Protocol::parseReply(QByteArray("K0702 0115\r"));
        // Ties both constants to a literal reply: changing either without the other side of the
        // protocol fails here.
        QCOMPARE(id.code, Protocol::identificationRegister);
        QCOMPARE(id.value, Protocol::anonymousDeviceId);
    }

    // Two codes are the same when they differ in letter case at most. The rows after the plain
    // ones are there for shortcuts that would get this wrong.
    void sameCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("same");

        QTest::newRow("equal") << QStringLiteral("0A1A") << QStringLiteral("0A1A") << true;
        QTest::newRow("letters in the other case") << QStringLiteral("0A1A") << QStringLiteral("0a1a") << true;
        QTest::newRow("mixed case") << QStringLiteral("0aBc") << QStringLiteral("0AbC") << true;
        QTest::newRow("another register") << QStringLiteral("0300") << QStringLiteral("0303") << false;
        QTest::newRow("another letter") << QStringLiteral("0A1A") << QStringLiteral("0A1B") << false;
        QTest::newRow("shorter") << QStringLiteral("0A1") << QStringLiteral("0A1A") << false;
        QTest::newRow("empty and empty") << QString() << QString() << true;
        QTest::newRow("empty and a code") << QString() << QStringLiteral("0100") << false;
        // A case bit apart but not letters.
        QTest::newRow("@ and `") << QStringLiteral("0@00") << QStringLiteral("0`00") << false;
        // [ is 0x5B and { is 0x7B: they differ by 0x20, as A and a do, so ignoring that bit
        // without checking for a letter would match them.
        QTest::newRow("[ and {") << QStringLiteral("[") << QStringLiteral("{") << false;
        QTest::newRow("digit and control") << QStringLiteral("1") << QStringLiteral("\x11") << false;
        // Outside ASCII the case folding decides.
        QTest::newRow("umlauts in either case") << QStringLiteral("\u00c4") << QStringLiteral("\u00e4") << true;
        // Here one side is ASCII and the other is not, yet U+212A folds to k. A fast path for
        // ASCII must not decide such a pair.
        QTest::newRow("Kelvin sign and k") << QStringLiteral("\u212a") << QStringLiteral("k") << true;
        QTest::newRow("umlaut and a") << QStringLiteral("\u00e4") << QStringLiteral("a") << false;
    }
    void sameCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, other);
        QFETCH(bool, same);

        QCOMPARE(Protocol::sameCode(code, other), same);
        // The order of the arguments must not matter, which also runs each mixed pair through both
        // positions.
        QCOMPARE(Protocol::sameCode(other, code), same);
        // What a case-insensitive compare says.
        QCOMPARE(code.compare(other, Qt::CaseInsensitive) == 0, same);
    }

    // A write request is P, the code, a blank and the low 16 bits of the number as four lower-case
    // hex digits, padded with zeros.
    void requests_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("request");

        QTest::newRow("1000") << "0A1A" << 1000 << "P0A1A 03e8";
        QTest::newRow("zero") << "0100" << 0 << "P0100 0000";
        QTest::newRow("largest") << "0100" << 65535 << "P0100 ffff";
        // Two's complement in 16 bits: 65536 - 5 = 65531 = fffb.
        QTest::newRow("minus 5") << "0A1A" << -5 << "P0A1A fffb";
        QTest::newRow("minus 1") << "0A1A" << -1 << "P0A1A ffff";
        QTest::newRow("most negative 16-bit") << "0A1A" << -32768 << "P0A1A 8000";
        // 65536 + 0x12 is 0x10012; the upper bits are dropped without an error, so range checks
        // are up to the caller.
        QTest::newRow("wraps above 16 bits") << "0A1A" << 65536 + 0x12 << "P0A1A 0012";
        QTest::newRow("wraps below 16 bits") << "0A1A" << -65537 << "P0A1A ffff";
        QTest::newRow("stop value") << "0700" << 0x10 << "P0700 0010";
        QTest::newRow("code kept as written") << "0a1a" << 1 << "P0a1a 0001";
        // %3 is a place marker to QString::arg(), so a code holding one must still come out
        // unchanged.
        QTest::newRow("percent in code") << "%3" << 2 << "P%3 0002";
    }
    void requests()
    {
        QFETCH(QString, code);
        QFETCH(int, raw);
        QFETCH(QString, request);
        QCOMPARE(Protocol::writeRequest(code, raw), request);
    }

    // Requests are built without a CR. The text form of a write puts the value in as given,
    // whereas writeRequest() formats a number.
    void otherRequests()
    {
        QCOMPARE(Protocol::identificationRequest(), QStringLiteral("J0702"));
        QCOMPARE(Protocol::readRequest(QStringLiteral("0700")), QStringLiteral("J0700"));
        QCOMPARE(Protocol::writeRequestText(QStringLiteral("0700"), QStringLiteral("0010")), QStringLiteral("P0700 0010"));
        QVERIFY(Protocol::isStopCommand(Protocol::writeRequestText(QStringLiteral("0700"), QStringLiteral("0010"))));
        QVERIFY(Protocol::isStopCommand(QStringLiteral("P0A1A 0010")));
        // 0x10 is padded to 0010, so a request built from a number is recognised like one built
        // from text; there are no lower-case letters left for toUpper() to change.
        QVERIFY(Protocol::isStopCommand(Protocol::writeRequest(QStringLiteral("0A1A"), 0x10).toUpper()));
        // Only the exact upper-case spellings count.
        QVERIFY(!Protocol::isStopCommand(QStringLiteral("p0700 0010")));
        QVERIFY(!Protocol::isStopCommand(QStringLiteral("P0a1a 0010")));
        // A CR at the end defeats the match, so the question has to be put before the terminator
        // is added.
        QVERIFY(!Protocol::isStopCommand(QStringLiteral("P0700 0010\r")));
        QVERIFY(!Protocol::isStopCommand(QStringLiteral("P0700 0011")));
    }

    void consoleLines_data()
    {
        QTest::addColumn<QString>("replyText");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("detail");

        QTest::newRow("error 0") << "E0000\r" << "<- E0000\r"
                                 << "[Error]:Buffer of device was overloaded E0000\r";
        QTest::newRow("error 1") << "E0001\r" << "<- E0001\r"
                                 << "[Error]:Device received wrong command E0001\r";
        QTest::newRow("error 5") << "E0005\r" << "<- E0005\r" << "[Error]: E0005\r";
        // The digits are hexadecimal and count as a whole: 0010 is 16 and has no description,
        // unlike 0001.
        QTest::newRow("error 10 is not error 1") << "E0010\r" << "<- E0010\r" << "[Error]: E0010\r";
        QTest::newRow("error ffff") << "EFFFF\r" << "<- EFFFF\r" << "[Error]: EFFFF\r";
    }
    void consoleLines()
    {
        QFETCH(QString, replyText);
        QFETCH(QString, received);
        QFETCH(QString, detail);

        const Protocol::Reply r = Protocol::parseReply(replyText);
        QVERIFY(r.isError());
        QCOMPARE(Protocol::receivedLine(replyText), received);
        // The parsed code selects the description, and the reply follows as received, CR included.
        // Without a description only the blank stands between the colon and the reply.
        QCOMPARE(Protocol::errorDetailLine(r, replyText), detail);
    }

    void trafficLines()
    {
        QCOMPARE(Protocol::sentLine(QStringLiteral("J0702\r")), QStringLiteral("-> J0702\r"));
        QCOMPARE(Protocol::receivedLine(QStringLiteral("K0702 0115\r")), QStringLiteral("<- K0702 0115\r"));
        QCOMPARE(Protocol::deviceErrorText(0), QStringLiteral("Buffer of device was overloaded"));
        QCOMPARE(Protocol::deviceErrorText(1), QStringLiteral("Device received wrong command"));
        // An empty text means that no description is known, as for the E0005 row above.
        QVERIFY(Protocol::deviceErrorText(2).isEmpty());
    }
};

// Runs without any application object, which holds only as long as the tested functions need no
// event loop.
QTEST_APPLESS_MAIN(tst_Protocol)
#include "tst_protocol.moc"

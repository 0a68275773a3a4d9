/*
 * Checks how PresetCheck decides what a saved settings file may send to the board. check() takes
 * the file's bytes, the registers of the model and the id of the connected device, and returns a
 * Result with a verdict, the requests to send and the lines left out; load() does the same for a
 * path. Most tests use the small model from registers(), while sampleModelPreset() gets its
 * registers from the sample description through xmlReader. Some tests create and remove files in
 * the current folder, so it must be writable.
 */
#include "config/command.h"
#include "config/xmlreader.h"
#include "settings/presetcheck.h"
#include "settings/settingsfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

using PresetCheck::LeftOut;
using PresetCheck::Result;

namespace {

// A model with a laser and a TEC switch, set values, a bound, a measured
// value, a status word and an option register.
PresetCheck::Registers registers()
{
    // The two switches, 0700 and 0A1A, are in writable as well, so they are left out for being
    // switches and not for being read-only. Six writable registers less two switches give the
    // limit of four writes that the tests below rely on. 0101, 0303 and 0701 are known but not
    // writable.
    PresetCheck::Registers r;
    r.known = {QStringLiteral("0100"), QStringLiteral("0101"), QStringLiteral("0200"), QStringLiteral("0300"), QStringLiteral("0303"), QStringLiteral("0700"), QStringLiteral("0701"), QStringLiteral("0800"), QStringLiteral("0A1A")};
    r.writable = {QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0300"), QStringLiteral("0800"), QStringLiteral("0700"), QStringLiteral("0A1A")};
    r.laser = {QStringLiteral("0700")};
    r.tec = {QStringLiteral("0A1A")};
    return r;
}

QString reasonName(LeftOut::Reason reason)
{
    // Without a default label the compiler can warn when a new reason has no name here.
    switch (reason) {
    case LeftOut::Reason::LaserSwitch:
        return QStringLiteral("laser");
    case LeftOut::Reason::TecSwitch:
        return QStringLiteral("tec");
    case LeftOut::Reason::ReadOnly:
        return QStringLiteral("read-only");
    case LeftOut::Reason::Unknown:
        return QStringLiteral("unknown");
    case LeftOut::Reason::NotCodeValue:
        return QStringLiteral("not code:value");
    case LeftOut::Reason::Repeated:
        return QStringLiteral("repeated");
    }
    return QString();
}

// "line reason" for each left-out line.
QStringList leftOutOf(const Result &result)
{
    QStringList out;
    for (const LeftOut &entry : result.leftOut)
        out << QStringLiteral("%1 %2").arg(entry.line).arg(reasonName(entry.reason));
    return out;
}

const QByteArray head = "DEVICE:0A1B\n";

} // namespace

class tst_PresetCheck : public QObject
{
    Q_OBJECT
private slots:
    void check_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("line"); // of a refused line
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("leftOut");

        // Verdicts travel through the data table as int, and check() converts the result's verdict
        // in the same way before comparing.
        const int ok = int(Result::Verdict::Accepted);
        const int bad = int(Result::Verdict::BadLine);
        const QStringList none;

        QTest::newRow("preset of the connected model")
            << head + "0100:01F4\n0200:0064\n0300:0FA0\n0800:0004\n" << 0x0A1B << ok << 0
            << QStringList{QStringLiteral("P0100 01F4"), QStringLiteral("P0200 0064"), QStringLiteral("P0300 0FA0"), QStringLiteral("P0800 0004")} << none;
        // The CR before a line feed belongs to the line end and not to the value, and a last line
        // without a line end still counts.
        QTest::newRow("CR LF line ends, no line end at the close")
            << QByteArray("DEVICE:0A1B\r\n0100:01F4\r\n0200:0064") << 0x0A1B << ok << 0
            << QStringList{QStringLiteral("P0100 01F4"), QStringLiteral("P0200 0064")} << none;
        // Both the DEVICE line and the codes are matched without regard to case, and the requests
        // come out in upper case.
        QTest::newRow("lower case, as typed by hand")
            << QByteArray("device:0a1b\n0100:01f4\n") << 0x0A1B << ok << 0 << QStringList{QStringLiteral("P0100 01F4")} << none;
        QTest::newRow("a doubled colon counts as one")
            << head + "0100::01F4\n" << 0x0A1B << ok << 0 << QStringList{QStringLiteral("P0100 01F4")} << none;
        // The DEVICE line may stand anywhere, so the model can't be judged before the whole file
        // has been gone through.
        QTest::newRow("lines before the DEVICE line")
            << QByteArray("0100:01F4\nDEVICE:0A1B\n") << 0x0A1B << ok << 0 << QStringList{QStringLiteral("P0100 01F4")} << none;

        // Refused as a whole: nothing is sent, not even the good lines.
        QTest::newRow("value of words") << head + "0100:01F4\n0100:hello world\n" << 0x0A1B << bad << 3 << none << none;
        QTest::newRow("code of letters") << head + "ZZZZ:0001\n" << 0x0A1B << bad << 2 << none << none;
        // A value needs exactly four digits: a short one is not padded and a long one is not cut,
        // as either would send a number the file does not state.
        QTest::newRow("value of one digit") << head + "0100:1\n" << 0x0A1B << bad << 2 << none << none;
        QTest::newRow("value of five digits") << head + "0100:01F40\n" << 0x0A1B << bad << 2 << none << none;
        // Far below the size cap, so it is the form of the value that refuses the file.
        QTest::newRow("value of 100000 characters")
            << head + "0100:" + QByteArray(100000, 'F') + "\n" << 0x0A1B << bad << 2 << none << none;
        // A CR alone does not end a line, so this is one line whose value runs on to "P0700 0008".
        // Sent as it stands, it would carry a second request, for the laser switch, past the rule
        // that leaves that switch out.
        QTest::newRow("CR and a second request inside a line")
            << head + "0100:01F4\r" + "P0700 0008\n" << 0x0A1B << bad << 2 << none << none;
        // The code is not trimmed: with the blank it has five characters.
        QTest::newRow("code with a blank") << head + "0100 :01F4\n" << 0x0A1B << bad << 2 << none << none;
        QTest::newRow("bad line before the DEVICE line")
            << QByteArray("0100:xyz\nDEVICE:0A1B\n") << 0x0A1B << bad << 1 << none << none;

        // Left out, the rest is sent.
        QTest::newRow("laser switched on") << head + "0700:0008\n0100:01F4\n" << 0x0A1B << ok << 0
                                           << QStringList{QStringLiteral("P0100 01F4")} << QStringList{QStringLiteral("2 laser")};
        // The code is compared in upper case, so 0a1a is found as the TEC switch. A file with
        // nothing left to send is still accepted, with an empty list of requests.
        QTest::newRow("TEC switched on, lower case")
            << head + "0a1a:0008\n" << 0x0A1B << ok << 0 << none << QStringList{QStringLiteral("2 tec")};
        QTest::newRow("bound, measured value and status word")
            << head + "0101:000A\n0100:01F4\n0303:0010\n0701:0001\n" << 0x0A1B << ok << 0 << QStringList{QStringLiteral("P0100 01F4")}
            << QStringList{QStringLiteral("2 read-only"), QStringLiteral("4 read-only"), QStringLiteral("5 read-only")};
        // 0999 is not among the known registers, which sets it apart from the read-only ones
        // above.
        QTest::newRow("register the model does not have")
            << head + "0999:0001\n" << 0x0A1B << ok << 0 << none << QStringList{QStringLiteral("2 unknown")};
        QTest::newRow("lines that are not code:value, blank lines not counted")
            << head + "hello\n\n0100:\n  \na:b:c\n0200:0064\n" << 0x0A1B << ok << 0 << QStringList{QStringLiteral("P0200 0064")}
            << QStringList{QStringLiteral("2 not code:value"), QStringLiteral("4 not code:value"), QStringLiteral("6 not code:value")};

        // Each register once: the last value counts, in the place of the
        // first line.
        QTest::newRow("a register set twice")
            << head + "0100:0001\n0200:0064\n0100:01F4\n" << 0x0A1B << ok << 0
            << QStringList{QStringLiteral("P0100 01F4"), QStringLiteral("P0200 0064")} << QStringList{QStringLiteral("2 repeated")};
        // Four writes with a limit of four: the limit itself is still allowed. The repeated 0100
        // leaves three requests, and the value 0002 takes the place of the first one.
        QTest::newRow("as many writes as registers to write, one of them repeated")
            << head + "0100:0001\n0300:0FA0\n0100:0002\n0800:0004\n" << 0x0A1B << ok << 0
            << QStringList{QStringLiteral("P0100 0002"), QStringLiteral("P0300 0FA0"), QStringLiteral("P0800 0004")}
            << QStringList{QStringLiteral("2 repeated")};
        // Eleven lines, but ten of them name a register that is only read, which leaves one write
        // to hold against the limit of four.
        QTest::newRow("lines left out do not count as writes")
            << head + QByteArray("0101:000A\n").repeated(10) + "0100:01F4\n" << 0x0A1B << ok << 0
            << QStringList{QStringLiteral("P0100 01F4")}
            << QStringList{QStringLiteral("2 read-only"), QStringLiteral("3 read-only"), QStringLiteral("4 read-only"),
                           QStringLiteral("5 read-only"), QStringLiteral("6 read-only"), QStringLiteral("7 read-only"),
                           QStringLiteral("8 read-only"), QStringLiteral("9 read-only"), QStringLiteral("10 read-only"),
                           QStringLiteral("11 read-only")};
        // More writes than the model has registers to write (four here): no
        // preset, nothing is sent.
        const int tooMany = int(Result::Verdict::TooManyWrites);
        // Repeated lines count: five writes are over the limit although they name just four
        // registers. Counting after the repeats were merged would let this file pass.
        QTest::newRow("one write more than registers to write")
            << head + "0100:0001\n0200:0002\n0300:0003\n0800:0004\n0100:0005\n" << 0x0A1B << tooMany << 0 << none << none;
        QTest::newRow("300 lines over two registers")
            << head + QByteArray("0100:03E8\n0300:1388\n").repeated(150) << 0x0A1B << tooMany << 0 << none << none;

        // The model check, as before.
        QTest::newRow("no DEVICE line") << QByteArray("0100:01F4\n") << 0x0A1B << int(Result::Verdict::NoDeviceLine)
                                        << 0 << none << none;
        // The length is given because the bytes include zeros, where a plain C string would end.
        QTest::newRow("binary junk") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << 0x0A1B
                                     << int(Result::Verdict::NoDeviceLine) << 0 << none << none;
        QTest::newRow("another model") << QByteArray("DEVICE:0B02\n0100:01F4\n") << 0x0A1B
                                       << int(Result::Verdict::OtherDevice) << 0 << none << none;
        // Cut to 16 bits, 10A1B would become 0A1B and match the connected model, so the number has
        // to be compared whole.
        QTest::newRow("a DEVICE of five digits") << QByteArray("DEVICE:10A1B\n0100:01F4\n") << 0x0A1B
                                                 << int(Result::Verdict::OtherDevice) << 0 << none << none;
        // One matching DEVICE line is not enough: a later one for another model refuses the file,
        // including the good line between them.
        QTest::newRow("a second DEVICE line for another model")
            << head + "0100:01F4\nDEVICE:0B02\n" << 0x0A1B << int(Result::Verdict::OtherDevice) << 0 << none << none;
        // Id 0 stands for no known model here, and the file is refused whatever device it names.
        QTest::newRow("no model known") << head + "0100:01F4\n" << 0 << int(Result::Verdict::OtherDevice) << 0 << none
                                        << none;
    }
    void check()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, deviceId);
        QFETCH(int, verdict);
        QFETCH(int, line);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, leftOut);

        const Result result = PresetCheck::check(file, registers(), quint16(deviceId));
        QCOMPARE(int(result.verdict), verdict);
        QCOMPARE(result.line, line);
        QCOMPARE(result.requests, requests);
        QCOMPARE(leftOutOf(result), leftOut);
        // accepted() has to agree with the verdict in each row, so no refused file can pass for an
        // accepted one.
        QCOMPARE(result.accepted(), verdict == int(Result::Verdict::Accepted));
    }

    void sizeCap_data()
    {
        QTest::addColumn<int>("extraBytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the cap") << 0 << true;
        QTest::newRow("one byte over") << 1 << false;
    }
    void sizeCap()
    {
        QFETCH(int, extraBytes);
        QFETCH(bool, accepted);
        // Filled with one valid line over and over (a register the model
        // only reads: no write), then padded with blanks.
        const QByteArray line = "0101:000A\n";
        QByteArray file = head;
        // The division rounds down to whole lines. With a cap of 1 MiB, 1048576 - 12 bytes of head
        // leave 1048564, which is 104856 lines of 10 bytes and 4 bytes over.
        file += line.repeated(int((PresetCheck::maxFileBytes - file.size()) / line.size()));
        // The blanks fill the rest up to the cap, plus the extra byte in the second row. They form
        // a blank last line, which is not reported and so does not disturb the count of lines left
        // out.
        file += QByteArray(int(PresetCheck::maxFileBytes - file.size()) + extraBytes, ' ');
        QCOMPARE(file.size(), PresetCheck::maxFileBytes + extraBytes);

        const Result result = PresetCheck::check(file, registers(), 0x0A1B);
        QCOMPARE(result.accepted(), accepted);
        if (accepted) {
            QVERIFY(result.requests.isEmpty());
            // The list in the Result holds each line left out, however many there are; only the
            // text from leftOutLines() is shortened, as consoleTexts() shows.
            QCOMPARE(result.leftOut.size(), int((PresetCheck::maxFileBytes - head.size()) / line.size()));
        } else {
            QCOMPARE(result.verdict, Result::Verdict::TooLarge);
            QVERIFY(result.requests.isEmpty());
        }
    }

    void consoleTexts()
    {
        const QString path = QStringLiteral("/home/op/preset.msf");
        // The message shows the CR as a backslash and an r, so the quoted line can't break up the
        // console output.
        const Result bad = PresetCheck::check(head + "0100:01F4\r" + "P0700 0008\n", registers(), 0x0A1B);
        QCOMPARE(bad.refusal(path), QStringLiteral("Settings file \"/home/op/preset.msf\" is refused: line 2 "
                                                   "\"0100:01F4\\rP0700 0008\": the value is not four hexadecimal "
                                                   "digits; nothing was sent."));
        const Result code = PresetCheck::check(head + "ZZZZ:0001\n", registers(), 0x0A1B);
        QCOMPARE(code.refusal(path), QStringLiteral("Settings file \"/home/op/preset.msf\" is refused: line 2 "
                                                    "\"ZZZZ:0001\": the register code is not four hexadecimal "
                                                    "digits; nothing was sent."));
        // The 300 are the writes as the file has them, before repeats are merged. The 4 are the
        // six writable registers of registers() less the laser and TEC switches.
        const Result notPreset = PresetCheck::check(head + QByteArray("0100:03E8\n0300:1388\n").repeated(150), registers(), 0x0A1B);
        QCOMPARE(notPreset.refusal(path), QStringLiteral("Settings file \"/home/op/preset.msf\" is refused: it asks for 300 "
                                                    "writes, and this model has 4 registers a preset writes, each once; "
                                                    "it is no preset. Nothing was sent."));
        // Nothing but line ends, so there is no DEVICE line either; the size is the reason that is
        // given.
        const Result large = PresetCheck::check(QByteArray(PresetCheck::maxFileBytes + 1, '\n'), registers(), 0x0A1B);
        QCOMPARE(large.refusal(path), QStringLiteral("Settings file \"/home/op/preset.msf\" is refused: it is larger "
                                                     "than 1 MiB, far more than any preset; nothing was sent."));
        // The model texts are those the operator has always seen.
        QCOMPARE(PresetCheck::check("DEVICE:0B02\n", registers(), 0x0A1B).refusal(path),
                 QStringLiteral("This configuration file was created for another device"));
        QCOMPARE(PresetCheck::check("0100:01F4\n", registers(), 0x0A1B).refusal(path),
                 QStringLiteral("This configuration file does not name its device"));

        const Result mixed = PresetCheck::check(
            head + "0700:0008\n0100:01F4\n0101:000A\n0A1A:0008\n0303:0010\n0200:0064\n", registers(), 0x0A1B);
        QCOMPARE(mixed.leftOutLines(),
                 (QStringList{QStringLiteral("Left out of the settings file, the laser switch is never written from a settings file: "
                                             "line 2 (0700:0008)"),
                              QStringLiteral("Left out of the settings file, the TEC switch is never written from a settings file: "
                                             "line 5 (0A1A:0008)"),
                              QStringLiteral("Left out of the settings file, registers this model only reads: line 4 (0101:000A), "
                                             "line 6 (0303:0010)")}));
        // The six lines after the DEVICE line add up: two are sent and four are left out.
        QCOMPARE(mixed.sentLine(), QStringLiteral("Settings file: 2 values sent, 4 lines left out."));
        // One value takes the singular, and the part about lines left out is missing when there
        // are none.
        QCOMPARE(PresetCheck::check(head + "0100:01F4\n", registers(), 0x0A1B).sentLine(),
                 QStringLiteral("Settings file: 1 value sent."));
        // The earlier line is the one reported, with the value that was not sent; the later value
        // goes out in its place.
        const Result repeated = PresetCheck::check(head + "0100:0001\n0100:01F4\n", registers(), 0x0A1B);
        QCOMPARE(repeated.leftOutLines(), QStringList{QStringLiteral("Left out of the settings file, registers a later "
                                                                     "line sets again (the last value counts): line 2 "
                                                                     "(0100:0001)")});
        QCOMPARE(repeated.sentLine(), QStringLiteral("Settings file: 1 value sent, 1 line left out."));

        // A flood of left-out lines names the first ones only.
        QByteArray many = head;
        for (int i = 0; i < 25; ++i)
            many += "0303:0010\n";
        const QStringList lines = PresetCheck::check(many, registers(), 0x0A1B).leftOutLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(QStringLiteral("line 21 (0303:0010) and 5 more")), qPrintable(lines.first()));
    }

    // The sample description read as the program reads it: what the
    // operator can write goes out, the switches and what the board only
    // reports do not.
    void sampleModelPreset()
    {
        // QFile::copy() does not overwrite, so it fails if a DDBconfig.xml is already in the
        // current folder. The removal at the end clears the way for the next run.
        QVERIFY(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/DDBconfig.xml"), QStringLiteral("DDBconfig.xml")));
        xmlReader reader;
        device_t device;
        bool loaded = false;
        // The signal has to arrive while parseDeviceConfig() runs, because loaded is tested right
        // after that call.
        connect(&reader, &xmlReader::endOfLoadingConfig, this, [&loaded](bool found) { loaded = found; });
        reader.parseDeviceConfig(QStringLiteral("DDBconfig.xml"), device, 0x0A1B);
        QVERIFY(loaded);
        const PresetCheck::Registers r = PresetCheck::Registers::of(device);
        QCOMPARE(r.laser, (QSet<QString>{QStringLiteral("0700")}));
        QCOMPARE(r.tec, (QSet<QString>{QStringLiteral("0A1A")}));

        // A file as "Save settings" writes it, every register the board reported.
        QMap<QString, int> raw;
        // Each register of the description gets the value 1, so the requests below all end in 0001
        // and differ by their code alone.
        for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it)
            raw.insert(it.key(), 1);
        const QStringList saved = SettingsFile::compose(0x0A1B, raw, {});
        const Result result = PresetCheck::check(saved.join(QLatin1Char('\n')).toUtf8() + '\n', r, 0x0A1B);
        QVERIFY(result.accepted());
        QCOMPARE(result.requests,
                 (QStringList{QStringLiteral("P0100 0001"), QStringLiteral("P0200 0001"), QStringLiteral("P0300 0001"), QStringLiteral("P0400 0001"), QStringLiteral("P0500 0001"), QStringLiteral("P0504 0001"),
                              QStringLiteral("P0600 0001"), QStringLiteral("P0601 0001"), QStringLiteral("P0800 0001")}));
        // 0700 is in neither this list nor the requests, so the saved text has no line for it; a
        // line for the laser switch would be reported here.
        QStringList left;
        // Line numbers start at 1 and the list index at 0, hence the minus one. The first four
        // characters of a saved line are its register code.
        for (const LeftOut &entry : result.leftOut)
            left << saved.at(entry.line - 1).left(4) + QLatin1Char(' ') + reasonName(entry.reason);
        QCOMPARE(left, (QStringList{QStringLiteral("0101 read-only"), QStringLiteral("0102 read-only"), QStringLiteral("0201 read-only"), QStringLiteral("0202 read-only"),
                                    QStringLiteral("0301 read-only"), QStringLiteral("0302 read-only"), QStringLiteral("0303 read-only"), QStringLiteral("0501 read-only"),
                                    QStringLiteral("0502 read-only"), QStringLiteral("0503 read-only"), QStringLiteral("0701 read-only"), QStringLiteral("0A1A tec")}));
        releaseDescription(device);
        QFile::remove(QStringLiteral("DDBconfig.xml"));
    }

    void loadReadsTheFile_data()
    {
        QTest::addColumn<QString>("setup"); // "file", "missing", "folder", "large"
        QTest::addColumn<int>("verdict");
        QTest::newRow("preset") << "file" << int(Result::Verdict::Accepted);
        QTest::newRow("missing") << "missing" << int(Result::Verdict::FileError);
        QTest::newRow("a folder") << "folder" << int(Result::Verdict::FileError);
        QTest::newRow("20 MB") << "large" << int(Result::Verdict::TooLarge);
        // Opening a FIFO for reading waits for a writer: refused instead.
        QTest::newRow("a FIFO") << "fifo" << int(Result::Verdict::FileError);
    }
    void loadReadsTheFile()
    {
        QFETCH(QString, setup);
        QFETCH(int, verdict);
        const QString path = QStringLiteral("preset.msf");
        // An earlier row may have left a file or a folder here. QFile::remove() does not take away
        // a folder, so the second call is needed before the next row can create its file.
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (setup == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (setup != QLatin1String("missing")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(head + "0100:01F4\n");
            // The file begins with the same valid preset as the first row and grows to 20971520
            // bytes, so its size alone decides the verdict.
            if (setup == QLatin1String("large"))
                QVERIFY(file.resize(20 * 1024 * 1024));
        }
        // No process writes to the FIFO, so load() has to refuse it by its type; an ordinary open
        // for reading would never return.
        const Result result = PresetCheck::load(path, registers(), 0x0A1B);
        QCOMPARE(int(result.verdict), verdict);
        if (result.verdict == Result::Verdict::FileError) {
            QVERIFY(!result.error.isEmpty());
            QVERIFY(result.refusal(path).startsWith(QStringLiteral("Settings file \"preset.msf\" can't be read: ")));
        }
        if (setup == QLatin1String("fifo") || setup == QLatin1String("folder"))
            QCOMPARE(result.error, QStringLiteral("Not a regular file (a %1)").arg(setup == QLatin1String("fifo") ? QStringLiteral("FIFO") : QStringLiteral("folder")));
        // Removed before the last comparison, so a failure there leaves no file behind. The Result
        // does not need the file any more.
        QFile::remove(path);
        if (result.accepted())
            QCOMPARE(result.requests, QStringList{QStringLiteral("P0100 01F4")});
    }
};

QTEST_GUILESS_MAIN(tst_PresetCheck)
#include "tst_presetcheck.moc"

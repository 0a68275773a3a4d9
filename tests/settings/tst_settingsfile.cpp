/*
 * Checks the SettingsFile functions that write, read and judge a saved settings file, and the one
 * that maintains a list of recent files. Apart from a single round trip, the checks come in pairs:
 * Qt Test runs the _data slot to fill a table, then calls the slot of the matching name once per
 * row. Raw register values go through compose to become "code:value" lines. parse turns such lines
 * into a Contents with device ids, requests and a count of skipped lines, from which verdictFor
 * decides whether the file fits the current device id. The rows share no state.
 */
#include "settings/settingsfile.h"

#include <QtTest>

using SettingsFile::Contents;
using Verdict = SettingsFile::Contents::Verdict;
// Lets Verdict travel through a test table as a QVariant. It has to stand at global scope and
// ahead of the addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(Verdict)

class tst_SettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void extension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "/p/preset" << "/p/preset.msf";
        QTest::newRow("has it") << "/p/preset.msf" << "/p/preset.msf";
        // The suffix is compared case-sensitively, so .MSF counts as a foreign extension. Such an
        // extension is kept and .msf goes behind it.
        QTest::newRow("upper case is not it") << "/p/preset.MSF" << "/p/preset.MSF.msf";
        QTest::newRow("other extension") << "/p/preset.txt" << "/p/preset.txt.msf";
        QTest::newRow("dot only") << "/p/preset." << "/p/preset..msf";
    }
    void extension()
    {
        // QFETCH looks the column up by the variable's name, so the two spellings must agree.
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(SettingsFile::withExtension(name), file);
    }

    void compose_data()
    {
        // Qt Test checks each streamed datum against its column's type, so the rows spell out
        // quint16(...); a bare 0x0A1B would be an int and stop the run.
        QTest::addColumn<quint16>("id");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QStringList>("options"); // "code=command"
        QTest::addColumn<QStringList>("lines");
        // Values are written as four hex digits: 500 gives 01F4 and 100 gives 0064. The raw 2 of
        // 0700 does not appear; each option of that register gets a line of its own instead, in
        // the order given.
        QTest::newRow("example")
            << quint16(0x0A1B) << QVariantMap{{QStringLiteral("0100"), 500}, {QStringLiteral("0200"), 100}, {QStringLiteral("0700"), 2}}
            << QStringList{QStringLiteral("0700=0001"), QStringLiteral("0700=0000")}
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:01F4"), QStringLiteral("0200:0064"), QStringLiteral("0700:0001"), QStringLiteral("0700:0000")};
        // Only options of 0700 become lines. 0800 keeps its raw value 5 despite its two options,
        // and the 0700 line comes after it, because option lines follow the plain values.
        QTest::newRow("options on another register stay off the laser state word")
            << quint16(0x0A1B) << QVariantMap{{QStringLiteral("0700"), 2}, {QStringLiteral("0800"), 5}}
            << QStringList{QStringLiteral("0800=0001"), QStringLiteral("0700=0008"), QStringLiteral("0800=0004")}
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0800:0005"), QStringLiteral("0700:0008")};
        // The map sorts by key, so the order of this initializer has no effect on the lines.
        QTest::newRow("code order, 0200 where the map puts it after 0100")
            << quint16(0x0A1B)
            << QVariantMap{{QStringLiteral("0300"), 5000}, {QStringLiteral("0200"), 1}, {QStringLiteral("0102"), 5000}, {QStringLiteral("0100"), 1000}, {QStringLiteral("0101"), 10}}
            << QStringList{}
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:03E8"), QStringLiteral("0101:000A"), QStringLiteral("0102:1388"), QStringLiteral("0200:0001"), QStringLiteral("0300:1388")};
        // 0200 is written only together with 0100; the other registers do not depend on it, so
        // 0300 stays.
        QTest::newRow("0200 dropped without 0100")
            << quint16(0x0C07) << QVariantMap{{QStringLiteral("0200"), 100}, {QStringLiteral("0300"), 7}} << QStringList{}
            << QStringList{QStringLiteral("DEVICE:0C07"), QStringLiteral("0300:0007")};
        QTest::newRow("no 0700: no option lines")
            << quint16(0x0B02) << QVariantMap{{QStringLiteral("0500"), 2500}} << QStringList{QStringLiteral("0700=0001"), QStringLiteral("0700=0004")}
            << QStringList{QStringLiteral("DEVICE:0B02"), QStringLiteral("0500:09C4")};
        // The presence of 0700 counts, not its value: a raw 0 still brings out the option line.
        QTest::newRow("upper case, lower-case codes and texts")
            << quint16(0x00ab) << QVariantMap{{QStringLiteral("0a1a"), 0xbeef}, {QStringLiteral("0700"), 0}} << QStringList{QStringLiteral("0700=00ff")}
            << QStringList{QStringLiteral("DEVICE:00AB"), QStringLiteral("0A1A:BEEF"), QStringLiteral("0700:00FF")};
        // The low 16 bits are written: 65536 - 250 = 65286, which is FF06, and -1 becomes FFFF.
        QTest::newRow("negative signed value as two's complement")
            << quint16(0x0A1B) << QVariantMap{{QStringLiteral("0500"), -250}, {QStringLiteral("0504"), -1}} << QStringList{}
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0500:FF06"), QStringLiteral("0504:FFFF")};
    }
    void compose()
    {
        QFETCH(quint16, id);
        // The comma in QMap<QString, int> would split the arguments of the QFETCH macro, so the
        // column holds a QVariantMap that is converted below.
        QFETCH(QVariantMap, values);
        QFETCH(QStringList, options);
        QFETCH(QStringList, lines);
        QMap<QString, int> raw;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            raw.insert(it.key(), it.value().toInt());
        QList<SettingsFile::OptionState> states;
        // The second section takes everything behind the first equals sign, so "0700=0001" gives
        // code 0700 and command 0001.
        for (const QString &option : options)
            states << SettingsFile::OptionState{option.section(QLatin1Char('='), 0, 0), option.section(QLatin1Char('='), 1)};
        QCOMPARE(SettingsFile::compose(id, raw, states), lines);
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<quint32>>("ids");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<int>("skipped");
        // A value line becomes "P", the code, a space and the value. The device line goes into the
        // ids and yields no request.
        QTest::newRow("saved file")
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:01F4"), QStringLiteral("0200:0064"), QStringLiteral("0700:0001")}
            << QList<quint32>{0x0A1B} << QStringList{QStringLiteral("P0100 01F4"), QStringLiteral("P0200 0064"), QStringLiteral("P0700 0001")} << 0;
        // The id is compared as a number, so its case is lost, while the value is passed on as
        // text and stays 01f4.
        QTest::newRow("lower-case key and digits")
            << QStringList{QStringLiteral("device:0a1b"), QStringLiteral("0100:01f4")} << QList<quint32>{0x0A1B}
            << QStringList{QStringLiteral("P0100 01f4")} << 0;
        QTest::newRow("code and colon only") << QStringList{QStringLiteral("0100:")} << QList<quint32>{} << QStringList{} << 1;
        QTest::newRow("three parts") << QStringList{QStringLiteral("0100:01F4:7")} << QList<quint32>{} << QStringList{} << 1;
        // Empty parts between colons do not count, so two parts remain and the line is valid; the
        // row "code and colon only" is skipped because just one remains.
        QTest::newRow("doubled colon is one") << QStringList{QStringLiteral("0100::01F4")} << QList<quint32>{}
                                              << QStringList{QStringLiteral("P0100 01F4")} << 0;
        QTest::newRow("empty and blank lines") << QStringList{QString(), QStringLiteral("   "), QStringLiteral(":")} << QList<quint32>{} << QStringList{} << 3;
        // An unreadable id is stored as 0 rather than skipped, so the file still counts as having
        // a device line.
        QTest::newRow("device value not a number")
            << QStringList{QStringLiteral("DEVICE:XYZ"), QStringLiteral("0100:0001")} << QList<quint32>{0} << QStringList{QStringLiteral("P0100 0001")} << 0;
        QTest::newRow("value lines before and after the device line keep their order")
            << QStringList{QStringLiteral("0300:0001"), QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:0002")} << QList<quint32>{0x0A1B}
            << QStringList{QStringLiteral("P0300 0001"), QStringLiteral("P0100 0002")} << 0;
    }
    void parse()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<quint32>, ids);
        QFETCH(QStringList, requests);
        QFETCH(int, skipped);
        const Contents contents = SettingsFile::parse(lines);
        QCOMPARE(contents.deviceIds, ids);
        QCOMPARE(contents.requests, requests);
        QCOMPARE(contents.skippedLines, skipped);
    }

    void verdict_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<quint16>("current");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("match") << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:0001")} << quint16(0x0A1B) << Verdict::Accepted;
        QTest::newRow("lower case match") << QStringList{QStringLiteral("device:0a1b")} << quint16(0x0A1B) << Verdict::Accepted;
        QTest::newRow("other model") << QStringList{QStringLiteral("DEVICE:0B02")} << quint16(0x0A1B) << Verdict::OtherDevice;
        // Ids are held in 32 bits for this case: cut to 16 bits, 10A1B would become 0A1B and be
        // accepted.
        QTest::newRow("wider than 16 bits") << QStringList{QStringLiteral("DEVICE:10A1B")} << quint16(0x0A1B) << Verdict::OtherDevice;
        QTest::newRow("no device line") << QStringList{QStringLiteral("0100:0001")} << quint16(0x0A1B) << Verdict::NoDeviceLine;
        QTest::newRow("empty file") << QStringList{} << quint16(0x0A1B) << Verdict::NoDeviceLine;
        // One matching device line is not enough; a later one with another id rejects the file.
        QTest::newRow("second device line differs")
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:0001"), QStringLiteral("DEVICE:0B02")} << quint16(0x0A1B) << Verdict::OtherDevice;
        // A current id of 0 means no model is known, so even an equal id in the file must not be
        // accepted.
        QTest::newRow("no model known") << QStringList{QStringLiteral("DEVICE:0000")} << quint16(0) << Verdict::OtherDevice;
        // XYZ is read as 0 and would equal the current id, which makes the rule for 0 necessary
        // here too.
        QTest::newRow("garbage id with no model known") << QStringList{QStringLiteral("DEVICE:XYZ")} << quint16(0) << Verdict::OtherDevice;
    }
    void verdict()
    {
        QFETCH(QStringList, lines);
        QFETCH(quint16, current);
        QFETCH(Verdict, verdict);
        QCOMPARE(SettingsFile::parse(lines).verdictFor(current), verdict);
    }

    void composedFileReadsBack()
    {
        // The raw 2 of 0700 must not come back; the option's 0004 takes its place. -250 returns as
        // its 16-bit pattern FF06, not as a signed number.
        const QMap<QString, int> raw{{QStringLiteral("0100"), 500}, {QStringLiteral("0200"), 100}, {QStringLiteral("0500"), -250}, {QStringLiteral("0700"), 2}};
        const Contents contents = SettingsFile::parse(SettingsFile::compose(0x0A1B, raw, {{QStringLiteral("0700"), QStringLiteral("0004")}}));
        QCOMPARE(contents.verdictFor(0x0A1B), Verdict::Accepted);
        // The parentheses around the list keep its commas from splitting the arguments of
        // QCOMPARE.
        QCOMPARE(contents.requests, (QStringList{QStringLiteral("P0100 01F4"), QStringLiteral("P0200 0064"), QStringLiteral("P0500 FF06"), QStringLiteral("P0700 0004")}));
    }

    void recentFiles_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first") << QStringList{} << QStringLiteral("/a") << QStringList{QStringLiteral("/a")};
        QTest::newRow("newest first") << QStringList{QStringLiteral("/b"), QStringLiteral("/c")} << QStringLiteral("/a") << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")};
        QTest::newRow("again moves to the front") << QStringList{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/c")} << QStringLiteral("/a")
                                                  << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")};
        QTest::newRow("every duplicate goes") << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/a")} << QStringLiteral("/a") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
        // The list holds five entries at most: /6 in front makes six, so /5 at the end goes.
        QTest::newRow("sixth drops the oldest") << QStringList{QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"), QStringLiteral("/4"), QStringLiteral("/5")} << QStringLiteral("/6")
                                                << QStringList{QStringLiteral("/6"), QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"), QStringLiteral("/4")};
        // /5 is already in the list, so moving it to the front leaves five entries and nothing has
        // to be cut.
        QTest::newRow("again in a full list drops nothing") << QStringList{QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"), QStringLiteral("/4"), QStringLiteral("/5")} << QStringLiteral("/5")
                                                            << QStringList{QStringLiteral("/5"), QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"), QStringLiteral("/4")};
        // The limit applies to the whole result, not just to one surplus entry: seven stored and
        // one new make eight, and the last three go.
        QTest::newRow("overlong stored list is cut") << QStringList{QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"), QStringLiteral("/4"), QStringLiteral("/5"), QStringLiteral("/6"), QStringLiteral("/7")}
                                                     << QStringLiteral("/0") << QStringList{QStringLiteral("/0"), QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"), QStringLiteral("/4")};
        // Paths differing only in case are separate entries.
        QTest::newRow("exact comparison") << QStringList{QStringLiteral("/A")} << QStringLiteral("/a") << QStringList{QStringLiteral("/a"), QStringLiteral("/A")};
    }
    void recentFiles()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, path);
        QFETCH(QStringList, after);
        QCOMPARE(SettingsFile::withRecentFile(before, path), after);
    }
};

// Runs without an application object, so the functions tested here must not come to need one or an
// event loop.
QTEST_APPLESS_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"

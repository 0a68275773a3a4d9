#include "settings/settingsfile.h"

#include <QtTest>

using SettingsFile::Contents;
using Verdict = SettingsFile::Contents::Verdict;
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
        QTest::newRow("upper case is not it") << "/p/preset.MSF" << "/p/preset.MSF.msf";
        QTest::newRow("other extension") << "/p/preset.txt" << "/p/preset.txt.msf";
        QTest::newRow("dot only") << "/p/preset." << "/p/preset..msf";
    }
    void extension()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(SettingsFile::withExtension(name), file);
    }

    void compose_data()
    {
        QTest::addColumn<quint16>("id");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QStringList>("options"); // "code=command"
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("example")
            << quint16(0x0A1B) << QVariantMap{{"0100", 500}, {"0200", 100}, {"0700", 2}}
            << QStringList{"0700=0001", "0700=0000"}
            << QStringList{"DEVICE:0A1B", "0100:01F4", "0200:0064", "0700:0001", "0700:0000"};
        QTest::newRow("options on another register stay off the laser state word")
            << quint16(0x0A1B) << QVariantMap{{"0700", 2}, {"0800", 5}}
            << QStringList{"0800=0001", "0700=0008", "0800=0004"}
            << QStringList{"DEVICE:0A1B", "0800:0005", "0700:0008"};
        QTest::newRow("code order, 0200 where the map puts it after 0100")
            << quint16(0x0A1B)
            << QVariantMap{{"0300", 5000}, {"0200", 1}, {"0102", 5000}, {"0100", 1000}, {"0101", 10}}
            << QStringList{}
            << QStringList{"DEVICE:0A1B", "0100:03E8", "0101:000A", "0102:1388", "0200:0001", "0300:1388"};
        QTest::newRow("0200 dropped without 0100")
            << quint16(0x0C07) << QVariantMap{{"0200", 100}, {"0300", 7}} << QStringList{}
            << QStringList{"DEVICE:0C07", "0300:0007"};
        QTest::newRow("no 0700: no option lines")
            << quint16(0x0B02) << QVariantMap{{"0500", 2500}} << QStringList{"0700=0001", "0700=0004"}
            << QStringList{"DEVICE:0B02", "0500:09C4"};
        QTest::newRow("upper case, lower-case codes and texts")
            << quint16(0x00ab) << QVariantMap{{"0a1a", 0xbeef}, {"0700", 0}} << QStringList{"0700=00ff"}
            << QStringList{"DEVICE:00AB", "0A1A:BEEF", "0700:00FF"};
        QTest::newRow("negative signed value as two's complement")
            << quint16(0x0A1B) << QVariantMap{{"0500", -250}, {"0504", -1}} << QStringList{}
            << QStringList{"DEVICE:0A1B", "0500:FF06", "0504:FFFF"};
    }
    void compose()
    {
        QFETCH(quint16, id);
        QFETCH(QVariantMap, values);
        QFETCH(QStringList, options);
        QFETCH(QStringList, lines);
        QMap<QString, int> raw;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            raw.insert(it.key(), it.value().toInt());
        QList<SettingsFile::OptionState> states;
        for (const QString &option : options)
            states << SettingsFile::OptionState{option.section('=', 0, 0), option.section('=', 1)};
        QCOMPARE(SettingsFile::compose(id, raw, states), lines);
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<quint32>>("ids");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<int>("skipped");
        QTest::newRow("saved file")
            << QStringList{"DEVICE:0A1B", "0100:01F4", "0200:0064", "0700:0001"}
            << QList<quint32>{0x0A1B} << QStringList{"P0100 01F4", "P0200 0064", "P0700 0001"} << 0;
        QTest::newRow("lower-case key and digits")
            << QStringList{"device:0a1b", "0100:01f4"} << QList<quint32>{0x0A1B}
            << QStringList{"P0100 01f4"} << 0;
        QTest::newRow("code and colon only") << QStringList{"0100:"} << QList<quint32>{} << QStringList{} << 1;
        QTest::newRow("three parts") << QStringList{"0100:01F4:7"} << QList<quint32>{} << QStringList{} << 1;
        QTest::newRow("doubled colon is one") << QStringList{"0100::01F4"} << QList<quint32>{}
                                              << QStringList{"P0100 01F4"} << 0;
        QTest::newRow("empty and blank lines") << QStringList{"", "   ", ":"} << QList<quint32>{} << QStringList{} << 3;
        QTest::newRow("device value not a number")
            << QStringList{"DEVICE:XYZ", "0100:0001"} << QList<quint32>{0} << QStringList{"P0100 0001"} << 0;
        QTest::newRow("value lines before and after the device line keep their order")
            << QStringList{"0300:0001", "DEVICE:0A1B", "0100:0002"} << QList<quint32>{0x0A1B}
            << QStringList{"P0300 0001", "P0100 0002"} << 0;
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
        QTest::newRow("match") << QStringList{"DEVICE:0A1B", "0100:0001"} << quint16(0x0A1B) << Verdict::Accepted;
        QTest::newRow("lower case match") << QStringList{"device:0a1b"} << quint16(0x0A1B) << Verdict::Accepted;
        QTest::newRow("other model") << QStringList{"DEVICE:0B02"} << quint16(0x0A1B) << Verdict::OtherDevice;
        QTest::newRow("wider than 16 bits") << QStringList{"DEVICE:10A1B"} << quint16(0x0A1B) << Verdict::OtherDevice;
        QTest::newRow("no device line") << QStringList{"0100:0001"} << quint16(0x0A1B) << Verdict::NoDeviceLine;
        QTest::newRow("empty file") << QStringList{} << quint16(0x0A1B) << Verdict::NoDeviceLine;
        QTest::newRow("second device line differs")
            << QStringList{"DEVICE:0A1B", "0100:0001", "DEVICE:0B02"} << quint16(0x0A1B) << Verdict::OtherDevice;
        QTest::newRow("no model known") << QStringList{"DEVICE:0000"} << quint16(0) << Verdict::OtherDevice;
        QTest::newRow("garbage id with no model known") << QStringList{"DEVICE:XYZ"} << quint16(0) << Verdict::OtherDevice;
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
        const QMap<QString, int> raw{{"0100", 500}, {"0200", 100}, {"0500", -250}, {"0700", 2}};
        const Contents contents = SettingsFile::parse(SettingsFile::compose(0x0A1B, raw, {{"0700", "0004"}}));
        QCOMPARE(contents.verdictFor(0x0A1B), Verdict::Accepted);
        QCOMPARE(contents.requests, (QStringList{"P0100 01F4", "P0200 0064", "P0500 FF06", "P0700 0004"}));
    }

    void recentFiles_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first") << QStringList{} << "/a" << QStringList{"/a"};
        QTest::newRow("newest first") << QStringList{"/b", "/c"} << "/a" << QStringList{"/a", "/b", "/c"};
        QTest::newRow("again moves to the front") << QStringList{"/b", "/a", "/c"} << "/a"
                                                  << QStringList{"/a", "/b", "/c"};
        QTest::newRow("every duplicate goes") << QStringList{"/a", "/b", "/a"} << "/a" << QStringList{"/a", "/b"};
        QTest::newRow("sixth drops the oldest") << QStringList{"/1", "/2", "/3", "/4", "/5"} << "/6"
                                                << QStringList{"/6", "/1", "/2", "/3", "/4"};
        QTest::newRow("again in a full list drops nothing") << QStringList{"/1", "/2", "/3", "/4", "/5"} << "/5"
                                                            << QStringList{"/5", "/1", "/2", "/3", "/4"};
        QTest::newRow("overlong stored list is cut") << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7"}
                                                     << "/0" << QStringList{"/0", "/1", "/2", "/3", "/4"};
        QTest::newRow("exact comparison") << QStringList{"/A"} << "/a" << QStringList{"/a", "/A"};
    }
    void recentFiles()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, path);
        QFETCH(QStringList, after);
        QCOMPARE(SettingsFile::withRecentFile(before, path), after);
    }
};

QTEST_APPLESS_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"

/*
 * Checks CheckboxFile, which keeps the states of option registers as text lines such as "0800:5",
 * a register code and a decimal value. composeLines() makes the lines from the options and the
 * registers' current values, write() and read() move them to and from a file, and parseLines()
 * turns lines into a map of 16-bit values. The first tests work on strings alone. The later ones
 * each use a temporary folder and look at what is left on disk after a replaced, failed or refused
 * write.
 */
#include "config/command.h"
#include "settings/checkboxfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

class tst_CheckboxFile : public QObject
{
    Q_OBJECT

    static checkBox_t option(const QString &code, quint32 mask)
    {
        // The on command is the mask as four hexadecimal digits, so 0x4 becomes "0004". The lines
        // expected from composeLines() hold the registers' values, not these masks.
        checkBox_t o;
        o.code = code;
        o.mask = mask;
        o.onCommand = QStringLiteral("%1").arg(mask, 4, 16, QLatin1Char('0'));
        o.offCommand = QStringLiteral("0000");
        return o;
    }
    // A file that can't be opened gives "<missing>", so a comparison tells it from an empty file.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    void filePathPattern_data()
    {
        QTest::addColumn<quint16>("id");
        QTest::addColumn<QString>("path");
        // The id is written in lower-case hexadecimal without leading zeros. The double slash
        // arises because the folder is passed with its own slash and filePath() adds another.
        QTest::newRow("0x0702") << quint16(0x0702) << QStringLiteral("cfgs//checkboxes_702.cfg");
        QTest::newRow("0x0A1B") << quint16(0x0A1B) << QStringLiteral("cfgs//checkboxes_a1b.cfg");
        QTest::newRow("0") << quint16(0) << QStringLiteral("cfgs//checkboxes_0.cfg");
    }
    void filePathPattern()
    {
        QFETCH(quint16, id);
        QFETCH(QString, path);
        QCOMPARE(CheckboxFile::filePath(QStringLiteral("cfgs/"), QStringLiteral("checkboxes_"), id), path);
    }

    void composeOneLinePerRegisterInFirstOccurrenceOrder()
    {
        Command options(QStringLiteral("0800"), QString(), 1, 1, false);
        Command state(QStringLiteral("0a1a"), QString(), 1, 1, false);
        SignedCommand negative(QStringLiteral("0900"), QString(), 1, 1, false);
        options.setRawValue(5);
        state.setRawValue(65535);
        negative.setRawValue(0xFFFB); // -5 on a signed register
        // The map holds pointers to the three local commands, so they have to live as long as it
        // is used.
        const QMap<QString, Command *> commands{{QStringLiteral("0800"), &options}, {QStringLiteral("0a1a"), &state}, {QStringLiteral("0900"), &negative}};
        // Six options name four codes. 0a1a and 0800 come twice but give one line each, at their
        // first place, and 0B00 has no command and gives none, which leaves three lines.
        const QList<checkBox_t> list{option(QStringLiteral("0a1a"), 0x1), option(QStringLiteral("0800"), 0x1), option(QStringLiteral("0a1a"), 0x4),
                                     option(QStringLiteral("0B00"), 0x1) /* no register */, option(QStringLiteral("0800"), 0x4),
                                     option(QStringLiteral("0900"), 0x2)};

        // Upper-cased as a whole; the signed register keeps its 16 bits, so
        // it reads back as the same value.
        QCOMPARE(CheckboxFile::composeLines(list, commands),
                 (QStringList{QStringLiteral("0A1A:65535"), QStringLiteral("0800:5"), QStringLiteral("0900:65531")}));
        // The options decide which lines appear: without any, the registers in the map give
        // nothing.
        QCOMPARE(CheckboxFile::composeLines({}, commands), QStringList());
    }

    void parseLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("values");
        // QMap sorts by key, so 0800 comes before 0A1A although it was written second. The keys
        // and values columns of all rows follow that order.
        QTest::newRow("plain") << QStringList{QStringLiteral("0A1A:5"), QStringLiteral("0800:65535")} << QStringList{QStringLiteral("0800"), QStringLiteral("0A1A")}
                               << QList<int>{65535, 5};
        // Empty parts are dropped before the parts are counted: "0800:" and ":7" keep one part and
        // are skipped, while "0900::3" keeps two and gives 3.
        QTest::newRow("no colon, empty parts skipped")
            << QStringList{QStringLiteral("0A1A5"), QStringLiteral("0800:"), QStringLiteral(":7"), QString(), QStringLiteral("::"), QStringLiteral("0900::3")} << QStringList{QStringLiteral("0900")} << QList<int>{3};
        QTest::newRow("not a number reads 0") << QStringList{QStringLiteral("0800:abc"), QStringLiteral("0900:-1"), QStringLiteral("0A00:0x10")}
                                              << QStringList{QStringLiteral("0800"), QStringLiteral("0900"), QStringLiteral("0A00")} << QList<int>{0, 0, 0};
        // Only the low 16 bits stay: 65536 becomes 0, and 70000 - 65536 = 4464.
        QTest::newRow("cut to 16 bits") << QStringList{QStringLiteral("0800:65536"), QStringLiteral("0900:70000")}
                                        << QStringList{QStringLiteral("0800"), QStringLiteral("0900")} << QList<int>{0, 4464};
        QTest::newRow("later line wins") << QStringList{QStringLiteral("0800:1"), QStringLiteral("0800:4")} << QStringList{QStringLiteral("0800")}
                                         << QList<int>{4};
        QTest::newRow("extra parts ignored") << QStringList{QStringLiteral("0800:4:9")} << QStringList{QStringLiteral("0800")} << QList<int>{4};
        // Reading does not change the case of a code, so these are two keys, and the upper-case
        // one sorts first. composeLines() writes upper case.
        QTest::newRow("keys as written") << QStringList{QStringLiteral("0a1a:1"), QStringLiteral("0A1A:2")} << QStringList{QStringLiteral("0A1A"), QStringLiteral("0a1a")}
                                         << QList<int>{2, 1};
    }
    void parseLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, values);
        const QMap<QString, quint16> parsed = CheckboxFile::parseLines(lines);
        QCOMPARE(parsed.keys(), keys);
        QList<int> got;
        for (quint16 v : parsed.values())
            got << v;
        QCOMPARE(got, values);
    }

    void writeAndReadBack()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("checkboxes_a1b.cfg"));
        QString error;
        QVERIFY2(CheckboxFile::write(path, {QStringLiteral("0800:5"), QStringLiteral("0A1A:2")}, &error), qPrintable(error));
        // Text mode: the platform's line ends.
#ifdef Q_OS_WIN
        QCOMPARE(contents(path), QByteArray("0800:5\r\n0A1A:2\r\n"));
#else
        QCOMPARE(contents(path), QByteArray("0800:5\n0A1A:2\n"));
#endif
        QMap<QString, quint16> values;
        QVERIFY2(CheckboxFile::read(path, &values, &error), qPrintable(error));
        QCOMPARE(values, (QMap<QString, quint16>{{QStringLiteral("0800"), 5}, {QStringLiteral("0A1A"), 2}}));
    }

    void rewriteReplacesTheFileInsteadOfTruncatingIt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("checkboxes_a1b.cfg"));
        QVERIFY(CheckboxFile::write(path, {QStringLiteral("0800:1")}));

        // A reader that has the old file open keeps seeing it whole: the new
        // content went to a new file that took the old one's place, so there
        // is never a moment with an empty or half-written file.
        QFile old(path);
        // Opened before the second write and read after it, so the bytes compared come from the
        // file that was replaced, not from an earlier read.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(CheckboxFile::write(path, {QStringLiteral("0800:4"), QStringLiteral("0A1A:2")}));
        QCOMPARE(old.readAll(), QByteArray("0800:1\n"));
        QCOMPARE(contents(path), QByteArray("0800:4\n0A1A:2\n"));
        // And nothing is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("checkboxes_a1b.cfg")});
    }

    // Ticking an option on a full disk: the saved states stay as they were
    // (Qt 5 would put a cut file in place unless the write is checked).
    void fullDiskKeepsTheSavedStates()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("checkboxes_a1b.cfg"));
        QVERIFY(CheckboxFile::write(path, {QStringLiteral("0800:4")}));
        QString error;
        {
            // The block ends the life of the limit before the saved file is checked. The new text
            // of 14 bytes does not fit, and isActive() makes sure that the limit is in force,
            // since without it the write would succeed.
            TestSupport::FileSizeLimit full(4);
            QVERIFY(full.isActive());
            QVERIFY(!CheckboxFile::write(path, {QStringLiteral("0800:5"), QStringLiteral("0A1A:2")}, &error));
        }
        // EFBIG is the system's error for a write past the file size limit; a disk that is really
        // full would give ENOSPC.
        QCOMPARE(error, qt_error_string(EFBIG));
        QCOMPARE(contents(path), QByteArray("0800:4\n"));
    }

    // A FIFO named like the option file is neither read nor replaced, and
    // nothing waits for it.
    void fifoIsRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("checkboxes_a1b.cfg"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QString error;
        QMap<QString, quint16> values;
        // No other process writes to this FIFO, so a plain open for reading would hang the test.
        // The refusal has to come from the type of the file.
        QVERIFY(!CheckboxFile::read(path, &values, &error));
        QCOMPARE(error, QStringLiteral("Not a regular file (a FIFO)"));
        QVERIFY(!CheckboxFile::write(path, {QStringLiteral("0800:1")}, &error));
        QCOMPARE(error, QStringLiteral("Not a regular file (a FIFO)"));
        // Still there and still no regular file, so the failed write did not put a new file in its
        // place.
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    }

    void failuresReportTheFileError()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A folder where the file should be: neither written nor read.
        const QString path = dir.filePath(QStringLiteral("checkboxes_1.cfg"));
        QVERIFY(QDir().mkpath(path));
        QString error;
        QVERIFY(!CheckboxFile::write(path, {QStringLiteral("0800:1")}, &error));
        QVERIFY(!error.isEmpty());
        // The failed write must leave the folder standing.
        QVERIFY(QFileInfo(path).isDir());

        // Cleared so that the next check can't pass on the message of the failed write.
        error.clear();
        QMap<QString, quint16> values;
        QVERIFY(!CheckboxFile::read(dir.filePath(QStringLiteral("missing.cfg")), &values, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(values.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_CheckboxFile)
#include "tst_checkboxfile.moc"

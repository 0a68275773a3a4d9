/*
 * Checks how UpdateInfo turns downloaded bytes into a version, a link and a problem text, and
 * which links it agrees to open. The version tests pin the number a version is encoded to and its
 * comparison with the running one; the field tests pin how the text is split and when it is
 * rejected. openableUrl() is tested apart from parse(), on link text such as parse() leaves
 * untrimmed. The tests are table-driven and need neither network nor event loop.
 */
#include "update/updateinfo.h"

#include <QtTest>

class tst_UpdateInfo : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row. updateLink lives outside the test
    // object, so a value left in it would carry over into the next row.
    void cleanup() { updateLink.clear(); }

    // 65030 is version 1.0.5: 1 * 65025 + 0 * 255 + 5. The newer column below depends on it, so a
    // new running version means going through those rows again.
    void runningVersion() { QCOMPARE(UpdateInfo::runningVersionCode(), quint64(65030)); }

    void versions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<quint64>("code");
        QTest::addColumn<bool>("newer");
        // A code is major * 65025 + minor * 255 + patch, where 65025 is 255 * 255. So 1.0.6 gives
        // 65031, one above the running version, while an equal code is not newer.
        QTest::newRow("1.0.6") << "1.0.6" << quint64(65031) << true;
        QTest::newRow("1.0.5") << "1.0.5" << quint64(65030) << false;
        QTest::newRow("1.0") << "1.0" << quint64(65025) << false;
        QTest::newRow("2.0") << "2.0" << quint64(130050) << true;
        // With four numbers only the first two count: the 5 and the 9 are dropped and 1.0 remains,
        // which is older than the running version.
        QTest::newRow("four numbers count two") << "1.0.5.9" << quint64(65025) << false;
        QTest::newRow("1.0.255") << "1.0.255" << quint64(65280) << true;
        // The weight of a minor step is 255, so patch 255 and the next minor version share a code:
        // 65025 + 255 = 65280 either way.
        QTest::newRow("1.1.0 equals 1.0.255") << "1.1.0" << quint64(65280) << true;
        QTest::newRow("single number is major") << "2" << quint64(130050) << true;
        QTest::newRow("single 1 is 1.0") << "1" << quint64(65025) << false;
        QTest::newRow("empty version") << "" << quint64(0) << false;
        QTest::newRow("text part reads 0") << "1.x.7" << quint64(65032) << true;
        QTest::newRow("negative part reads 0") << "1.-1.6" << quint64(65031) << true;
        // An empty part keeps its place and reads 0, so the 6 is still the patch number.
        QTest::newRow("empty part") << "1..6" << quint64(65031) << true;
        // The product is about 2.6 * 10^14, which needs 64-bit arithmetic.
        QTest::newRow("no overflow") << "4000000000.0" << quint64(4000000000) * 65025 << true;
    }
    void versions()
    {
        QFETCH(QString, version);
        QFETCH(quint64, code);
        QFETCH(bool, newer);
        QCOMPARE(UpdateInfo::encodeVersion(version), code);
        // A valid link is appended so that only the version varies. The problem text is not
        // compared here; these rows pin the arithmetic, including versions with unreadable parts.
        const UpdateInfo::Info info = UpdateInfo::parse((version + QStringLiteral(";https://x.example.com/u")).toUtf8());
        QCOMPARE(info.version, version);
        QCOMPARE(info.versionCode, code);
        QCOMPARE(info.isNewer(), newer);
        QVERIFY(info.hasLink());
    }

    void fields_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("problem"); // empty: information to act on

        const QString junk = QStringLiteral("the answer is not update information (version;link)");
        const QString noLink = QStringLiteral("the update information names no download link");
        QTest::newRow("version and link") << QByteArray("1.0.6;https://u.example.com/l") << "1.0.6" << "https://u.example.com/l" << "";
        QTest::newRow("further fields ignored") << QByteArray("1.0.6;https://u/l;beta;x") << "1.0.6" << "https://u/l" << "";
        // The link is kept byte for byte, line break included; openableUrl() is where it gets
        // trimmed.
        QTest::newRow("closing line break stays") << QByteArray("1.0.6;https://u/l\r\n") << "1.0.6" << "https://u/l\r\n" << "";
        QTest::newRow("single number") << QByteArray("2;https://u/l") << "2" << "https://u/l" << "";
        QTest::newRow("utf-8") << QByteArray("1.0.6;https://u/\xc3\xbc") << "1.0.6" << QString::fromUtf8("https://u/\xc3\xbc") << "";
        // Without a semicolon the whole text becomes the version. The bad version decides the
        // problem, so the row expects the junk text and not the one about a missing link.
        QTest::newRow("no separator: no link") << QByteArray("1.0.6 https://u/l") << "1.0.6 https://u/l" << "" << junk;
        QTest::newRow("empty link") << QByteArray("1.0.6;") << "1.0.6" << "" << noLink;
        QTest::newRow("link of blanks") << QByteArray("1.0.6; \r\n") << "1.0.6" << " \r\n" << noLink;
        QTest::newRow("empty version") << QByteArray(";https://u/l") << "" << "https://u/l" << junk;
        QTest::newRow("version with a letter") << QByteArray("v1.0.6;https://u/l") << "v1.0.6" << "https://u/l" << junk;
        QTest::newRow("version part too large") << QByteArray("99999999999.0;https://u/l") << "99999999999.0"
                                                << "https://u/l" << junk;
        QTest::newRow("web page") << QByteArray("<html><body>Moved; see https://u/l</body></html>")
                                  << "<html><body>Moved" << " see https://u/l</body></html>" << junk;
        // The explicit length of 11 keeps the two NUL bytes, at which a plain string literal would
        // end. The invalid first byte is decoded the same way in the expected text.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n;\0\0", 11)
                                << QString::fromUtf8(QByteArray("\x89PNG\r\n\x1a\n")) << QString() << junk; // text ends at a NUL
    }
    void fields()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, version);
        QFETCH(QString, link);
        QFETCH(QString, problem);
        const UpdateInfo::Info info = UpdateInfo::parse(data);
        QCOMPARE(info.version, version);
        QCOMPARE(info.link, link);
        // A link of blanks still counts as a link here, while problem reports that there is none,
        // so hasLink() alone does not mean there is something to open.
        QCOMPARE(info.hasLink(), !link.isEmpty());
        QCOMPARE(info.problem, problem);
    }

    void openableUrl_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::newRow("https") << "https://u.example.com/lumatic-1.0.6.zip" << "https://u.example.com/lumatic-1.0.6.zip";
        QTest::newRow("http, closing line break") << "http://u.example.com/d\r\n" << "http://u.example.com/d";
        QTest::newRow("upper-case scheme") << "HTTPS://u.example.com/d" << "https://u.example.com/d";
        // Only http and https links are accepted in this table; a file link or a bare path could
        // otherwise start a local program.
        QTest::newRow("local program") << "file:///usr/bin/xterm" << "";
        QTest::newRow("no scheme") << "/usr/bin/xterm" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("empty") << "" << "";
    }
    void openableUrl()
    {
        QFETCH(QString, link);
        QFETCH(QString, url);
        const QUrl result = UpdateInfo::openableUrl(link);
        // Refusal is reported as an invalid QUrl, so the text is compared only for accepted links.
        QCOMPARE(result.isValid(), !url.isEmpty());
        if (!url.isEmpty())
            QCOMPARE(result.toString(), url);
    }
};

// No window system is needed: this main creates a QCoreApplication.
QTEST_GUILESS_MAIN(tst_UpdateInfo)
#include "tst_updateinfo.moc"

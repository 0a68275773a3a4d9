/*
 * Tests the path of an update notice: version numbers become comparable codes, a downloaded line
 * is split into version and link, and the link is reduced to an address that may be opened. The
 * second half tests the About dialog, which reads the global updateLink when it is built and emits
 * signals for the update button and for a secret key sequence. Because updateLink is shared, it is
 * cleared after each test.
 */
#include "app/globals.h"
#include "app/revealsequence.h"
#include "app/updateinfo.h"
#include "dialogs/aboutdialog.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using TestSupport::child;

class tst_UpdateInfo : public QObject
{
    Q_OBJECT
private slots:
    // Runs even after a failed test, so a link set by one test cannot make the update button
    // appear in the next.
    void cleanup() { updateLink.clear(); }

    void runningVersion() { QCOMPARE(UpdateInfo::runningVersionCode(), quint64(65030)); }

    void versions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<quint64>("code");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.0.6") << "1.0.6" << quint64(65031) << true;
        QTest::newRow("1.0.5") << "1.0.5" << quint64(65030) << false;
        QTest::newRow("1.0") << "1.0" << quint64(65025) << false;
        QTest::newRow("2.0") << "2.0" << quint64(130050) << true;
        QTest::newRow("four numbers count two") << "1.0.5.9" << quint64(65025) << false;
        QTest::newRow("1.0.255") << "1.0.255" << quint64(65280) << true;
        QTest::newRow("1.1.0 equals 1.0.255") << "1.1.0" << quint64(65280) << true;
        QTest::newRow("single number is major") << "2" << quint64(130050) << true;
        QTest::newRow("single 1 is 1.0") << "1" << quint64(65025) << false;
        // Code 0 is below the running version, so a line without a version never announces an
        // update.
        QTest::newRow("empty version") << "" << quint64(0) << false;
        QTest::newRow("text part reads 0") << "1.x.7" << quint64(65032) << true;
        QTest::newRow("negative part reads 0") << "1.-1.6" << quint64(65031) << true;
        QTest::newRow("empty part") << "1..6" << quint64(65031) << true;
        // The product is about 2.6 * 10^14 and needs 64 bits; in 32-bit arithmetic it would wrap
        // round.
        QTest::newRow("no overflow") << "4000000000.0" << quint64(4000000000) * 65025 << true;
    }
    void versions()
    {
        QFETCH(QString, version);
        QFETCH(quint64, code);
        QFETCH(bool, newer);
        QCOMPARE(UpdateInfo::encodeVersion(version), code);
        // The same version also goes through parse(), so the code stored in Info must agree with a
        // direct call of encodeVersion().
        const UpdateInfo::Info info = UpdateInfo::parse((version + ";https://x.example.com/u").toUtf8());
        QCOMPARE(info.version, version);
        QCOMPARE(info.versionCode, code);
        QCOMPARE(info.isNewer(), newer);
        QVERIFY(info.hasLink());
    }

    // Fields are separated by semicolons and only the first two are used. Without a separator the
    // whole text is the version and the link stays empty. The text is not trimmed here, so a
    // closing line break remains part of the link.
    void fields_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("link");
        QTest::newRow("version and link") << QByteArray("1.0.6;https://u.example.com/l") << "1.0.6" << "https://u.example.com/l";
        QTest::newRow("further fields ignored") << QByteArray("1.0.6;https://u/l;beta;x") << "1.0.6" << "https://u/l";
        QTest::newRow("closing line break stays") << QByteArray("1.0.6;https://u/l\r\n") << "1.0.6" << "https://u/l\r\n";
        QTest::newRow("no separator: no link") << QByteArray("1.0.6 https://u/l") << "1.0.6 https://u/l" << "";
        QTest::newRow("empty link") << QByteArray("1.0.6;") << "1.0.6" << "";
        QTest::newRow("empty version") << QByteArray(";https://u/l") << "" << "https://u/l";
        QTest::newRow("utf-8") << QByteArray("1.0.6;https://u/\xc3\xbc") << "1.0.6" << QString::fromUtf8("https://u/\xc3\xbc");
    }
    void fields()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, version);
        QFETCH(QString, link);
        const UpdateInfo::Info info = UpdateInfo::parse(data);
        QCOMPARE(info.version, version);
        QCOMPARE(info.link, link);
        // hasLink() tells only that the field is not empty; whether the address may be opened is
        // decided by openableUrl().
        QCOMPARE(info.hasLink(), !link.isEmpty());
    }

    // Surrounding white space goes, which takes care of the line break that parse() leaves in
    // place. Only http and https pass; for the rest the result is an invalid QUrl.
    void openableUrl_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::newRow("https") << "https://u.example.com/lumatic-1.0.6.zip" << "https://u.example.com/lumatic-1.0.6.zip";
        QTest::newRow("http, closing line break") << "http://u.example.com/d\r\n" << "http://u.example.com/d";
        QTest::newRow("upper-case scheme") << "HTTPS://u.example.com/d" << "https://u.example.com/d";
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
        QCOMPARE(result.isValid(), !url.isEmpty());
        if (!url.isEmpty())
            QCOMPARE(result.toString(), url);
    }

    // ---- About dialog ----------------------------------------------------

    void aboutDialogWithoutUpdate()
    {
        // Needs an empty updateLink at this point, since the constructor decides from it whether
        // an update is announced.
        AboutDialog dialog(nullptr);
        QSignalSpy update(&dialog, &AboutDialog::startUpdate);
        QCOMPARE(dialog.objectName(), QStringLiteral("AboutDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
        QCOMPARE(dialog.size(), QSize(520, 260));
        QVERIFY(dialog.isModal());
        QVERIFY(!dialog.windowIcon().availableSizes().isEmpty());
        QCOMPARE(child<QLabel>(dialog, "softwareInfoLabel")->text(), QStringLiteral("Version: 1.0.5"));
        // isHidden() is used because isVisible() is false for every child while the dialog itself
        // has not been shown.
        QVERIFY(child<QPushButton>(dialog, "updateButton")->isHidden());
        QVERIFY(child<QLabel>(dialog, "smallInfoLabel")->openExternalLinks());
        const QString credits = child<QLabel>(dialog, "smallInfoLabel")->text();
        QVERIFY(credits.contains("<b>Development team:</b>"));
        QVERIFY(credits.contains("href=\"https://ostrel-electronics.example.com\""));
        QVERIFY(credits.contains("href=\"mailto:support@ostrel-electronics.example.com\""));
        QCOMPARE(child<QDialogButtonBox>(dialog, "buttonBox")->standardButtons(), QDialogButtonBox::Close);

        dialog.show();
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Close)->click();
        QVERIFY(dialog.isHidden());
        QCOMPARE(update.count(), 0);
    }

    void aboutDialogWithUpdate()
    {
        // Has to be set before the dialog is built.
        updateLink = "https://u.example.com/d";
        AboutDialog dialog(nullptr);
        QSignalSpy update(&dialog, &AboutDialog::startUpdate);
        QCOMPARE(child<QLabel>(dialog, "softwareInfoLabel")->text(),
                 QStringLiteral("Version: 1.0.5<br><b>Update is available!</b>"));
        auto *button = child<QPushButton>(dialog, "updateButton");
        QVERIFY(!button->isHidden());
        button->click();
        QCOMPARE(update.count(), 1);

        // The text is fixed when built; a later change of updateLink alone
        // does not touch it, the owner's call does.
        updateLink.clear();
        QVERIFY(!button->isHidden());
        dialog.setUpdateAvailable(false);
        QVERIFY(button->isHidden());
        QCOMPARE(child<QLabel>(dialog, "softwareInfoLabel")->text(), QStringLiteral("Version: 1.0.5"));
    }

    // Each character is one key press. A wrong key drops the progress made so far: in 7.28a03648
    // the rest after the letter does not start with 7, so it cannot complete. In 77.2803648 the
    // second 7 is the wrong key and is used up, so the dot then meets an empty attempt.
    void consoleReveal_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("emitted");
        QTest::newRow("sequence") << "7.2803648" << 1;
        QTest::newRow("comma for the dot") << "7,2803648" << 1;
        // Two full sequences back to back, the second with a comma: completing the first has to
        // clear the state for the second to count.
        QTest::newRow("twice in a row") << "7.28036487,2803648" << 2;
        QTest::newRow("incomplete") << "7.280364" << 0;
        // Two adjacent literals form one text; the 9 spoils the first attempt and the full
        // sequence follows.
        QTest::newRow("wrong key, then the sequence") << "7.2809" "7.2803648" << 1;
        QTest::newRow("letter in between") << "7.28a03648" << 0;
        // The wrong key itself does not begin a new attempt.
        QTest::newRow("doubled first digit") << "77.2803648" << 0;
    }
    void consoleReveal()
    {
        QFETCH(QString, typed);
        QFETCH(int, emitted);
        AboutDialog dialog(nullptr);
        QSignalSpy reveal(&dialog, &AboutDialog::showConsoleSignal);
        dialog.show();
        QTest::keyClicks(&dialog, typed);
        QCOMPARE(reveal.count(), emitted);
        // qAsConst keeps the range loop from detaching the spy's list. Each signal must ask for
        // the console to be shown, not hidden.
        for (const QList<QVariant> &args : qAsConst(reveal))
            QCOMPARE(args.at(0).toBool(), true);
    }

    // Works on the matcher without the dialog, so the state between keys can be seen: the comma is
    // recorded as a dot, and Shift empties the text like any other wrong key.
    void revealSequenceStartsOver()
    {
        RevealSequence sequence("1.2");
        QVERIFY(!sequence.feed(Qt::Key_1));
        QVERIFY(!sequence.feed(Qt::Key_Comma));
        QCOMPARE(sequence.typed(), QStringLiteral("1."));
        QVERIFY(!sequence.feed(Qt::Key_Shift));
        QCOMPARE(sequence.typed(), QString());
        QVERIFY(!sequence.feed(Qt::Key_1));
        QVERIFY(!sequence.feed(Qt::Key_Period));
        QVERIFY(sequence.feed(Qt::Key_2));
        // Completion empties the text too, which is what allows a repeat.
        QCOMPARE(sequence.typed(), QString());
    }
};

QTEST_MAIN(tst_UpdateInfo)
#include "tst_updateinfo.moc"

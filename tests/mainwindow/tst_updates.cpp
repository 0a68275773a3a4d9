/*
 * Runs the main window's update check against a small HTTP responder on the local machine and
 * compares what the user would notice: console lines, status bar, the question box, the About
 * dialog's offer and the addresses handed to the desktop. A check goes from the menu action
 * through a FileDownloader to the evaluation of a "version;link" answer, which leaves its link in
 * the global updateLink. That global and the catcher's list outlive a single test, so init()
 * clears both before each data row. The responder's address has to be in appSettings before the
 * check is triggered.
 */
#include "mainwindow/mainwindow.h"
#include "update/updateinfo.h"
#include "dialogs/aboutdialog.h"
#include "update/filedownloader.h"
#include "httpresponder.h"
#include "mainwindowfixture.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QDesktopServices>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QStatusBar>
#include <QTcpServer>
#include <QTextBlock>
#include <QtTest>

// Receives what the desktop would be asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Collects addresses in the order they were opened. Tests compare the whole list, so an
    // address opened twice fails as surely as a wrong one.
    QList<QUrl> urls;
public slots:
    // Must stay a slot with this name and a QUrl argument: QDesktopServices finds it through the
    // string "open", which the compiler does not check.
    void open(const QUrl &url) { urls.append(url); }
};

class tst_Updates : public QObject
{
    Q_OBJECT

    MainWindowFixture f;
    UrlCatcher catcher;
    // Includes schemes the program must refuse. Without a handler for "file", a link let through
    // by mistake would start something on the tester's desktop instead of showing up in
    // catcher.urls.
    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("ftp"), QStringLiteral("mailto"), QStringLiteral("javascript")};

    void makeWindow() { f.make(); }
    // The console as shown: once it has shown every line written so far.
    QPlainTextEdit *console() { return f.shownConsole(); }
    // Tests take the size before a check and look at what follows it with mid(). This needs a
    // console that already holds text: an empty one splits into one empty string, counts as 1, and
    // the first new line would be skipped.
    QStringList consoleLines() { return console()->toPlainText().split(QLatin1Char('\n')); }
    // Looks at the first fragment alone, so a line of mixed colours is judged by its beginning.
    static QColor blockColor(const QTextBlock &block)
    {
        return block.begin().fragment().charFormat().foreground().color();
    }
    bool aboutOffersUpdate()
    {
        AboutDialog *about = f.openAbout();
        // Hiding the dialog does not disturb the answer: isHidden() tells whether the button
        // itself was hidden, while isVisible() would be false for any button in a closed dialog.
        about->hide();
        return !about->findChild<QPushButton *>(QStringLiteral("updateButton"))->isHidden();
    }
    // Runs "Check for updates" and waits until its request has ended (the
    // evaluation, question included, runs before the end is signalled).
    void checkForUpdates()
    {
        // A failed QVERIFY in this helper returns from the helper alone; the calling test
        // continues with its own comparisons.
        f.window().findChild<QAction *>(QStringLiteral("actionCheck4updates"))->trigger();
        FileDownloader *downloader = MainWindowProbe::downloader(f.window());
        QVERIFY(downloader);
        // The spy is attached after the trigger, which is early enough as long as the signal comes
        // from the event loop, and that first runs again inside wait().
        QSignalSpy finished(downloader, &FileDownloader::finished);
        QVERIFY(finished.isValid());
        QVERIFY(finished.wait(30000));
    }

private slots:
    void initTestCase()
    {
        // A proxy configured on the machine could otherwise take the requests meant for the local
        // responder.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }
    void cleanupTestCase()
    {
        // The handlers are process-wide and point at catcher, so they are removed while it still
        // exists.
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    void init()
    {
        QVERIFY(f.init());
        // Rows such as "no link" expect an empty updateLink and would otherwise see the link
        // stored by the row before.
        updateLink.clear();
        catcher.urls.clear();
    }
    void cleanup() { f.cleanup(); }

    void informationFromTheNetwork_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("press");         // answer to the question; NoButton: none expected
        QTest::addColumn<QStringList>("lines"); // console lines after the check
        QTest::addColumn<QString>("link");      // updateLink afterwards
        QTest::addColumn<QList<QUrl>>("opened");
        QTest::addColumn<bool>("notice");       // the About dialog offers the update

        // Expected only where a non-empty answer arrives: the "empty body" row has the failure
        // line alone.
        const QString checking = QStringLiteral("Checking for updates...");
        const QString none = QStringLiteral("There is no updates available.");
        const QString refused = QStringLiteral("Update link refused: only http and https addresses are opened.");
        const QString failed = QStringLiteral("Update check failed: ");
        const QString link = QStringLiteral("https://updates.example.com/lumatic-1.0.6.zip");

        // The rows hold while the program's own version lies from 1.0.5 up to, but not including,
        // 1.0.6. Raising it means raising the versions in these answers.
        QTest::newRow("update, yes")
            << (QStringLiteral("1.0.6;") + link).toUtf8() << int(QMessageBox::Yes)
            << QStringList{checking, QStringLiteral("Update is available. Version 1.0.6. Update is starting!")} << link
            << QList<QUrl>{QUrl(link)} << true;
        // Declining keeps the link and the About dialog's offer; just the opening and the
        // "starting" line are missing.
        QTest::newRow("update, no") << (QStringLiteral("1.0.6;") + link).toUtf8() << int(QMessageBox::No)
                                    << QStringList{checking} << link << QList<QUrl>{} << true;
        // The link is the second field alone. The line break belongs to the third field, "beta",
        // and so never reaches updateLink.
        QTest::newRow("major version, line break, more fields")
            << QByteArray("2.0;http://u.example.com/d;beta\r\n") << int(QMessageBox::Yes)
            << QStringList{checking, QStringLiteral("Update is available. Version 2.0. Update is starting!")}
            << QStringLiteral("http://u.example.com/d") << QList<QUrl>{QUrl(QStringLiteral("http://u.example.com/d"))} << true;
        // With two fields the break is part of the link: updateLink keeps it, and it is gone from
        // the address that is opened.
        QTest::newRow("link with the file's line break")
            << QByteArray("1.0.6;https://u.example.com/d\n") << int(QMessageBox::Yes)
            << QStringList{checking, QStringLiteral("Update is available. Version 1.0.6. Update is starting!")}
            << QStringLiteral("https://u.example.com/d\n") << QList<QUrl>{QUrl(QStringLiteral("https://u.example.com/d"))} << true;
        // The link is stored even when there is nothing newer, so a filled updateLink does not by
        // itself mean an offer.
        QTest::newRow("same version") << (QStringLiteral("1.0.5;") + link).toUtf8() << int(QMessageBox::NoButton)
                                      << QStringList{checking, none} << link << QList<QUrl>{} << false;
        QTest::newRow("two numbers") << (QStringLiteral("1.0;") + link).toUtf8() << int(QMessageBox::NoButton)
                                     << QStringList{checking, none} << link << QList<QUrl>{} << false;
        QTest::newRow("four numbers count two")
            << (QStringLiteral("1.0.5.9;") + link).toUtf8() << int(QMessageBox::NoButton)
            << QStringList{checking, none} << link << QList<QUrl>{} << false;
        // The separator is there but nothing follows it, which has its own message, different from
        // an answer without a separator.
        QTest::newRow("no link") << QByteArray("1.0.6;") << int(QMessageBox::NoButton)
                                 << QStringList{checking, failed + QStringLiteral("the update information names no download link.")}
                                 << QString() << QList<QUrl>{} << false;
        QTest::newRow("no separator")
            << QByteArray("1.0.6 https://u.example.com/d") << int(QMessageBox::NoButton)
            << QStringList{checking, failed + QStringLiteral("the answer is not update information (version;link).")} << QString()
            << QList<QUrl>{} << false;
        // This page contains a semicolon, so finding the separator is not enough:
        // "<html><body>Moved" in front of it must be rejected as a version.
        QTest::newRow("a web page")
            << QByteArray("<html><body>Moved; see https://u.example.com</body></html>") << int(QMessageBox::NoButton)
            << QStringList{checking, failed + QStringLiteral("the answer is not update information (version;link).")} << QString()
            << QList<QUrl>{} << false;
        // The refusal comes before the question, so no box is expected although 1.0.6 is newer.
        // The link is still stored, but not offered.
        QTest::newRow("file link refused")
            << QByteArray("1.0.6;file:///usr/bin/xterm") << int(QMessageBox::NoButton)
            << QStringList{checking, refused} << "file:///usr/bin/xterm" << QList<QUrl>{} << false;
        QTest::newRow("empty body") << QByteArray() << int(QMessageBox::NoButton)
                                    << QStringList{failed + QStringLiteral("the server sent an empty answer.")} << QString()
                                    << QList<QUrl>{} << false;
    }
    void informationFromTheNetwork()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, press);
        QFETCH(QStringList, lines);
        QFETCH(QString, link);
        QFETCH(QList<QUrl>, opened);
        QFETCH(bool, notice);
        TestSupport::HttpResponder responder(body);
        QVERIFY(responder.listen());
        appSettings.setUpdateInfoUrl(responder.url().toString());
        makeWindow();
        QVERIFY(!aboutOffersUpdate());
        const QStringList before = consoleLines();

        // Has to be armed before the check, because the question appears while checkForUpdates()
        // is waiting and nobody else would answer it.
        auto box = TestSupport::answerNextBoxWith(QMessageBox::StandardButton(press));
        checkForUpdates();
        QCOMPARE(responder.requests, 1);
        // Catches both a missing question and an unexpected one, as NoButton rows must finish
        // without a box.
        QCOMPARE(box->seen, press != QMessageBox::NoButton);
        if (box->seen) {
            QCOMPARE(box->title, QStringLiteral("Update is available"));
            QCOMPARE(box->text, QStringLiteral("Software update is available. Do you want to update now?"));
            QCOMPARE(box->buttons, QMessageBox::Yes | QMessageBox::No);
            QVERIFY(box->styleSheet.contains(QStringLiteral("background-color: rgb(51,51,51)")));
        } else {
            box->stop();
        }
        QCOMPARE(consoleLines().mid(before.size()), lines);
        QCOMPARE(updateLink, link);
        QCOMPARE(catcher.urls, opened);
        QCOMPARE(aboutOffersUpdate(), notice);
        if (lines.contains(QStringLiteral("There is no updates available.")))
            QCOMPARE(f.window().statusBar()->currentMessage(), QStringLiteral("There is no updates available."));
        if (!lines.isEmpty() && (lines.last().startsWith(QStringLiteral("Update link refused"))
                                 || lines.last().startsWith(QStringLiteral("Update check failed"))))
            QCOMPARE(blockColor(console()->document()->lastBlock()), QColor(Qt::red));
    }

    // No information arrives: one red line says why, and the check ends.
    void failedCheckSaysWhy_data()
    {
        QTest::addColumn<int>("status"); // 0: nobody listens
        QTest::addColumn<QString>("line");
        QTest::newRow("not found") << 404 << "Update check failed: the server answered 404 Whatever.";
        QTest::newRow("server error") << 500 << "Update check failed: the server answered 500 Whatever.";
        QTest::newRow("nobody listens") << 0 << QString();
    }
    void failedCheckSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        // The body is valid update information, so the failure can come from the status alone.
        TestSupport::HttpResponder responder("1.0.6;https://u.example.com/d", status);
        QVERIFY(responder.listen());
        QUrl url = responder.url();
        if (status == 0) {
            // Listening briefly obtains a port number from the system; the server is destroyed at
            // the end of this block, leaving the port with no listener.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url.setPort(closed.serverPort());
        }
        appSettings.setUpdateInfoUrl(url.toString());
        makeWindow();
        const QStringList before = consoleLines();

        checkForUpdates();
        const QStringList lines = consoleLines().mid(before.size());
        // Exactly one line also means that no "Checking for updates..." precedes the failure.
        QCOMPARE(lines.size(), 1);
        if (line.isEmpty())
            QVERIFY2(lines.first().startsWith(QStringLiteral("Update check failed: ")), qPrintable(lines.first()));
        else
            QCOMPARE(lines.first(), line);
        QCOMPARE(blockColor(console()->document()->lastBlock()), QColor(Qt::red));
        QCOMPARE(f.window().statusBar()->currentMessage(), lines.first());
        QVERIFY(updateLink.isEmpty());
        // A finished check does not stay behind.
        QTRY_VERIFY_WITH_TIMEOUT(!MainWindowProbe::downloader(f.window()), TestSupport::eventWaitMs);
    }

    void aboutNoticeFollowsLaterChecks()
    {
        TestSupport::HttpResponder newer("1.0.6;https://u.example.com/d");
        TestSupport::HttpResponder same("1.0.5;https://u.example.com/d");
        QVERIFY(newer.listen());
        QVERIFY(same.listen());
        makeWindow();

        appSettings.setUpdateInfoUrl(newer.url().toString());
        // Answering No shows that the offer comes from the check's result and not from the user's
        // consent.
        auto no = TestSupport::answerNextBoxWith(QMessageBox::No);
        checkForUpdates();
        QVERIFY(no->seen);
        QVERIFY(aboutOffersUpdate());

        // The About dialog's own button opens the link.
        emit f.openAbout()->startUpdate();
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://u.example.com/d"))});

        // The window stays the same while the address changes, so the second check must read the
        // setting anew. Its 1.0.5 answer withdraws the offer made by 1.0.6.
        appSettings.setUpdateInfoUrl(same.url().toString());
        checkForUpdates();
        QVERIFY(!aboutOffersUpdate());
    }

    void onlyTheNewestCheckIsHeard()
    {
        TestSupport::HttpResponder responder("1.0.5;https://u.example.com/d");
        QVERIFY(responder.listen());
        appSettings.setUpdateInfoUrl(responder.url().toString());
        makeWindow();
        QAction *check = f.window().findChild<QAction *>(QStringLiteral("actionCheck4updates"));
        check->trigger();
        // QPointer turns null when the downloader is deleted, which the test later waits for; a
        // plain pointer would dangle.
        QPointer<FileDownloader> first = MainWindowProbe::downloader(f.window());
        // Triggered again before the event loop runs, so the first request is still open when the
        // second one starts.
        check->trigger();
        QPointer<FileDownloader> second = MainWindowProbe::downloader(f.window());
        QVERIFY(first && second && first != second);
        QCOMPARE(first->parent(), &f.window());
        QSignalSpy firstDone(first.data(), &FileDownloader::finished);
        QSignalSpy secondDone(second.data(), &FileDownloader::finished);
        QVERIFY(firstDone.isValid() && secondDone.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(firstDone.count() == 1 && secondDone.count() == 1, 30000);
        // Both go away once ended, the one no longer heard too.
        QTRY_VERIFY_WITH_TIMEOUT(!first && !second, TestSupport::eventWaitMs);
        // Both requests reach the server, yet the console shows the outcome of one: the older
        // answer is dropped without a line.
        QCOMPARE(responder.requests, 2);
        QCOMPARE(consoleLines().count(QStringLiteral("Checking for updates...")), 1);
        QCOMPARE(consoleLines().count(QStringLiteral("There is no updates available.")), 1);
    }

    void updateLinkScheme_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QUrl>("opened"); // empty: refused
        QTest::newRow("https") << QStringLiteral("https://u.example.com/d") << QUrl(QStringLiteral("https://u.example.com/d"));
        QTest::newRow("http, line break") << QStringLiteral("http://u.example.com/d\r\n") << QUrl(QStringLiteral("http://u.example.com/d"));
        // QUrl lowers the scheme while parsing, so "HTTPS" passes and is opened as "https".
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://u.example.com/d") << QUrl(QStringLiteral("https://u.example.com/d"));
        QTest::newRow("file") << "file:///usr/bin/xterm" << QUrl();
        QTest::newRow("ftp") << "ftp://u.example.com/d" << QUrl();
        QTest::newRow("javascript") << "javascript:alert(1)" << QUrl();
        QTest::newRow("mailto") << "mailto:x@example.com" << QUrl();
        // Without a scheme the text parses as a relative path, which is refused rather than
        // completed with http.
        QTest::newRow("no scheme") << "u.example.com/d" << QUrl();
        QTest::newRow("empty") << "" << QUrl();
    }
    void updateLinkScheme()
    {
        QFETCH(QString, link);
        QFETCH(QUrl, opened);
        makeWindow();
        // Set directly, so the scheme rule is tested at the moment of opening, without a check
        // having judged the link first.
        updateLink = link;
        // The About dialog's update button asks for it.
        emit f.openAbout()->startUpdate();
        // A default-constructed QUrl is invalid, which is how the refused rows are told apart.
        if (opened.isValid()) {
            QCOMPARE(catcher.urls, QList<QUrl>{opened});
            return;
        }
        QVERIFY(catcher.urls.isEmpty());
        const QTextBlock last = console()->document()->lastBlock();
        QCOMPARE(last.text(), QStringLiteral("Update link refused: only http and https addresses are opened."));
        QCOMPARE(blockColor(last), QColor(Qt::red));
    }

    void helpOpensTheHelpPage()
    {
        makeWindow();
        f.window().findChild<QAction *>(QStringLiteral("actionHelp"))->trigger();
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(helpUrl)});
        QVERIFY(helpUrl.startsWith(QStringLiteral("https://")));
    }

    void updateInformationIsFetchedOverHttpsByDefault()
    {
        // Earlier tests store responder addresses in the same settings, so this also depends on
        // the fixture restoring the default between tests.
        QCOMPARE(appSettings.getUpdateInfoUrl(), updateInfoUrl);
        QCOMPARE(QUrl(appSettings.getUpdateInfoUrl()).scheme(), QStringLiteral("https"));
    }
};

// Q_OBJECT classes defined in a .cpp file need the generated .moc included after them, or the test
// will not link.
QTEST_MAIN(tst_Updates)
#include "tst_updates.moc"

/*
 * Runs a FileDownloader against a small HTTP server on the same machine and checks what it hands
 * over. Each test waits for finished, which comes on success and failure alike, and then looks at
 * downloaded and downloadedData(). Data is delivered only for a reply with status 200 and a body
 * that is not empty.
 */
#include "dialogs/filedownloader.h"
#include "httpresponder.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QtTest>

using TestSupport::HttpResponder;

class tst_FileDownloader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Straight to the local responder, whatever the machine's proxy.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void download_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("file") << 200 << QByteArray("1.0.6;https://u.example.com/d\n") << QByteArray("1.0.6;https://u.example.com/d\n");
        QTest::newRow("empty file") << 200 << QByteArray() << QByteArray();
        // The error rows carry a body with a semicolon in it, so an error page taken for data
        // would be noticed in the result.
        QTest::newRow("not found page") << 404 << QByteArray("<html>Not found; sorry</html>") << QByteArray();
        QTest::newRow("server error page") << 500 << QByteArray("9.9;https://evil.example/x") << QByteArray();
        QTest::newRow("unfollowed redirect") << 302 << QByteArray("moved;elsewhere") << QByteArray();
    }
    void download()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, data);
        HttpResponder responder(body, status);
        QVERIFY(responder.listen());

        // The request starts at construction.
        FileDownloader downloader(responder.url(), nullptr);
        // Connecting after construction is early enough, because the reply is handled in the event
        // loop, which first runs in wait() below.
        QSignalSpy downloaded(&downloader, &FileDownloader::downloaded);
        QVERIFY(downloaded.isValid());
        QSignalSpy finished(&downloader, &FileDownloader::finished);
        QVERIFY(finished.isValid());
        QVERIFY(finished.wait(30000));
        QVERIFY(responder.lastRequest.startsWith("GET /soft-upd.txt HTTP/1.1\r\n"));
        // An empty file counts as nothing downloaded: finished comes, downloaded does not.
        QCOMPARE(downloaded.count(), data.isEmpty() ? 0 : 1);
        QCOMPARE(downloader.downloadedData(), data);
    }

    void unreachableHostGivesNothing()
    {
        quint16 port = 0;
        {
            // Listening briefly lets the system pick a free port. Once the block ends the server
            // is gone, so a connection to that port is refused at once and no outside host is
            // needed.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        FileDownloader downloader(QUrl(QStringLiteral("http://127.0.0.1:%1/soft-upd.txt").arg(port)), nullptr);
        QSignalSpy downloaded(&downloader, &FileDownloader::downloaded);
        QVERIFY(downloaded.isValid());
        QSignalSpy finished(&downloader, &FileDownloader::finished);
        QVERIFY(finished.isValid());
        QVERIFY(finished.wait(30000));
        QCOMPARE(downloaded.count(), 0);
        QVERIFY(downloader.downloadedData().isEmpty());
    }
};

QTEST_MAIN(tst_FileDownloader)
#include "tst_filedownloader.moc"

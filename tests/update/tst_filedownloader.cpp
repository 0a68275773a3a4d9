/*
 * Runs FileDownloader against the loopback address and checks how a request ends: with the body
 * delivered, or with a reason and no data. HttpResponder gives fixed answers, while
 * StreamingServer sends a body of undeclared length or stays silent. A test first settles the
 * address to ask, constructs the downloader, attaches a Spies before the event loop runs again,
 * and then waits for finished. Counts, data and reason text are compared only after that, so the
 * outcome must be settled by the time finished arrives.
 */
#include "update/filedownloader.h"
#include "httpresponder.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using TestSupport::HttpResponder;

namespace {

// Accepts connections and answers with a head, then streams body bytes
// without a length until it has sent `total` (or says nothing at all).
class StreamingServer : public QObject
{
public:
    StreamingServer(qint64 total, bool silent)
        : total(total)
        , silent(silent)
    {
        // The first readyRead triggers the head; from then on bytesWritten drives the body, each
        // drained chunk asking feed() for the next one.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                sockets << socket;
                // The constructor's parameter hides the member of the same name, and the lambda
                // captures only this, so the member has to be named through it.
                if (this->silent)
                    continue;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // The count belongs to the server, not to one socket: once body bytes have
                    // gone out, later input on any connection is read and dropped.
                    if (sent > 0)
                        return;
                    // With no Content-Length the client cannot refuse the answer from its head;
                    // the body lasts until the connection closes.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
                    feed(socket);
                });
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
            }
        });
    }

    bool listen() { return server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/soft-upd.txt").arg(server.serverPort())); }

private:
    // Returns without writing while earlier bytes are still buffered, so memory use stays at about
    // one chunk however large the total is. It also stops once the client has hung up, which is
    // how a download cut off at the cap ends here. A total of 256 MiB would take 4096 chunks of 64
    // KiB.
    void feed(QTcpSocket *socket)
    {
        // Bounded: one chunk in the socket's buffer at a time, `total` at most.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0 || sent >= total)
            return;
        const QByteArray chunk(64 * 1024, 'x');
        sent += socket->write(chunk);
        // The socket closes only after its buffered bytes are written, so the last chunk is not
        // lost.
        if (sent >= total)
            socket->disconnectFromHost();
    }

    QTcpServer server;
    QList<QTcpSocket *> sockets;
    qint64 total;
    bool silent;
    qint64 sent = 0;
};

// Records the three signals of one downloader. Signals emitted before it is constructed are not
// counted, so create it right after the downloader, with no event processing in between.
struct Spies
{
    explicit Spies(FileDownloader &downloader)
        : downloaded(&downloader, &FileDownloader::downloaded)
        , failed(&downloader, &FileDownloader::failed)
        , finished(&downloader, &FileDownloader::finished)
    {
    }
    bool valid() const { return downloaded.isValid() && failed.isValid() && finished.isValid(); }
    // Gives the text of the first failure, or an empty string if there was none, which matches the
    // empty reason in rows that expect success.
    QString reason() const { return failed.isEmpty() ? QString() : failed.constFirst().constFirst().toString(); }

    QSignalSpy downloaded;
    QSignalSpy failed;
    QSignalSpy finished;
};

} // namespace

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
        QTest::addColumn<QString>("reason"); // why it failed; empty: it did not
        QTest::newRow("file") << 200 << QByteArray("1.0.6;https://u.example.com/d\n")
                              << QByteArray("1.0.6;https://u.example.com/d\n") << QString();
        // The cap is inclusive: exactly defaultMaxBytes bytes are delivered, and one more, as in
        // the row after next, fails with nothing kept.
        QTest::newRow("file at the size cap") << 200 << QByteArray(FileDownloader::defaultMaxBytes, '1')
                                              << QByteArray(FileDownloader::defaultMaxBytes, '1') << QString();
        QTest::newRow("empty file") << 200 << QByteArray() << QByteArray() << "the server sent an empty answer";
        QTest::newRow("one byte over the size cap")
            << 200 << QByteArray(FileDownloader::defaultMaxBytes + 1, '1') << QByteArray()
            << "the answer is larger than 64 KiB";
        // The error bodies contain a semicolon, so they could pass for a version and a link if the
        // status were ignored.
        QTest::newRow("not found page") << 404 << QByteArray("<html>Not found; sorry</html>") << QByteArray()
                                        << "the server answered 404 Whatever";
        QTest::newRow("server error page") << 500 << QByteArray("9.9;https://evil.example/x") << QByteArray()
                                           << "the server answered 500 Whatever";
        QTest::newRow("unfollowed redirect") << 302 << QByteArray("moved;elsewhere") << QByteArray()
                                             << "the server answered 302 Whatever";
    }
    void download()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        HttpResponder responder(body, status);
        QVERIFY(responder.listen());

        // The request starts at construction.
        FileDownloader downloader(responder.url(), nullptr);
        Spies spies(downloader);
        QVERIFY(spies.valid());
        QVERIFY(spies.finished.wait(30000));
        QVERIFY(responder.lastRequest.startsWith("GET /soft-upd.txt HTTP/1.1\r\n"));
        // Empty expected data stands for failure. The "empty file" row therefore expects no
        // downloaded and one failed signal, although its status is 200.
        QCOMPARE(spies.downloaded.count(), data.isEmpty() ? 0 : 1);
        QCOMPARE(spies.failed.count(), data.isEmpty() ? 1 : 0);
        QCOMPARE(downloader.downloadedData(), data);
        QCOMPARE(spies.reason(), reason);
        QCOMPARE(downloader.errorString(), reason);
    }

    void unreachableHostGivesNothing()
    {
        quint16 port = 0;
        {
            // Listening without a port number lets the system pick a free one. The server is
            // destroyed at the end of the block, which leaves a port where nothing listens and the
            // connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        FileDownloader downloader(QUrl(QStringLiteral("http://127.0.0.1:%1/soft-upd.txt").arg(port)), nullptr);
        Spies spies(downloader);
        QVERIFY(spies.valid());
        QVERIFY(spies.finished.wait(30000));
        QCOMPARE(spies.downloaded.count(), 0);
        QVERIFY(downloader.downloadedData().isEmpty());
        QCOMPARE(spies.failed.count(), 1);
        QVERIFY(!spies.reason().isEmpty()); // the system's words, "Connection refused"
    }

    // An answer without a length is cut off at the cap as it streams in,
    // and a server that never answers ends with the time-out.
    void endlessAnswers_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("reason");
        QTest::newRow("streams without end") << false << "the answer is larger than 64 KiB";
        QTest::newRow("never answers") << true << "the server sent no complete answer within 0.5 s";
    }
    void endlessAnswers()
    {
        QFETCH(bool, silent);
        QFETCH(QString, reason);
        // The total is far above the cap, so the stream cannot end by itself before the downloader
        // has to cut it off.
        StreamingServer server(256 * 1024 * 1024, silent);
        QVERIFY(server.listen());
        // Long enough for the stream to pass the cap on a loaded machine
        // (the time-out row needs no bytes at all).
        const std::chrono::milliseconds timeout{silent ? 500 : 60000};
        // The 500 ms of the silent row appear as "0.5 s" in its expected reason; change both
        // together.
        FileDownloader downloader(server.url(), nullptr, FileDownloader::defaultMaxBytes, timeout);
        Spies spies(downloader);
        QVERIFY(spies.valid());
        // Longer than the 60 s time-out, so a stream that misses the cap shows up as a wrong
        // reason and not as a missing signal.
        QVERIFY(spies.finished.wait(90000));
        QCOMPARE(spies.downloaded.count(), 0);
        QCOMPARE(spies.failed.count(), 1);
        QCOMPARE(spies.reason(), reason);
        QVERIFY(downloader.downloadedData().isEmpty());
    }
};

QTEST_MAIN(tst_FileDownloader)
#include "tst_filedownloader.moc"

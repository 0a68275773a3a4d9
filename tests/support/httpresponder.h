/*
 * Answers HTTP requests on the loopback from the test's own event loop, so the test must keep that
 * loop running. Each connection gathers bytes until the request head is complete, then gets the
 * canned answer and is closed. listen() must succeed before url() is asked, because the system
 * picks the port only then.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace TestSupport {

// Serves one canned HTTP answer to every request on 127.0.0.1; counts the
// requests and keeps the last one.
class HttpResponder : public QObject
{
public:
    explicit HttpResponder(QByteArray body, int status = 200)
        : body(std::move(body))
        , status(status)
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // One buffer for each connection, shared by its readyRead calls: a head may arrive
                // in several pieces.
                auto request = QSharedPointer<QByteArray>::create();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    if (!request->contains("\r\n\r\n"))
                        return;
                    ++requests;
                    lastRequest = *request;
                    socket->write(response());
                    // Closes only after the bytes just written have gone out.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/soft-upd.txt").arg(server.serverPort())); }

    int requests = 0;
    QByteArray lastRequest; // head and all, as received

private:
    QByteArray response() const
    {
        // The length is counted from the body in bytes: "abc" gives Content-Length: 3.
        return "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\n"
               "Content-Type: text/plain\r\n"
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
               "Connection: close\r\n\r\n" + body;
    }

    QTcpServer server;
    QByteArray body;
    int status;
};

} // namespace TestSupport

#pragma once

#include "dialogs/filedownloader.h"
#include "mainwindow/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QHostAddress>
#include <QMessageBox>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>

// Reaches the main window's settings-file and update state (a friend of
// MainWindow).
struct FilesTester
{
    using Chooser = std::function<QString(bool forSaving, const QString &startDir)>;
    static void setChooser(MainWindow &w, Chooser chooser) { w.settingsFileChooser = std::move(chooser); }
    static bool &configLoaded(MainWindow &w) { return w.configLoaded; }
    static quint16 &currentDeviceId(MainWindow &w) { return w.currentDeviceId; }
    static bool &autosendEnabled(MainWindow &w) { return w.autosendEnabled; }
    static bool &linkActive(MainWindow &w) { return w.linkActive; }
    static const QList<QAction *> &recentFileActions(MainWindow &w) { return w.recentFileActions; }
    static FileDownloader *downloader(MainWindow &w) { return w.downloader; }
};

namespace TestSupport {

// What a message box showed, kept once it has been answered.
struct BoxRecord
{
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString styleSheet;
    QPointer<QTimer> watcher;

    // Stops waiting (when no box is expected).
    void stop()
    {
        if (watcher)
            watcher->deleteLater();
    }
};

// Answers the next application-modal message box by pressing its standard
// button `press`, recording title, text, icon, buttons and style.
inline QSharedPointer<BoxRecord> answerNextBoxWith(QMessageBox::StandardButton press)
{
    auto record = QSharedPointer<BoxRecord>::create();
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    record->watcher = timer;
    QWeakPointer<BoxRecord> weak = record;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, weak, press] {
        const QSharedPointer<BoxRecord> record = weak.toStrongRef();
        if (!record) {
            timer->deleteLater();
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        record->seen = true;
        record->title = box->windowTitle();
        record->text = box->text();
        record->icon = box->icon();
        record->buttons = box->standardButtons();
        record->styleSheet = box->styleSheet();
        if (QAbstractButton *button = box->button(press))
            button->click();
        else
            box->reject();
    });
    timer->start();
    return record;
}

// Serves one canned HTTP answer to every request on 127.0.0.1 and counts
// the requests.
class HttpResponder : public QObject
{
public:
    explicit HttpResponder(QByteArray body, int status = 200)
        : body(std::move(body))
        , status(status)
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                auto request = QSharedPointer<QByteArray>::create();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    if (!request->contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write(response());
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/soft-upd.txt").arg(server.serverPort())); }

    int requests = 0;

private:
    QByteArray response() const
    {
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

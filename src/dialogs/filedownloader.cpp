#include "dialogs/filedownloader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

FileDownloader::FileDownloader(QUrl url, QObject *parent)
    : QObject(parent)
{
    connect(&manager, &QNetworkAccessManager::finished, this, &FileDownloader::fileDownloaded);
    manager.get(QNetworkRequest(url));
}

QByteArray FileDownloader::downloadedData() const
{
    return data;
}

void FileDownloader::fileDownloaded(QNetworkReply *pReply)
{
    // An error page (404, 500, ...) or an unfollowed redirect has a body too,
    // but it is not the file that was asked for.
    const QVariant status = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool httpOk = !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
    data = (pReply->error() == QNetworkReply::NoError && httpOk) ? pReply->readAll() : QByteArray();
    pReply->deleteLater();
    if (!data.isEmpty())
        emit downloaded();
    emit finished();
}

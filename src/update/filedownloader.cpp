#include "update/filedownloader.h"

#include "protocol/protocol.h"

#include <QNetworkReply>
#include <QNetworkRequest>

FileDownloader::FileDownloader(QUrl url, QObject *parent, qint64 maxBytes, std::chrono::milliseconds timeout)
    : QObject(parent)
    , maxBytes(maxBytes)
{
    connect(&manager, &QNetworkAccessManager::finished, this, &FileDownloader::fileDownloaded);
    // A server that accepts the connection and then says nothing, or trickles,
    // must not keep the check open for good.
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [this, timeout] {
        const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(timeout).count();
        cutOff(tr("the server sent no complete answer within %1 s").arg(seconds));
    });

    reply = manager.get(QNetworkRequest(url));
    // Read as it comes, so that an oversized answer is stopped at the cap
    // instead of being collected in full first.
    connect(reply, &QNetworkReply::readyRead, this, &FileDownloader::takeBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply ? reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid() && length.toLongLong() > this->maxBytes)
            cutOff(tr("the answer is larger than %1 KiB").arg(this->maxBytes / 1024));
    });
    deadline.start(timeout);
}

QByteArray FileDownloader::downloadedData() const
{
    return data;
}

QString FileDownloader::errorString() const
{
    return error;
}

void FileDownloader::takeBytes()
{
    if (!reply || !cutReason.isEmpty())
        return;
    data += reply->read(maxBytes + 1 - data.size());
    if (data.size() > maxBytes)
        cutOff(tr("the answer is larger than %1 KiB").arg(maxBytes / 1024));
}

void FileDownloader::cutOff(const QString &reason)
{
    if (!reply || !cutReason.isEmpty())
        return;
    cutReason = reason;
    data.clear();
    // Ends the reply at once; its end arrives in fileDownloaded.
    reply->abort();
}

void FileDownloader::fileDownloaded(QNetworkReply *pReply)
{
    deadline.stop();
    takeBytes();

    // An error page (404, 500, ...) or an unfollowed redirect has a body too,
    // but it is not the file that was asked for.
    const QVariant status = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool httpOk = !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
    QString reason = cutReason;
    if (reason.isEmpty() && !httpOk) {
        const QString phrase = pReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        reason = tr("the server answered %1 %2").arg(QString::number(status.toInt()), Protocol::shownText(phrase)).trimmed();
    } else if (reason.isEmpty() && pReply->error() != QNetworkReply::NoError) {
        reason = pReply->errorString();
    } else if (reason.isEmpty() && data.isEmpty()) {
        reason = tr("the server sent an empty answer");
    }
    if (!reason.isEmpty())
        data.clear();
    error = reason;
    pReply->deleteLater();

    if (!data.isEmpty())
        emit downloaded();
    else
        emit failed(error);
    emit finished();
}

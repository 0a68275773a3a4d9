#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkReply;

// Fetches one file with a GET started at construction. Only a successful
// answer counts: error pages leave the data empty. The file is expected to
// be small: a larger answer, or one that takes too long, is cut off.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    // The update information is one short line.
    static constexpr qint64 defaultMaxBytes = 64 * 1024;
    // From the request to the last byte.
    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    FileDownloader(QUrl url, QObject *parent, qint64 maxBytes = defaultMaxBytes,
                   std::chrono::milliseconds timeout = defaultTimeout);

    QByteArray downloadedData() const;
    // Why no file arrived, in words for the operator; empty when it did.
    QString errorString() const;

signals:
    // The file arrived and holds at least one byte.
    void downloaded();
    // No file: a network or HTTP error, an empty, oversized or late answer.
    // The text is errorString().
    void failed(QString reason);
    // The request has ended, with or without a file.
    void finished();

private slots:
    void fileDownloaded(QNetworkReply *pReply);

private:
    void takeBytes();
    void cutOff(const QString &reason);

    QNetworkAccessManager manager;
    QByteArray data;
    QString error;
    QPointer<QNetworkReply> reply;
    QTimer deadline;
    qint64 maxBytes = defaultMaxBytes;
    // Set when the transfer is cut off on purpose; the reply then ends with
    // a cancellation whose own text would say nothing useful.
    QString cutReason;
};

#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

class QNetworkReply;

// Fetches one file with a GET started at construction. Only a successful
// answer counts: error pages leave the data empty.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    FileDownloader(QUrl url, QObject *parent);

    QByteArray downloadedData() const;

signals:
    // The file arrived and holds at least one byte.
    void downloaded();
    // The request has ended, with or without a file.
    void finished();

private slots:
    void fileDownloaded(QNetworkReply *pReply);

private:
    QNetworkAccessManager manager;
    QByteArray data;
};

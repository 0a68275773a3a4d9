#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

class QNetworkReply;

// Fetches one file with a GET started at construction.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    FileDownloader(QUrl url, QObject *parent);

    QByteArray downloadedData() const;

signals:
    void downloaded();

private slots:
    void fileDownloaded(QNetworkReply *pReply);

private:
    QNetworkAccessManager manager;
    QByteArray data;
};

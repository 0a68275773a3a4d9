#include "dialogs/filedownloader.h"
// Placeholder so that the tree links while the real implementation is built.
FileDownloader::FileDownloader(QUrl, QObject *parent) : QObject(parent) {}
QByteArray FileDownloader::downloadedData() const { return data; }
void FileDownloader::fileDownloaded(QNetworkReply *) {}

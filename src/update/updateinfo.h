#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The link of a newer release the last update check found; empty while
// none was found. The About dialog offers it.
extern QString updateLink;

// The update information file: "<version>;<link>[;anything]", UTF-8.
namespace UpdateInfo {

// first x 65025 + second x 255, plus the third when the version has exactly
// three numbers; four or more numbers count only the first two. Parts that
// are not numbers, and missing parts, read as 0 ("2" is 2.0, "" is 0).
// The weights are 255 x 255 and 255, so 1.0.255 and 1.1.0 are equal.
quint64 encodeVersion(const QString &version);

// The running program's version, encoded the same way (1.0.5 -> 65030).
quint64 runningVersionCode();

struct Info
{
    QString version; // first field as received
    QString link;    // second field, unchanged; empty when the text has no ";"
    quint64 versionCode = 0;

    // What makes the information useless, in words for the operator; empty
    // when it has a version of numbers and a link.
    QString problem;

    // Without a link there is nothing to offer or to remember.
    bool hasLink() const { return !link.isEmpty(); }
    bool isNewer() const { return versionCode > runningVersionCode(); }
};

Info parse(const QByteArray &data);

// The address that updating may hand to the desktop: surrounding white space
// (the file's closing line break) is dropped, and only http and https links
// are accepted, since the link comes from the network and the desktop would
// run whatever a file: link points at. Invalid QUrl otherwise.
QUrl openableUrl(const QString &link);

} // namespace UpdateInfo

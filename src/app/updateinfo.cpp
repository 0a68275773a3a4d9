/*
 * Turns the downloaded "version;link" text into fields, folds versions into single numbers that
 * can be compared, and lets a link through as a URL only if its scheme is a web one.
 */
#include "app/updateinfo.h"

#include "app/globals.h"

#include <QStringList>

namespace UpdateInfo {

namespace {
quint64 part(const QStringList &parts, int index)
{
    // A missing part counts as 0, and so does one that is not a number, because toUInt() then
    // returns 0.
    return index < parts.size() ? parts.at(index).toUInt() : 0u;
}
} // namespace

quint64 encodeVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // For "1.2.3" this gives 65025 + 510, and the third part makes it 65538. runningVersionCode()
    // must keep the same weights for the codes to be comparable.
    quint64 code = part(parts, 0) * 65025u + part(parts, 1) * 255u;
    if (parts.size() == 3)
        code += part(parts, 2);
    return code;
}

quint64 runningVersionCode()
{
    return quint64(versionMajor) * 65025u + quint64(versionMinor) * 255u + quint64(versionPatch);
}

Info parse(const QByteArray &data)
{
    const QStringList fields = QString::fromUtf8(data).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    Info info;
    info.version = fields.value(0);
    // value() gives an empty string when the text has no semicolon.
    info.link = fields.value(1);
    info.versionCode = encodeVersion(info.version);
    return info;
}

QUrl openableUrl(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return QUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QUrl();
    return url;
}

} // namespace UpdateInfo

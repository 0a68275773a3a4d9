#include "update/updateinfo.h"

#include "product/version.h"

#include <QStringList>

QString updateLink;

namespace UpdateInfo {

namespace {
quint64 part(const QStringList &parts, int index)
{
    return index < parts.size() ? parts.at(index).toUInt() : 0u;
}

// Decimal numbers separated by dots, each one a number the encoding can read.
bool isVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (const QString &p : parts) {
        if (p.isEmpty())
            return false;
        for (const QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        bool ok = false;
        p.toUInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

quint64 encodeVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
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
    // The text ends at a NUL, whichever Qt reads it (Qt 6's fromUtf8 would
    // carry on past it).
    const int nul = data.indexOf('\0');
    const QByteArray text = nul < 0 ? data : data.left(nul);
    const QStringList fields = QString::fromUtf8(text).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    Info info;
    info.version = fields.value(0);
    info.link = fields.value(1);
    info.versionCode = encodeVersion(info.version);
    // An error page, a moved file or binary junk must not read as "no
    // update": it says nothing about updates at all.
    if (fields.size() < 2 || !isVersion(info.version.trimmed()))
        info.problem = QStringLiteral("the answer is not update information (version;link)");
    else if (info.link.trimmed().isEmpty())
        info.problem = QStringLiteral("the update information names no download link");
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

#include "controls/themesheets.h"

#include "controls/theme.h"
#include "controls/pictureiconengine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QRegularExpression>
#include <QWidget>

namespace {

const QString styleFile = QStringLiteral(":/styles/lumatic.qss");

QHash<QString, QString> readSections()
{
    QHash<QString, QString> sections;
    QFile file(styleFile);
    if (!file.open(QIODevice::ReadOnly))
        return sections;
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression heading(QStringLiteral("^/\\* ((?:@[\\w#]+ )+)\\*/$"),
                                            QRegularExpression::MultilineOption);
    QStringList names;
    int bodyStart = 0;
    auto close = [&](int end) {
        const QString body = text.mid(bodyStart, end - bodyStart).trimmed();
        for (const QString &name : qAsConst(names))
            sections.insert(name, body);
    };
    QRegularExpressionMatchIterator it = heading.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        close(match.capturedStart());
        names = match.captured(1).remove(QLatin1Char('@')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bodyStart = match.capturedEnd();
    }
    close(text.size());
    return sections;
}

// A family whose fonts are fixed-pitch, as the font system resolves it.
QString fixedPitchFamily()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(system).fixedPitch())
        return QFontInfo(system).family();
    // Some platforms (and offscreen) give a proportional font as the fixed one.
    QFont typewriter(QStringLiteral("monospace"));
    typewriter.setStyleHint(QFont::TypeWriter);
    if (QFontInfo(typewriter).fixedPitch())
        return QFontInfo(typewriter).family();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QStringList families = QFontDatabase::families();
    const auto isFixedPitch = [](const QString &family) { return QFontDatabase::isFixedPitch(family); };
#else
    const QFontDatabase database;
    const QStringList families = database.families();
    const auto isFixedPitch = [&database](const QString &family) { return database.isFixedPitch(family); };
#endif
    for (const QString &family : families) {
        if (isFixedPitch(family))
            return family;
    }
    return QFontInfo(system).family();
}

} // namespace

QIcon Theme::windowIcon()
{
    static QIcon *icon = nullptr;
    if (!icon) {
        // Drawn at the sizes title bars and task lists use: the 512 pixel
        // logo would be decoded (a megabyte) for them. Each is decoded when
        // first asked for.
        QMap<int, QString> files;
        for (const int size : {16, 32, 48, 64, 128, 256})
            files.insert(size, QStringLiteral(":/images/window-icon-%1.png").arg(size));
        icon = new QIcon(new PictureIconEngine(files));
        // Its pixmaps go before the application does.
        qAddPostRoutine([] {
            delete icon;
            icon = nullptr;
        });
    }
    return *icon;
}

QString Theme::styleSheet(const QString &name)
{
    static const QHash<QString, QString> sections = readSections();
    return sections.value(name);
}

namespace {
void applyToChildren(QWidget *form, const QString &name)
{
    const QString prefix = name + QLatin1Char('#');
    const QList<QWidget *> children = form->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->objectName().isEmpty())
            continue;
        const QString sheet = Theme::styleSheet(prefix + child->objectName());
        if (!sheet.isEmpty())
            child->setStyleSheet(sheet);
    }
}
} // namespace

void Theme::applyChildStyleSheets(QWidget *form)
{
    applyToChildren(form, form->objectName());
}

void Theme::applyFormStyleSheets(QWidget *form, const QString &name)
{
    form->setStyleSheet(styleSheet(name));
    applyToChildren(form, name);
}

bool Theme::installApplicationFont(const QString &fontFile)
{
    if (QFontDatabase::addApplicationFont(fontFile) != -1)
        return true;
    // The resolved family, not an alias such as "monospace": a substitute is
    // looked up by its family name, which an alias is not.
    QFont::insertSubstitution(appFont.family(), fixedPitchFamily());
    return false;
}

#include "app/entry.h"

#include "app/globals.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

QString applicationVersionText()
{
    return QStringList{QString::number(versionMajor), QString::number(versionMinor),
                       QString::number(versionPatch)}
        .join(QLatin1Char('.'));
}

bool debugOptionGiven(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption debugOption(QStringList{QStringLiteral("d"), QStringLiteral("debug")});
    parser.addOption(debugOption);
    // The result is ignored on purpose: unknown options must not stop the start.
    (void)parser.parse(arguments);
    return parser.isSet(debugOption);
}

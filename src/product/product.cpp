/*
 * Builds the product's name, window title and dotted version text from one set of version numbers.
 */
#include "product/product.h"

#include <QLatin1Char>
#include <QStringList>

const QString appDisplayName = QStringLiteral("Ostrel Lumatic");
// Uses appDisplayName while being initialised, so it must stay below it in this file.
const QString windowTitleText = QStringLiteral("%1 v.%2.%3.%4")
                                    .arg(appDisplayName)
                                    .arg(versionMajor)
                                    .arg(versionMinor)
                                    .arg(versionPatch);

QString applicationVersionText()
{
    return QStringList{QString::number(versionMajor), QString::number(versionMinor),
                       QString::number(versionPatch)}
        .join(QLatin1Char('.'));
}

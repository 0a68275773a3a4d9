#pragma once

#include "app/version.h"

#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>

class AppSettings;

// Process-wide objects: created before main() runs, alive until exit.
extern AppSettings appSettings;
extern bool debugMode;
extern QLocale systemLocale;
extern QString updateLink;


extern const QString orgName;
extern const QString appName;
extern const QString appDisplayName;
extern const QString windowTitleText;
extern const QString laserStateCode;
extern const QString tecStateCode;
extern const QString orderedCodeFirst;
extern const QString orderedCodeSecond;
extern const QString stopLaserCommand;
extern const QString stopTecCommand;
extern const QStringList deviceErrorTexts;
extern const QString commonConfigPath;
extern const QString defaultTemperatureSymbol;
extern const QString dateTimeFormat;
extern const QString consoleLogFileName;
extern const QString logsDirPath;
extern const QString helpUrl;
extern const QString updateInfoUrl;
extern const QString consoleRevealCode;
extern const QFont appFont;

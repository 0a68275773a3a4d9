/*
 * Defines the constants and the few changeable objects that the whole program shares. They are
 * initialised from top to bottom, so a value built from another one here has to stand below it.
 */
#include "app/globals.h"

#include "log/consolelogger.h"
#include "settings/appsettings.h"

#include <QDate>
#include <QDir>

// Order matters: the settings object below uses orgName and appName, which
// are initialised first because they stand first in this file.
const QString orgName = QStringLiteral("OstrelElectronics");
const QString appName = QStringLiteral("Lumatic");
const QString appDisplayName = QStringLiteral("Ostrel Lumatic");
// Each arg() fills the lowest-numbered marker left, so the calls must keep the order of the text:
// version 1.2.3 ends the title in "v.1.2.3".
const QString windowTitleText = QStringLiteral("%1 v.%2.%3.%4")
                                    .arg(appDisplayName)
                                    .arg(versionMajor)
                                    .arg(versionMinor)
                                    .arg(versionPatch);
const QString laserStateCode = QStringLiteral("0700");
const QString tecStateCode = QStringLiteral("0A1A");
const QString orderedCodeFirst = QStringLiteral("0100");
const QString orderedCodeSecond = QStringLiteral("0200");
// Ten characters: P, the four-digit code, a space and a four-digit value. The code is written out
// again here, so it must be changed together with laserStateCode.
const QString stopLaserCommand = QStringLiteral("P") + QStringLiteral("0700 0010");
const QString stopTecCommand = QStringLiteral("P0A1A 0010");
const QStringList deviceErrorTexts = {QStringLiteral("Buffer of device was overloaded"),
                                      QStringLiteral("Device received wrong command")};
// Paths follow the working directory at start-up, not the executable's folder.
const QString commonConfigPath = QDir::currentPath() + QStringLiteral("/DDBconfig.xml");
const QString defaultTemperatureSymbol = QStringLiteral("C");
const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
// Worked out once at start-up: this name keeps the starting date even when the program runs past
// midnight.
const QString consoleLogFileName = consoleLogger::fileNameFor(QDate::currentDate());
const QString logsDirPath = QDir::currentPath() + QStringLiteral("/logs/");
const QString helpUrl = QStringLiteral("https://ostrel-electronics.example.com/lumatic/help/");
const QString updateInfoUrl = QStringLiteral("https://ostrel-electronics.example.com/lumatic/soft-upd.txt");
const QString consoleRevealCode = QStringLiteral("7.2803648");
const QFont appFont(QStringLiteral("Share Tech Mono"), 9);

// main() sets this, the locale and the link only on the way to the window; its headless branch
// returns before that.
bool debugMode = false;
QLocale systemLocale;
QString updateLink;
// Station gets the address of this object from main(). As a global it outlives the station, which
// is local there.
AppSettings appSettings;

#pragma once

// The process-wide objects and shared constants under their names. Each is
// declared where it is used (the board's codes with the protocol, the log's
// names with the log, the store with the settings, the look with the theme);
// this header only hands them on to the program's entry.
#include "config/xmlreader.h"            // commonConfigPath
#include "controls/theme.h"              // appFont, systemLocale
#include "dialogs/aboutdialog.h"         // consoleRevealCode
#include "log/consolelogger.h"           // consoleLogFileName, logsDirPath
#include "log/logtimestamp.h"            // dateTimeFormat
#include "mainwindow/mainwindow.h"       // debugMode, helpUrl
#include "product/product.h"             // appDisplayName, windowTitleText, the version
#include "protocol/protocol.h"           // laserStateCode, tecStateCode, stopLaserCommand, stopTecCommand, deviceErrorTexts
#include "settings/appsettings.h"        // appSettings, orgName, appName, defaultTemperatureSymbol, updateInfoUrl
#include "settings/settingsfile.h"       // orderedCodeFirst, orderedCodeSecond
#include "update/updateinfo.h"           // updateLink

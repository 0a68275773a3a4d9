#pragma once

#include "app/globals.h"
#include "config/xmlreader.h"
#include "dialogs/aboutdialog.h"
#include "link/comport.h"
#include "log/consolelogger.h"
#include "mainwindow/mainwindow.h"
#include "messageboxsupport.h"
#include "settings/appsettings.h"
#include "testsupport.h"

#include <QFile>
#include <QPair>
#include <QScopedPointer>
#include <QString>

// Reaches into the main window's state for the tests (a friend of MainWindow).
struct MainWindowTester
{
    static device_t &device(MainWindow &w) { return w.device; }
    static ComPort *comPort(MainWindow &w) { return w.comPort; }
    static consoleLogger *logger(MainWindow &w) { return w.logger; }
    static AboutDialog *aboutDialog(MainWindow &w) { return w.aboutDialog; }
    static xmlReader *reader(MainWindow &w) { return w.reader; }
    static const QList<quint32> &baudList(MainWindow &w) { return w.baudList; }
    static const QList<availableDev_t> &deviceList(MainWindow &w) { return w.deviceList; }
};

namespace TestSupport {

// A main window on the shared settings in the program's font, as the program
// makes it; it takes the place of the window held before.
inline MainWindow &makeMainWindow(QScopedPointer<MainWindow> &window)
{
    window.reset(new MainWindow(&appSettings));
    window->setFont(appFont);
    return *window;
}

// Writes DDBconfig.xml into the working directory with the given baud rates
// and models (name, hex id), and nothing else.
inline void writeCommonConfig(const QList<quint32> &bauds,
                              const QList<QPair<QString, QString>> &models = {})
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>\n");
    for (quint32 rate : bauds)
        xml += QStringLiteral("  <BaudRate value=\"%1\"/>\n").arg(rate);
    xml += QStringLiteral("  <CommonIDDevices>\n");
    for (const auto &model : models)
        xml += QStringLiteral("    <CIDD id=\"%1\">%2</CIDD>\n").arg(model.second, model.first);
    xml += QStringLiteral("  </CommonIDDevices>\n</Config>\n");
    QFile file(QStringLiteral("DDBconfig.xml"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(xml.toUtf8());
}

} // namespace TestSupport

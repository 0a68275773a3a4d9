#include "app/entry.h"
#include "app/globals.h"
#include "mainwindow/mainwindow.h"
#include "settings/appsettings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(applicationVersionText());
    QApplication::setFont(appFont);
    debugMode = debugOptionGiven(QCoreApplication::arguments());
    systemLocale = QLocale::system();
    updateLink = QString();

    MainWindow window(&appSettings);
    window.setFont(appFont);
    window.show();
    return app.exec();
}

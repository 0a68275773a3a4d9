#include "app/entry.h"
#include "app/globals.h"
#include "app/headless.h"
#include "automation/automationoptions.h"
#include "mainwindow/mainwindow.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
#ifdef SIGPIPE
    // A closed stdout (lumatic -d | head) or a peer gone is no reason to stop
    // driving a laser: a write fails instead.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Printed and done before anything needs a display.
    if (const InformationRequest request = informationRequested(argc, argv); request != InformationRequest::None)
        return printInformation(request, argc, argv);
    // Without a window there is no QApplication either: a lab PC or a small
    // board next to the instrument may have no display at all.
    if (headlessRequested(argc, argv))
        return runHeadless(argc, argv);

    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(applicationVersionText());
    QApplication::setFont(appFont);
    debugMode = debugOptionGiven(QCoreApplication::arguments());
    systemLocale = QLocale::system();
    updateLink = QString();

    // The board's objects first: they outlive the window that shows them.
    Station station(&appSettings);
    MainWindow window(&station);
    window.setFont(appFont);
    window.applyCommandLine(AutomationOptions::parse(QCoreApplication::arguments()));
    window.show();
    return app.exec();
}

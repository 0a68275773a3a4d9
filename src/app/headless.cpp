/*
 * Runs a session without a window, from the command line to the exit status. The options become a
 * rack of boards, which the publishing and the runner share; the ports open only after both are
 * set up, and then the event loop takes over. Helpers that return a status use one convention:
 * zero or more ends the process with that status, a negative value means carry on.
 */
#include "app/headless.h"

#include "automation/automationoptions.h"
#include "automation/headlessboard.h"
#include "automation/headlessrunner.h"
#include "fleet/rackpublishing.h"
#include "product/product.h"
#include "settings/appsettings.h"
#include "station/rack.h"

#include <QCoreApplication>

int runHeadless(int argc, char **argv)
{
    // Must exist before QCoreApplication::arguments() is called and before anything that needs an
    // event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(applicationVersionText());
    const AutomationOptions options = AutomationOptions::parse(QCoreApplication::arguments());
    // Tested ahead of the error, so --help next to a mistyped option still prints the help and
    // returns 0.
    if (options.help) {
        printTerminalLine(stdout, AutomationOptions::helpText());
        return 0;
    }
    if (!options.error.isEmpty()) {
        printTerminalLine(stderr, QStringLiteral("lumatic: ") + options.error);
        printTerminalLine(stderr, QStringLiteral("See lumatic --headless --help."));
        return 2;
    }

    if (const int status = HeadlessRunner::takePortOptions(&appSettings, options); status >= 0)
        return status;
    // Declared before the publishing and the runner, which hold its address: destruction runs in
    // reverse, so the rack goes last.
    Rack rack(&appSettings, HeadlessRunner::boardsOf(&appSettings, options));
    RackPublishing publishing(&rack);
    QString error;
    if (!publishing.configure(options, &error)) {
        printTerminalLine(stderr, QStringLiteral("lumatic: ") + error);
        return 2;
    }
    HeadlessRunner runner(&rack, options);
    int status = runner.prepare();
    if (status >= 0)
        return status;
    for (const QString &warning : publishing.warnings()) {
        rack.writeToLog(QStringLiteral("WARNING: ") + warning);
        printTerminalLine(stderr, QStringLiteral("lumatic: WARNING: ") + warning);
    }
    // Before the ports open, so that the broker hears every state.
    if (!publishing.start(&error)) {
        printTerminalLine(stderr, QStringLiteral("lumatic: ") + error);
        return 1;
    }
    if (publishing.publishesMqtt()) {
        const MqttOptions &mqtt = publishing.mqttOptions();
        printTerminalLine(stdout, QStringLiteral("lumatic: publishing to the MQTT broker %1:%2 as %3/%4")
                                      .arg(mqtt.host)
                                      .arg(mqtt.brokerPort())
                                      .arg(mqtt.prefix, mqtt.station));
    }
    if (publishing.servesMetrics())
        printTerminalLine(stdout, QStringLiteral("lumatic: metrics served on ") + publishing.metricsUrl());
    // A status of zero or more skips the event loop but not the closing below, since publishing
    // has already started by now.
    status = runner.openPorts();
    if (status < 0)
        status = app.exec();
    // The boards' OFFLINE, said before the process goes.
    publishing.closeAndWait();
    return status;
}

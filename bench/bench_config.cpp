// Reading the sample configuration: the model list at start-up, and one
// model's description when the board has been identified, plain and with the
// panel's widgets. A description is read inside the handler of the board's
// identification reply, so its time delays the first poll; it is reported
// against the commands pause.
//
//   cmake --build build --target benchmarks && build/bench/bench_config [DDBconfig.xml] [rounds]

#include "config/xmlreader.h"
#include "controls/devicedescription.h"
#include "controls/standardwidgetfactory.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double pauseMs = 150; // the default commands pause

// Mean milliseconds of one call of work over rounds calls.
template<typename Work>
double meanMs(int rounds, Work work)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return clock.nsecsElapsed() / 1e6 / rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : TestSupport::sourceDir() + QStringLiteral("/DDBconfig.xml");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "bench_config: no configuration at %s\n", qPrintable(path));
        return 1;
    }

    xmlReader reader;
    bool failed = false;
    QObject::connect(&reader, &xmlReader::errorHandler, [&](const QString &text) {
        std::fprintf(stderr, "bench_config: %s\n", qPrintable(text));
        failed = true;
    });

    QList<availableDev_t> models;
    QList<quint32> bauds;
    const double commonMs = meanMs(rounds, [&] {
        models.clear();
        bauds.clear();
        reader.parseCommonConfig(path, models, bauds);
    });
    if (failed || models.isEmpty()) {
        std::fprintf(stderr, "bench_config: no models in %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s: %d models, %d baud rates; %d rounds each\n", qPrintable(QFileInfo(path).fileName()),
                int(models.size()), int(bauds.size()), rounds);
    std::printf("model list:               %8.3f ms  (%5.2f%% of a %.0f ms commands pause)\n", commonMs,
                100 * commonMs / pauseMs, pauseMs);

    StandardWidgetFactory factory;
    for (const availableDev_t &model : models) {
        device_t device;
        int registers = 0;
        int controls = 0;
        const double plainMs = meanMs(rounds, [&] {
            reader.setWidgetFactory(nullptr);
            reader.parseDeviceConfig(path, device, model.id);
            registers = device.commands.size();
            clearDescription(device);
        });
        // With the widgets: forms loaded at run time, one per parameter.
        const int widgetRounds = std::max(1, rounds / 10);
        const double widgetsMs = meanMs(widgetRounds, [&] {
            reader.setWidgetFactory(&factory);
            reader.parseDeviceConfig(path, device, model.id);
            controls = device.paramControls.size();
            clearDescription(device);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        std::printf("%-12s %2d registers: %8.3f ms  (%5.2f%% of the pause); with %d parameter widgets "
                    "%8.3f ms  (%5.1f%% of the pause, %.1fx the plain read)\n",
                    qPrintable(model.name), registers, plainMs, 100 * plainMs / pauseMs, controls, widgetsMs,
                    100 * widgetsMs / pauseMs, widgetsMs / plainMs);
    }
    return failed ? 1 : 0;
}

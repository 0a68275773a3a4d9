// Reading the sample configuration: the model list at start-up, and one
// model's description when the board has been identified, plain and with the
// panel's widgets. A description is read inside the handler of the board's
// identification reply, so its time delays the first poll; it is reported
// against the commands pause.
//
//   cmake --build build --target benchmarks && build/bench/bench_config [DDBconfig.xml] [rounds]
//
// With --generated, a configuration of MODELS models of REGISTERS registers
// each is written to a temporary file, and the description of the first, the
// middle and the last model is read (plain) against the floor, one bare
// QXmlStreamReader pass over the whole file; rounds interleaved, medians:
//
//   build/bench/bench_config --generated [MODELS] [REGISTERS] [rounds]

#include "config/xmlreader.h"
#include "controls/panelwidgets.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Used as the divisor for the printed percentages; nothing here waits for it.
constexpr double pauseMs = 150; // the default commands pause

// Mean milliseconds of one call of work over rounds calls.
template<typename Work>
double meanMs(int rounds, Work work)
{
    // One clock spans all the rounds, so whatever work() does to clean up after itself is part of
    // the mean. Rounds must be above zero, which the callers ensure with std::max.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return clock.nsecsElapsed() / 1e6 / rounds;
}

// Takes a copy, so the caller's samples stay in the order they were measured. With an even count
// the upper of the two middle values is taken: 4 samples give index 2, the third. The list must
// not be empty, or at() throws.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QByteArray generatedConfig(int models, int registers)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>\n    <BaudRate value=\"115200\"/>\n"
                     "    <CommonIDDevices>\n";
    // Ids are the model's number from 1 as four upper-case hex digits: the 26th model gets "001A".
    for (int m = 0; m < models; ++m)
        xml += QStringLiteral("        <CIDD id=\"%1\">Model %2</CIDD>\n")
                   .arg(QString::number(m + 1, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                   .arg(m + 1)
                   .toLatin1();
    xml += "    </CommonIDDevices>\n";
    // The same id format as in the list above, so each listed model has its own description, in
    // ascending order through the file.
    for (int m = 0; m < models; ++m) {
        xml += QStringLiteral("    <Device id=\"%1\" name=\"Model %2\" stopCommandDelayMs=\"900\">\n"
                              "        <Commands>\n")
                   .arg(QString::number(m + 1, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                   .arg(m + 1)
                   .toLatin1();
        // Codes count up from 0x100, so r = 4 gives "0104". Every third register has interval 1,
        // the others 10.
        for (int r = 0; r < registers; ++r)
            xml += QStringLiteral("            <Command code=\"%1\" divider=\"10\" interval=\"%2\" unit=\"mA\"/>\n")
                       .arg(QString::number(r + 0x100, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                       .arg(r % 3 == 0 ? 1 : 10)
                       .toLatin1();
        xml += "        </Commands>\n"
               "        <ParamControls>\n"
               "            <Param min=\"0101\" max=\"0102\" value=\"0100\" real=\"0103\">Current</Param>\n"
               "        </ParamControls>\n"
               "        <Leds>\n"
               "            <Led label=\"Fault\"><LedMask code=\"0104\" mask=\"0001\" maskColor=\"#ff0000\">Fault</LedMask></Led>\n"
               "        </Leds>\n"
               "    </Device>\n";
    }
    xml += "</Config>\n";
    return xml;
}

int generatedMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int models = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    // At least five, because the parameter and the LED of each model refer to the codes 0100 to
    // 0104.
    const int registers = argc > 3 ? std::max(5, std::atoi(argv[3])) : 500;
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 15;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DDBconfig.xml"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(generatedConfig(models, registers)) < 0) {
        std::fprintf(stderr, "bench_config: cannot write %s\n", qPrintable(path));
        return 1;
    }
    // QFile buffers its writes; without closing, the passes below, which open the path anew, could
    // find the end of the file missing.
    out.close();

    xmlReader reader;
    bool failed = false;
    // A parse failure is noticed through this signal; the flag ends the rounds and turns the
    // result into an error.
    QObject::connect(&reader, &xmlReader::errorHandler, [&](const QString &text) {
        std::fprintf(stderr, "bench_config: %s\n", qPrintable(text));
        failed = true;
    });
    // Ids start at 1, so 100 models give 1, 50 and 100; a single model gives 1 three times.
    const quint16 ids[] = {1, quint16((models + 1) / 2), quint16(models)};
    std::vector<double> readMs[3];
    std::vector<double> bareMs;
    int read = 0;
    // Each round takes one sample of the floor and of all three models, so a machine that slows
    // down midway affects them alike.
    for (int round = 0; round < rounds && !failed; ++round) {
        // The floor: every token of the file, nothing kept.
        QElapsedTimer clock;
        // Started before the file is opened, since parseDeviceConfig() is given a path as well and
        // its time is taken whole.
        clock.start();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        QXmlStreamReader xml(&in);
        while (!xml.atEnd())
            xml.readNext();
        bareMs.push_back(clock.nsecsElapsed() / 1e6);
        // atEnd() is also true after a parse error, so this tells a broken file from one read to
        // its end.
        if (xml.hasError())
            return 1;

        for (int i = 0; i < 3; ++i) {
            device_t device;
            clock.start();
            reader.parseDeviceConfig(path, device, ids[i]);
            // Sampled before the description is released, so the release is not in these times.
            readMs[i].push_back(clock.nsecsElapsed() / 1e6);
            read = device.commands.size();
            releaseDescription(device);
        }
    }
    // The count left over is from the last model in the last round; a read that missed registers
    // would make the time meaningless.
    if (failed || read != registers) {
        std::fprintf(stderr, "bench_config: the last model has %d registers, not %d\n", read, registers);
        return 1;
    }
    const double bare = median(bareMs);
    std::printf("%d models x %d registers, %.1f MB, %d rounds\n", models, registers,
                QFileInfo(path).size() / 1e6, rounds);
    std::printf("bare QXmlStreamReader pass: %8.2f ms\n", bare);
    const char *const names[] = {"first", "middle", "last"};
    for (int i = 0; i < 3; ++i)
        std::printf("description of the %-6s: %8.2f ms  %5.2fx\n", names[i], median(readMs[i]),
                    median(readMs[i]) / bare);
    std::printf("result description_ms=%.3f floor_ms=%.3f first_ms=%.3f middle_ms=%.3f\n", median(readMs[2]), bare,
                median(readMs[0]), median(readMs[1]));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to precede either QApplication, which picks its platform plugin when constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Branches off before an application object exists here, as a process may have just one and
    // generatedMain() makes its own.
    if (argc > 1 && std::strcmp(argv[1], "--generated") == 0)
        return generatedMain(argc, argv);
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
    // Clearing first makes every round start from empty lists, so the counts printed later are
    // those of one round.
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
    // For example, 3 ms is 2% of the 150 ms pause.
    std::printf("model list:               %8.3f ms  (%5.2f%% of a %.0f ms commands pause)\n", commonMs,
                100 * commonMs / pauseMs, pauseMs);

    for (const availableDev_t &model : models) {
        device_t device;
        int registers = 0;
        int controls = 0;
        // Unlike the generated run, the release is timed here too, because the same device is
        // filled again in the next round.
        const double plainMs = meanMs(rounds, [&] {
            reader.parseDeviceConfig(path, device, model.id);
            registers = device.commands.size();
            releaseDescription(device);
        });
        // With the widgets: forms loaded at run time, one per parameter.
        const int widgetRounds = std::max(1, rounds / 10);
        // A tenth of the rounds, at least one: 200 become 20. The description is read again in
        // each, so this time includes the plain read.
        const double widgetsMs = meanMs(widgetRounds, [&] {
            reader.parseDeviceConfig(path, device, model.id);
            PanelWidgets widgets;
            widgets.build(device);
            controls = widgets.controllers().size();
            // The widgets go before the description they were built from.
            widgets.release();
            releaseDescription(device);
            // No event loop runs in this program, so objects handed to deleteLater() would pile up
            // from round to round; this deletes them within the round that made them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        std::printf("%-12s %2d registers: %8.3f ms  (%5.2f%% of the pause); with %d parameter widgets "
                    "%8.3f ms  (%5.1f%% of the pause, %.1fx the plain read)\n",
                    qPrintable(model.name), registers, plainMs, 100 * plainMs / pauseMs, controls, widgetsMs,
                    100 * widgetsMs / pauseMs, widgetsMs / plainMs);
    }
    // An error while reading one model does not stop the others; it shows in the exit code.
    return failed ? 1 : 0;
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The command line of the instrument interface and of the mode without a
// window. The window's own reading of -d/--debug stays as it is (anything
// it does not know is accepted silently); these options are read beside it.
// In headless mode the command line must parse in full.
struct AutomationOptions
{
    bool headless = false; // --headless
    bool help = false;     // --help (listed with --headless)
    bool debug = false;    // -d, --debug: headless prints every console line
    bool server = false;   // --scpi, or --scpi-address / --scpi-port
    QString address;       // --scpi-address ADDRESS
    int port = -1;         // --scpi-port PORT, 0 for any free port
    // --port DEVICE or --port NAME=DEVICE, repeatable: one board each. The
    // name is the board's in log lines, INSTrument:SELect and topics; by
    // default the device file's base name ("/dev/ttyUSB0": "ttyUSB0").
    struct Board
    {
        QString name;
        QString device;
        bool operator==(const Board &other) const { return name == other.name && device == other.device; }
    };
    QList<Board> boards;
    uint baudRate = 0;     // --baud RATE
    QString model;         // --model NAME
    QString recordFile;    // --record FILE.csv; "{board}" stands for each board's name
    QString runFile;       // --run FILE.scpi, on every board
    // Headless: the boards published to an MQTT broker and served to
    // Prometheus (read by the fleet's RackPublishing).
    QString mqttBroker;    // --mqtt HOST[:PORT]
    QString mqttPrefix;    // --mqtt-prefix PREFIX
    QString stationName;   // --station NAME
    QString metrics;       // --metrics ADDRESS:PORT
    QString error;         // what did not parse

    static AutomationOptions parse(const QStringList &arguments);
    static QString helpText();
    // The recording file of one board: "{board}" replaced by its name.
    QString recordFileFor(const QString &board) const;
    // "{board}" in --record.
    static constexpr char boardPlaceholder[] = "{board}";
};

// Whether the raw arguments ask for --headless (before any application
// object exists).
bool headlessRequested(int argc, char **argv);

// One board's MQTT client in a process of its own, for the last will test:
// connects to 127.0.0.1:PORT as station STATION, board BOARD, publishes the
// board's status RUNNING, prints "connected" and runs until it is killed.
//
//     mqtt-board-child PORT STATION BOARD

#include "fleet/mqttboardclient.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: mqtt-board-child PORT STATION BOARD\n");
        return 2;
    }
    MqttOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = static_cast<quint16>(arguments.at(1).toUInt());
    options.station = arguments.at(2);
    MqttBoardClient client(options, arguments.at(3));
    client.setStatus({QStringLiteral("RUNNING"), QStringLiteral("LDD-1500 TEC"), QStringLiteral("0A1B"),
                      QStringLiteral("/dev/ttyUSB0")});
    QObject::connect(&client, &MqttBoardClient::connected, [] {
        std::printf("connected\n");
        std::fflush(stdout);
    });
    if (!client.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(client.lastError()));
        return 1;
    }
    return app.exec();
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The serial ports the operator can pick, worked out without widgets: the
// ports the system reports, the stable names that udev makes for USB serial
// adapters (with the port each stands for), the ports used lately, and the
// stored port, whatever it is (a pseudo-terminal, a path typed in, a name
// set in the settings file).
namespace PortList {

// Where udev puts the stable names of USB serial adapters.
inline const QString byIdFolder = QStringLiteral("/dev/serial/by-id");
// How many ports used lately are offered.
inline constexpr int recentCount = 5;

struct Entry
{
    QString port; // what is stored and opened: a name or a path
    QString text; // what the menu shows
};

// The stable names in folder, sorted, each as its path with the port it
// leads to ("/dev/serial/by-id/usb-FTDI_...-port0 -> ttyUSB0").
QList<Entry> stableNames(const QString &folder = byIdFolder);

// The system's ports in the order given, the stable names, then the recent
// ports and the stored one where they are not listed already (names
// compared ignoring letter case, as the tick is).
QList<Entry> entries(const QStringList &systemPorts, const QList<Entry> &stable, const QStringList &recent,
                     const QString &stored);

// recent with port first and no other copy of it, at most recentCount long.
QStringList withRecent(QStringList recent, const QString &port);

// The same port, ignoring letter case.
bool samePort(const QString &a, const QString &b);

} // namespace PortList

#pragma once

#include "link/linesettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class AppSettings;
class ComPort;

// The serial port's life cycle as the session runs it: opening it with the
// line settings as stored at that moment, Autoconnect at start-up, the line
// changed while it is open (closed and opened again), and a port pulled out
// with Autoconnect on, watched for and connected again once it is back.
// Owned by the session, which owns the link and handles each report first;
// the views connect here for what is about the port itself:
//
//   portNewState(open)          every open or close attempt the link
//                               reported, after the session handled it
//   portError(message)          the link reported a fault, after the
//                               session's red line
//   waitingForPortChanged(waiting, port)
//                               after the port was lost with Autoconnect on,
//                               the session watches for it to come back and
//                               connects again by itself
//   message(text)               a line for the console
class PortLifecycle : public QObject
{
    Q_OBJECT
public:
    // How often a lost port is looked for.
    static constexpr int portWatchIntervalMs = 1000;

    PortLifecycle(ComPort &link, AppSettings &settings, QObject *parent = nullptr);

    // The line as stored, in the range of a description without its own:
    // what the link starts with.
    static LineSettings initialLineSettings(AppSettings &settings);

    bool isOpen() const;
    // The stored port's name, which the port opens under.
    QString portName() const;
    // The rate the open port runs at; 0 while closed.
    qint32 baudRate() const;
    std::chrono::milliseconds commandsPause() const;
    // The port was lost with Autoconnect on: it is connected again as soon
    // as it is back.
    bool isWaitingForPort() const;

    // Opening hands the link the line settings as stored at that moment.
    void setPortState(bool open);
    // Opens the port when the stored Autoconnect flag is on; whether it did.
    bool autoconnect();
    // The loaded model's range for the commands pause and its pause after a
    // stop command; the link gets them at once.
    void setModelTiming(quint32 minCommandsDelayMs, quint32 maxCommandsDelayMs, uint stopCommandDelayMs);

    // What the session tells of each report of the link: the port opened
    // (a lost port is no longer watched for); once it has handled a report,
    // the port's state (changed: unlike the report before) or a fault with
    // its message.
    void portOpened();
    void stateHandled(bool open, bool changed);
    void faultHandled(const QString &message);

public slots:
    // The stored port, rate, stop bits or pause changed: the link gets them
    // (the pause applies from the next exchange, the rest from the next
    // opening).
    void lineSettingsChanged();
    // Store the rate (stop bits) and, with the port open, close and open it
    // again so that the line runs at it.
    void changeBaudRate(int baudRate);
    void setStopBits(int stopBits);

signals:
    void portNewState(bool open);
    void portError(QString message);
    void waitingForPortChanged(bool waiting, QString port);
    void message(QString text);

private:
    void reopenIfOpen();
    void startWatching();
    void stopWatching();
    void lookForLostPort();

    ComPort &link;
    AppSettings &settings;
    // The last loaded model's range for the commands pause; until one is
    // loaded, that of a description without its own.
    quint32 minCommandsDelayMs;
    quint32 maxCommandsDelayMs;
    // A lost port watched for, and the tries left to open it while it is
    // there (a device file can appear before it may be opened).
    QTimer watch;
    QString watchedPort;
    int reopenTriesLeft = 0;
};

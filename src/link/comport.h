#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

class AppSettings;

// The program's only access to the board: one serial port, a queue of
// requests with at most one exchange in flight, paced by the commands pause,
// replies framed at CR, and a reply time-out.
class ComPort : public QObject
{
    Q_OBJECT
public:
    explicit ComPort(AppSettings *appSettings, QObject *parent = nullptr);
    ~ComPort() override;

    bool isOpen() const;

signals:
    void errorOccuredSignal(QString);
    void receivedDataSignal(QByteArray);
    void portNewState(bool);
    void portTimeroutOccure();
    void dataIsSentSignal();
    void writeToConsoleSignal(QString, Qt::GlobalColor);

public slots:
    void needToRead();
    void putIntoQueue(QString str);
    void setPortState(bool);
    void changeBaudRate(int);
    void clearQueue();
    void setStopCommandDelay(uint);
    void setStopBits(int);

private slots:
    void timeOut();
    void errorTimeout();
    void dataIsWritten(qint64 length);
    void errorSlot(QSerialPort::SerialPortError);
    void writeToPort();
    bool startToSendNextCommand();
    void waitForNextCommandSlot();

private:
    void closePort();

    AppSettings *appSettings = nullptr;
    QSerialPort port;
    QByteArray readBuffer;
    QString currentCommand;
    qint64 currentLength = 0;
    QChar currentKind;
    QString lastSentCommand;
    QList<QString> commandQueue;
    bool busy = false;
    QTimer replyTimer;
    uint stopCommandDelay = 900;
};

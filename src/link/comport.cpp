#include "link/comport.h"
// Placeholder so that the tree links while the real implementation is built.
ComPort::ComPort(AppSettings *appSettings, QObject *parent) : QObject(parent), appSettings(appSettings) {}
ComPort::~ComPort() = default;
bool ComPort::isOpen() const { return port.isOpen(); }
void ComPort::needToRead() {}
void ComPort::putIntoQueue(QString) {}
void ComPort::setPortState(bool) {}
void ComPort::changeBaudRate(int) {}
void ComPort::clearQueue() {}
void ComPort::setStopCommandDelay(uint) {}
void ComPort::setStopBits(int) {}
void ComPort::timeOut() {}
void ComPort::errorTimeout() {}
void ComPort::dataIsWritten(qint64) {}
void ComPort::errorSlot(QSerialPort::SerialPortError) {}
void ComPort::writeToPort() {}
bool ComPort::startToSendNextCommand() { return false; }
void ComPort::waitForNextCommandSlot() {}
void ComPort::closePort() {}

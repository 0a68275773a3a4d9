#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// A virtual X screen of a given size (Xvfb), for tests that need a real
// window system with a real screen size. The server stops when the object
// goes.
//
//     XvfbScreen screen;
//     QVERIFY2(screen.start(QSize(1280, 800)), qPrintable(screen.errorString()));
//     child.setProcessEnvironment(screen.environment());   // DISPLAY, xcb
class XvfbScreen
{
public:
    XvfbScreen() = default;
    ~XvfbScreen();
    XvfbScreen(const XvfbScreen &) = delete;
    XvfbScreen &operator=(const XvfbScreen &) = delete;

    // Starts the server and waits until it has told its display.
    bool start(const QSize &size, int timeoutMs = 20000);
    void stop();
    QString display() const { return displayName; }
    QString errorString() const { return error; }
    // The system environment with this display and Qt's X11 platform.
    QProcessEnvironment environment() const;

private:
    QProcess server;
    QString displayName;
    QString error;
};

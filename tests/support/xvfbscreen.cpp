#include "xvfbscreen.h"

#include <QDeadlineTimer>

XvfbScreen::~XvfbScreen()
{
    stop();
}

bool XvfbScreen::start(const QSize &size, int timeoutMs)
{
    // The server picks a free display and writes its number to the given
    // descriptor, here its standard output.
    server.setProgram(QStringLiteral("Xvfb"));
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // Keeps the server's error messages out of the channel that carries the display number.
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start();
    if (!server.waitForStarted(timeoutMs)) {
        error = QStringLiteral("Xvfb does not start (./scripts/setup installs it): %1").arg(server.errorString());
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray told;
    // The number may arrive in pieces; the newline shows that it is complete. "99" and a newline
    // become ":99".
    while (!told.contains('\n')) {
        if (deadline.hasExpired() || !server.waitForReadyRead(int(deadline.remainingTime()))) {
            error = QStringLiteral("Xvfb did not tell its display: %1")
                        .arg(QString::fromLocal8Bit(server.readAllStandardError()));
            stop();
            return false;
        }
        told += server.readAllStandardOutput();
    }
    displayName = QLatin1Char(':') + QString::fromLatin1(told.trimmed());
    return true;
}

void XvfbScreen::stop()
{
    if (server.state() == QProcess::NotRunning)
        return;
    // An X server that is terminated removes its lock file and socket, which a killed one leaves
    // behind.
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished(10000);
    }
}

QProcessEnvironment XvfbScreen::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The program draws without OpenGL. With GLX, Qt would load Mesa's
    // software driver, which is unloaded before the sanitizer build's leak
    // check: its own allocations then show without a name and fail the run.
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    return env;
}

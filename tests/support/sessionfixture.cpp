/*
 * Runs a DeviceSession against a virtual board inside the test process. init() resets the
 * settings, the saved files and the recorded console lines. startBoard() then writes the board's
 * port name into the shared settings, and make() builds the session on them. connectAndPollOnce()
 * and readBack() act on that session and wait for its signals, so they need make() first. The
 * console lines are collected by connections made in make() and outlive the session until the next
 * init().
 */
#include "sessionfixture.h"

#include "session/devicesession.h"
#include "session/reading.h"
#include "settings/appsettings.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {
const QString configFile = QStringLiteral("DDBconfig.xml");
} // namespace

SessionFixture::SessionFixture() = default;

// The session's link and reader go before the board's pty.
SessionFixture::~SessionFixture()
{
    // Members are destroyed in reverse order of declaration, which would take the board before the
    // session; the explicit cleanup() turns that round.
    cleanup();
}

bool SessionFixture::init(uint commandsDelayMs)
{
    appSettings.store().clear();
    appSettings.setComCommandsDelay(commandsDelayMs);
    QDir(QStringLiteral("cfgs")).removeRecursively();
    consoleLines.clear();
    errorLines.clear();
    return copySampleConfig();
}

void SessionFixture::cleanup()
{
    sessionObject.reset();
    boardFixture.reset();
}

bool SessionFixture::startBoard(const QString &profile, const VirtualBoard::Faults &faults)
{
    boardFixture = std::make_unique<BoardFixture>();
    // "tec-300" becomes profiles/tec-300.json of the source tree; an empty name or a path ending
    // in .json is passed on as it is.
    const QString path =
        profile.isEmpty() || profile.endsWith(QLatin1String(".json")) ? profile : profilePath(profile);
    if (!boardFixture->startWithFaults(faults, path)) {
        qWarning("%s", qPrintable(boardFixture->errorString()));
        return false;
    }
    appSettings.setComPort(boardFixture->portName());
    return true;
}

bool SessionFixture::startBoard(const BoardProfile &profile, const VirtualBoard::Faults &faults)
{
    boardFixture = std::make_unique<BoardFixture>();
    boardFixture->board().setProfile(profile);
    if (!boardFixture->startWithFaults(faults)) {
        qWarning("%s", qPrintable(boardFixture->errorString()));
        return false;
    }
    appSettings.setComPort(boardFixture->portName());
    return true;
}

DeviceSession &SessionFixture::make()
{
    sessionObject = std::make_unique<DeviceSession>(&appSettings);
    DeviceSession *session = sessionObject.get();
    // The session is the context object, so these connections end with it and a later make() never
    // records a line twice.
    QObject::connect(session, &DeviceSession::consoleLine, session,
                     [this](const QString &text, Qt::GlobalColor color) { consoleLines.append({text, color}); });
    QObject::connect(session, &DeviceSession::errorLine, session, [this](const QString &text) {
        consoleLines.append({text, Qt::red});
        errorLines << text;
    });
    session->loadCommonConfig();
    return *session;
}

bool SessionFixture::connectAndPollOnce()
{
    // The spy exists before the port opens, so a pass that ends quickly is still counted.
    QSignalSpy pass(sessionObject.get(), &DeviceSession::pollPassCompleted);
    if (!pass.isValid())
        return false;
    sessionObject->setPortState(true);
    return pass.wait(waitMs);
}

bool SessionFixture::readBack(const QString &code)
{
    QSignalSpy read(sessionObject.get(), &DeviceSession::reading);
    if (!read.isValid())
        return false;
    sessionObject->readRegister(code);
    return QTest::qWaitFor(
        [&] {
            // Readings of other registers arrive through the same signal and are passed over; a
            // polled reading of the same code counts too.
            return std::any_of(read.cbegin(), read.cend(), [&code](const QList<QVariant> &arguments) {
                return arguments.at(0).value<Reading>().code == code;
            });
        },
        waitMs);
}

QStringList SessionFixture::texts() const
{
    QStringList list;
    for (const ConsoleLine &line : consoleLines)
        list << line.text;
    return list;
}

bool SessionFixture::copySampleConfig()
{
    // QFile::copy does not overwrite, so a copy left by an earlier test has to go first.
    QFile::remove(configFile);
    return QFile::copy(TestSupport::sourceDir() + QLatin1Char('/') + configFile, configFile);
}

QString SessionFixture::profilePath(const QString &name)
{
    return TestSupport::sourceDir() + QStringLiteral("/profiles/") + name + QStringLiteral(".json");
}

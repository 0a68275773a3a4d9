/*
 * Brings a whole Station up on a virtual board and returns from start() only when it is polling.
 * The order there matters: the configuration is written, the board started, its port put in the
 * settings, and only then is the station built and its port opened. When a step fails, start()
 * returns false and leaves the reason in error.
 */
#include "stationfixture.h"

#include "sessionfixture.h"
#include "testsupport.h"

#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QFile>
#include <QtTest>

StationFixture::StationFixture() = default;

StationFixture::~StationFixture()
{
    // The port is closed while the board still exists; the members themselves go only after this
    // body.
    if (stationObject)
        stationObject->session()->setPortState(false);
}

DeviceSession *StationFixture::session() const
{
    return stationObject ? stationObject->session() : nullptr;
}

bool StationFixture::start(const QString &profile, TestSupport::SampleSafety safety)
{
    if (!TestSupport::writeSampleConfig(QStringLiteral("DDBconfig.xml"), safety)) {
        error = QStringLiteral("cannot copy DDBconfig.xml");
        return false;
    }
    bool started = false;
    if (profile.isEmpty()) {
        boardObject.board().setProfile(BoardFixture::steadyProfile());
        started = boardObject.start();
    } else {
        started = boardObject.start(SessionFixture::profilePath(profile));
    }
    if (!started) {
        error = boardObject.errorString();
        return false;
    }
    appSettings.setComPort(boardObject.portName());
    stationObject = std::make_unique<Station>(&appSettings);
    // As the views do: the station's recorder is the interface's.
    stationObject->recorder();
    DeviceSession *deviceSession = stationObject->session();
    deviceSession->loadCommonConfig();
    QSignalSpy pass(deviceSession, &DeviceSession::pollPassCompleted);
    deviceSession->setPortState(true);
    // A completed pass alone is not enough: the session must also have reached Running, and the
    // message carries the state it stopped in.
    if (!pass.wait(20000) || deviceSession->state() != DeviceSession::State::Running) {
        error = QStringLiteral("the board was not polled (state %1)").arg(int(deviceSession->state()));
        return false;
    }
    return true;
}

bool StationFixture::waitForPass(int timeoutMs)
{
    QSignalSpy pass(session(), &DeviceSession::pollPassCompleted);
    return pass.wait(timeoutMs);
}

QString StationFixture::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    // A short write counts as a failure too, and the empty name tells the caller so.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return name;
}

#pragma once

#include "boardfixture.h"
#include "testsupport.h"

#include <QByteArray>
#include <QString>

#include <memory>

class DeviceSession;
class Station;

// A station on the virtual board, connected and polling: the sample
// DDBconfig.xml (without its <Safety> elements unless a test of the
// supervisor keeps them) in the test's working directory, the port open, the model
// identified and its first polling pass read (the limits are known). Where
// SessionFixture gives a test a session, this gives it the station's
// objects too (the recorder, the command server, the recipe runner).
//
//     StationFixture fixture;
//     QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
//     fixture.session()->parameter("Current").max;     // 1500
//     fixture.board().requests();                      // what it received
class StationFixture
{
public:
    StationFixture();
    ~StationFixture();

    // With a profile of profiles/ ("tec-300"), or the steady sample model
    // (every read gives the value stored).
    bool start(const QString &profile = QString(),
               TestSupport::SampleSafety safety = TestSupport::SampleSafety::Removed);
    QString errorString() const { return error; }

    Station *station() const { return stationObject.get(); }
    DeviceSession *session() const;
    BoardFixture &boardFixture() { return boardObject; }
    VirtualBoard &board() { return boardObject.board(); }

    // Waits for the end of the next polling pass.
    bool waitForPass(int timeoutMs = 20000);

    // A file in the working directory with these bytes; its name.
    static QString writeFile(const QString &name, const QByteArray &bytes);

private:
    BoardFixture boardObject;
    std::unique_ptr<Station> stationObject;
    QString error;
};

#pragma once

#include "boardfixture.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class DeviceSession;

// A device session on a virtual board for a test, without any window: the
// settings store cleared, the sample DDBconfig.xml in the working directory,
// and what the session says on its console kept for the test to read.
//
//     SessionFixture f;                           // a member of the test class
//     void init() { QVERIFY(f.init()); }          // commands pause 20 ms
//     void cleanup() { f.cleanup(); }
//     ...
//     QVERIFY(f.startBoard());                    // the settings name its port
//     f.make();
//     QVERIFY(f.connectAndPollOnce());
//     QVERIFY(f.readBack("0100"));
//     QVERIFY(f.texts().contains("CONFIG: Config is loaded successful!"));
//
// Objects a test makes on the session (a recorder, a trend feed, a server)
// go before cleanup().
class SessionFixture
{
public:
    // How long a helper waits for the board or the session.
    static constexpr int waitMs = 20000;

    SessionFixture();
    ~SessionFixture();
    SessionFixture(const SessionFixture &) = delete;
    SessionFixture &operator=(const SessionFixture &) = delete;

    // A cleared settings store with this commands pause, the sample
    // configuration in the working directory, no saved option files, and
    // the console of the last session forgotten.
    bool init(uint commandsDelayMs = 20);
    // The session, then the board go.
    void cleanup();

    // A virtual board whose port the settings name. The profile is one of
    // the source tree by name (e.g. "ldd-700-oem") or a file (a path ending
    // in .json); the faults are in place from the first request on.
    bool startBoard(const QString &profile = QString(), const VirtualBoard::Faults &faults = {});
    bool startBoard(const BoardProfile &profile, const VirtualBoard::Faults &faults = {});
    BoardFixture &board() { return *boardFixture; }

    // A new session on the shared settings, in place of the one before, its
    // console lines kept and the model list read.
    DeviceSession &make();
    DeviceSession &session() { return *sessionObject; }

    // Opens the port and waits for the end of the first polling pass.
    bool connectAndPollOnce();
    // Reads a register and waits until the session has applied the answer.
    bool readBack(const QString &code);

    // The session's console: every line with its colour (errors red), in
    // the order said.
    struct ConsoleLine
    {
        QString text;
        Qt::GlobalColor color;
    };
    const QList<ConsoleLine> &lines() const { return consoleLines; }
    QStringList texts() const;
    // The red lines the operator must see.
    const QStringList &errors() const { return errorLines; }

    // Files of the working directory.
    static bool copySampleConfig();
    // A board profile of the source tree by name, e.g. "tec-300".
    static QString profilePath(const QString &name);

private:
    std::unique_ptr<DeviceSession> sessionObject;
    std::unique_ptr<BoardFixture> boardFixture;
    QList<ConsoleLine> consoleLines;
    QStringList errorLines;
};

#pragma once

#include "board/virtualboard.h"

#include <QList>
#include <memory>
#include <QString>
#include <QStringList>

// A virtual board for a test: runs in the test's own event loop on a fresh
// pseudo-terminal; the serial port under test opens portName().
//
//     BoardFixture board;                        // model 1
//     QVERIFY2(board.start(), qPrintable(board.errorString()));
//                                                // or board.startWithFaults(faults);
//                                                // board.board().setFaults() any time
//     appSettings.setComPort(board.portName());
//     ...
//     QVERIFY(board.waitForRequests(3));
//     QCOMPARE(board.requestTexts(), (QStringList{"J0702", "J0100", "P0100 0001"}));
//
// The board stops (its pty goes away) when the fixture is destroyed.
class BoardFixture
{
public:
    BoardFixture() = default;
    ~BoardFixture();

    // Opens the pty; with a profile file, loads that profile first.
    bool start(const QString &profileFile = QString());
    // The same with the faults in place from the first request on.
    bool startWithFaults(const VirtualBoard::Faults &faults, const QString &profileFile = QString())
    {
        boardObject.setFaults(faults);
        return start(profileFile);
    }
    QString errorString() const { return error; }
    // A board running profiles/<profile>.json (empty: the built-in model);
    // null, with a warning saying why, when it does not start.
    static std::unique_ptr<BoardFixture> running(const QString &profile = QString());

    // The built-in sample model without noise, lag or status rules: every
    // read gives the value stored, so a test knows what each register says.
    static BoardProfile steadyProfile();
    QString portName() const { return boardObject.slavePath(); }
    // A name of the board's own for its pty (a symbolic link in the working
    // directory, as a udev rule gives a board), made now and the same for
    // the fixture's life. It goes when the board is pulled out, as a pulled
    // device's node does: the system hands a freed pty's number to the next
    // program that asks for one, so a test that opens portName() again after
    // an unplug may reach another program's pty.
    QString linkedPortName();

    VirtualBoard &board() { return boardObject; }

    // What the board received so far, with time stamps and replies.
    QList<VirtualBoard::Request> requests() const { return boardObject.requests(); }
    QStringList requestTexts() const;
    // Waits (running the event loop) until at least count requests have come.
    bool waitForRequests(int count, int timeoutMs = 10000);

private:
    VirtualBoard boardObject;
    QString error;
    QString link;
};

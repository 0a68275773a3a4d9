#pragma once

#include "board/virtualboard.h"

#include <QList>
#include <QString>
#include <QStringList>

// A virtual board for a test: runs in the test's own event loop on a fresh
// pseudo-terminal; the serial port under test opens portName().
//
//     BoardFixture board;                        // model 1, no faults
//     board.board().setFaults(faults);           // optional, any time
//     QVERIFY2(board.start(), qPrintable(board.errorString()));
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

    // Opens the pty; with a profile file, loads that profile first.
    bool start(const QString &profileFile = QString());
    QString errorString() const { return error; }
    QString portName() const { return boardObject.slavePath(); }

    VirtualBoard &board() { return boardObject; }

    // What the board received so far, with time stamps and replies.
    QList<VirtualBoard::Request> requests() const { return boardObject.requests(); }
    QStringList requestTexts() const;
    // Waits (running the event loop) until at least count requests have come.
    bool waitForRequests(int count, int timeoutMs = 10000);

private:
    VirtualBoard boardObject;
    QString error;
};

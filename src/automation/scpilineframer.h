#pragma once

#include <QByteArray>
#include <QList>

// Cuts a client's byte stream into command lines at LF (a CR before it is
// dropped). A line longer than maxLineLength is not kept: its bytes are
// dropped up to the next LF, which then yields one overrun entry in its
// place, so that the error comes in the line's turn.
class ScpiLineFramer
{
public:
    static constexpr int maxLineLength = 1024;

    struct Entry
    {
        QByteArray line;
        bool overrun = false;
    };

    // Takes bytes and returns the lines they completed, in order.
    QList<Entry> feed(const QByteArray &bytes);
    // Bytes of the line not yet ended (at most maxLineLength and a CR).
    int pendingBytes() const { return partial.size(); }

private:
    QByteArray partial;
    bool discarding = false;
};

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The "board silent" alarm: while connected, no reply for `seconds` begins a
// silence (once); the next reply, or the end of the connection, ends it.
// The count runs from the last reply, or from the connection when none has
// come since. The watch looks at its clock when told of a change and when its
// own timer comes due; check() looks at once (tests drive the clock and call
// it instead of waiting).
//
//   SilenceWatch watch(description.silence->seconds);
//   connect(&watch, &SilenceWatch::silenceBegan, ...raise the alarm...);
//   connect(&watch, &SilenceWatch::silenceEnded, ...clear it...);
//   watch.setConnected(true);   // when the link is up
//   watch.replyReceived();      // each reply from the board
class SilenceWatch : public QObject
{
    Q_OBJECT
public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // Without a clock the system's is used.
    explicit SilenceWatch(double seconds, Clock clock = Clock(), QObject *parent = nullptr);

    // The alarm's text.
    static QString alarmText();

    void setConnected(bool connected);
    void replyReceived();
    // Begins the silence when it is due by the clock.
    void check();

    bool isConnected() const { return connected; }
    bool isSilent() const { return silent; }
    // When the count began: the last reply, or the connection.
    qint64 quietSince() const { return since; }
    // Until the silence is due by the clock; -1 while not connected or
    // already silent.
    qint64 msUntilSilent() const;

signals:
    void silenceBegan(qint64 quietSince);
    void silenceEnded();

private:
    void arm();

    Clock clock;
    qint64 limitMs = 0;
    bool connected = false;
    bool silent = false;
    qint64 since = 0;
    QTimer timer;
};

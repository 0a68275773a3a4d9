#pragma once

#include "recording/trendhistory.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

class DeviceSession;
class PassMonitor;
struct device_t;

// Keeps the trend history of a session, without any window: one trace per
// register that the description shows in its parameter controls (each
// parameter's set-point, then its measured value, named as in the recorder's
// files), one sample per polling pass completed without an outage (the last
// reading of each register, in the description's unit), and a
// break where the link was lost. It only listens: nothing goes to the board.
// The same model loaded again (a reconnection) goes on with its history;
// another model starts an empty one.
class TrendFeed : public QObject
{
    Q_OBJECT
public:
    explicit TrendFeed(DeviceSession *session, QObject *parent = nullptr);

    const TrendHistory &history() const;
    // For filling a history by other means (benchmarks, a loaded file).
    TrendHistory &history();

    // The traces of a description, as the feed makes them.
    static QVector<TrendHistory::Trace> tracesOf(const device_t &device);

    // A moment to mark across the traces: an alarm raised, with its text.
    // The newest maxMarkers are kept; another model's history starts
    // without them.
    struct Marker
    {
        qint64 timeMs = 0;
        QString text;
    };
    static constexpr int maxMarkers = 1000;
    void addMarker(qint64 timeMs, const QString &text);
    const QVector<Marker> &markers() const { return markerList; }

signals:
    // A marker was added, or they went with the history.
    void markersChanged();
    // Other traces, and an empty history.
    void tracesChanged();
    // A sample or a break was added.
    void samplesAdded();

private:
    void descriptionLoaded();
    void passCompleted(const QDateTime &time);
    void outage(const QDateTime &time);

    QPointer<DeviceSession> session;
    PassMonitor *monitor = nullptr;
    TrendHistory samples;
    QVector<Marker> markerList;
};

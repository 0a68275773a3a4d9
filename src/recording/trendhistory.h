#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <vector>

// The values of the traces, one sample per polling pass: a shared time column
// (ms since the epoch) and one float column per trace, in real units
// (temperatures in °C; the view converts). An outage is a sample with NaN in
// every trace. Bounded: when full, the oldest eighth goes.
//
// A pass of n traces costs 8 + 4n bytes: 5.3 bytes per value with six traces.
class TrendHistory
{
public:
    struct Trace
    {
        QString code;  // the register
        QString name;  // "Current measured"
        QString unit;  // without the temperature symbol: "mA", "°"
        bool temperature = false;
        int decimals = 0; // as the panel shows the register

        bool operator==(const Trace &other) const;
    };

    // 24 hours of the largest sample model (LDD-1500 TEC, 22 registers, six
    // traces) at the shortest commands pause its description allows
    // (50 ms): 1.1 to 1.4 passes a second, as bench_trends measures it.
    // 3.8 MB with six traces; the smaller models poll faster and keep 13 to
    // 16 hours in it.
    static constexpr std::size_t defaultCapacity = 120000;

    explicit TrendHistory(std::size_t capacity = defaultCapacity);

    // New traces, no samples.
    void reset(const QVector<Trace> &traces);
    const QVector<Trace> &traces() const;
    int traceCount() const;

    // One value per trace, in trace order (missing ones count as NaN).
    void append(qint64 timeMs, const QVector<float> &values);
    void appendGap(qint64 timeMs);
    void clear();

    std::size_t size() const;
    std::size_t capacity() const;
    bool isEmpty() const;
    bool endsWithGap() const;
    const qint64 *times() const;
    const float *values(int trace) const;
    qint64 firstTime() const;
    qint64 lastTime() const;

    // Heap memory the samples hold (reserved included).
    std::size_t memoryBytes() const;

private:
    void makeRoom();

    std::size_t maxSamples;
    QVector<Trace> traceList;
    std::vector<qint64> timeColumn;
    std::vector<std::vector<float>> valueColumns;
    bool lastIsGap = false;
};

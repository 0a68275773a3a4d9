#pragma once

#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <limits>

// The arithmetic of the trends, as pure functions over a trace's samples:
// ascending times in milliseconds and float values, NaN where the trace
// breaks (an outage).
namespace TrendMath {

// Figures of the samples that are numbers.
struct Statistics
{
    std::size_t count = 0;
    double mean = std::numeric_limits<double>::quiet_NaN();
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
    double peakToPeak = std::numeric_limits<double>::quiet_NaN();
    // The sample standard deviation (n - 1), as a spreadsheet's STDEV and
    // pandas' std() give it; NaN with fewer than two values.
    double standardDeviation = std::numeric_limits<double>::quiet_NaN();
};

Statistics statistics(const float *values, std::size_t count);
// The figures of the values converted by x * scale + offset (Celsius to
// Fahrenheit: 9/5 and 32): spreads only scale.
Statistics converted(const Statistics &figures, double scale, double offset);

// Samples [first, last).
struct Range
{
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t size() const { return last - first; }
};
// The samples with from <= time <= to.
Range window(const qint64 *times, std::size_t count, qint64 from, qint64 to);
// The sample nearest to time among [range.first, range.last); -1 when the
// range is empty.
qint64 nearest(const qint64 *times, const Range &range, qint64 time);

struct Point
{
    double time = 0; // ms since the epoch, as the chart's time axis counts
    double value = 0; // NaN: the line breaks here

    bool operator==(const Point &other) const;
};

// Min/max decimation for a plot columns pixels wide over [from, to]: per
// column the first, lowest, highest and last sample in the order they came,
// each once; a sample that is not a number ends the points before it and
// gives one break point (consecutive ones give one). So a column has at most
// four points between breaks, and the line drawn through them covers the
// same pixels as one through every sample.
QVector<Point> decimate(const qint64 *times, const float *values, std::size_t count, qint64 from, qint64 to,
                        int columns);

// A value axis from low to high in steps of 1, 2 or 5 times a power of ten,
// with at most maxTicks ticks (at least two) and its ends on steps.
struct Axis
{
    double low = 0;
    double high = 1;
    int ticks = 2;
};
Axis niceAxis(double low, double high, int maxTicks);

} // namespace TrendMath

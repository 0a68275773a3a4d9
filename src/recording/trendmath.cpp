/*
 * Turns a trace's samples into what a plot and its figures need: a summary of the values, the
 * slice of samples in a time window, the sample nearest a time, a reduced line to draw and round
 * axis ends. The functions keep no state, and decimate takes its slice from window. The searches
 * by time are binary, so the times must ascend. A NaN value is skipped by the figures and becomes
 * a break in the drawn line.
 */
#include "recording/trendmath.h"

#include <algorithm>
#include <cmath>

namespace TrendMath {

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

bool Point::operator==(const Point &other) const
{
    // NaN never equals itself, so two break points would otherwise compare unequal.
    const bool bothBreaks = std::isnan(value) && std::isnan(other.value);
    return time == other.time && (bothBreaks || value == other.value);
}

Statistics statistics(const float *values, std::size_t count)
{
    Statistics figures;
    double sum = 0;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        if (std::isnan(v))
            continue;
        ++figures.count;
        sum += v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Without a number the other figures keep their NaN defaults; with a single value only the
    // deviation does, as n - 1 would be 0.
    if (figures.count == 0)
        return figures;
    figures.mean = sum / double(figures.count);
    figures.min = low;
    figures.max = high;
    figures.peakToPeak = high - low;
    if (figures.count < 2)
        return figures;
    // Deviations from the mean, not the sum of squares: a TEC at 25 °C
    // varying by millikelvins would lose them in the rounding otherwise.
    double squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        if (!std::isnan(v))
            squares += (v - figures.mean) * (v - figures.mean);
    }
    figures.standardDeviation = std::sqrt(squares / double(figures.count - 1));
    return figures;
}

Statistics converted(const Statistics &figures, double scale, double offset)
{
    Statistics result = figures;
    result.mean = figures.mean * scale + offset;
    result.min = figures.min * scale + offset;
    result.max = figures.max * scale + offset;
    // A negative scale turns the order round: 1 to 3 times -1 gives -1 to -3, so the ends are
    // exchanged.
    if (scale < 0)
        std::swap(result.min, result.max);
    result.peakToPeak = figures.peakToPeak * std::abs(scale);
    result.standardDeviation = figures.standardDeviation * std::abs(scale);
    return result;
}

Range window(const qint64 *times, std::size_t count, qint64 from, qint64 to)
{
    Range range;
    range.first = std::size_t(std::lower_bound(times, times + count, from) - times);
    // Searching from first on makes the range empty, not negative, when to lies before from.
    range.last = std::size_t(std::upper_bound(times + range.first, times + count, to) - times);
    if (range.last < range.first)
        range.last = range.first;
    return range;
}

qint64 nearest(const qint64 *times, const Range &range, qint64 time)
{
    if (range.size() == 0)
        return -1;
    const qint64 *begin = times + range.first;
    const qint64 *end = times + range.last;
    const qint64 *after = std::lower_bound(begin, end, time);
    if (after == end)
        return qint64(range.last - 1);
    if (after == begin)
        return qint64(range.first);
    const qint64 *before = after - 1;
    // A tie goes to the earlier sample: 150 between 100 and 200 gives the one at 100. The index
    // counts from times, not from the start of the range.
    return (time - *before <= *after - time) ? before - times : after - times;
}

QVector<Point> decimate(const qint64 *times, const float *values, std::size_t count, qint64 from, qint64 to,
                        int columns)
{
    QVector<Point> points;
    const Range range = window(times, count, from, to);
    if (range.size() == 0)
        return points;
    columns = std::max(columns, 1);
    // At least 1, as it divides below and from may equal to.
    const qint64 span = std::max<qint64>(to - from, 1);

    // The column being gathered: indices of its first, lowest, highest and
    // last sample; -1 while it has none.
    qint64 column = -1;
    qint64 first = -1, lowest = -1, highest = -1, last = -1;
    const auto flush = [&] {
        if (first < 0)
            return;
        qint64 picked[4] = {first, lowest, highest, last};
        // Sorting the indices puts the points in time order and brings equal ones together, so a
        // column with one sample gives one point.
        std::sort(picked, picked + 4);
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && picked[i] == picked[i - 1])
                continue;
            points.append(Point{double(times[picked[i]]), double(values[picked[i]])});
        }
        first = lowest = highest = last = -1;
    };

    for (std::size_t i = range.first; i < range.last; ++i) {
        const float v = values[i];
        if (std::isnan(v)) {
            // The gathered points go out first, so that the check below sees them; a NaN before
            // any number gives no break.
            flush();
            if (!points.isEmpty() && !std::isnan(points.constLast().value))
                points.append(Point{double(times[i]), notANumber});
            continue;
        }
        // A sample exactly at to would land one column too far: over 0 to 1000 in 100 columns,
        // time 1000 gives 100, held to 99.
        const qint64 c = std::min<qint64>(columns - 1, (times[i] - from) * columns / span);
        if (c != column) {
            flush();
            column = c;
        }
        const qint64 index = qint64(i);
        if (first < 0) {
            first = lowest = highest = last = index;
            continue;
        }
        if (v < values[lowest])
            lowest = index;
        if (v > values[highest])
            highest = index;
        last = index;
    }
    flush();
    return points;
}

Axis niceAxis(double low, double high, int maxTicks)
{
    // Three at least: a range across zero always spans two steps.
    maxTicks = std::max(maxTicks, 3);
    if (!std::isfinite(low) || !std::isfinite(high) || high < low)
        return Axis();
    if (high == low) {
        // A flat trace sits in the middle of a unit around it.
        const double pad = std::max(std::abs(low) * 0.01, 0.5);
        low -= pad;
        high += pad;
    }
    const double rough = (high - low) / (maxTicks - 1);
    // Tries 1, 2 and 5 times the power, then ten times those, until the ticks fit. For 0 to 10
    // with 5 ticks, rough is 2.5: steps 1 and 2 give 11 and 6 ticks, step 5 gives 3.
    for (double power = std::pow(10.0, std::floor(std::log10(rough)));; power *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            // The ends round outwards, which can take a step more.
            const double step = power * factor;
            Axis axis;
            axis.low = std::floor(low / step) * step;
            axis.high = std::ceil(high / step) * step;
            axis.ticks = int(std::llround((axis.high - axis.low) / step)) + 1;
            if (axis.ticks <= maxTicks)
                return axis;
        }
    }
}

} // namespace TrendMath

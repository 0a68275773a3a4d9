/*
 * Keeps samples in parallel columns, one of times and one of floats per trace, where one index
 * means the same sample throughout. append() and appendGap() first call makeRoom(), then push one
 * entry onto every column, so the lengths stay equal. When the bound is reached, the oldest
 * samples go.
 */
#include "recording/trendhistory.h"

#include <algorithm>
#include <limits>

namespace {
// NaN is unequal even to itself, so readers have to test for a gap with isnan().
constexpr float gap = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t firstReservation = 1024;
} // namespace

bool TrendHistory::Trace::operator==(const Trace &other) const
{
    return code == other.code && name == other.name && unit == other.unit && temperature == other.temperature
           && decimals == other.decimals;
}

TrendHistory::TrendHistory(std::size_t capacity)
    : maxSamples(std::max<std::size_t>(capacity, 2))
{
}

void TrendHistory::reset(const QVector<Trace> &traces)
{
    traceList = traces;
    timeColumn = {};
    lastIsGap = false;
    valueColumns.assign(std::size_t(traces.size()), {});
}

const QVector<TrendHistory::Trace> &TrendHistory::traces() const
{
    return traceList;
}

int TrendHistory::traceCount() const
{
    return traceList.size();
}

void TrendHistory::makeRoom()
{
    // Every column loses the same number from the front, or values would slip against their times.
    // With a bound of 1000, 125 samples go; below 8 the division gives 0, so at least one is
    // dropped.
    if (timeColumn.size() >= maxSamples) {
        // A block at a time, so that the move is paid once per eighth.
        const std::size_t drop = std::max<std::size_t>(maxSamples / 8, 1);
        timeColumn.erase(timeColumn.begin(), timeColumn.begin() + std::ptrdiff_t(drop));
        for (std::vector<float> &column : valueColumns)
            column.erase(column.begin(), column.begin() + std::ptrdiff_t(drop));
    }
    // With a bound of 3000 the reservations are 1024, 2048 and 3000, where plain doubling would
    // reach 4096.
    if (timeColumn.size() == timeColumn.capacity()) {
        // Grow as a vector would, but never past the bound.
        const std::size_t wanted = std::min(maxSamples, std::max(firstReservation, timeColumn.size() * 2));
        timeColumn.reserve(wanted);
        for (std::vector<float> &column : valueColumns)
            column.reserve(wanted);
    }
}

void TrendHistory::append(qint64 timeMs, const QVector<float> &values)
{
    makeRoom();
    timeColumn.push_back(timeMs);
    lastIsGap = false;
    // Values match traces by position: a short list is filled up with gaps, surplus values are
    // ignored.
    for (std::size_t i = 0; i < valueColumns.size(); ++i)
        valueColumns[i].push_back(int(i) < values.size() ? values.at(int(i)) : gap);
}

void TrendHistory::appendGap(qint64 timeMs)
{
    makeRoom();
    timeColumn.push_back(timeMs);
    // The flag is needed because a sample whose registers all lack values looks the same in the
    // columns.
    lastIsGap = true;
    for (std::vector<float> &column : valueColumns)
        column.push_back(gap);
}

void TrendHistory::clear()
{
    // The list is assigned to itself in reset(), so the traces stay and only the samples go.
    reset(traceList);
}

std::size_t TrendHistory::size() const
{
    return timeColumn.size();
}

std::size_t TrendHistory::capacity() const
{
    return maxSamples;
}

bool TrendHistory::isEmpty() const
{
    return timeColumn.empty();
}

bool TrendHistory::endsWithGap() const
{
    return lastIsGap;
}

const qint64 *TrendHistory::times() const
{
    return timeColumn.data();
}

const float *TrendHistory::values(int trace) const
{
    // at() throws for an index out of range, negative ones included. The pointer covers size()
    // values and may dangle after the next append, gap or reset.
    return valueColumns.at(std::size_t(trace)).data();
}

qint64 TrendHistory::firstTime() const
{
    // 0 stands for an empty history but is also a valid time, so isEmpty() tells them apart.
    return timeColumn.empty() ? 0 : timeColumn.front();
}

qint64 TrendHistory::lastTime() const
{
    return timeColumn.empty() ? 0 : timeColumn.back();
}

std::size_t TrendHistory::memoryBytes() const
{
    // Counts reserved space, not just the part in use.
    std::size_t bytes = timeColumn.capacity() * sizeof(qint64);
    for (const std::vector<float> &column : valueColumns)
        bytes += column.capacity() * sizeof(float);
    return bytes;
}

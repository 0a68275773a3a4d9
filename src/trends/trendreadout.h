#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVector>

class TrendHistory;
class TrendViewport;

// What the pointer over the Trends view's plot reads: the time under it and
// each trace's value at the nearest sample shown, in the unit shown.
class TrendReadout
{
    Q_DECLARE_TR_FUNCTIONS(TrendReadout)
public:
    void pointerAt(qint64 time);
    void pointerLeft();
    bool hasPointer() const { return inside; }
    qint64 pointerTime() const { return at; }

    // The sample under the pointer among those shown; -1 without one.
    qint64 sample(const TrendHistory &history, const TrendViewport &viewport) const;
    // The line under the plot: the time of that sample, or of the pointer
    // where there is none; empty without a pointer.
    QString label(const TrendHistory &history, const TrendViewport &viewport) const;
    // "At the pointer: <time>".
    static QString labelText(const QString &time);

    // The time and each shown trace's value with its unit at the sample
    // nearest to time; the time alone without one.
    static QString textAt(const TrendHistory &history, const TrendViewport &viewport, qint64 time,
                          const QVector<bool> &shown, const QString &temperatureSymbol);
    // A trace's value at a sample as the table shows it ("–" at a break).
    static QString valueText(const TrendHistory &history, int trace, qint64 sample, const QString &temperatureSymbol);
    // "14:03:21.250".
    static QString timeText(qint64 ms);

private:
    bool inside = false;
    qint64 at = 0;
};

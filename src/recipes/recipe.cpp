/*
 * Computes a sweep's set values, a recipe's known running time and a step's console text from the
 * fields of the steps, changing none of them.
 */
#include "recipes/recipe.h"

#include <cmath>

namespace {
// Floating steps (0.1 mA) land a hair beside the last value of the grid.
constexpr double gridSlack = 1e-9;
} // namespace

qint64 RecipeStep::sweepCount() const
{
    // The negated test turns away a NaN step too.
    if (kind != Kind::Sweep || !(step > 0.0))
        return 0;
    // From 0 to 0.3 by 0.1 the division gives 2.9999999999999996; the slack lifts it over 3, so
    // the count is 4. From 0 to 10 by 3 it is 4 as well: 0, 3, 6, 9.
    const double steps = std::abs(stop - start) / step;
    return qint64(std::floor(steps + gridSlack)) + 1;
}

double RecipeStep::sweepValue(qint64 index) const
{
    const double direction = stop < start ? -1.0 : 1.0;
    const double value = start + direction * double(index) * step;
    // Past stop by a rounding hair (0.1 × 3): stop itself.
    if ((value - stop) * direction > 0.0)
        return stop;
    return value;
}

double RecipeStep::knownSeconds() const
{
    switch (kind) {
    case Kind::Wait:
    case Kind::WaitStable:
        return seconds;
    case Kind::Sweep:
        return double(sweepCount()) * dwell;
    case Kind::Interface:
        break;
    }
    return 0.0;
}

QString RecipeStep::text() const
{
    QString written = command.header;
    if (command.query)
        written += QLatin1Char('?');
    QStringList parameters;
    for (const Scpi::Parameter &parameter : command.parameters)
        parameters << (parameter.quoted ? Scpi::quoted(parameter.text) : parameter.text);
    if (!parameters.isEmpty())
        written += QLatin1Char(' ') + parameters.join(QLatin1Char(','));
    return written;
}

bool Recipe::hasUnknownTimes() const
{
    for (const RecipeStep &step : steps) {
        if (step.kind == RecipeStep::Kind::WaitStable)
            return true;
    }
    return false;
}

double Recipe::knownSecondsFrom(int index) const
{
    double seconds = 0.0;
    // A negative index sums from the first step; one past the end gives 0.
    for (int i = std::max(0, index); i < steps.size(); ++i)
        seconds += steps.at(i).knownSeconds();
    return seconds;
}

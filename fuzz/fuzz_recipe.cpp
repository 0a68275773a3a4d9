// Recipes as an operator or a client hands them over: the whole-file check
// against a model with the sample's parameters and limits.
#include "recipes/recipereader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Hands arbitrary bytes as a recipe to RecipeReader::read against one fixed model and traps when
// the result breaks a rule. The model is built on the first call and stays constant, so only the
// bytes vary. A refused recipe must have no steps and name a line inside the text, and an accepted
// one then has its steps checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const RecipeTarget target = [] {
        RecipeTarget t;
        t.model = QStringLiteral("LDD-1500 TEC");
        t.parameters = {{QStringLiteral("Frequency"), QStringLiteral("Hz"), true, false, true, true, 10, 5000},
                        {QStringLiteral("Current"), QStringLiteral("mA"), true, true, true, true, 0, 1500},
                        {QStringLiteral("TEC temperature"), QStringLiteral("°C"), true, true, true, true, 10, 45}};
        t.options = QStringList{QStringLiteral("Soft start")};
        t.hasLaser = t.hasTec = true;
        return t;
    }();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const RecipeReader::Result result = RecipeReader::read(bytes, target, QStringLiteral("fuzz.scpi"));
    (void)result.refusal();
    if (!result.ok()) {
        if (!result.recipe.steps.isEmpty() || result.line < 1 || result.line > result.recipe.lineCount())
            __builtin_trap();
        return 0;
    }
    // What may run: steps on their lines, every sweep value inside the limits.
    for (const RecipeStep &step : result.recipe.steps) {
        if (step.line < 1 || step.line > result.recipe.lineCount())
            __builtin_trap();
        (void)step.text();
        if (step.kind != RecipeStep::Kind::Sweep)
            continue;
        const RecipeTarget::Parameter *parameter = target.parameter(step.parameter);
        const qint64 count = step.sweepCount();
        // The null test comes first because the loop below reads the limits through this pointer.
        // A count of at least 1 also keeps count - 1 from going negative.
        if (!parameter || count < 1 || count > RecipeReader::maxSweepValues)
            __builtin_trap();
        // First, middle and last value only, so a long sweep costs no more than a short one: 5
        // values give the indexes 0, 2 and 4, a single value gives 0 three times.
        for (const qint64 index : {qint64(0), count / 2, count - 1}) {
            const double value = step.sweepValue(index);
            if (value < parameter->min || value > parameter->max)
                __builtin_trap();
        }
    }
    return 0;
}

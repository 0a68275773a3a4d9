#include "config/pollwalk.h"

#include "config/command.h"

namespace PollWalk {

namespace {
// A register's counter runs through 0..100 and it is due whenever the counter
// is 0, so every register is due at least once in this many of its checks.
constexpr int checksPerCycle = 101;
} // namespace

Step next(const QMap<QString, Command *> &commands, const QString &position, bool &pollAll,
          const QSet<QString> &leftOut)
{
    Step step;
    if (commands.isEmpty())
        return step;

    auto it = position.isEmpty() ? commands.cbegin() : commands.lowerBound(position);
    // Bounded even if a register never became due: after a full cycle of
    // checks over every register the walk gives up for this turn.
    const int maxChecks = checksPerCycle * commands.size() + 1;
    for (int checks = 0; checks < maxChecks; ++checks) {
        if (it == commands.cend()) {
            it = commands.cbegin();
            pollAll = false;
        }
        Command *command = it.value();
        const bool skipped = leftOut.contains(it.key());
        ++it;
        if (!command || skipped)
            continue;
        const bool due = command->isTimeToPoll();
        if (due || pollAll) {
            step.command = command;
            break;
        }
    }
    if (it == commands.cend()) {
        // Past the last register: the walk starts over with a full turn done.
        pollAll = false;
        step.nextPosition.clear();
    } else {
        step.nextPosition = it.key();
    }
    return step;
}

} // namespace PollWalk

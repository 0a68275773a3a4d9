#pragma once

#include <QMap>
#include <QSet>
#include <QString>

class Command;

// The polling walk over a description's registers, in ascending order of
// their code text. The position is kept as a register code, never as an
// iterator, so that it stays meaningful when the description is cleared and
// filled again: a code that is gone resumes the walk at the next code after
// it.
namespace PollWalk {

struct Step
{
    // The register to read now; null when there is nothing to read.
    Command *command = nullptr;
    // Code of the register the walk visits next; empty: the first one.
    QString nextPosition;
};

// Chooses the next register to read, starting at position (empty: the first
// register). Each register visited is asked isTimeToPoll(), which advances
// its own counter; the first that is due, or any one while pollAll is set,
// is chosen. Passing the last register wraps around to the first and clears
// pollAll. With no registers nothing is chosen and nothing changes.
// Registers whose codes are in leftOut are passed over without being asked
// (the board refuses them); with every register left out nothing is chosen.
Step next(const QMap<QString, Command *> &commands, const QString &position, bool &pollAll,
          const QSet<QString> &leftOut = QSet<QString>());

} // namespace PollWalk

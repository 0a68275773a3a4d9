/*
 * Matches released keys one at a time against the next character of a fixed code.
 */
#include "dialogs/revealsequence.h"

#include <Qt>

RevealSequence::RevealSequence(QString code)
    : code(std::move(code))
{
}

bool RevealSequence::feed(int key)
{
    if (key == Qt::Key_Comma)
        key = Qt::Key_Period;
    // Digit and period keys carry their character's code.
    if (typedSoFar.size() >= code.size() || key != int(code.at(typedSoFar.size()).unicode())) {
        // The wrong key is not taken as a new start: after 7 7 the next key must be 7 again.
        typedSoFar.clear();
        return false;
    }
    typedSoFar.append(code.at(typedSoFar.size()));
    if (typedSoFar != code)
        return false;
    typedSoFar.clear();
    return true;
}

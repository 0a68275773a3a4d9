#pragma once

#include <QString>

// Follows released keys towards a secret sequence of digits and dots. The
// comma key counts as the period key; a wrong key forgets what was typed.
class RevealSequence
{
public:
    explicit RevealSequence(QString code);

    // Takes one released key (a Qt::Key value); true when it completes the
    // sequence, which then starts over.
    bool feed(int key);
    QString typed() const { return typedSoFar; }

private:
    QString code;
    QString typedSoFar;
};

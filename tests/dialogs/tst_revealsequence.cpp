/*
 * Feeds single keys to a RevealSequence and checks that a comma passes for the dot, that a wrong
 * key, even Shift, discards what was typed, and that completing the sequence clears it for the
 * next attempt.
 */
#include "dialogs/revealsequence.h"

#include <QtTest>

// The key sequence that, typed in the About dialog, shows the console.
class tst_RevealSequence : public QObject
{
    Q_OBJECT
private slots:
    void revealSequenceStartsOver()
    {
        RevealSequence sequence(QStringLiteral("1.2"));
        QVERIFY(!sequence.feed(Qt::Key_1));
        QVERIFY(!sequence.feed(Qt::Key_Comma));
        QCOMPARE(sequence.typed(), QStringLiteral("1."));
        QVERIFY(!sequence.feed(Qt::Key_Shift));
        QCOMPARE(sequence.typed(), QString());
        QVERIFY(!sequence.feed(Qt::Key_1));
        QVERIFY(!sequence.feed(Qt::Key_Period));
        QVERIFY(sequence.feed(Qt::Key_2));
        QCOMPARE(sequence.typed(), QString());
    }
};

// Keys are passed as plain values, so no GUI application is needed.
QTEST_GUILESS_MAIN(tst_RevealSequence)
#include "tst_revealsequence.moc"

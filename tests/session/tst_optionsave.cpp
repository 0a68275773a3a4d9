/*
 * Replays scripted event lists into an OptionSave and records the positions at which
 * registerRead() returns true, the moment to write the file. The rows pin one rule: a save waits
 * until the queued option writes have been written or dropped and the clicked registers have been
 * read by requests sent after that. savesAfterTheReadBack_data() holds the scripts, and
 * savesAfterTheReadBack() feeds each to a fresh object in order.
 */
#include "session/optionsave.h"

#include <QtTest>

// Events as the session feeds them: "click 0800" (the option's write
// queued), "wrote P0800 0004" / "wrote J0800" (the link wrote a request),
// "dropped P0800 0004", "read 0800" (a reply applied). The expected column
// lists the positions of the events after which the file is written.
class tst_OptionSave : public QObject
{
    Q_OBJECT
private slots:
    void savesAfterTheReadBack_data()
    {
        QTest::addColumn<QStringList>("events");
        // Positions count from 0 over all events of the row, not only over the reads.
        QTest::addColumn<QList<int>>("saves");

        QTest::newRow("click, write, read after it")
            << QStringList{QStringLiteral("click 0800"), QStringLiteral("wrote P0800 0004"), QStringLiteral("wrote J0700"), QStringLiteral("read 0700"), QStringLiteral("wrote J0800"), QStringLiteral("read 0800")}
            << QList<int>{5};
        // The read at position 2 answers the request written at 0, before the click, so it still
        // shows the old state; the save waits for the read at 5.
        QTest::newRow("a read in flight at the click answers for the old state")
            << QStringList{QStringLiteral("wrote J0800"), QStringLiteral("click 0800"), QStringLiteral("read 0800"), QStringLiteral("wrote P0800 0004"), QStringLiteral("wrote J0800"), QStringLiteral("read 0800")}
            << QList<int>{5};
        // Clicks on one register have to be counted: at position 4 the second write is still
        // queued, so that read saves nothing and the one at 7 does.
        QTest::newRow("two clicks: after the second write")
            << QStringList{QStringLiteral("click 0800"), QStringLiteral("click 0800"), QStringLiteral("wrote P0800 0001"), QStringLiteral("wrote J0800"), QStringLiteral("read 0800"),
                           QStringLiteral("wrote P0800 0004"), QStringLiteral("wrote J0800"), QStringLiteral("read 0800")}
            << QList<int>{7};
        // 0800 is read back at 5, but 0A1A is still open then, so the one save for both comes at
        // 7.
        QTest::newRow("two registers: after both")
            << QStringList{QStringLiteral("click 0800"), QStringLiteral("click 0A1A"), QStringLiteral("wrote P0800 0004"), QStringLiteral("wrote P0A1A 0001"), QStringLiteral("wrote J0800"),
                           QStringLiteral("read 0800"), QStringLiteral("wrote J0A1A"), QStringLiteral("read 0A1A")}
            << QList<int>{7};
        // A drop settles the click as a write does; otherwise the read at 3 would save nothing and
        // the object would go on waiting.
        QTest::newRow("a dropped write: the next read keeps the board's state")
            << QStringList{QStringLiteral("click 0800"), QStringLiteral("dropped P0800 0004"), QStringLiteral("wrote J0800"), QStringLiteral("read 0800")}
            << QList<int>{3};
        QTest::newRow("lower-case code in the description")
            << QStringList{QStringLiteral("click 0a1a"), QStringLiteral("wrote P0A1A 0001"), QStringLiteral("wrote J0A1A"), QStringLiteral("read 0a1a")} << QList<int>{3};
        QTest::newRow("written, not read back yet")
            << QStringList{QStringLiteral("click 0800"), QStringLiteral("wrote P0800 0004"), QStringLiteral("wrote J0700"), QStringLiteral("read 0700")} << QList<int>{};
        QTest::newRow("no click, no save") << QStringList{QStringLiteral("wrote J0800"), QStringLiteral("read 0800")} << QList<int>{};
    }
    // The isPending() check looks at the first event only, so a row that expects no save but has a
    // click must start with that click.
    void savesAfterTheReadBack()
    {
        QFETCH(QStringList, events);
        QFETCH(QList<int>, saves);
        OptionSave save;
        QList<int> seen;
        for (int i = 0; i < events.size(); ++i) {
            const QString kind = events.at(i).section(QLatin1Char(' '), 0, 0);
            // Keeps everything after the first blank, so "wrote P0800 0004" hands on "P0800 0004"
            // with its value.
            const QString what = events.at(i).section(QLatin1Char(' '), 1);
            if (kind == QLatin1String("click"))
                save.optionSent(what);
            else if (kind == QLatin1String("wrote"))
                save.requestWritten(what);
            else if (kind == QLatin1String("dropped"))
                save.requestDropped(what);
            else if (save.registerRead(what))
                seen << i;
        }
        QCOMPARE(seen, saves);
        // Still waiting exactly when a click has not been read back.
        QCOMPARE(save.isPending(), saves.isEmpty() && events.first().startsWith(QLatin1String("click")));
    }
};

QTEST_GUILESS_MAIN(tst_OptionSave)
#include "tst_optionsave.moc"

/*
 * Checks ConsoleFeed against a reference console: the same lines go into one QPlainTextEdit as
 * markup through appendHtml and into another through the feed, and the documents, scroll bars or
 * top lines of the two must agree. Lines given to append() wait until flush() or the event loop
 * shows them, so a comparison made before that would see the old document. The rule for when to
 * update and the conversion to plain text are checked on their own through static functions, with
 * no widget involved.
 */
#include "controls/consolefeed.h"
#include "log/consoleline.h"
#include "testsupport.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

namespace {

// One console line as test data. Lists of it travel through QTest columns, which is why
// QList<Line> is declared as a metatype below.
struct Line
{
    QString text;
    Qt::GlobalColor color;
};

// What a document shows and how, block by block: the text and every format
// property of each block and each of its fragments. (A block's own character
// format is what a cursor would type with there; nothing of it shows in a
// read-only console, and appending as markup leaves in it the colour of
// whichever line was oldest at the time.)
QStringList structure(const QTextDocument *document)
{
    QStringList out;
    // Writes a format as "key=value" pairs joined by commas. The map is sorted by key, so equal
    // formats give equal strings whatever order their properties were set in.
    const auto properties = [](const QTextFormat &format) {
        QStringList items;
        const QMap<int, QVariant> map = format.properties();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QString value;
            // The temporary QDebug writes out its text when it is destroyed at the end of this
            // statement, so value is complete on the next line.
            QDebug(&value) << it.value();
            items << QString::number(it.key()) + QLatin1Char('=') + value;
        }
        return items.join(QLatin1Char(','));
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Both texts go in with one arg() call, so a "%2" inside a console line is not taken for a
        // placeholder. An empty block gives this entry alone, with no fragment entries after it.
        out << QStringLiteral("block [%1] %2").arg(block.text(), properties(block.blockFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out << QStringLiteral("  [%1] %2").arg(it.fragment().text(), properties(it.fragment().charFormat()));
    }
    return out;
}

// A console set up as the main window's.
void setUp(QPlainTextEdit &console, int limit = 1000)
{
    console.setReadOnly(true);
    console.setMaximumBlockCount(limit);
    // Both consoles of a comparison need the same size, as the number of visible lines decides the
    // scroll range.
    console.resize(300, 200);
}

// The designed way: every line appended as its markup.
void appendMarkup(QPlainTextEdit &console, const QList<Line> &lines)
{
    for (const Line &line : lines)
        console.appendHtml(consoleHtmlLine(line.text, line.color));
}

// The line at the top of the view.
QString topLine(const QPlainTextEdit &console)
{
    // The point is in viewport coordinates, just inside the top left corner, so it falls on the
    // first visible line.
    return console.cursorForPosition(QPoint(1, 1)).block().text();
}

QList<Line> numbered(int from, int count)
{
    QList<Line> lines;
    for (int i = from; i < from + count; ++i)
        lines << Line{QStringLiteral("line %1").arg(i), i % 2 ? Qt::white : Qt::green};
    return lines;
}

} // namespace

// Has to stand outside the unnamed namespace and ahead of the first addColumn or QFETCH that uses
// the type.
Q_DECLARE_METATYPE(QList<Line>)

class tst_ConsoleFeed : public QObject
{
    Q_OBJECT

private slots:
    void linesShowAsTheirMarkup_data()
    {
        QTest::addColumn<QList<Line>>("lines");
        // Puts the text between a white and a red line, so a colour or a line break that spills
        // over into a neighbour is caught as well.
        const auto one = [](const QString &text, Qt::GlobalColor color = Qt::yellow) {
            return QList<Line>{{QStringLiteral("before"), Qt::white}, {text, color}, {QStringLiteral("after"), Qt::red}};
        };
        QTest::newRow("notice") << one(QStringLiteral("a<b & \"c\" 'd'"));
        QTest::newRow("request with CR") << one(QStringLiteral("-> J0702\r"), Qt::white);
        QTest::newRow("reply with CR") << one(QStringLiteral("<- K0702 0115\r"), Qt::green);
        QTest::newRow("line breaks") << one(QStringLiteral("COM1 is open!\n"));
        QTest::newRow("CR LF inside") << one(QStringLiteral("x\r\ny"));
        QTest::newRow("leading blanks") << one(QStringLiteral("  \t lead"));
        // HTML folds a run of white space into one blank. The rows don't spell out the result:
        // whatever appendHtml makes of the markup is what the feed has to match.
        QTest::newRow("runs of blanks") << one(QStringLiteral("a  b\t\tc \v\f d  "));
        QTest::newRow("only blanks") << one(QStringLiteral(" \r\n"));
        QTest::newRow("empty") << one(QString());
        QTest::newRow("no-break space") << one(QStringLiteral("a\u00a0\u00a0b"));
        QTest::newRow("degrees and umlauts") << one(QStringLiteral("Temperature in \u00b0F, \u00dcber"));
        QTest::newRow("paragraph separator") << one(QStringLiteral("a\u2029b"));
        QTest::newRow("line separator") << one(QStringLiteral("a\u2028b"));
        QTest::newRow("next line") << one(QStringLiteral("a\u0085b"));
        QTest::newRow("control characters") << one(QStringLiteral("a\u0001b\u007f\u001bc"));
        QTest::newRow("outside the basic plane") << one(QStringLiteral("a\U0001F600b"));
        QTest::newRow("soft hyphen") << one(QStringLiteral("a\u00adb"));
        QTest::newRow("every colour") << QList<Line>{{QStringLiteral("n"), Qt::yellow}, {QStringLiteral("w"), Qt::white},
                                                     {QStringLiteral("g"), Qt::green}, {QStringLiteral("r"), Qt::red}};
        // A new document already holds one empty block, so the first line is a case of its own,
        // above all when it is empty or blank itself.
        QTest::newRow("empty first line") << QList<Line>{{QString(), Qt::yellow}, {QStringLiteral("x"), Qt::green},
                                                         {QStringLiteral("y"), Qt::white}};
        QTest::newRow("blank first lines") << QList<Line>{{QStringLiteral(" "), Qt::yellow}, {QString(), Qt::red},
                                                          {QStringLiteral("\u2029"), Qt::green},
                                                          {QStringLiteral("z"), Qt::white}};
    }
    void linesShowAsTheirMarkup()
    {
        QFETCH(QList<Line>, lines);
        // Built once and used for both passes of the loop, since the way lines are grouped into
        // updates must not show in the document.
        QPlainTextEdit designed;
        setUp(designed);
        appendMarkup(designed, lines);

        // Line by line, and all in one update.
        for (const bool oneByOne : {true, false}) {
            QPlainTextEdit console;
            setUp(console);
            auto *feed = new ConsoleFeed(&console);
            for (const Line &line : lines) {
                feed->append(line.text, line.color);
                if (oneByOne)
                    feed->flush();
            }
            // In the line by line pass nothing is waiting any more, so this call must leave the
            // document alone.
            feed->flush();
            QCOMPARE(structure(console.document()), structure(designed.document()));
        }
    }

    void theLimitKeepsTheNewestLines_data()
    {
        QTest::addColumn<int>("batch");
        QTest::newRow("one by one") << 1;
        QTest::newRow("batches of 7") << 7;
        // All lines arrive in a single update that is more than twice the limit of 1000.
        QTest::newRow("more than the limit at once") << 2600;
    }
    void theLimitKeepsTheNewestLines()
    {
        QFETCH(int, batch);
        const QList<Line> lines = numbered(1, 2600);
        QPlainTextEdit designed;
        setUp(designed);
        appendMarkup(designed, lines);

        QPlainTextEdit console;
        setUp(console);
        auto *feed = new ConsoleFeed(&console);
        for (int i = 0; i < lines.size(); ++i) {
            feed->append(lines.at(i).text, lines.at(i).color);
            if ((i + 1) % batch == 0)
                feed->flush();
        }
        feed->flush();
        QCOMPARE(console.document()->blockCount(), 1000);
        // Of 2600 lines the newest 1000 stay, so the oldest one left is 2600 - 1000 + 1 = 1601.
        QCOMPARE(console.document()->firstBlock().text(), QStringLiteral("line 1601"));
        QCOMPARE(structure(console.document()), structure(designed.document()));
        // Filling the document must not leave the console with a different limit.
        QCOMPARE(console.maximumBlockCount(), 1000);
    }

    void theViewStaysAsTheOperatorLeftIt_data()
    {
        QTest::addColumn<int>("scrollTo"); // -1: the bottom
        QTest::addColumn<int>("added");
        QTest::newRow("following the newest line") << -1 << 30;
        // 80 new lines exceed the limit of 60 by themselves, so all 50 earlier lines go and so do
        // the first 20 of the new ones.
        QTest::newRow("following, over the limit") << -1 << 80;
        QTest::newRow("scrolled up") << 10 << 30;
        // 50 lines and 15 more make 65, so the oldest 5 go and the line at the top of the view is
        // kept. In the next row 40 more lines push out 30, the top line among them.
        QTest::newRow("scrolled up, over the limit") << 20 << 15;
        QTest::newRow("scrolled up, past the old lines") << 5 << 40;
        QTest::newRow("at the top, over the limit") << 0 << 15;
    }
    void theViewStaysAsTheOperatorLeftIt()
    {
        QFETCH(int, scrollTo);
        QFETCH(int, added);
        // A limit of 60 lines: the older ones go while the view stays.
        QPlainTextEdit designed;
        QPlainTextEdit console;
        setUp(designed, 60);
        setUp(console, 60);
        auto *feed = new ConsoleFeed(&console);
        for (QPlainTextEdit *edit : {&designed, &console}) {
            // Both have to be on screen before scrolling, as the scroll range depends on the laid
            // out view.
            edit->show();
            QVERIFY(QTest::qWaitForWindowExposed(edit, TestSupport::eventWaitMs));
        }
        appendMarkup(designed, numbered(1, 50));
        for (const Line &line : numbered(1, 50))
            feed->append(line.text, line.color);
        feed->flush();
        for (QPlainTextEdit *edit : {&designed, &console}) {
            QScrollBar *bar = edit->verticalScrollBar();
            // 20 is the largest position in the rows. With a smaller range setValue would clamp
            // it, and at exactly 20 the view would be at the bottom instead of scrolled up.
            QVERIFY(bar->maximum() > 20);
            bar->setValue(scrollTo < 0 ? bar->maximum() : scrollTo);
        }
        // Both views have to start from the same place, or the comparisons after the second batch
        // would prove nothing.
        QCOMPARE(console.verticalScrollBar()->value(), designed.verticalScrollBar()->value());

        appendMarkup(designed, numbered(51, added));
        for (const Line &line : numbered(51, added))
            feed->append(line.text, line.color);
        feed->flush();
        QCOMPARE(console.verticalScrollBar()->maximum(), designed.verticalScrollBar()->maximum());
        QCOMPARE(console.verticalScrollBar()->value(), designed.verticalScrollBar()->value());
        QCOMPARE(topLine(console), topLine(designed));
    }

    void aHiddenConsoleShowsAsBefore()
    {
        // Lines that came while hidden: shown again, the view starts where
        // the console puts it.
        QPlainTextEdit designed;
        QPlainTextEdit console;
        // The 80 lines of this test stay far below the default limit of 1000, so none are dropped
        // and only the position of the view is in question.
        setUp(designed);
        setUp(console);
        auto *feed = new ConsoleFeed(&console);
        for (QPlainTextEdit *edit : {&designed, &console}) {
            edit->show();
            QVERIFY(QTest::qWaitForWindowExposed(edit, TestSupport::eventWaitMs));
        }
        appendMarkup(designed, numbered(1, 40));
        for (const Line &line : numbered(1, 40))
            feed->append(line.text, line.color);
        feed->flush();
        for (QPlainTextEdit *edit : {&designed, &console})
            edit->hide();
        appendMarkup(designed, numbered(41, 40));
        for (const Line &line : numbered(41, 40))
            feed->append(line.text, line.color);
        feed->flush();
        for (QPlainTextEdit *edit : {&designed, &console}) {
            edit->show();
            QVERIFY(QTest::qWaitForWindowExposed(edit, TestSupport::eventWaitMs));
        }
        QCOMPARE(console.verticalScrollBar()->value(), designed.verticalScrollBar()->value());
        QCOMPARE(topLine(console), topLine(designed));
    }

    void linesOfOneTurnAreShownInOneUpdate()
    {
        QPlainTextEdit console;
        setUp(console);
        auto *feed = new ConsoleFeed(&console);
        // contentsChange comes with each edit of the document, so its count tells how many updates
        // the lines took.
        QSignalSpy changes(console.document(), &QTextDocument::contentsChange);
        QVERIFY(changes.isValid());
        const QList<Line> lines = numbered(1, 200);
        for (const Line &line : lines)
            feed->append(line.text, line.color);
        // No event has been processed since the first append, so all 200 lines must still be
        // waiting and the document untouched.
        QCOMPARE(feed->pendingLines(), 200);
        QCOMPARE(changes.count(), 0);
        // Shown by the event loop, without anyone asking.
        QTRY_COMPARE_WITH_TIMEOUT(feed->pendingLines(), 0, TestSupport::eventWaitMs);
        // A single signal for 200 lines means they went in as one edit, not line by line.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(console.document()->blockCount(), 200);
        QCOMPARE(console.document()->lastBlock().text(), QStringLiteral("line 200"));
    }

    // When waiting lines are shown: a request and the reply that follows it
    // within a moment together, between exchanges rather than inside one,
    // and never more often than the update interval or later than it.
    void whenLinesAreShown_data()
    {
        // Times in milliseconds before now; -1 in this column means that there has been no update
        // yet.
        QTest::addColumn<qint64>("sinceUpdate");
        QTest::addColumn<qint64>("sinceFirst");
        QTest::addColumn<qint64>("sinceLast");
        QTest::addColumn<qint64>("wait");
        // Taken from the class, so the rows follow when the constants change. They hold only while
        // the quiet time is shorter than the interval and the interval is longer than 10 ms.
        const qint64 quiet = ConsoleFeed::quietTime.count();
        const qint64 interval = ConsoleFeed::updateInterval.count();
        QTest::newRow("a request just now, no update yet") << qint64(-1) << qint64(0) << qint64(0) << quiet;
        QTest::newRow("its reply a moment later") << qint64(-1) << qint64(1) << qint64(0) << quiet;
        QTest::newRow("quiet since") << qint64(-1) << quiet << quiet << qint64(0);
        // The quiet time is over, but the last update was 10 ms ago, so the rest of the interval
        // still has to pass.
        QTest::newRow("quiet, but updated just now") << qint64(10) << quiet << quiet << interval - 10;
        // A line has only just come, which alone would ask for the full quiet time. The first line
        // has waited all but 1 ms of the interval, though, and that shorter wait wins.
        QTest::newRow("lines without a break") << qint64(-1) << interval - 1 << qint64(0) << qint64(1);
        QTest::newRow("lines without a break, waited long enough") << qint64(-1) << interval << qint64(0) << qint64(0);
        // An update ten intervals ago no longer holds anything back, which leaves just the quiet
        // time.
        QTest::newRow("long after the last update") << 10 * interval << qint64(0) << qint64(0) << quiet;
    }
    void whenLinesAreShown()
    {
        QFETCH(qint64, sinceUpdate);
        QFETCH(qint64, sinceFirst);
        QFETCH(qint64, sinceLast);
        QFETCH(qint64, wait);
        // All times are passed in, so the rule is tested without a clock or any real waiting.
        QCOMPARE(ConsoleFeed::msUntilUpdate(sinceUpdate, sinceFirst, sinceLast), wait);
    }

    void plainTextOrMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reply") << "<- K0100 03E8\r" << true << "<- K0100 03E8 ";
        // Leading blanks vanish, and each later run becomes one blank, the run at the end
        // included. That is also why the CR in the row above turns into a trailing blank.
        QTest::newRow("blanks") << "\t a \r\n b  " << true << "a b ";
        QTest::newRow("degrees") << "\u00b0C" << true << "\u00b0C";
        // For a line that is not plain the third column is mere filler; the test compares the text
        // only when plain is true.
        QTest::newRow("paragraph separator") << "a\u2029b" << false << "";
        QTest::newRow("escape") << "\u001b[0m" << false << "";
    }
    void plainTextOrMarkup()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        QFETCH(QString, shown);
        QString result;
        // The return value tells whether the line can be shown as plain text, and the text itself
        // comes back through the pointer.
        QCOMPARE(ConsoleFeed::shownText(text, &result), plain);
        if (plain)
            QCOMPARE(result, shown);
    }
};

QTEST_MAIN(tst_ConsoleFeed)
#include "tst_consolefeed.moc"

/*
 * Drives a BitsLayout strip through its public calls and compares the labels it hands out with the
 * exact text, style sheet, tool tip and grid column expected. Each test builds its own strip,
 * either with a null parent or on a QGroupBox that takes over the strip's grid, so no state passes
 * from one test to the next. Ids start with the Link indicator at 0, so the first added element is
 * 1 and count() is one more than the number added. Colours are checked through color(), through
 * the style sheet built by expectedStyle, or both.
 */
#include "controls/bitslayout.h"
#include "testsupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {
// Sets the label alone; the other members keep what default initialisation gives them, so no test
// may rely on their values.
leds_t led(const QString &label)
{
    leds_t l;
    l.label = label;
    return l;
}

// The whole sheet is compared as one string, so every blank counts, the double one after
// "relative;" included. The colour has to be given in the lower-case #rrggbb form, such as #00ff00
// for Qt::green.
QString expectedStyle(const QString &colorName)
{
    return QStringLiteral("QLabel {font-family: \"Share Tech Mono\"; position: relative;  margin: 1px 3px; "
                          "padding: 3px 5px 0 5px; color: #fff; background: #171717; border-top: 2px solid ")
           + colorName + QStringLiteral("; border-radius: 0; }");
}

// A label found outside row 0 gives -1, so comparing the result with a column checks the row as
// well.
int columnOf(BitsLayout &strip, int id)
{
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    QGridLayout *grid = strip.getLayout();
    grid->getItemPosition(grid->indexOf(strip.label(id)), &row, &column, &rowSpan, &columnSpan);
    return row == 0 ? column : -1;
}
// Counts the style changes a widget is told of.
class StyleChanges : public QObject
{
public:
    // Never reset, so the values expected of it are running totals.
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // False lets the event go on to the label, which is therefore restyled as usual while it
        // is being counted.
        return false;
    }
};
} // namespace

// QTest runs each private slot as a test, and a slot ending in _data fills the rows for the slot
// of the same name. A failed QCOMPARE or QVERIFY returns from its slot at once, so later checks
// there are skipped.
class tst_BitsLayout : public QObject
{
    Q_OBJECT
private slots:
    void freshStripHasOnlyLink()
    {
        QGroupBox box;
        auto *strip = new BitsLayout(&box);
        // setLayout makes the box the parent of the grid and of the widgets in it, which the
        // parent checks below depend on.
        box.setLayout(strip->getLayout());

        QCOMPARE(strip->count(), 1);
        QCOMPARE(strip->label(0)->text(), QStringLiteral("Link"));
        QCOMPARE(strip->color(0), QColor("#171717"));
        QCOMPARE(strip->label(0)->styleSheet(), expectedStyle(QStringLiteral("#171717")));
        QCOMPARE(strip->getLayout()->spacing(), 0);
        // Installed on the box, the indicators live there, not in the strip.
        QCOMPARE(strip->label(0)->parentWidget(), &box);
        QVERIFY(strip->children().isEmpty());
    }

    void faultAndUnknownShowInTheText()
    {
        BitsLayout strip(nullptr);
        strip.addFromList({led(QStringLiteral("Overheat")), led(QStringLiteral("Laser"))});
        // Attached after the elements are added, so only fault changes made from here on count.
        // The totals run 1 when the fault is set, 2 when it is lifted, 3 with "X" and 4 when
        // clear() drops "X".
        QSignalSpy changed(&strip, &BitsLayout::faultsChanged);
        QVERIFY(changed.isValid());
        strip.setElementColor(1, Qt::red);
        strip.setElementFault(1, QStringLiteral("Over-temperature"));
        const QString sign = QString(QChar(0x26A0)) + QLatin1Char(' ');
        QCOMPARE(strip.label(1)->text(), sign + QStringLiteral("Overheat"));
        QCOMPARE(strip.label(1)->toolTip(), QStringLiteral("Over-temperature"));
        QCOMPARE(strip.label(1)->accessibleDescription(), QStringLiteral("fault: Over-temperature"));
        QCOMPARE(strip.activeFaults(), QStringList{QStringLiteral("Overheat (Over-temperature)")});
        QCOMPARE(changed.count(), 1);
        strip.setElementFault(1, QStringLiteral("Over-temperature")); // unchanged: no signal
        QCOMPARE(changed.count(), 1);

        // Unknown: the word, on grey; the colour comes back with the state.
        strip.setElementColor(2, Qt::green);
        strip.setElementUnknown(2, true);
        QCOMPARE(strip.label(2)->text(), QStringLiteral("Laser: unknown"));
        QCOMPARE(strip.label(2)->styleSheet(), expectedStyle(QStringLiteral("#808080")));
        QCOMPARE(strip.label(2)->accessibleDescription(), QStringLiteral("unknown"));
        // Still found by its name, whatever its text shows.
        QCOMPARE(strip.getElementId(QStringLiteral("laser")), 2);
        QCOMPARE(strip.getElementId(sign + QStringLiteral("Overheat")), -1);
        QCOMPARE(strip.getElementId(QStringLiteral("Overheat")), 1);
        strip.setElementUnknown(2, false);
        QCOMPARE(strip.label(2)->text(), QStringLiteral("Laser"));
        QCOMPARE(strip.label(2)->styleSheet(), expectedStyle(QStringLiteral("#00ff00")));

        // A null reason lifts the fault: the sign leaves the text and the entry leaves the list.
        strip.setElementFault(1, QString());
        QCOMPARE(strip.label(1)->text(), QStringLiteral("Overheat"));
        QVERIFY(strip.activeFaults().isEmpty());
        QCOMPARE(changed.count(), 2);
        strip.setElementFault(1, QStringLiteral("X"));
        strip.clear();
        QCOMPARE(changed.count(), 4);
        QVERIFY(strip.activeFaults().isEmpty());
    }

    // A note marks the indicator as stale and a null note takes back flag, effect and tool tip
    // together. Only the presence of an effect is checked, not its kind.
    void staleIndicatorsAreDimmed()
    {
        BitsLayout strip(nullptr);
        strip.addElement(led(QStringLiteral("Interlock")));
        strip.setElementStale(1, QStringLiteral("last read 10:00:00"));
        QVERIFY(strip.isStale(1));
        QVERIFY(strip.label(1)->graphicsEffect());
        QCOMPARE(strip.label(1)->toolTip(), QStringLiteral("last read 10:00:00"));
        strip.setElementStale(1, QString());
        QVERIFY(!strip.isStale(1));
        QVERIFY(!strip.label(1)->graphicsEffect());
        QVERIFY(strip.label(1)->toolTip().isEmpty());
    }

    void addAndColour()
    {
        BitsLayout strip(nullptr);
        strip.addFromList({led(QStringLiteral("Power")), led(QStringLiteral("Fault"))});
        QCOMPARE(strip.count(), 3);
        QCOMPARE(columnOf(strip, 1), 1);
        QCOMPARE(columnOf(strip, 2), 2);
        QCOMPARE(strip.label(2)->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
        QCOMPARE(strip.label(2)->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
        // The mask cuts off the vertical alignment bits, so only the horizontal part is compared.
        QCOMPARE(strip.label(2)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

        strip.setElementColor(2, QColor(Qt::red));
        QCOMPARE(strip.color(2), QColor(Qt::red));
        QCOMPARE(strip.label(2)->styleSheet(), expectedStyle(QStringLiteral("#ff0000")));
        QCOMPARE(strip.label(1)->styleSheet(), expectedStyle(QStringLiteral("#171717")));

        // Link is coloured too, so the loop shows that the reset reaches id 0 as well as id 2 and
        // leaves the untouched id 1 as it was.
        strip.setElementColor(0, QColor(Qt::green));
        strip.resetColors();
        for (int i = 0; i < strip.count(); ++i) {
            QCOMPARE(strip.color(i), QColor("#171717"));
            QCOMPARE(strip.label(i)->styleSheet(), expectedStyle(QStringLiteral("#171717")));
        }
    }

    void outOfRangeIdsAreIgnored_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("-1") << -1;
        // With Link and one added element the valid ids are 0 and 1, which makes 2 the first one
        // past the end.
        QTest::newRow("count") << 2;
        QTest::newRow("far") << 1000;
    }
    void outOfRangeIdsAreIgnored()
    {
        QFETCH(int, id);
        BitsLayout strip(nullptr);
        strip.addElement(led(QStringLiteral("Power")));
        strip.setElementColor(id, QColor(Qt::red));
        QCOMPARE(strip.count(), 2);
        // Every label is looked at, so a bad id that coloured some other indicator would be
        // noticed.
        for (int i = 0; i < strip.count(); ++i) {
            QCOMPARE(strip.color(i), QColor("#171717"));
            QCOMPARE(strip.label(i)->styleSheet(), expectedStyle(QStringLiteral("#171717")));
        }
    }

    void clearLeavesLinkInColumnZero()
    {
        QGroupBox box;
        auto *strip = new BitsLayout(&box);
        box.setLayout(strip->getLayout());
        strip->addFromList({led(QStringLiteral("A")), led(QStringLiteral("B")), led(QStringLiteral("C"))});
        strip->setElementColor(0, QColor(Qt::green));
        // A QPointer turns null when its object is destroyed. No event loop runs between clear()
        // and the checks, so the labels have to be deleted inside clear() itself, not later.
        QPointer<QLabel> old = strip->label(3);
        QPointer<QLabel> oldLink = strip->label(0);

        strip->clear();
        QVERIFY(old.isNull());
        QVERIFY(oldLink.isNull());
        QCOMPARE(strip->count(), 1);
        QCOMPARE(strip->getLayout()->count(), 1);
        QCOMPARE(strip->label(0)->text(), QStringLiteral("Link"));
        QCOMPARE(strip->color(0), QColor("#171717"));
        QCOMPARE(columnOf(*strip, 0), 0);

        strip->addElement(led(QStringLiteral("D")));
        // Columns start over after clear(): D takes column 1, not the 4 it would get behind the
        // three removed indicators.
        QCOMPARE(columnOf(*strip, 1), 1);
        QCOMPARE(strip->label(1)->parentWidget(), &box);
    }

    void elementIdIgnoresCase()
    {
        BitsLayout strip(nullptr);
        strip.addFromList({led(QStringLiteral("Power")), led(QStringLiteral("LINK")), led(QStringLiteral("power"))});
        // "Power" has id 1 and "power" id 3; both spellings match either one, and the lower id
        // wins.
        QCOMPARE(strip.getElementId(QStringLiteral("power")), 1);
        QCOMPARE(strip.getElementId(QStringLiteral("POWER")), 1);
        // A description's own "link" indicator is on the strip, but a lookup
        // by label always finds the strip's first one.
        QCOMPARE(strip.count(), 4);
        QCOMPARE(strip.getElementId(QStringLiteral("link")), 0);
        QCOMPARE(strip.getElementId(QStringLiteral("Link")), 0);
        QCOMPARE(strip.getElementId(QStringLiteral("Fault")), -1);
        QCOMPARE(strip.getElementId(QString()), -1);
    }

    void onlyAChangedColourRestylesTheIndicator()
    {
        // Status replies colour their indicators over and over; the label is
        // restyled (and so re-polished) only when its colour changes.
        QGroupBox box;
        auto *stripOnBox = new BitsLayout(&box);
        box.setLayout(stripOnBox->getLayout());
        BitsLayout &strip = *stripOnBox;
        strip.addElement(led(QStringLiteral("Power")));
        // Shown before the filter is installed, so the styling done for the first show is not
        // counted.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box, TestSupport::eventWaitMs));
        QLabel *label = strip.label(1);
        StyleChanges changes;
        // The filter object is destroyed before the box, and Qt drops a destroyed filter from the
        // objects it watched.
        label->installEventFilter(&changes);

        // The label already has this colour, so only the green that follows adds to the count.
        strip.setElementColor(1, QColor("#171717"));
        strip.setElementColor(1, QColor(Qt::green));
        QCOMPARE(changes.count, 1);
        strip.setElementColor(1, QColor(Qt::green));
        // The same colour as Qt::green in another notation; it must not count as a change.
        strip.setElementColor(1, QColor("#00ff00"));
        QCOMPARE(changes.count, 1);
        QCOMPARE(label->styleSheet(), expectedStyle(QStringLiteral("#00ff00")));
        strip.setElementColor(1, QColor(Qt::red));
        QCOMPARE(changes.count, 2);
        QCOMPARE(label->styleSheet(), expectedStyle(QStringLiteral("#ff0000")));
        strip.resetColors();
        // The second reset finds the colours already back, so the total rises by one, not two.
        strip.resetColors();
        QCOMPARE(changes.count, 3);
        QCOMPARE(label->styleSheet(), expectedStyle(QStringLiteral("#171717")));
    }

    void stripDiesWithItsBox()
    {
        // The owner's box deletes the installed grid first, then the strip
        // and the labels; nothing may be deleted twice.
        auto *box = new QGroupBox;
        auto *strip = new BitsLayout(box);
        box->setLayout(strip->getLayout());
        strip->addElement(led(QStringLiteral("A")));
        QPointer<BitsLayout> guard(strip);
        // A double delete would end the run with a crash here rather than fail a comparison; the
        // guard then shows that the strip went with the box.
        delete box;
        QVERIFY(guard.isNull());
    }
};

// Supplies main() with the application object that widgets need. The moc include comes after the
// class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(tst_BitsLayout)
#include "tst_bitslayout.moc"

/*
 * Feeds register values to LedState::evaluate and checks which indicators it updates, in which
 * colour and with which texts. Panel applies the updates to a real BitsLayout strip and collects
 * the error texts; where the fault text or a strip lacking an indicator matters, a test calls
 * evaluate directly. A rule ties a bit mask to a register code, and evaluate finds the strip
 * element through a label lookup that the caller passes in. The strip has element 0, the link,
 * before anything is added, so indicators from a list count from 1.
 */
#include "config/ledstate.h"
#include "controls/bitslayout.h"

#include <QtTest>

namespace {
// Leaving out the message gives a rule that colours its indicator but reports nothing.
ledMask_t rule(const QString &code, quint16 mask, QColor on, QColor off, const QString &message = QString())
{
    ledMask_t r;
    r.code = code;
    r.mask = mask;
    r.maskColor = on;
    r.defaultColor = off;
    r.message = message;
    return r;
}

leds_t led(const QString &label, const QList<ledMask_t> &masks)
{
    leds_t l;
    l.label = label;
    l.masks = masks;
    return l;
}

// The strip with the description's indicators, as the panel builds it, and
// the main window's way of applying one reply.
struct Panel
{
    explicit Panel(const QList<leds_t> &leds)
        : leds(leds)
    {
        strip.addFromList(leds);
    }

    QStringList apply(const QString &code, quint16 value)
    {
        QStringList errors;
        // The lookup turns a label into an element id and each update carries that id back, so
        // evaluate needs no access to the strip itself. Updates follow the order of the indicator
        // list, and so do the collected errors.
        const auto updates = LedState::evaluate(leds, code, value,
                                                [this](const QString &l) { return strip.getElementId(l); });
        for (const LedState::Update &u : updates) {
            strip.setElementColor(u.id, u.color);
            // An indicator can change colour without an error, for example when it goes back to
            // its default, so the returned list may be shorter than the list of updates.
            if (!u.error.isEmpty())
                errors << u.error;
        }
        return errors;
    }

    QList<leds_t> leds;
    BitsLayout strip{nullptr};
};

// Two different off colours let a test tell which rule's default was applied.
const QColor off1("#000080");
const QColor off2("#404040");
} // namespace

class tst_LedState : public QObject
{
    Q_OBJECT
private slots:
    void twoRulesOnOneRegister_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("both set: last set rule wins, first rule's message") << 3 << QColor(Qt::yellow) << QStringList{QStringLiteral("M")};
        QTest::newRow("only first") << 1 << QColor(Qt::red) << QStringList{QStringLiteral("M")};
        QTest::newRow("only second, no message") << 2 << QColor(Qt::yellow) << QStringList{};
        QTest::newRow("none: last rule's default") << 0 << off2 << QStringList{};
        // 0xFFFC has all bits but 0 and 1, so neither 0x0001 nor 0x0002 matches and the result
        // equals that for 0.
        QTest::newRow("other bits") << 0xFFFC << off2 << QStringList{};
    }
    void twoRulesOnOneRegister()
    {
        QFETCH(int, value);
        QFETCH(QColor, color);
        QFETCH(QStringList, errors);
        // The order of the rules matters. Value 3 matches 0x0001 and then 0x0002: yellow replaces
        // red, while the second rule has no message and leaves M standing.
        Panel panel({led(QStringLiteral("Laser"), {rule(QStringLiteral("0700"), 0x0001, Qt::red, off1, QStringLiteral("M")), rule(QStringLiteral("0700"), 0x0002, Qt::yellow, off2)})});
        QCOMPARE(panel.apply(QStringLiteral("0700"), quint16(value)), errors);
        QCOMPARE(panel.strip.color(1), color);
        // No label here refers to the link, so element 0 keeps the strip's initial colour.
        QCOMPARE(panel.strip.color(0), QColor("#171717"));
    }

    void otherRegistersLeaveTheColour()
    {
        Panel panel({led(QStringLiteral("Laser"), {rule(QStringLiteral("0700"), 0x0001, Qt::red, off1, QStringLiteral("M"))}),
                     led(QStringLiteral("Temp"), {rule(QStringLiteral("0a1a"), 0x0001, Qt::blue, off2, QStringLiteral("T"))})});
        panel.apply(QStringLiteral("0700"), 1);
        QCOMPARE(panel.strip.color(1), QColor(Qt::red));

        QVERIFY(panel.apply(QStringLiteral("0A00"), 0xFFFF).isEmpty());
        // Codes compare case-sensitively: "0A1A" is not the rule's "0a1a".
        QVERIFY(panel.apply(QStringLiteral("0A1A"), 0xFFFF).isEmpty());
        QCOMPARE(panel.strip.color(1), QColor(Qt::red));
        // Temp still has the initial colour, not off2: a reply for another register does not even
        // apply the default.
        QCOMPARE(panel.strip.color(2), QColor("#171717"));

        QCOMPARE(panel.apply(QStringLiteral("0a1a"), 1), QStringList{QStringLiteral("T")});
        QCOMPARE(panel.strip.color(2), QColor(Qt::blue));
        QCOMPARE(panel.strip.color(1), QColor(Qt::red));
    }

    void messagesJoinAcrossIndicators()
    {
        Panel panel({led(QStringLiteral("A"), {rule(QStringLiteral("0700"), 0x0001, Qt::red, off1, QStringLiteral("A"))}),
                     led(QStringLiteral("Quiet"), {rule(QStringLiteral("0700"), 0x0004, Qt::green, off1)}),
                     led(QStringLiteral("B"), {rule(QStringLiteral("0700"), 0x0002, Qt::red, off1, QStringLiteral("B"))})});
        // The quiet indicator is lit too and repeats what has gathered so far.
        QCOMPARE(panel.apply(QStringLiteral("0700"), 0x7), (QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A + B")}));
        // Without bit 0x0004 the quiet indicator is unlit and adds no entry. The outer parentheses
        // keep the commas of the braced list from splitting the macro's arguments.
        QCOMPARE(panel.apply(QStringLiteral("0700"), 0x3), (QStringList{QStringLiteral("A"), QStringLiteral("A + B")}));
        QCOMPARE(panel.apply(QStringLiteral("0700"), 0x2), QStringList{QStringLiteral("B")});
        // The last reply, 0x2, has bit 0 clear, so A is back at its default although both earlier
        // replies lit it.
        QCOMPARE(panel.strip.color(1), off1);
        QCOMPARE(panel.strip.color(3), QColor(Qt::red));
    }

    void eachIndicatorNamesItsOwnFault()
    {
        // Unlike the console text, which gathers across the reply, the
        // fault is the indicator's own: a lit state without a message is
        // no fault.
        Panel panel({led(QStringLiteral("A"), {rule(QStringLiteral("0700"), 0x0001, Qt::red, off1, QStringLiteral("A1")),
                                               rule(QStringLiteral("0700"), 0x0008, Qt::red, off1, QStringLiteral("A2"))}),
                     led(QStringLiteral("Quiet"), {rule(QStringLiteral("0700"), 0x0004, Qt::green, off1)}),
                     led(QStringLiteral("B"), {rule(QStringLiteral("0700"), 0x0002, Qt::red, off1, QStringLiteral("B"))})});
        // Empty faults are listed too, so a position in the result stands for an indicator: 0 is
        // A, 1 is Quiet, 2 is B.
        const auto faults = [&panel](quint16 value) {
            QStringList list;
            for (const LedState::Update &u : LedState::evaluate(panel.leds, QStringLiteral("0700"), value,
                                                                [&panel](const QString &l) { return panel.strip.getElementId(l); }))
                list << u.fault;
            return list;
        };
        // 0xF lights both rules of A, whose messages join within that indicator; B's fault does
        // not start with them.
        QCOMPARE(faults(0xF), (QStringList{QStringLiteral("A1 + A2"), QString(), QStringLiteral("B")}));
        QCOMPARE(faults(0x4), (QStringList{QString(), QString(), QString()}));
        QCOMPARE(faults(0x2), (QStringList{QString(), QString(), QStringLiteral("B")}));
    }

    void indicatorsMissingFromTheStripAreSkipped()
    {
        const QList<leds_t> leds{led(QStringLiteral("Gone"), {rule(QStringLiteral("0700"), 0x0001, Qt::red, off1, QStringLiteral("G"))}),
                                 led(QStringLiteral("B"), {rule(QStringLiteral("0700"), 0x0001, Qt::red, off1, QStringLiteral("B"))})};
        BitsLayout strip(nullptr);
        // Gone is left off the strip on purpose. B gets id 1, the first after the link.
        strip.addElement(leds.at(1));
        const auto updates = LedState::evaluate(leds, QStringLiteral("0700"), 1, [&](const QString &l) { return strip.getElementId(l); });
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.at(0).id, 1);
        // The skipped indicator's message is not gathered either.
        QCOMPARE(updates.at(0).error, QStringLiteral("B"));

        QVERIFY(LedState::evaluate(leds, QStringLiteral("0700"), 1, {}).isEmpty());
    }

    void linkLabelInAnyCaseReachesTheLinkIndicator_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("lower") << "link";
        QTest::newRow("upper") << "LINK";
        QTest::newRow("mixed") << "lInK";
    }
    void linkLabelInAnyCaseReachesTheLinkIndicator()
    {
        QFETCH(QString, label);
        Panel panel({led(label, {rule(QStringLiteral("0700"), 0x0001, Qt::red, off1, QStringLiteral("L"))})});
        // The label still adds an element of its own, which makes 2 with the link, yet looking the
        // label up leads to element 0. The added element therefore keeps its initial colour below.
        QCOMPARE(panel.strip.count(), 2);
        QCOMPARE(panel.apply(QStringLiteral("0700"), 1), QStringList{QStringLiteral("L")});
        QCOMPARE(panel.strip.color(0), QColor(Qt::red));
        QCOMPARE(panel.strip.color(1), QColor("#171717"));
    }
};

QTEST_MAIN(tst_LedState)
#include "tst_ledstate.moc"

/*
 * Looks up parameters of a small description built in memory and checks the reading that comes
 * back. Raw register values are set by hand, so no board is needed. In a reading the has... flags
 * tell which registers the parameter has, while NaN stands for a number that is not there.
 */
#include "config/command.h"
#include "session/parameteraccess.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {
// A description with three parameters: "Current" (mA, divider 10, limits
// 0 .. 1500 mA once read), "Duration" (a set-point without limit
// registers) and "Broken".
struct Description
{
    device_t device;
    // Owns the commands. When the vector grows it moves the unique_ptrs, not the commands, so
    // pointers handed out by add() stay valid.
    std::vector<std::unique_ptr<Command>> commands;

    Command *add(const QString &code, double divider)
    {
        commands.push_back(std::make_unique<Command>(code, QStringLiteral("mA"), divider, 1, false));
        return commands.back().get();
    }
    explicit Description(bool limitsRead)
    {
        parameter_t current{QStringLiteral("Current"), add(QStringLiteral("0301"), 10), add(QStringLiteral("0302"), 10),
                            add(QStringLiteral("0300"), 10), add(QStringLiteral("0303"), 10)};
        parameter_t duration{QStringLiteral("Duration"), nullptr, nullptr, add(QStringLiteral("0200"), 1), nullptr};
        parameter_t broken{QStringLiteral("Broken"), add(QStringLiteral("0401"), 1), add(QStringLiteral("0402"), 1),
                           add(QStringLiteral("0400"), 0), nullptr};
        if (limitsRead) {
            current.min->setRawValue(0);
            // Raw values are before the divider: 15000 / 10 = 1500 mA.
            current.max->setRawValue(15000);
            broken.min->setRawValue(0);
            broken.max->setRawValue(100);
        }
        // The copies point to the same commands as the locals, so a raw value set later through
        // device.parameters is the one read() finds.
        device.parameters = {current, duration, broken};
    }
};
} // namespace

class tst_ParameterAccess : public QObject
{
    Q_OBJECT
private slots:
    void readByName()
    {
        Description description(true);
        description.device.parameters[0].value->setRawValue(2500);
        // The name matches in any case, and the reading gives it back as the description spells
        // it.
        const ParameterAccess::Reading current = ParameterAccess::read(description.device, QStringLiteral("CURRENT"));
        QVERIFY(current.found);
        QCOMPARE(current.name, QStringLiteral("Current"));
        QCOMPARE(current.unit, QStringLiteral("mA"));
        QVERIFY(current.hasSetPoint && current.hasMeasured && current.hasMin && current.hasMax);
        QCOMPARE(current.setPoint, 250.0);
        QCOMPARE(current.max, 1500.0);
        // Not reported by the board yet: no number.
        QVERIFY(std::isnan(current.measured));

        const ParameterAccess::Reading duration = ParameterAccess::read(description.device, QStringLiteral("Duration"));
        // A missing register has its flag false and its number NaN. Current's measured value above
        // is NaN with the flag true: the register exists but has no value yet.
        QVERIFY(duration.hasSetPoint && !duration.hasMeasured && !duration.hasMin && !duration.hasMax);
        QVERIFY(std::isnan(duration.min));
        QVERIFY(!ParameterAccess::read(description.device, QStringLiteral("Voltage")).found);
        QCOMPARE(ParameterAccess::names(description.device),
                 (QStringList{QStringLiteral("Current"), QStringLiteral("Duration"), QStringLiteral("Broken")}));
    }
};

QTEST_GUILESS_MAIN(tst_ParameterAccess)
#include "tst_parameteraccess.moc"

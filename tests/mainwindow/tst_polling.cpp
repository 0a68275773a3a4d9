/*
 * Runs the main window against a virtual board and judges the polling from the log of requests
 * that board keeps. Each test connects first, then clicks buttons, types requests or changes
 * registers on the board, and compares the log, the console and the window's widgets with what
 * should follow. Requests and answers arrive through the event loop, so the tests wait on a
 * condition before they read a result. Tests that count requests exactly switch autosend off and
 * let the last answer arrive first, since a polled request would otherwise slip into the count.
 */
#include "protocol/protocol.h"
#include "config/command.h"
#include "dialogs/aboutdevicedialog.h"
#include "mainwindowfixture.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QScopedPointer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// Upper limit for a wait, not a fixed delay: each wait ends as soon as its condition holds.
constexpr int waitMs = 15000;
// Written to the settings before each test and used again as the lower limit for the measured
// gaps.
constexpr int pauseMs = 80;
// The interval-1 registers of the sample LDD-1500 TEC, in code order.
const QStringList everyTurn{QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0300"), QStringLiteral("0303"), QStringLiteral("0500"), QStringLiteral("0503"), QStringLiteral("0700"), QStringLiteral("0701"), QStringLiteral("0800"), QStringLiteral("0A1A")};

// Turns register codes into the read requests the board logs, "0100" into "J0100". The order is
// kept, so the result compares directly with a slice of requestTexts().
QStringList withJ(const QStringList &codes)
{
    QStringList requests;
    for (const QString &code : codes)
        requests << QStringLiteral("J") + code;
    return requests;
}
} // namespace

// One fixture serves all tests; init() and cleanup() run around every test function and every data
// row, so no test may count on the state another one left.
class tst_Polling : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    const device_t &device() { return f.device(); }
    const QList<ParameterController *> &controllers() { return f.controllers(); }
    QPushButton *button(const char *name) { return f.child<QPushButton>(name); }
    BoardFixture &board() { return f.board(); }

    // Model 1 connected, its description loaded and polled.
    bool connectModel()
    {
        if (!f.startBoard())
            return false;
        f.make().show();
        f.click("comPortConnectButton");
        // The first request is J0702; the second is already the first polled register, so the
        // description must be loaded by then. The commands are looked at only after the wait has
        // succeeded.
        return board().waitForRequests(2, waitMs) && !device().commands.isEmpty();
    }
    // Waits until the board has answered every request it received and the
    // window has shown the last answer.
    bool settle()
    {
        // Needs autosend off, as in all its callers: with polling on, a new request could become
        // the last one while this waits. An empty log counts as not settled, so it runs into the
        // time-out.
        return QTest::qWaitFor(
            [this] {
                // repliedNs stays negative until the board has answered. The console is checked as
                // well, because the window shows the answer later than the board sends it.
                const QList<VirtualBoard::Request> requests = board().requests();
                if (requests.isEmpty() || requests.last().repliedNs < 0)
                    return false;
                const QString shown = QStringLiteral("<- ") + QString::fromLatin1(requests.last().reply).trimmed();
                return f.consoleTexts().endsWith(shown);
            },
            waitMs);
    }
    // Sends one typed read and waits for its answer on the console.
    bool typedRead(const QString &code)
    {
        // Counted before typing, so that before + 1 stands for the typed request. While polling
        // runs, a polled request could satisfy the wait instead.
        const int before = board().requests().size();
        f.typeRequest(QStringLiteral("J") + code);
        return board().waitForRequests(before + 1, waitMs) && settle();
    }

private slots:
    void init()
    {
        QVERIFY(f.init());
        // Set again for each test, so the 600 ms that one test enters in the dialog do not slow
        // down the next.
        appSettings.setComCommandsDelay(pauseMs);
    }
    void cleanup() { f.cleanup(); }

    void firstTurnReadsEveryRegisterThenOnlyTheDueOnes()
    {
        QVERIFY(connectModel());
        const QStringList codes = device().commands.keys();
        QCOMPARE(codes.size(), 22);
        // 1 + 22 + 10 + 1 = 34: J0702, the full turn, the short turn and one request more. That
        // last one shows that the short turn's final request was answered too, since the next is
        // sent only after the answer.
        const int total = 1 + codes.size() + everyTurn.size() + 1;
        QVERIFY(board().waitForRequests(total, 60000));

        const QStringList texts = board().requestTexts();
        QCOMPARE(texts.first(), QStringLiteral("J0702"));
        // A full turn in ascending code order, then only the registers of
        // interval 1 until the others come due again.
        QCOMPARE(texts.mid(1, codes.size()), withJ(codes));
        // Skips J0702 and the 22 registers of the full turn, so it compares the log entries 23 to
        // 32.
        QCOMPARE(texts.mid(1 + codes.size(), everyTurn.size()), withJ(everyTurn));

        // One request in flight at a time, each one commands pause after the
        // answer to the previous one.
        const QList<VirtualBoard::Request> requests = board().requests();
        for (int i = 1; i < total; ++i) {
            const VirtualBoard::Request &previous = requests.at(i - 1);
            QVERIFY2(previous.repliedNs >= 0, previous.text.constData());
            const qint64 gapMs = (requests.at(i).receivedNs - previous.repliedNs) / 1000000;
            // The division cuts off fractions, so a gap of 79.9 ms counts as 79; the 1 ms of
            // tolerance lets it pass.
            QVERIFY2(gapMs >= pauseMs - 1,
                     qPrintable(QStringLiteral("%1 -> %2 after %3 ms")
                                    .arg(QString::fromLatin1(previous.text), QString::fromLatin1(requests.at(i).text))
                                    .arg(gapMs)));
        }
    }

    // The pause set in the device's dialog paces the polling from the next
    // exchange on, without a new connection.
    void pauseSetInTheDeviceDialogPacesTheNextRequests()
    {
        // Far above pauseMs, so that a gap still paced by the old 80 ms cannot pass.
        constexpr int longPauseMs = 600;
        QVERIFY(connectModel());
        QVERIFY(board().waitForRequests(4, waitMs));
        auto *dialog = f.window().findChild<AboutDeviceDialog *>();
        QVERIFY(dialog);
        f.click("devAboutButton");
        QVERIFY(dialog->isVisible());
        TestSupport::child<QSpinBox>(*dialog, "comPortDelaySpinBox")->setValue(longPauseMs);
        // Changing the spin box alone is not what is tested: the setting is compared after the
        // dialog has been confirmed.
        QTest::mouseClick(TestSupport::child<QPushButton>(*dialog, "okButton"), Qt::LeftButton);
        QCOMPARE(appSettings.getComCommandsDelay(), uint(longPauseMs));

        // The request after the one that may have been waiting already.
        const int changedAt = board().requests().size();
        QVERIFY(board().waitForRequests(changedAt + 3, waitMs));
        const QList<VirtualBoard::Request> requests = board().requests();
        // With changedAt = 5, request 5 may still follow the old pause, so only the gaps from 5 to
        // 6 and from 6 to 7 are measured.
        for (int i = changedAt + 1; i < changedAt + 3; ++i) {
            const VirtualBoard::Request &previous = requests.at(i - 1);
            QVERIFY2(previous.repliedNs >= 0, previous.text.constData());
            const qint64 gapMs = (requests.at(i).receivedNs - previous.repliedNs) / 1000000;
            QVERIFY2(gapMs >= longPauseMs - 1, qPrintable(QString::number(gapMs)));
        }
        QVERIFY(f.session().isLinkActive());
    }

    void stopAutosendThenStepWithNextCommand()
    {
        QVERIFY(connectModel());
        QVERIFY(board().waitForRequests(6, waitMs));
        f.click("consoleStartStopButton");
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Start autosend"));
        QVERIFY(!button("consoleStartStopButton")->isChecked());
        QVERIFY(button("consoleNextCommandButton")->isEnabled());
        // Lets a request still under way at the click get its answer, so that it belongs to the
        // log taken as "before".
        QVERIFY(settle());

        const QStringList codes = device().commands.keys();
        const QStringList before = board().requestTexts();
        // mid(1) drops the leading "J". A code outside the description gives -1, which the next
        // check rejects.
        const int lastPolled = codes.indexOf(before.last().mid(1));
        QVERIFY(lastPolled >= 0);

        f.click("consoleNextCommandButton");
        QVERIFY(board().waitForRequests(before.size() + 1, waitMs));
        QVERIFY(settle());
        f.click("consoleNextCommandButton");
        QVERIFY(board().waitForRequests(before.size() + 2, waitMs));
        QVERIFY(settle());
        // A typed read right after: each press sent exactly one request.
        QVERIFY(typedRead(QStringLiteral("0101")));

        const QStringList after = board().requestTexts().mid(before.size());
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(2), QStringLiteral("J0101"));
        // The walk goes on where it stopped (a request still queued when
        // autosend stopped is dropped with the queue), in code order.
        const int first = codes.indexOf(after.at(0).mid(1));
        // No wrap to the start of the list is provided for. Six logged requests are J0702 and five
        // registers, so lastPolled is about 4, first 5 or 6, and first + 2 stays well below 22.
        QVERIFY2(first == lastPolled + 1 || first == lastPolled + 2, qPrintable(after.join(QLatin1Char(' '))));
        QCOMPARE(after.at(1), QStringLiteral("J") + codes.at(first + 1));

        f.click("consoleStartStopButton");
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Stop autosend"));
        QVERIFY(button("consoleStartStopButton")->isChecked());
        QVERIFY(!button("consoleNextCommandButton")->isEnabled());
        QVERIFY(board().waitForRequests(before.size() + 5, waitMs));
        // Entries 0 to 2 after "before" are the two steps and the typed read, so entry 3 is the
        // first one polled again. It follows the last stepped register: the typed 0101 has not
        // moved the walk.
        QCOMPARE(board().requestTexts().at(before.size() + 3), QStringLiteral("J") + codes.at(first + 2));
    }

    void autosendButtonFollowsTheProgramsSwitch()
    {
        QVERIFY(connectModel());
        f.click("consoleStartStopButton");
        QVERIFY(settle());
        QVERIFY(!button("consoleStartStopButton")->isChecked());

        // A typed read that the board leaves unanswered: the time-out and
        // the resume switch autosend off and on again.
        VirtualBoard::Faults faults;
        // The count so far, so the typed read below is the first request to meet the silence.
        faults.silentAfter = board().requests().size();
        faults.silentForMs = 1500;
        board().board().setFaults(faults);
        const int before = board().requests().size();
        f.typeRequest(QStringLiteral("J0100"));
        // J0702 must appear again after the typed read, and a different request must then be
        // answered: only then is the regular polling back.
        QTRY_VERIFY_WITH_TIMEOUT(board().requestTexts().mid(before).count(QStringLiteral("J0702")) >= 1
                                     && board().requestTexts().last() != QStringLiteral("J0702")
                                     && board().requests().last().repliedNs >= 0,
                                 waitMs);
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Stop autosend"));
        QVERIFY(button("consoleStartStopButton")->isChecked());

        // So the operator's next click stops it, as its text says.
        f.click("consoleStartStopButton");
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Start autosend"));
        QVERIFY(settle());
        const int stopped = board().requests().size();
        QVERIFY(typedRead(QStringLiteral("0101")));
        // The whole log since the stop must be this one read, which proves that no polled request
        // came after the click.
        QCOMPARE(board().requestTexts().mid(stopped), QStringList{QStringLiteral("J0101")});
    }

    void typedReadUpdatesItsRegisterWhilePollingIsOff()
    {
        QVERIFY(connectModel());
        f.click("consoleStartStopButton");
        QVERIFY(settle());
        // Changed on the board only once polling has stopped, so the value 1234 can reach the
        // window through the typed read alone.
        QVERIFY(board().board().setRegister(QStringLiteral("0100"), 1234));
        const int before = board().requests().size();
        // Typed in lower case on purpose: the board must receive it as "J0100".
        f.typeRequest(QStringLiteral("j0100"));
        QVERIFY(board().waitForRequests(before + 1, waitMs));
        QCOMPARE(board().requestTexts().last(), QStringLiteral("J0100"));
        QTRY_COMPARE_WITH_TIMEOUT(device().commands.value(QStringLiteral("0100"))->getRawValue(), 1234, waitMs);
        QVERIFY(settle());
        QCOMPARE(board().requests().size(), before + 1);
    }

    void optionBoxesFollowTheirBits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("external");
        QTest::addColumn<bool>("softStart");
        // 5 is 4 + 1, so both masks match: mask 1 belongs to the first box, mask 4 to the second.
        QTest::newRow("both") << 5 << true << true;
        QTest::newRow("mask 4 only") << 4 << false << true;
        QTest::newRow("mask 1 only") << 1 << true << false;
        QTest::newRow("none") << 0 << false << false;
    }
    void optionBoxesFollowTheirBits()
    {
        QFETCH(int, value);
        QFETCH(bool, external);
        QFETCH(bool, softStart);
        QVERIFY(connectModel());
        QCOMPARE(device().checkBoxes.size(), 2);
        QCheckBox *externalBox = f.optionBox(0);
        QCheckBox *softStartBox = f.optionBox(1);
        QVERIFY(externalBox && softStartBox);
        // Start from the opposite state so that the reply has to change it.
        externalBox->setChecked(!external);
        softStartBox->setChecked(!softStart);

        QVERIFY(board().board().setRegister(QStringLiteral("0800"), quint16(value)));
        // 0800 is among the registers read in every turn, so polling brings the new value without
        // a typed request.
        QTRY_COMPARE_WITH_TIMEOUT(externalBox->isChecked(), external, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(softStartBox->isChecked(), softStart, waitMs);
    }

    void laserAndTecFollowTheRunningBit_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("laser") << "0700" << "laserButton";
        QTest::newRow("TEC") << "0A1A" << "tecButton";
    }
    void laserAndTecFollowTheRunningBit()
    {
        QFETCH(QString, code);
        QFETCH(QString, buttonName);
        QVERIFY(connectModel());
        QPushButton *stateButton = button(qPrintable(buttonName));
        const bool laser = code == laserStateCode;
        // Captures by reference and reads the flag anew at each call, as the repeated checks below
        // need.
        auto running = [&] { return laser ? device().laserOn : device().tecOn; };

        QVERIFY(board().board().setRegister(code, 0x0002));
        QTRY_VERIFY_WITH_TIMEOUT(running(), waitMs);
        // Checked without a further wait, so the button has to change together with the flag.
        QVERIFY(stateButton->isChecked());
        // Other bits do not count.
        QVERIFY(board().board().setRegister(code, 0x00FD));
        QTRY_VERIFY_WITH_TIMEOUT(!running(), waitMs);
        QVERIFY(!stateButton->isChecked());
    }
};

QTEST_MAIN(tst_Polling)
#include "tst_polling.moc"

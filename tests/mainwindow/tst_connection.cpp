/*
 * Drives the main window against a virtual board in the same process and checks the life of a
 * connection: opening, identification with J0702, loading the model's description, polling,
 * time-outs, error replies, loss and return of the port. A test prepares settings and board first,
 * then makes the window, then acts through its buttons, menus or dialog. What went out is read
 * from the board's request log; what came of it from console lines, widget states and the loads
 * list, which session signals fill. Waits run the event loop, which the exchange with the board
 * needs.
 */
#include "config/command.h"
#include "controls/bitslayout.h"
#include "dialogs/selectdevicedialog.h"
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "session/portlifecycle.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopedPointer>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {
// An upper limit for the waits, not a pause: a wait ends as soon as its condition holds.
constexpr int waitMs = 15000;
// These lines are compared with the console as whole strings, so a change of wording in the
// program must be made here as well. The last one names the 1000 ms time-out with which the
// silences in the tests have to be compared.
const QString loadedLine = QStringLiteral("CONFIG: Config is loaded successful!");
const QString notFoundLine = QStringLiteral("CONFIG: The device hasn't found!");
const QString timeoutLine = QStringLiteral("The device didn't response. Com-port timeout: 1000ms");
} // namespace

// The tests tell loading from resuming by loads: a description that is loaded adds an entry, one
// that is taken up again adds none. So a size that stays at 1 after a time-out or an error reply
// means that the description in use was kept.
class tst_Connection : public QObject
{
    Q_OBJECT

    MainWindowFixture f;
    // Each description load that ended, in turn: true when it loaded the
    // description, false when the configuration does not describe the model.
    QList<bool> loads;

    bool startBoard(const QString &profile = QString()) { return f.startBoard(profile); }
    BoardFixture &board() { return f.board(); }
    // The window shown, and the loads of descriptions followed.
    bool makeWindow()
    {
        // The session comes with the window, so the signals can be connected only after this. With
        // Autoconnect on, the port is opened earlier than that; such tests count loadedLine in the
        // console instead of loads.
        f.make().show();
        loads.clear();
        DeviceSession *session = &f.session();
        connect(session, &DeviceSession::descriptionLoaded, this, [this] { loads << true; });
        connect(session, &DeviceSession::errorLine, this, [this](const QString &line) {
            if (line == notFoundLine)
                loads << false;
        });
        return true;
    }
    bool portOpen() { return f.session().port()->isOpen(); }
    const device_t &device() { return f.device(); }
    QPushButton *button(const char *name) { return f.child<QPushButton>(name); }
    int count(const QString &line) { return f.consoleCount(line); }
    // Green while the board answers, #171717 after a time-out or with the port closed, as the
    // tests expect.
    QColor linkColor()
    {
        BitsLayout *strip = MainWindowProbe::bits(f.window());
        return strip->color(strip->getElementId(QStringLiteral("Link")));
    }
    // Requests the board received after the last J0702.
    QStringList requestsSinceIdentification()
    {
        const QStringList texts = board().requestTexts();
        // For J0702 J0100 J0702 J0100 J0101 the last index is 2, and mid(3) gives the two reads
        // after it. Without a J0702 the index is -1, and mid(0) gives the whole list.
        return texts.mid(texts.lastIndexOf(QStringLiteral("J0702")) + 1);
    }
    // Connects with the button and waits until the model is loaded and polled.
    bool connectAndLoad()
    {
        f.click("comPortConnectButton");
        // Three requests are the identification and at least two polls. A failed load adds to
        // loads too, but it leaves polling off, so the third request would not come.
        return QTest::qWaitFor([this] { return loads.size() >= 1 && board().requests().size() >= 3; }, waitMs);
    }
    // Silences the board after its next answer for a while, and waits until
    // the link has timed out and the same model has been taken up again.
    bool timeOutAndResume(int silentForMs)
    {
        // Both spies exist before the faults are set, so that neither signal can be missed.
        QSignalSpy timedOut(&f.session(), &DeviceSession::linkTimedOut);
        QSignalSpy resumed(&f.session(), &DeviceSession::deviceResumed);
        if (!timedOut.isValid() || !resumed.isValid())
            return false;
        VirtualBoard::Faults faults;
        // With 6 requests received so far this gives 7: the seventh is still answered, the eighth
        // is not.
        faults.silentAfter = board().requests().size() + 1;
        faults.silentForMs = silentForMs;
        board().board().setFaults(faults);
        // A long silence can bring several time-outs, hence at least one and not exactly one.
        return QTest::qWaitFor([&] { return timedOut.count() >= 1 && resumed.count() >= 1; }, waitMs);
    }

private slots:
    void init()
    {
        QVERIFY(f.init());
        appSettings.setComCommandsDelay(60);
    }
    void cleanup()
    {
        loads.clear();
        f.cleanup();
    }

    void connectButtonIdentifiesAndLoadsTheModel()
    {
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QCOMPARE(button("comPortConnectButton")->text(), QStringLiteral("Disconnected"));
        QVERIFY(connectAndLoad());

        const QString port = board().portName();
        QVERIFY(portOpen());
        QCOMPARE(button("comPortConnectButton")->text(), port + QStringLiteral("   115200bps"));
        // The button is checked while the port is closed and unchecked while it is open.
        QVERIFY(!button("comPortConnectButton")->isChecked());
        QCOMPARE(f.consoleColorOf(port + QStringLiteral(" is open!")), QColor(Qt::yellow));

        // The identification must come before any other request; entry 1, J0100, is then the first
        // poll.
        QCOMPARE(board().requestTexts().first(), QStringLiteral("J0702"));
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads.first(), true);
        QCOMPARE(f.consoleColorOf(QStringLiteral("<- K0702 0A1B")), QColor(Qt::green));
        QCOMPARE(f.consoleColorOf(loadedLine), QColor(Qt::yellow));
        // The value in the reply K0702 0A1B is hexadecimal and becomes the ID as it stands.
        QCOMPARE(device().id, quint16(0x0A1B));
        QCOMPARE(device().name, QStringLiteral("LDD-1500 TEC"));
        QCOMPARE(board().requestTexts().at(1), QStringLiteral("J0100"));

        // Checked, with the text Stop autosend, means that polling runs; the button for the next
        // single command is then disabled.
        QVERIFY(button("consoleStartStopButton")->isEnabled());
        QVERIFY(button("consoleStartStopButton")->isChecked());
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Stop autosend"));
        QVERIFY(!button("consoleNextCommandButton")->isEnabled());
        QVERIFY(f.window().findChild<QAction *>(QStringLiteral("actionKeep_checkboxes"))->isEnabled());
        QVERIFY(f.window().findChild<QAction *>(QStringLiteral("actionLoad_settings"))->isEnabled());
        // The LED is waited for, as it may turn green later than the description is loaded.
        QTRY_COMPARE_WITH_TIMEOUT(linkColor(), QColor(Qt::green), waitMs);
    }

    void failedOpeningStaysDisconnected()
    {
        // No board is started: the path does not exist, so opening fails at once.
        appSettings.setComPort(QStringLiteral("/nonexistent/ttyLUMATIC"));
        QVERIFY(makeWindow());
        f.click("comPortConnectButton");
        QVERIFY(!portOpen());
        QStringList errors;
        for (const QString &line : f.consoleTexts()) {
            // Only the prefix is matched, since the rest of the line depends on the cause reported
            // for the failure.
            if (line.startsWith(QStringLiteral("COM [ERROR]: ")))
                errors << line;
        }
        QCOMPARE(errors.size(), 1);
        QCOMPARE(f.consoleColorOf(errors.first()), QColor(Qt::red));
        QCOMPARE(button("comPortConnectButton")->text(), QStringLiteral("Disconnected"));
        QVERIFY(button("comPortConnectButton")->isChecked());
        QVERIFY(!button("consoleStartStopButton")->isEnabled());
        QCOMPARE(count(QStringLiteral("/nonexistent/ttyLUMATIC is open!")), 0);
    }

    void autoConnectAtStartUp()
    {
        QVERIFY(startBoard());
        appSettings.setComAutoconnectFlag(true);
        // The window opens the port while it is built, before the spy exists.
        QVERIFY(makeWindow());
        QVERIFY(portOpen());
        QVERIFY(board().waitForRequests(3, waitMs));
        QCOMPARE(board().requestTexts().first(), QStringLiteral("J0702"));
        QTRY_COMPARE_WITH_TIMEOUT(count(loadedLine), 1, waitMs);
        QCOMPARE(device().name, QStringLiteral("LDD-1500 TEC"));
    }

    void unknownModelLeavesPollingOff()
    {
        QVERIFY(startBoard());
        BoardProfile profile = board().board().profile();
        // Only the ID changes; the registers of the profile stay, so the typed reads below still
        // get values. The configuration describes no model 0DDD, and loading fails.
        profile.deviceId = 0x0DDD;
        board().board().setProfile(profile);
        QVERIFY(makeWindow());
        f.click("comPortConnectButton");
        const QString notFound = notFoundLine;
        QTRY_COMPARE_WITH_TIMEOUT(count(notFound), 1, waitMs);
        QCOMPARE(f.consoleColorOf(notFound), QColor(Qt::red));
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads.first(), false);
        QVERIFY(device().commands.isEmpty());
        // The text names what a click would do, so Start autosend means that polling is off.
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Start autosend"));

        // Two typed reads go out back to back: nothing polls in between.
        f.typeRequest(QStringLiteral("J0101"));
        QTRY_VERIFY_WITH_TIMEOUT(f.consoleIndexOf(QStringLiteral("<- K0101 000A")) >= 0, waitMs);
        f.typeRequest(QStringLiteral("J0102"));
        QTRY_VERIFY_WITH_TIMEOUT(f.consoleIndexOf(QStringLiteral("<- K0102 1388")) >= 0, waitMs);
        // The complete list is compared: one poll between the typed reads would make it longer.
        QCOMPARE(board().requestTexts(), (QStringList{QStringLiteral("J0702"), QStringLiteral("J0101"), QStringLiteral("J0102")}));
    }

    void anonymousBoardAsksForTheModel_data()
    {
        QTest::addColumn<bool>("throughDialog");
        QTest::newRow("picked in the dialog") << true;
        QTest::newRow("name in other letter case") << false;
    }
    void anonymousBoardAsksForTheModel()
    {
        QFETCH(bool, throughDialog);
        // This board's answer to J0702 does not settle the model, so the window has to ask the
        // operator.
        QVERIFY(startBoard(QStringLiteral("ldd-700-oem")));
        QVERIFY(makeWindow());
        f.click("comPortConnectButton");
        const QString ask = QStringLiteral("Please, select deivce model.");
        QTRY_COMPARE_WITH_TIMEOUT(count(ask), 1, waitMs);
        QCOMPARE(f.consoleColorOf(ask), QColor(Qt::yellow));

        auto *dialog = f.window().findChild<SelectDeviceDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select device dialog"));
        QCOMPARE(dialog->findChild<QLabel *>()->text(), QStringLiteral("Select device:"));
        auto *models = dialog->findChild<QComboBox *>();
        QCOMPARE(models->count(), 3);
        QCOMPARE(models->itemText(2), QStringLiteral("LDD-700 OEM"));
        QCOMPARE(models->currentIndex(), -1);
        // Until a model is chosen nothing is loaded and nothing is polled.
        QCOMPARE(loads.size(), 0);
        QCOMPARE(board().requestTexts(), QStringList{QStringLiteral("J0702")});

        // The first way goes through the combo box and OK. The second sends the signal directly
        // with a lower-case name, which must still find LDD-700 OEM.
        if (throughDialog) {
            models->setCurrentIndex(2);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        } else {
            emit dialog->selectedDevice(QStringLiteral("ldd-700 oem"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, waitMs);
        QCOMPARE(loads.first(), true);
        QCOMPARE(device().name, QStringLiteral("LDD-700 OEM"));
        QCOMPARE(appSettings.getLastSelectedDeviceId(), 0x0C07u);
        QVERIFY(button("devSelectButton")->isVisible());
        QVERIFY(board().waitForRequests(2, waitMs));
        QCOMPARE(board().requestTexts().at(1), QStringLiteral("J0100"));
    }

    void chosenModelResumesAfterATimeOut()
    {
        QVERIFY(startBoard(QStringLiteral("ldd-700-oem")));
        QVERIFY(makeWindow());
        f.click("comPortConnectButton");
        auto *dialog = f.window().findChild<SelectDeviceDialog *>();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), waitMs);
        // The signal makes the choice; reject() then closes the dialog without making another.
        emit dialog->selectedDevice(QStringLiteral("LDD-700 OEM"));
        dialog->reject();
        QVERIFY(board().waitForRequests(4, waitMs));
        // A QPointer turns null when its object is deleted, so this shows later whether the
        // command objects survived the time-out or were built anew.
        QPointer<Command> before = device().commands.value(QStringLiteral("0100"));
        QVERIFY(before);

        // The board answers 0115 again: the model chosen for this connection
        // goes on, without asking and without reloading.
        QVERIFY(timeOutAndResume(1500));
        // The silence of 1500 ms outlasts the time-out of 1000 ms, so the next request can go
        // unanswered too and the line may appear twice.
        QVERIFY(count(timeoutLine) >= 1);
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Stop autosend"));
        // Counted only after the resume, so the J0702 that ended the silence is not in the part
        // searched below.
        const int resumedAt = board().requests().size();
        QVERIFY(board().waitForRequests(resumedAt + 2, waitMs));
        QVERIFY(!board().requestTexts().mid(resumedAt).contains(QStringLiteral("J0702")));
        QCOMPARE(count(QStringLiteral("Please, select deivce model.")), 1);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(loads.size(), 1);
        QVERIFY(before);
        QCOMPARE(device().commands.value(QStringLiteral("0100")), before.data());
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Stop autosend"));
    }

    void silentBoardResumesWithoutReloading()
    {
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        QVERIFY(board().waitForRequests(6, waitMs));
        QPointer<Command> before = device().commands.value(QStringLiteral("0100"));
        QVERIFY(before);

        // Silent for longer than two time-outs.
        VirtualBoard::Faults faults;
        faults.silentAfter = board().requests().size() + 1;
        faults.silentForMs = 2500;
        board().board().setFaults(faults);
        QTRY_COMPARE_WITH_TIMEOUT(count(timeoutLine), 1, waitMs);
        QCOMPARE(f.consoleColorOf(timeoutLine), QColor(Qt::red));
        // The LED goes dark and autosend stops with the time-out, until the board has identified
        // itself again.
        QCOMPARE(linkColor(), QColor(QStringLiteral("#171717")));
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Start autosend"));
        // The identification request reaches the in-process board on its next read.
        QTRY_COMPARE_WITH_TIMEOUT(board().requestTexts().last(), QStringLiteral("J0702"), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(count(timeoutLine) >= 2, waitMs);

        // Back again: polling goes on with the same description.
        QTRY_VERIFY_WITH_TIMEOUT(requestsSinceIdentification().size() >= 3, waitMs);
        // One load in all, seen both from the session's signals and from the console.
        QCOMPARE(loads.size(), 1);
        QCOMPARE(count(loadedLine), 1);
        QVERIFY(before);
        QCOMPARE(device().commands.value(QStringLiteral("0100")), before.data());
        QCOMPARE(button("consoleStartStopButton")->text(), QStringLiteral("Stop autosend"));
        QTRY_COMPARE_WITH_TIMEOUT(linkColor(), QColor(Qt::green), waitMs);
        QCOMPARE(f.child<QLabel>("devNameLabel")->text(), QStringLiteral("LDD-1500 TEC"));
        QVERIFY(button("devSelectButton")->isVisible());
        QVERIFY(button("devAboutButton")->isVisible());
    }

    void recoveryReloadsWhenAnotherModelWasPicked()
    {
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        // One time-out and resume, so that the board's model is the one
        // remembered from before.
        QVERIFY(timeOutAndResume(500));
        // The silence of 500 ms is over before the 1000 ms time-out ends, so the identification
        // sent after it gets its answer and the line appears just once.
        QCOMPARE(count(timeoutLine), 1);
        QCOMPARE(loads.size(), 1);

        // The operator picks another model by hand.
        auto *dialog = f.window().findChild<SelectDeviceDialog *>();
        f.click("devSelectButton");
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QComboBox *>()->currentIndex(), 0);
        emit dialog->selectedDevice(QStringLiteral("TEC-300"));
        dialog->reject();
        // Checked without a wait: a model picked by hand is loaded before the emit returns.
        QCOMPARE(loads.size(), 2);
        QCOMPARE(device().name, QStringLiteral("TEC-300"));
        // The picked model is polled.
        const int picked = board().requests().size();
        QVERIFY(board().waitForRequests(picked + 2, waitMs));

        // The LDD-1500 TEC has no register 0505 and answers its read with an
        // error; asked again, it says what it is: its own description is
        // loaded, not the picked one resumed.
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 3, waitMs);
        QCOMPARE(device().name, QStringLiteral("LDD-1500 TEC"));
    }

    void reopeningThePortReloads()
    {
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        const QString port = board().portName();

        // The same button closes an open port, and the checks below expect that to be done when
        // the click returns.
        f.click("comPortConnectButton");
        QVERIFY(!portOpen());
        QCOMPARE(f.consoleColorOf(port + QStringLiteral(" is close!")), QColor(Qt::yellow));
        QCOMPARE(button("comPortConnectButton")->text(), QStringLiteral("Disconnected"));
        QVERIFY(button("comPortConnectButton")->isChecked());
        QVERIFY(!button("consoleStartStopButton")->isEnabled());
        QVERIFY(!f.window().findChild<QAction *>(QStringLiteral("actionKeep_checkboxes"))->isEnabled());
        QCOMPARE(linkColor(), QColor(QStringLiteral("#171717")));

        // The board still answers the request that was in flight at the
        // close; that answer arrives in place of the model ID.
        const int before = board().requests().size();
        f.click("comPortConnectButton");
        QVERIFY(portOpen());
        // After a close the same model is loaded a second time, unlike after a time-out.
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, waitMs);
        // The index cuts off the requests of the first connection, so the J0702 found here belongs
        // to the second.
        QVERIFY(board().requestTexts().mid(before).contains(QStringLiteral("J0702")));
        QCOMPARE(count(loadedLine), 2);
    }

    void typedIdentificationWhileRunningKeepsTheDescription()
    {
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        QPointer<Command> before = device().commands.value(QStringLiteral("0100"));
        f.typeRequest(QStringLiteral("j0702"));
        // The first such line came from connecting, the second answers the typed request, which
        // was in lower case.
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("<- K0702 0A1B")), 2, waitMs);
        // Two more requests show that polling went on after the typed one.
        QVERIFY(board().waitForRequests(board().requests().size() + 2, waitMs));
        QCOMPARE(loads.size(), 1);
        QVERIFY(before);
        QCOMPARE(device().commands.value(QStringLiteral("0100")), before.data());
    }

    // The overload column chooses how the error is provoked; reply and detail are the two console
    // lines it must bring.
    void errorReplyRestartsIdentification_data()
    {
        QTest::addColumn<bool>("overload");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("detail");
        QTest::newRow("wrong command") << false << "E0001" << "[Error]:Device received wrong command E0001";
        QTest::newRow("overloaded") << true << "E0000" << "[Error]:Buffer of device was overloaded E0000";
    }
    void errorReplyRestartsIdentification()
    {
        QFETCH(bool, overload);
        QFETCH(QString, reply);
        QFETCH(QString, detail);
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        QSignalSpy resumed(&f.session(), &DeviceSession::deviceResumed);
        QVERIFY(resumed.isValid());

        if (overload) {
            // A line longer than the board takes is answered E0000.
            f.typeRequest(QStringLiteral("J") + QString(40, QLatin1Char('1')));
        } else {
            // The next reply is an error, the ones after it are not.
            VirtualBoard::Faults faults;
            // A rate of 1.0 turns each reply into an error. The handler lifts the fault at the
            // first reply that starts with E, so the board sends one error and the J0702 that
            // follows is answered properly.
            faults.errorRate = 1.0;
            board().board().setFaults(faults);
            connect(&board().board(), &VirtualBoard::replySent, this, [this](const QByteArray &sent) {
                if (sent.startsWith('E'))
                    board().board().setFaults(VirtualBoard::Faults());
            });
        }
        const QString received = QStringLiteral("<- ") + reply;
        QTRY_COMPARE_WITH_TIMEOUT(count(received), 1, waitMs);
        const int at = f.consoleIndexOf(received);
        QCOMPARE(f.consoleTexts().value(at + 1), detail);
        QCOMPARE(f.consoleColorOf(received), QColor(Qt::red));
        QCOMPARE(f.consoleColorOf(detail), QColor(Qt::red));
        QVERIFY(f.window().statusBar()->currentMessage().startsWith(QStringLiteral("[Error]:")));

        // The request after the one answered with the error identifies again;
        // the same model goes on with its description and panel, and is
        // polled once more.
        QTRY_VERIFY_WITH_TIMEOUT(resumed.count() == 1 && requestsSinceIdentification().size() >= 2, waitMs);
        QCOMPARE(count(loadedLine), 1);
        QCOMPARE(loads.size(), 1);
        const QList<VirtualBoard::Request> requests = board().requests();
        int errorAt = -1;
        for (int i = 0; i < requests.size(); ++i) {
            // Only the start is compared, so whatever follows the code in the recorded reply does
            // not matter. The last match wins.
            if (requests.at(i).reply.startsWith(reply.toLatin1()))
                errorAt = i;
        }
        QVERIFY(errorAt >= 0);
        // value() gives an empty request past the end of the list, which fails the comparison
        // instead of asserting.
        QCOMPARE(QString::fromLatin1(requests.value(errorAt + 1).text), QStringLiteral("J0702"));
    }

    void unplugClosesThePort()
    {
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        const QString port = board().portName();
        board().board().unplug();

        QTRY_VERIFY_WITH_TIMEOUT(!portOpen(), waitMs);
        QStringList errors;
        for (const QString &line : f.consoleTexts()) {
            if (line.startsWith(QStringLiteral("COM [ERROR]: ")))
                errors << line;
        }
        QCOMPARE(errors.size(), 1);
        QCOMPARE(f.consoleColorOf(errors.first()), QColor(Qt::red));
        // The same message appears in the console and in the status bar, each time behind its own
        // prefix.
        const QString message = errors.first().mid(QStringLiteral("COM [ERROR]: ").size());
        QVERIFY(!message.isEmpty());
        QCOMPARE(f.window().statusBar()->currentMessage(), QStringLiteral("[ERROR]: ") + message);
        // The closing notice follows the error.
        QVERIFY(f.consoleIndexOf(port + QStringLiteral(" is close!")) > f.consoleIndexOf(errors.first()));
        QCOMPARE(button("comPortConnectButton")->text(), QStringLiteral("Disconnected"));
        QVERIFY(button("comPortConnectButton")->isChecked());
        QVERIFY(!button("consoleStartStopButton")->isEnabled());
        QCOMPARE(linkColor(), QColor(QStringLiteral("#171717")));
    }

    void connectButtonWarnsWhileTheLaserRuns()
    {
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        // 0x0002 has only bit 1 set; the next poll of register 0700 carries it to the window and
        // sets laserOn.
        QVERIFY(board().board().setRegister(QStringLiteral("0700"), 0x0002));
        QTRY_VERIFY_WITH_TIMEOUT(device().laserOn, waitMs);

        // The answer has to be arranged before the click, because the message box holds click()
        // until it is closed.
        auto cancel = TestSupport::answerNextMessageBox(QStringLiteral("Cancel"));
        f.click("comPortConnectButton");
        QVERIFY(cancel->seen);
        QCOMPARE(cancel->text, QStringLiteral("The device is still running!"));
        QCOMPARE(cancel->defaultButtonText, QStringLiteral("Cancel"));
        QVERIFY(portOpen());
        // After Cancel the button must look as it did before the click, unchecked and with the
        // port in its text.
        QVERIFY(!button("comPortConnectButton")->isChecked());
        QCOMPARE(button("comPortConnectButton")->text(), board().portName() + QStringLiteral("   115200bps"));

        auto ok = TestSupport::answerNextMessageBox(QStringLiteral("OK"));
        f.click("comPortConnectButton");
        QVERIFY(ok->seen);
        QVERIFY(!portOpen());
        QVERIFY(button("comPortConnectButton")->isChecked());
        QCOMPARE(button("comPortConnectButton")->text(), QStringLiteral("Disconnected"));
        // Closing clears the flag, although the board's register was not written again.
        QVERIFY(!device().laserOn);
    }

    void baudChangeWhileOpenRestartsIdentification()
    {
        QVERIFY(startBoard());
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        const QString port = board().portName();
        const int before = board().requests().size();

        QAction *rate9600 = nullptr;
        for (QAction *entry : f.window().findChild<QMenu *>(QStringLiteral("menuSelectBaudrate"))->actions()) {
            if (entry->text() == QLatin1String("9600"))
                rate9600 = entry;
        }
        QVERIFY(rate9600);
        rate9600->trigger();

        // The port is closed and opened again before trigger() returns. That makes one closing
        // line and, with the first connection, two opening lines.
        QVERIFY(portOpen());
        QCOMPARE(count(port + QStringLiteral(" is close!")), 1);
        QCOMPARE(count(port + QStringLiteral(" is open!")), 2);
        QCOMPARE(button("comPortConnectButton")->text(), port + QStringLiteral("   9600bps"));
        // A changed rate counts as a new connection, so the model is identified and loaded again.
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, waitMs);
        QVERIFY(board().requestTexts().mid(before).contains(QStringLiteral("J0702")));
        QVERIFY(board().waitForRequests(board().requests().size() + 1, waitMs));
    }

    // Pulled out with Autoconnect on: the status bar says the port is waited
    // for, and the program connects again by itself once the same port is
    // back (here the board's link, a name at a fixed place as a udev rule or
    // the demo gives, which goes while the board is out).
    void lostPortReconnectsWhenItComesBack()
    {
        VirtualBoard::Faults faults;
        // The board goes away after 12 requests, when the connection is up and polling.
        faults.unplugAfter = 12;
        QVERIFY(startBoard());
        board().board().setFaults(faults);
        const QString portLink = board().linkedPortName();
        appSettings.setComPort(portLink);
        appSettings.setComAutoconnectFlag(true);
        QVERIFY(makeWindow());
        QSignalSpy waiting(f.session().port(), &PortLifecycle::waitingForPortChanged);
        QVERIFY(waiting.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(!portOpen() && board().requests().size() > 12, waitMs);
        // wait() catches only a new signal, so a signal that has come already is looked for first.
        QVERIFY(waiting.count() == 1 || waiting.wait(waitMs));
        QCOMPARE(waiting.first(), (QList<QVariant>{true, portLink}));
        QLabel *status = f.child<QLabel>("portWaitLabel");
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Waiting for %1 to come back (Autoconnect)").arg(portLink));
        QCOMPARE(button("comPortConnectButton")->text(), QStringLiteral("Disconnected"));

        // Plugged in again: a new device behind the same name.
        QVERIFY(!QFileInfo::exists(portLink));
        // Without this the board would still carry unplugAfter = 12. Clearing the requests makes
        // the first one recorded from here on the first of the new connection.
        board().board().setFaults(VirtualBoard::Faults());
        board().board().clearRequests();
        QVERIFY(board().board().open());
        QCOMPARE(board().linkedPortName(), portLink);
        QTRY_VERIFY_WITH_TIMEOUT(portOpen(), waitMs);
        // One load before the loss and one after: a port that came back is treated as a new
        // connection.
        QTRY_COMPARE_WITH_TIMEOUT(count(loadedLine), 2, waitMs);
        QCOMPARE(board().requestTexts().first(), QStringLiteral("J0702"));
        QVERIFY(!f.session().port()->isWaitingForPort());
        QVERIFY(!status->isVisible());
        // The pair of false and the port's name ends the wait that true began.
        QCOMPARE(waiting.last(), (QList<QVariant>{false, portLink}));
        QCOMPARE(button("comPortConnectButton")->text(), portLink + QStringLiteral("   115200bps"));
    }

    // Closed by the operator, or lost with Autoconnect off: nothing is
    // waited for.
    void noWaitingWithoutAutoconnectOrAfterAClose()
    {
        QVERIFY(startBoard());
        appSettings.setComAutoconnectFlag(false);
        QVERIFY(makeWindow());
        QVERIFY(connectAndLoad());
        board().board().unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!portOpen(), waitMs);
        QVERIFY(!f.session().port()->isWaitingForPort());

        // Now with Autoconnect on. The reopened board may have another port name, so the setting
        // is renewed before the click.
        QVERIFY(board().board().open());
        appSettings.setComPort(board().portName());
        appSettings.setComAutoconnectFlag(true);
        f.click("comPortConnectButton");
        QVERIFY(portOpen());
        // The second click closes the port on purpose, and that must not start a wait even with
        // Autoconnect on.
        f.click("comPortConnectButton");
        QVERIFY(!portOpen());
        QVERIFY(!f.session().port()->isWaitingForPort());
        QVERIFY(!f.child<QLabel>("portWaitLabel")->isVisible());
    }

    // The button names the rate the port runs at, not a stored one that
    // could not be used.
    void connectButtonShowsTheRateInUse()
    {
        QVERIFY(startBoard());
        // Written straight to the store, as text that is no number. The port then runs at 115200,
        // and the button must show that rate.
        appSettings.store().setValue(QLatin1String(SettingsKeys::comBaudRate), QStringLiteral("fast"));
        QVERIFY(makeWindow());
        f.click("comPortConnectButton");
        QVERIFY(portOpen());
        QCOMPARE(button("comPortConnectButton")->text(), board().portName() + QStringLiteral("   115200bps"));
    }
};

QTEST_MAIN(tst_Connection)
#include "tst_connection.moc"

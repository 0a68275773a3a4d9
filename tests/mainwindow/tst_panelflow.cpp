// The panel in the whole program: connected to the virtual board, identified,
// loaded and polled, with every reply going through the real dispatch.
#include "controls/theme.h"
#include "protocol/protocol.h"
#include "config/command.h"
#include "controls/bitslayout.h"
#include "controls/parametercontroller.h"
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "session/followedrequests.h"
#include "session/savedoptions.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QMenu>
#include <QPushButton>
#include <QScopedPointer>
#include <QSlider>
#include <QtTest>

namespace {
constexpr int waitMs = 20000;
}

class tst_PanelFlow : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    template<typename T>
    T *child(const char *name) { return f.child<T>(name); }
    const device_t &device() { return f.device(); }
    const QList<ParameterController *> &controllers() { return f.controllers(); }
    BoardFixture &board() { return f.board(); }
    QList<QCheckBox *> optionBoxes()
    {
        QList<QCheckBox *> boxes;
        for (int option = 0; option < device().checkBoxes.size(); ++option)
            boxes << f.optionBox(option);
        return boxes;
    }
    QStringList writesSeen()
    {
        return board().requestTexts().filter(QRegularExpression(QStringLiteral("^P")));
    }
    // Reads of one register the board has answered so far.
    int answeredReads(const QString &code)
    {
        int count = 0;
        for (const VirtualBoard::Request &r : board().requests()) {
            if (r.text == QByteArray("J") + code.toLatin1() && r.repliedNs >= 0)
                ++count;
        }
        return count;
    }
    // Waits for n more answered reads of a register, and for the window to
    // have handled the last of them.
    bool morePolls(const QString &code, int n)
    {
        const int target = answeredReads(code) + n;
        if (!QTest::qWaitFor([&] { return answeredReads(code) >= target; }, waitMs))
            return false;
        // One request further on: the window has dispatched that reply.
        const int seen = board().requests().size();
        return board().waitForRequests(seen + 1, waitMs);
    }

    bool startBoard() { return f.startBoard(); }
    // The big form of one of the sample's parameters, and of its "Current".
    QWidget *formOf(const QString &title)
    {
        for (ParameterController *control : controllers()) {
            if (control->getBigWidget()->findChild<QLabel *>(QStringLiteral("titleLabel"))->toolTip() == title)
                return control->getBigWidget();
        }
        return nullptr;
    }
    QWidget *currentForm() { return formOf(QStringLiteral("Current")); }
    QLineEdit *currentField()
    {
        QWidget *form = currentForm();
        return form ? form->findChild<QLineEdit *>(QStringLiteral("currValueLine")) : nullptr;
    }
    // The sample LDD-1500 TEC connected through the connect button, its
    // description loaded and its first turn of polling under way.
    bool connectWindow()
    {
        f.make().show();
        f.click("comPortConnectButton");
        return QTest::qWaitFor([this] { return child<QLabel>("devNameLabel")->text() == QLatin1String("LDD-1500 TEC"); },
                               waitMs)
            && morePolls(QStringLiteral("0A1A"), 1);
    }
    bool connectBoard() { return startBoard() && connectWindow(); }
    // Waits until the board holds a value in a register.
    bool boardHas(const QString &code, quint16 mask, quint16 value)
    {
        return QTest::qWaitFor([&] { return (board().board().registerValue(code) & mask) == value; }, waitMs);
    }

private slots:
    void initTestCase()
    {
        QApplication::setFont(appFont);
    }
    void init()
    {
        QVERIFY(f.init());
        appSettings.setComCommandsDelay(20);
        QDir(QStringLiteral("cfgs")).removeRecursively();
    }
    void cleanup() { f.cleanup(); }

    void optionsFollowTheBoardWithoutSending()
    {
        QVERIFY(connectBoard());
        const QList<QCheckBox *> boxes = optionBoxes();
        QCOMPARE(boxes.size(), 2);

        // Masks 0x1 and 0x4 on one register.
        board().board().setRegister(QStringLiteral("0800"), 5);
        QTRY_VERIFY_WITH_TIMEOUT(boxes.at(0)->isChecked() && boxes.at(1)->isChecked(), waitMs);
        board().board().setRegister(QStringLiteral("0800"), 4);
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.at(0)->isChecked(), waitMs);
        QVERIFY(boxes.at(1)->isChecked());
        QVERIFY(writesSeen().isEmpty());

        // The operator's click goes out and the board's answer settles it.
        // The two options share register 0800: ticking one leaves the other
        // as it is (each option's command names its own bit).
        boxes.at(0)->click();
        QVERIFY(boardHas(QStringLiteral("0800"), 0xFFFF, 5));
        QVERIFY(morePolls(QStringLiteral("0800"), 1));
        QCOMPARE(writesSeen(), QStringList{QStringLiteral("P0800 0101")});
        QVERIFY(boxes.at(0)->isChecked());
        QVERIFY(boxes.at(1)->isChecked());
        // Unticking Soft start clears its bit only.
        boxes.at(1)->click();
        QVERIFY(boardHas(QStringLiteral("0800"), 0xFFFF, 1));
        QVERIFY(morePolls(QStringLiteral("0800"), 1));
        QCOMPARE(writesSeen(), (QStringList{QStringLiteral("P0800 0101"), QStringLiteral("P0800 0400")}));
        QVERIFY(boxes.at(0)->isChecked());
        QVERIFY(!boxes.at(1)->isChecked());
    }

    // The option file holds what the board reports after the operator's
    // click, and the next start puts back nothing. The click comes right
    // after 0800 was read, so the laser state word is read before 0800 is
    // read again.
    void optionClickSavesWhatTheBoardReportsAfterIt()
    {
        appSettings.setKeepCheckboxesFlag(true);
        QVERIFY(connectBoard());
        const QString path = QStringLiteral("cfgs//checkboxes_a1b.cfg");
        QVERIFY(!QFile::exists(path));
        bool clicked = false;
        QMetaObject::Connection clickAfterRead =
            connect(&f.session(), &DeviceSession::reading, this, [&](const Reading &reading) {
                if (reading.code == QLatin1String("0800") && !clicked) {
                    clicked = true;
                    optionBoxes().at(1)->click(); // Soft start
                }
            });
        QTRY_VERIFY_WITH_TIMEOUT(clicked, waitMs);
        disconnect(clickAfterRead);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), waitMs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("0800:4\n"));
        QCOMPARE(board().board().registerValue(QStringLiteral("0800")), quint16(4));
        // The laser state word came between the click and the read-back.
        const QStringList requests = board().requestTexts();
        const int write = requests.indexOf(QStringLiteral("P0800 0404"));
        QVERIFY(write >= 0);
        QVERIFY(requests.indexOf(QStringLiteral("J0700"), write) < requests.indexOf(QStringLiteral("J0800"), write));

        // The next start, with the laser running: nothing to put back.
        QVERIFY(board().board().setRegister(laserStateCode, 0x0002));
        board().board().clearRequests();
        f.make().show();
        f.click("comPortConnectButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.session().isConfigLoaded(), waitMs);
        QVERIFY(morePolls(QStringLiteral("0800"), 1));
        QVERIFY(f.session().options()->pendingOptionValues().isEmpty());
        QCOMPARE(writesSeen(), QStringList());
    }

    void keepCheckboxesRestoresOnceAfterTheLoad()
    {
        QDir().mkpath(QStringLiteral("cfgs"));
        {
            QFile saved(QStringLiteral("cfgs/checkboxes_a1b.cfg"));
            QVERIFY(saved.open(QIODevice::WriteOnly));
            saved.write("0800:5\n");
        }
        appSettings.setKeepCheckboxesFlag(true);
        QVERIFY(startBoard());
        // The first option is on already, the second is not.
        board().board().setRegister(QStringLiteral("0800"), 1);
        QVERIFY(connectWindow());
        QVERIFY(morePolls(QStringLiteral("0800"), 3));
        // Only the option that differs from the saved 5 is written, once, as
        // soon as its register is first read: the registers read before it
        // left the saved value waiting, the later reads restore nothing.
        QCOMPARE(writesSeen(), QStringList{QStringLiteral("P0800 0404")});
        const QStringList requests = board().requestTexts();
        QCOMPARE(requests.indexOf(QStringLiteral("P0800 0404")), requests.indexOf(QStringLiteral("J0800")) + 1);
        QVERIFY(f.session().options()->pendingOptionValues().isEmpty());
    }

    void laserTecAndLedsThroughPolling()
    {
        QVERIFY(connectBoard());
        auto *laser = child<QPushButton>("laserButton");
        auto *tec = child<QPushButton>("tecButton");
        QVERIFY(laser->isVisible());
        QVERIFY(!laser->isChecked());

        laser->click();
        QVERIFY(boardHas(QStringLiteral("0700"), 0x2, 0x2));
        QVERIFY(morePolls(QStringLiteral("0700"), 1));
        QCOMPARE(writesSeen(), QStringList{QStringLiteral("P0700 0008")});
        QVERIFY(laser->isChecked());
        QVERIFY(device().laserOn);
        BitsLayout *leds = MainWindowProbe::bits(f.window());
        QCOMPARE(leds->color(leds->getElementId(QStringLiteral("Laser"))), QColor(Qt::green));

        tec->click();
        QVERIFY(boardHas(QStringLiteral("0A1A"), 0x2, 0x2));
        QVERIFY(morePolls(QStringLiteral("0A1A"), 1));
        QVERIFY(tec->isChecked());
        QVERIFY(device().tecOn);

        // Stopped on the board: the next reply unticks the button.
        laser->click();
        QVERIFY(boardHas(QStringLiteral("0700"), 0x2, 0));
        QVERIFY(morePolls(QStringLiteral("0700"), 1));
        QCOMPARE(writesSeen(), (QStringList{QStringLiteral("P0700 0008"), QStringLiteral("P0A1A 0008"), QStringLiteral("P0700 0010")}));
        QVERIFY(!laser->isChecked());
        QVERIFY(!device().laserOn);

        // A status bit lights its LED and reports its message.
        board().board().setRegister(QStringLiteral("0701"), 0x0001);
        QTRY_COMPARE_WITH_TIMEOUT(leds->color(leds->getElementId(QStringLiteral("Interlock"))), QColor(Qt::red), waitMs);
        QCOMPARE(leds->color(0), QColor(Qt::green)); // the link
    }

    // The Laser and TEC buttons switch off ahead of every write waiting for
    // the link: after the exchange in flight at most.
    void offButtonsGoAheadOfQueuedWrites_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("code");
        QTest::newRow("laser") << "laserButton" << "0700";
        QTest::newRow("TEC") << "tecButton" << "0A1A";
    }
    void offButtonsGoAheadOfQueuedWrites()
    {
        QFETCH(QString, button);
        QFETCH(QString, code);
        QVERIFY(connectBoard());
        auto *output = child<QPushButton>(button.toLatin1().constData());
        output->click();
        QVERIFY(boardHas(code, 0x2, 0x2));
        QTRY_VERIFY_WITH_TIMEOUT(output->isChecked(), waitMs);

        const int from = board().requests().size();
        const QString off = QStringLiteral("P%1 0010").arg(code);
        for (int i = 1; i <= 5; ++i)
            f.session().sendDataToPort(QStringLiteral("P0100 %1").arg(i, 4, 10, QLatin1Char('0')));
        output->click();
        QVERIFY(QTest::qWaitFor([&] { return board().requestTexts().mid(from).contains(off); }, waitMs));
        const QStringList sent = board().requestTexts().mid(from);
        QVERIFY2(sent.indexOf(off) <= 1, qPrintable(sent.join(QLatin1Char(' '))));
        QVERIFY(board().waitForRequests(from + 6, waitMs));
        QCOMPARE(board().requestTexts().mid(from).filter(QRegularExpression(QStringLiteral("^P0100 "))).size(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(!output->isChecked(), waitMs);
    }

    // A typo in a set-point (2000 for 200 mA) must never reach the diode:
    // nothing is written, not even the limit.
    void typedCurrentOutsideTheLimitsWritesNothing()
    {
        QVERIFY(startBoard());
        f.make().show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window(), waitMs));
        f.click("comPortConnectButton");
        QVERIFY(QTest::qWaitFor([this] { return child<QLabel>("devNameLabel")->text() == QLatin1String("LDD-1500 TEC"); }, waitMs));
        QVERIFY(morePolls(QStringLiteral("0302"), 1)); // the current's upper limit is read
        QLineEdit *current = currentField();
        QVERIFY(current);
        QTRY_VERIFY_WITH_TIMEOUT(current->isEnabled(), waitMs);

        current->setFocus();
        current->selectAll();
        QTest::keyClicks(current, QStringLiteral("20000"));
        QTest::keyClick(current, Qt::Key_Return);
        QVERIFY(morePolls(QStringLiteral("0300"), 2));
        QVERIFY2(writesSeen().isEmpty(), qPrintable(writesSeen().join(QLatin1Char(' '))));
        QVERIFY(child<QStatusBar>("statusBar")->currentMessage().endsWith(QLatin1String("; nothing sent.")));
        QCOMPARE(current->text(), QStringLiteral("20000"));

        // Within the limits it goes out as typed.
        current->selectAll();
        QTest::keyClicks(current, QStringLiteral("200"));
        QTest::keyClick(current, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!writesSeen().isEmpty(), waitMs);
        QVERIFY(writesSeen().first().startsWith(QLatin1String("P0300 ")));
    }

    // What the operator sets in the panel goes out through the session's
    // write path: a typed value, "+" and the slider's key, each the write
    // the board gets, queued without an origin of its own (the console shows
    // it as any request), and a value typed in Fahrenheit goes out in
    // Celsius.
    void panelSetPointsGoOutThroughTheSession()
    {
        QVERIFY(startBoard());
        f.make().show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window(), waitMs));
        f.click("comPortConnectButton");
        QVERIFY(QTest::qWaitFor([this] { return child<QLabel>("devNameLabel")->text() == QLatin1String("LDD-1500 TEC"); }, waitMs));
        QVERIFY(morePolls(QStringLiteral("0503"), 1)); // every limit is read
        QLineEdit *current = currentField();
        QVERIFY(current);
        QTRY_VERIFY_WITH_TIMEOUT(current->isEnabled(), waitMs);
        QSignalSpy queued(f.session().requests(), &FollowedRequests::requestQueued);
        QVERIFY(queued.isValid());

        current->setFocus();
        current->selectAll();
        QTest::keyClicks(current, QStringLiteral("200"));
        QTest::keyClick(current, Qt::Key_Return);
        // Each step starts from the set-point read back.
        QVERIFY(boardHas(QStringLiteral("0300"), 0xFFFF, 2000));
        QVERIFY(morePolls(QStringLiteral("0300"), 1));
        QTest::mouseClick(currentForm()->findChild<QPushButton *>(QStringLiteral("plusButton")), Qt::LeftButton);
        QVERIFY(boardHas(QStringLiteral("0300"), 0xFFFF, 2001));
        QVERIFY(morePolls(QStringLiteral("0300"), 1));
        auto *slider = currentForm()->findChild<QSlider *>(QStringLiteral("valueSlider"));
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Up);
        QVERIFY(boardHas(QStringLiteral("0300"), 0xFFFF, 2002));

        child<QAction>("actionTemperature_in_F")->trigger();
        QLineEdit *temperature = formOf(QStringLiteral("TEC temperature"))->findChild<QLineEdit *>(QStringLiteral("currValueLine"));
        temperature->setFocus();
        temperature->selectAll();
        QTest::keyClicks(temperature, QStringLiteral("80"));
        QTest::keyClick(temperature, Qt::Key_Return);
        QVERIFY(boardHas(QStringLiteral("0500"), 0xFFFF, 2667)); // 26.67 °C

        const QStringList written{QStringLiteral("P0300 07D0"), QStringLiteral("P0300 07D1"), QStringLiteral("P0300 07D2"),
                                  QStringLiteral("P0500 0A6B")};
        QCOMPARE(writesSeen(), written);
        QStringList queuedWrites;
        for (const QList<QVariant> &arguments : qAsConst(queued)) {
            const QString request = arguments.at(0).toString();
            if (!request.startsWith(QLatin1Char('P')))
                continue;
            queuedWrites << request;
            QCOMPARE(arguments.at(1).toString(), QString());
        }
        QCOMPARE(queuedWrites, written);
        const QStringList console = f.consoleTexts();
        for (const QString &write : written) {
            QVERIFY2(console.contains(QStringLiteral("-> ") + write), qPrintable(write));
            QVERIFY2(console.filter(QStringLiteral("] ") + write).isEmpty(), qPrintable(write));
        }
    }

    // After a time-out the values shown are marked as old once they are
    // older than two polling passes, the laser's and the TEC's states read
    // unknown, and the console says when replies come back.
    void valuesGoStaleWhileTheLinkIsDown()
    {
        QVERIFY(connectBoard());
        QSignalSpy passes(&f.session(), &DeviceSession::pollPassCompleted);
        QVERIFY(passes.isValid());
        QVERIFY(passes.wait(waitMs)); // a pass has been timed
        BitsLayout *leds = MainWindowProbe::bits(f.window());
        const int laserLed = leds->getElementId(QStringLiteral("Laser"));
        const int tecLed = leds->getElementId(QStringLiteral("TEC"));
        QLabel *measured = currentForm()->findChild<QLabel *>(QStringLiteral("currValueUnitLabel"));
        QVERIFY(measured);
        QVERIFY(!measured->graphicsEffect());
        QCOMPARE(leds->label(laserLed)->text(), QStringLiteral("Laser"));

        QSignalSpy timeOut(&f.session(), &DeviceSession::linkTimedOut);
        QVERIFY(timeOut.isValid());
        VirtualBoard::Faults silence;
        silence.silentAfter = board().requests().size();
        // Long enough for two passes of a slow, loaded machine to go by.
        silence.silentForMs = 15000;
        board().board().setFaults(silence);
        QVERIFY(timeOut.wait(waitMs));
        QCOMPARE(leds->label(laserLed)->text(), QStringLiteral("Laser: unknown"));
        QCOMPARE(leds->label(tecLed)->text(), QStringLiteral("TEC: unknown"));
        QVERIFY(leds->label(laserLed)->styleSheet().contains(QLatin1String("#808080")));
        QTRY_VERIFY_WITH_TIMEOUT(measured->graphicsEffect(), waitMs);
        QVERIFY2(QRegularExpression(QStringLiteral("^last read \\d\\d:\\d\\d:\\d\\d$")).match(measured->toolTip()).hasMatch(),
                 qPrintable(measured->toolTip()));
        // The status word is read after the current in a pass.
        QTRY_VERIFY_WITH_TIMEOUT(leds->isStale(leds->getElementId(QStringLiteral("Interlock"))), waitMs);

        // The board answers again.
        QTRY_VERIFY_WITH_TIMEOUT(!f.consoleTexts().filter(QRegularExpression(QStringLiteral("^Link restored after \\d+ s$"))).isEmpty(),
                                 2 * waitMs);
        QCOMPARE(f.consoleTexts().filter(QRegularExpression(QStringLiteral("^Link restored after"))).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!measured->graphicsEffect(), waitMs);
        QVERIFY(measured->toolTip().isEmpty());
        QCOMPARE(leds->label(laserLed)->text(), QStringLiteral("Laser"));
        QTRY_VERIFY_WITH_TIMEOUT(!leds->isStale(leds->getElementId(QStringLiteral("Interlock"))), waitMs);
    }

    // A lit fault does not rest on its colour: a sign before its name, and
    // the status bar names every fault lit.
    void litFaultsAreMarkedAndNamed()
    {
        QVERIFY(connectBoard());
        BitsLayout *leds = MainWindowProbe::bits(f.window());
        auto *faults = child<QLabel>("faultsLabel");
        QVERIFY(faults);
        QVERIFY(!faults->isVisible());
        board().board().setRegister(QStringLiteral("0701"), 0x0003);
        const QString sign = QString(QChar(0x26A0)) + QLatin1Char(' ');
        QTRY_COMPARE_WITH_TIMEOUT(leds->label(leds->getElementId(QStringLiteral("Interlock")))->text(),
                                  sign + QStringLiteral("Interlock"), waitMs);
        QCOMPARE(leds->label(leds->getElementId(QStringLiteral("Overheat")))->text(), sign + QStringLiteral("Overheat"));
        QCOMPARE(leds->label(leds->getElementId(QStringLiteral("I-limit")))->text(), QStringLiteral("I-limit"));
        QVERIFY(faults->isVisible());
        QCOMPARE(faults->text(), sign + QStringLiteral("Faults: Interlock (Interlock is open), Overheat (Over-temperature)"));
        // A lit state (the laser on) is no fault.
        board().board().setRegister(QStringLiteral("0701"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!faults->isVisible(), waitMs);
        QCOMPARE(leds->label(leds->getElementId(QStringLiteral("Interlock")))->text(), QStringLiteral("Interlock"));
    }

    // Tab follows the panel: every parameter, left to right, then the
    // column beside them; the area around the parameters is no stop.
    void tabFollowsThePanel()
    {
        QVERIFY(startBoard());
        f.make().show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window(), waitMs));
        f.click("comPortConnectButton");
        QVERIFY(QTest::qWaitFor([this] { return child<QLabel>("devNameLabel")->text() == QLatin1String("LDD-1500 TEC"); }, waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(currentField()->isEnabled(), waitMs);
        // From no focus, the first Tab goes to the first parameter.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::keyClick(&f.window(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QStringList visited;
        for (int i = 0; i < 30; ++i) {
            QWidget *w = QApplication::focusWidget();
            QString owner;
            for (int c = 0; c < controllers().size(); ++c) {
                if (controllers().at(c)->getBigWidget()->isAncestorOf(w))
                    owner = QString::number(c) + QLatin1Char(':');
            }
            visited << owner + w->objectName();
            QTest::keyClick(w, Qt::Key_Tab);
        }
        QStringList expected;
        for (int c = 0; c < controllers().size(); ++c) {
            for (const char *name : {"pinButton", "valueSlider", "plusButton", "minusButton", "currValueLine"})
                expected << QString::number(c) + QLatin1Char(':') + QLatin1String(name);
        }
        expected << QStringLiteral("controlsVisibleButton") << QStringLiteral("comPortConnectButton");
        QCOMPARE(visited.mid(0, expected.size()), expected);
        QVERIFY(!visited.contains(QStringLiteral("parametersScrollArea")));
    }

    void limitsAndCalibrateMenusAgainstTheBoard()
    {
        QVERIFY(connectBoard());
        QVERIFY(morePolls(QStringLiteral("0400"), 1));
        QMenu *limits = child<QMenu>("menuLimits");
        QVERIFY(limits->isEnabled());
        QAction *current = limits->actions().value(0);
        QVERIFY(current);
        QVERIFY(current->isEnabled());
        current->trigger();
        auto *dialog = MainWindowProbe::limitsDialog(f.window());
        QVERIFY(dialog->isVisible());
        auto *spin = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("valueSpinBox"));
        spin->setValue(1234.5);
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QVERIFY(boardHas(QStringLiteral("0400"), 0xFFFF, 12345));
        // Read back on the next turn.
        QVERIFY(morePolls(QStringLiteral("0400"), 1));
        QCOMPARE(device().commands.value(QStringLiteral("0400"))->getRawValue(), 12345);

        QAction *coefficient = child<QMenu>("menuCalibrate")->actions().value(1);
        QVERIFY(coefficient);
        QCOMPARE(coefficient->text(), QStringLiteral("Temperature coefficient"));
        coefficient->trigger();
        auto *calibrate = MainWindowProbe::calibrateDialog(f.window());
        QVERIFY(calibrate->isVisible());
        calibrate->findChild<QDoubleSpinBox *>(QStringLiteral("valueDoubleSpinBox"))->setValue(98.76);
        calibrate->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(boardHas(QStringLiteral("0601"), 0xFFFF, 9876));
        QCOMPARE(writesSeen(), (QStringList{QStringLiteral("P0400 3039"), QStringLiteral("P0601 2694")}));
    }
};

QTEST_MAIN(tst_PanelFlow)
#include "tst_panelflow.moc"

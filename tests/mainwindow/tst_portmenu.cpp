/*
 * Runs the main window's serial port menus against real settings and, where a connection is
 * needed, a simulated board. Cases usually put values into the settings first, build the window,
 * open a submenu and compare its entry texts and ticks, then trigger entries and read the settings
 * back. The order matters: the stored value has to be there before the window is made if it is to
 * count as a start-up setting. One fixture holds the window, session and board, and it is set up
 * and torn down around every case.
 */
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "session/portlifecycle.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopedPointer>
#include <QSerialPortInfo>
#include <QtTest>

// QtTest calls init() and cleanup() around each test function and, for functions with a _data()
// partner, around each row, so no row sees the settings or window of the one before.
class tst_PortMenu : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    MainWindow *makeWindow() { return &f.make(); }
    QMenu *menu(const char *name) { return f.child<QMenu>(name); }
    QAction *action(const char *name) { return f.child<QAction>(name); }
    // A submenu as the operator finds it: opened (the port list is read
    // when the menu first opens), then closed again.
    QMenu *opened(const char *name)
    {
        QMenu *m = menu(name);
        // popup() returns at once, while exec() would wait in its own event loop for somebody to
        // close the menu.
        m->popup(QPoint());
        m->hide();
        return m;
    }
    // Opens the menu on every call, so the ticks are those an operator would see now. Separators
    // come back as "---", which lets a test compare the whole layout as one list; with tickedOnly
    // they drop out, as a separator is not checked.
    QStringList texts(const char *menuName, bool tickedOnly = false)
    {
        QStringList result;
        for (QAction *entry : opened(menuName)->actions()) {
            if (!tickedOnly || entry->isChecked())
                result << (entry->isSeparator() ? QStringLiteral("---") : entry->text());
        }
        return result;
    }
    // Asks the system directly, in the order Qt reports. Tests compare this with the head of the
    // port menu, so the machine's ports have to stay the same while a test runs.
    static QStringList systemPorts()
    {
        QStringList names;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            names << info.portName();
        return names;
    }

private slots:
    // Writes the three rates before any window exists. Tests that need another configuration
    // overwrite or remove the file before they call makeWindow().
    void init()
    {
        QVERIFY(f.init(false));
        MainWindowFixture::writeCommonConfig({9600, 19200, 115200});
    }
    void cleanup() { f.cleanup(); }

    // An invalid QVariant means the key is left unset. The two last rows expect no tick at all:
    // 57600 is a number without an entry, and "fast" is no number, and neither falls back to
    // 115200.
    void baudRateTicks_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("nothing stored: 115200") << QVariant() << QStringList{QStringLiteral("115200")};
        QTest::newRow("19200") << QVariant(19200u) << QStringList{QStringLiteral("19200")};
        QTest::newRow("rate not in the list") << QVariant(57600u) << QStringList{};
        QTest::newRow("stored text not a number") << QVariant(QStringLiteral("fast")) << QStringList{};
    }
    void baudRateTicks()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, ticked);
        // Goes through the raw store because a row may hold text, which a setter for numbers could
        // not put there.
        if (stored.isValid())
            appSettings.store().setValue(QLatin1String(SettingsKeys::comBaudRate), stored);
        makeWindow();
        // The entries are the same for every row: a stored rate that is missing from the
        // configuration, such as 57600, is not added to the menu.
        QCOMPARE(texts("menuSelectBaudrate"), (QStringList{QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("115200")}));
        QCOMPARE(texts("menuSelectBaudrate", true), ticked);
    }

    void choosingARateStoresItAndMovesTheTick()
    {
        makeWindow();
        QCOMPARE(texts("menuSelectBaudrate"), (QStringList{QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("115200")}));
        // The entries keep the order of the configuration, so the first one is 9600.
        QAction *rate9600 = menu("menuSelectBaudrate")->actions().first();
        rate9600->trigger();
        QCOMPARE(appSettings.getComBaudrate(), 9600u);
        QCOMPARE(texts("menuSelectBaudrate", true), QStringList{QStringLiteral("9600")});
    }

    // Changes every label and checks that both the tick and the stored number still follow the
    // rate. With 19200 stored, the entry now reading "19200 Bd" is ticked, and triggering "9600
    // Bd" stores 9600. The changed texts also show that opening this menu does not rebuild its
    // entries.
    void entriesAreToldApartByTheirValue()
    {
        appSettings.setComBaudrate(19200);
        makeWindow();
        // Texts as a translation might give them; the rates stay the same.
        for (QAction *entry : menu("menuSelectBaudrate")->actions())
            entry->setText(entry->text() + QStringLiteral(" Bd"));
        QCOMPARE(texts("menuSelectBaudrate", true), QStringList{QStringLiteral("19200 Bd")});
        menu("menuSelectBaudrate")->actions().first()->trigger();
        QCOMPARE(appSettings.getComBaudrate(), 9600u);
        QCOMPARE(texts("menuSelectBaudrate", true), QStringList{QStringLiteral("9600 Bd")});
    }

    void choosingARateWhileConnectedReopensThePort()
    {
        // Starting the board also stores its pseudo-terminal as the port, so this comes before the
        // window is made and the connect button finds it.
        QVERIFY(f.startBoard());
        makeWindow();
        PortLifecycle *port = f.session().port();
        f.click("comPortConnectButton");
        QVERIFY(port->isOpen());
        QCOMPARE(texts("menuSelectBaudrate"), (QStringList{QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("115200")}));

        // Attached after the connection is up, so the first opening is not counted. Exactly two
        // signals may follow the choice: false for the closing, then true for the opening with the
        // new rate.
        QSignalSpy states(port, &PortLifecycle::portNewState);
        QVERIFY(states.isValid());
        menu("menuSelectBaudrate")->actions().first()->trigger(); // 9600
        QCOMPARE(appSettings.getComBaudrate(), 9600u);
        QCOMPARE(texts("menuSelectBaudrate", true), QStringList{QStringLiteral("9600")});
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).first().toBool(), false);
        QCOMPARE(states.at(1).first().toBool(), true);
        QVERIFY(port->isOpen());
    }

    // Unlike a new baud rate, a new port name leaves the running connection alone: no state signal
    // is sent, and a request still reaches the old board.
    void choosingAPortWhileConnectedKeepsThePortOpen()
    {
        const QStringList ports = systemPorts();
        if (ports.isEmpty())
            QSKIP("this machine reports no serial port");
        QVERIFY(f.startBoard());
        BoardFixture &board = f.board();
        makeWindow();
        PortLifecycle *port = f.session().port();
        f.click("comPortConnectButton");
        QVERIFY(port->isOpen());
        // The stored pseudo-terminal is listed, ticked, though the system
        // does not report it.
        QCOMPARE(texts("menuSelectPort", true), QStringList{board.portName()});

        QSignalSpy states(port, &PortLifecycle::portNewState);
        QVERIFY(states.isValid());
        // The system has at least one port here, so the first entry is a real port and not the
        // disabled placeholder.
        opened("menuSelectPort")->actions().first()->trigger();
        QCOMPARE(appSettings.getComPort(), ports.first());
        QCOMPARE(texts("menuSelectPort", true), QStringList{ports.first()});
        // Only the stored name changed; the board is still reached.
        QVERIFY(port->isOpen());
        QCOMPARE(states.count(), 0);
        // Connecting may already have produced requests, so the test waits for one more than the
        // count taken here instead of a fixed number.
        const int before = board.requests().size();
        f.session().sendDataToPort(QStringLiteral("J0702"));
        QVERIFY(board.waitForRequests(before + 1));
    }

    void emptyBaudListLeavesTheMenuEmpty_data()
    {
        QTest::addColumn<bool>("configPresent");
        QTest::newRow("no BaudRate in the file") << true;
        QTest::newRow("no configuration file") << false;
    }
    void emptyBaudListLeavesTheMenuEmpty()
    {
        // init() has already written a file with rates, so one row replaces it with a file that
        // has none and the other deletes it.
        QFETCH(bool, configPresent);
        if (configPresent)
            MainWindowFixture::writeCommonConfig({}, {{QStringLiteral("Demo"), QStringLiteral("0702")}});
        else
            QFile::remove(QStringLiteral("DDBconfig.xml"));
        makeWindow();
        // Even the "No baudrates" placeholder is gone.
        QVERIFY(menu("menuSelectBaudrate")->actions().isEmpty());
    }

    // Only an unset key falls back to one stop bit. A stored 3 matches neither entry, so both stay
    // unticked.
    void stopBitTicks_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("one");
        QTest::addColumn<bool>("two");
        QTest::newRow("nothing stored") << QVariant() << true << false;
        QTest::newRow("1") << QVariant(1) << true << false;
        QTest::newRow("2") << QVariant(2) << false << true;
        QTest::newRow("3") << QVariant(3) << false << false;
    }
    void stopBitTicks()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, one);
        QFETCH(bool, two);
        if (stored.isValid())
            appSettings.store().setValue(QLatin1String(SettingsKeys::comStopBits), stored);
        makeWindow();
        QCOMPARE(action("actionOne_stop_bit")->isChecked(), one);
        QCOMPARE(action("actionTwo_stop_bits")->isChecked(), two);
        // Showing the stored value must not store anything.
        QCOMPARE(appSettings.store().value(QLatin1String(SettingsKeys::comStopBits)), stored);
    }

    // The two entries are separate check marks, and the value stored depends on which entry was
    // triggered, not on whether that left it ticked.
    void stopBitEntriesAreIndependent()
    {
        appSettings.setComStopBits(2);
        makeWindow();
        QAction *one = action("actionOne_stop_bit");
        QAction *two = action("actionTwo_stop_bits");
        for (QAction *entry : {one, two})
            QVERIFY(!entry->actionGroup() || !entry->actionGroup()->isExclusive());

        one->trigger(); // ticks it
        QCOMPARE(appSettings.getComStopBits(), 1);
        QVERIFY(one->isChecked());
        QVERIFY(two->isChecked()); // marks are not refreshed until the next start

        one->trigger(); // unticking stores one stop bit as well
        QCOMPARE(appSettings.getComStopBits(), 1);
        // This entry has been ticked since the start, as 2 was stored, so triggering it takes the
        // mark away and still stores 2.
        two->trigger();
        QCOMPARE(appSettings.getComStopBits(), 2);
    }

    void autoconnectChoiceIsStored()
    {
        makeWindow();
        QAction *autoconnect = action("actionAutoconnect");
        QVERIFY(!autoconnect->isChecked());
        autoconnect->trigger();
        QCOMPARE(appSettings.getComAutoconnectFlag(), true);
        autoconnect->trigger();
        QCOMPARE(appSettings.getComAutoconnectFlag(), false);
    }

    void portListEndsWithRefresh()
    {
        const QStringList ports = systemPorts();
        // A stored name matches whatever its letter case.
        appSettings.setComPort(ports.isEmpty() ? QStringLiteral("ttyNONE") : ports.last().toLower());
        makeWindow();
        // Set before the menu is first opened, since that is when the list is read. A folder that
        // does not exist keeps this machine's own stable names out of the expected list.
        f.window().setStableNameFolder(QStringLiteral("no-such-folder"));
        // Without ports, the stored name stands under the placeholder, ticked.
        const QStringList head =
            ports.isEmpty() ? QStringList{QStringLiteral("No ports available"), QStringLiteral("ttyNONE")} : ports;
        const QStringList expected =
            head + QStringList{QStringLiteral("---"), QStringLiteral("Other port\u2026"), QStringLiteral("Refresh list")};
        QCOMPARE(texts("menuSelectPort"), expected);
        // With ports present, the stored name is in lower case but the ticked text has the
        // system's spelling: "ttyusb0" in the settings ticks "ttyUSB0" and adds no second entry.
        QCOMPARE(texts("menuSelectPort", true), QStringList{ports.isEmpty() ? QStringLiteral("ttyNONE") : ports.last()});
        if (ports.isEmpty())
            QVERIFY(!opened("menuSelectPort")->actions().first()->isEnabled());

        // Refreshing again replaces "Refresh list" and its separator.
        for (int i = 0; i < 2; ++i) {
            // Looked up anew in each round, because refreshing replaces this very action and an
            // old pointer must not be used again.
            QAction *refresh = menu("menuSelectPort")->actions().last();
            QCOMPARE(refresh->text(), QStringLiteral("Refresh list"));
            refresh->trigger();
            QCOMPARE(texts("menuSelectPort"), expected);
        }
    }

    void portsAreListedWhenTheMenuFirstOpens()
    {
        // Reading the system's ports takes long; nobody sees the list before
        // the menu opens, so start-up does not read it.
        makeWindow();
        QMenu *ports = menu("menuSelectPort");
        // Read through menu() and not opened(), as opening would fill the list. Until then the
        // placeholder is the only entry.
        QCOMPARE(ports->actions().size(), 1);
        QCOMPARE(ports->actions().first()->text(), QStringLiteral("No ports available"));
        // Compares just the last three entries, so the result does not depend on the ports this
        // machine has.
        QCOMPARE(texts("menuSelectPort").mid(texts("menuSelectPort").size() - 3),
                 (QStringList{QStringLiteral("---"), QStringLiteral("Other port\u2026"), QStringLiteral("Refresh list")}));
    }

    void onlyTheStoredPortIsTicked_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("ticked");
        // Nothing stored: the system's first port stands in, but nobody chose it.
        QTest::newRow("nothing stored") << QVariant() << QStringList{};
        // A port set in the settings file, which the system does not list.
        QTest::newRow("set in the file") << QVariant(QStringLiteral("/dev/ttyLAB7")) << QStringList{QStringLiteral("/dev/ttyLAB7")};
    }
    void onlyTheStoredPortIsTicked()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, ticked);
        if (stored.isValid())
            appSettings.store().setValue(QLatin1String(SettingsKeys::comPort), stored);
        makeWindow();
        QCOMPARE(texts("menuSelectPort", true), ticked);
        if (stored.isValid())
            QVERIFY(texts("menuSelectPort").contains(stored.toString()));
    }

    void stableNamesAndRecentPortsAreListed()
    {
        // udev's stable names, each with the port it leads to; one whose
        // adapter is gone still names its port.
        QTemporaryDir byId;
        // The links made here point at devices that need not exist; QFile::link() takes the target
        // first and the link's own path second.
        QVERIFY(byId.isValid());
        const QString ftdi = byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
        const QString ch340 = byId.filePath(QStringLiteral("usb-1a86_USB_Serial-if00-port0"));
        QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"), ftdi));
        QVERIFY(QFile::link(QStringLiteral("../../ttyUSB1"), ch340));
        appSettings.setRecentPorts({QStringLiteral("/dev/pts/77"), QStringLiteral("ttyACM3")});
        appSettings.setComPort(ftdi);
        makeWindow();
        f.window().setStableNameFolder(byId.path());
        const QStringList all = texts("menuSelectPort");
        const QString arrow = QStringLiteral(" \u2192 ");
        // Expected order: system ports, stable names sorted by path ("usb-1a86" before
        // "usb-FTDI"), recent ports in their stored order, then the fixed tail. The stored port is
        // one of the stable names and is not listed a second time.
        const QStringList expected = systemPorts()
                                     + QStringList{ch340 + arrow + QStringLiteral("ttyUSB1"),
                                                   ftdi + arrow + QStringLiteral("ttyUSB0"), QStringLiteral("/dev/pts/77"),
                                                   QStringLiteral("ttyACM3"), QStringLiteral("---"),
                                                   QStringLiteral("Other port\u2026"), QStringLiteral("Refresh list")};
        // Drops the placeholder if there is one. At index 0 the slice starts at 1; when it is
        // absent, indexOf() gives -1 and the slice starts at 0, keeping the whole list.
        QCOMPARE(all.mid(all.indexOf(QStringLiteral("No ports available")) + 1), expected);
        QCOMPARE(texts("menuSelectPort", true), QStringList{ftdi + arrow + QStringLiteral("ttyUSB0")});

        // Choosing a stable name stores its path, not the port it leads to.
        for (QAction *entry : opened("menuSelectPort")->actions()) {
            if (entry->text().startsWith(ch340))
                entry->trigger();
        }
        QCOMPARE(appSettings.getComPort(), ch340);
        // The chosen port moves to the front of the recent list, ahead of "/dev/pts/77".
        QCOMPARE(appSettings.getRecentPorts().first(), ch340);
    }

    void otherPortOpensAPortGivenByPath()
    {
        // A pseudo-terminal is no port the system lists: given by its path,
        // it is stored, listed, ticked and opened.
        QVERIFY(MainWindowFixture::copySampleConfig());
        QVERIFY(f.startBoard());
        const QString pty = f.board().portName();
        // Replaces the port that starting the board stored, so the later connection can succeed
        // only through the path typed into the dialog.
        appSettings.setComPort(QStringLiteral("ttyNONE"));
        makeWindow();
        QAction *other = nullptr;
        for (QAction *entry : opened("menuSelectPort")->actions()) {
            if (entry->text() == QStringLiteral("Other port\u2026"))
                other = entry;
        }
        QVERIFY(other);

        QString asked;
        QString offered;
        // Triggering the entry does not return until the dialog is closed, so the answer has to
        // come from a timer started beforehand. It fires every 20 ms within the dialog's event
        // loop until the dialog is the active modal widget.
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            asked = dialog->labelText();
            offered = dialog->textValue();
            // The blanks around the path must be gone from the stored name, which is compared with
            // the bare path below.
            dialog->setTextValue(QStringLiteral("  ") + pty + QStringLiteral(" "));
            dialog->accept();
        });
        answer.start();
        other->trigger();
        // The dialog opens with the stored port filled in.
        QCOMPARE(offered, QStringLiteral("ttyNONE"));
        QVERIFY(asked.contains(QStringLiteral("/dev/serial/by-id/")));
        QCOMPARE(appSettings.getComPort(), pty);
        QCOMPARE(texts("menuSelectPort", true), QStringList{pty});

        f.click("comPortConnectButton");
        QVERIFY(f.session().port()->isOpen());
        // The configuration is loaded after the port opens, while the event loop runs, so the
        // message is waited for and not checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(f.consoleTexts().contains(QStringLiteral("CONFIG: Config is loaded successful!")), 20000);
        QVERIFY(f.board().requestTexts().contains(QStringLiteral("J0702")));
    }

    void otherPortCancelledChangesNothing()
    {
        appSettings.setComPort(QStringLiteral("ttyUSB4"));
        makeWindow();
        bool asked = false;
        // Queued before the entry is triggered, and first run by the dialog's own event loop. It
        // has one chance: if no input dialog is active by then, asked stays false.
        QTimer::singleShot(0, this, [&asked] {
            if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
                asked = true;
                dialog->reject();
            }
        });
        for (QAction *entry : opened("menuSelectPort")->actions()) {
            if (entry->text() == QStringLiteral("Other port\u2026"))
                entry->trigger();
        }
        // Without this check the test would also pass if no dialog had appeared, since the port
        // would be unchanged then too.
        QVERIFY(asked);
        QCOMPARE(appSettings.getComPort(), QStringLiteral("ttyUSB4"));
    }

    // The same choice without a connection. Starting from "ttyNONE" makes sure that both the
    // stored name and the tick really have to move.
    void choosingAPortStoresItsName()
    {
        const QStringList ports = systemPorts();
        if (ports.isEmpty())
            QSKIP("this machine reports no serial port");
        appSettings.setComPort(QStringLiteral("ttyNONE"));
        makeWindow();
        QAction *entry = opened("menuSelectPort")->actions().first();
        entry->trigger();
        QCOMPARE(appSettings.getComPort(), ports.first());
        QCOMPARE(texts("menuSelectPort", true), QStringList{ports.first()});
    }
};

// Provides a main() with a QApplication, which widgets need. The class with Q_OBJECT is defined in
// a .cpp, so its moc output has to be included after it.
QTEST_MAIN(tst_PortMenu)
#include "tst_portmenu.moc"

// The command server with the window: off by default, switched by its Port
// menu entry (remembered), started by the setting, and a note in the status
// bar while a script is connected.

#include "mainwindowfixture.h"

#include "automation/automationsettings.h"
#include "automation/commandserver.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTcpSocket>
#include <QtTest>

class tst_CommandServer : public QObject
{
    Q_OBJECT
    MainWindowFixture f;

    // Looked up by object name each time, because every test makes its own window. Call it after
    // f.make(); it returns null when the window has no such action.
    QAction *serverAction()
    {
        return f.window().findChild<QAction *>(QStringLiteral("actionCommand_server"));
    }

private slots:
    // Port 0 lets the system choose the port when the server starts listening, so the tests read
    // the real number from server->port().
    void init()
    {
        QVERIFY(f.init());
        // Any free port: tests run side by side.
        appSettings.store().setValue(QLatin1String(AutomationSettings::portKey), 0);
    }
    void cleanup() { f.cleanup(); }

    void offByDefaultAndLastInThePortMenu()
    {
        f.make().show();
        QAction *action = serverAction();
        QVERIFY(action);
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());
        QMenu *portMenu = f.child<QMenu>("menuPort");
        QVERIFY(portMenu);
        // The designed entries stay first, in their order.
        const QList<QAction *> entries = portMenu->actions();
        QCOMPARE(entries.constLast(), action);
        QCOMPARE(entries.at(3)->objectName(), QStringLiteral("actionAutoconnect"));
        // Nothing listens after start-up either.
        QTest::qWait(0);
        // qWait(0) runs the event loop once, so a start queued during construction would have
        // shown by now.
        QVERIFY(!f.window().commandServer()->isListening());
        QVERIFY(f.consoleTexts().filter(QStringLiteral("Command server")).isEmpty());
    }

    void menuEntrySwitchesAndIsRemembered()
    {
        f.make().show();
        QAction *action = serverAction();
        QVERIFY(action);
        action->trigger();
        CommandServer *server = f.window().commandServer();
        // No wait here: the server has to be listening by the time trigger() returns, as port() is
        // read just below.
        QVERIFY(server->isListening());
        QVERIFY(action->isChecked());
        QCOMPARE(server->address(), QHostAddress(QHostAddress::LocalHost));
        QVERIFY(AutomationSettings::commandServerEnabled(&appSettings));
        QCOMPARE(f.consoleCount(QStringLiteral("Command server listening on 127.0.0.1:%1").arg(server->port())), 1);

        // The second trigger must undo both the listening and the stored setting, or the server
        // would come back at the next start.
        action->trigger();
        QVERIFY(!server->isListening());
        QVERIFY(!action->isChecked());
        QVERIFY(!AutomationSettings::commandServerEnabled(&appSettings));
        QCOMPARE(f.consoleCount(QStringLiteral("Command server stopped")), 1);
    }

    void settingStartsItWithTheWindow()
    {
        // Written before the window is made. The server then starts from the event loop, hence the
        // wait, and the menu entry has to show it as checked without a click.
        AutomationSettings::setCommandServerEnabled(&appSettings, true);
        f.make().show();
        QTRY_VERIFY_WITH_TIMEOUT(f.window().commandServer()->isListening(), TestSupport::eventWaitMs);
        QVERIFY(serverAction()->isChecked());
    }

    void addressElsewhereIsWarnedAbout()
    {
        appSettings.store().setValue(QLatin1String(AutomationSettings::addressKey), QStringLiteral("0.0.0.0"));
        f.make().show();
        serverAction()->trigger();
        QVERIFY(f.window().commandServer()->isListening());
        const QStringList warnings = f.consoleTexts().filter(QStringLiteral("WARNING: the command server"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.constFirst().contains(QLatin1String("0.0.0.0")));
    }

    void statusBarShowsAConnectedScript()
    {
        f.make().show();
        serverAction()->trigger();
        CommandServer *server = f.window().commandServer();
        const quint16 port = server->port();
        // Switched on before the window's own start-up step: still the one server.
        QTest::qWait(0);
        // A second start with port 0 would normally land on another number, so an unchanged port
        // shows that the server was not started again.
        QCOMPARE(server->port(), port);
        auto *label = f.child<QLabel>("commandClientsLabel");
        QVERIFY(label);
        QVERIFY(!label->isVisible());

        QTcpSocket first;
        QTcpSocket second;
        first.connectToHost(QHostAddress::LocalHost, server->port());
        QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), TestSupport::eventWaitMs);
        QCOMPARE(label->text(), QStringLiteral("SCPI: 1 client connected"));
        second.connectToHost(QHostAddress::LocalHost, server->port());
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("SCPI: 2 clients connected"), TestSupport::eventWaitMs);

        // It answers, too.
        first.write("*IDN?\n");
        QTRY_VERIFY_WITH_TIMEOUT(first.canReadLine(), TestSupport::eventWaitMs);
        // The reply has four fields split by commas; the second, the model, is empty here because
        // no device is connected.
        QCOMPARE(first.readLine(), QByteArray("Ostrel Electronics,,0000,1.0.5\n"));

        first.disconnectFromHost();
        second.disconnectFromHost();
        // The label goes only when the last client has left, so both sockets must be closed;
        // disconnectFromHost() finishes in the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), TestSupport::eventWaitMs);
        QCOMPARE(server->clientCount(), 0);
    }
};

QTEST_MAIN(tst_CommandServer)
#include "tst_commandserver.moc"

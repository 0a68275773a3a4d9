// What the main window shows of the safety supervisor, against the virtual
// board on a pseudo-terminal: the alarm banner and its "Acknowledge" button,
// the alarm list, the laser button held while the laser permit waits,
// "ramping to ..." on the panel, and the desktop notification through the
// freedesktop notification service on a session bus of the test's own.
#include "controls/alarmbanner.h"
#include "controls/alarmlistdialog.h"
#include "controls/desktopnotifier.h"
#include "controls/parametercontroller.h"
#include "mainwindowfixture.h"
#include "protocol/protocol.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

constexpr int waitMs = 30000;
const QString busName = QStringLiteral("notifications");

// The desktop's notification service as the program meets it on the bus:
// what it was asked to show.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString application;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Shown> shown;

public slots:
    uint Notify(const QString &application, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        shown.append({application, summary, body, hints});
        return uint(shown.size());
    }
};

// A session bus for this test alone: a dbus-daemon with the test's own
// configuration (no service is started on demand), put in the environment
// before the application is made (its accessibility bridge reaches for the
// session bus as it starts), and ended with the test.
class PrivateBus
{
public:
    bool start()
    {
        if (!dir.isValid())
            return false;
        const QByteArray config = QFile::encodeName(dir.filePath(QStringLiteral("bus.conf")));
        FILE *file = std::fopen(config.constData(), "w");
        if (!file)
            return false;
        std::fprintf(file,
                     "<busconfig><type>session</type><listen>unix:dir=%s</listen>"
                     "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                     "<allow receive_sender=\"*\"/></policy></busconfig>\n",
                     QFile::encodeName(dir.path()).constData());
        std::fclose(file);
        const QByteArray command = "dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" + config;
        FILE *out = ::popen(command.constData(), "r");
        if (!out)
            return false;
        char line[1024] = {};
        if (std::fgets(line, sizeof line, out))
            address = QByteArray(line).trimmed();
        if (std::fgets(line, sizeof line, out))
            pid = QByteArray(line).trimmed().toInt();
        ::pclose(out);
        return !address.isEmpty() && pid > 0;
    }
    ~PrivateBus()
    {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    QByteArray address;

private:
    QTemporaryDir dir;
    int pid = 0;
};

PrivateBus *privateBus = nullptr;

} // namespace

class tst_SafetyView : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    // The window on the steady board (every read gives the value stored),
    // the LDD-1500 TEC's <Safety> element replaced by this one, connected
    // and through one polling pass.
    bool showWith(const QString &safety, bool laserRunning = false)
    {
        if (!TestSupport::writeSampleConfig(QStringLiteral("DDBconfig.xml"), safety) || !f.startBoard())
            return false;
        f.board().board().setProfile(BoardFixture::steadyProfile());
        if (laserRunning)
            f.board().board().setRegister(QStringLiteral("0700"), Protocol::runningBit);
        return f.showConnected();
    }
    SafetySupervisor &supervisor() { return *f.station().supervisor(); }
    AlarmBanner *banner() { return f.window().findChild<AlarmBanner *>(); }
    QPushButton *laserButton() { return f.child<QPushButton>("laserButton"); }

    ParameterController *controller(const QString &name)
    {
        for (ParameterController *c : f.controllers()) {
            if (c->parameterName() == name)
                return c;
        }
        return nullptr;
    }

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }
    void init() { QVERIFY(f.init(true, TestSupport::SampleSafety::Kept)); }
    void cleanup() { f.cleanup(); }

    void aTripInTheBannerAndTheList()
    {
        QVERIFY(showWith(QStringLiteral("<Safety><Trip led=\"Overheat\"/></Safety>"), true));
        QVERIFY(banner());
        QVERIFY(!banner()->isVisible());
        f.board().board().setRegister(QStringLiteral("0701"), 0x0002);
        QTRY_VERIFY_WITH_TIMEOUT(banner()->isVisible(), waitMs);
        QVERIFY2(banner()->text().startsWith(QStringLiteral("ALARM ")), qPrintable(banner()->text()));
        QVERIFY(banner()->text().endsWith(QStringLiteral(": Overheat is lit")));
        // The laser went off; its button shows it.
        QTRY_VERIFY_WITH_TIMEOUT(!laserButton()->isChecked(), waitMs);
        QVERIFY(f.consoleErrors().contains(QStringLiteral("Trip: Overheat is lit. The laser is switched off.")));

        // The list: time, text, state.
        TestSupport::child<QPushButton>(*banner(), "alarmListButton")->click();
        auto *list = f.window().findChild<AlarmListDialog *>();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->table()->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = list->table()->topLevelItem(0);
        QCOMPARE(row->text(0), AlarmBanner::timeText(supervisor().alarms().alarms().first().time));
        QCOMPARE(row->text(1), QStringLiteral("Overheat is lit"));
        QCOMPARE(row->text(2), QStringLiteral("active"));

        // Gone, not yet seen: the banner says so and stays.
        f.board().board().setRegister(QStringLiteral("0701"), 0);
        // The list is written anew at each change.
        QTRY_COMPARE_WITH_TIMEOUT(list->table()->topLevelItem(0)->text(2), QStringLiteral("gone, not acknowledged"),
                                  waitMs);
        QVERIFY(banner()->isVisible());
        QVERIFY(banner()->text().contains(QStringLiteral("(gone, not acknowledged)")));
        TestSupport::child<QPushButton>(*banner(), "alarmAcknowledgeButton")->click();
        QVERIFY(!banner()->isVisible());
        QCOMPARE(list->table()->topLevelItem(0)->text(2), QStringLiteral("gone"));
        QCOMPARE(supervisor().alarms().count(), 0);
        QVERIFY(f.consoleTexts().contains(QStringLiteral("Alarms acknowledged: 1.")));
        // The View menu reaches the list while the model has a supervisor.
        QVERIFY(f.window().findChild<QAction *>(QStringLiteral("actionAlarms")));
    }

    void theLaserButtonWaitsForThePermit()
    {
        // The diode a degree off its set-point.
        QVERIFY(showWith(QStringLiteral("<Safety><LaserPermit param=\"TEC temperature\" tolerance=\"0.5\" seconds=\"1\"/>"
                                        "</Safety>")));
        f.board().board().setRegister(QStringLiteral("0503"), 2600);
        QTRY_VERIFY_WITH_TIMEOUT(laserButton()->toolTip().contains(QStringLiteral("is 1.00 from its set-point")), waitMs);
        QVERIFY(!laserButton()->isEnabled());
        QCOMPARE(laserButton()->toolTip(),
                 QStringLiteral("The laser can be switched on once the permit allows it. It waits for: TEC temperature "
                                "26.00 \u00b0C is 1.00 from its set-point 25.00 (\u00b10.50) (as long as that lasts)."));
        // Back within the tolerance: how long it still waits, then free.
        f.board().board().setRegister(QStringLiteral("0503"), 2510);
        QTRY_VERIFY_WITH_TIMEOUT(laserButton()->toolTip().contains(QStringLiteral("s more)")), waitMs);
        QVERIFY(laserButton()->toolTip().contains(QStringLiteral("TEC temperature stable for")));
        QVERIFY(!laserButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(laserButton()->isEnabled(), waitMs);
        QVERIFY(!laserButton()->toolTip().contains(QStringLiteral("permit")));
        QTest::mouseClick(laserButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.board().requestTexts().contains(QStringLiteral("P0700 0008")), waitMs);
    }

    void aRefusedClickLeavesTheButtonOff()
    {
        QVERIFY(showWith(QStringLiteral("<Safety><LaserPermit param=\"TEC temperature\" tolerance=\"0.5\" "
                                        "seconds=\"3600\"/></Safety>")));
        QTRY_VERIFY_WITH_TIMEOUT(!laserButton()->isEnabled(), waitMs);
        // Typed into the console: refused and said why.
        f.typeRequest(QStringLiteral("P0700 0008"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.consoleErrors().filter(QStringLiteral("Laser on refused: ")).isEmpty(), waitMs);
        QVERIFY(!laserButton()->isChecked());
        QVERIFY(!f.board().requestTexts().contains(QStringLiteral("P0700 0008")));
    }

    void thePanelSaysItRamps()
    {
        QVERIFY(showWith(QStringLiteral("<Safety><Ramp param=\"Current\" rate=\"100\"/></Safety>")));
        ParameterController *current = controller(QStringLiteral("Current"));
        QVERIFY(current);
        auto *label = current->getBigWidget()->findChild<QLabel *>(QStringLiteral("rampLabel"));
        QVERIFY(label);
        QVERIFY(!label->isVisible());
        QSignalSpy done(&supervisor(), &SafetySupervisor::rampsDone);
        f.session().setParameter(QStringLiteral("Current"), 450.0);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("ramping to 450.0mA"));
        QVERIFY(done.wait(waitMs));
        QVERIFY(!label->isVisible());
        QCOMPARE(current->rampText(), QString());
    }

    void anAlarmReachesTheDesktopWhileTheWindowIsNotActive()
    {
        QDBusConnection server = QDBusConnection::connectToBus(QString::fromLatin1(privateBus->address), busName);
        QVERIFY(server.isConnected());
        NotificationService service;
        QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(QLatin1String(DesktopNotifier::serviceName)));
        auto unregister = qScopeGuard([&] {
            server.unregisterService(QLatin1String(DesktopNotifier::serviceName));
            server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(busName);
        });

        QVERIFY(showWith(QStringLiteral("<Safety><Trip led=\"Overheat\"/><Trip led=\"Interlock\"/></Safety>")));
        auto *notifier = f.window().findChild<DesktopNotifier *>();
        QVERIFY(notifier);
        QSignalSpy delivered(notifier, &DesktopNotifier::delivered);
        // The operator works in another window.
        QWidget elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(!f.window().isActiveWindow(), waitMs);
        f.board().board().setRegister(QStringLiteral("0701"), 0x0002);
        QVERIFY(delivered.wait(waitMs));
        QCOMPARE(delivered.at(0).at(0).value<DesktopNotifier::Path>(), DesktopNotifier::Path::DesktopService);
        QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 1, waitMs);
        QCOMPARE(service.shown.at(0).application, QStringLiteral("Ostrel Lumatic"));
        QCOMPARE(service.shown.at(0).summary, QStringLiteral("LDD-1500 TEC: alarm"));
        QCOMPARE(service.shown.at(0).body, QStringLiteral("Overheat is lit"));
        QCOMPARE(service.shown.at(0).hints.value(QStringLiteral("urgency")).toInt(), 2);

        // Someone at the window sees the banner: nothing goes to the desktop.
        QApplication::setActiveWindow(&f.window());
        QTRY_VERIFY_WITH_TIMEOUT(f.window().isActiveWindow(), waitMs);
        QSignalSpy raised(&supervisor(), &SafetySupervisor::tripBegan);
        f.board().board().setRegister(QStringLiteral("0701"), 0x0003);
        QVERIFY(raised.wait(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(banner()->text().contains(QStringLiteral("Interlock is lit")), waitMs);
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(service.shown.size(), 1);
    }

    void withoutTheServiceNothingIsLost()
    {
        // No notification service on the bus and no tray offscreen: the
        // message goes nowhere, and says so.
        DesktopNotifier notifier{QIcon()};
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
        notifier.notify(QStringLiteral("LDD-1500 TEC: alarm"), QStringLiteral("Overheat is lit"));
        QVERIFY(delivered.wait(waitMs));
        QCOMPARE(delivered.at(0).at(0).value<DesktopNotifier::Path>(), DesktopNotifier::Path::None);
    }
};

int main(int argc, char *argv[])
{
    PrivateBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "tst_safetyview: no dbus-daemon to run a session bus of its own\n");
        return 1;
    }
    privateBus = &bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_SafetyView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_safetyview.moc"

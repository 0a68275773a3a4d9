// The window's board on MQTT: Port -> "Publish to MQTT…", its dialog
// storing the broker's settings and switching publishing on and off, against
// a real mosquitto and a subscriber of its own process (paho-mqtt).

#include "mainwindowfixture.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"

#include "dialogs/mqttdialog.h"
#include "fleet/mqttsettings.h"
#include "log/consolelogger.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>

using TestSupport::MqttBroker;
using TestSupport::MqttSubscriber;

namespace {
// Upper bound for each wait on the broker, the subscriber or the board. The QTRY macros go on as
// soon as their condition holds, so the full 30 s pass only when a check fails.
constexpr int waitMs = 30000;

// A payload that is no JSON object, or has no "state" text, gives an empty string instead of an
// error, so a QTRY_COMPARE on it simply tries again.
QString stateOf(const MqttSubscriber::Message &message)
{
    return QJsonDocument::fromJson(message.payload).object().value(QLatin1String("state")).toString();
}
} // namespace

class tst_Publishing : public QObject
{
    Q_OBJECT
    MainWindowFixture f;

    // Opens the dialog from the Port menu and lets fill() answer it; whether
    // it was shown.
    bool answerDialog(const std::function<void(MqttDialog &)> &fill)
    {
        // Written by the timer's lambda while trigger() is still running, and read once trigger()
        // has returned.
        bool shown = false;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            // Null while no modal widget is up or when another kind of dialog is; the next tick,
            // 20 ms later, looks again.
            auto *dialog = qobject_cast<MqttDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before fill() runs, or a later tick could call fill() a second time on the
            // same dialog.
            answer.stop();
            shown = true;
            // fill() must close the dialog itself with accept() or reject(), since nothing here
            // does it afterwards.
            fill(*dialog);
        });
        // Started before trigger(), because the modal dialog holds up the code below until it is
        // closed; the timer fires from the dialog's own event loop.
        answer.start();
        auto *action = f.window().findChild<QAction *>(QStringLiteral("actionPublish_to_MQTT"));
        if (!action || action->text() != QStringLiteral("Publish to MQTT\u2026"))
            return false;
        action->trigger();
        return shown;
    }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so a missing broker is reported
        // once, with its remedy.
        QVERIFY2(!MqttBroker::program(QStringLiteral("mosquitto")).isEmpty(),
                 "mosquitto is missing: run scripts/setup --tests (mosquitto)");
    }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    // Off until switched on in the dialog; on, the settings are stored (the
    // password readable by their owner only, and in no console line or
    // log), the board is published under its port's file name, and its
    // status follows it; switched off, the board says OFFLINE.
    void theDialogSwitchesTheWindowsBoard()
    {
        MqttBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorString()));
        MqttSubscriber subscriber;
        // The broker's port is known only after its start. "#" matches each topic below lumatic/,
        // so the check for no messages further down covers other stations and ports too.
        QVERIFY2(subscriber.start(broker.port(), QStringLiteral("lumatic/#")), qPrintable(subscriber.errorString()));
        QVERIFY(f.startBoard());
        // Only the last part of the port's path goes into the topic: /dev/pts/3 would give
        // lumatic/bench/3/status.
        const QString board = QFileInfo(f.board().portName()).fileName();
        const QString status = QStringLiteral("lumatic/bench/%1/status").arg(board);
        f.make().show();
        // Lets events already pending run, so that anything the window does on being shown has its
        // turn before the check.
        QTest::qWait(0);
        QVERIFY(subscriber.messages().isEmpty());
        // Beside the command server, which stays last.
        const QList<QAction *> entries = f.child<QMenu>("menuPort")->actions();
        // The last but one entry: of six, index 4.
        QCOMPARE(entries.at(entries.size() - 2)->objectName(), QStringLiteral("actionPublish_to_MQTT"));

        const QString secret = QStringLiteral("s3cr3t-pass");
        QVERIFY(answerDialog([&](MqttDialog &dialog) {
            QVERIFY(!TestSupport::child<QCheckBox>(dialog, "mqttPublishCheck")->isChecked());
            TestSupport::child<QCheckBox>(dialog, "mqttPublishCheck")->setChecked(true);
            TestSupport::child<QLineEdit>(dialog, "mqttHostEdit")->setText(QStringLiteral("127.0.0.1"));
            TestSupport::child<QSpinBox>(dialog, "mqttPortSpin")->setValue(broker.port());
            TestSupport::child<QLineEdit>(dialog, "mqttUserEdit")->setText(QStringLiteral("lab"));
            TestSupport::child<QLineEdit>(dialog, "mqttPasswordEdit")->setText(secret);
            TestSupport::child<QLineEdit>(dialog, "mqttStationEdit")->setText(QStringLiteral("bench"));
            QCOMPARE(TestSupport::child<QLineEdit>(dialog, "mqttPasswordEdit")->echoMode(), QLineEdit::Password);
            dialog.accept();
        }));
        QSettings &store = appSettings.store();
        QCOMPARE(store.value(QLatin1String(MqttSettings::hostKey)).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(store.value(QLatin1String(MqttSettings::portKey)).toUInt(), uint(broker.port()));
        QCOMPARE(store.value(QLatin1String(MqttSettings::stationKey)).toString(), QStringLiteral("bench"));
        QCOMPARE(store.value(QLatin1String(MqttSettings::windowKey)).toBool(), true);
        // The mask keeps only the read bits of group and others: mode 0600 leaves none, 0640 would
        // leave ReadGroup and fail.
        QCOMPARE(QFile::permissions(store.fileName()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        // The serial port has not been opened yet, so the first state published is DISCONNECTED;
        // RUNNING can follow only after the connect button below.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(subscriber.last(status)), QStringLiteral("DISCONNECTED"), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            f.consoleTexts().contains(
                QStringLiteral("MQTT: connected to 127.0.0.1:%1 as lumatic-bench-%2").arg(broker.port()).arg(board)),
            waitMs);
        f.click("comPortConnectButton");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(subscriber.last(status)), QStringLiteral("RUNNING"), waitMs);
        // Only the arrival of the topic is checked, not the value it carries.
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(QStringLiteral("lumatic/bench/%1/value/Current").arg(board)), waitMs);

        // Switched off: the OFFLINE status, and nothing more.
        QVERIFY(answerDialog([&](MqttDialog &dialog) {
            QVERIFY(TestSupport::child<QCheckBox>(dialog, "mqttPublishCheck")->isChecked());
            QCOMPARE(TestSupport::child<QLineEdit>(dialog, "mqttHostEdit")->text(), QStringLiteral("127.0.0.1"));
            // Compared by its beginning, so whatever text follows the port number is left open.
            QVERIFY(TestSupport::child<QLabel>(dialog, "mqttConnectionLabel")
                        ->text()
                        .startsWith(QStringLiteral("Connected to 127.0.0.1:%1").arg(broker.port())));
            TestSupport::child<QCheckBox>(dialog, "mqttPublishCheck")->setChecked(false);
            dialog.accept();
        }));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(subscriber.last(status)), QStringLiteral("OFFLINE"), waitMs);
        QCOMPARE(store.value(QLatin1String(MqttSettings::windowKey)).toBool(), false);

        // Searched at the end, so the lines of both connecting and switching off are covered.
        for (const QString &line : f.consoleTexts())
            QVERIFY2(!line.contains(secret), qPrintable(line));
        QVERIFY(!TestSupport::fileText(f.station().logger()->filePath()).contains(secret));
    }

    // Publishing switched on without a broker: the dialog says what is
    // wrong and stays open; nothing is stored.
    void aProblemKeepsTheDialogOpen()
    {
        f.make().show();
        bool stayed = false;
        QVERIFY(answerDialog([&](MqttDialog &dialog) {
            TestSupport::child<QCheckBox>(dialog, "mqttPublishCheck")->setChecked(true);
            dialog.accept();
            auto *problem = TestSupport::child<QLabel>(dialog, "mqttProblemLabel");
            // Kept in a flag and checked after the dialog has closed: a failing QVERIFY here would
            // return from the lambda before reject().
            stayed = dialog.isVisible() && problem->isVisibleTo(&dialog)
                     && problem->text() == QStringLiteral("No MQTT broker is set.");
            dialog.reject();
        }));
        QVERIFY(stayed);
        // contains() tells a key never written from one stored with an empty or false value.
        QVERIFY(!appSettings.store().contains(QLatin1String(MqttSettings::hostKey)));
        QVERIFY(!appSettings.store().contains(QLatin1String(MqttSettings::windowKey)));
    }
};

QTEST_MAIN(tst_Publishing)
#include "tst_publishing.moc"

// What goes over the wire in a scripted run, request by request, against a
// stored trace: connect, identify, poll, a set-point, the laser on and off, a
// preset, a time-out with its new identification, error replies. Each step
// is taken when the board receives a given request, so the run is the same
// however fast the machine is; the trace holds the requests and the board's
// replies without their times. A change of the traffic fails here; a change
// that is meant updates the stored trace (LUMATIC_UPDATE_TRACE=1) in the same
// commit, where the difference can be read. The same run with the safety
// supervisor on the session (every request passes it, as in the program)
// and a description without a <Safety> element keeps the same trace.
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "sessionfixture.h"
#include "testsupport.h"

#include <QFile>
#include <QMap>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
constexpr int requestsInRun = 300;
const QString storedTrace = QStringLiteral("/tests/session/wiretrace.txt");
} // namespace

class tst_WireTrace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile preset(QStringLiteral("run.msf"));
        QVERIFY(preset.open(QIODevice::WriteOnly));
        // A preset as the program saves one: the model's line, then registers.
        preset.write("DEVICE:0A1B\r\n0100:03E8\r\n0200:0032\r\n0300:0190\r\n0500:00FA\r\n");
    }

    void scriptedRunKeepsItsTraffic_data()
    {
        QTest::addColumn<bool>("supervised");
        QTest::newRow("session") << false;
        QTest::newRow("supervised, no Safety") << true;
    }
    void scriptedRunKeepsItsTraffic()
    {
        QFETCH(bool, supervised);
        SessionFixture f;
        QVERIFY(f.init(50));
        if (supervised)
            QVERIFY(TestSupport::writeSampleConfig(QStringLiteral("DDBconfig.xml"), TestSupport::SampleSafety::Removed));
        QVERIFY(f.startBoard(BoardFixture::steadyProfile()));
        DeviceSession &session = f.make();
        BoardFixture &board = f.board();
        std::unique_ptr<SafetySupervisor> supervisor;
        if (supervised)
            supervisor = std::make_unique<SafetySupervisor>(&session, &appSettings);

        const QString origin = QStringLiteral("script");
        // The steps, by the number of requests the board has received.
        QMap<int, std::function<void()>> steps;
        steps[40] = [&] {
            session.setParameter(QStringLiteral("Current"), 200.0, origin, DeviceSession::OutOfRange::Refuse);
        };
        steps[55] = [&] { session.switchTec(true, origin); };
        steps[70] = [&] { session.switchLaser(true, origin); };
        steps[90] = [&] { session.loadSettingsFile(QStringLiteral("run.msf"), origin); };
        steps[130] = [&] { session.switchOff(DeviceSession::Output::Laser, origin); };
        steps[150] = [&] {
            // Silent for half a time-out: the request in flight goes unanswered.
            VirtualBoard::Faults faults;
            faults.silentAfter = 151;
            faults.silentForMs = 500;
            board.board().setFaults(faults);
        };
        steps[200] = [&] {
            VirtualBoard::Faults faults;
            faults.answerReadsWith.insert(QStringLiteral("0303"), QByteArrayLiteral("E0001"));
            board.board().setFaults(faults);
        };
        steps[260] = [&] { board.board().setFaults({}); };
        int received = 0;
        connect(&board.board(), &VirtualBoard::requestReceived, this, [&](const QByteArray &) {
            ++received;
            if (const auto step = steps.constFind(received); step != steps.constEnd())
                (*step)();
        });

        session.setPortState(true);
        QVERIFY(board.waitForRequests(requestsInRun + 1, 120000));
        session.setPortState(false);
        if (supervisor) {
            QVERIFY(!supervisor->isActive());
            QVERIFY(supervisor->alarms().alarms().isEmpty());
        }

        QStringList trace;
        const QList<VirtualBoard::Request> requests = board.requests().mid(0, requestsInRun);
        for (const VirtualBoard::Request &request : requests)
            trace << QString::fromLatin1(request.text + " -> " + request.reply.trimmed());
        const QString text = trace.join(QLatin1Char('\n')) + QLatin1Char('\n');

        const QString path = TestSupport::sourceDir() + storedTrace;
        if (qEnvironmentVariableIsSet("LUMATIC_UPDATE_TRACE") && !supervised) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toLatin1());
            QSKIP("the stored trace was written anew");
        }
        QFile stored(path);
        QVERIFY2(stored.open(QIODevice::ReadOnly), qPrintable(path));
        const QStringList expected = QString::fromLatin1(stored.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (int i = 0; i < qMin(expected.size(), trace.size()); ++i)
            QVERIFY2(trace.at(i) == expected.at(i), qPrintable(QStringLiteral("request %1: %2, stored %3")
                                                                   .arg(i + 1)
                                                                   .arg(trace.at(i), expected.at(i))));
        QCOMPARE(trace.size(), expected.size());
    }
};

QTEST_GUILESS_MAIN(tst_WireTrace)
#include "tst_wiretrace.moc"

// The trend history of a device session without any window, against the
// virtual board on a pseudo-terminal.
#include "recording/trendfeed.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "sessionfixture.h"
#include "testsupport.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {
constexpr int waitMs = 20000;
// The degree sign is built from its code point, so it does not depend on the encoding of this
// source. It stands alone as the unit, with no C or F after it.
const QString degree = QString(QChar(0x00B0));

struct TraceText
{
    QString name;
    QString unit;
    bool temperature;
};
} // namespace

// Each test calls start(), attaches its signal spies and only then opens the port, so no early
// signal is missed. Waiting runs the event loop, in which the session polls the board and the feed
// fills the history that the tests read.
class tst_TrendFeed : public QObject
{
    Q_OBJECT

    SessionFixture f;
    std::unique_ptr<TrendFeed> feed;

    // Needs init() to have run. The port stays closed; if the board fails to start, feed stays
    // null, so callers stop on false.
    bool start()
    {
        BoardProfile profile = BoardFixture::steadyProfile();
        profile.registers[QStringLiteral("0300")].value = 12345;          // 1234.5 mA
        profile.registers[QStringLiteral("0303")].value = 7;              // 0.7 mA
        // The cast wraps to 64302, the 16-bit two's complement of -1234; the test expects -12.34
        // back, so the register must be read as signed.
        profile.registers[QStringLiteral("0500")].value = quint16(-1234); // -12.34 °C
        profile.registers[QStringLiteral("0503")].value = 2501;           // 25.01 °C
        if (!f.startBoard(profile))
            return false;
        feed = std::make_unique<TrendFeed>(&f.make());
        return true;
    }
    // Breaks count as well, since each takes an entry in the history. False after waitMs.
    bool waitForSamples(std::size_t count)
    {
        return QTest::qWaitFor([&] { return feed->history().size() >= count; }, waitMs);
    }
    // Samples that are not breaks.
    int valueSamples() const
    {
        // The first trace is enough: a break is NaN in every trace, as outageBreaksTheTracesOnce()
        // checks.
        const TrendHistory &history = feed->history();
        int count = 0;
        for (std::size_t i = 0; i < history.size(); ++i)
            count += std::isnan(history.values(0)[i]) ? 0 : 1;
        return count;
    }

private slots:
    void init()
    {
        QVERIFY(f.init(0));
        // The history is in Celsius whatever the panel shows.
        appSettings.setTemperatureSymbol(QStringLiteral("F"));
    }
    void cleanup()
    {
        // The feed was built on the fixture's session, so it goes before the fixture is cleaned
        // up.
        feed.reset();
        f.cleanup();
    }

    void oneSamplePerPassOfEveryParameterValue()
    {
        QVERIFY(start());
        QSignalSpy traces(feed.get(), &TrendFeed::tracesChanged);
        QVERIFY(traces.isValid());
        QVERIFY(feed->history().isEmpty());
        f.session().setPortState(true);
        QVERIFY(waitForSamples(3));
        // The traces are announced once, not with each sample.
        QCOMPARE(traces.count(), 1);

        const TrendHistory &history = feed->history();
        const QList<TraceText> expected{{QStringLiteral("Frequency set-point"), QStringLiteral("Hz"), false},
                                        {QStringLiteral("Duration set-point"), QStringLiteral("us"), false},
                                        {QStringLiteral("Current set-point"), QStringLiteral("mA"), false},
                                        {QStringLiteral("Current measured"), QStringLiteral("mA"), false},
                                        {QStringLiteral("TEC temperature set-point"), degree, true},
                                        {QStringLiteral("TEC temperature measured"), degree, true}};
        // A mismatch ends the test here, which keeps the at() calls below in range.
        QCOMPARE(history.traceCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(history.traces().at(i).name, expected.at(i).name);
            QCOMPARE(history.traces().at(i).unit, expected.at(i).unit);
            QCOMPARE(history.traces().at(i).temperature, expected.at(i).temperature);
        }
        // In the order of the expected traces. The last four are the registers set in start(), the
        // first two come from the steady profile.
        const float values[] = {1000.0f, 100.0f, 1234.5f, 0.7f, -12.34f, 25.01f};
        for (std::size_t sample = 0; sample < history.size(); ++sample) {
            for (int trace = 0; trace < history.traceCount(); ++trace)
                QCOMPARE(history.values(trace)[sample], values[trace]);
            if (sample > 0)
                QVERIFY(history.times()[sample] > history.times()[sample - 1]);
        }
        QVERIFY(qAbs(history.lastTime() - QDateTime::currentMSecsSinceEpoch()) < 60000);
    }

    void outageBreaksTheTracesOnce()
    {
        QVERIFY(start());
        QSignalSpy resumed(&f.session(), &DeviceSession::deviceResumed);
        QSignalSpy timedOut(&f.session(), &DeviceSession::linkTimedOut);
        QVERIFY(resumed.isValid() && timedOut.isValid());
        f.session().setPortState(true);
        QVERIFY(waitForSamples(2));

        VirtualBoard::Faults faults;
        // Counted from the requests already made, so the silence falls after the samples awaited
        // above.
        faults.silentAfter = f.board().requests().size() + 3;
        faults.silentForMs = 2500;
        f.board().board().setFaults(faults);
        QVERIFY(resumed.wait(waitMs));
        // Several timeouts in one outage, so that the single break below shows that repeated ones
        // add no more.
        QVERIFY(timedOut.count() >= 2);
        // Counts values, not entries, because the break itself lengthens the history.
        const int before = valueSamples();
        QVERIFY(QTest::qWaitFor([&] { return valueSamples() >= before + 2; }, waitMs));

        const TrendHistory &history = feed->history();
        int breaks = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < history.size(); ++i) {
            if (std::isnan(history.values(0)[i])) {
                ++breaks;
                at = i;
                for (int trace = 1; trace < history.traceCount(); ++trace)
                    QVERIFY(std::isnan(history.values(trace)[i]));
            }
        }
        QCOMPARE(breaks, 1);
        // Two samples on either side; this also keeps the unsigned at - 1 below from wrapping.
        QVERIFY(at >= 2 && at + 2 < history.size());
        QVERIFY(history.times()[at + 1] - history.times()[at - 1] >= faults.silentForMs);
    }

    void sameModelKeepsItsHistoryAnotherStartsAfresh()
    {
        QVERIFY(start());
        QSignalSpy traces(feed.get(), &TrendFeed::tracesChanged);
        QVERIFY(traces.isValid());
        f.session().setPortState(true);
        QVERIFY(waitForSamples(2));

        // Reconnected: the same description again, the history goes on.
        f.session().setPortState(false);
        QTRY_VERIFY_WITH_TIMEOUT(feed->history().endsWithGap(), waitMs);
        // Taken once the gap is in, so it includes the break: with two samples kept is 3, and the
        // wait below is for 5.
        const std::size_t kept = feed->history().size();
        f.session().setPortState(true);
        QVERIFY(waitForSamples(kept + 2));
        QCOMPARE(traces.count(), 1);

        // Another model answers: its traces, and nothing of the first.
        BoardProfile tec;
        QString error;
        QVERIFY2(BoardProfile::fromFile(SessionFixture::profilePath(QStringLiteral("tec-300")), &tec, &error),
                 qPrintable(error));
        f.board().board().setProfile(tec);
        QVERIFY(traces.wait(waitMs));
        QCOMPARE(feed->history().traceCount(), 3);
        QCOMPARE(feed->history().traces().at(0).name, QStringLiteral("TEC temperature measured"));
        // The old history held at least five entries, so fewer than two means it was dropped; one
        // new sample may already be in.
        QVERIFY(feed->history().size() < 2);
        QVERIFY(waitForSamples(2));
        // In Fahrenheit 25 °C would read 77, far outside the tolerance, although init() set the
        // panel to F.
        QVERIFY(qAbs(feed->history().values(0)[1] - 25.0f) < 1.0f);
    }
};

QTEST_GUILESS_MAIN(tst_TrendFeed)
#include "tst_trendfeed.moc"

#include "protocol/protocol.h"
#include "config/command.h"
#include "dialogs/selectdevicedialog.h"
#include "link/comport.h"
#include "mainwindowfixture.h"
#include "testsupport.h"
#include "session/devicesession.h"
#include "session/followedrequests.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QScopedPointer>
#include <QStatusBar>
#include <QTextBlock>
#include <QtTest>

#include <sys/stat.h>

namespace {
const quint16 modelId = 0x0A1B; // LDD-1500 TEC, the virtual board's default

QString workPath(const QString &name)
{
    return QDir::currentPath() + QLatin1Char('/') + name;
}

void writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    for (const QString &line : lines)
        file.write(line.toUtf8() + '\n');
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open>")};
    const QByteArray content = file.readAll();
    QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList toStrings(const QList<QVariant> &list)
{
    QStringList strings;
    for (const QVariant &v : list)
        strings << v.toString();
    return strings;
}
} // namespace

class tst_SettingsFiles : public QObject
{
    Q_OBJECT

    MainWindowFixture f;
    // What the file chooser hands back, and what it was asked.
    QString chosen;
    int chooserCalls = 0;
    bool lastForSaving = false;
    QString lastStartDir;

    MainWindow *makeWindow()
    {
        f.make().setSettingsFileChooser([this](bool forSaving, const QString &startDir) {
            ++chooserCalls;
            lastForSaving = forSaving;
            lastStartDir = startDir;
            return chosen;
        });
        return &f.window();
    }
    DeviceSession &session() { return f.session(); }
    const device_t &device() { return f.device(); }
    const QList<ParameterController *> &controllers() { return f.controllers(); }

    // The sample description of model 1, picked as the operator would pick
    // it, with the port closed: nothing polls, and the registers keep the
    // values the test gives them.
    void loadModel()
    {
        QVERIFY(session().selectModel(QStringLiteral("LDD-1500 TEC")));
        QVERIFY(device().commands.contains(QStringLiteral("0100")));
        QCOMPARE(device().checkBoxes.size(), 2);
        QCOMPARE(session().modelId(), modelId);
    }

    // Connects with the button and waits until the board's model is known
    // and its description (if the configuration has one) loaded; then
    // stops polling, as the operator can, so that the board sees only what
    // the test sends from here on.
    void connectQuietly()
    {
        QSignalSpy identified(&session(), &DeviceSession::stateChanged);
        QVERIFY(identified.isValid());
        f.click("comPortConnectButton");
        QVERIFY(session().isPortOpen());
        QTRY_VERIFY_WITH_TIMEOUT(session().state() == DeviceSession::State::Running
                                     || session().state() == DeviceSession::State::Choosing,
                                 20000);
        if (session().isAutosendEnabled())
            f.click("consoleStartStopButton");
        QVERIFY(!session().isAutosendEnabled());
    }

    // Sends a marker read request and waits for it: everything sent before
    // it has reached the board by then. The requests the board received from
    // `from` on, without the marker.
    QStringList requestsUntilMarker(int from)
    {
        BoardFixture &board = f.board();
        const QString marker = QStringLiteral("J0100");
        const int markers = board.requestTexts().count(marker);
        session().sendDataToPort(marker);
        // Received, answered and its answer shown. The J0100 the board got
        // and the K0100 line shown may be a poll's that went before (J0100 is
        // the first register polled): the marker's answer is in once the
        // link no longer holds the marker, queued or in flight.
        if (!QTest::qWaitFor(
                [&] {
                    return board.requestTexts().count(marker) > markers && !session().isRequestPending(marker)
                        && f.consoleTexts().constLast().startsWith(QLatin1String("<- K0100"));
                },
                20000))
            return {QStringLiteral("<marker not received>")};
        QStringList texts = board.requestTexts().mid(from);
        texts.removeLast();
        return texts;
    }
    // Everything queued so far has reached the board; the board's requests
    // from now on are counted from the returned index.
    int settled()
    {
        const QStringList before = requestsUntilMarker(0);
        return before.size() + 1;
    }

    QAction *action(const char *name) { return f.child<QAction>(name); }
    // "Load settings" / "Save settings" as the operator chooses them. The
    // actions wait for an open port; where the test keeps the port closed,
    // what loading and saving do is what it looks at.
    void trigger(const char *name)
    {
        QAction *entry = action(name);
        entry->setEnabled(true);
        entry->trigger();
    }
    void load(const QString &name)
    {
        chosen = name;
        trigger("actionLoad_settings");
    }
    void save(const QString &name)
    {
        chosen = name;
        trigger("actionSave_settings");
    }

    QTextBlock lastConsoleBlock() { return f.lastConsoleBlock(); }
    static QColor blockColor(const QTextBlock &block)
    {
        return block.begin().fragment().charFormat().foreground().color();
    }
    QStringList recentMenuTexts()
    {
        QStringList texts;
        for (QAction *action : MainWindowProbe::recentFileActions(f.window())) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    }

private slots:
    void init()
    {
        QVERIFY(f.init());
        appSettings.setComCommandsDelay(20);
        chosen.clear();
        chooserCalls = 0;
        lastStartDir.clear();
    }
    void cleanup() { f.cleanup(); }

    void roundTripThroughTheBoard()
    {
        QVERIFY(f.startBoard());
        VirtualBoard &b = f.board().board();
        QVERIFY(b.setRegister(QStringLiteral("0100"), 2000));
        QVERIFY(b.setRegister(QStringLiteral("0200"), 250));
        QVERIFY(b.setRegister(QStringLiteral("0300"), 7777));
        QVERIFY(b.setRegister(QStringLiteral("0504"), quint16(-300)));

        makeWindow();
        loadModel();
        // The values the polling would have read; 0601 has not been read yet.
        for (Command *command : device().commands) {
            if (command->getCode() != QLatin1String("0601"))
                command->setRawValue(b.registerValue(command->getCode()));
        }
        f.optionBox(0)->click();

        save(workPath(QStringLiteral("preset")));
        QCOMPARE(chooserCalls, 1);
        QVERIFY(lastForSaving);
        const QString file = workPath(QStringLiteral("preset.msf"));
        const QStringList lines = readLines(file);

        QStringList codes;
        for (const QString &line : lines)
            codes << line.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(codes, (QStringList{QStringLiteral("DEVICE"), QStringLiteral("0100"), QStringLiteral("0101"), QStringLiteral("0102"), QStringLiteral("0200"), QStringLiteral("0201"), QStringLiteral("0202"), QStringLiteral("0300"), QStringLiteral("0301"),
                                     QStringLiteral("0302"), QStringLiteral("0303"), QStringLiteral("0400"), QStringLiteral("0500"), QStringLiteral("0501"), QStringLiteral("0502"), QStringLiteral("0503"), QStringLiteral("0504"), QStringLiteral("0600"),
                                     QStringLiteral("0701"), QStringLiteral("0800"), QStringLiteral("0A1A")}));
        QCOMPARE(lines.first(), QStringLiteral("DEVICE:0A1B"));
        QVERIFY(lines.contains(QStringLiteral("0100:07D0")));
        QVERIFY(lines.contains(QStringLiteral("0200:00FA")));
        QVERIFY(lines.contains(QStringLiteral("0300:1E61")));
        QVERIFY(lines.contains(QStringLiteral("0504:FED4")));
        // The options live on 0800: its value line restores them, and nothing
        // of theirs goes to the laser state word.
        QVERIFY(lines.contains(QStringLiteral("0800:%1").arg(b.registerValue(QStringLiteral("0800")), 4, 16, QLatin1Char('0')).toUpper()));
        QCOMPARE(toStrings(appSettings.getRecentOpenFiles()), QStringList{file});

        // The board drifts away from the preset; connected again, the preset
        // is loaded.
        QVERIFY(b.setRegister(QStringLiteral("0100"), 10));
        QVERIFY(b.setRegister(QStringLiteral("0200"), 1));
        QVERIFY(b.setRegister(QStringLiteral("0300"), 0));
        QVERIFY(b.setRegister(QStringLiteral("0504"), 5000));
        connectQuietly();
        QCOMPARE(session().modelId(), modelId);
        const int from = settled();
        // The status bar while the writes go out, as each is reported.
        QStringList shown;
        QLabel *progressLabel = f.child<QLabel>("writeProgressLabel");
        QProgressBar *progressBar = f.child<QProgressBar>("writeProgressBar");
        QVERIFY(progressLabel->isHidden());
        connect(session().requests(), &FollowedRequests::writeProgress, this, [&] {
            shown << QStringLiteral("%1 %2/%3 %4")
                         .arg(progressLabel->text())
                         .arg(progressBar->value())
                         .arg(progressBar->maximum())
                         .arg(!progressLabel->isHidden() && !progressBar->isHidden());
        });
        QSignalSpy finished(session().requests(), &FollowedRequests::writeSequenceFinished);
        QVERIFY(finished.isValid());
        chosen = file;
        action("actionLoad_settings")->trigger();
        QVERIFY(!lastForSaving);

        // What the operator may write of this model; the TEC switch and
        // what the board only reports are left out.
        const QStringList writable{QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0300"), QStringLiteral("0400"), QStringLiteral("0500"), QStringLiteral("0504"), QStringLiteral("0600"), QStringLiteral("0601"), QStringLiteral("0800")};
        QStringList expected;
        for (const QString &line : lines.mid(1)) {
            if (writable.contains(line.section(QLatin1Char(':'), 0, 0)))
                expected << QStringLiteral("P") + line.section(QLatin1Char(':'), 0, 0) + QLatin1Char(' ')
                                + line.section(QLatin1Char(':'), 1, 1);
        }
        QCOMPARE(expected.size(), 8);
        QVERIFY(finished.count() == 1 || finished.wait(20000));
        const QStringList sent = requestsUntilMarker(from);
        QCOMPARE(sent, expected);
        QStringList progress;
        for (int i = 0; i <= expected.size(); ++i)
            progress << QStringLiteral("Writing preset: %1 of 8 %1/8 1").arg(i);
        QCOMPARE(shown, progress);
        QVERIFY(progressLabel->isHidden() && progressBar->isHidden());
        QVERIFY(f.consoleTexts().contains(QStringLiteral("Settings file: 8 values sent, 12 lines left out.")));
        QVERIFY(sent.indexOf(QStringLiteral("P0100 07D0")) < sent.indexOf(QStringLiteral("P0200 00FA")));
        QCOMPARE(b.registerValue(QStringLiteral("0100")), quint16(2000));
        QCOMPARE(b.registerValue(QStringLiteral("0200")), quint16(250));
        QCOMPARE(b.registerValue(QStringLiteral("0300")), quint16(7777));
        QCOMPARE(b.registerValue(QStringLiteral("0504")), quint16(-300));
        const QString loaded = QStringLiteral("Load config file \"%1\" for devID: %2").arg(file).arg(modelId);
        QCOMPARE(f.consoleColorOf(loaded), QColor(Qt::yellow));
        // Loading leaves the recent list alone.
        QCOMPARE(toStrings(appSettings.getRecentOpenFiles()), QStringList{file});
    }

    void deviceCheck_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<quint16>("current");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        const QString other = QStringLiteral("This configuration file was created for another device");
        const QString none = QStringLiteral("This configuration file does not name its device");
        QTest::newRow("match") << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:01F4"), QStringLiteral("0200:0064")} << modelId
                               << QStringList{QStringLiteral("P0100 01F4"), QStringLiteral("P0200 0064")} << QString();
        QTest::newRow("lower case") << QStringList{QStringLiteral("device:0a1b"), QStringLiteral("0100:01f4")} << modelId
                                    << QStringList{QStringLiteral("P0100 01F4")} << QString();
        QTest::newRow("written on Windows") << QStringList{QStringLiteral("DEVICE:0A1B\r"), QStringLiteral("0100:01F4\r")} << modelId
                                            << QStringList{QStringLiteral("P0100 01F4")} << QString();
        QTest::newRow("skipped lines, doubled colon")
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:"), QStringLiteral("0300:0001:2"), QString(), QStringLiteral("0200::0064")} << modelId
            << QStringList{QStringLiteral("P0200 0064")} << QString();
        QTest::newRow("lines before the device line wait for the check")
            << QStringList{QStringLiteral("0300:0064"), QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:01F4")} << modelId
            << QStringList{QStringLiteral("P0300 0064"), QStringLiteral("P0100 01F4")} << QString();
        QTest::newRow("mismatch") << QStringList{QStringLiteral("DEVICE:0B02"), QStringLiteral("0100:01F4")} << modelId << QStringList{} << other;
        QTest::newRow("mismatch after values")
            << QStringList{QStringLiteral("0300:0064"), QStringLiteral("0100:01F4"), QStringLiteral("DEVICE:0B02")} << modelId << QStringList{} << other;
        QTest::newRow("second device line differs")
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:01F4"), QStringLiteral("DEVICE:0B02"), QStringLiteral("0200:0064")} << modelId << QStringList{} << other;
        QTest::newRow("no model known") << QStringList{QStringLiteral("DEVICE:0000"), QStringLiteral("0100:01F4")} << quint16(0) << QStringList{} << other;
        QTest::newRow("missing device line") << QStringList{QStringLiteral("0100:01F4"), QStringLiteral("0200:0064")} << modelId << QStringList{} << none;
        QTest::newRow("empty file") << QStringList{} << modelId << QStringList{} << none;
    }
    void deviceCheck()
    {
        QFETCH(QStringList, lines);
        QFETCH(quint16, current);
        QFETCH(QStringList, sent);
        QFETCH(QString, refusal);
        // The sample model, polled or not; a board that does not tell its
        // model leaves none known.
        QVERIFY(f.startBoard());
        BoardFixture &board = f.board();
        BoardProfile profile = board.board().profile();
        profile.anonymous = current == 0;
        board.board().setProfile(profile);
        makeWindow();
        connectQuietly();
        if (current == 0)
            f.window().findChild<SelectDeviceDialog *>()->reject();
        QCOMPARE(session().modelId(), current);
        const QString file = workPath(QStringLiteral("hand-made.msf"));
        writeLines(file, lines);
        chosen = file;
        // Queued once the preset's run has ended: when it has reached the
        // board, so has every write before it.
        const QString marker = QStringLiteral("P0400 2EE0");
        QSignalSpy finished(session().requests(), &FollowedRequests::writeSequenceFinished);
        QVERIFY(finished.isValid());

        for (bool autosend : {true, false}) {
            if (session().isAutosendEnabled() != autosend)
                f.click("consoleStartStopButton");
            QCOMPARE(session().isAutosendEnabled(), autosend);
            const int from = board.requests().size();
            const QString loaded = QStringLiteral("Load config file \"%1\" for devID: %2").arg(file).arg(current);
            const int loadedBefore = f.consoleCount(loaded);
            const int refusedBefore = refusal.isEmpty() ? 0 : f.consoleCount(refusal);
            finished.clear();
            auto box = TestSupport::answerNextBoxWith(QMessageBox::Ok);
            action("actionLoad_settings")->trigger();
            QCOMPARE(session().isAutosendEnabled(), autosend);
            if (refusal.isEmpty()) {
                QVERIFY(!box->seen);
                box->stop();
                QCOMPARE(f.consoleCount(loaded), loadedBefore + 1);
                QCOMPARE(f.consoleColorOf(loaded), QColor(Qt::yellow));
            } else {
                QVERIFY(box->seen);
                QCOMPARE(box->title, QStringLiteral("Config file wasn't loaded"));
                QCOMPARE(box->text, refusal);
                QCOMPARE(box->icon, QMessageBox::Warning);
                // Polling goes on while the box is open: count, not the last line.
                QCOMPARE(f.consoleCount(refusal), refusedBefore + 1);
                QCOMPARE(f.consoleColorOf(refusal), QColor(Qt::red));
                QCOMPARE(session().lastError(), refusal);
            }
            if (!sent.isEmpty())
                QVERIFY(finished.count() == 1 || finished.wait(20000));
            session().sendDataToPort(marker);
            QVERIFY(QTest::qWaitFor([&] { return board.requestTexts().mid(from).contains(marker); }, 20000));
            QStringList writes = board.requestTexts().mid(from).filter(QRegularExpression(QStringLiteral("^P")));
            writes.removeAll(marker);
            QCOMPARE(writes, sent);
        }
    }

    // The whole file is checked first: a bad line anywhere sends nothing,
    // and the operator is told which line of which file, in the console and
    // in a box.
    void refusedFileSendsNothing_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("reason");
        QTest::newRow("value that is text") << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:01F4"), QStringLiteral("0200:hello world")}
                                            << "line 3 \"0200:hello world\": the value is not four hexadecimal digits";
        QTest::newRow("code that is no register") << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:01F4"), QStringLiteral("ZZZZ:0001")}
                                                  << "line 3 \"ZZZZ:0001\": the register code is not four "
                                                     "hexadecimal digits";
        QTest::newRow("a request hidden in a value")
            << QStringList{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:01F4\rP0700 0008")}
            << "line 2 \"0100:01F4\\rP0700 0008\": the value is not four hexadecimal digits";
    }
    void refusedFileSendsNothing()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, reason);
        QVERIFY(f.startBoard());
        makeWindow();
        connectQuietly();
        const QString file = workPath(QStringLiteral("bad.msf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        out.close();
        const int from = settled();
        auto box = TestSupport::answerNextBoxWith(QMessageBox::Ok);
        load(file);
        const QString text =
            QStringLiteral("Settings file \"%1\" is refused: %2; nothing was sent.").arg(file, reason);
        QVERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Settings file wasn't loaded"));
        QCOMPARE(box->text, text);
        QCOMPARE(lastConsoleBlock().text(), text);
        QCOMPARE(blockColor(lastConsoleBlock()), QColor(Qt::red));
        QCOMPARE(requestsUntilMarker(from), QStringList());
        QCOMPARE(f.board().board().registerValue(laserStateCode) & 0x2, 0);
    }

    void missingFileLeavesTheRecentList()
    {
        const QString kept = workPath(QStringLiteral("kept.msf"));
        const QString gone = workPath(QStringLiteral("gone.msf"));
        writeLines(kept, {QStringLiteral("DEVICE:0A1B")});
        writeLines(gone, {QStringLiteral("DEVICE:0A1B")});
        appSettings.setRecentOpenFiles({gone, kept});
        QVERIFY(f.startBoard());
        makeWindow();
        QCOMPARE(recentMenuTexts(), (QStringList{gone, kept}));
        QVERIFY(QFile::remove(gone));
        // The entries can be chosen while the port is open.
        connectQuietly();
        settled();

        // Through its own menu entry, which the rebuild takes away.
        auto box = TestSupport::answerNextBoxWith(QMessageBox::Ok);
        MainWindowProbe::recentFileActions(f.window()).at(1)->trigger();
        const QString text = QStringLiteral("Settings file \"%1\" is not exist.").arg(gone);
        QVERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Settings file wasn't loaded"));
        QCOMPARE(box->text, text);
        QCOMPARE(lastConsoleBlock().text(), text);
        QCOMPARE(blockColor(lastConsoleBlock()), QColor(Qt::red));
        QCOMPARE(toStrings(appSettings.getRecentOpenFiles()), QStringList{kept});
        QCOMPARE(recentMenuTexts(), QStringList{kept});
        // The released entries go on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(f.child<QMenu>("menuFile")->actions().last()->text(), kept);
    }

    void savedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("appended") << "preset" << "preset.msf";
        QTest::newRow("kept") << "preset.msf" << "preset.msf";
        QTest::newRow("upper-case extension is not ours") << "preset.MSF" << "preset.MSF.msf";
        QTest::newRow("sub-folder") << "sub/set" << "sub/set.msf";
    }
    void savedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QVERIFY(QDir().mkpath(workPath(QStringLiteral("sub"))));
        makeWindow();
        loadModel();
        save(workPath(name));
        QVERIFY(QFile::exists(workPath(file)));
        QCOMPARE(readLines(workPath(file)).first(), QStringLiteral("DEVICE:0A1B"));
        QCOMPARE(toStrings(appSettings.getRecentOpenFiles()), QStringList{workPath(file)});
        QCOMPARE(appSettings.getLastSaveDirectory(), QFileInfo(workPath(file)).absolutePath());
        QVERIFY(QFile::remove(workPath(file)));
    }

    void saveReplacesTheWholeFile()
    {
        const QString file = workPath(QStringLiteral("preset.msf"));
        QStringList old;
        for (int i = 0; i < 100; ++i)
            old << QStringLiteral("0%1:FFFF").arg(i, 3, 10, QLatin1Char('0'));
        writeLines(file, old);
        makeWindow();
        loadModel();
        for (Command *command : device().commands)
            command->setRawValue(0);
        QVERIFY(session().isAutosendEnabled());
        save(file);
        const QStringList lines = readLines(file);
        QCOMPARE(lines.size(), 22);
        QCOMPARE(lines.first(), QStringLiteral("DEVICE:0A1B"));
        QVERIFY(!lines.contains(QStringLiteral("0099:FFFF")));
        QVERIFY(session().isAutosendEnabled());
        // Nothing of the temporary file is left beside it.
        QCOMPARE(QDir().entryList({QStringLiteral("preset*")}, QDir::Files), QStringList{QStringLiteral("preset.msf")});
    }

    void saveFailureIsReported()
    {
        makeWindow();
        loadModel();
        const QString file = workPath(QStringLiteral("no-such-folder/preset.msf"));
        session().comSetDataTransfer(false);
        save(file);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(blockColor(lastConsoleBlock()), QColor(Qt::red));
        QVERIFY(!f.window().statusBar()->currentMessage().isEmpty());
        QVERIFY(!session().isAutosendEnabled());
        // It entered the list and left it at the rebuild, not being there.
        QVERIFY(appSettings.getRecentOpenFiles().isEmpty());
        QVERIFY(recentMenuTexts().isEmpty());
    }

    // Saving over a preset on a full disk: the old preset stays whole, and the
    // console names the file and the system's reason (Qt 5 would have put a
    // cut file in its place).
    void saveOnAFullDiskKeepsTheOldPreset()
    {
        const QString file = workPath(QStringLiteral("good.msf"));
        const QStringList old{QStringLiteral("DEVICE:0A1B"), QStringLiteral("0100:03E8")};
        writeLines(file, old);
        makeWindow();
        loadModel();
        {
            // Less than the first line ("DEVICE:0A1B").
            TestSupport::FileSizeLimit full(4);
            QVERIFY(full.isActive());
            save(file);
        }
        QCOMPARE(readLines(file), old);
        QVERIFY2(f.consoleErrors().contains(QStringLiteral("Cannot write %1: %2").arg(file, qt_error_string(EFBIG))),
                 qPrintable(f.consoleErrors().join(QLatin1Char('\n'))));
        QCOMPARE(QDir().entryList({QStringLiteral("good*")}, QDir::Files), QStringList{QStringLiteral("good.msf")});
    }

    // File -> Load settings on a FIFO: refused at once (opening it would wait
    // for a writer and freeze the window), nothing sent.
    void fifoIsRefusedAtOnce()
    {
        const QString file = workPath(QStringLiteral("p.msf"));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        makeWindow();
        loadModel();
        load(file);
        const QString refusal = QStringLiteral("Settings file \"%1\" can't be read: Not a regular file (a FIFO)").arg(file);
        QVERIFY2(f.consoleErrors().contains(refusal), qPrintable(f.consoleErrors().join(QLatin1Char('\n'))));
        QFile::remove(file);
    }

    void chooserStartsInTheLastFolder()
    {
        makeWindow();
        loadModel();
        // Nothing stored: the home folder.
        save(QString());
        QCOMPARE(chooserCalls, 1);
        QCOMPARE(lastStartDir, QDir::homePath());
        QVERIFY(appSettings.getRecentOpenFiles().isEmpty());

        QVERIFY(QDir().mkpath(workPath(QStringLiteral("presets"))));
        save(workPath(QStringLiteral("presets/a")));
        save(QString());
        QCOMPARE(lastStartDir, workPath(QStringLiteral("presets")));

        // A stored folder that has gone: the home folder again.
        QVERIFY(QDir(workPath(QStringLiteral("presets"))).removeRecursively());
        load(QString());
        QCOMPARE(lastStartDir, QDir::homePath());
    }

    void saveWithoutDescriptionAsksNothing()
    {
        makeWindow();
        save(workPath(QStringLiteral("unsaved")));
        QCOMPARE(chooserCalls, 0);
        QVERIFY(!QFile::exists(workPath(QStringLiteral("unsaved.msf"))));
    }

    void recentFiles()
    {
        makeWindow();
        loadModel();
        QStringList files;
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            save(workPath(QLatin1String(name)));
            files.prepend(workPath(QLatin1String(name) + QStringLiteral(".msf")));
        }
        QCOMPARE(toStrings(appSettings.getRecentOpenFiles()), files);
        QCOMPARE(recentMenuTexts(), files);

        // Saved again: once, in front.
        save(workPath(QStringLiteral("c.msf")));
        files.removeAll(workPath(QStringLiteral("c.msf")));
        files.prepend(workPath(QStringLiteral("c.msf")));
        QCOMPARE(toStrings(appSettings.getRecentOpenFiles()), files);

        // A sixth file pushes out the oldest.
        save(workPath(QStringLiteral("f")));
        files.prepend(workPath(QStringLiteral("f.msf")));
        files.removeLast();
        QCOMPARE(toStrings(appSettings.getRecentOpenFiles()), files);
        QCOMPARE(recentMenuTexts(), files);

        // A deleted file goes at the next rebuild (the next start), from menu
        // and list alike.
        QVERIFY(QFile::remove(files.at(2)));
        files.removeAt(2);
        makeWindow();
        QCOMPARE(recentMenuTexts(), files);
        QCOMPARE(toStrings(appSettings.getRecentOpenFiles()), files);
    }

    void recentEntriesFollowTheLink()
    {
        QVERIFY(f.startBoard());
        makeWindow();
        loadModel();
        save(workPath(QStringLiteral("a")));
        save(workPath(QStringLiteral("b")));
        for (QAction *action : MainWindowProbe::recentFileActions(f.window())) {
            if (!action->isSeparator())
                QVERIFY(!action->isEnabled());
        }
        // The board answers: rebuilt now, the entries can be chosen.
        connectQuietly();
        QTRY_VERIFY_WITH_TIMEOUT(session().isLinkActive(), 20000);
        save(workPath(QStringLiteral("b")));
        QCOMPARE(recentMenuTexts().size(), 2);
        for (QAction *action : MainWindowProbe::recentFileActions(f.window()))
            QVERIFY(action->isEnabled());
        // One separator below the fixed entries, however often it is rebuilt.
        save(workPath(QStringLiteral("b")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QAction *> menu = f.child<QMenu>("menuFile")->actions();
        int separators = 0;
        for (QAction *action : menu)
            separators += action->isSeparator() ? 1 : 0;
        // The form's own and the rebuild's, with "Record to CSV…", "Run
        // recipe…" and "Recent recipes" between.
        QCOMPARE(separators, 2);
        QCOMPARE(menu.size(), 4 + 2 + 1 + 2 + 2);
    }
};

QTEST_MAIN(tst_SettingsFiles)
#include "tst_settingsfiles.moc"

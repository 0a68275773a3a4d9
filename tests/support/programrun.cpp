/*
 * Runs the panel program and one or more virtual boards as child processes under one folder, and
 * reads back what they did from trace files, logs and captured output. The constructor prepares
 * the folders and the settings that point the panel at the unnamed board's link. Start a board
 * before the panel: startBoard returns only once the link exists. Traces and logs are read afresh
 * at every call, so two calls can differ while the programs run. Failed starts return false and
 * leave their message in error.
 */
#include "programrun.h"

#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QPair>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

namespace {
constexpr int startWaitMs = 30000;
// endProcess may wait this long twice, once after the polite request and once after the kill.
constexpr int stopWaitMs = 10000;
// Covers a lab client's whole run, with all its steps.
constexpr int clientWaitMs = 240000;

// A file that is missing or cannot be opened reads as empty, so a trace not yet written looks like
// one without entries.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A trace of the board: one "<monotonic seconds> <text>" per line.
QList<QPair<double, QString>> traceLines(const QString &file)
{
    QList<QPair<double, QString>> entries;
    const QList<QByteArray> lines = readAll(file).split('\n');
    for (const QByteArray &line : lines) {
        const int blank = line.indexOf(' ');
        // Only the first blank separates: "12.5 read 7" gives 12.5 and "read 7". Empty lines, such
        // as the piece after the last newline, are dropped.
        if (blank > 0)
            entries.append({line.left(blank).toDouble(), QString::fromLatin1(line.mid(blank + 1))});
    }
    return entries;
}

QStringList traceTexts(const QString &file)
{
    QStringList texts;
    for (const auto &entry : traceLines(file))
        texts << entry.second;
    return texts;
}

// Keeps the same lines as traceTexts, so for an unchanged file stamp i belongs to text i.
QList<double> traceStamps(const QString &file)
{
    QList<double> stamps;
    for (const auto &entry : traceLines(file))
        stamps << entry.first;
    return stamps;
}

// Asks the process to end first, so that it can shut down in order, and kills it only when it does
// not. Calling it again on an ended process does nothing, which lets a test stop things before the
// destructor does.
void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(stopWaitMs)) {
        process.kill();
        process.waitForFinished(stopWaitMs);
    }
}
} // namespace

ProgramRun::ProgramRun()
{
    for (const char *sub : {"work", "config", "home", "runtime"})
        QDir().mkpath(path(QLatin1String(sub)));
    // The XDG rules want the runtime folder to be open to its owner alone, and Qt checks this.
    QFile::setPermissions(path(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                              | QFileDevice::ExeOwner);
    writeSampleConfig(TestSupport::SampleSafety::Removed);
    setSetting(QStringLiteral("userSettings/comPort/port"), boardLink());
    setSetting(QStringLiteral("userSettings/comPort/autoConnect"), true);
}

bool ProgramRun::writeSampleConfig(TestSupport::SampleSafety safety)
{
    return TestSupport::writeSampleConfig(path(QStringLiteral("work/DDBconfig.xml")), safety);
}

// The panel goes first, so that it does not see its board vanish while it is still running.
ProgramRun::~ProgramRun()
{
    stopPanel();
    stopBoard();
    for (auto &named : namedBoards)
        endProcess(*named.second);
}

bool ProgramRun::startBoard(const QStringList &arguments)
{
    return startBoardProcess(boardProcess, boardLink(), path(QStringLiteral("trace.txt")),
                             path(QStringLiteral("reply-trace.txt")), arguments);
}

bool ProgramRun::startBoard(const QString &name, const QStringList &arguments)
{
    // Looking the name up creates an empty entry for a new one. A board already running under the
    // name is ended first, because the new one uses the same link and trace files. The old
    // QProcess is then destroyed, so a reference taken from board(name) earlier must not be used
    // any more.
    std::unique_ptr<QProcess> &process = namedBoards[name];
    if (process)
        endProcess(*process);
    process = std::make_unique<QProcess>();
    return startBoardProcess(*process, boardLink(name), path(QStringLiteral("trace-%1.txt").arg(name)),
                             path(QStringLiteral("reply-trace-%1.txt").arg(name)), arguments);
}

// An unknown name is ignored. The entry stays in the map, so board(name) still returns the ended
// process.
void ProgramRun::stopBoard(const QString &name)
{
    const auto found = namedBoards.find(name);
    if (found != namedBoards.end())
        endProcess(*found->second);
}

QProcess &ProgramRun::board(const QString &name)
{
    std::unique_ptr<QProcess> &process = namedBoards[name];
    // An unknown name gets a process that was never started, so the returned reference is valid
    // either way.
    if (!process)
        process = std::make_unique<QProcess>();
    return *process;
}

QStringList ProgramRun::traceRequests(const QString &name) const
{
    return traceTexts(path(QStringLiteral("trace-%1.txt").arg(name)));
}

bool ProgramRun::startBoardProcess(QProcess &process, const QString &link, const QString &trace,
                                   const QString &replyTrace, const QStringList &arguments)
{
    process.setWorkingDirectory(dir.path());
    process.start(TestSupport::builtProgram(QStringLiteral("virtual-board")),
                  QStringList{QStringLiteral("--link"), link, QStringLiteral("--trace"), trace,
                              QStringLiteral("--reply-trace"), replyTrace, QStringLiteral("--profiles-dir"),
                              TestSupport::sourceDir() + QStringLiteral("/profiles")}
                      + arguments);
    if (!process.waitForStarted(startWaitMs)) {
        error = QStringLiteral("virtual-board did not start: ") + process.errorString();
        return false;
    }
    // A started process is not enough: the link appears a little later, and a panel opening it too
    // soon would find nothing.
    return waitForBoardLine(process);
}

bool ProgramRun::waitForBoardLine(QProcess &process)
{
    // The first line is the pseudo-terminal; the link exists by then.
    const QDeadlineTimer deadline(startWaitMs);
    // One deadline covers the whole loop, so output arriving in pieces does not restart the clock.
    // The wait is at least 1 ms, as a negative one would have no limit.
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()
            || !process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            // The wait can fail because the process ended, although its last output completed a
            // line; that line still counts.
            if (process.canReadLine())
                break;
            error = QStringLiteral("virtual-board printed no pseudo-terminal: ") + diagnostics();
            return false;
        }
    }
    const QByteArray line = process.readLine().trimmed();
    if (!line.startsWith("/dev/")) {
        error = QStringLiteral("virtual-board printed ") + QString::fromLocal8Bit(line);
        return false;
    }
    return true;
}

void ProgramRun::stopBoard()
{
    endProcess(boardProcess);
}

void ProgramRun::setSetting(const QString &key, const QVariant &value)
{
    QSettings store(path(QStringLiteral("config/OstrelElectronics/Lumatic.conf")), QSettings::IniFormat);
    store.setValue(key, value);
    // The panel is another process and sees only what is on disk, so the value is written out
    // before a start can follow.
    store.sync();
}

bool ProgramRun::startPanel(const QStringList &arguments)
{
    // Starts from the test's own environment and redirects only the home, settings and runtime
    // folders, so the panel works with the files under this folder and not with the user's own.
    // XDG_CONFIG_HOME must stay the folder setSetting writes to. The offscreen platform needs no
    // display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    panelProcess.setProcessEnvironment(environment);
    panelProcess.setWorkingDirectory(workDir());
    const QString program = TestSupport::builtProgram(QStringLiteral("lumatic"));
    if (panelLauncher.isEmpty())
        panelProcess.start(program, arguments);
    else
        panelProcess.start(panelLauncher.first(), panelLauncher.mid(1) + QStringList{program} + arguments);
    panelStarted = true;
    if (!panelProcess.waitForStarted(startWaitMs)) {
        error = QStringLiteral("lumatic did not start: ") + panelProcess.errorString();
        return false;
    }
    return true;
}

void ProgramRun::stopPanel()
{
    // The channels are drained after the end, so the last words of the panel are kept before a
    // restart reuses the process.
    endProcess(panelProcess);
    panelOutput();
    panelErrors();
}

// Returns everything gathered so far, over restarts too, not just what is new since the last call.
QByteArray ProgramRun::panelOutput()
{
    // A process never started has no channels to read.
    if (panelStarted)
        panelStdout += panelProcess.readAllStandardOutput();
    return panelStdout;
}

QByteArray ProgramRun::panelErrors()
{
    if (panelStarted)
        panelStderr += panelProcess.readAllStandardError();
    return panelStderr;
}

QStringList ProgramRun::traceRequests() const
{
    return traceTexts(path(QStringLiteral("trace.txt")));
}

QList<double> ProgramRun::traceTimes() const
{
    return traceStamps(path(QStringLiteral("trace.txt")));
}

QStringList ProgramRun::traceReplies() const
{
    return traceTexts(path(QStringLiteral("reply-trace.txt")));
}

QList<double> ProgramRun::replyTimes() const
{
    return traceStamps(path(QStringLiteral("reply-trace.txt")));
}

QStringList ProgramRun::overlappingRequests() const
{
    // The board answers every request in order, so reply i belongs to
    // request i.
    const QStringList requests = traceRequests();
    // Read after the requests: as long as the trace only grows, this list is at least as long and
    // at(i) stays in range.
    const QList<double> received = traceTimes();
    const QList<double> answered = replyTimes();
    QStringList overlapping;
    // Request i is held against the reply to request i - 1. With requests at 1.0 and 2.0 and the
    // first reply at 2.5, request 1 is listed, since 2.0 < 2.5; equal times are not. A request
    // whose predecessor has no reply yet is not judged.
    for (int i = 1; i < requests.size() && i - 1 < answered.size(); ++i) {
        if (received.at(i) < answered.at(i - 1))
            overlapping << QStringLiteral("%1 (request %2) before the reply to %3")
                               .arg(requests.at(i))
                               .arg(i)
                               .arg(requests.at(i - 1));
    }
    return overlapping;
}

QString ProgramRun::labClientMissing()
{
    QProcess probe;
    probe.start(QStringLiteral(LUMATIC_PYTHON), {QStringLiteral("-c"), QStringLiteral("import pyvisa, pyvisa_py")});
    if (probe.waitForFinished(startWaitMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return QString();
    return QStringLiteral("PyVISA with its Python backend is missing: run scripts/setup (python3-pyvisa, "
                          "python3-pyvisa-py)");
}

// The parameter error hides the member of that name, so messages reach only the caller. Both
// pointers must be valid. results is written only after the client ended well, but it is also
// filled when the number of results then turns out wrong.
bool ProgramRun::runLabClient(const QJsonArray &steps, QJsonArray *results, QString *error)
{
    // One that closed its connection still holds a place until the program
    // has read the close, and on a busy machine a new client could find all
    // places taken.
    const auto count = [this](const char *pattern) {
        return logTexts().filter(QRegularExpression(QLatin1String(pattern))).size();
    };
    // Counts over the whole log: two connected and one disconnected means one client still holds
    // its place. Before the first client both counts are 0 and the wait ends at once.
    if (!QTest::qWaitFor([&count] { return count("^Command client \\S+ disconnected$")
                                           == count("^Command client \\S+ connected$"); },
                         startWaitMs)) {
        *error = QStringLiteral("the clients before have not gone:\n") + diagnostics();
        return false;
    }
    const QString stepsFile = path(QStringLiteral("steps.json"));
    QFile file(stepsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(steps).toJson()) < 0) {
        *error = QStringLiteral("cannot write the client's steps");
        return false;
    }
    // Closing flushes the buffered steps; otherwise the client could read an incomplete file.
    file.close();
    QProcess client;
    client.start(QStringLiteral(LUMATIC_PYTHON),
                 {TestSupport::sourceDir() + QStringLiteral("/tests/system/scpiclient.py"),
                  QString::number(commandServerPort()), stepsFile});
    // Blocking is fine here, since the panel that answers the client runs in its own process.
    if (!client.waitForFinished(clientWaitMs) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        client.kill();
        client.waitForFinished();
        // The test log cuts long messages: the exception's own line (the
        // last) first, the whole trace as a warning.
        const QString trace = QString::fromLocal8Bit(client.readAllStandardError()).trimmed();
        qWarning().noquote() << trace;
        *error = QStringLiteral("the lab client failed: ") + trace.section(QLatin1Char('\n'), -1) + QLatin1Char('\n')
                 + diagnostics();
        return false;
    }
    *results = QJsonDocument::fromJson(client.readAllStandardOutput()).array();
    // Output that is no JSON array parses as an empty one, and is caught here whenever there were
    // steps.
    if (results->size() != steps.size()) {
        *error = QStringLiteral("the lab client gave %1 results for %2 steps").arg(results->size()).arg(steps.size());
        return false;
    }
    return true;
}

// Takes the first matching log entry and returns the digits after the colon, or 0 when the panel
// has logged no such line. The pattern is anchored at the start, so it needs the texts without
// their time stamps.
quint16 ProgramRun::commandServerPort() const
{
    static const QRegularExpression listening(QStringLiteral("^Command server listening on 127\\.0\\.0\\.1:(\\d+)$"));
    for (const QString &text : logTexts()) {
        const QRegularExpressionMatch match = listening.match(text);
        if (match.hasMatch())
            return static_cast<quint16>(match.captured(1).toUInt());
    }
    return 0;
}

QString ProgramRun::logFile() const
{
    const QDir logs(path(QStringLiteral("work/logs")));
    // entryList sorts by name, so with several logs the first by name is used.
    const QStringList files = logs.entryList({QStringLiteral("*.log")}, QDir::Files);
    return files.isEmpty() ? QString() : logs.filePath(files.constFirst());
}

QByteArray ProgramRun::logBytes() const
{
    const QString file = logFile();
    return file.isEmpty() ? QByteArray() : readAll(file);
}

QStringList ProgramRun::logEntries() const
{
    // An empty or missing log still splits into one empty piece, so there is something for
    // removeLast to take. A bare line feed does not split an entry.
    QStringList entries = QString::fromLocal8Bit(logBytes()).split(QStringLiteral("\r\n"));
    entries.removeLast(); // after the last CR LF: empty, or an entry still being written
    return entries;
}

QStringList ProgramRun::logTexts() const
{
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList texts = logEntries();
    // Only a stamp at the very start is removed. No entry is dropped, so positions match those in
    // logEntries.
    for (QString &text : texts)
        text.remove(stamp);
    return texts;
}

// The whole entry must equal text, stamp aside; -1 means none. Passing the last result plus 1 as
// from finds the next occurrence.
int ProgramRun::indexOfLogText(const QString &text, int from) const
{
    return logTexts().indexOf(text, from);
}

// Reading empties the processes' channels, so the text is added to members and a later call still
// shows all of it.
QString ProgramRun::diagnostics()
{
    // A process never started has no channels to read.
    if (boardProcess.isOpen())
        boardOutput += boardProcess.readAllStandardError();
    for (auto &named : namedBoards) {
        if (named.second->isOpen())
            boardOutput += named.second->readAllStandardError();
    }
    panelOutput();
    panelErrors();
    const QStringList requests = traceRequests();
    const QStringList log = logTexts();
    // The arg call with several strings fills all places in one pass, so a "%1" inside the
    // programs' output is left alone. Of 50 requests, mid(20) keeps the last 30; shorter lists are
    // shown whole.
    return QStringLiteral("\n--- board:\n%1\n--- panel:\n%2\n--- last requests:\n%3\n--- last log entries:\n%4")
        .arg(QString::fromLocal8Bit(boardOutput), QString::fromLocal8Bit(panelStdout + panelStderr),
             requests.mid(qMax(0, requests.size() - 30)).join(QLatin1Char('\n')),
             log.mid(qMax(0, log.size() - 30)).join(QLatin1Char('\n')));
}

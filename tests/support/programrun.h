#pragma once

#include "testsupport.h"

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

// The built executables as separate processes, judged from outside: the
// virtual board's request trace and the panel's console log file.
//
//     ProgramRun run;                              // a fresh temporary folder
//     QVERIFY2(run.startBoard({"--model", "tec-300"}), qPrintable(run.errorString()));
//     QVERIFY2(run.startPanel(), qPrintable(run.errorString()));
//     QTRY_VERIFY_WITH_TIMEOUT(run.traceRequests().contains("J0702"), 30000);
//
// Layout of the folder: work/ is the panel's working directory (the sample
// DDBconfig.xml without its <Safety> elements unless a test writes it again
// with them, logs/), config/ its settings store (XDG_CONFIG_HOME), home/
// its HOME, runtime/ its XDG_RUNTIME_DIR, tty the link to the board's
// pseudo-terminal, trace.txt the board's trace. Both processes are stopped
// when the object goes.
class ProgramRun
{
public:
    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    QString errorString() const { return error; }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString workDir() const { return path(QStringLiteral("work")); }
    QString boardLink() const { return path(QStringLiteral("tty")); }
    // work/DDBconfig.xml written again from the sample, before the panel starts.
    bool writeSampleConfig(TestSupport::SampleSafety safety);

    // virtual-board with the link and the trace, plus the arguments given;
    // returns once it has printed its pseudo-terminal.
    bool startBoard(const QStringList &arguments = {});
    void stopBoard();
    QProcess &board() { return boardProcess; }

    // More boards, each by a name of its own: its link tty-NAME, its traces
    // trace-NAME.txt and reply-trace-NAME.txt. Started again under the same
    // name, a board is back on the same link (a board that went away and
    // came back), its traces begun anew.
    bool startBoard(const QString &name, const QStringList &arguments);
    void stopBoard(const QString &name);
    QProcess &board(const QString &name);
    QString boardLink(const QString &name) const { return path(QStringLiteral("tty-") + name); }
    QStringList traceRequests(const QString &name) const;

    // A value in the panel's settings store (written before it starts). The
    // port (the board's link) and auto-connect are set by the constructor.
    void setSetting(const QString &key, const QVariant &value);
    // lumatic in work/, offscreen, with the store above. Its standard
    // output and error are kept apart (panelOutput(), panelErrors()).
    bool startPanel(const QStringList &arguments = {});
    // A program that runs lumatic for the next startPanel(), e.g. valgrind
    // and its options; lumatic's path and arguments follow them.
    void setPanelLauncher(const QStringList &launcher) { panelLauncher = launcher; }
    QByteArray panelOutput();
    QByteArray panelErrors();
    // Ends the panel (it saves nothing at exit that the tests look at).
    void stopPanel();
    QProcess &panel() { return panelProcess; }

    // Requests in the order the board received them, and the board's
    // monotonic receive times in seconds.
    QStringList traceRequests() const;
    QList<double> traceTimes() const;
    // Replies in the order the board sent them, and when their last byte
    // went out (same clock as traceTimes()).
    QStringList traceReplies() const;
    QList<double> replyTimes() const;
    // Requests that reached the board before the previous one was answered.
    QStringList overlappingRequests() const;
    // The port of the panel's command server as its log names it ("Command
    // server listening on 127.0.0.1:PORT", the panel started with
    // --scpi-port 0); 0 before that line.
    quint16 commandServerPort() const;

    // The lab client (tests/system/scpiclient.py, PyVISA) with these steps
    // against the panel's command server, once every client before has gone
    // as the panel saw it; the results, one per step. False with the reason
    // when it fails.
    bool runLabClient(const QJsonArray &steps, QJsonArray *results, QString *error);
    // Whether the lab client can run here: empty when PyVISA and its Python
    // backend are installed, else what is missing.
    static QString labClientMissing();

    // The console log file: its path (empty while there is none), its raw
    // bytes, and its entries split at CR LF, each still with its time stamp
    // "[dd.MM.yyyy HH:mm:ss] "; logTexts() has them without it.
    QString logFile() const;
    QByteArray logBytes() const;
    QStringList logEntries() const;
    QStringList logTexts() const;
    // Index of the first log text equal to text at or after from; -1 if none.
    int indexOfLogText(const QString &text, int from = 0) const;

    // What the processes printed, for failure messages.
    QString diagnostics();

private:
    bool startBoardProcess(QProcess &process, const QString &link, const QString &trace, const QString &replyTrace,
                           const QStringList &arguments);
    bool waitForBoardLine(QProcess &process);

    QTemporaryDir dir;
    QProcess boardProcess;
    std::map<QString, std::unique_ptr<QProcess>> namedBoards;
    QProcess panelProcess;
    QStringList panelLauncher;
    QString error;
    QByteArray boardOutput;
    QByteArray panelStdout;
    QByteArray panelStderr;
    bool panelStarted = false;
};

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// scripts/setup against stand-ins for dpkg-query, apt-get, sudo and id on
// the PATH, in a copy of the scripts folder: what it asks apt-get to
// install, as whom, and that every way it fails says so.
namespace {

// Milliseconds the script may take before run() gives up on it.
constexpr int runWait = 30000;

// A short write counts as a failure too. The helper also writes the plain state files, for which
// the execute permission has no use.
bool writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A missing file reads as an empty list. A command that was not called leaves no log, and the
// tests rely on that to see that nothing was asked.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A package database of its own: state/db has one "<status> <package>" line
// per package dpkg knows; apt-get adds what it installs, or fails when told.
const QByteArray dpkgQuery = R"(#!/bin/sh
shift 2
status=0
for p in "$@"; do
    line=$(awk -v p="$p" '$2 == p' "$STATE/db")
    if [ -n "$line" ]; then echo "$line"; else echo "dpkg-query: no packages found matching $p" >&2; status=1; fi
done
exit $status
)";
const QByteArray aptGet = R"(#!/bin/sh
echo "uid=$(id -u) $*" >>"$STATE/apt.log"
for word in "$@"; do
    case "$word" in update|install) [ -e "$STATE/fail-$word" ] && { echo "E: apt-get $word fails" >&2; exit 100; } ;; esac
done
for word in "$@"; do
    case "$word" in
    update) exit 0 ;;
    -*|install) ;;
    *) [ -e "$STATE/install-nothing" ] || echo "ii $word" >>"$STATE/db" ;;
    esac
done
)";
// Whatever arguments it gets, it prints the pretended uid, and 0 when FAKE_UID is unset.
const QByteArray id = "#!/bin/sh\necho \"${FAKE_UID:-0}\"\n";
const QByteArray sudo = "#!/bin/sh\necho \"$*\" >>\"$STATE/sudo.log\"\nFAKE_UID=0 exec \"$@\"\n";
// Fails on each call, so no test downloads a font, and the log shows what the script asked of
// python3.
const QByteArray failingPython = "#!/bin/sh\necho \"$*\" >>\"$STATE/python.log\"\nexit 1\n";

} // namespace

class tst_Setup : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Stays -1 when the script hangs or crashes, a value that no test expects (they expect 0,
        // 1 or 2).
        int status = -1;
        QString output;
        QStringList asked;   // packages apt-get was asked to install
        QStringList apt;     // every apt-get call
        QStringList sudoLog; // every sudo call
    };

    // Replaced by init() for each test and data row. Deleting the old object removes its folder,
    // so no log or database is carried over.
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->filePath(name); }

    // The copy of the scripts, the stand-ins, and only the real tools the
    // script needs on the PATH (no real sudo, apt-get or python3).
    bool prepare(const QStringList &db, bool withSudo, bool withFont, QString *error)
    {
        for (const char *sub : {"scripts", "bin", "tools", "state", ".cache/font"})
            QDir().mkpath(path(QLatin1String(sub)));
        // The comma operator sets the message and returns false in one statement, and each failure
        // in this method leaves that way.
        if (!QFile::copy(TestSupport::sourceDir() + QStringLiteral("/scripts/setup"), path(QStringLiteral("scripts/setup"))))
            return *error = QStringLiteral("cannot copy scripts/setup"), false;
        // These bytes are no real font. The file has to be there for the second run in
        // asksForWhatIsMissing() to stay silent.
        if (withFont && !writeScript(path(QStringLiteral(".cache/font/ShareTechMono.ttf")), "font"))
            return *error = QStringLiteral("cannot write the font"), false;
        QByteArray dbText;
        for (const QString &line : db)
            dbText += line.toUtf8() + '\n';
        bool ok = writeScript(path(QStringLiteral("state/db")), dbText)
                  && writeScript(path(QStringLiteral("bin/dpkg-query")), dpkgQuery)
                  && writeScript(path(QStringLiteral("bin/apt-get")), aptGet)
                  && writeScript(path(QStringLiteral("bin/id")), id)
                  && writeScript(path(QStringLiteral("bin/python3")), failingPython);
        // Without this file there is no sudo anywhere on the script's PATH, which the "user
        // without sudo" row depends on.
        if (withSudo)
            ok = ok && writeScript(path(QStringLiteral("bin/sudo")), sudo);
        if (!ok)
            return *error = QStringLiteral("cannot write the stand-ins"), false;
        for (const char *tool : {"bash", "sh", "env", "awk", "sed", "grep", "dirname", "cat", "mkdir"}) {
            const QString real = QStandardPaths::findExecutable(QLatin1String(tool));
            if (real.isEmpty() || !QFile::link(real, path(QStringLiteral("tools/") + QLatin1String(tool))))
                return *error = QStringLiteral("no %1 to link").arg(QLatin1String(tool)), false;
        }
        return true;
    }

    Run run(const QStringList &arguments, int uid)
    {
        QProcess setup;
        // Starts empty instead of from the system environment: the four variables inserted below
        // are all that the test hands to the script.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + QLatin1Char(':') + path(QStringLiteral("tools")));
        environment.insert(QStringLiteral("STATE"), path(QStringLiteral("state")));
        environment.insert(QStringLiteral("FAKE_UID"), QString::number(uid));
        environment.insert(QStringLiteral("HOME"), dir->path());
        setup.setProcessEnvironment(environment);
        // Errors and normal output arrive in one text, so a message is found whichever stream the
        // script writes it to.
        setup.setProcessChannelMode(QProcess::MergedChannels);
        // bash gets the script as an argument, so the copy needs no execute permission.
        setup.start(path(QStringLiteral("tools/bash")), QStringList{path(QStringLiteral("scripts/setup"))} + arguments);
        Run result;
        // On a time-out or a crash the default Run goes back, with status -1 and no output.
        if (!setup.waitForFinished(runWait) || setup.exitStatus() != QProcess::NormalExit)
            return result;
        result.status = setup.exitCode();
        result.output = QString::fromUtf8(setup.readAll());
        result.apt = fileLines(path(QStringLiteral("state/apt.log")));
        result.sudoLog = fileLines(path(QStringLiteral("state/sudo.log")));
        for (const QString &call : std::as_const(result.apt)) {
            // A log line such as "uid=0 install -y cmake g++" gives cmake and g++. Duplicates are
            // kept, so that a package asked for twice can be noticed.
            const QStringList words = call.split(QLatin1Char(' '));
            if (!words.contains(QLatin1String("install")))
                continue;
            for (const QString &word : words.mid(words.indexOf(QLatin1String("install")) + 1))
                if (!word.startsWith(QLatin1Char('-')))
                    result.asked << word;
        }
        return result;
    }

    // What the programs need, and what only tests, Qt 6 or fuzzing need.
    static QStringList buildNeeds()
    {
        return {QStringLiteral("cmake"), QStringLiteral("g++"), QStringLiteral("qtbase5-dev"),
                QStringLiteral("libqt5serialport5-dev"), QStringLiteral("qttools5-dev"),
                QStringLiteral("libqt5charts5-dev")};
    }
    static QStringList testOnly()
    {
        return {QStringLiteral("python3-pyvisa"), QStringLiteral("python3-pandas"), QStringLiteral("xvfb"),
                QStringLiteral("lintian")};
    }
    // Has to stay out even with --tests. The rows below expect qt6-base-dev with --qt6 and clang
    // with --fuzz.
    static QStringList neverForTheProgramsOrTests()
    {
        return {QStringLiteral("npm"), QStringLiteral("nodejs"), QStringLiteral("clang"), QStringLiteral("qt6-base-dev"),
                QStringLiteral("stress-ng")};
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void asksForWhatIsMissing_data()
    {
        QTest::addColumn<QStringList>("db");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("mustAsk");
        QTest::addColumn<QStringList>("mustNotAsk");
        const QStringList none;
        QTest::newRow("nothing installed") << none << none << buildNeeds() << testOnly() + neverForTheProgramsOrTests();
        QTest::newRow("some installed") << QStringList{QStringLiteral("ii cmake"), QStringLiteral("ii g++")} << none
                                        << QStringList{QStringLiteral("qtbase5-dev"), QStringLiteral("qttools5-dev")}
                                        << QStringList{QStringLiteral("cmake"), QStringLiteral("g++")} + testOnly();
        // dpkg still knows the package, but its status is rc and not ii. After the install the
        // database holds both lines for it, and the second run has to take it as installed.
        QTest::newRow("removed, config kept, is missing")
            << QStringList{QStringLiteral("rc qtbase5-dev"), QStringLiteral("ii cmake")} << none
            << QStringList{QStringLiteral("qtbase5-dev")} << QStringList{QStringLiteral("cmake")};
        QTest::newRow("tests") << none << QStringList{QStringLiteral("--tests")} << buildNeeds() + testOnly()
                               << neverForTheProgramsOrTests();
        // One option must not bring in what belongs to another, so clang stays out here.
        QTest::newRow("qt6") << none << QStringList{QStringLiteral("--tests"), QStringLiteral("--qt6")}
                             << QStringList{QStringLiteral("qt6-base-dev"), QStringLiteral("python3-pyvisa")}
                             << QStringList{QStringLiteral("npm"), QStringLiteral("clang")};
        QTest::newRow("fuzz") << none << QStringList{QStringLiteral("--fuzz")} << QStringList{QStringLiteral("clang")}
                              << testOnly();
    }
    void asksForWhatIsMissing()
    {
        QFETCH(QStringList, db);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, mustAsk);
        QFETCH(QStringList, mustNotAsk);
        QString error;
        QVERIFY2(prepare(db, false, true, &error), qPrintable(error));
        const Run result = run(arguments, 0);
        QVERIFY2(result.status == 0, qPrintable(result.output));
        // Holds for each row, since each one leaves at least one needed package missing.
        QCOMPARE(result.apt.size(), 2); // one update, one install
        QVERIFY2(result.apt.constFirst().endsWith(QLatin1String(" update")), qPrintable(result.apt.constFirst()));
        // A count of exactly one catches a package named twice as well as one left out.
        for (const QString &package : std::as_const(mustAsk))
            QVERIFY2(result.asked.count(package) == 1, qPrintable(package + QStringLiteral(" asked ") + result.asked.join(QLatin1Char(' '))));
        for (const QString &package : std::as_const(mustNotAsk))
            QVERIFY2(!result.asked.contains(package), qPrintable(package));
        QVERIFY2(result.output.contains(QStringLiteral("setup: installing %1 packages as root").arg(result.asked.size())),
                 qPrintable(result.output));
        QVERIFY(result.sudoLog.isEmpty());

        // Run again: everything is there, so it asks the database only and says nothing.
        QFile::remove(path(QStringLiteral("state/apt.log")));
        const Run again = run(arguments, 0);
        QCOMPARE(again.status, 0);
        QVERIFY(again.apt.isEmpty());
        QCOMPARE(again.output, QString());
    }

    // As a user the packages are installed through sudo.
    void userWithSudo()
    {
        QString error;
        QVERIFY2(prepare({}, true, true, &error), qPrintable(error));
        const Run result = run({}, 1000);
        QVERIFY2(result.status == 0, qPrintable(result.output));
        QVERIFY(result.output.contains(QLatin1String("with sudo")));
        QCOMPARE(result.sudoLog.size(), 2);
        // A direct call would have logged uid=1000, so uid=0 proves that it went through sudo.
        for (const QString &call : std::as_const(result.apt))
            QVERIFY2(call.startsWith(QLatin1String("uid=0 ")), qPrintable(call));
        for (const QString &package : buildNeeds())
            QVERIFY(result.asked.contains(package));
    }

    // Every failure ends with a non-zero status and a line that says what failed.
    void failuresAreSaid_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("uid");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("apt-get update fails") << QStringLiteral("fail-update") << 0 << QStringList{} << 1
                                              << QStringLiteral("setup: apt-get update failed");
        QTest::newRow("apt-get install fails") << QStringLiteral("fail-install") << 0 << QStringList{} << 1
                                               << QStringLiteral("setup: apt-get install failed");
        // apt-get reports success here but leaves the database as it was, so the script has to
        // query it again after the install.
        QTest::newRow("installed but still missing") << QStringLiteral("install-nothing") << 0 << QStringList{} << 1
                                                     << QStringLiteral("is still not installed after apt-get install");
        QTest::newRow("user without sudo") << QString() << 1000 << QStringList{} << 1
                                           << QStringLiteral("Run this script as root, or install sudo");
        // Status 2 tells a wrong call apart from a failed installation, which ends with 1.
        QTest::newRow("unknown option") << QString() << 0 << QStringList{QStringLiteral("--bogus")} << 2
                                        << QStringLiteral("setup: unknown option --bogus");
    }
    void failuresAreSaid()
    {
        QFETCH(QString, fault);
        QFETCH(int, uid);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        QString error;
        QVERIFY2(prepare({}, false, true, &error), qPrintable(error));
        if (!fault.isEmpty())
            QVERIFY(writeScript(path(QStringLiteral("state/") + fault), ""));
        const Run result = run(arguments, uid);
        QCOMPARE(result.status, status);
        QVERIFY2(result.output.contains(message), qPrintable(result.output));
        // Without root or sudo the script has to give up before it tries apt-get at all.
        if (uid != 0)
            QVERIFY(result.apt.isEmpty());
    }

    // A font that cannot be fetched leaves the system font: said, not fatal.
    void fontThatCannotBeFetched()
    {
        QString error;
        QVERIFY2(prepare({}, false, false, &error), qPrintable(error));
        const Run result = run({}, 0);
        QVERIFY2(result.status == 0, qPrintable(result.output));
        // Exactly one line: the fetch is tried once, with paths relative to the project folder.
        QCOMPARE(fileLines(path(QStringLiteral("state/python.log"))), QStringList{QStringLiteral("scripts/fetch-font .cache/font")});
        QVERIFY2(result.output.contains(QLatin1String("setup: could not fetch Share Tech Mono; the system monospace font will be used")),
                 qPrintable(result.output));
    }
};

QTEST_GUILESS_MAIN(tst_Setup)
#include "tst_setup.moc"

// The whole-file check of recipes, against the sample model as the virtual
// board reports it (its limits read from the board): what a sound recipe
// becomes, and every kind of fault refused with its line and reason.
#include "recipes/recipereader.h"

#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "stationfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sys/stat.h>

using Kind = RecipeStep::Kind;

// The slots share one station with its virtual board and one RecipeTarget taken from it in
// initTestCase(). Most of them hand a recipe text to read() and look at the Result: either a
// recipe with steps, or a line, an error number and a reason. The preset files that some recipes
// name are written to the working directory beforehand, so the slots depend on initTestCase() but
// not on each other.
class tst_RecipeReader : public QObject
{
    Q_OBJECT

    std::unique_ptr<StationFixture> fixture;
    // Holds the model's parameters with their limits and its switches. Slots that need another
    // model change a copy, so that the other slots keep the limits of the board.
    RecipeTarget target;

    // Checks a text from memory as if it stood in check.scpi in the working directory. No such
    // file is written here; the path supplies the names the recipe and its refusals carry.
    RecipeReader::Result read(const QByteArray &text)
    {
        return RecipeReader::read(text, target, QDir::current().absoluteFilePath(QStringLiteral("check.scpi")));
    }

private slots:
    // A failure in here makes Qt Test skip all the test slots, so they may rely on the target and
    // the preset files. The settings are cleared and the delay is set before the station starts.
    void initTestCase()
    {
        appSettings.store().clear();
        appSettings.setComCommandsDelay(20);
        fixture = std::make_unique<StationFixture>();
        QVERIFY2(fixture->start(), qPrintable(fixture->errorString()));
        // Taken only after the start, because the limits come from the board.
        target = RecipeTarget::of(*fixture->session());
        // The sample model's limits, as the board reports them.
        const RecipeTarget::Parameter *current = target.parameter(QStringLiteral("current"));
        // Stops before the pointer is used if the name is not found. The name is written in lower
        // case here, while recipes and messages have Current: the lookup ignores case.
        QVERIFY(current);
        QCOMPARE(current->min, 0.0);
        QCOMPARE(current->max, 1500.0);
        QCOMPARE(target.parameter(QStringLiteral("TEC temperature"))->max, 45.0);
        QVERIFY(StationFixture::writeFile(QStringLiteral("bench.msf"), "DEVICE:0A1B\r\n0300:1388\r\n0500:09C4\r\n")
                    .size());
        // Differs from bench.msf in its DEVICE line: 0A1B is accepted for the sample model, 0B02
        // is refused as another model's preset in refusals().
        QVERIFY(StationFixture::writeFile(QStringLiteral("other.msf"), "DEVICE:0B02\r\n0500:09C4\r\n").size());
    }
    void cleanupTestCase()
    {
        // Ends the station before the test object itself goes. Qt Test calls this slot also when
        // initTestCase() has failed, and resetting an empty pointer does nothing.
        fixture.reset();
    }

    // A sound recipe: one step per command, on the line it stands on;
    // comments, blank lines, CR LF and a byte order mark are nothing.
    void readsSteps()
    {
        // The commands are spelled in mixed ways on purpose: short and long forms, lower case,
        // leading blanks, two on one line. A hex escape runs on as long as hex digits follow, so
        // the # right after \xBF is harmless where a letter such as A would be swallowed.
        const QByteArray text = "\xEF\xBB\xBF# Warm-up and a short sweep\r\n"
                                "\r\n"
                                "TEC ON   # cooling first\r\n"
                                "WAIT:STAB \"TEC temperature\",0.05,10,600\r\n"
                                "PAR:SETP \"Current\",100;LAS ON\r\n"
                                "  wait 2.5\r\n"
                                "WAIT:TIME 1\r\n"
                                "SWEep \"current\",100,300,50,0.5   # ends on 300\r\n"
                                "PAR:MEAS? \"Current\"\r\n"
                                "OPT \"Soft start\",ON\r\n"
                                "MMEM:LOAD:PRES \"bench.msf\"\r\n"
                                "RECord:STARt \"burn-in.csv\"\r\n"
                                "LAS OFF # « done »\r\n";
        const RecipeReader::Result result = read(text);
        QVERIFY2(result.ok(), qPrintable(result.refusal()));
        const Recipe &recipe = result.recipe;
        QCOMPARE(recipe.fileName, QStringLiteral("check.scpi"));
        QCOMPARE(recipe.name, QStringLiteral("check"));
        QCOMPARE(recipe.lineCount(), 13);
        // The kept lines have lost the byte order mark and the CR but not their comments, so they
        // can be shown beside the steps.
        QCOMPARE(recipe.lines.at(0), QStringLiteral("# Warm-up and a short sweep"));
        QCOMPARE(recipe.lines.at(12), QStringLiteral("LAS OFF # « done »"));

        // Only waits and sweeps have kinds of their own here; the other commands, queries and file
        // commands among them, are Interface steps.
        const QList<Kind> kinds{Kind::Interface, Kind::WaitStable, Kind::Interface, Kind::Interface,
                                Kind::Wait,      Kind::Wait,       Kind::Sweep,     Kind::Interface,
                                Kind::Interface, Kind::Interface,  Kind::Interface, Kind::Interface};
        const QList<int> lines{3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        QCOMPARE(recipe.steps.size(), kinds.size());
        for (int i = 0; i < kinds.size(); ++i) {
            QCOMPARE(recipe.steps.at(i).kind, kinds.at(i));
            QCOMPARE(recipe.steps.at(i).line, lines.at(i));
        }
        // The numbers of WAIT:STAB are, in order, the tolerance, the seconds to stay within it and
        // the time-out.
        const RecipeStep &stable = recipe.steps.at(1);
        QCOMPARE(stable.parameter, QStringLiteral("TEC temperature"));
        QCOMPARE(stable.tolerance, 0.05);
        QCOMPARE(stable.seconds, 10.0);
        QCOMPARE(stable.timeout, 600.0);
        QCOMPARE(recipe.steps.at(4).seconds, 2.5);
        const RecipeStep &sweep = recipe.steps.at(6);
        QCOMPARE(sweep.parameter, QStringLiteral("Current")); // as the description writes it
        // From 100 to 300 by 50 makes 200 / 50 + 1 = 5 values; the index starts at 0, so value 4
        // is 100 + 4 * 50 = 300.
        QCOMPARE(sweep.sweepCount(), qint64(5));
        QCOMPARE(sweep.sweepValue(4), 300.0);
        // Each step carries its own command only, without the LAS ON that follows the semicolon.
        QCOMPARE(recipe.steps.at(2).text(), QStringLiteral("PAR:SETP \"Current\",100"));
        QCOMPARE(recipe.steps.at(11).text(), QStringLiteral("LAS OFF"));
        // Waits and dwells are known; a WAIT:STAB only by its least time.
        QCOMPARE(recipe.knownSecondsFrom(0), 10 + 2.5 + 1 + 5 * 0.5);
        // The sum includes the step it starts from: 1 s of waiting and five dwells of 0.5 s make
        // 3.5 s. From step 0 it is 16 s, and the time-out of 600 s is not counted.
        QCOMPARE(recipe.knownSecondsFrom(5), 1 + 5 * 0.5);
        QVERIFY(recipe.hasUnknownTimes());
        // NaN marks a step without a time-out. It is unequal even to itself, so it has to be asked
        // for with isnan().
        QVERIFY(std::isnan(recipe.steps.at(0).timeout));
    }

    // Up and down, ending on stop when it lies on the grid of the steps, and
    // never beyond it when it does not.
    void sweepValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("up") << QByteArray("SWE \"Current\",0,100,25,0") << QList<double>{0, 25, 50, 75, 100};
        QTest::newRow("down") << QByteArray("SWE \"Current\",100,0,25,0") << QList<double>{100, 75, 50, 25, 0};
        // 100 / 40 leaves room for two whole steps, so there are three values; a fourth would be
        // 120, past the stop.
        QTest::newRow("stop between steps") << QByteArray("SWE \"Current\",0,100,40,0") << QList<double>{0, 40, 80};
        // 0.1 has no exact binary form, so 0.3 / 0.1 need not come out as exactly 3. The count has
        // to allow for the rounding error or 20.3 would be lost.
        QTest::newRow("decimal steps") << QByteArray("SWE \"TEC temperature\",20,20.3,0.1,0")
                                       << QList<double>{20, 20.1, 20.2, 20.3};
        // Start and stop being equal is no fault: the sweep has its one value whatever the step.
        QTest::newRow("one value") << QByteArray("SWE \"Current\",50,50,10,0") << QList<double>{50};
    }
    void sweepValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<double>, values);
        const RecipeReader::Result result = read(line);
        QVERIFY2(result.ok(), qPrintable(result.refusal()));
        const RecipeStep &sweep = result.recipe.steps.at(0);
        QCOMPARE(sweep.sweepCount(), qint64(values.size()));
        for (int i = 0; i < values.size(); ++i)
            QVERIFY2(std::abs(sweep.sweepValue(i) - values.at(i)) < 1e-9,
                     qPrintable(QStringLiteral("%1: %2").arg(i).arg(sweep.sweepValue(i))));
        // Stricter than the loop: QCOMPARE on doubles is relative, so where the last value is 0,
        // as in the row going down, it allows no rounding error at all.
        QCOMPARE(sweep.sweepValue(values.size() - 1), values.last());
    }

    // Every fault refuses the whole recipe, naming its line and why; no step
    // is left of it.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        // The numbers follow SCPI: -1xx for faults in the form of a command, -2xx for faults in
        // what it asks for.
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");

        // TEC ON is sound and stands before the fault, so the check for an empty step list shows
        // that earlier steps are dropped as well.
        const QByteArray head = "# a recipe\n\nTEC ON\n"; // the fault on line 4
        QTest::newRow("unknown command") << head + "HEAT 5" << 4 << -113 << "HEAT is not a command of recipes";
        // Refused as an unknown command (-113), not as a missing file (-256): the file name plays
        // no part.
        QTest::newRow("recipe inside a recipe") << head + "SEQ:RUN \"other.scpi\"" << 4 << -113
                                                << "SEQ:RUN is not a command of recipes";
        QTest::newRow("query of a wait") << head + "WAIT? 5" << 4 << -113 << "WAIT? has no query form";
        QTest::newRow("reset") << head + "*RST" << 4 << -200 << "*RST is not available";
        QTest::newRow("syntax") << head + "PAR:SETP \"Current\",,5" << 4 << -102 << "empty parameter";
        QTest::newRow("open string") << head + "PAR:SETP \"Current,5" << 4 << -150 << "closing quote";
        // The blank after \x01 also ends the escape; a hex digit in its place would become part of
        // it.
        QTest::newRow("control byte") << head + "WAIT\x01 5" << 4 << -101 << "Invalid character";
        QTest::newRow("not UTF-8") << head + "PAR:SETP? \"Cur\xff\"" << 4 << -101 << "not UTF-8";
        // WAIT 1 and 1100 blanks make 1106 bytes. The command itself is sound, and trailing blanks
        // count towards the limit.
        QTest::newRow("long line") << head + "WAIT 1" + QByteArray(1100, ' ') << 4 << -363 << "longer than 1024 bytes";
        QTest::newRow("second command of a line") << head + "WAIT 1;HEAT" << 4 << -113 << "HEAT is not";
        QTest::newRow("after blank lines and comments") << QByteArray("# one\n\n   \n# four\nWAIT 1\nFOO") << 6 << -113
                                                        << "FOO is not";

        QTest::newRow("unknown parameter") << head + "PAR:SETP \"Curent\",5" << 4 << -224 << "no parameter \"Curent\"";
        QTest::newRow("hash inside a string is no comment") << head + "PAR:SETP? \"Cur#rent\"" << 4 << -224
                                                            << "no parameter \"Cur#rent\"";
        QTest::newRow("set value above") << head + "PAR:SETP \"Current\",1600" << 4 << -222
                                         << "Current 1600 mA is outside 0 .. 1500 mA";
        QTest::newRow("set value below") << head + "PAR:SETP \"TEC temperature\",5" << 4 << -222
                                         << "TEC temperature 5 degC is outside 10 .. 45 degC";
        QTest::newRow("set value with a unit") << head + "PAR:SETP \"Current\",12mA" << 4 << -120 << "12mA";
        QTest::newRow("set value as a string") << head + "PAR:SETP \"Current\",\"12\"" << 4 << -104 << "not a string";
        QTest::newRow("too few parameters") << head + "PAR:SETP \"Current\"" << 4 << -109 << "needs 2";
        QTest::newRow("too many parameters") << head + "*IDN? 1" << 4 << -108 << "takes 0";
        // Frequency is a known parameter, or the error would be -224 as for a misspelled name; it
        // only lacks a measured value.
        QTest::newRow("no measured value") << head + "PAR:MEAS? \"Frequency\"" << 4 << -221
                                           << "Frequency has no measured value";
        QTest::newRow("unknown option") << head + "OPT \"Turbo\",ON" << 4 << -224 << "no option \"Turbo\"";
        QTest::newRow("no boolean") << head + "OPT \"Soft start\",MAYBE" << 4 << -224 << "not MAYBE";
        // Numbers are not taken as true just for not being 0: 2 is refused.
        QTest::newRow("laser switch no boolean") << head + "LAS 2" << 4 << -224 << "not 2";
        QTest::newRow("register code") << head + "REG 70,0010" << 4 << -224 << "not 70";
        // Short values are not padded: 10 is refused where 0010 would be meant, just as the code
        // 70 is in the row before.
        QTest::newRow("register value") << head + "REG 0700,10" << 4 << -224 << "value is four";

        QTest::newRow("wait below 0") << head + "WAIT -1" << 4 << -222 << "the wait is -1 s";
        // 1E12 is a well-formed number, so only the upper limit on waits can stop it. The reason
        // prints it in the form 1e+12.
        QTest::newRow("wait for ages") << head + "WAIT 1E12" << 4 << -222 << "the wait is 1e+12 s";
        QTest::newRow("wait without time") << head + "WAIT" << 4 << -109 << "needs 1";
        QTest::newRow("wait as a string") << head + "WAIT \"5\"" << 4 << -104 << "not a string";
        // The time-out may be left out, so three parameters are enough and four are the most.
        QTest::newRow("stable: too few") << head + "WAIT:STAB \"Current\",1" << 4 << -109 << "needs 3 or 4";
        QTest::newRow("stable: too many") << head + "WAIT:STAB \"Current\",1,2,3,4" << 4 << -108 << "takes 3 or 4";
        QTest::newRow("stable: unknown parameter") << head + "WAIT:STAB \"Power\",1,2" << 4 << -224
                                                   << "no parameter \"Power\"";
        QTest::newRow("stable: nothing measured") << head + "WAIT:STAB \"Duration\",1,2" << 4 << -221
                                                  << "Duration has no measured value to wait for";
        QTest::newRow("stable: tolerance below 0") << head + "WAIT:STAB \"Current\",-1,2" << 4 << -222
                                                   << "tolerance is -1";
        // Staying stable for 20 s can never be reached within 10 s, so the recipe is refused
        // instead of being left to time out.
        QTest::newRow("stable: time-out too short") << head + "WAIT:STAB \"Current\",1,20,10" << 4 << -222
                                                    << "the time-out (10 s) is shorter than the 20 s";
        QTest::newRow("sweep: start outside") << head + "SWE \"Current\",-10,100,10,1" << 4 << -222
                                              << "the sweep goes outside the limits: Current -10 mA is outside";
        QTest::newRow("sweep: stop outside") << head + "SWE \"Current\",0,1600,100,1" << 4 << -222
                                             << "Current 1600 mA is outside 0 .. 1500 mA";
        // Both ends are checked against the limits whichever way the sweep goes: 30 is inside 10
        // .. 45, the stop at 5 is not.
        QTest::newRow("sweep: down and outside") << head + "SWE \"TEC temperature\",30,5,5,1" << 4 << -222
                                                 << "TEC temperature 5 degC";
        QTest::newRow("sweep: step 0") << head + "SWE \"Current\",0,100,0,1" << 4 << -222 << "the step is 0";
        // The direction comes from start and stop, so the step is a plain size and must be above 0
        // even for a sweep going down.
        QTest::newRow("sweep: negative step") << head + "SWE \"Current\",100,0,-10,1" << 4 << -222
                                              << "the step is -10";
        QTest::newRow("sweep: negative dwell") << head + "SWE \"Current\",0,100,10,-1" << 4 << -222
                                               << "the dwell is -1 s";
        // 1000 / 1E-9 is about 1E12 values, far above the limit of 1E9, although start and stop
        // are both within the limits.
        QTest::newRow("sweep: too many values") << head + "SWE \"Current\",0,1000,1E-9,0" << 4 << -222
                                                << "more than 1000000000 values";
        QTest::newRow("sweep: unknown parameter") << head + "SWE \"Power\",0,1,1,1" << 4 << -224
                                                  << "no parameter \"Power\"";
        QTest::newRow("sweep: nothing to set") << QByteArray("SWE \"Current\",0,1,1") << 1 << -109 << "needs 5";

        QTest::newRow("preset missing") << head + "MMEM:LOAD:PRES \"gone.msf\"" << 4 << -256 << "gone.msf";
        QTest::newRow("preset not a preset") << head + "MMEM:LOAD:PRES \"check.scpi\"" << 4 << -257
                                             << "a preset is a settings file";
        // Needs the other.msf written by initTestCase(); without it the row would meet a missing
        // file instead.
        QTest::newRow("preset of another model") << head + "MMEM:LOAD:PRES \"other.msf\"" << 4 << -200
                                                 << "other.msf";
        QTest::newRow("recording not CSV") << head + "RECord:STARt \"run.txt\"" << 4 << -257 << "a CSV file";
        // The extension is right here, so it is the path leading out of the working directory that
        // is refused.
        QTest::newRow("recording outside") << head + "RECord:STARt \"../run.csv\"" << 4 << -257
                                           << "stays in the working directory";
    }
    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(int, error);
        QFETCH(QString, reason);
        const RecipeReader::Result result = read(text);
        QVERIFY(!result.ok());
        QCOMPARE(result.line, line);
        QCOMPARE(result.error, error);
        // The rows hold only a telling piece of the reason, so wording around it may change
        // without touching them.
        QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
        QVERIFY(result.recipe.steps.isEmpty());
        QVERIFY2(result.refusal().startsWith(QStringLiteral("check.scpi line %1: ").arg(line)),
                 qPrintable(result.refusal()));
    }

    // The recipes of the documentation pass the check against the sample
    // model as they stand.
    void documentedRecipes_data()
    {
        QTest::addColumn<QString>("file");
        const QDir docs(TestSupport::sourceDir() + QStringLiteral("/docs/recipes"));
        const QStringList files = docs.entryList({QStringLiteral("*.scpi")}, QDir::Files, QDir::Name);
        // The list is fixed, so a recipe added to or removed from the folder fails here until it
        // is listed, and an empty folder cannot pass unnoticed. The order relies on the sorting by
        // name above. The extra parentheses keep the commas in the braces from splitting the
        // macro's arguments.
        QCOMPARE(files, (QStringList{QStringLiteral("burn-in.scpi"), QStringLiteral("li-sweep.scpi"),
                                     QStringLiteral("tec-step.scpi")}));
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << docs.absoluteFilePath(file);
    }
    void documentedRecipes()
    {
        QFETCH(QString, file);
        QFile source(file);
        QVERIFY(source.open(QIODevice::ReadOnly));
        // Passes the file's own path instead of going through read(), so that a refusal names the
        // documented recipe.
        const RecipeReader::Result result = RecipeReader::read(source.readAll(), target, file);
        QVERIFY2(result.ok(), qPrintable(result.refusal()));
        QVERIFY(!result.recipe.steps.isEmpty());
        // Commented: every recipe says what it does before its first step.
        QVERIFY(result.recipe.lines.constFirst().startsWith(QLatin1Char('#')));
        // Each ends with the laser off or leaves it alone.
        for (const RecipeStep &step : result.recipe.steps) {
            if (step.text() == QStringLiteral("LAS ON")) {
                QVERIFY(std::any_of(result.recipe.steps.cbegin(), result.recipe.steps.cend(),
                                    [](const RecipeStep &s) { return s.text() == QStringLiteral("LAS OFF"); }));
            }
        }
    }

    // A model without a laser: LAS is refused before anything runs.
    void switchesOfTheModel()
    {
        RecipeTarget tecOnly = target;
        tecOnly.model = QStringLiteral("TEC-300");
        tecOnly.hasLaser = false;
        const RecipeReader::Result result = RecipeReader::read("TEC ON\nLAS ON\n", tecOnly, QStringLiteral("t.scpi"));
        QCOMPARE(result.line, 2);
        QCOMPARE(result.error, -241);
        QCOMPARE(result.reason, QStringLiteral("TEC-300 has no LASER switch"));
        // Limits not read yet: nothing can be checked against them.
        RecipeTarget unread = target;
        // The loop takes references, or only copies of the parameters would be changed. NaN stands
        // for a limit that has not been read.
        for (RecipeTarget::Parameter &parameter : unread.parameters)
            parameter.max = std::nan("");
        const RecipeReader::Result stale = RecipeReader::read("PAR:SETP \"Current\",5\n", unread, QStringLiteral("t.scpi"));
        // Comparisons with NaN are false, so a plain test for 5 being above the maximum would let
        // the value pass; unread limits need a check of their own.
        QCOMPARE(stale.error, -230);
        QCOMPARE(stale.reason, QStringLiteral("the limits of Current have not been read from the board yet"));
    }

    // The file itself: named *.scpi, a plain file, at most 1 MiB.
    void files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("sound") << "good.scpi" << 0 << "";
        QTest::newRow("another extension") << "good.txt" << -257 << "a recipe is a *.scpi file";
        QTest::newRow("missing") << "gone.scpi" << -256 << "no such file";
        QTest::newRow("folder") << "folder.scpi" << -257 << "not a recipe file";
        // Opening a FIFO for reading normally blocks until something opens it for writing, so it
        // has to be recognised before it is opened, or this row would hang.
        QTest::newRow("FIFO") << "pipe.scpi" << -257 << "not a recipe file";
        QTest::newRow("too large") << "large.scpi" << -257 << "not a recipe file";
    }
    void files()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QFETCH(QString, reason);
        QVERIFY(StationFixture::writeFile(QStringLiteral("good.scpi"), "WAIT 1\n").size());
        QVERIFY(StationFixture::writeFile(QStringLiteral("good.txt"), "WAIT 1\n").size());
        QVERIFY(QDir().mkpath(QStringLiteral("folder.scpi")));
        // The files are made anew for each row, and mkfifo() fails on a name that exists, unlike
        // mkpath(), which accepts a folder already there.
        if (!QFile::exists(QStringLiteral("pipe.scpi")))
            QCOMPARE(::mkfifo("pipe.scpi", 0600), 0);
        // One byte over 1 MiB, and nothing but line ends, so the size is the only thing wrong with
        // it.
        QVERIFY(StationFixture::writeFile(QStringLiteral("large.scpi"), QByteArray(1024 * 1024 + 1, '\n')).size());
        const RecipeReader::Result result = RecipeReader::load(name, target);
        QCOMPARE(result.error, error);
        QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
        // The name is filled in for refused files too, so a message can say which file it was.
        QCOMPARE(result.recipe.fileName, name);
        if (error == 0)
            QCOMPARE(result.recipe.path, QDir::current().absoluteFilePath(name));
    }
};

// The session with the virtual board needs an application object, but no window is shown, so a
// QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_RecipeReader)
#include "tst_recipereader.moc"

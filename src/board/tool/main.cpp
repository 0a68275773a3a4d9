// virtual-board: a stand-in for the laser driver board on a pseudo-terminal.
// Prints the slave path as its first line; see --help and profiles/README.md.

#include "board/boardprofile.h"
#include "board/virtualboard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The two ends of a socket pair that carries a signal from its handler into the event loop:
// onSignal writes to [1], and the notifier in main watches [0]. Both stay -1 until main has
// created the pair, so the handler must be installed only after that.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls, allocation and stdio are not allowed. It therefore
// writes a single byte with write(), which is async-signal-safe, and leaves the quitting to the
// event loop.
void onSignal(int)
{
    const char byte = 1;
    // The handler has no way to report a failed write, so the result is named only to keep the
    // compiler quiet about dropping it.
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// Ends the program with exit status 1 and the message on stderr, so stdout carries nothing but the
// slave path. Being noreturn, it lets callers go on without an else branch, and profilesDir end
// without a return.
[[noreturn]] void die(const QString &message)
{
    std::fprintf(stderr, "virtual-board: %s\n", qPrintable(message));
    std::exit(1);
}

// A named set of fault settings. apply changes only the fields its preset is about, so several
// presets can be combined on one Faults object; where two set the same field, the one named later
// on the command line wins.
struct Preset
{
    const char *name;
    const char *help;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*apply)(VirtualBoard::Faults &);
};

// chooseFaults looks names up here and presetHelp lists them, so a new entry shows in --help and
// in the unknown-fault message without further changes. The help texts repeat the numbers of the
// lambdas by hand and must be changed with them: slow, for example, is 300 ms plus up to 200 ms of
// jitter, hence "300..500 ms".
const Preset presets[] = {
    {"slow", "replies after 300..500 ms, writes after 600 ms",
     [](VirtualBoard::Faults &f) { f.replyDelayMs = 300; f.jitterMs = 200; f.writeReplyDelayMs = 600; }},
    {"silent", "answers 40 requests, then nothing for 6 s",
     [](VirtualBoard::Faults &f) { f.silentAfter = 40; f.silentForMs = 6000; }},
    {"unplug", "answers 60 requests, then the pty goes away",
     [](VirtualBoard::Faults &f) { f.unplugAfter = 60; }},
    {"errors", "one reply in 20 is E0001",
     [](VirtualBoard::Faults &f) { f.errorRate = 0.05; }},
    {"stray", "a stray byte before one reply in 20",
     [](VirtualBoard::Faults &f) { f.strayRate = 0.05; }},
    {"split", "half of the replies come in two parts",
     [](VirtualBoard::Faults &f) { f.splitRate = 0.5; }},
    {"garbage", "a garbage line before one reply in 20",
     [](VirtualBoard::Faults &f) { f.garbageRate = 0.05; }},
    {"flood", "answers 40 requests, then bytes without end of line",
     [](VirtualBoard::Faults &f) { f.floodAfter = 40; }},
    {"lowercase", "hex digits of replies in lower case",
     [](VirtualBoard::Faults &f) { f.lowerCase = true; }},
    {"overheat", "the over-temperature bit (0701 bit 0002) comes on 8 s after the start",
     [](VirtualBoard::Faults &f) { f.overheatAfterMs = 8000; }},
    {"interlock", "the interlock opens (0701 bit 0001) 8 s after the start",
     [](VirtualBoard::Faults &f) { f.interlockAfterMs = 8000; }},
    {"tec-runaway", "the measured TEC temperature (0503) drifts up 3 degrees a second from 8 s after the start",
     [](VirtualBoard::Faults &f) { f.tecRunawayAfterMs = 8000; }},
};

QString presetHelp()
{
    // Each entry begins with its own line break, so the text can be appended straight after a
    // colon, as both callers do.
    QString text;
    for (const Preset &preset : presets)
        text += QStringLiteral("\n  %1: %2").arg(QLatin1String(preset.name), QLatin1String(preset.help));
    return text;
}

// Returns fallback when the option was not given; otherwise the value must be a decimal int of 0
// or more, or the program ends. An explicit 0 counts as given, so it can switch off what a preset
// has set.
int intOption(const QCommandLineParser &parser, const QString &name, int fallback)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 0)
        die(QStringLiteral("--%1 needs a whole number of 0 or more").arg(name));
    return value;
}

// The counterpart of intOption for probabilities: 0.05 means about one reply in 20. A percentage
// such as 5 is refused, not scaled.
double rateOption(const QCommandLineParser &parser, const QString &name, double fallback)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || value < 0 || value > 1)
        die(QStringLiteral("--%1 needs a rate between 0 and 1").arg(name));
    return value;
}

// --profiles-dir, else ./profiles, else the repository's profiles/ above the
// executable (build/src/virtual-board in a build tree inside the repository),
// else the installed share/lumatic/profiles (bin/virtual-board).
QString profilesDir(const QCommandLineParser &parser)
{
    // A folder named explicitly is taken without a look at whether it exists; a wrong one shows up
    // when chooseProfile fails to read the file.
    if (parser.isSet(QStringLiteral("profiles-dir")))
        return parser.value(QStringLiteral("profiles-dir"));
    if (QFileInfo(QStringLiteral("profiles")).isDir())
        return QStringLiteral("profiles");
    // The search starts at the executable's folder and covers it and up to four parents. From
    // build/src it finds the repository's profiles at the third step; from an installed bin it
    // finds the share folder at the second. Both candidates are tried at one level before going
    // up, so the nearest folder wins.
    QDir dir(QCoreApplication::applicationDirPath());
    for (int level = 0; level < 5; ++level) {
        for (const QString &candidate : {QStringLiteral("profiles"), QStringLiteral("share/lumatic/profiles")}) {
            if (QFileInfo(dir.filePath(candidate)).isDir())
                return dir.filePath(candidate);
        }
        // cdUp fails at the file system's root, where there is nothing left to search.
        if (!dir.cdUp())
            break;
    }
    die(QStringLiteral("no profiles folder found; give one with --profiles-dir"));
}

// --profile wins over --model when both are given; with neither, path stays empty and the built-in
// profile is returned.
BoardProfile chooseProfile(const QCommandLineParser &parser)
{
    BoardProfile profile = BoardProfile::builtIn();
    QString path;
    if (parser.isSet(QStringLiteral("profile"))) {
        path = parser.value(QStringLiteral("profile"));
    } else if (parser.isSet(QStringLiteral("model"))) {
        // The name becomes a file name inside the profiles folder, "TEC-300" giving
        // "tec-300.json". Refusing a slash keeps it from leading to another folder.
        const QString model = parser.value(QStringLiteral("model"));
        if (model.contains(QLatin1Char('/')) || model.trimmed().isEmpty())
            die(QStringLiteral("--model takes a model name, not a path (use --profile FILE)"));
        path = QDir(profilesDir(parser)).filePath(BoardProfile::fileNameForModel(model));
    }
    QString error;
    if (!path.isEmpty() && !BoardProfile::fromFile(path, &profile, &error))
        die(error);
    return profile;
}

// Applies the --set items in the order given, so a later one for the same register comes last. The
// board must have its profile by now, because setRegister refusing a code ends the program.
void setRegisters(const QCommandLineParser &parser, VirtualBoard &board)
{
    for (const QString &item : parser.values(QStringLiteral("set"))) {
        const QStringList parts = item.split(QLatin1Char('='));
        // One to four characters are allowed after the '=', so the hexadecimal value is at most
        // FFFF and the cast to quint16 below loses nothing. "0701=1=2" splits into three parts and
        // is refused.
        bool ok = parts.size() == 2 && parts.at(1).size() <= 4 && !parts.at(1).isEmpty();
        const uint value = ok ? parts.at(1).toUInt(&ok, 16) : 0;
        if (!ok || !board.setRegister(parts.at(0), static_cast<quint16>(value)))
            die(QStringLiteral("--set %1: expected CODE=HEXVALUE for a register of the profile").arg(item));
    }
}

// Presets are applied first and single options second, whatever their order on the command line.
// Each option gets the present field as its fallback: "--delay 50 --fault slow" ends with a delay
// of 50 ms but keeps the preset's 200 ms jitter and 600 ms write delay.
VirtualBoard::Faults chooseFaults(const QCommandLineParser &parser)
{
    VirtualBoard::Faults f;
    for (const QString &name : parser.values(QStringLiteral("fault"))) {
        bool found = false;
        for (const Preset &preset : presets) {
            if (name == QLatin1String(preset.name)) {
                preset.apply(f);
                found = true;
            }
        }
        if (!found)
            die(QStringLiteral("unknown fault \"%1\"; known:%2").arg(name, presetHelp()));
    }
    // Single options refine the presets.
    f.replyDelayMs = intOption(parser, QStringLiteral("delay"), f.replyDelayMs);
    f.jitterMs = intOption(parser, QStringLiteral("jitter"), f.jitterMs);
    f.writeReplyDelayMs = intOption(parser, QStringLiteral("write-delay"), f.writeReplyDelayMs);
    f.silentAfter = intOption(parser, QStringLiteral("silent-after"), f.silentAfter);
    f.silentForMs = intOption(parser, QStringLiteral("silent-for"), f.silentForMs);
    f.strayRate = rateOption(parser, QStringLiteral("stray-rate"), f.strayRate);
    f.splitRate = rateOption(parser, QStringLiteral("split-rate"), f.splitRate);
    f.garbageRate = rateOption(parser, QStringLiteral("garbage-rate"), f.garbageRate);
    f.errorRate = rateOption(parser, QStringLiteral("error-rate"), f.errorRate);
    f.floodAfter = intOption(parser, QStringLiteral("flood-after"), f.floodAfter);
    f.unplugAfter = intOption(parser, QStringLiteral("unplug-after"), f.unplugAfter);
    f.unplugAfterMs = intOption(parser, QStringLiteral("unplug-after-ms"), f.unplugAfterMs);
    // A flag can only switch this on; without it, the value a preset may have set stays.
    if (parser.isSet(QStringLiteral("lowercase")))
        f.lowerCase = true;
    return f;
}

// The link is ours only while it points at our pty; anything else at that
// path is left alone.
void makeLink(const QString &link, const QString &target)
{
    // exists() follows a symbolic link and is false for one whose target is gone, such as a link
    // left over from an ended run. isSymLink() is asked as well so that a dangling link is found
    // too.
    const QFileInfo info(link);
    if (info.exists() || info.isSymLink()) {
        if (!info.isSymLink())
            die(QStringLiteral("--link %1: exists and is no symbolic link; not replacing it").arg(link));
        // QFile::link does not overwrite, so the old link has to go first, whatever it points to.
        QFile::remove(link);
    }
    if (!QFile::link(target, link))
        die(QStringLiteral("--link %1: cannot create the link").arg(link));
}

// Does nothing when link is empty, is already gone or now points elsewhere, for instance because
// another instance has taken the name over. It can therefore be called twice, as happens after an
// unplug.
void removeLink(const QString &link, const QString &target)
{
    if (!link.isEmpty() && QFileInfo(link).isSymLink() && QFileInfo(link).symLinkTarget() == target)
        QFile::remove(link);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("virtual-board"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in for the laser driver board on a pseudo-terminal. The first line printed is the "
                       "slave path for the serial port.\nFault presets for --fault:")
        + presetHelp());
    parser.addHelpOption();
    // Options with a third string take a value; the others are plain flags. None declares a
    // default here, because the defaults come from the fallbacks in the functions above.
    parser.addOptions({
        {QStringLiteral("profile"), QStringLiteral("Board profile (JSON) to run."), QStringLiteral("file")},
        {QStringLiteral("model"), QStringLiteral("Run profiles/<name>.json (lower case, blanks as -)."),
         QStringLiteral("name")},
        {QStringLiteral("profiles-dir"), QStringLiteral("Folder of the profiles for --model."), QStringLiteral("dir")},
        {QStringLiteral("anonymous"), QStringLiteral("Register 0702 answers 0115 (model not told).")},
        {QStringLiteral("running"), QStringLiteral("Start with every state word (laser, TEC) switched on.")},
        {QStringLiteral("set"), QStringLiteral("Start value of a register, hex; repeatable (e.g. 0701=0001)."),
         QStringLiteral("code=value")},
        {QStringLiteral("link"), QStringLiteral("Also make a symbolic link to the pty here (removed at exit)."),
         QStringLiteral("path")},
        {QStringLiteral("trace"), QStringLiteral("Write every request with a monotonic time stamp to this file."),
         QStringLiteral("file")},
        {QStringLiteral("reply-trace"),
         QStringLiteral("Write every reply with a monotonic time stamp to this file, once sent."),
         QStringLiteral("file")},
        {QStringLiteral("seed"), QStringLiteral("Seed of noise, jitter and fault rates (default 1)."),
         QStringLiteral("n")},
        {QStringLiteral("fault"), QStringLiteral("Fault preset, repeatable; see above."), QStringLiteral("name")},
        {QStringLiteral("delay"), QStringLiteral("Reply delay."), QStringLiteral("ms")},
        {QStringLiteral("jitter"), QStringLiteral("Up to this much more reply delay."), QStringLiteral("ms")},
        {QStringLiteral("write-delay"), QStringLiteral("Reply delay for writes."), QStringLiteral("ms")},
        {QStringLiteral("silent-after"), QStringLiteral("Answer n requests, then fall silent."), QStringLiteral("n")},
        {QStringLiteral("silent-for"), QStringLiteral("Length of the silence (default: for good)."),
         QStringLiteral("ms")},
        {QStringLiteral("stray-rate"), QStringLiteral("Rate of a stray byte before a reply."), QStringLiteral("p")},
        {QStringLiteral("split-rate"), QStringLiteral("Rate of replies sent in two parts."), QStringLiteral("p")},
        {QStringLiteral("garbage-rate"), QStringLiteral("Rate of a garbage line before a reply."),
         QStringLiteral("p")},
        {QStringLiteral("error-rate"), QStringLiteral("Rate of E0001 instead of the reply."), QStringLiteral("p")},
        {QStringLiteral("flood-after"), QStringLiteral("Answer n requests, then send bytes without end of line."),
         QStringLiteral("n")},
        {QStringLiteral("unplug-after"), QStringLiteral("Answer n requests, then close the pty and exit."),
         QStringLiteral("n")},
        {QStringLiteral("unplug-after-ms"), QStringLiteral("Close the pty and exit after this time."),
         QStringLiteral("ms")},
        {QStringLiteral("lowercase"), QStringLiteral("Hex digits of replies in lower case.")},
    });
    // Handles --help and unknown options itself by printing and exiting, so the code below sees
    // only options that are declared.
    parser.process(app);
    // A bare argument, such as a profile file given without --profile, stops the start; otherwise
    // the built-in profile would run in its place unnoticed.
    if (!parser.positionalArguments().isEmpty())
        die(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().constFirst()));

    VirtualBoard board;
    board.setKeepRequests(false);
    // The profile comes first because the steps below work on its registers: --running switches on
    // its state words, and --set is applied after that, so an explicit value has the last word.
    board.setProfile(chooseProfile(parser));
    if (parser.isSet(QStringLiteral("anonymous")))
        board.setAnonymous(true);
    if (parser.isSet(QStringLiteral("running")))
        board.switchOnStateWords();
    setRegisters(parser, board);
    if (parser.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        const uint seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok)
            die(QStringLiteral("--seed needs a whole number"));
        board.setSeed(seed);
    }
    board.setFaults(chooseFaults(parser));
    // Asked once both the profile and the faults are in place. A non-empty answer ends the program
    // before a terminal is opened, so a test does not wait for a fault that would never appear.
    if (const QString missing = board.missingFaultRegisters(); !missing.isEmpty())
        die(QStringLiteral("the fault cannot show: %1").arg(missing));
    QString error;
    if (parser.isSet(QStringLiteral("trace")) && !board.setTraceFile(parser.value(QStringLiteral("trace")), &error))
        die(error);
    if (parser.isSet(QStringLiteral("reply-trace"))
        && !board.setReplyTraceFile(parser.value(QStringLiteral("reply-trace")), &error))
        die(error);

    // Signals end the event loop so that the link is removed on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        die(QStringLiteral("socketpair failed"));
    // The notifier acts only while the event loop runs. A signal caught during the setup below
    // leaves its byte in the socket, and the loop then quits as soon as it starts.
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Installed before the terminal is opened and the link made, so that from then on these
    // signals take the orderly way out instead of killing the process with the link left behind.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &action, nullptr);

    if (!board.open(&error))
        die(error);
    const QString slave = board.slavePath();
    // Empty when --link was not given, which makeLink's caller, the status line and removeLink all
    // take as "no link".
    const QString link = parser.value(QStringLiteral("link"));
    if (!link.isEmpty())
        makeLink(link, slave);

    // Printed after the link exists, so a program that waits for this line can open either name at
    // once. The flush is needed because stdout is fully buffered when it is a pipe, and the reader
    // would otherwise wait for a line still held here.
    std::printf("%s\n", qPrintable(slave));
    std::fflush(stdout);
    const BoardProfile &profile = board.profile();
    // This goes to stderr to leave the path alone on stdout. The model counts as anonymous if
    // either the option or the profile says so.
    std::fprintf(stderr, "virtual-board: %s (%04X%s) on %s%s%s\n", qPrintable(profile.name), profile.deviceId,
                 parser.isSet(QStringLiteral("anonymous")) || profile.anonymous ? ", anonymous" : "",
                 qPrintable(slave), link.isEmpty() ? "" : " linked as ", qPrintable(link));

    // The lambda holds references to link and slave, which are locals of main and outlive the
    // event loop that calls it.
    QObject::connect(&board, &VirtualBoard::unplugged, &app, [&link, &slave] {
        // The name goes with the terminal, as a pulled adapter's does, not a
        // moment later on the way out: the system may hand the freed pty's
        // number to another program at once, and a client still waiting on
        // the name would open that one.
        removeLink(link, slave);
        std::fprintf(stderr, "virtual-board: unplugged\n");
        QCoreApplication::quit();
    });

    // quit() gives 0, so a signal and an unplug both end with status 0, while failures during the
    // start end with 1 through die.
    const int result = app.exec();
    removeLink(link, slave);
    return result;
}

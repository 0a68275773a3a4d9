/*
 * Turns the text of a recipe into checked steps, or into its first fault with the line number.
 * load reads the file and hands the bytes to read, which strips comments line by line, parses, and
 * passes each command to readCommand. Recipe-only commands go to readers that fill the step; the
 * others go to checkInterface, which just judges them. The checks report through Fault, and the
 * first fault ends the reading with no steps left. Commands are judged one by one against the
 * RecipeTarget, without regard to what earlier commands would change.
 */
#include "recipes/recipereader.h"

#include "automation/scpiinstrument.h"
#include "files/clientfile.h"
#include "files/userfile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace RecipeReader {

namespace {

// The first fault of a command; none while it is sound.
struct Fault
{
    int error = Scpi::Error::none;
    QString reason;
    // True means a fault, not success, which allows the form "if (const Fault bad = ...) return
    // bad". Being explicit, it does not turn into a number by accident.
    explicit operator bool() const { return error != Scpi::Error::none; }
};

Fault fault(int error, const QString &reason)
{
    return Fault{error, reason};
}

// The question mark is kept, so that a reason tells PAR:SETP? from PAR:SETP.
QString shownHeader(const Scpi::Command &command)
{
    return command.header + (command.query ? QStringLiteral("?") : QString());
}

// Both bounds are allowed. It has to run before number, boolean, hex4 or parameterOf, which use
// parameters.at(index) and need an index inside the list.
Fault countParameters(const Scpi::Command &command, int least, int most)
{
    const int count = command.parameters.size();
    const QString wanted = least == most ? QString::number(least) : QStringLiteral("%1 or %2").arg(least).arg(most);
    if (count < least)
        return fault(Scpi::Error::missingParameter,
                     QStringLiteral("%1 needs %2 parameter(s)").arg(shownHeader(command), wanted));
    if (count > most)
        return fault(Scpi::Error::parameterNotAllowed,
                     QStringLiteral("%1 takes %2 parameter(s)").arg(shownHeader(command), wanted));
    return Fault();
}

Fault countParameters(const Scpi::Command &command, int count)
{
    return countParameters(command, count, count);
}

// A number parameter, and what it is for in the reason of a fault.
Fault number(const Scpi::Command &command, int index, const char *what, double *value)
{
    const Scpi::Parameter &parameter = command.parameters.at(index);
    // A quoted "5" is refused even though its text would parse: the kind of parameter counts, not
    // just its content.
    if (parameter.quoted)
        return fault(Scpi::Error::dataType, QStringLiteral("the %1 is a number, not a string").arg(QLatin1String(what)));
    if (!Scpi::parseNumber(parameter.text, value))
        return fault(Scpi::Error::numericData,
                     QStringLiteral("the %1 is not a number: %2").arg(QLatin1String(what), parameter.text.left(40)));
    return Fault();
}

// Both ends pass, 0 s and exactly maxSeconds. The value is stored before the range test, so after
// a fault it holds the refused number; read drops the step then.
Fault seconds(const Scpi::Command &command, int index, const char *what, double *value)
{
    if (const Fault bad = number(command, index, what, value))
        return bad;
    if (*value < 0.0 || *value > maxSeconds)
        return fault(Scpi::Error::dataOutOfRange, QStringLiteral("the %1 is %2 s, not 0 .. %3 s")
                                                      .arg(QLatin1String(what), Scpi::number(*value),
                                                           Scpi::number(maxSeconds)));
    return Fault();
}

// Judges the form alone. The parsed state is dropped, since the step carries the command as read.
Fault boolean(const Scpi::Command &command, int index)
{
    bool on = false;
    const QString &text = command.parameters.at(index).text;
    if (!Scpi::parseBoolean(text, &on))
        return fault(Scpi::Error::illegalParameterValue, QStringLiteral("ON, OFF, 1 or 0, not %1").arg(text.left(40)));
    return Fault();
}

// The pointer is set in either case: null together with a fault, otherwise to what the target
// handed out.
Fault parameterOf(const Scpi::Command &command, int index, const RecipeTarget &target,
                  const RecipeTarget::Parameter **found)
{
    const QString name = command.parameters.at(index).text;
    *found = target.parameter(name);
    if (!*found)
        return fault(Scpi::Error::illegalParameterValue, QStringLiteral("no parameter \"%1\"").arg(name));
    return Fault();
}

// A value to be written to the parameter's set value: inside the limits
// the panel enforces, read from the board.
Fault settable(const RecipeTarget::Parameter &parameter)
{
    // The tests go from lasting reasons to a passing one: a missing set-point stays missing, while
    // limits not read yet may be there at the next try.
    if (!parameter.hasSetPoint)
        return fault(Scpi::Error::settingsConflict, QStringLiteral("%1 has no set-point").arg(parameter.name));
    if (!parameter.settable())
        return fault(Scpi::Error::settingsConflict, QStringLiteral("%1 has no limits").arg(parameter.name));
    if (!parameter.limitsKnown())
        return fault(Scpi::Error::dataStale,
                     QStringLiteral("the limits of %1 have not been read from the board yet").arg(parameter.name));
    return Fault();
}

// Values equal to a limit pass. settable has to come first, as min and max are compared here
// without asking whether they have been read.
Fault inLimits(const RecipeTarget::Parameter &parameter, double value)
{
    if (value < parameter.min || value > parameter.max)
        return fault(Scpi::Error::dataOutOfRange, ScpiInstrument::outOfRangeText(parameter.name, value, parameter.unit,
                                                                                 parameter.min, parameter.max));
    return Fault();
}

// Looks at the form alone; whether the board has such a register is not asked.
Fault hex4(const Scpi::Command &command, int index, const char *what)
{
    const QString text = command.parameters.at(index).text;
    if (!Scpi::isHex4(text))
        return fault(Scpi::Error::illegalParameterValue, QStringLiteral("a register %1 is four hexadecimal digits, not %2")
                                                             .arg(QLatin1String(what), text.left(40)));
    return Fault();
}

// Carries the interface's error number and wording over unchanged, so that a recipe is refused in
// the same terms.
Fault fileFault(const ScpiInstrument::Result &result)
{
    return fault(result.error, result.detail);
}

// ---- The commands only recipes have -----------------------------------------------

Fault readWait(const Scpi::Command &command, RecipeStep *step)
{
    if (const Fault bad = countParameters(command, 1))
        return bad;
    step->kind = RecipeStep::Kind::Wait;
    return seconds(command, 0, "wait", &step->seconds);
}

// Goes through the parameters from left to right and fills the step on the way, so the leftmost
// fault is the one reported.
Fault readWaitStable(const Scpi::Command &command, const RecipeTarget &target, RecipeStep *step)
{
    if (const Fault bad = countParameters(command, 3, 4))
        return bad;
    step->kind = RecipeStep::Kind::WaitStable;
    const RecipeTarget::Parameter *parameter = nullptr;
    if (const Fault bad = parameterOf(command, 0, target, &parameter))
        return bad;
    // Stability compares the measured value with the set value, so both must exist. When both are
    // missing, the reason names the measured value.
    if (!parameter->hasMeasured || !parameter->hasSetPoint)
        return fault(Scpi::Error::settingsConflict,
                     QStringLiteral("%1 has no %2 to wait for").arg(parameter->name,
                                                                   parameter->hasMeasured ? QStringLiteral("set-point")
                                                                                          : QStringLiteral("measured value")));
    // Taken from the parameter found, not from the recipe's text, so the step has the name as the
    // target knows it.
    step->parameter = parameter->name;
    if (const Fault bad = number(command, 1, "tolerance", &step->tolerance))
        return bad;
    // A tolerance of exactly 0 passes.
    if (step->tolerance < 0.0)
        return fault(Scpi::Error::dataOutOfRange,
                     QStringLiteral("the tolerance is %1, below 0").arg(Scpi::number(step->tolerance)));
    if (const Fault bad = seconds(command, 2, "time to stay stable", &step->seconds))
        return bad;
    // Without a fourth parameter timeout keeps its NaN, the mark for none. A time-out equal to the
    // stable time passes: 10 s for 10 s.
    if (command.parameters.size() == 4) {
        if (const Fault bad = seconds(command, 3, "time-out", &step->timeout))
            return bad;
        // It could only fail.
        if (step->timeout < step->seconds)
            return fault(Scpi::Error::dataOutOfRange,
                         QStringLiteral("the time-out (%1 s) is shorter than the %2 s the value must stay stable")
                             .arg(Scpi::number(step->timeout), Scpi::number(step->seconds)));
    }
    return Fault();
}

// The numbers are judged first and the limits last, so a malformed sweep is reported as such even
// while the limits have not been read from the board.
Fault readSweep(const Scpi::Command &command, const RecipeTarget &target, RecipeStep *step)
{
    if (const Fault bad = countParameters(command, 5))
        return bad;
    step->kind = RecipeStep::Kind::Sweep;
    const RecipeTarget::Parameter *parameter = nullptr;
    if (const Fault bad = parameterOf(command, 0, target, &parameter))
        return bad;
    step->parameter = parameter->name;
    if (const Fault bad = number(command, 1, "start", &step->start))
        return bad;
    if (const Fault bad = number(command, 2, "stop", &step->stop))
        return bad;
    if (const Fault bad = number(command, 3, "step", &step->step))
        return bad;
    // Put as "not above 0" so that NaN fails along with 0 and negative steps. The division below
    // relies on it.
    if (!(step->step > 0.0))
        return fault(Scpi::Error::dataOutOfRange, QStringLiteral("the step is %1; it is above 0 (start and stop give the "
                                                                 "direction)")
                                                      .arg(Scpi::number(step->step)));
    // A ratio of n means n + 1 values: 0 to 10 by 1 has the ratio 10 and 11 values. A ratio equal
    // to maxSweepValues is therefore one value too many. Comparing as double also keeps a tiny
    // step from reaching sweepCount with a ratio its integer cannot hold.
    if (std::abs(step->stop - step->start) / step->step >= double(maxSweepValues))
        return fault(Scpi::Error::dataOutOfRange,
                     QStringLiteral("the sweep has more than %1 values").arg(maxSweepValues));
    if (const Fault bad = seconds(command, 4, "dwell", &step->dwell))
        return bad;
    // Has to come before inLimits, which takes min and max as they stand.
    if (const Fault bad = settable(*parameter))
        return bad;
    // The values lie between start and stop: inside when both ends are.
    for (const double end : {step->start, step->stop}) {
        // Start is tested before stop, so its value is the one named when both lie outside.
        if (const Fault bad = inLimits(*parameter, end))
            return fault(bad.error, QStringLiteral("the sweep goes outside the limits: ") + bad.reason);
    }
    return Fault();
}

// ---- The interface's commands, judged as it judges them ----------------------------

Fault checkParameterCommand(const Scpi::Command &command, const RecipeTarget &target)
{
    // Just the set form takes a second parameter; the query and the other headers take the name
    // alone.
    const bool setPoint = Scpi::headerMatches(QStringLiteral("PARameter:SETPoint"), command.header);
    if (const Fault bad = countParameters(command, setPoint && !command.query ? 2 : 1))
        return bad;
    double value = 0.0;
    // The value is judged before the name is looked up, so a command wrong in both is reported for
    // its number.
    if (setPoint && !command.query) {
        if (const Fault bad = number(command, 1, "set value", &value))
            return bad;
    }
    const RecipeTarget::Parameter *parameter = nullptr;
    if (const Fault bad = parameterOf(command, 0, target, &parameter))
        return bad;
    // Setting needs known limits and a value inside them. A query goes on to the table below,
    // where it is enough that the field exists.
    if (setPoint && !command.query) {
        if (const Fault bad = settable(*parameter))
            return bad;
        return inLimits(*parameter, value);
    }
    // One row for each field a parameter may lack. PAR:UNIT? matches no row, so it passes for any
    // parameter the target knows.
    const struct
    {
        const char *pattern;
        bool has;
        const char *what;
    } fields[] = {{"PARameter:SETPoint", parameter->hasSetPoint, "set-point"},
                  {"PARameter:MEASure", parameter->hasMeasured, "measured value"},
                  {"PARameter:MINimum", parameter->hasMin, "lower limit"},
                  {"PARameter:MAXimum", parameter->hasMax, "upper limit"}};
    for (const auto &field : fields) {
        if (Scpi::headerMatches(QLatin1String(field.pattern), command.header) && !field.has)
            return fault(Scpi::Error::settingsConflict,
                         QStringLiteral("%1 has no %2").arg(parameter->name, QLatin1String(field.what)));
    }
    return Fault(); // PAR:UNIT?
}

// The form is judged before the equipment: a bad state is reported even on a model without the
// switch.
Fault checkSwitch(const Scpi::Command &command, const RecipeTarget &target, bool laser)
{
    if (const Fault bad = countParameters(command, command.query ? 0 : 1))
        return bad;
    if (!command.query) {
        if (const Fault bad = boolean(command, 0))
            return bad;
    }
    // Queries need the switch as well, not just commands that change it.
    if (!(laser ? target.hasLaser : target.hasTec))
        return fault(Scpi::Error::hardwareMissing,
                     QStringLiteral("%1 has no %2 switch").arg(target.model, laser ? QStringLiteral("LASER")
                                                                                   : QStringLiteral("TEC")));
    return Fault();
}

// Judges the preset file while the recipe is being read, so one that would be refused stops the
// recipe before its first step. The verdict holds for the file as it is at this moment.
Fault checkPreset(const Scpi::Command &command, const RecipeTarget &target)
{
    if (const Fault bad = countParameters(command, 1))
        return bad;
    const ClientFile::Check file = ClientFile::toRead(command.parameters.at(0).text, QStringLiteral(".msf"));
    const ScpiInstrument::Result refused = ScpiInstrument::fileRefusal(
        file, QStringLiteral("a preset is a settings file (*.msf)"), QStringLiteral("not a settings file: %1"));
    // An unusable path ends here, before PresetCheck is asked to load it.
    if (refused.error != Scpi::Error::none)
        return fileFault(refused);
    // What it would send is decided now, as loading it decides.
    const PresetCheck::Result preset = PresetCheck::load(file.path, target.presetRegisters, target.modelId);
    if (!preset.accepted()) {
        // The path is put in front just when the refusal does not name it already, so it is not
        // shown twice.
        const QString refusal = preset.refusal(file.path);
        return fault(Scpi::Error::execution, refusal.contains(file.path)
                                                 ? refusal
                                                 : QStringLiteral("%1: %2").arg(file.path, refusal));
    }
    return Fault();
}

Fault checkRecording(const Scpi::Command &command)
{
    if (const Fault bad = countParameters(command, 1))
        return bad;
    const QString name = command.parameters.at(0).text;
    // The ending is matched without regard to case, so RUN.CSV passes.
    if (!name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return fault(Scpi::Error::fileName, QStringLiteral("a recording is a CSV file (*.csv)"));
    // Ending and place are the two things asked here; a file that exists already is no reason to
    // refuse.
    if (!ClientFile::insideWorkingDirectory(name))
        return fault(Scpi::Error::fileName, QStringLiteral("a recording stays in the working directory: %1").arg(name));
    return Fault();
}

// Sorts out unknown commands first, then takes those with parameters of their own, then the rest
// by count. An interface command that takes parameters needs its own branch here, or the count at
// the end refuses it.
Fault checkInterface(const Scpi::Command &command, const RecipeTarget &target)
{
    // The patterns follow SCPI notation: the capitals are the short form and the bracketed part is
    // optional, so REG and REGISTER:VALUE both fit REGister[:VALue].
    const auto is = [&command](const char *pattern) {
        return Scpi::headerMatches(QLatin1String(pattern), command.header);
    };
    if (!ScpiInstrument::isInterfaceCommand(command))
        return fault(Scpi::Error::undefinedHeader,
                     QStringLiteral("%1 is not a command of recipes").arg(shownHeader(command)));
    if (is("*RST"))
        return fault(Scpi::Error::execution, QStringLiteral("*RST is not available: a laser driver is not reset by script"));
    if (is("PARameter:SETPoint") || is("PARameter:MEASure") || is("PARameter:MINimum") || is("PARameter:MAXimum")
        || is("PARameter:UNIT"))
        return checkParameterCommand(command, target);
    // A query takes the code, a write the code and the value. Both are judged as hexadecimal
    // words; no parameter limits are compared for a raw register.
    if (is("REGister[:VALue]")) {
        if (const Fault bad = countParameters(command, command.query ? 1 : 2))
            return bad;
        if (const Fault bad = hex4(command, 0, "code"))
            return bad;
        return command.query ? Fault() : hex4(command, 1, "value");
    }
    if (is("LASer[:STATe]"))
        return checkSwitch(command, target, true);
    if (is("TEC[:STATe]"))
        return checkSwitch(command, target, false);
    if (is("OPTion[:STATe]")) {
        if (const Fault bad = countParameters(command, command.query ? 1 : 2))
            return bad;
        const QString name = command.parameters.at(0).text;
        // An unknown option is reported before its state is judged.
        if (!target.hasOption(name))
            return fault(Scpi::Error::illegalParameterValue, QStringLiteral("no option \"%1\"").arg(name));
        return command.query ? Fault() : boolean(command, 1);
    }
    if (is("MMEMory:LOAD:PRESet"))
        return checkPreset(command, target);
    if (is("RECord:STARt"))
        return checkRecording(command);
    // The rest takes no parameters: *IDN?, *CLS, *OPC, SYSTem:…?, the
    // catalogues, RECord:STOP, RECord?.
    return countParameters(command, 0);
}

// The recipe-only commands are picked out before checkInterface, whose first test would turn away
// a header the interface does not know.
Fault readCommand(const Scpi::Command &command, const RecipeTarget &target, RecipeStep *step)
{
    const bool waitStable = Scpi::headerMatches(QStringLiteral("WAIT:STABle"), command.header);
    const bool wait = Scpi::headerMatches(QStringLiteral("WAIT[:TIME]"), command.header);
    const bool sweep = Scpi::headerMatches(QStringLiteral("SWEep"), command.header);
    // The readers below do not look at query, so without this "WAIT? 5" would be taken for a plain
    // wait.
    if ((waitStable || wait || sweep) && command.query)
        return fault(Scpi::Error::undefinedHeader, QStringLiteral("%1 has no query form").arg(shownHeader(command)));
    if (waitStable)
        return readWaitStable(command, target, step);
    if (wait)
        return readWait(command, step);
    if (sweep)
        return readSweep(command, target, step);
    // No other fields are filled for these: the step keeps the command as parsed, and the check
    // decides whether it may stay.
    step->kind = RecipeStep::Kind::Interface;
    return checkInterface(command, target);
}

// The line without its comment: from the first '#' outside a string.
QByteArray withoutComment(const QByteArray &line)
{
    // Holds the quote that opened the current string, 0 outside one. The other kind does not close
    // it, so in "a'#b" the # stays. A doubled quote closes and reopens the string, and an unclosed
    // one keeps the rest of the line.
    char open = 0;
    for (int i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (open) {
            if (c == open)
                open = 0;
        } else if (c == '"' || c == '\'') {
            open = c;
        } else if (c == '#') {
            return line.left(i);
        }
    }
    return line;
}

// Decoding puts a replacement character in place of invalid bytes, so encoding again gives other
// bytes than came in: a lone E9 comes back as EF BF BD.
bool isUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

QString Result::refusal() const
{
    const QString file = recipe.fileName.isEmpty() ? QStringLiteral("the recipe") : recipe.fileName;
    if (line == 0)
        return QStringLiteral("%1: %2").arg(file, reason);
    return QStringLiteral("%1 line %2: %3").arg(file).arg(line).arg(reason);
}

// The path serves for naming alone; the text comes entirely from bytes.
Result read(const QByteArray &bytes, const RecipeTarget &target, const QString &path)
{
    Result result;
    const QFileInfo info(path);
    result.recipe.path = info.absoluteFilePath();
    result.recipe.fileName = info.fileName();
    result.recipe.name = info.completeBaseName();
    // Clears the steps so that a refused recipe cannot run in part. The lines stay, up to and
    // including the faulty one.
    const auto refuse = [&result](int line, int error, const QString &reason) {
        result.line = line;
        result.error = error;
        result.reason = reason;
        result.recipe.steps.clear();
        return result;
    };

    // Splitting raw bytes is sound, as a line feed never occurs inside a longer UTF-8 sequence.
    // "a\nb\n" gives a, b and an empty piece, which is then removed; empty input gives one empty
    // line and no steps.
    QList<QByteArray> lines = bytes.split('\n');
    // A last line end ends the last line; it starts none.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    // A byte order mark belongs at the start of the file alone; its three bytes go before the
    // first command is parsed.
    if (!lines.isEmpty() && lines.constFirst().startsWith("\xEF\xBB\xBF"))
        lines.first().remove(0, 3);
    for (int index = 0; index < lines.size(); ++index) {
        QByteArray line = lines.at(index);
        const int number = index + 1;
        // With CR LF line ends the CR goes here, before it can count toward the length or reach
        // the parser.
        if (line.endsWith('\r'))
            line.chop(1);
        // Stored before the checks, blank and comment lines included, so that step.line - 1 is the
        // index of a step's text in lines.
        result.recipe.lines << QString::fromUtf8(line);
        if (!isUtf8(line))
            return refuse(number, Scpi::Error::invalidCharacter, QStringLiteral("the line is not UTF-8 text"));
        if (line.size() > maxLineBytes)
            return refuse(number, Scpi::Error::inputBufferOverrun,
                          QStringLiteral("the line is longer than %1 bytes").arg(maxLineBytes));
        const QByteArray code = withoutComment(line);
        if (code.trimmed().isEmpty())
            continue;
        // A syntax fault refuses the whole line before any of its commands is judged.
        const Scpi::Line parsed = Scpi::parseLine(code);
        if (parsed.error != Scpi::Error::none)
            return refuse(number, parsed.error, Scpi::errorText(parsed.error) + QStringLiteral(": ") + parsed.detail);
        for (const Scpi::Command &command : parsed.commands) {
            RecipeStep step;
            step.line = number;
            step.command = command;
            if (const Fault bad = readCommand(command, target, &step))
                return refuse(number, bad.error, bad.reason);
            result.recipe.steps << step;
        }
    }
    // A text of comments alone arrives here too, with no steps and no fault.
    return result;
}

Result load(const QString &name, const RecipeTarget &target)
{
    Result result;
    const ClientFile::Check file = ClientFile::toRead(name, QStringLiteral(".scpi"));
    const QFileInfo info(file.path);
    // Filled in before the first test, so that refusal can name the file whichever test fails.
    result.recipe.path = file.path;
    result.recipe.fileName = info.fileName();
    result.recipe.name = info.completeBaseName();
    const ScpiInstrument::Result refused = ScpiInstrument::fileRefusal(
        file, QStringLiteral("a recipe is a *.scpi file"), QStringLiteral("not a recipe file: %1"));
    if (refused.error != Scpi::Error::none) {
        result.error = refused.error;
        result.reason = refused.detail;
        // A missing file gets its own wording while the error number stays; the path shows where
        // it was looked for.
        if (result.error == Scpi::Error::fileNameNotFound)
            result.reason = QStringLiteral("no such file: %1").arg(file.path);
        return result;
    }
    QFile source(file.path);
    QString error;
    if (UserFile::openForReading(source, QIODevice::OpenMode(), &error) != UserFile::Outcome::Opened) {
        result.error = Scpi::Error::fileName;
        result.reason = QStringLiteral("cannot read %1: %2").arg(file.path, error);
        return result;
    }
    // Read no more than it may hold: it could have grown since.
    const QByteArray bytes = source.read(ClientFile::maxReadBytes + 1);
    // One byte more than allowed was asked for, which reveals a file that is too large: exactly
    // maxReadBytes passes, one more is refused.
    if (bytes.size() > ClientFile::maxReadBytes) {
        result.error = Scpi::Error::fileName;
        result.reason = QStringLiteral("not a recipe file: %1").arg(file.path);
        return result;
    }
    // read builds a Result of its own; the one filled above serves the refusals of load.
    return read(bytes, target, file.path);
}

} // namespace RecipeReader

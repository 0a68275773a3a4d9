/*
 * Carries out parsed SCPI commands on a device session and gives each a Result: a reply, an error,
 * or "pending" while requests are still on their way to the board. run finds the handler, first in
 * the built-in table and then among the added commands; the handler checks parameters and state
 * before it touches the session. Work that queues requests goes through waitFor or
 * waitForSequence, which store a Wait under the client's origin. The session's signals, or a
 * timer, later close that wait and finish emits the final Result. The origin string ties command,
 * requests and Result together.
 */
#include "automation/scpiinstrument.h"

#include "automation/scpierrorqueue.h"
#include "config/device.h"
#include "files/clientfile.h"
#include "product/product.h"
#include "protocol/protocol.h"
#include "recording/csvrecorder.h"
#include "session/followedrequests.h"
#include "session/outputswitches.h"
#include "session/savedoptions.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>

#include <cmath>

namespace {

const QString maker = QStringLiteral("Ostrel Electronics");

using Result = ScpiInstrument::Result;

Result done()
{
    return Result();
}

// Units in replies are ASCII: the degree sign is written "deg".
QString asciiUnit(QString unit)
{
    // Only the degree sign is replaced and the rest of the unit is kept: "°C" becomes "degC".
    unit.replace(QChar(0x00B0), QStringLiteral("deg"));
    return unit;
}

// One line of text for a reply: line ends and other control characters
// become blanks.
QString oneLine(QString text)
{
    // Each control character becomes its own blank, so a CR LF in the middle leaves two blanks,
    // while one at the end is trimmed away. Characters above 0x7f stay as they are.
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

} // namespace

QString ScpiInstrument::connectionStateName(DeviceSession::State state)
{
    // The name comes from the enum's meta-object, so State::Running gives "RUNNING". A value
    // without a key gives a null pointer, which becomes an empty string. Renaming an enumerator
    // changes what clients read.
    return QString::fromLatin1(QMetaEnum::fromType<DeviceSession::State>().valueToKey(static_cast<int>(state)))
        .toUpper();
}

Result ScpiInstrument::failure(int error, const QString &detail)
{
    Result result;
    result.error = error;
    result.detail = detail;
    return result;
}

Result ScpiInstrument::answer(const QString &reply)
{
    // hasReply is kept apart from the text, so an empty reply, such as a catalogue without
    // entries, still counts as a reply and differs from a command that answers nothing.
    Result result;
    result.hasReply = true;
    result.reply = reply;
    return result;
}

// Returns true only for the exact count and leaves result alone then. On false, result holds the
// error to pass on: with count 1, no parameter gives missingParameter and two give
// parameterNotAllowed. Handlers call it before they index command.parameters, since at() needs the
// entry to exist.
bool ScpiInstrument::countParameters(const Scpi::Command &command, int count, Result *result)
{
    if (command.parameters.size() < count) {
        *result = failure(Scpi::Error::missingParameter,
                          QStringLiteral("%1 needs %2 parameter(s)").arg(command.header).arg(count));
        return false;
    }
    if (command.parameters.size() > count) {
        *result = failure(Scpi::Error::parameterNotAllowed,
                          QStringLiteral("%1 takes %2 parameter(s)").arg(command.header).arg(count));
        return false;
    }
    return true;
}

// The session is used at once for the connections below, so the constructor needs a valid one. The
// recorder made here has this object as its parent, which is how setRecorder later tells it from
// one that was handed in.
ScpiInstrument::ScpiInstrument(DeviceSession *session, QObject *parent)
    : QObject(parent)
    , session(session)
    , csvRecorder(new CsvRecorder(session, this))
{
    // This connection must stay direct, unlike the two below: waitFor reads counted as soon as
    // send() returns. Queued delivery would come after counting is switched off, and each command
    // would look as if it had sent nothing.
    connect(session->requests(), &FollowedRequests::requestQueued, this, [this](const QString &, const QString &origin) {
        // Requests queued outside waitFor's send(), or under another origin, are not part of the
        // command and would make it wait for reports that are not its own.
        if (counting && origin == countingOrigin)
            ++counted;
    });
    // Reported from inside the session's handling: taken up afterwards.
    connect(session->requests(), &FollowedRequests::requestFinished, this, &ScpiInstrument::requestFinished,
            Qt::QueuedConnection);
    connect(
        session->requests(), &FollowedRequests::writeSequenceFinished, this,
        [this](const QString &, int written, int total, int id) { sequenceFinished(written, total, id); },
        Qt::QueuedConnection);
}

// True for exactly three forms: SEQuence:ABORt without parameters, and LASer or TEC with one
// parameter that reads as false. Such commands pass the write hold in run, so a form added here
// gets past a running recipe as well. A parameter that is no boolean makes it false, and the
// command is then held like other writes.
bool ScpiInstrument::isOffCommand(const Scpi::Command &command)
{
    if (!command.query && command.parameters.isEmpty()
        && Scpi::headerMatches(QStringLiteral("SEQuence:ABORt"), command.header))
        return true;
    if (command.query || command.parameters.size() != 1)
        return false;
    if (!Scpi::headerMatches(QStringLiteral("LASer[:STATe]"), command.header)
        && !Scpi::headerMatches(QStringLiteral("TEC[:STATe]"), command.header))
        return false;
    bool on = true;
    return Scpi::parseBoolean(command.parameters.at(0).text, &on) && !on;
}

// True when the line holds at least one off command and otherwise only *OPC, *OPC? or *WAI. "LASer
// OFF;*OPC?" qualifies; "*OPC?" alone does not, since off stays false, and "LASer OFF;RECord:STOP"
// does not, because of the second command. A line with a parse error never qualifies.
bool ScpiInstrument::isOffLine(const Scpi::Line &line)
{
    if (line.error != Scpi::Error::none)
        return false;
    bool off = false;
    for (const Scpi::Command &command : line.commands) {
        if (isOffCommand(command)) {
            off = true;
            continue;
        }
        // Waiting for what came before: nothing else runs for it.
        if (!Scpi::headerMatches(QStringLiteral("*OPC"), command.header)
            && !(Scpi::headerMatches(QStringLiteral("*WAI"), command.header) && !command.query))
            return false;
    }
    return off;
}

CsvRecorder *ScpiInstrument::recorder() const
{
    return csvRecorder;
}

// A null recorder is accepted: recordStart then fails with "no recorder", recordStop does nothing
// and recordState answers 0.
void ScpiInstrument::setRecorder(CsvRecorder *recorder)
{
    if (recorder == csvRecorder)
        return;
    // An own recorder that nothing started goes: it would only follow every
    // polling pass for nothing.
    if (csvRecorder && csvRecorder->parent() == this && !csvRecorder->isRecording())
        delete csvRecorder.data();
    csvRecorder = recorder;
}

namespace {

// Every command of the interface: its header, its handler, whether it has a
// query form and a set form, and whether the set form changes the board or
// what is recorded of it (a write, held while a recipe runs).
struct Entry
{
    const char *pattern;
    ScpiInstrument::Result (ScpiInstrument::*handler)(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    bool query;
    bool set;
    bool write;
};

} // namespace

// The table is the instrument's own: its handlers are private members.
struct ScpiInstrument::Table
{
    // Gives the first entry whose header matches and that has the wanted form. A match on the
    // header alone is not enough: "*IDN" without the question mark finds nothing, and run reports
    // undefinedHeader unless an added command takes it. The table is static, so the returned
    // pointer stays valid after the call.
    static const Entry *find(const Scpi::Command &command)
    {
        static const Entry table[] = {
            {"*IDN", &ScpiInstrument::identify, true, false, false},
            {"*CLS", &ScpiInstrument::clearStatus, false, true, false},
            {"*OPC", &ScpiInstrument::operationComplete, true, true, false},
            {"*WAI", &ScpiInstrument::operationComplete, false, true, false},
            {"*RST", &ScpiInstrument::noReset, true, true, true},
            {"SYSTem:ERRor[:NEXT]", &ScpiInstrument::nextError, true, false, false},
            {"SYSTem:ERRor:COUNt", &ScpiInstrument::errorCount, true, false, false},
            {"SYSTem:CONNection", &ScpiInstrument::connectionState, true, false, false},
            {"SYSTem:MODel", &ScpiInstrument::model, true, false, false},
            {"SYSTem:LERRor", &ScpiInstrument::lastError, true, false, false},
            {"PARameter:CATalog", &ScpiInstrument::parameterCatalog, true, false, false},
            {"PARameter:SETPoint", &ScpiInstrument::setPoint, true, true, true},
            {"PARameter:MEASure", &ScpiInstrument::measured, true, false, false},
            {"PARameter:MINimum", &ScpiInstrument::minimum, true, false, false},
            {"PARameter:MAXimum", &ScpiInstrument::maximum, true, false, false},
            {"PARameter:UNIT", &ScpiInstrument::unit, true, false, false},
            {"REGister[:VALue]", &ScpiInstrument::registerValue, true, true, true},
            {"LASer[:STATe]", &ScpiInstrument::laser, true, true, true},
            {"TEC[:STATe]", &ScpiInstrument::tec, true, true, true},
            {"OPTion:CATalog", &ScpiInstrument::optionCatalog, true, false, false},
            {"OPTion[:STATe]", &ScpiInstrument::option, true, true, true},
            {"MMEMory:LOAD:PRESet", &ScpiInstrument::loadPreset, false, true, true},
            {"RECord:STARt", &ScpiInstrument::recordStart, false, true, true},
            {"RECord:STOP", &ScpiInstrument::recordStop, false, true, true},
            {"RECord[:STATe]", &ScpiInstrument::recordState, true, false, false},
        };
        for (const Entry &entry : table) {
            if (!Scpi::headerMatches(QLatin1String(entry.pattern), command.header))
                continue;
            if ((command.query && !entry.query) || (!command.query && !entry.set))
                continue;
            return &entry;
        }
        return nullptr;
    }
};

bool ScpiInstrument::isInterfaceCommand(const Scpi::Command &command)
{
    // Looks at the built-in table only, so a command registered through addCommand gives false.
    // The form counts too: "*CLS" is true and "*CLS?" is false.
    return Table::find(command) != nullptr;
}

void ScpiInstrument::addCommand(const QString &pattern, bool query, bool set, Kind kind, Handler handler)
{
    // Entries are searched in the order they were added, after the built-in table. An added
    // command therefore cannot replace a built-in form, though it can supply a form the table
    // lacks, and the first of two equal patterns wins.
    added.push_back(Added{pattern, query, set, kind, std::move(handler)});
}

void ScpiInstrument::complete(const QString &origin, const Result &result)
{
    // Only emits the signal; waits is not touched. It does not end a wait begun by waitFor or
    // waitForSequence, which closes through finish.
    emit finished(origin, result);
}

void ScpiInstrument::holdWrites(const QString &holder, const QString &reason)
{
    // The holder is an origin, compared as it stands in run. It must not be empty, because an
    // empty writeHolder is what means "no hold" to run and writesHeld.
    writeHolder = holder;
    holdReason = reason;
}

void ScpiInstrument::releaseWrites()
{
    writeHolder.clear();
    holdReason.clear();
}

bool ScpiInstrument::writesHeld() const
{
    return !writeHolder.isEmpty();
}

// Returns failures to the caller and does not put them into errors; the queue is only passed on to
// the handlers. A pending Result means the real one follows through the finished signal under the
// same origin.
Result ScpiInstrument::run(const Scpi::Command &command, const QString &origin, ScpiErrorQueue *errors)
{
    if (!session)
        return failure(Scpi::Error::execution, QStringLiteral("no device session"));
    // While a recipe runs, the board is its alone: the others still read,
    // and an off command is never held.
    const auto held = [&](bool write) {
        // With the hold set for origin A, a REGister write from B is refused with
        // settingsConflict, while B's REGister? query and B's LASer OFF go through, and A's own
        // writes are not affected.
        return write && !command.query && !writeHolder.isEmpty() && origin != writeHolder && !isOffCommand(command);
    };
    const QString heldText = QStringLiteral("%1: writes are taken again when it has ended").arg(holdReason);
    if (const Entry *entry = Table::find(command)) {
        if (held(entry->write))
            return failure(Scpi::Error::settingsConflict, heldText);
        return (this->*entry->handler)(command, origin, errors);
    }
    // Added commands go through the same form and hold tests as the table's, with Kind::Write in
    // the role of the table's write flag.
    for (const Added &entry : added) {
        if (!Scpi::headerMatches(entry.pattern, command.header))
            continue;
        if ((command.query && !entry.query) || (!command.query && !entry.set))
            continue;
        if (held(entry.kind == Kind::Write))
            return failure(Scpi::Error::settingsConflict, heldText);
        return entry.handler(command, origin, errors);
    }
    return failure(Scpi::Error::undefinedHeader, command.header + (command.query ? QStringLiteral("?") : QString()));
}

QString ScpiInstrument::outOfRangeText(const QString &name, double value, const QString &unit, double min, double max)
{
    // The unit is used twice through %3. All the texts go into one arg() call, which fills the
    // places in a single pass, so a parameter name that contains "%2" is not filled in by a later
    // value.
    return QStringLiteral("%1 %2 %3 is outside %4 .. %5 %3")
        .arg(name, Scpi::number(value), asciiUnit(unit), Scpi::number(min), Scpi::number(max));
}

// ---- Common commands and the system ------------------------------------------

Result ScpiInstrument::identify(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    QString name = session->modelName();
    // The reply's fields are separated by commas.
    name.replace(QLatin1Char(','), QLatin1Char(' '));
    // Without a loaded configuration the model number is reported as 0. It is padded to four
    // hexadecimal digits, so 0x1a2 reads "01A2" and 0 reads "0000"; the upper-casing touches only
    // the number, not the model's name.
    const quint16 id = session->isConfigLoaded() ? session->modelId() : 0;
    return answer(QStringLiteral("%1,%2,%3,%4")
                      .arg(maker, oneLine(name), QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper(),
                           applicationVersionText()));
}

Result ScpiInstrument::clearStatus(const Scpi::Command &command, const QString &, ScpiErrorQueue *errors)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    errors->clear();
    return done();
}

Result ScpiInstrument::operationComplete(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    // Commands run one at a time and finish only when their requests have
    // gone out: everything before this one is complete.
    return command.query ? answer(QStringLiteral("1")) : done();
}

Result ScpiInstrument::noReset(const Scpi::Command &, const QString &, ScpiErrorQueue *)
{
    // Both forms are in the table, so a client gets this explanation instead of undefinedHeader.
    // Parameters are not counted, as the answer is the same with or without them.
    return failure(Scpi::Error::execution, QStringLiteral("*RST is not available: a laser driver is not reset by script"));
}

Result ScpiInstrument::nextError(const Scpi::Command &command, const QString &, ScpiErrorQueue *errors)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    return answer(errors->takeReply());
}

Result ScpiInstrument::errorCount(const Scpi::Command &command, const QString &, ScpiErrorQueue *errors)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    return answer(QString::number(errors->count()));
}

Result ScpiInstrument::connectionState(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    return answer(connectionStateName(session->state()));
}

Result ScpiInstrument::model(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    // The same number as in *IDN?, with 0000 when no configuration is loaded. The name keeps its
    // commas here because it is quoted, whereas *IDN? sends it bare and has to replace them.
    const quint16 id = session->isConfigLoaded() ? session->modelId() : 0;
    return answer(Scpi::quoted(session->modelName()) + QLatin1Char(',')
                  + QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper());
}

Result ScpiInstrument::lastError(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    // oneLine comes before the quoting, so line ends inside the session's message cannot split the
    // reply into several lines.
    return answer(Scpi::quoted(oneLine(session->lastError())));
}

// ---- Parameters -----------------------------------------------------------------

void ScpiInstrument::setRequestCheck(RequestCheck check)
{
    // The check gets the request in upper case and returns a reason to refuse it, or an empty text
    // to let it go. Passing an empty function switches the check off.
    requestCheck = std::move(check);
}

// True means refused, with the error already in result; the caller must return it and send
// nothing. False leaves result as it was. It has to be called before waitFor, as it does not stop
// a request that is already queued.
bool ScpiInstrument::refuseRequest(const QString &request, Result *result) const
{
    const QString reason = requestCheck ? requestCheck(request.toUpper()) : QString();
    if (reason.isEmpty())
        return false;
    // Replies are ASCII: "deg" for the degree sign, "+/-" for the plus-minus.
    QString text = asciiUnit(reason);
    text.replace(QChar(0x00B1), QStringLiteral("+/-"));
    *result = failure(Scpi::Error::settingsConflict, QStringLiteral("laser on refused: %1").arg(text));
    return true;
}

// True means the caller must return result. The port is tested first, so a closed port is always
// reported as hardwareMissing and not as a state in which the board is not running.
bool ScpiInstrument::refuseUnlessRunning(Result *result) const
{
    if (!session->isPortOpen()) {
        *result = failure(Scpi::Error::hardwareMissing, QStringLiteral("the port is closed"));
        return true;
    }
    // The panel's controls take no input in any other state either.
    if (session->state() != DeviceSession::State::Running) {
        *result = failure(Scpi::Error::settingsConflict,
                          QStringLiteral("the board is not running (%1)").arg(connectionStateName(session->state())));
        return true;
    }
    return false;
}

Result ScpiInstrument::parameterCatalog(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    QStringList names;
    for (const QString &name : session->parameterNames())
        names << Scpi::quoted(name);
    return answer(names.join(QLatin1Char(',')));
}

// Serves the set-point, measured, minimum and maximum queries. An unknown name is
// illegalParameterValue, while a known parameter that lacks the wanted field is settingsConflict,
// so a script can tell a misspelt name from a parameter without, say, a lower limit.
Result ScpiInstrument::parameterValue(const Scpi::Command &command, Field field)
{
    Result result;
    if (!countParameters(command, 1, &result))
        return result;
    const QString name = command.parameters.at(0).text;
    // In the unit the panel shows: the session's parameter, from the
    // registers' last readings.
    const DeviceSession::ParameterReading reading = session->parameter(name);
    if (!reading.found)
        return failure(Scpi::Error::illegalParameterValue, QStringLiteral("no parameter \"%1\"").arg(name));
    // Keeps the presence flag, the value and the word for the error message together, so that the
    // test and the message cannot speak of different fields.
    struct Choice
    {
        bool present;
        double value;
        const char *what;
    };
    // The last arm takes whatever is not named before it, which is Max today. A new Field value
    // needs its own arm, or it would be answered with the upper limit.
    const Choice choice = field == Field::SetPoint ? Choice{reading.hasSetPoint, reading.setPoint, "set-point"}
                          : field == Field::Measured ? Choice{reading.hasMeasured, reading.measured, "measured value"}
                          : field == Field::Min      ? Choice{reading.hasMin, reading.min, "lower limit"}
                                                     : Choice{reading.hasMax, reading.max, "upper limit"};
    if (!choice.present)
        return failure(Scpi::Error::settingsConflict,
                       QStringLiteral("%1 has no %2").arg(reading.name, QLatin1String(choice.what)));
    return answer(Scpi::number(choice.value));
}

// The query form shares parameterValue with the other readings. The set form checks in the order
// syntax, name, set-point, state, so a script gets the error about its own text even while the
// board is not running.
Result ScpiInstrument::setPoint(const Scpi::Command &command, const QString &origin, ScpiErrorQueue *)
{
    if (command.query)
        return parameterValue(command, Field::SetPoint);
    Result result;
    if (!countParameters(command, 2, &result))
        return result;
    const QString name = command.parameters.at(0).text;
    double value = 0.0;
    // Tested before the number is parsed, so that 5 in quotes is reported as a wrong data type and
    // not as a malformed number. A bare 5x passes this test and fails the next one.
    if (command.parameters.at(1).quoted)
        return failure(Scpi::Error::dataType, QStringLiteral("a number is expected, not a string"));
    if (!Scpi::parseNumber(command.parameters.at(1).text, &value))
        return failure(Scpi::Error::numericData,
                       QStringLiteral("not a number: %1").arg(command.parameters.at(1).text.left(40)));
    const DeviceSession::ParameterReading parameter = session->parameter(name);
    if (!parameter.found)
        return failure(Scpi::Error::illegalParameterValue, QStringLiteral("no parameter \"%1\"").arg(name));
    if (!parameter.hasSetPoint)
        return failure(Scpi::Error::settingsConflict, QStringLiteral("%1 has no set-point").arg(parameter.name));
    if (refuseUnlessRunning(&result))
        return result;

    // Filled by the lambda during waitFor and read afterwards, which works because waitFor calls
    // send() before it returns. For each status but Sent the switch below builds its own error,
    // since waitFor sees only true or false and would call each failure a closed port.
    DeviceSession::SetPointResult set;
    Result waited = waitFor(
        origin,
        [&] {
            // Refuse asks for an error in place of a clamped value: the client then learns from
            // set.min and set.max what was allowed, and does not go on with a set-point it never
            // asked for.
            set = session->setParameter(parameter.name, value, origin, DeviceSession::OutOfRange::Refuse);
            return set.status == DeviceSession::SetPointResult::Status::Sent;
        },
        false);
    using Status = DeviceSession::SetPointResult::Status;
    switch (set.status) {
    case Status::Sent:
        return waited;
    case Status::OutOfRange:
        return failure(Scpi::Error::dataOutOfRange,
                       outOfRangeText(parameter.name, value, parameter.unit, set.min, set.max));
    case Status::NotSettable:
        return failure(Scpi::Error::settingsConflict, QStringLiteral("%1 has no limits").arg(parameter.name));
    case Status::LimitsUnknown:
    case Status::LimitsNotNumbers:
        return failure(Scpi::Error::dataStale,
                       QStringLiteral("the limits of %1 have not been read yet").arg(parameter.name));
    case Status::NoValue:
        return failure(Scpi::Error::execution, QStringLiteral("%1 gives no value for the board").arg(Scpi::number(value)));
    case Status::PortClosed:
        return failure(Scpi::Error::hardwareMissing, QStringLiteral("the port is closed"));
    // Written out without a default, so that a compiler which warns about unhandled enumerators
    // points here when a status is added. Both end in the general failure below.
    case Status::UnknownParameter:
    case Status::Clamped:
        break;
    }
    return failure(Scpi::Error::execution, QStringLiteral("nothing was sent"));
}

Result ScpiInstrument::measured(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    return parameterValue(command, Field::Measured);
}

Result ScpiInstrument::minimum(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    return parameterValue(command, Field::Min);
}

Result ScpiInstrument::maximum(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    return parameterValue(command, Field::Max);
}

Result ScpiInstrument::unit(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 1, &result))
        return result;
    const QString name = command.parameters.at(0).text;
    const DeviceSession::ParameterReading reading = session->parameter(name);
    if (!reading.found)
        return failure(Scpi::Error::illegalParameterValue, QStringLiteral("no parameter \"%1\"").arg(name));
    return answer(Scpi::quoted(asciiUnit(reading.unit)));
}

// ---- Registers, laser, TEC and options ------------------------------------------

Result ScpiInstrument::registerValue(const Scpi::Command &command, const QString &origin, ScpiErrorQueue *)
{
    // A query takes the code, a write takes code and value. Both are upper-cased and checked as
    // four hexadecimal digits before the port is looked at, so a malformed command gives the same
    // error with the port open or closed.
    Result result;
    if (!countParameters(command, command.query ? 1 : 2, &result))
        return result;
    const QString code = command.parameters.at(0).text.toUpper();
    if (!Scpi::isHex4(code))
        return failure(Scpi::Error::illegalParameterValue,
                       QStringLiteral("a register code is four hexadecimal digits, not %1").arg(code.left(40)));
    QString value;
    if (!command.query) {
        value = command.parameters.at(1).text.toUpper();
        if (!Scpi::isHex4(value))
            return failure(Scpi::Error::illegalParameterValue,
                           QStringLiteral("a register value is four hexadecimal digits, not %1").arg(value.left(40)));
    }
    if (!session->isPortOpen())
        return failure(Scpi::Error::hardwareMissing, QStringLiteral("the port is closed"));
    // The last argument marks a read: requestFinished then puts the value from the board's answer
    // into the Result. Reads leave here, so the two refusals below concern writes only.
    if (command.query)
        return waitFor(origin, [&] { return session->send(Protocol::readRequest(code), origin); }, true);
    // A raw write could reach the outputs without LASer or TEC, so it has to pass the outputs' own
    // rule and then the request check. Both must come before waitFor, which sends at once.
    const QString refusal = session->outputs()->rawWriteRefusal(code, value);
    if (!refusal.isEmpty())
        return failure(Scpi::Error::settingsConflict, refusal);
    if (refuseRequest(Protocol::writeRequestText(code, value), &result))
        return result;
    return waitFor(origin, [&] { return session->send(Protocol::writeRequestText(code, value), origin); }, false);
}

// Shared by LASer and TEC. The query answers from the session's state without a request to the
// board and needs a loaded model but no open port. Off and on then part ways, because on has to
// meet more conditions than off.
Result ScpiInstrument::switchOutput(const Scpi::Command &command, const QString &origin, bool laser)
{
    Result result;
    const QString key = laser ? QStringLiteral("laser") : QStringLiteral("tec");
    const DeviceSession::Output output = laser ? DeviceSession::Output::Laser : DeviceSession::Output::Tec;
    const bool present = session->description().buttons.contains(key);
    const QString noSwitch = QStringLiteral("%1 has no %2 switch").arg(session->modelName(), key.toUpper());
    if (!countParameters(command, command.query ? 0 : 1, &result))
        return result;
    if (command.query) {
        // Without a model nothing says which bits of which register tell.
        if (!session->isConfigLoaded())
            return failure(Scpi::Error::settingsConflict,
                           QStringLiteral("no model is loaded (%1): the state of the %2 is not known")
                               .arg(connectionStateName(session->state()), laser ? QStringLiteral("laser") : QStringLiteral("TEC")));
        if (!present)
            return failure(Scpi::Error::hardwareMissing, noSwitch);
        return answer((laser ? session->outputs()->isLaserOn() : session->outputs()->isTecOn()) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    bool on = false;
    if (!Scpi::parseBoolean(command.parameters.at(0).text, &on))
        return failure(Scpi::Error::illegalParameterValue,
                       QStringLiteral("ON, OFF, 1 or 0, not %1").arg(command.parameters.at(0).text.left(40)));
    // This branch skips refuseUnlessRunning and the request check on purpose: a board in a fault
    // or start-up state must still be switched off. Moving either of them above it would make off
    // fail in those states.
    if (!on) {
        // Switching off is taken in every state while the port is open.
        if (!session->isPortOpen())
            return failure(Scpi::Error::hardwareMissing, QStringLiteral("the port is closed"));
        // An empty off request means that the board has no such switch. The request itself is
        // asked for here, not the button list that the on branch goes by.
        if (session->outputs()->offRequest(output).isEmpty())
            return failure(Scpi::Error::hardwareMissing, noSwitch);
        return waitFor(origin, [&] { return session->switchOff(output, origin); }, false);
    }
    if (refuseUnlessRunning(&result))
        return result;
    if (!present)
        return failure(Scpi::Error::hardwareMissing, noSwitch);
    // The check sees the request that switching on stands for, so LASer ON meets the same check as
    // a raw REGister write.
    if (refuseRequest(session->outputs()->onRequest(output), &result))
        return result;
    return waitFor(
        origin, [&] { return laser ? session->switchLaser(true, origin) : session->switchTec(true, origin); }, false);
}

Result ScpiInstrument::laser(const Scpi::Command &command, const QString &origin, ScpiErrorQueue *)
{
    return switchOutput(command, origin, true);
}

Result ScpiInstrument::tec(const Scpi::Command &command, const QString &origin, ScpiErrorQueue *)
{
    return switchOutput(command, origin, false);
}

Result ScpiInstrument::optionCatalog(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    QStringList names;
    for (const checkBox_t &option : session->description().checkBoxes)
        names << Scpi::quoted(option.text);
    return answer(names.join(QLatin1Char(',')));
}

Result ScpiInstrument::option(const Scpi::Command &command, const QString &origin, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, command.query ? 1 : 2, &result))
        return result;
    const QString name = command.parameters.at(0).text;
    // A negative index means unknown. The same index is used for the description's checkBoxes and
    // for setOption, so it holds only as long as the session's description does not change in
    // between; all of it happens within this one call.
    const int index = session->options()->optionIndex(name);
    if (index < 0)
        return failure(Scpi::Error::illegalParameterValue, QStringLiteral("no option \"%1\"").arg(name));
    if (command.query)
        return answer(session->description().checkBoxes.at(index).checked ? QStringLiteral("1") : QStringLiteral("0"));
    bool on = false;
    if (!Scpi::parseBoolean(command.parameters.at(1).text, &on))
        return failure(Scpi::Error::illegalParameterValue,
                       QStringLiteral("ON, OFF, 1 or 0, not %1").arg(command.parameters.at(1).text.left(40)));
    if (refuseUnlessRunning(&result))
        return result;
    const checkBox_t &box = session->description().checkBoxes.at(index);
    // The write is built here just for the check: onCommand or offCommand to the option's
    // register. setOption does the sending afterwards.
    if (refuseRequest(Protocol::writeRequestText(box.code, on ? box.onCommand : box.offCommand), &result))
        return result;
    return waitFor(origin, [&] { return session->options()->setOption(index, on, origin); }, false);
}

// ---- Presets and recording --------------------------------------------------------

Result ScpiInstrument::loadPreset(const Scpi::Command &command, const QString &origin, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 1, &result))
        return result;
    // A client names a file on this computer: only settings files are
    // taken, by their extension, as plain files of a sane size.
    const ClientFile::Check file = ClientFile::toRead(command.parameters.at(0).text, QStringLiteral(".msf"));
    // The file is judged before the board's state, so a wrong name is reported even while the
    // board is not running. A Result without an error stands for an accepted file.
    if (const Result refused = fileRefusal(file, QStringLiteral("a preset is a settings file (*.msf)"),
                                           QStringLiteral("not a settings file: %1"));
        refused.error != Scpi::Error::none)
        return refused;
    if (refuseUnlessRunning(&result))
        return result;

    // Passes the path from the file check, not the client's text. The writes are reported under
    // one sequence number, which waitForSequence uses to recognise their end.
    const DeviceSession::PresetResult loaded = session->loadSettingsFile(file.path, origin);
    if (loaded.status != DeviceSession::PresetResult::Status::Loaded)
        return failure(Scpi::Error::execution, oneLine(loaded.message));
    if (loaded.sequence == 0)
        return done(); // nothing to write
    return waitForSequence(origin, loaded.sequence);
}

// Maps the verdict to an error, and Taken to a Result without one. notPlain must contain %1, which
// takes the path; wrongName is used as it is.
Result ScpiInstrument::fileRefusal(const ClientFile::Check &file, const QString &wrongName, const QString &notPlain)
{
    switch (file.verdict) {
    case ClientFile::Check::Verdict::Taken:
        break;
    case ClientFile::Check::Verdict::WrongName:
        return failure(Scpi::Error::fileName, wrongName);
    case ClientFile::Check::Verdict::Missing:
        return failure(Scpi::Error::fileNameNotFound, file.path);
    case ClientFile::Check::Verdict::NotPlain:
        return failure(Scpi::Error::fileName, notPlain.arg(file.path));
    }
    return done();
}

// The suffix test ignores case, so "run.CSV" is taken. The recorder starts within this call, so
// the Result is final and never pending.
Result ScpiInstrument::recordStart(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 1, &result))
        return result;
    if (!csvRecorder)
        return failure(Scpi::Error::execution, QStringLiteral("no recorder"));
    const QString name = command.parameters.at(0).text;
    if (!name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return failure(Scpi::Error::fileName, QStringLiteral("a recording is a CSV file (*.csv)"));
    // A client on the network names a file on this computer: it stays in
    // the working directory, and never overwrites anything (the recorder
    // takes a free name).
    const QFileInfo file(QDir::current(), name);
    // QFileInfo puts a relative name under the current directory but leaves an absolute one alone,
    // and ".." can lead out again. This test is what keeps the recording inside, so it has to come
    // before start.
    if (!ClientFile::insideWorkingDirectory(name))
        return failure(Scpi::Error::fileName,
                       QStringLiteral("a recording stays in the working directory: %1").arg(oneLine(name)));
    QString error;
    if (!csvRecorder->start(file.absoluteFilePath(), CsvRecorder::Options(), &error))
        return failure(Scpi::Error::execution, oneLine(error));
    return done();
}

// Succeeds without a recorder too, so a script may send it as a clean-up step without asking for
// the state first.
Result ScpiInstrument::recordStop(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    if (csvRecorder)
        csvRecorder->stop();
    return done();
}

Result ScpiInstrument::recordState(const Scpi::Command &command, const QString &, ScpiErrorQueue *)
{
    Result result;
    if (!countParameters(command, 0, &result))
        return result;
    return answer(csvRecorder && csvRecorder->isRecording() ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---- Waiting for the link -----------------------------------------------------------

Result ScpiInstrument::waitFor(const QString &origin, const std::function<bool()> &send, bool read)
{
    // Opens the count for one origin, runs send() and closes the count again. These three members
    // are shared by all clients, so send() must queue its requests before it returns and must not
    // call waitFor itself. If it queues three, counted is 3 and the command ends with the third
    // report.
    counting = true;
    countingOrigin = origin;
    counted = 0;
    const bool sent = send();
    counting = false;
    // A send() that succeeds without queueing anything is complete at once; waiting would only run
    // into the time-out. If something was queued, the wait starts whatever send() returned,
    // because those requests will still be reported.
    if (counted == 0) {
        // Nothing went into the queue.
        if (sent)
            return done();
        return failure(Scpi::Error::hardwareMissing, QStringLiteral("the port is closed"));
    }
    auto wait = std::make_unique<Wait>();
    wait->outstanding = counted;
    wait->read = read;
    startWait(origin, std::move(wait));
    Result pending;
    pending.pending = true;
    return pending;
}

// For a run of writes known by its number, which must not be 0: a Wait with sequence 0 is one that
// counts single requests. outstanding is set to 1 but not counted down, as sequenceFinished ends
// this wait.
Result ScpiInstrument::waitForSequence(const QString &origin, int sequence)
{
    Result pending;
    pending.pending = true;
    auto wait = std::make_unique<Wait>();
    wait->sequence = sequence;
    wait->outstanding = 1;
    // Its end is reported through the event loop: after this.
    startWait(origin, std::move(wait));
    return pending;
}

// There is one wait for each origin, so a client's next command that waits must come after
// finished for the one before. The timer limits the silence between two reports, not the whole
// run: requestFinished starts it again each time, so a long preset may take longer than
// progressTimeoutMs in total.
void ScpiInstrument::startWait(const QString &origin, std::unique_ptr<Wait> wait)
{
    wait->progressTimer = new QTimer(this);
    wait->progressTimer->setSingleShot(true);
    wait->progressTimer->setInterval(progressTimeoutMs);
    connect(wait->progressTimer, &QTimer::timeout, this, [this, origin] { progressTimedOut(origin); });
    wait->progressTimer->start();
    waits[origin] = std::move(wait);
}

// Takes one report off the wait of its origin. Origins without a wait are ignored, which covers
// reports that arrive after a time-out has closed the command. Errors are noted but do not end the
// wait; the client hears the outcome after the last report.
void ScpiInstrument::requestFinished(const QString &request, const QString &origin,
                                     DeviceSession::RequestOutcome outcome, const QString &reply)
{
    const auto found = waits.find(origin);
    if (found == waits.end())
        return;
    Wait &wait = *found->second;
    wait.progressTimer->start();
    // A run of writes is judged by how it ended.
    if (wait.sequence != 0)
        return;
    switch (outcome) {
    case DeviceSession::RequestOutcome::Written:
        break;
    case DeviceSession::RequestOutcome::Answered: {
        const Protocol::Reply parsed = Protocol::parseReply(reply);
        // Characters 6 to 9 of the reply are the value, and characters 1 to 4 of the request are
        // the register code. The reply counts only if it is an answer for that same code with a
        // hexadecimal value; a reply cut short gives fewer than four characters and fails the
        // test.
        const QString value = reply.mid(6, 4);
        if (parsed.isAnswer() && parsed.codeText.compare(request.mid(1, 4), Qt::CaseInsensitive) == 0
            && Scpi::isHex4(value)) {
            // Only a read hands a value back, and only the first one. For a write the matching
            // answer merely counts as done.
            if (wait.read && !wait.result.hasReply)
                wait.result = answer(value.toUpper());
        } else if (wait.result.error == Scpi::Error::none) {
            wait.result = failure(Scpi::Error::hardware, QStringLiteral("the board answered %1 to %2").arg(reply, request));
        }
        break;
    }
    case DeviceSession::RequestOutcome::Dropped:
        // The first error is kept, as in the branch above, so a later drop does not hide what went
        // wrong first.
        if (wait.result.error == Scpi::Error::none)
            wait.result = failure(Scpi::Error::hardware,
                                  QStringLiteral("%1 was not sent: the link gave up its queue").arg(request));
        break;
    }
    // With two requests outstanding, a drop followed by a good write brings this from 2 to 0 and
    // finishes with the drop's error. wait must not be used after finish, which destroys it.
    if (--wait.outstanding == 0)
        finish(origin, wait.result);
}

// Looks the wait up by its sequence number, as the waits are keyed by origin. A number that nobody
// waits for is ignored. With 3 of 5 values written, the client gets an error saying that 2 of 5
// were not sent.
void ScpiInstrument::sequenceFinished(int written, int total, int sequence)
{
    for (auto &entry : waits) {
        Wait &wait = *entry.second;
        if (wait.sequence != sequence)
            continue;
        Result result;
        if (written < total)
            result = failure(Scpi::Error::hardware,
                             QStringLiteral("%1 of %2 values were not sent: the link gave up its queue")
                                 .arg(total - written)
                                 .arg(total));
        // A copy, because finish erases the map entry that holds this key and still needs the
        // origin for the signal. The return after it matters as well: going on with the loop would
        // use the erased entry.
        const QString origin = entry.first;
        finish(origin, result);
        return;
    }
}

void ScpiInstrument::progressTimedOut(const QString &origin)
{
    const auto found = waits.find(origin);
    if (found == waits.end())
        return;
    // Done before finish, because a listener may start the client's next command from the finished
    // signal, and the requests of that command must not be forgotten along with the old ones.
    session->requests()->forget(origin);
    Result result = found->second->result;
    // An error noted earlier says more than the time-out and is kept. Without one the command
    // fails here even if some of its requests were reported as done.
    if (result.error == Scpi::Error::none)
        result = failure(Scpi::Error::hardware, QStringLiteral("the link did not report the requests in time"));
    finish(origin, result);
}

// The Result is taken by value because callers pass the one inside the Wait, which is destroyed
// here before the signal goes out.
void ScpiInstrument::finish(const QString &origin, Result result)
{
    const auto found = waits.find(origin);
    if (found == waits.end())
        return;
    // Not deleted from inside its own time-out.
    found->second->progressTimer->stop();
    // On a time-out this runs inside the timer's own signal, and origin may refer to the copy held
    // by the timer's lambda. Deferred deletion keeps both alive until the signal below has been
    // sent.
    found->second->progressTimer->deleteLater();
    // Erased before the signal, so that a listener can start the next command for this origin at
    // once; erasing afterwards would remove the new wait.
    waits.erase(found);
    emit finished(origin, result);
}

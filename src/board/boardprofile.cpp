/*
 * Turns a JSON board description into a BoardProfile, or into one message that tells why it
 * cannot. fromFile() and builtIn() both end in fromJson(), so a file and the built-in text pass
 * the same checks. fromJson() works in two passes: a Reader first fills each register from its own
 * object, then resolves the references between registers, which needs all of them to be present.
 * The result is built in a local profile and handed over only after the last check, so a failed
 * read leaves the caller's profile unchanged.
 */
#include "board/boardprofile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// Kept equal to profiles/ldd-1500-tec.json (a test compares them).
const char builtInProfileText[] = R"json({
    "name": "LDD-1500 TEC",
    "deviceId": "0A1B",
    "anonymous": false,
    "registers": {
        "0100": { "value": 1000 },
        "0101": { "value": 10, "readOnly": true },
        "0102": { "value": 5000, "readOnly": true },
        "0200": { "value": 100 },
        "0201": { "value": 1, "readOnly": true },
        "0202": { "value": 1000, "readOnly": true },
        "0300": { "value": 5000 },
        "0301": { "value": 0, "readOnly": true },
        "0302": { "value": 15000, "readOnly": true },
        "0303": { "value": 0, "readOnly": true,
                  "follows": "0300", "while": "0700", "idle": 0, "lagMs": 800, "noise": 4 },
        "0400": { "value": 12000 },
        "0500": { "value": 2500, "signed": true },
        "0501": { "value": 1000, "signed": true, "readOnly": true },
        "0502": { "value": 4500, "signed": true, "readOnly": true },
        "0503": { "value": 2500, "signed": true, "readOnly": true,
                  "follows": "0500", "while": "0A1A", "idle": 2500, "lagMs": 4000, "noise": 3 },
        "0504": { "value": 5000, "signed": true },
        "0600": { "value": 10000 },
        "0601": { "value": 10000 },
        "0700": { "value": 0, "state": { "on": "0008", "off": "0010", "running": "0002" } },
        "0701": { "value": 0, "readOnly": true,
                  "status": [
                      { "mask": "0002", "register": "0503", "op": ">", "than": "0504" },
                      { "mask": "0004", "register": "0303", "op": ">=", "than": "0400" }
                  ] },
        "0800": { "value": "0000", "maskedWrites": true },
        "0A1A": { "value": 0, "state": { "on": "0008", "off": "0010", "running": "0002" } }
    }
}
)json";

// Answered from deviceId, so fromJson() refuses it as a register key.
const QString identificationCode = QStringLiteral("0702");

// Lower case is refused because the register map is searched by exact text: 0a1a and 0A1A would be
// two different keys.
bool isCode(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{4}$"));
    return pattern.match(text).hasMatch();
}

// A JSON number (decimal, negative as two's complement) or 1..4 hex digits.
bool readValue(const QJsonValue &json, quint16 *value)
{
    // One range covers both readings of a register: down to -32768 for signed ones, up to 65535
    // for unsigned ones. The mask keeps the low 16 bits, so -100 becomes FF9C, which a signed
    // register reads as -100 again. Fractions such as 2.5 fail the floor() test.
    if (json.isDouble()) {
        const double number = json.toDouble();
        if (number != std::floor(number) || number < -32768 || number > 65535)
            return false;
        *value = static_cast<quint16>(static_cast<int>(number) & 0xFFFF);
        return true;
    }
    // Strings are hex and numbers are decimal, so "0010" is 16 but 10 is ten. More than four
    // digits might not fit the 16 bits and would be cut by the cast.
    if (json.isString()) {
        const QString text = json.toString();
        bool ok = false;
        const uint number = text.toUInt(&ok, 16);
        if (!ok || text.isEmpty() || text.size() > 4)
            return false;
        *value = static_cast<quint16>(number);
        return true;
    }
    // A missing key arrives here as an undefined value, so a required key that is absent fails in
    // the same way as an unreadable one. The target keeps its earlier value.
    return false;
}

bool readOp(const QString &text, BoardStatusRule::Op *op)
{
    using Op = BoardStatusRule::Op;
    static const QMap<QString, Op> ops = {
        {QStringLiteral(">"), Op::Greater}, {QStringLiteral(">="), Op::GreaterOrEqual},
        {QStringLiteral("<"), Op::Less},    {QStringLiteral("<="), Op::LessOrEqual},
        {QStringLiteral("=="), Op::Equal},  {QStringLiteral("!="), Op::NotEqual},
    };
    const auto it = ops.constFind(text);
    if (it == ops.constEnd())
        return false;
    *op = it.value();
    return true;
}

// FF9C gives -100 for a signed register and 65436 for an unsigned one.
int asNumber(quint16 raw, bool isSigned)
{
    return isSigned ? static_cast<qint16>(raw) : raw;
}

// Holds the message of the fault that stopped the reading, so that the nested steps need only
// return false. Reading stops at the first fault.
class Reader
{
public:
    bool fail(const QString &message)
    {
        error = message;
        return false;
    }

    // Checks only what the register's own object can show. Codes of other registers are taken over
    // as text, since those registers may not be read yet; checkReferences() looks them up later.
    // On failure reg is left half filled and the caller must drop it.
    bool readRegister(const QString &code, const QJsonObject &object, BoardRegister *reg)
    {
        reg->code = code;
        const auto where = QStringLiteral("register %1: ").arg(code);
        if (object.contains(QLatin1String("value")) && !readValue(object.value(QLatin1String("value")), &reg->value))
            return fail(where + QStringLiteral("\"value\" is no register value"));
        reg->isSigned = object.value(QLatin1String("signed")).toBool(false);
        reg->readOnly = object.value(QLatin1String("readOnly")).toBool(false);
        reg->maskedWrites = object.value(QLatin1String("maskedWrites")).toBool(false);

        if (object.contains(QLatin1String("state"))) {
            const QJsonObject state = object.value(QLatin1String("state")).toObject();
            reg->isState = true;
            if (!readValue(state.value(QLatin1String("on")), &reg->onValue)
                || !readValue(state.value(QLatin1String("off")), &reg->offValue))
                return fail(where + QStringLiteral("\"state\" needs \"on\" and \"off\" values"));
            if (state.contains(QLatin1String("running"))
                && !readValue(state.value(QLatin1String("running")), &reg->runningMask))
                return fail(where + QStringLiteral("\"running\" is no mask"));
        }

        if (object.contains(QLatin1String("follows"))) {
            reg->follows = object.value(QLatin1String("follows")).toString();
            reg->whileCode = object.value(QLatin1String("while")).toString();
            // The register's own start value stands in for a missing "idle", so "value" has to be
            // read before this.
            reg->idle = reg->value;
            if (object.contains(QLatin1String("idle")) && !readValue(object.value(QLatin1String("idle")), &reg->idle))
                return fail(where + QStringLiteral("\"idle\" is no register value"));
            // lagMs is the time constant of the approach to the target, with 0 meaning at once;
            // noise is the largest deviation to either side.
            reg->lagMs = object.value(QLatin1String("lagMs")).toDouble(0);
            reg->noise = object.value(QLatin1String("noise")).toInt(0);
            if (reg->lagMs < 0 || reg->noise < 0)
                return fail(where + QStringLiteral("\"lagMs\" and \"noise\" cannot be negative"));
        }

        const QJsonArray rules = object.value(QLatin1String("status")).toArray();
        for (const QJsonValue &ruleValue : rules) {
            const QJsonObject ruleObject = ruleValue.toObject();
            BoardStatusRule rule;
            if (!readValue(ruleObject.value(QLatin1String("mask")), &rule.mask))
                return fail(where + QStringLiteral("a status rule needs a \"mask\""));
            rule.code = ruleObject.value(QLatin1String("register")).toString();
            if (!readOp(ruleObject.value(QLatin1String("op")).toString(), &rule.op))
                return fail(where + QStringLiteral("a status rule needs an \"op\" of > >= < <= == !="));
            if (ruleObject.contains(QLatin1String("than"))) {
                rule.thanCode = ruleObject.value(QLatin1String("than")).toString();
            } else {
                // The left-hand register may not be read yet, so the bits are kept as they are
                // until checkReferences() converts them.
                quint16 raw = 0;
                if (!readValue(ruleObject.value(QLatin1String("thanValue")), &raw))
                    return fail(where + QStringLiteral("a status rule needs \"than\" or \"thanValue\""));
                rule.thanValue = static_cast<int>(raw); // signed once the left side is known
            }
            reg->status.append(rule);
        }
        return true;
    }

    // References between registers, once all are read.
    bool checkReferences(BoardProfile *profile)
    {
        for (BoardRegister &reg : profile->registers) {
            const auto where = QStringLiteral("register %1: ").arg(reg.code);
            const auto known = [&](const QString &code) { return profile->registers.contains(code); };
            if (reg.isMeasured()) {
                if (!known(reg.follows))
                    return fail(where + QStringLiteral("follows unknown register %1").arg(reg.follows));
                // An empty "while" means the register follows all the time. A given one must be a
                // state register, since its runningMask decides whether the value follows or goes
                // to idle.
                if (!reg.whileCode.isEmpty()
                    && (!known(reg.whileCode) || !profile->registers.value(reg.whileCode).isState))
                    return fail(where + QStringLiteral("\"while\" %1 is no state register").arg(reg.whileCode));
            }
            for (BoardStatusRule &rule : reg.status) {
                if (!known(rule.code))
                    return fail(where + QStringLiteral("status rule on unknown register %1").arg(rule.code));
                if (!rule.thanCode.isEmpty() && !known(rule.thanCode))
                    return fail(where + QStringLiteral("status rule against unknown register %1").arg(rule.thanCode));
                // Gives a fixed limit the sign of the register it is compared with: a "thanValue"
                // of -100 was stored as 65436 and becomes -100 again if that register is signed,
                // else it stays 65436.
                if (rule.thanCode.isEmpty())
                    rule.thanValue = asNumber(static_cast<quint16>(rule.thanValue),
                                              profile->registers.value(rule.code).isSigned);
            }
        }
        return true;
    }

    QString error;
};

} // namespace

QByteArray BoardProfile::builtInJson()
{
    return QByteArray(builtInProfileText);
}

// Parsed anew at each call. A fault in the built-in text is a programming error, so it ends the
// program instead of being reported.
BoardProfile BoardProfile::builtIn()
{
    BoardProfile profile;
    QString error;
    if (!fromJson(builtInJson(), &profile, &error))
        qFatal("built-in board profile: %s", qPrintable(error));
    return profile;
}

// profile must point to a profile; error may be null.
bool BoardProfile::fromJson(const QByteArray &json, BoardProfile *profile, QString *error)
{
    Reader reader;
    const auto done = [&](bool ok) {
        if (!ok && error)
            *error = reader.error;
        return ok;
    };

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull())
        return done(reader.fail(QStringLiteral("not JSON: %1 at offset %2")
                                    .arg(parseError.errorString())
                                    .arg(parseError.offset)));
    if (!document.isObject())
        return done(reader.fail(QStringLiteral("the profile must be a JSON object")));

    const QJsonObject root = document.object();
    BoardProfile result;
    result.name = root.value(QLatin1String("name")).toString();
    if (!readValue(root.value(QLatin1String("deviceId")), &result.deviceId))
        return done(reader.fail(QStringLiteral("\"deviceId\" is missing or no register value")));
    result.anonymous = root.value(QLatin1String("anonymous")).toBool(false);

    const QJsonValue registersValue = root.value(QLatin1String("registers"));
    if (!registersValue.isObject())
        return done(reader.fail(QStringLiteral("\"registers\" must be an object keyed by register code")));
    const QJsonObject registers = registersValue.toObject();
    for (auto it = registers.constBegin(); it != registers.constEnd(); ++it) {
        if (!isCode(it.key()))
            return done(reader.fail(QStringLiteral("\"%1\" is no register code (four upper-case hex digits)").arg(it.key())));
        // VirtualBoard answers reads of this code before it looks at the registers, so an entry
        // here would have no effect on them.
        if (it.key() == identificationCode)
            return done(reader.fail(QStringLiteral("register 0702 is the model ID; set \"deviceId\" instead")));
        if (!it.value().isObject())
            return done(reader.fail(QStringLiteral("register %1 must be an object").arg(it.key())));
        BoardRegister reg;
        if (!reader.readRegister(it.key(), it.value().toObject(), &reg))
            return done(false);
        result.registers.insert(reg.code, reg);
    }
    // Only now are all registers in the map, so a register may refer to one with a higher code, as
    // 0303 does with 0700.
    if (!reader.checkReferences(&result))
        return done(false);

    *profile = result;
    return done(true);
}

// Puts the path in front of either kind of message, that of the file system or that of fromJson().
bool BoardProfile::fromFile(const QString &path, BoardProfile *profile, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QString message;
    if (!fromJson(file.readAll(), profile, &message)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, message);
        return false;
    }
    return true;
}

QString BoardProfile::fileNameForModel(const QString &model)
{
    // Lower case comes before the suffix test, so "TEC-300.JSON" keeps one suffix and gives
    // "tec-300.json". Blanks inside are replaced one for one: "LDD-1500 TEC" gives
    // "ldd-1500-tec.json".
    QString name = model.trimmed().toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    if (!name.endsWith(QLatin1String(".json")))
        name += QLatin1String(".json");
    return name;
}

/*
 * Fills the model and baud lists, and one board's description, from XML files through a single
 * stream reader. parseDeviceConfig() finds the Device with the wanted id, skips others whole, and
 * leaves its sections to readSection(), which picks a read function by child element. Register
 * codes are looked up as they are met, so Commands must come before the sections that point at
 * registers. A malformed code or value is raised as an error in the stream reader, which ends the
 * loops and is reported by the parse function. The file, the reader and the target pointers are
 * shared members, so one parse must finish before the next begins.
 */
#include "config/xmlreader.h"

#include "config/command.h"
#include "config/devicelimit.h"
#include "files/userfile.h"
#include "link/linkdefaults.h"
#include "protocol/protocol.h"
#include "safety/safetyreader.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamAttributes>

#include <cmath>

// Paths follow the working directory at start-up, not the executable's folder.
const QString commonConfigPath = QDir::currentPath() + QStringLiteral("/DDBconfig.xml");

namespace {

// Names are compared with case, so an element written "config" matches nothing here.
const QLatin1String configTag("Config");
const QLatin1String commonIdDevicesTag("CommonIDDevices");
const QLatin1String ciddTag("CIDD");
const QLatin1String baudRateTag("BaudRate");
const QLatin1String deviceTag("Device");

const QLatin1String contentSection("Content");
const QLatin1String commandsSection("Commands");
const QLatin1String paramControlsSection("ParamControls");
const QLatin1String limitsSection("Limits");
const QLatin1String calibrationSection("CalibrationKoefs");
const QLatin1String ledsSection("Leds");
const QLatin1String binaryOptionsSection("BinaryOptions");
const QLatin1String buttonsSection("Buttons");
const QLatin1String safetySection("Safety");

const QLatin1String infoPrefix("[INFO][xmlReader] ");
const QString codeForm = QStringLiteral("a register code of four hexadecimal digits");
const QString valueForm = QStringLiteral("a value of four hexadecimal digits");

bool has(const QXmlStreamAttributes &attributes, const char *name)
{
    // An attribute that is present but empty still counts as present.
    return attributes.hasAttribute(QLatin1String(name));
}

QString text(const QXmlStreamAttributes &attributes, const char *name)
{
    return attributes.value(QLatin1String(name)).toString();
}

// Numbers that do not parse read as 0 (the conversions return 0 on failure).
quint32 hex(const QXmlStreamAttributes &attributes, const char *name)
{
    // Base 16 also accepts a leading 0x, so "0x0010" and "0010" both give 16.
    return attributes.value(QLatin1String(name)).toUInt(nullptr, 16);
}

quint32 decimal(const QXmlStreamAttributes &attributes, const char *name)
{
    return attributes.value(QLatin1String(name)).toUInt(nullptr, 10);
}

double real(const QXmlStreamAttributes &attributes, const char *name)
{
    // The conversion uses the C locale, so the decimal sign is a point whatever the system's
    // settings.
    return attributes.value(QLatin1String(name)).toDouble();
}

QColor color(const QXmlStreamAttributes &attributes, const char *name, const QColor &fallback)
{
    if (!has(attributes, name))
        return fallback;
    QColor c;
    // The fallback stands in only for an absent attribute; a name Qt cannot parse leaves an
    // invalid colour.
    c.setNamedColor(text(attributes, name));
    return c;
}

} // namespace

xmlReader::xmlReader(QObject *parent) : QObject(parent) {}

void xmlReader::setTemperatureSymbol(const QString &symbol)
{
    // Has to be set before parseDeviceConfig(): readCommand() copies it into each register it
    // makes, and registers already made keep theirs.
    temperatureSymbol = symbol;
}

// Opens fileName, which the caller must have set. On success the caller owes a releaseFile(); on
// failure the errors have been emitted and the file is already released.
bool xmlReader::openFile()
{
    // Parented so that a file still waiting for its deferred deletion goes
    // with the reader.
    file = new QFile(fileName, this);
    QString error;
    // Only a regular file: a FIFO under the name would hold the program up.
    const UserFile::Outcome outcome = UserFile::openForReading(*file, QIODevice::Text, &error);
    if (outcome == UserFile::Outcome::Opened)
        return true;
    if (outcome == UserFile::Outcome::NotRegular)
        error = QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + error;
    emit errorHandler(QStringLiteral("CONFIG: ") + error);
    // The system's words name neither the file nor where it was looked for.
    const QFileInfo missing(fileName);
    if (!missing.exists())
        emit errorHandler(tr("CONFIG: %1 was not found in %2. Put the board's %1 (it comes with the board) "
                             "into that folder, or start the program in the folder that holds it.")
                              .arg(missing.fileName(), QDir::toNativeSeparators(missing.absolutePath())));
    releaseFile();
    return false;
}

void xmlReader::releaseFile()
{
    // Detach first so that the stream reader never holds a freed device.
    reader.clear();
    // A second call finds no file and does nothing more.
    if (!file)
        return;
    file->close();
    // Deletion waits for the event loop, so the member is cleared at once to keep later calls off
    // the old object.
    file->deleteLater();
    file = nullptr;
}

void xmlReader::info(const QString &message)
{
    emit logger(infoPrefix + message);
}

QString xmlReader::lineMessage(const QString &pattern) const
{
    // Both arguments go into one arg() call, so a "%1" inside the file's own text is not taken for
    // a marker.
    return pattern.arg(QString::number(reader.lineNumber()), reader.text().toString());
}

// Emits endOfLoadingProgramConfig() once the file has been opened, with false after an XML error.
// If the file cannot be opened, only errorHandler() is emitted.
void xmlReader::parseCommonConfig(QString fileName, QList<availableDev_t> &deviceList,
                                  QList<quint32> &baudList)
{
    this->fileName = fileName;
    this->deviceList = &deviceList;
    this->baudList = &baudList;

    if (!openFile())
        return;

    // Cleared only after the file has opened, so a failed open leaves the former lists as they
    // were.
    deviceList.clear();
    baudList.clear();
    reader.setDevice(file);

    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (reader.name() == ciddTag && has(attributes, "id")) {
                const quint16 id = quint16(hex(attributes, "id"));
                // Moves the reader to the end tag of CIDD; a child element inside raises an error.
                // The id was taken first because the attributes belong to the start tag.
                const QString name = reader.readElementText();
                // An entry whose text could not be read is not stored.
                if (!reader.hasError())
                    deviceList.append(availableDev_t{name, id});
            } else if (reader.name() == baudRateTag && has(attributes, "value")) {
                baudList.append(decimal(attributes, "value"));
            }
        } else if (reader.isEndElement()
                   && (reader.name() == commonIdDevicesTag || reader.name() == configTag)) {
            // The end of CommonIDDevices is enough to stop, so a BaudRate has to stand before that
            // end tag to be read.
            break;
        }
        if (reader.hasError()) {
            emit errorHandler(QStringLiteral("Program CONFIG: ") + reader.errorString());
            break;
        }
    }

    if (baudList.isEmpty())
        info(QStringLiteral("Bauds is empty!"));
    // releaseFile() clears the reader and its error with it, so the outcome must be read before
    // that call.
    emit endOfLoadingProgramConfig(!reader.hasError());
    releaseFile();
}

// Reads the model dev_id into devicePtr, which must outlive the call. Ends with either
// errorHandler() or endOfLoadingConfig(), whose argument tells whether the model was found.
void xmlReader::parseDeviceConfig(QString fileName, device_t &devicePtr, quint16 dev_id)
{
    this->fileName = fileName;
    device = &devicePtr;
    wantedId = dev_id;

    // Reset even if the file then fails to open. The registers and lists are not emptied here: the
    // holder calls releaseDescription() before a new parse, or the new entries would be added to
    // the old ones.
    device->hasLaserButton = false;
    device->hasTecButton = false;
    device->laserOn = false;
    device->tecOn = false;
    device->stopCommandDelayMs = quint32(LinkDefaults::stopCommandDelay.count());
    device->minCommandDelayMs = 50;
    device->maxCommandDelayMs = 1000;

    if (!openFile())
        return;

    reader.setDevice(file);
    bool found = false;

    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == deviceTag) {
                // Cannot be overwritten by a later sibling model, because the loop ends at the
                // wanted model's end tag.
                found = readDeviceAttributes();
                // Skipping the whole element keeps another model's sections from reaching the
                // branches below. After a refused id there is nothing to skip, as the reader has
                // stopped.
                if (!found && !reader.hasError())
                    reader.skipCurrentElement();
            } else if (reader.name() == safetySection) {
                // Only the loaded model's: a stray one outside it is passed
                // over whole, faults and all.
                if (found)
                    SafetyReader::read(reader, device->safety);
                else
                    reader.skipCurrentElement();
            } else if (isSectionName()) {
                // Another model's sections were skipped with its Device, so what arrives here
                // belongs to the wanted one or stands outside any Device.
                readSection();
            }
        } else if (reader.isEndElement()) {
            // Whatever follows the wanted model is not read, so an XML error further down goes
            // unnoticed.
            if ((found && reader.name() == deviceTag) || reader.name() == configTag)
                break;
        }
    }

    // The reader's error comes first: after it the description may be half filled, and a check of
    // the names in it would mean little.
    if (reader.hasError()) {
        emit errorHandler(lineError(reader.lineNumber(), reader.errorString()));
    } else if (const SafetyReader::Fault fault = checkSafetyReferences(); found && !fault.isNull()) {
        // What <Safety> names is known only once the whole device is read.
        emit errorHandler(lineError(fault.line, fault.text));
    } else {
        emit endOfLoadingConfig(found);
    }
    // Comes last because the line number and error text above are taken from the reader, which
    // this call clears.
    releaseFile();
}

QString xmlReader::lineError(qint64 line, const QString &text)
{
    return QStringLiteral("Error in config at line (") + QString::number(line) + QStringLiteral("): ") + text;
}

SafetyReader::Fault xmlReader::checkSafetyReferences() const
{
    // Without a Safety element there are no names to check, and a null Fault means no fault.
    if (!device->safety.present)
        return SafetyReader::Fault();
    SafetyReader::References references;
    // A parameter can land in both lists. One with only a "real" register counts as measured but
    // cannot be named as something to set.
    for (const parameter_t &parameter : qAsConst(device->parameters)) {
        if (parameter.value)
            references.setParameters << parameter.name;
        if (parameter.real)
            references.measuredParameters << parameter.name;
    }
    for (const leds_t &led : qAsConst(device->leds))
        references.leds << led.label;
    return SafetyReader::checkReferences(device->safety, references);
}

// Returns true only for the wanted model. False means another model, a Device without an id, or a
// malformed id; the last also raises an error, which is how the caller tells them apart.
bool xmlReader::readDeviceAttributes()
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!has(attributes, "id"))
        return false;
    // "10A1B" read as 16 bits would match 0A1B.
    if (!Protocol::isHexWord(text(attributes, "id"))) {
        // This stops the whole read, even when the malformed id belongs to a model nobody asked
        // for.
        refuse(QStringLiteral("Device id"), text(attributes, "id"), QStringLiteral("four hexadecimal digits"));
        return false;
    }
    const quint16 id = quint16(hex(attributes, "id"));
    if (id != wantedId)
        return false;

    device->id = id;
    // An absent attribute leaves the field alone, so a Device without maxCommandDelayMs keeps the
    // 1000 set by parseDeviceConfig().
    if (has(attributes, "name"))
        device->name = text(attributes, "name");
    if (has(attributes, "minCommandDelayMs"))
        device->minCommandDelayMs = decimal(attributes, "minCommandDelayMs");
    if (has(attributes, "maxCommandDelayMs"))
        device->maxCommandDelayMs = decimal(attributes, "maxCommandDelayMs");
    if (has(attributes, "stopCommandDelayMs"))
        device->stopCommandDelayMs = decimal(attributes, "stopCommandDelayMs");
    return true;
}

// Safety is not among these: parseDeviceConfig() tests for it first and hands it to SafetyReader.
bool xmlReader::isSectionName() const
{
    const auto name = reader.name(); // QStringRef in Qt 5, QStringView in Qt 6
    return name == contentSection || name == commandsSection || name == paramControlsSection
        || name == limitsSection || name == calibrationSection || name == ledsSection
        || name == binaryOptionsSection || name == buttonsSection;
}

// Reads from a section's start tag to its end tag, acting only on the
// section's own child elements. An XML error or the end of the document ends
// it early; the caller reports the error.
void xmlReader::readSection()
{
    // Copied to a string, because reader.name() is a view that does not outlast the next read,
    // while the section's name is needed until its end tag.
    const QString section = reader.name().toString();

    // The LED indicator being collected; a Led start tag while one is open
    // discards the open one.
    bool ledOpen = false;
    leds_t led;

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            return;

        // Functions that call readElementText() use up their element's end tag. Those that do not,
        // such as readCommand(), leave it to arrive here, where it is passed over.
        if (reader.isEndElement()) {
            if (reader.name() == section)
                return;
            if (section == ledsSection && reader.name() == QLatin1String("Led") && ledOpen) {
                // An indicator without a label is dropped here, after its masks have been read and
                // checked. One with a label is kept even if it has no masks.
                if (!led.label.isEmpty())
                    device->leds.append(led);
                ledOpen = false;
            }
            continue;
        }
        if (!reader.isStartElement())
            continue;

        // Only good until the reader moves on, so it must not be used after one of the read
        // functions below has run.
        const auto name = reader.name(); // QStringRef in Qt 5, QStringView in Qt 6
        if (section == contentSection) {
            if (name == QLatin1String("Image") || name == QLatin1String("Description")
                || name == QLatin1String("Link"))
                readContentElement();
        } else if (section == commandsSection) {
            if (name == QLatin1String("Command"))
                readCommand();
        } else if (section == paramControlsSection) {
            if (name == QLatin1String("Param"))
                readParam();
        } else if (section == limitsSection) {
            if (name == QLatin1String("Limit"))
                readLimit();
        } else if (section == calibrationSection) {
            if (name == QLatin1String("Calibrate"))
                readCalibrate();
        } else if (section == ledsSection) {
            if (name == QLatin1String("Led")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                if (!has(attributes, "label"))
                    info(lineMessage(QStringLiteral("Some led has no label. Line %1: %2")));
                led = leds_t{text(attributes, "label"), {}};
                ledOpen = true;
            } else if (name == QLatin1String("LedMask") && ledOpen) {
                const QXmlStreamAttributes attributes = reader.attributes();
                // The code is optional here, so false means a malformed one, with the error
                // already raised.
                if (!checkCode(attributes, "code", false))
                    return;
                ledMask_t mask;
                mask.code = text(attributes, "code");
                // Narrowed to the 16 bits of a register's value; a missing mask reads as 0.
                mask.mask = quint16(hex(attributes, "mask"));
                mask.maskColor = color(attributes, "maskColor", mask.maskColor);
                mask.defaultColor = color(attributes, "defaultColor", mask.defaultColor);
                // Replaces only the message; the attributes were copied above and stay usable
                // after the reader has moved.
                mask.message = reader.readElementText();
                if (reader.hasError())
                    return;
                // A rule for a register the description does not have is dropped without a
                // message, so Commands must come before Leds.
                if (has(attributes, "code") && device->commands.contains(mask.code))
                    led.masks.append(mask);
            }
        } else if (section == binaryOptionsSection) {
            if (name == QLatin1String("CheckBox"))
                readCheckBox();
        } else if (section == buttonsSection) {
            if (name == QLatin1String("Button"))
                readButton();
        }
        // The read functions return nothing: a refused element shows only in the reader's error
        // state.
        if (reader.hasError())
            return;
    }
}

void xmlReader::readContentElement()
{
    // Taken before readElementText() moves the reader on.
    const QString name = reader.name().toString();
    const QString value = reader.readElementText();
    if (reader.hasError())
        return;
    // readSection() lets only Image, Description and Link through, so the last branch is Link.
    if (name == QLatin1String("Image"))
        device->image = value;
    else if (name == QLatin1String("Description"))
        device->description = value;
    else
        device->link = value;
}

void xmlReader::readCommand()
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString code = text(attributes, "code");
    // A missing or empty code costs only this register and a log line, whereas a malformed one,
    // caught by checkCode() below, refuses the file.
    if (code.isEmpty()) {
        info(lineMessage(QStringLiteral("Parse incorrect command. Line number %1: %2")));
        return;
    }
    if (!checkCode(attributes, "code", true))
        return;
    if (code != code.toUpper()) {
        info(QStringLiteral("Register code %1 at line %2 has lower-case letters: the board's replies "
                            "name it in upper case and will not reach it.")
                 .arg(code, QString::number(reader.lineNumber())));
    }

    double divider = 1.0;
    if (has(attributes, "divider")) {
        // Stricter than real(): text that is no number would otherwise read as 0 and make the
        // register's values infinite or NaN. "inf" and "nan" convert successfully, hence the
        // second test. A written 0 is accepted, and SetPoint and roundHalfUp() allow for it.
        bool ok = false;
        divider = attributes.value(QLatin1String("divider")).toDouble(&ok);
        if (!ok || !std::isfinite(divider)) {
            refuse(QStringLiteral("Command divider"), text(attributes, "divider"), QStringLiteral("a number"));
            return;
        }
    }
    // 300 becomes 100 here, while narrowing it to eight bits first would give 44. Text that does
    // not parse reads as 0 and becomes 1.
    quint32 interval = has(attributes, "interval") ? decimal(attributes, "interval") : 1;
    // Clamp before narrowing to eight bits.
    interval = interval == 0 ? 1 : qMin<quint32>(interval, 100);
    // Presence alone decides, here and for isSigned below: isTemperature="0" still makes a
    // temperature.
    const bool isTemperature = has(attributes, "isTemperature");
    QString unit = text(attributes, "unit");
    // The file can spell the degree sign in plain letters: "(deg)" becomes "°", to which
    // Units::shownUnit() adds the scale's letter.
    unit.replace(QLatin1String("(deg)"), QString(QChar(0x00B0)));

    Command *command = has(attributes, "isSigned")
        ? new SignedCommand(code, unit, divider, quint8(interval), isTemperature)
        : new Command(code, unit, divider, quint8(interval), isTemperature);

    // Objects read earlier (controls, limits) may still point at a register
    // that a later element of the same code replaces, so the replaced one
    // stays alive as long as its successor instead of leaking or dangling.
    command->setTempSymbol(temperatureSymbol);
    // Fetched before insert() overwrites the entry; null for a code not met before. With three
    // elements of one code the third adopts the second, which still owns the first, so deleting
    // the registers in the map releases them all.
    Command *replaced = device->commands.value(code);
    device->commands.insert(code, command);
    if (replaced)
        replaced->setParent(command);
}

// Null both for an absent attribute and for a code not among the registers read so far. The lookup
// heeds case, so "0a1b" does not find "0A1B".
Command *xmlReader::resolve(const QXmlStreamAttributes &attributes, const QString &name) const
{
    if (!attributes.hasAttribute(name))
        return nullptr;
    return device->commands.value(attributes.value(name).toString());
}

// Codes and values from the file end up inside requests to the board: one
// that is not exactly four hex digits (a CR, a blank, a fifth digit) would
// change what the request does, so the file is refused where it stands.
void xmlReader::refuse(const QString &what, const QString &text, const QString &expected)
{
    // From here on the reader delivers no more elements; parseDeviceConfig() reports this text
    // with the line.
    reader.raiseError(QStringLiteral("%1 \"%2\" is not %3").arg(what, Protocol::shownText(text), expected));
}

// True means the caller may go on, which includes an optional attribute that is absent; resolve()
// then gives null for it. False comes with an error raised, so callers just return.
bool xmlReader::checkCode(const QXmlStreamAttributes &attributes, const char *name, bool required)
{
    const QString element = reader.name().toString();
    if (!has(attributes, name)) {
        if (required)
            reader.raiseError(QStringLiteral("%1 has no %2 (%3)").arg(element, QLatin1String(name), codeForm));
        return !required;
    }
    const QString code = text(attributes, name);
    if (Protocol::isHexWord(code))
        return true;
    refuse(element + QLatin1Char(' ') + QLatin1String(name), code, codeForm);
    return false;
}

// The same contract as checkCode(), except that the attribute is always required.
bool xmlReader::checkValue(const QXmlStreamAttributes &attributes, const char *name)
{
    const QString element = reader.name().toString();
    if (!has(attributes, name)) {
        reader.raiseError(QStringLiteral("%1 has no %2 (%3)").arg(element, QLatin1String(name), valueForm));
        return false;
    }
    const QString value = text(attributes, name);
    if (Protocol::isHexWord(value))
        return true;
    refuse(element + QLatin1Char(' ') + QLatin1String(name), value, valueForm);
    return false;
}

void xmlReader::readParam()
{
    const QXmlStreamAttributes attributes = reader.attributes();
    // Evaluation stops at the first malformed code, so the error reported is that one's.
    if (!checkCode(attributes, "min", false) || !checkCode(attributes, "max", false)
        || !checkCode(attributes, "value", false) || !checkCode(attributes, "real", false))
        return;
    Command *min = resolve(attributes, QStringLiteral("min"));
    Command *max = resolve(attributes, QStringLiteral("max"));
    Command *value = resolve(attributes, QStringLiteral("value"));
    Command *realValue = resolve(attributes, QStringLiteral("real"));
    const QString title = reader.readElementText();
    if (reader.hasError())
        return;

    // A measured register is enough on its own; without it the parameter needs both limits and a
    // set-point. With min and value alone it is dropped, while with real and value it is kept with
    // null limits, and SetPoint::forEntry() answers NotSettable.
    if (!realValue && !(min && max && value))
        return;
    device->parameters.append(parameter_t{title, min, max, value, realValue});
}

void xmlReader::readLimit()
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!checkCode(attributes, "limitCode", false) || !checkCode(attributes, "minCode", false)
        || !checkCode(attributes, "maxCode", false))
        return;
    // Read before any early return for an unknown register, so the end tag is used up either way.
    const QString name = reader.readElementText();
    if (reader.hasError())
        return;

    Command *limit = resolve(attributes, QStringLiteral("limitCode"));
    if (!limit)
        return;

    // Presence of the attributes picks the form of the limit, while the resolved pointers decide
    // whether it can be built. The two differ for a code that names no register.
    const bool hasMinCode = has(attributes, "minCode");
    const bool hasMaxCode = has(attributes, "maxCode");
    const bool hasMinValue = has(attributes, "minValue");
    const bool hasMaxValue = has(attributes, "maxValue");
    Command *minCode = resolve(attributes, QStringLiteral("minCode"));
    Command *maxCode = resolve(attributes, QStringLiteral("maxCode"));

    // The first matching pair decides; an unresolved code drops the limit
    // without trying the other pairs.
    DeviceLimit *created = nullptr;
    // With minCode, an unknown maxCode and a maxValue, this branch is taken and the limit is
    // dropped; maxValue is not tried.
    if (hasMinCode && hasMaxCode) {
        if (minCode && maxCode)
            created = new DeviceLimit(name, limit, minCode, maxCode);
    } else if (hasMinCode && hasMaxValue) {
        if (minCode)
            created = new DeviceLimit(name, limit, minCode, real(attributes, "maxValue"));
    } else if (hasMinValue && hasMaxCode) {
        if (maxCode)
            created = new DeviceLimit(name, limit, real(attributes, "minValue"), maxCode);
    } else if (hasMinValue && hasMaxValue) {
        created = new DeviceLimit(name, limit, real(attributes, "minValue"),
                                  real(attributes, "maxValue"));
    }
    // From here the description owns the limit, and releaseDescription() deletes it.
    if (created)
        device->limits.append(created);
}

void xmlReader::readCalibrate()
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!checkCode(attributes, "code", false))
        return;
    calibration_t calibration;
    // All three are needed together. If one is missing, command stays null and the entry is logged
    // and dropped below, so the default range of 95 to 105 does not reach the description.
    if (has(attributes, "code") && has(attributes, "min") && has(attributes, "max")) {
        calibration.command = resolve(attributes, QStringLiteral("code"));
        calibration.min = real(attributes, "min");
        calibration.max = real(attributes, "max");
    }
    calibration.name = reader.readElementText();
    if (reader.hasError())
        return;

    if (calibration.command)
        device->calibrations.append(calibration);
    else
        info(lineMessage(QStringLiteral("Incorrect calibrate tag. Line %1 : %2")));
}

void xmlReader::readCheckBox()
{
    const QXmlStreamAttributes attributes = reader.attributes();
    // The code must be well formed but is not looked up, so an option is kept even if its register
    // is not among the commands.
    if (!checkCode(attributes, "code", true) || !checkValue(attributes, "onCommand")
        || !checkValue(attributes, "offCommand"))
        return;
    checkBox_t option;
    option.code = text(attributes, "code");
    option.offCommand = text(attributes, "offCommand");
    option.onCommand = text(attributes, "onCommand");
    // A missing mask reads as 0, which leaves the option without one.
    option.mask = hex(attributes, "mask");
    option.text = reader.readElementText();
    if (reader.hasError())
        return;

    device->checkBoxes.append(option);
}

void xmlReader::readButton()
{
    // The element's text is not read; its end tag goes back to readSection().
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!checkCode(attributes, "code", true) || !checkValue(attributes, "onCommand")
        || !checkValue(attributes, "offCommand"))
        return;
    // Buttons without a name share this key, so the last of them is the one that stays in the map.
    QString name = QStringLiteral("noname");
    if (has(attributes, "name"))
        name = text(attributes, "name");
    // Only these exact lower-case names set the flags; a button of any other name is still stored.
    if (name == QLatin1String("laser"))
        device->hasLaserButton = true;
    else if (name == QLatin1String("tec"))
        device->hasTecButton = true;

    button_t button;
    button.code = text(attributes, "code");
    button.onCommand = text(attributes, "onCommand");
    button.offCommand = text(attributes, "offCommand");
    // A later button of the same name replaces the earlier one.
    device->buttons.insert(name, button);
}

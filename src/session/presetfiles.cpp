#include "session/presetfiles.h"

#include "config/command.h"
#include "files/filewrite.h"
#include "session/followedrequests.h"
#include "settings/presetcheck.h"
#include "settings/settingsfile.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Switches a flag off for a scope and puts the old value back on the way out.
class FlagOff
{
public:
    explicit FlagOff(bool &flag)
        : flag(flag)
        , saved(flag)
    {
        flag = false;
    }
    ~FlagOff() { restore(); }
    void restore() { flag = saved; }

private:
    bool &flag;
    bool saved;
};

using Status = DeviceSession::PresetResult::Status;

// How a file the check did not accept is reported.
Status refusedStatus(PresetCheck::Result::Verdict verdict)
{
    switch (verdict) {
    case PresetCheck::Result::Verdict::FileError:
        return Status::Unreadable;
    case PresetCheck::Result::Verdict::OtherDevice:
        return Status::OtherDevice;
    case PresetCheck::Result::Verdict::NoDeviceLine:
        return Status::NoDeviceLine;
    case PresetCheck::Result::Verdict::Accepted:
    case PresetCheck::Result::Verdict::TooLarge:
    case PresetCheck::Result::Verdict::BadLine:
    case PresetCheck::Result::Verdict::TooManyWrites:
        break;
    }
    return Status::Refused;
}
} // namespace

PresetFiles::PresetFiles(DeviceSession &session, FollowedRequests &requests, bool &autosendEnabled)
    : session(session)
    , requests(requests)
    , autosendEnabled(autosendEnabled)
{
}

PresetFiles::Result PresetFiles::load(const QString &file, const QString &origin)
{
    if (!QFile::exists(file)) {
        const QString text = tr("Settings file ") + quoted(file) + tr(" is not exist.");
        session.writeToConsoleError(text);
        return Result{Status::Missing, text};
    }

    FlagOff autosendOff(autosendEnabled);

    // The whole file is read and checked before anything goes to the board:
    // a driver must not get values meant for another model, malformed
    // requests, a switched laser or TEC, or writes to what it only reports.
    const quint16 model = session.modelId();
    const PresetCheck::Result check = PresetCheck::load(file, PresetCheck::Registers::of(session.description()), model);
    if (check.verdict != PresetCheck::Result::Verdict::Accepted) {
        const Result result{refusedStatus(check.verdict), check.refusal(file)};
        // Polling is back on before anyone is told: replies arriving while a
        // message is open must keep the walk going.
        autosendOff.restore();
        session.writeToConsoleError(result.message);
        return result;
    }
    Result result{Status::Loaded, tr("Load config file ") + quoted(file) + tr(" for devID: ") + QString::number(model)};
    session.writeToConsole(result.message);
    for (const QString &line : check.leftOutLines())
        session.writeToConsole(line);
    DeviceSession &console = session;
    result.sequence = requests.startSequence(tr("Writing preset"), check.requests, origin,
                                             [&console, check](const WriteSequences::Progress &progress) {
                                                 const QString line = check.sentLine(progress.written);
                                                 if (progress.dropped == 0)
                                                     console.writeToConsole(line);
                                                 else
                                                     console.writeToConsoleError(line);
                                             });
    return result;
}

QString PresetFiles::save(const QString &file)
{
    if (!session.isConfigLoaded())
        return QString();
    const device_t &device = session.description();
    const QString path = QFileInfo(SettingsFile::withExtension(file)).absoluteFilePath();

    FlagOff autosendOff(autosendEnabled);

    QMap<QString, int> rawValues;
    for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it) {
        // A register the board has not reported yet would be saved as FFFF
        // and written back as such; it is left out instead.
        if (it.value() && it.value()->hasValue())
            rawValues.insert(it.key(), it.value()->getRawValue());
    }
    QList<SettingsFile::OptionState> options;
    for (const checkBox_t &option : qAsConst(device.checkBoxes))
        options << SettingsFile::OptionState{option.code, option.checked ? option.onCommand : option.offCommand};
    const QStringList lines = SettingsFile::compose(session.modelId(), rawValues, options);

    // Written aside and renamed over the old file only when complete, so a
    // failed save leaves the previous preset intact.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLocal8Bit() + '\n';
    QString error;
    if (!FileWrite::replaceContent(path, bytes, true, &error))
        session.writeToConsoleError(FileWrite::failureText(path, error));
    return path;
}

/*
 * Keeps the loaded model's option states in step with the board and with a file. After a load the
 * file's values wait in pendingValues, and a register reply puts back those saved under its code
 * through the session. A switch by the operator goes the other way: setOption() sends the command,
 * optionSave follows it as the link writes or drops it, and optionsRead() writes the file once the
 * read-back is in. For one reply, registerRead() comes before optionsRead().
 */
#include "session/savedoptions.h"

#include "config/command.h"
#include "files/filewrite.h"
#include "protocol/protocol.h"
#include "session/devicesession.h"
#include "session/replydispatch.h"
#include "settings/appsettings.h"
#include "settings/checkboxfile.h"

#include <QDir>
#include <QFile>

// The folder and keep are taken from the settings once, here: a board name set later does not move
// the file, and a changed flag has to come in through setKeepCheckboxes().
SavedOptions::SavedOptions(DeviceSession &session, device_t &device, AppSettings &settings, QObject *parent)
    : QObject(parent)
    , session(session)
    , device(device)
    // A board of several keeps its own: two boards of one model may have
    // their options set apart.
    , checkboxDir(settings.boardName().isEmpty() ? QStringLiteral("cfgs/")
                                                 : QStringLiteral("cfgs/%1").arg(settings.boardName()))
    , checkboxPrefix(QStringLiteral("checkboxes_"))
    , keep(settings.getKeepCheckboxesFlag())
{
}

int SavedOptions::optionIndex(const QString &text) const
{
    for (int i = 0; i < device.checkBoxes.size(); ++i) {
        if (device.checkBoxes.at(i).text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool SavedOptions::setOption(int index, bool on, const QString &origin)
{
    if (index < 0 || index >= device.checkBoxes.size())
        return false;
    checkBox_t &option = device.checkBoxes[index];
    option.checked = on;
    if (session.send(Protocol::writeRequestText(option.code, on ? option.onCommand : option.offCommand), origin))
        optionSave.optionSent(option.code);
    savePending = true;
    return true;
}

// Sends the state held in checked without changing it. Neither optionSave nor savePending is
// touched, so the call by itself leads to no write of the file.
void SavedOptions::sendOptionState(const QString &text)
{
    const int index = optionIndex(text);
    if (index < 0)
        return;
    const checkBox_t &option = device.checkBoxes.at(index);
    session.sendDataToPort(
        Protocol::writeRequestText(option.code, option.checked ? option.onCommand : option.offCommand));
}

void SavedOptions::setKeepCheckboxes(bool keepThem)
{
    keep = keepThem;
}

QString SavedOptions::checkboxFilePath() const
{
    return CheckboxFile::filePath(checkboxDir, checkboxPrefix, device.id);
}

void SavedOptions::descriptionLoaded()
{
    restorePending = true;
    if (checkboxesFileExists())
        getNewCheckboxesValues();
}

void SavedOptions::descriptionCleared()
{
    pendingValues.clear();
}

void SavedOptions::portClosed()
{
    savePending = false;
    optionSave.clear();
}

void SavedOptions::requestWritten(const QString &request)
{
    optionSave.requestWritten(request);
}

void SavedOptions::requestsDropped(const QStringList &requests)
{
    for (const QString &request : requests)
        optionSave.requestDropped(request);
}

void SavedOptions::registerRead(Command *command)
{
    // While keep is off the saved values stay pending, so switching it on later still restores
    // them at the next reply of their registers.
    if (!keep || !restorePending)
        return;
    restoreCheckboxes(command);
    if (pendingValues.isEmpty())
        restorePending = false;
}

void SavedOptions::optionsRead(const QString &code, const QList<QPair<int, bool>> &options)
{
    for (const QPair<int, bool> &option : options) {
        device.checkBoxes[option.first].checked = option.second;
        emit optionStateRead(option.first, option.second);
    }
    // The file keeps what the board reports after the operator's change:
    // written once the changed registers have been read back.
    if (savePending && optionSave.registerRead(code)) {
        savePending = false;
        saveCheckboxes();
    }
}

void SavedOptions::saveCheckboxes()
{
    if (device.checkBoxes.isEmpty())
        return;
    QDir().mkpath(checkboxDir);
    QString error;
    if (!CheckboxFile::write(checkboxFilePath(), CheckboxFile::composeLines(device.checkBoxes, device.commands),
                             &error))
        session.writeToConsoleError(FileWrite::failureText(checkboxFilePath(), error));
}

void SavedOptions::getNewCheckboxesValues()
{
    pendingValues.clear();
    if (device.checkBoxes.isEmpty())
        return;
    QString error;
    if (!CheckboxFile::read(checkboxFilePath(), &pendingValues, &error))
        session.writeToConsoleError(error);
}

void SavedOptions::restoreCheckboxes(Command *command)
{
    if (!command)
        return;
    const QString code = command->getCode();
    const auto saved = pendingValues.constFind(code);
    if (saved == pendingValues.cend())
        return;
    // With 0x0005 on the board and 0x0006 saved, the bits 0x0003 differ: an option with mask
    // 0x0002 gets its on-command, one with mask 0x0001 its off-command, and one with mask 0x0004
    // nothing.
    const QStringList requests =
        ReplyDispatch::restoreRequests(code, quint16(command->getRawValue()), saved.value(), device.checkBoxes);
    for (const QString &request : requests)
        session.sendDataToPort(request);
    // Each saved value is used once per load; left in the map, it would undo the operator's later
    // changes at the next reply. The iterator saved is not valid after this.
    pendingValues.remove(code);
}

bool SavedOptions::checkboxesFileExists()
{
    if (!QDir(checkboxDir).exists())
        session.writeToConsole(QStringLiteral("Dir (%1) is not exists").arg(checkboxDir));
    const QString path = checkboxFilePath();
    const bool exists = QFile::exists(path);
    if (!exists)
        session.writeToConsole(QStringLiteral("File (%1) is not exists").arg(path));
    return exists;
}

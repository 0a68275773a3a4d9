#pragma once

#include "config/device.h"
#include "session/optionsave.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

class AppSettings;
class Command;
class DeviceSession;

// The option check boxes of the loaded model as the session keeps them: an
// option switched by caption or index, its state followed from the board,
// and the model's saved states in its file in cfgs/ (cfgs/<board>/ for a
// board of several in one run) ("Keep checkboxes": put
// back on the board after each load, and written again once an option the
// operator changed has been read back). Owned by the session, which tells it
// what the board reports; its writes go through the session's send path.
//
//   optionStateRead(index, checked)
//                               an option with a mask followed its register
class SavedOptions : public QObject
{
    Q_OBJECT
public:
    SavedOptions(DeviceSession &session, device_t &device, AppSettings &settings, QObject *parent = nullptr);

    // Index into the description's checkBoxes of the first option with this
    // caption, ignoring letter case; -1 when none.
    int optionIndex(const QString &text) const;
    // As the operator's click: the option's on- or off-command, and the
    // saved-option file is written once the board reports the change.
    bool setOption(int index, bool on, const QString &origin = QString());
    // Sends the command for the option's current state (by caption).
    void sendOptionState(const QString &text);

    // "Keep checkboxes": saved option states are put back after a load.
    bool keepsCheckboxes() const { return keep; }
    QString checkboxFilePath() const;
    // Saved values still to be put back after the last load, by register
    // code as the file writes it.
    QMap<QString, quint16> pendingOptionValues() const { return pendingValues; }

    // What the session tells: a description loaded (its saved states are
    // read) or cleared, the port closed, a request of the link written or
    // dropped, and a register reply applied (before the strip and the
    // options follow it; then with the options it ticks, by index).
    void descriptionLoaded();
    void descriptionCleared();
    void portClosed();
    void requestWritten(const QString &request);
    void requestsDropped(const QStringList &requests);
    void registerRead(Command *command);
    void optionsRead(const QString &code, const QList<QPair<int, bool>> &options);

public slots:
    void setKeepCheckboxes(bool keepThem);
    void saveCheckboxes();
    void getNewCheckboxesValues();

signals:
    void optionStateRead(int index, bool checked);

private:
    void restoreCheckboxes(Command *command);
    bool checkboxesFileExists();

    DeviceSession &session;
    device_t &device;
    const QString checkboxDir;
    const QString checkboxPrefix;
    bool keep = true;
    bool restorePending = false;
    bool savePending = false;
    QMap<QString, quint16> pendingValues;
    // Option writes whose read-back decides when the file is saved.
    OptionSave optionSave;
};

#pragma once

#include "session/devicesession.h"

#include <QCoreApplication>
#include <QString>

class FollowedRequests;

// Settings files (*.msf) of the session: the loaded model's register values
// written to a file, and a file replayed to the board as one run of writes
// once all of it has been checked. Owned by the session; autosend is held
// off while a file is read.
class PresetFiles
{
    Q_DECLARE_TR_FUNCTIONS(PresetFiles)
public:
    using Result = DeviceSession::PresetResult;

    PresetFiles(DeviceSession &session, FollowedRequests &requests, bool &autosendEnabled);

    // Replays a file through the send path when it names the connected
    // model, after checking all of it; the console shows the outcome, the
    // lines left out and, once the writes have gone out, how many were sent.
    Result load(const QString &file, const QString &origin);
    // Writes the loaded model's register values to a file (".msf" appended
    // unless the name ends in it) and returns its absolute path; empty, with
    // nothing written, while no description is loaded.
    QString save(const QString &file);

private:
    DeviceSession &session;
    FollowedRequests &requests;
    bool &autosendEnabled;
};

#pragma once

#include <QMap>
#include <QString>

// When the saved-option file is written after the operator changed an
// option: once every register the operator wrote an option to has been read
// back from the board after its write went out, so that the file holds what
// the board reports after the change, not the value read before the click.
//
// Fed with what the link does: the option's write request queued, each
// request written or dropped, each register reply applied.
class OptionSave
{
public:
    // The operator's option write for this register was queued.
    void optionSent(const QString &code);
    // The link wrote this request (without its CR), or will never write it.
    void requestWritten(const QString &request);
    void requestDropped(const QString &request);
    // A reply for this register was applied; true when this was the last
    // read-back awaited: the file is to be written now.
    bool registerRead(const QString &code);
    // Option writes whose read-back is still awaited.
    bool isPending() const { return !stages.isEmpty(); }
    void clear() { stages.clear(); }

private:
    struct Stage
    {
        int writesOutstanding = 0; // queued, not yet written or dropped
        bool readSent = false;     // a read went out after the last write
    };
    void writeEnded(const QString &request);

    // By register code in upper case, as requests go out.
    QMap<QString, Stage> stages;
};

#include "session/optionsave.h"

#include "protocol/protocol.h"

namespace {
// The register of a write request "P" + code + " " + value; empty otherwise.
QString writtenCode(const QString &request)
{
    if (request.size() < 5 || request.at(0) != QLatin1Char(Protocol::writeKind))
        return QString();
    return request.mid(1, 4).toUpper();
}
} // namespace

void OptionSave::optionSent(const QString &code)
{
    Stage &stage = stages[code.toUpper()];
    ++stage.writesOutstanding;
    // A read already sent answers for the board before this write.
    stage.readSent = false;
}

void OptionSave::writeEnded(const QString &request)
{
    const auto it = stages.find(writtenCode(request));
    if (it != stages.end() && it->writesOutstanding > 0)
        --it->writesOutstanding;
}

void OptionSave::requestWritten(const QString &request)
{
    writeEnded(request);
    const QString read = Protocol::readRequestCode(request).toUpper();
    const auto it = stages.find(read);
    if (!read.isEmpty() && it != stages.end() && it->writesOutstanding == 0)
        it->readSent = true;
}

void OptionSave::requestDropped(const QString &request)
{
    // A dropped write changed nothing on the board: the next read shows
    // the state to keep all the same.
    writeEnded(request);
}

bool OptionSave::registerRead(const QString &code)
{
    const auto it = stages.find(code.toUpper());
    if (it == stages.end() || !it->readSent)
        return false;
    stages.erase(it);
    return stages.isEmpty();
}

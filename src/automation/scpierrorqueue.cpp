/*
 * Appends errors at the back and hands them out from the front; with 16 held, a 17th push costs
 * the 16th its code and detail too.
 */
#include "automation/scpierrorqueue.h"

#include "automation/scpiparser.h"

void ScpiErrorQueue::push(int code, const QString &detail)
{
    if (entries.size() < capacity) {
        entries.append(qMakePair(code, detail));
        return;
    }
    entries.last() = qMakePair(Scpi::Error::queueOverflow, QString());
}

QString ScpiErrorQueue::takeReply()
{
    if (entries.isEmpty())
        return Scpi::errorReply(Scpi::Error::none);
    const QPair<int, QString> entry = entries.takeFirst();
    return Scpi::errorReply(entry.first, entry.second);
}

/*
 * Counts refused reads per register and moves a register into the left-out set when its count
 * reaches the limit.
 */
#include "session/pollrefusals.h"

#include "protocol/protocol.h"

QString PollRefusals::refused(const QString &request, const QStringList &codes)
{
    const QString asked = Protocol::readRequestCode(request);
    if (asked.isEmpty())
        return QString();
    // The walk sends the code as the description writes it, upper-cased.
    QString code;
    for (const QString &candidate : codes) {
        if (candidate.compare(asked, Qt::CaseInsensitive) == 0) {
            // The description's spelling becomes the key, since answered() removes the count by
            // exact match.
            code = candidate;
            break;
        }
    }
    // With the limit at 3, the first two refusals return empty, the third returns the code and a
    // fourth is empty again, so one run is announced once.
    if (code.isEmpty() || ++inARow[code] != inARowToLeaveOut)
        return QString();
    left.insert(code);
    return code;
}

QString PollRefusals::leftOutLine(const QString &code)
{
    return tr("Register %1 is left out of polling: the board refused it %2 times in a row. "
              "It is read again after the next connection or model load.")
        .arg(code)
        .arg(inARowToLeaveOut);
}

void PollRefusals::clear()
{
    inARow.clear();
    left.clear();
}

QStringList PollRefusals::leftOutCodes() const
{
    // QSet has no fixed order, hence the sort.
    QStringList codes = left.values();
    codes.sort();
    return codes;
}

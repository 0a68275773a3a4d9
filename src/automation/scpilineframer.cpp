#include "automation/scpilineframer.h"

QList<ScpiLineFramer::Entry> ScpiLineFramer::feed(const QByteArray &bytes)
{
    QList<Entry> lines;
    int from = 0;
    while (from < bytes.size()) {
        const int end = bytes.indexOf('\n', from);
        const int stop = end < 0 ? bytes.size() : end;
        if (!discarding) {
            const int room = maxLineLength - partial.size();
            // One byte more than fits is allowed in: it may be the CR of CR LF.
            if (stop - from > room + 1) {
                discarding = true;
                partial.clear();
            } else {
                partial.append(bytes.constData() + from, stop - from);
            }
        }
        if (end < 0)
            break;
        if (discarding) {
            lines.append(Entry{QByteArray(), true});
        } else {
            if (partial.endsWith('\r'))
                partial.chop(1);
            if (partial.size() > maxLineLength)
                lines.append(Entry{QByteArray(), true});
            else
                lines.append(Entry{partial, false});
        }
        partial.clear();
        discarding = false;
        from = end + 1;
    }
    // A partial line that has grown past the limit (CR allowance used up
    // by a byte that is no CR) is dropped now.
    if (!discarding && partial.size() > maxLineLength
        && !(partial.size() == maxLineLength + 1 && partial.endsWith('\r'))) {
        discarding = true;
        partial.clear();
    }
    return lines;
}

/*
 * Matches each request text the link reports against the queued runs, oldest run first, and counts
 * it there as written or dropped. A run stays in the list until its counts reach its total, so the
 * reports need no run id, only the exact text that was queued.
 */
#include "session/writesequences.h"

#include <algorithm>

int WriteSequences::start(const QString &label, const QStringList &requests)
{
    Run run;
    // Ids start at 1, so that 0 can mean no run.
    run.progress.id = ++lastId;
    run.progress.label = label;
    run.progress.total = requests.size();
    run.pending.assign(requests.cbegin(), requests.cend());
    if (!run.pending.empty())
        runs.append(std::move(run));
    return lastId;
}

bool WriteSequences::take(Run &run, const QString &request)
{
    // They go out in the order they were queued: nearly always the first.
    if (!run.pending.empty() && run.pending.front() == request) {
        run.pending.pop_front();
        return true;
    }
    const auto it = std::find(run.pending.begin(), run.pending.end(), request);
    if (it == run.pending.end())
        return false;
    run.pending.erase(it);
    return true;
}

WriteSequences::Progress WriteSequences::written(const QString &request)
{
    for (int i = 0; i < runs.size(); ++i) {
        Run &run = runs[i];
        if (!take(run, request))
            continue;
        ++run.progress.written;
        // Copied before removeAt(), which destroys the run that the reference names.
        const Progress progress = run.progress;
        if (progress.finished())
            runs.removeAt(i);
        return progress;
    }
    return Progress();
}

QList<WriteSequences::Progress> WriteSequences::dropped(const QStringList &requests)
{
    QList<int> touchedIds;
    for (const QString &request : requests) {
        // Each dropped request counts once, for the first run that awaits it.
        for (Run &run : runs) {
            if (!take(run, request))
                continue;
            ++run.progress.dropped;
            if (!touchedIds.contains(run.progress.id))
                touchedIds << run.progress.id;
            break;
        }
    }
    QList<Progress> touched;
    // Finished runs go only now, so that each touched run is reported once with its final counts:
    // 1 written and 2 dropped of 3 gives one entry.
    for (int i = 0; i < runs.size();) {
        const Progress progress = runs.at(i).progress;
        if (touchedIds.contains(progress.id))
            touched << progress;
        if (progress.finished())
            runs.removeAt(i);
        else
            ++i;
    }
    return touched;
}

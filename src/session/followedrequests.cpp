/*
 * Matches what the link reports against two lists by the exact text of the request: followed for
 * single requests with an origin, writeFeeds for runs of writes. startSequence() puts a run's
 * first write on its way, requestWritten() marks it as gone, and a later feedSequences() call
 * sends the next. The counts of a run sit in writeSequences, and reportSequence() turns them into
 * signals and the end callback. A followed request leaves its list before it is reported, so a
 * receiver that calls straight back does not meet it again.
 */
#include "session/followedrequests.h"

#include "link/comport.h"
#include "protocol/protocol.h"

#include <algorithm>

// Session and link are held by reference, so both must outlive this object.
FollowedRequests::FollowedRequests(DeviceSession &session, const ComPort &link, QObject *parent)
    : QObject(parent)
    , session(session)
    , link(link)
{
}

void FollowedRequests::queued(const QString &request, const QString &origin)
{
    if (!origin.isEmpty())
        followed.append(Followed{request, origin});
    emit requestQueued(request, origin);
}

// Only single requests are forgotten; a run with this origin stays in writeFeeds and goes on.
void FollowedRequests::forget(const QString &origin)
{
    followed.erase(std::remove_if(followed.begin(), followed.end(),
                                  [&origin](const Followed &r) { return r.origin == origin; }),
                   followed.end());
}

void FollowedRequests::settleDropped()
{
    for (int i = 0; i < followed.size();) {
        if (link.holds(followed.at(i).request)) {
            ++i;
            continue;
        }
        // The index stays put after a removal, since the next entry has moved into this place.
        const Followed dropped = followed.takeAt(i);
        emit requestFinished(dropped.request, dropped.origin, Outcome::Dropped, QString());
    }
}

FollowedRequests::Followed FollowedRequests::takeAnsweredRead(const QString &requestInFlight)
{
    for (int i = 0; i < followed.size(); ++i) {
        const QString &request = followed.at(i).request;
        // Writes are passed over here because requestEchoed() reports them; the oldest matching
        // read wins.
        if (request == requestInFlight && !request.startsWith(QLatin1Char(Protocol::writeKind)))
            return followed.takeAt(i);
    }
    return Followed();
}

void FollowedRequests::reportAnswered(const Followed &read, const QString &replyText)
{
    QString answer = replyText;
    if (answer.endsWith(QLatin1Char(Protocol::cr)))
        answer.chop(1);
    emit requestFinished(read.request, read.origin, Outcome::Answered, answer);
}

void FollowedRequests::requestEchoed(const QString &line)
{
    // "-> " + request + CR; a write is done once it went out, a read only
    // with its reply.
    QString request = line.mid(3);
    if (request.endsWith(QLatin1Char(Protocol::cr)))
        request.chop(1);
    if (!request.startsWith(QLatin1Char(Protocol::writeKind)))
        return;
    // One echo settles one entry, so two identical writes need two echoes.
    for (int i = 0; i < followed.size(); ++i) {
        if (followed.at(i).request == request) {
            const Followed done = followed.takeAt(i);
            emit requestFinished(done.request, done.origin, Outcome::Written, QString());
            return;
        }
    }
}

int FollowedRequests::startSequence(const QString &label, const QStringList &requests, const QString &origin,
                                    SequenceEnd end)
{
    if (!link.isOpen()) {
        // Nothing goes out: the run ends at once with nothing written.
        WriteSequences::Progress none;
        none.label = label;
        none.total = requests.size();
        none.dropped = requests.size();
        end(none);
        return 0;
    }
    QStringList wire;
    wire.reserve(requests.size());
    // The link reports requests upper-cased, and the later comparisons are case-sensitive.
    for (const QString &request : requests)
        wire << request.toUpper();
    // Followed before the first is queued: an idle link starts writing at once.
    const int id = writeSequences.start(label, wire);
    if (wire.isEmpty()) {
        WriteSequences::Progress done;
        done.id = id;
        done.label = label;
        end(done);
        return 0;
    }
    // Stored before the first send, because the write may be reported while send() is still
    // running.
    sequenceEnds.insert(id, std::move(end));
    emit writeProgress(label, 0, wire.size());
    // One write in the queue at a time: queued all at once, they would go
    // out back to back ahead of every read.
    WriteFeed feed;
    feed.id = id;
    feed.origin = origin;
    feed.rest.assign(wire.cbegin(), wire.cend());
    feed.inLink = feed.rest.front();
    feed.rest.pop_front();
    writeFeeds.append(feed);
    session.send(feed.inLink, origin);
    return id;
}

int FollowedRequests::startSequence(const QString &label, const QStringList &requests, const QString &origin)
{
    return startSequence(label, requests, origin, [this](const WriteSequences::Progress &progress) {
        if (progress.dropped == 0)
            session.writeToConsole(
                tr("%1: %2 of %3 written.").arg(progress.label).arg(progress.written).arg(progress.total));
        else
            session.writeToConsoleError(tr("%1: %2 of %3 written; the other %4 never reached the board (the link "
                                           "dropped them on an error reply, a time-out or the port closing).")
                                            .arg(progress.label)
                                            .arg(progress.written)
                                            .arg(progress.total)
                                            .arg(progress.dropped));
    });
}

void FollowedRequests::feedSequences()
{
    for (int i = 0; i < writeFeeds.size();) {
        WriteFeed &feed = writeFeeds[i];
        if (!feed.inLink.isEmpty()) {
            ++i;
            continue;
        }
        if (feed.rest.empty()) {
            writeFeeds.removeAt(i);
            continue;
        }
        feed.inLink = feed.rest.front();
        feed.rest.pop_front();
        // Copies, so that the arguments stay valid if writeFeeds changes during the send.
        const QString request = feed.inLink;
        const QString origin = feed.origin;
        if (!session.send(request, origin)) {
            endSequences();
            return;
        }
        ++i;
    }
}

void FollowedRequests::endSequences()
{
    if (writeFeeds.isEmpty())
        return;
    QStringList dropped;
    for (const WriteFeed &feed : qAsConst(writeFeeds))
        dropped.append(QStringList(feed.rest.cbegin(), feed.rest.cend()));
    // Emptied before reporting, since an end callback may start a new run whose feed must not be
    // wiped.
    writeFeeds.clear();
    reportDropped(dropped);
}

void FollowedRequests::reportDropped(const QStringList &requests)
{
    for (const WriteSequences::Progress &progress : writeSequences.dropped(requests))
        reportSequence(progress);
}

// Passes a run's counts on and closes the run once every write is accounted for. With 3 of 5
// written and none dropped, 3 < 5 gives progress only; with the other 2 dropped, 5 < 5 fails and
// the run ends.
void FollowedRequests::reportSequence(const WriteSequences::Progress &progress)
{
    if (progress.id == 0)
        return;
    if (progress.written + progress.dropped < progress.total) {
        emit writeProgress(progress.label, progress.written, progress.total);
        return;
    }
    // Taking the callback out of the map keeps it from running twice; a missing entry yields an
    // empty function, which must not be called.
    const SequenceEnd end = sequenceEnds.take(progress.id);
    emit writeProgress(progress.label, progress.written, progress.total);
    emit writeSequenceFinished(progress.label, progress.written, progress.total, progress.id);
    if (end)
        end(progress);
}

void FollowedRequests::requestWritten(const QString &request)
{
    for (WriteFeed &feed : writeFeeds) {
        if (feed.inLink == request) {
            // Gone out: the next one waits for a read to have its turn.
            feed.inLink.clear();
            // Stops at the first match, so one written request releases one run even when two runs
            // wait on the same text.
            break;
        }
    }
    reportSequence(writeSequences.written(request));
}

void FollowedRequests::requestsDropped(const QStringList &requests)
{
    // A run whose write the link dropped ends there, as a run queued whole
    // would have.
    QStringList dropped = requests;
    for (int i = 0; i < writeFeeds.size();) {
        const WriteFeed &feed = writeFeeds.at(i);
        if (feed.inLink.isEmpty() || !requests.contains(feed.inLink)) {
            ++i;
            continue;
        }
        // Adds the writes still held back to those the link dropped: for a run A, B, C, D with A
        // written and B dropped by the link, C and D join B. They are copied before removeAt(),
        // which invalidates feed.
        dropped.append(QStringList(feed.rest.cbegin(), feed.rest.cend()));
        writeFeeds.removeAt(i);
    }
    reportDropped(dropped);
    // Followed requests the link overrode or gave up are reported now.
    settleDropped();
}

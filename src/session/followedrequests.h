#pragma once

#include "session/devicesession.h"
#include "session/writesequences.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class ComPort;

// The requests a session follows out to the board, for whoever sent them:
// those sent with an origin (the instrument interface, a recipe), reported
// once each when written, answered or dropped; and runs of writes (a
// preset), fed into the link's queue one at a time and reported as each goes
// out. Owned by the session, which tells it what the link does; everything
// it sends goes through the session's send path.
//
//   requestQueued(request, origin)
//                               a request went into the link's queue
//   requestFinished(request, origin, outcome, reply)
//                               what became of a request sent with an
//                               origin: written, answered (with the reply
//                               without its CR) or dropped. Emitted from
//                               inside the session's own handling: receivers
//                               connect queued.
//   writeAnswered(request)      the board answered a write, followed or
//                               not (its reply, or an error reply): what
//                               it set is in force on the board. Emitted
//                               from inside the link: receivers connect
//                               queued.
//   writeProgress(label, written, total)
//                               a run of writes is going out: written of
//                               total have reached the port
//   writeSequenceFinished(label, written, total, id)
//                               the run has ended; written < total when the
//                               link dropped the rest
class FollowedRequests : public QObject
{
    Q_OBJECT
public:
    using Outcome = DeviceSession::RequestOutcome;
    // How a run of writes ends, called once with its last progress.
    using SequenceEnd = std::function<void(const WriteSequences::Progress &)>;

    // A request sent with an origin and not reported yet.
    struct Followed
    {
        QString request;
        QString origin;
        bool isEmpty() const { return request.isEmpty(); }
    };

    FollowedRequests(DeviceSession &session, const ComPort &link, QObject *parent = nullptr);

    // The session queued a request (upper-cased): followed when it has an
    // origin.
    void queued(const QString &request, const QString &origin);
    // Stops following the requests of an origin, without a report.
    void forget(const QString &origin);
    // Reports as dropped every followed request the link no longer holds.
    void settleDropped();
    // The followed read that the exchange in flight answers, no longer
    // followed; empty when the reply answers none.
    Followed takeAnsweredRead(const QString &requestInFlight);
    void reportAnswered(const Followed &read, const QString &replyText);

    // Starts a run of writes; its id, 0 when nothing was sent. end is
    // called when it is over (at once when nothing can be sent); without
    // one, a console line says how many of them were written.
    int startSequence(const QString &label, const QStringList &requests, const QString &origin, SequenceEnd end);
    int startSequence(const QString &label, const QStringList &requests, const QString &origin);
    // The next write of every run whose previous write has gone out.
    void feedSequences();
    // Runs whose writes are not all queued end: the rest counts as dropped.
    void endSequences();

    // What the link did: a request echoed as written ("-> " + request + CR),
    // one gone out completely, requests it will never write.
    void requestEchoed(const QString &line);
    void requestWritten(const QString &request);
    void requestsDropped(const QStringList &requests);

signals:
    void requestQueued(QString request, QString origin);
    void requestFinished(QString request, QString origin, DeviceSession::RequestOutcome outcome, QString reply);
    void writeAnswered(QString request);
    void writeProgress(QString label, int written, int total);
    void writeSequenceFinished(QString label, int written, int total, int id);

private:
    void reportSequence(const WriteSequences::Progress &progress);
    void reportDropped(const QStringList &requests);

    DeviceSession &session;
    const ComPort &link;
    // Oldest first.
    QList<Followed> followed;
    WriteSequences writeSequences;
    QMap<int, SequenceEnd> sequenceEnds;
    // Runs of writes that go into the link's queue one at a time: the write
    // in the queue or on the wire (empty once it went out) and those after it.
    struct WriteFeed
    {
        int id = 0;
        QString origin;
        QString inLink;
        std::deque<QString> rest;
    };
    QList<WriteFeed> writeFeeds;
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

// Runs of write requests that go to the board one after another (a preset),
// followed as the link writes or drops each of them, so that the operator
// sees how far a long run has come and how it ended.
class WriteSequences
{
public:
    struct Progress
    {
        int id = 0;
        QString label;
        int written = 0;
        int dropped = 0;
        int total = 0;
        bool finished() const { return written + dropped >= total; }
    };

    // A run of these requests, as they go out on the wire; its id. A run
    // without requests is finished at once (start returns its id all the
    // same, and nothing reports it again).
    int start(const QString &label, const QStringList &requests);
    // The link wrote this request: the run it belongs to, one further on
    // (id 0 when it belongs to none). A finished run is forgotten.
    Progress written(const QString &request);
    // The link will never write these: every run they belonged to, with
    // them counted as dropped.
    QList<Progress> dropped(const QStringList &requests);
    bool isEmpty() const { return runs.isEmpty(); }

private:
    struct Run
    {
        Progress progress;
        std::deque<QString> pending; // in the order they go out
    };
    static bool take(Run &run, const QString &request);

    QList<Run> runs;
    int lastId = 0;
};

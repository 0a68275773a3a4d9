#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <chrono>

class QPlainTextEdit;
class QTextCursor;

// Feeds lines to the console in batches: lines that come within one update
// interval are laid out and painted together, and a batch is shown once no
// line has come for a moment. Each line shows exactly as the console's
// markup (consoleHtmlLine) appended as HTML would show it, in order, one
// block per line, within the console's block limit, and the view follows
// the newest line as it did, or stays where the operator scrolled to.
class ConsoleFeed : public QObject
{
    Q_OBJECT
public:
    // Repaints of a busy console at most this often.
    static constexpr std::chrono::milliseconds updateInterval{50};
    // Lines are shown once none has come for this long, or once the first
    // of them has waited updateInterval. A reply follows its request within
    // a millisecond on a fast link: a repaint between the two would hold up
    // reading the reply, and with it the pause before the next request.
    static constexpr std::chrono::milliseconds quietTime{3};

    // The feed is a child of the console.
    explicit ConsoleFeed(QPlainTextEdit *console);

    void append(const QString &text, Qt::GlobalColor color);
    // Lines waiting for the next update.
    int pendingLines() const { return pending.size(); }

    // The text a console line shows when its markup is appended as HTML,
    // if it can be inserted as plain text: runs of white space (line breaks
    // and CRs included) are one blank, none at the start. False for text
    // the markup treats in other ways (block and line separators, control
    // characters, characters outside the basic plane); such a line is
    // appended as markup.
    static bool shownText(const QString &text, QString *shown);

    // Milliseconds until the waiting lines are due, given how long ago the
    // last update was (-1: none yet), the first waiting line came and the
    // last one came.
    static qint64 msUntilUpdate(qint64 sinceUpdateMs, qint64 sinceFirstMs, qint64 sinceLastMs);

public slots:
    // Shows every waiting line now.
    void flush();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Line
    {
        QString text;
        Qt::GlobalColor color;
    };

    void insert(QTextCursor &cursor, const Line &line);
    void schedule();
    qint64 msUntilDue() const;
    void updateIfDue();

    QPointer<QPlainTextEdit> console;
    QVector<Line> pending;
    QTimer updateTimer;
    QElapsedTimer sinceUpdate;
    QElapsedTimer sinceFirstPending;
    QElapsedTimer sinceLastLine;
    // Lines came while the console was hidden: the next show puts the cursor
    // in view, as the console does after appending while hidden.
    bool revealCursorOnShow = false;
};

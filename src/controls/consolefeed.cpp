#include "controls/consolefeed.h"

#include "log/consoleline.h"

#include <QColor>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

ConsoleFeed::ConsoleFeed(QPlainTextEdit *console)
    : QObject(console)
    , console(console)
{
    updateTimer.setSingleShot(true);
    connect(&updateTimer, &QTimer::timeout, this, &ConsoleFeed::updateIfDue);
    console->installEventFilter(this);
}

bool ConsoleFeed::shownText(const QString &text, QString *shown)
{
    shown->clear();
    shown->reserve(text.size());
    // The markup's white space: a run is one blank, and none opens a line.
    bool afterBlank = true;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == ' ' || (u >= '\t' && u <= '\r')) {
            if (!afterBlank)
                shown->append(QLatin1Char(' '));
            afterBlank = true;
            continue;
        }
        const bool plain = (u > ' ' && u < 0x7F) || u == QChar::Nbsp
                           || (u > QChar::Nbsp && c.isPrint() && !c.isSpace() && !c.isSurrogate());
        if (!plain)
            return false;
        shown->append(c);
        afterBlank = false;
    }
    return true;
}

void ConsoleFeed::append(const QString &text, Qt::GlobalColor color)
{
    if (pending.isEmpty())
        sinceFirstPending.start();
    sinceLastLine.start();
    pending.append(Line{text, color});
    // Beyond the console's limit a line would be removed as soon as it was
    // shown: only the newest ones wait (one more, as a first line of no
    // text adds no block).
    const int limit = console ? console->maximumBlockCount() : 0;
    if (limit > 0 && pending.size() > 2 * (limit + 1))
        pending.remove(0, pending.size() - (limit + 1));
    schedule();
}

void ConsoleFeed::schedule()
{
    // A running timer looks again when it fires: no restart per line.
    if (!updateTimer.isActive())
        updateTimer.start(int(msUntilDue()));
}

qint64 ConsoleFeed::msUntilUpdate(qint64 sinceUpdateMs, qint64 sinceFirstMs, qint64 sinceLastMs)
{
    const qint64 interval = updateInterval.count();
    // Not again within the interval,
    const qint64 rateLimit = sinceUpdateMs >= 0 ? interval - sinceUpdateMs : 0;
    // and then once the lines have stopped for a moment, or have waited long enough.
    const qint64 settled = std::min(quietTime.count() - sinceLastMs, interval - sinceFirstMs);
    return std::max<qint64>(0, std::max(rateLimit, settled));
}

qint64 ConsoleFeed::msUntilDue() const
{
    return msUntilUpdate(sinceUpdate.isValid() ? sinceUpdate.elapsed() : -1, sinceFirstPending.elapsed(),
                         sinceLastLine.elapsed());
}

void ConsoleFeed::updateIfDue()
{
    const qint64 wait = msUntilDue();
    if (wait > 0 && !pending.isEmpty())
        updateTimer.start(int(wait));
    else
        flush();
}

void ConsoleFeed::insert(QTextCursor &cursor, const Line &line)
{
    // As the console appends: a new block, except into an empty document.
    if (!cursor.document()->isEmpty())
        cursor.insertBlock();

    QString shown;
    if (!shownText(line.text, &shown)) {
        cursor.insertHtml(consoleHtmlLine(line.text, line.color));
        return;
    }
    if (shown.isEmpty())
        return;
    QTextCharFormat format;
    format.setForeground(QColor(line.color));
    cursor.insertText(shown, format);
}

void ConsoleFeed::flush()
{
    updateTimer.stop();
    sinceUpdate.start();
    if (!console || pending.isEmpty()) {
        pending.clear();
        return;
    }
    QTextDocument *document = console->document();
    QScrollBar *bar = console->verticalScrollBar();
    const bool visible = console->isVisible();
    const bool atBottom = visible && bar->value() >= bar->maximum();
    const int topLine = bar->value();
    if (!visible)
        revealCursorOnShow = true;

    // The oldest blocks over the limit go in the same edit, so that the
    // console is laid out once. Lines that the limit would remove as soon
    // as they were shown are not shown at all.
    const int limit = document->maximumBlockCount();
    if (limit > 0 && pending.size() > limit + 1)
        pending.remove(0, pending.size() - (limit + 1));
    document->setMaximumBlockCount(0);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // Positions are set rather than moved to: a cursor that moves lays out
    // the block it starts from, and blocks out of view were never laid out.
    cursor.setPosition(document->characterCount() - 1);
    for (const Line &line : qAsConst(pending))
        insert(cursor, line);
    pending.clear();
    int removedLines = 0;
    if (limit > 0 && document->blockCount() > limit) {
        const int excess = document->blockCount() - limit;
        QTextBlock block = document->firstBlock();
        for (int i = 0; i < excess && block.isValid(); ++i, block = block.next())
            removedLines += std::max(1, block.lineCount());
        QTextCursor trim(document);
        trim.setPosition(document->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
        trim.removeSelectedText();
    }
    cursor.endEditBlock();
    document->setMaximumBlockCount(limit);

    // The view follows the newest line when it showed the last one, and
    // otherwise keeps showing the lines it showed.
    if (atBottom)
        bar->setValue(bar->maximum());
    else if (removedLines > 0 && topLine > 0)
        bar->setValue(std::max(0, topLine - removedLines));
}

bool ConsoleFeed::eventFilter(QObject *watched, QEvent *event)
{
    // The event first: while the console is being destroyed it is no longer
    // a QPlainTextEdit, and comparing it with the guarded pointer would cast
    // it to one.
    if (event->type() == QEvent::Show && revealCursorOnShow && watched == console) {
        revealCursorOnShow = false;
        console->ensureCursorVisible();
    }
    return QObject::eventFilter(watched, event);
}

#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A client's errors for SYSTem:ERRor?, oldest first, as SCPI instruments keep
// them: bounded; when full, the newest entry becomes -350 "Queue overflow"
// and later errors are lost until the queue is read.
class ScpiErrorQueue
{
public:
    static constexpr int capacity = 16;

    void push(int code, const QString &detail = QString());
    // The oldest error as its reply text, 0,"No error" when there is none.
    QString takeReply();
    int count() const { return entries.size(); }
    void clear() { entries.clear(); }

private:
    QList<QPair<int, QString>> entries;
};

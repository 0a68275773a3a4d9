#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// The registers a board refuses: one whose read the board refused (an error
// reply) so many times in a row is one its firmware lacks, and the polling
// walk passes it over until the next connection or model load. Worked out
// without the session so that every case can be tested by table.
class PollRefusals
{
    Q_DECLARE_TR_FUNCTIONS(PollRefusals)
public:
    static constexpr int inARowToLeaveOut = 3;

    // The board refused this request. Only a read of one of codes (the
    // description's, matched ignoring letter case) counts. Returns the code,
    // as codes writes it, when this refusal leaves it out; empty otherwise.
    QString refused(const QString &request, const QStringList &codes);
    // A reply for the register (as the description writes it) was applied:
    // its count starts again.
    void answered(const QString &code) { inARow.remove(code); }
    // A new connection or model: every register is read again.
    void clear();

    // The console line that tells a register is left out.
    static QString leftOutLine(const QString &code);

    const QSet<QString> &leftOut() const { return left; }
    // The same, in code order.
    QStringList leftOutCodes() const;

private:
    QMap<QString, int> inARow;
    QSet<QString> left;
};

/*
 * Carries out SCPI board selection for one client. A caller asks handles first, then gives run the
 * command, the board names and the client's index. That index is the only state: a query reads it,
 * and a matching name overwrites it.
 */
#include "automation/scpiboardselection.h"

namespace {
const QString catalogPattern = QStringLiteral("INSTrument:CATalog");
const QString selectPattern = QStringLiteral("INSTrument[:SELect]");

using Result = ScpiInstrument::Result;

QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << Scpi::quoted(name);
    return quoted.join(QLatin1Char(','));
}
} // namespace

namespace ScpiBoardSelection {

bool handles(const Scpi::Command &command)
{
    return Scpi::headerMatches(catalogPattern, command.header) || Scpi::headerMatches(selectPattern, command.header);
}

Result run(const Scpi::Command &command, const QStringList &boards, int *selected)
{
    Result result;
    if (Scpi::headerMatches(catalogPattern, command.header)) {
        if (!command.query)
            return ScpiInstrument::failure(Scpi::Error::undefinedHeader, command.header);
        if (!ScpiInstrument::countParameters(command, 0, &result))
            return result;
        return ScpiInstrument::answer(quotedList(boards));
    }
    // Any header but the catalogue's is taken as the select form here, so run relies on handles
    // having said yes.
    if (command.query) {
        if (!ScpiInstrument::countParameters(command, 0, &result))
            return result;
        // value() gives an empty string for an index outside the list, where at() would assert, so
        // the reply is then an empty quoted name.
        return ScpiInstrument::answer(Scpi::quoted(boards.value(*selected)));
    }
    if (!ScpiInstrument::countParameters(command, 1, &result))
        return result;
    const QString name = command.parameters.at(0).text;
    for (int i = 0; i < boards.size(); ++i) {
        if (boards.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            *selected = i;
            return Result();
        }
    }
    return ScpiInstrument::failure(Scpi::Error::illegalParameterValue,
                   QStringLiteral("no board %1 (%2)").arg(Scpi::quoted(name.left(40)), quotedList(boards)));
}

} // namespace ScpiBoardSelection

/*
 * Adds the supervisor's commands to an instrument and puts its refusals in front of the
 * instrument's requests. The handlers keep a guarded pointer and ask the supervisor only when a
 * command arrives, so replies show the state of that moment. The three queries share one wrapper,
 * which checks the parameters first and the supervisor second.
 */
#include "safety/safetycommands.h"

#include "automation/scpiinstrument.h"
#include "safety/safetysupervisor.h"

#include <QPointer>

namespace SafetyCommands {

using Result = ScpiInstrument::Result;

namespace {

// A command without parameters that answers at once.
void addQuery(ScpiInstrument *instrument, const QString &pattern, const QPointer<SafetySupervisor> &supervisor,
              QString (*reply)(const SafetySupervisor &))
{
    instrument->addCommand(pattern, true, false, ScpiInstrument::Kind::Read,
                           [supervisor, reply](const Scpi::Command &command, const QString &, ScpiErrorQueue *) {
                               Result result;
                               // On a wrong count, what countParameters() left in the result goes
                               // back as the reply.
                               if (!ScpiInstrument::countParameters(command, 0, &result))
                                   return result;
                               // The QPointer turns null once the supervisor is destroyed; without
                               // this test the reply function would be handed a dead object.
                               if (!supervisor)
                                   return ScpiInstrument::failure(Scpi::Error::execution,
                                                                  QStringLiteral("no safety supervisor"));
                               return ScpiInstrument::answer(reply(*supervisor));
                           });
}

} // namespace

void install(ScpiInstrument *instrument, SafetySupervisor *supervisor)
{
    // Copied into each handler by value, so handlers may outlive the supervisor.
    const QPointer<SafetySupervisor> safety(supervisor);

    addQuery(instrument, QStringLiteral("SAFEty:ALARm"), safety,
             [](const SafetySupervisor &s) { return QString::number(s.alarms().count()); });
    addQuery(instrument, QStringLiteral("SAFEty:ALARm:LIST"), safety,
             [](const SafetySupervisor &s) { return s.alarms().scpiList(); });
    addQuery(instrument, QStringLiteral("SAFEty:PERMit"), safety, [](const SafetySupervisor &s) {
        return s.laserPermit().allowed ? QStringLiteral("1") : QStringLiteral("0");
    });

    instrument->addCommand(QStringLiteral("SAFEty:ACKnowledge"), false, true, ScpiInstrument::Kind::AlwaysTaken,
                           [safety](const Scpi::Command &command, const QString &, ScpiErrorQueue *) {
                               Result result;
                               if (!ScpiInstrument::countParameters(command, 0, &result))
                                   return result;
                               // Without a supervisor this does nothing and reports no error,
                               // unlike the queries.
                               if (safety)
                                   safety->acknowledgeAll();
                               return result;
                           });

    // An empty string means no objection. refuse() also reports a refusal on the console and by
    // signal.
    instrument->setRequestCheck([safety](const QString &request) {
        return safety ? safety->refuse(request) : QString();
    });
}

} // namespace SafetyCommands

/*
 * Ties three instrument commands to one recipe runner: each handler checks its parameter count,
 * calls the runner and turns the outcome into a Result. Starting a recipe reports success or
 * refusal straight away, and the state query replies with the runner's text. An abort may stay
 * pending until the runner's finished signal completes it.
 */
#include "recipes/sequencecommands.h"

#include "automation/scpiinstrument.h"
#include "recipes/reciperunner.h"

#include <QPointer>

#include <memory>

namespace SequenceCommands {

using Result = ScpiInstrument::Result;

void install(ScpiInstrument *instrument, RecipeRunner *runner)
{
    // The handlers hold guarded pointers, which turn null once the object is destroyed, so a
    // handler called after the runner has gone returns without touching it.
    const QPointer<ScpiInstrument> scpi(instrument);
    const QPointer<RecipeRunner> recipes(runner);

    instrument->addCommand(
        QStringLiteral("SEQuence:RUN"), false, true, ScpiInstrument::Kind::Write,
        [recipes](const Scpi::Command &command, const QString &, ScpiErrorQueue *) {
            Result result;
            // Must come before the start, which reads parameter 0 without a check of its own.
            if (!ScpiInstrument::countParameters(command, 1, &result) || !recipes)
                return result;
            const RecipeReader::Result started = recipes->start(command.parameters.at(0).text);
            // A refusal without a recipe file name gives the bare reason; with one, refusal()
            // words it.
            if (!started.ok())
                return ScpiInstrument::failure(started.error,
                               started.recipe.fileName.isEmpty() ? started.reason : started.refusal());
            return result;
        });

    instrument->addCommand(QStringLiteral("SEQuence:STATe"), true, false, ScpiInstrument::Kind::Read,
                           [recipes](const Scpi::Command &command, const QString &, ScpiErrorQueue *) {
                               Result result;
                               if (!ScpiInstrument::countParameters(command, 0, &result) || !recipes)
                                   return result;
                               result.hasReply = true;
                               result.reply = recipes->stateReply();
                               return result;
                           });

    instrument->addCommand(
        QStringLiteral("SEQuence:ABORt"), false, true, ScpiInstrument::Kind::AlwaysTaken,
        [scpi, recipes](const Scpi::Command &command, const QString &origin, ScpiErrorQueue *) {
            Result result;
            if (!ScpiInstrument::countParameters(command, 0, &result) || !recipes || !recipes->isActive())
                return result;
            recipes->abort(QStringLiteral("SEQ:ABOR from %1").arg(origin));
            // When the runner is not ending, no off command is outstanding and the abort finishes
            // at once.
            if (!recipes->isEnding())
                return result;
            // Finished once the laser's off command has gone out, so that the
            // client's next command sees the board as the abort left it.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(recipes, &RecipeRunner::finished, scpi, [scpi, origin, connection] {
                // Makes the connection fire once; left in place, the end of a later recipe would
                // complete this origin again. The handle is shared because the lambda is built
                // before connect() returns it.
                QObject::disconnect(*connection);
                if (scpi)
                    scpi->complete(origin, Result());
            });
            result.pending = true;
            return result;
        });
}

} // namespace SequenceCommands

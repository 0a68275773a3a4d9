/*
 * Waits for a polling pass that completes while the board is running, starts the recipe file on
 * the station's runner, and reports the end once through end(), whether it completed, was refused
 * or was aborted.
 */
#include "automation/headlessrecipe.h"

#include "recipes/reciperunner.h"
#include "session/devicesession.h"
#include "station/station.h"

HeadlessRecipe::HeadlessRecipe(Station *station, const QString &file, QObject *parent)
    : QObject(parent)
    , station(station)
    , file(file)
{
    connect(station->session(), &DeviceSession::pollPassCompleted, this, &HeadlessRecipe::startWhenReady);
    connect(station->recipeRunner(), &RecipeRunner::finished, this, [this](bool completed, const QString &reason) {
        if (started)
            end(completed, reason);
    });
}

void HeadlessRecipe::startWhenReady()
{
    if (started || over || !station || station->session()->state() != DeviceSession::State::Running)
        return;
    // Set before start(), so that a finished() emitted during that call is not ignored by the
    // handler above.
    started = true;
    const RecipeReader::Result result = station->recipeRunner()->start(file);
    if (!result.ok())
        end(false, result.recipe.fileName.isEmpty() ? result.reason : result.refusal());
}

void HeadlessRecipe::abort(const QString &reason)
{
    if (over)
        return;
    RecipeRunner *runner = station ? station->recipeRunner() : nullptr;
    if (started && runner && runner->isActive()) {
        runner->abort(reason);
        return; // finished() follows
    }
    if (!started || !runner || !runner->isEnding())
        end(false, reason);
}

void HeadlessRecipe::end(bool completed, const QString &reason)
{
    if (over)
        return;
    // Set before the signal, because the receivers ask hasEnded() while handling it to see whether
    // all boards are done.
    over = true;
    emit ended(completed, reason);
}

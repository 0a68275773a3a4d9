// Recipes from the File menu: Run recipe… opens the Recipe view on the
// station's runner; the recipes run last follow below it.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "controls/windowplaces.h"
#include "recipes/reciperunner.h"
#include "recipeview/recipewindow.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace {
// As many as the recent settings files.
constexpr int maxRecentRecipes = 5;
} // namespace

// A chooser set here takes the place of the file dialog in runRecipe; an empty one brings the
// dialog back.
void MainWindow::setRecipeChooser(RecipeChooser chooser)
{
    recipeChooser = std::move(chooser);
}

// Has to run before refreshRecentRecipes or rememberRecipe is used elsewhere: they use
// recentRecipesMenu without a null test.
void MainWindow::addRecipeEntries()
{
    runRecipeAction = ui->menuFile->addAction(tr("Run recipe…"));
    runRecipeAction->setObjectName(QStringLiteral("actionRun_recipe"));
    connect(runRecipeAction, &QAction::triggered, this, &MainWindow::runRecipe);
    recentRecipesMenu = ui->menuFile->addMenu(tr("Recent recipes"));
    recentRecipesMenu->setObjectName(QStringLiteral("menuRecent_recipes"));
    refreshRecentRecipes();
}

// Built on the first call and then kept, so the watch on its place and the recipeOpened connection
// are set up once. The main window is its parent and deletes it.
RecipeWindow *MainWindow::recipeWindow()
{
    if (!recipeView) {
        recipeView = new RecipeWindow(station->recipeRunner(), this);
        windowPlaces->watch(recipeView, QStringLiteral("recipe"));
        connect(recipeView, &RecipeWindow::recipeOpened, this, &MainWindow::rememberRecipe);
    }
    return recipeView;
}

void MainWindow::runRecipe()
{
    // One recipe at a time: while one runs, its view comes forward.
    if (station->recipeRunner()->isActive()) {
        recipeWindow()->show();
        recipeWindow()->raise();
        return;
    }
    // The dialog starts where the newest recipe lies, as rememberRecipe keeps that one first; with
    // an empty list it starts in the current directory.
    const QString folder = appSettings->getRecentRecipes().isEmpty()
                               ? QDir::currentPath()
                               : QFileInfo(appSettings->getRecentRecipes().constFirst()).absolutePath();
    const QString file = recipeChooser ? recipeChooser(folder)
                                       : QFileDialog::getOpenFileName(this, tr("Run recipe"), folder,
                                                                      tr("Recipes (*.scpi)"));
    // An empty name means that nothing was chosen.
    if (!file.isEmpty())
        runRecipeFile(file);
}

void MainWindow::runRecipeFile(const QString &path)
{
    RecipeWindow *view = recipeWindow();
    view->show();
    view->raise();
    view->activateWindow();
    // The view comes forward either way, but a path picked while a recipe runs is neither started
    // nor kept for later.
    if (!station->recipeRunner()->isActive())
        view->run(path);
}

void MainWindow::rememberRecipe(const QString &path)
{
    QStringList recent = appSettings->getRecentRecipes();
    // Removing before prepending keeps duplicates out: with a, b, c stored, opening c again gives
    // c, a, b. A sixth path pushes out the oldest.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > maxRecentRecipes)
        recent.removeLast();
    appSettings->setRecentRecipes(recent);
    refreshRecentRecipes();
}

void MainWindow::refreshRecentRecipes()
{
    recentRecipesMenu->clear();
    QStringList kept;
    for (const QString &path : appSettings->getRecentRecipes()) {
        if (!QFileInfo(path).isFile())
            continue; // gone: left out, and out of the list
        kept << path;
        QAction *action = recentRecipesMenu->addAction(QDir::toNativeSeparators(path));
        connect(action, &QAction::triggered, this, [this, path] { runRecipeFile(path); });
    }
    // Written back just when a path was dropped. One that is no file at this moment, say on an
    // unplugged drive, stays off the list until it is opened again.
    if (kept != appSettings->getRecentRecipes())
        appSettings->setRecentRecipes(kept);
    recentRecipesMenu->setEnabled(!kept.isEmpty());
}

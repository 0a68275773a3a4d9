/*
 * Shows a recipe's text and follows the runner that carries it out. run() lists the file's lines
 * and hands the path to the runner; from then on the runner's signals lead to updateState(), which
 * sets buttons, status and timer from the runner's state, while the sweep signals go straight to
 * the plot. The timer calls updateProgress() twice a second while a recipe is active. The runner
 * is held in a QPointer and may go before the window, so the methods that use it first look
 * whether it is still there.
 */
#include "recipeview/recipewindow.h"

#include "files/filewrite.h"
#include "recipes/reciperunner.h"
#include "recipeview/sweepplot.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// "1 h 02 min", "3 min 20 s", "12 s".
QString duration(double seconds)
{
    // Rounded up once, before a form is chosen: 0.2 s left reads "1 s" rather than "0 s", and 59.1
    // s becomes 60 and so "1 min 00 s", never "60 s". A negative time counts as zero.
    const qint64 whole = qint64(std::ceil(std::max(0.0, seconds)));
    if (whole >= 3600)
        return RecipeWindow::tr("%1 h %2 min").arg(whole / 3600).arg((whole % 3600) / 60, 2, 10, QLatin1Char('0'));
    if (whole >= 60)
        return RecipeWindow::tr("%1 min %2 s").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    return RecipeWindow::tr("%1 s").arg(whole);
}

// Finer than whole percents, so that the bar moves smoothly in a long recipe; %p in its text is
// still a percentage.
constexpr int progressSteps = 1000;
const QColor markedColour(0x2d, 0x5f, 0x8a);
const QColor faultColour(0x8a, 0x2d, 0x2d);

} // namespace

// The widgets are children of the window and are deleted with it. They are all made before the
// signals are connected and updateState() is called, as the slots use them without a check.
RecipeWindow::RecipeWindow(RecipeRunner *runner, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , recipes(runner)
{
    setObjectName(QStringLiteral("recipeWindow"));
    setWindowTitle(tr("Recipe"));
    fileLabel = new QLabel(this);
    fileLabel->setObjectName(QStringLiteral("recipeFile"));
    lineList = new QListWidget(this);
    lineList->setObjectName(QStringLiteral("recipeLines"));
    lineList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The highlight belongs to markLine(); a click must not add one of its own.
    lineList->setSelectionMode(QAbstractItemView::NoSelection);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("recipeStatus"));
    statusLabel->setWordWrap(true);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("recipeProgress"));
    progress->setRange(0, progressSteps);
    pauseButton = new QPushButton(tr("Pause"), this);
    pauseButton->setObjectName(QStringLiteral("pauseButton"));
    abortButton = new QPushButton(tr("Abort"), this);
    abortButton->setObjectName(QStringLiteral("abortButton"));
    runAgainButton = new QPushButton(tr("Run again"), this);
    runAgainButton->setObjectName(QStringLiteral("runAgainButton"));
    savePlotButton = new QPushButton(tr("Save plot…"), this);
    savePlotButton->setObjectName(QStringLiteral("savePlotButton"));
    sweepPlot = new SweepPlot(this);
    sweepPlot->setObjectName(QStringLiteral("sweepPlot"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pauseButton);
    buttons->addWidget(abortButton);
    buttons->addWidget(runAgainButton);
    buttons->addStretch();
    buttons->addWidget(savePlotButton);
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(fileLabel);
    leftLayout->addWidget(lineList);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(sweepPlot);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({500, 500});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusLabel);
    layout->addWidget(progress);
    layout->addLayout(buttons);
    resize(1000, 560);

    connect(pauseButton, &QPushButton::clicked, this, &RecipeWindow::pauseOrResume);
    connect(abortButton, &QPushButton::clicked, this, [this] {
        if (recipes)
            recipes->abort(tr("the operator aborted it"));
    });
    // Starts from the path, not from the lines on show, so the list is filled anew from the file
    // as it is now.
    connect(runAgainButton, &QPushButton::clicked, this, [this] { run(currentFile); });
    connect(savePlotButton, &QPushButton::clicked, this, &RecipeWindow::saveSweepPlot);
    connect(runner, &RecipeRunner::stateChanged, this, &RecipeWindow::updateState);
    // The mark moves first, then the status text and the progress follow for the same step.
    connect(runner, &RecipeRunner::stepStarted, this, [this](int, int line) {
        markLine(line);
        updateState();
    });
    connect(runner, &RecipeRunner::sweepStarted, sweepPlot,
            [this](const QString &, const QString &parameter, const QStringList &headers) {
                sweepPlot->startSweep(parameter, headers);
            });
    connect(runner, &RecipeRunner::sweepRow, sweepPlot, &SweepPlot::addRow);
    connect(runner, &RecipeRunner::finished, this, &RecipeWindow::updateState);
    // The time left moves on its own while the recipe runs; nothing of it
    // is drawn while it does not.
    progressTimer.setInterval(500);
    connect(&progressTimer, &QTimer::timeout, this, &RecipeWindow::updateProgress);
    // Gives buttons, status and timer the runner's present state without waiting for its first
    // signal.
    updateState();
}

void RecipeWindow::setFileChooser(FileChooser chooser)
{
    fileChooser = std::move(chooser);
}

bool RecipeWindow::run(const QString &file)
{
    if (!recipes || file.isEmpty())
        return false;
    // Run again passes currentFile itself as the argument, so file may change with this
    // assignment; use currentFile from here on.
    currentFile = QFileInfo(file).absoluteFilePath();
    // The list is filled before the start: filling it clears the marks, so a line marked by a
    // signal during start(), or by a refusal below, would be lost if this came later.
    showLines(currentFile);
    // Sent before the runner has judged the recipe, so a refused file is announced too; one that
    // does not exist is not.
    if (QFileInfo::exists(currentFile))
        emit recipeOpened(currentFile);
    const RecipeReader::Result result = recipes->start(currentFile);
    if (!result.ok()) {
        markLine(result.line, true);
        statusLabel->setText(tr("Refused, nothing was sent: %1")
                                 .arg(result.recipe.fileName.isEmpty() ? result.reason : result.refusal()));
        progress->setValue(0);
        progress->setFormat(QString());
        pauseButton->setEnabled(false);
        abortButton->setEnabled(false);
        runAgainButton->setEnabled(!recipes->isActive());
        return false;
    }
    updateState();
    return true;
}

// Row i of the list holds line i + 1 of the file, which markLine() and markedLine() rely on. A
// file that cannot be opened leaves the list empty, with its name still shown.
void RecipeWindow::showLines(const QString &path)
{
    lineList->clear();
    setWindowTitle(tr("Recipe — %1").arg(QFileInfo(path).fileName()));
    fileLabel->setText(QDir::toNativeSeparators(path));
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return;
    // Shown only: what runs is what the runner reads and checks.
    const QList<QByteArray> lines = source.read(1024 * 1024).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        // Text that ends in a line feed splits into one empty piece too many: "a\nb\n" gives "a",
        // "b" and "". That last piece is dropped; empty lines further up stay, or the numbers
        // after them would be wrong.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        // The line's text is put in last, so a "%1" inside a recipe is shown as it stands and not
        // replaced.
        lineList->addItem(QStringLiteral("%1  %2").arg(i + 1, 3).arg(QString::fromUtf8(line)));
    }
}

// Goes through every row, so that the old mark is cleared in the same pass that sets the new one;
// 0 matches no row and leaves none marked. The flag in UserRole is what markedLine() reads back,
// so it has to change together with the colour.
void RecipeWindow::markLine(int line, bool fault)
{
    for (int i = 0; i < lineList->count(); ++i) {
        QListWidgetItem *item = lineList->item(i);
        const bool marked = i + 1 == line;
        item->setBackground(marked ? (fault ? faultColour : markedColour) : QBrush());
        item->setData(Qt::UserRole, marked);
        if (marked)
            lineList->scrollToItem(item);
    }
}

int RecipeWindow::markedLine() const
{
    for (int i = 0; i < lineList->count(); ++i) {
        if (lineList->item(i)->data(Qt::UserRole).toBool())
            return i + 1;
    }
    return 0;
}

QString RecipeWindow::statusText() const
{
    return statusLabel->text();
}

// Sets everything from the runner's state and not from the signal that led here, so calling it
// twice for one change, as stateChanged and finished may do, does no harm.
void RecipeWindow::updateState()
{
    if (!recipes)
        return;
    const RecipeRunner::State state = recipes->state();
    const bool active = recipes->isActive();
    pauseButton->setEnabled(active);
    pauseButton->setText(state == RecipeRunner::State::Paused ? tr("Resume") : tr("Pause"));
    abortButton->setEnabled(active);
    // A recipe that is no longer active may still be ending; Run again waits for that as well.
    runAgainButton->setEnabled(!active && !recipes->isEnding() && !currentFile.isEmpty());
    switch (state) {
    case RecipeRunner::State::Idle:
        statusLabel->setText(tr("No recipe has run yet."));
        break;
    case RecipeRunner::State::Running:
        // A requested pause takes effect at the end of a line, so until then the state is still
        // Running and isPausing() tells the two apart.
        statusLabel->setText(recipes->isPausing() ? tr("Pausing at the end of line %1…").arg(recipes->line())
                                                  : tr("Running line %1 of %2")
                                                        .arg(recipes->line())
                                                        .arg(recipes->recipe().lineCount()));
        break;
    case RecipeRunner::State::Paused:
        statusLabel->setText(tr("Paused at line %1").arg(recipes->line()));
        break;
    case RecipeRunner::State::Done:
        statusLabel->setText(tr("Completed"));
        markLine(0);
        break;
    case RecipeRunner::State::Aborted:
        statusLabel->setText(tr("Ended at %1; the laser was switched off").arg(recipes->endReason()));
        // The line it ended at stays marked, in the fault colour, until another recipe is shown or
        // run.
        markLine(recipes->line(), true);
        break;
    }
    if (active)
        progressTimer.start();
    else
        progressTimer.stop();
    // Drawn at once, so that a change of state need not wait for the next tick, and the bar is
    // also brought to rest once the timer has stopped.
    updateProgress();
}

void RecipeWindow::updateProgress()
{
    if (!recipes)
        return;
    const double total = recipes->knownSecondsTotal();
    // Asked before the total: a completed recipe without waits or sweeps has a total of 0 and
    // would otherwise be shown as an empty bar.
    if (recipes->state() == RecipeRunner::State::Done) {
        progress->setValue(progressSteps);
        progress->setFormat(tr("Done"));
        return;
    }
    // Also keeps the division below from a total of zero.
    if (!recipes->isActive() || total <= 0.0) {
        progress->setValue(0);
        progress->setFormat(recipes->isActive() ? tr("No waits or sweeps: the time is not known") : QString());
        return;
    }
    const double left = recipes->knownSecondsLeft();
    // With 200 s in total and 50 s left, 150 / 200 is 0.75, so the value is 750 and the text "75%
    // — 50 s left". The clamp holds the bar in range should the time left exceed the total. arg()
    // fills in %1 and leaves %p for the progress bar.
    progress->setValue(int(std::lround(progressSteps * std::clamp((total - left) / total, 0.0, 1.0))));
    progress->setFormat(recipes->recipe().hasUnknownTimes() ? tr("%p% — at least %1 left").arg(duration(left))
                                                            : tr("%p% — %1 left").arg(duration(left)));
}

void RecipeWindow::pauseOrResume()
{
    if (!recipes)
        return;
    // A second press while a pause is still pending calls resume() instead of asking for the pause
    // again.
    if (recipes->state() == RecipeRunner::State::Paused || recipes->isPausing())
        recipes->resume();
    else
        recipes->pause();
}

bool RecipeWindow::savePlot(const QString &path, QString *error) const
{
    // Encoded first, then put in place whole, as the Trends view's pictures.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failure here returns before the target path is touched, so a picture already there is
    // kept.
    if (!writer.write(sweepPlot->image())) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    return FileWrite::replaceContent(path, buffer.data(), false, error);
}

void RecipeWindow::saveSweepPlot()
{
    // The C locale gives plain digits on every system, and the stamp has no colons, which Windows
    // does not allow in file names.
    const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    const QString name = QFileInfo(currentFile).completeBaseName();
    // For "lis.txt" this suggests "lis-sweep-yyyyMMdd-HHmmss.png", with the stamp filled in,
    // beside the recipe; "recipe" stands in for the name while no file has been run.
    const QString suggested = QFileInfo(currentFile).dir().filePath(
        (name.isEmpty() ? QStringLiteral("recipe") : name) + QStringLiteral("-sweep-") + stamp
        + QStringLiteral(".png"));
    QString file = fileChooser ? fileChooser(suggested)
                               : QFileDialog::getSaveFileName(this, tr("Save the plot"), suggested,
                                                              tr("PNG images (*.png)"));
    if (file.isEmpty())
        return;
    // Another suffix is kept as typed, though savePlot() writes PNG whatever the name says.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".png");
    QString error;
    if (!savePlot(file, &error))
        QMessageBox::warning(this, tr("Plot not saved"), tr("Cannot write %1: %2").arg(file, error));
}

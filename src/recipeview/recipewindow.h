#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class RecipeRunner;
class SweepPlot;

// The Recipe view: a recipe's lines with the one that runs marked, a
// progress bar with the time left where the recipe's numbers tell it (waits
// and sweeps), Pause/Resume and Abort, and the sweep's rows plotted (every
// measured value against the step's set value), which Save plot… writes as
// a PNG picture. A view of the station's runner: closing it leaves a recipe
// running.
class RecipeWindow : public QWidget
{
    Q_OBJECT
public:
    // Asks for a file to write; empty when cancelled. Unset: the file dialog.
    using FileChooser = std::function<QString(const QString &suggestedPath)>;

    explicit RecipeWindow(RecipeRunner *runner, QWidget *parent = nullptr);

    void setFileChooser(FileChooser chooser);

    // Shows the file and starts it; false (the refusal shown, its line
    // marked) when the runner refuses it.
    bool run(const QString &file);

    // What the view shows, for its owner and tests.
    QString file() const { return currentFile; }
    int markedLine() const; // from 1; 0 when none
    QString statusText() const;
    SweepPlot *plot() const { return sweepPlot; }
    bool savePlot(const QString &path, QString *error) const;

signals:
    // A file was read to be run (the window keeps the recent recipes).
    void recipeOpened(const QString &path);

private:
    void showLines(const QString &path);
    void markLine(int line, bool fault = false);
    void updateState();
    void updateProgress();
    void pauseOrResume();
    void saveSweepPlot();

    QPointer<RecipeRunner> recipes;
    FileChooser fileChooser;
    QString currentFile;
    QLabel *fileLabel = nullptr;
    QListWidget *lineList = nullptr;
    QLabel *statusLabel = nullptr;
    QProgressBar *progress = nullptr;
    QPushButton *pauseButton = nullptr;
    QPushButton *abortButton = nullptr;
    QPushButton *runAgainButton = nullptr;
    QPushButton *savePlotButton = nullptr;
    SweepPlot *sweepPlot = nullptr;
    QTimer progressTimer;
};

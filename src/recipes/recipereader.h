#pragma once

#include "recipes/recipe.h"
#include "recipes/recipetarget.h"

#include <QByteArray>
#include <QString>

// Reads a recipe and checks all of it before anything is sent: a UTF-8 text
// of the instrument interface's commands (one or more a line, separated by
// ';'), and WAIT[:TIME], WAIT:STABle and SWEep; '#' starts a comment, blank
// lines are skipped. Every command is checked against the target as the
// interface would judge it when it runs: its form and parameters, the names
// of parameters and options, the switches the model has, set values and
// every value of a sweep against the limits the panel enforces, the files a
// preset or a recording names. The first fault refuses the whole recipe with
// its line and why.
namespace RecipeReader {

// As a command line of the interface.
constexpr int maxLineBytes = 1024;
// The longest wait or time-out, and the most values of one sweep.
constexpr double maxSeconds = 1e9;
constexpr qint64 maxSweepValues = 1000000000;

struct Result
{
    Recipe recipe;
    int error = Scpi::Error::none; // the SCPI error number of the fault
    int line = 0;                  // the line of the fault; 0: the file
    QString reason;

    bool ok() const { return error == Scpi::Error::none; }
    // "lis.scpi line 7: no parameter "Curent"", "lis.scpi: …" for the file.
    QString refusal() const;
};

// The bytes of a recipe; path names it (the sweep files take its name).
Result read(const QByteArray &bytes, const RecipeTarget &target, const QString &path);

// A recipe named by the operator or a client: relative names from the
// working directory, only *.scpi plain files of at most 1 MiB.
Result load(const QString &name, const RecipeTarget &target);

} // namespace RecipeReader

/*
 * Suggests a path made of the last folder, a prefix, the current time and a suffix, and lets an
 * installed function or the file dialog settle it. The folder of the answer is kept for the next
 * suggestion; a cancelled question leaves it as it was.
 */
#include "trends/savefilechooser.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>

SaveFileChooser::SaveFileChooser(QObject *parent)
    : QObject(parent)
    , lastFolder(QDir::homePath())
{
}

void SaveFileChooser::setChooser(Chooser choose)
{
    chooser = std::move(choose);
}

QString SaveFileChooser::choose(QWidget *dialogParent, const QString &caption, const QString &filter,
                                const QString &prefix, const QString &suffix, bool overwriting)
{
    // The C locale keeps the digits plain in whatever language the system runs.
    const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suggested = QDir(lastFolder).filePath(prefix + stamp + suffix);
    QString file = chooser ? chooser(caption, filter, suggested)
                           : QFileDialog::getSaveFileName(dialogParent, caption, suggested, filter, nullptr,
                                                          overwriting ? QFileDialog::Options()
                                                                      : QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return file;
    lastFolder = QFileInfo(file).absolutePath();
    // "plot" becomes "plot.png", while "plot.jpg" keeps the ending typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += suffix;
    return file;
}

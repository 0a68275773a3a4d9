#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// Asks for a file to write, as the Trends view's exports and the CSV
// recording do: a name suggested from a prefix, the time and a suffix, in
// the folder last chosen (the home folder at first); the suffix added to a
// name without one. One chooser for both, so that they share the folder.
class SaveFileChooser : public QObject
{
    Q_OBJECT
public:
    // Asks for a file to write; empty when cancelled. Unset: the file dialog.
    using Chooser =
        std::function<QString(const QString &caption, const QString &filter, const QString &suggestedPath)>;

    explicit SaveFileChooser(QObject *parent = nullptr);

    void setChooser(Chooser chooser);
    // The file chosen (absolute or as the dialog gives it), empty when
    // cancelled. overwriting: the dialog asks before an existing file is
    // chosen; without it, it does not.
    QString choose(QWidget *dialogParent, const QString &caption, const QString &filter, const QString &prefix,
                   const QString &suffix, bool overwriting = true);

private:
    Chooser chooser;
    QString lastFolder;
};

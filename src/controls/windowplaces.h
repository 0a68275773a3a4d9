#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class AppSettings;
class QWidget;

// Remembers where the program's other windows (the Trends view, the dialogs)
// were and how big, by name in the settings, and opens each on the screen it
// belongs on, no larger than that screen and inside it: the size and place
// stored when it was last hidden, or its own size where none is stored.
class WindowPlaces : public QObject
{
    Q_OBJECT
public:
    explicit WindowPlaces(AppSettings *settings, QObject *parent = nullptr);

    // Follows window from now on under name.
    void watch(QWidget *window, const QString &name);
    // Stores every shown window's place now (the program is ending).
    void storeShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restore(QWidget *window, const QString &name);
    void store(QWidget *window, const QString &name);

    AppSettings *settings = nullptr;
    QHash<QObject *, QString> names;
    QHash<QObject *, bool> restored;
};

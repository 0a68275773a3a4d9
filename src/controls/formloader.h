#pragma once

#include <QStringList>
#include <QUiLoader>

namespace FormLoaderDetail {
// Empties the library paths for as long as the loader's own constructor runs.
struct LibraryPathsAside
{
    LibraryPathsAside();
    QStringList saved;
};
} // namespace FormLoaderDetail

// A QUiLoader for the program's own forms, which hold Qt's widgets only. A
// plain QUiLoader loads every designer plugin of the system as it is made (a
// web view and Quick widgets on a usual desktop: some 15 MB of libraries and
// a noticeable pause); this one is made while the library paths are empty,
// so that it loads none. The paths are put back before the constructor ends.
class FormLoader : private FormLoaderDetail::LibraryPathsAside, public QUiLoader
{
public:
    explicit FormLoader(QObject *parent = nullptr);
};

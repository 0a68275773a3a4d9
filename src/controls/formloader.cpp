/*
 * Relies on base order: LibraryPathsAside saves and empties the paths before QUiLoader's
 * constructor runs.
 */
#include "controls/formloader.h"

#include <QCoreApplication>

FormLoaderDetail::LibraryPathsAside::LibraryPathsAside()
    : saved(QCoreApplication::libraryPaths())
{
    QCoreApplication::setLibraryPaths({});
}

FormLoader::FormLoader(QObject *parent)
    : LibraryPathsAside()
    , QUiLoader(parent)
{
    QCoreApplication::setLibraryPaths(saved);
}

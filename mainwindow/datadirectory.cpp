/*
 * Derives the data folder by removing every "Program" from the working directory, and falls back
 * to the working directory when the result is missing.
 */
#include "datadirectory.h"

#include <QDir>

QString dataDirectoryFor(const QString& absoluteWorkingDirectory)
{
    QString stripped = absoluteWorkingDirectory;
    stripped.remove(QStringLiteral("Program"), Qt::CaseInsensitive);
    if (stripped.isEmpty() || !QDir(stripped).exists())
        return absoluteWorkingDirectory;
    return stripped;
}

QString dataDirectory()
{
    return dataDirectoryFor(QDir::currentPath());
}

/*
 * Small file helpers for tests: reading a file whole, writing bytes over one, listing a folder's
 * files, resolving a path beside the running program, and a uniquely named temporary folder.
 */
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A failed open yields the marker text rather than an empty array, so a comparison with
    // expected content fails visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write fails just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString besideProgram(const QString& relative)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(relative);
}

TestFolder::TestFolder(const QString& name)
    : m_dir(QDir::tempPath() + QStringLiteral("/orvane-%1-XXXXXX").arg(name))
{
}

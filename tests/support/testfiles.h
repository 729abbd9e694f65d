#pragma once

// Files for the tests and benchmarks that work beside the window, not in it:
// what a file holds, a file written, the files of a folder, a temporary
// folder of one's own, and a program built beside the running one.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The bytes of a file, "<missing>" when it cannot be read.
QByteArray fileBytes(const QString& path);
// Writes bytes over a file; false (and a warning) when it cannot.
bool putFile(const QString& path, const QByteArray& bytes);
// The names of the files in a folder, hidden ones too, by name.
QStringList filesIn(const QString& folder);
// A file beside the running program, by a path relative to its folder (the
// build writes programs' paths relative, so every clone compiles alike).
QString besideProgram(const QString& relative);

// A new folder under the system's temporary folder, named after what uses it
// ("<tmp>/orvane-<name>-XXXXXX"), removed with the object.
class TestFolder {
public:
    explicit TestFolder(const QString& name = QStringLiteral("test"));

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

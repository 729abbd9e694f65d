#pragma once

#include <QString>

// Folder of the settings file, recordings, snapshots and default parameter
// files: the absolute working directory with every "Program" removed, in any
// letter case. When no such folder exists the working directory is used, so
// nothing is ever written into a folder that is not there.
QString dataDirectoryFor(const QString& absoluteWorkingDirectory);

// dataDirectoryFor() applied to the process's current directory.
QString dataDirectory();

#pragma once

#include "profilewriter.h"

#include <QString>

// The format Record writes, as the operator chose it on "General Settings",
// kept in the window's own settings file (windowLayoutFile()) so that it
// holds between starts. Text unless HDF5 was chosen: the format that stored
// files and other tools rely on.
RecordingFormat readRecordingChoice(const QString& file);
// False, with the reason, when the choice could not be kept.
bool writeRecordingChoice(const QString& file, RecordingFormat format, QString* reason);

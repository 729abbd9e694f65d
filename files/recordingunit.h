#pragma once

// The unit of a recording's values, the one answer the offline viewer, the 3D
// view and the export give.
//
// The recorder names its files by their unit ("profile_mm_...",
// "profile_pixel_..."), and that name decides. Any other file is told by its
// point lines (the strict rule): a negative x or z, or an x with a fraction,
// is millimetres; a file without any is pixels. A pixel x is a column and a
// pixel height never negative, but a pixel height has sixteenths, so only x
// counts for the fraction. The first point of a file is no guide: a
// millimetre recording whose first point was clipped starts "0.000; 0; ...".

#include "pointvalidity.h"
#include "recordingscanner.h"

#include <QString>

#include <optional>

// The unit the file name gives, if it is one of the recorder's names.
std::optional<ProfileUnit> recordingUnitByName(const QString& path);

// The unit of file: by its name, else by its values, read up to the first
// point that shows millimetres (the whole file for pixels). Stopped or
// EndOfFile with unit set; Cancelled (by progress, which counts the file's
// bytes) or ReadFailed leave unit as it was.
ScanEnd recordingUnitOf(const RecordingFile& file, ProfileUnit& unit, const ScanProgress& progress = {});

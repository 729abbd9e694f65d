/*
 * Tells whether a recording holds millimetres or pixels: by its file name's prefix when it has
 * one, else by scanning point lines under the strict rule until one shows millimetres.
 */
#include "recordingunit.h"

#include <QFileInfo>

#include <cmath>

namespace {

// A negative x or z, or an x with a fraction, means millimetres: x 12.5 or z -3 does, x 12 with z
// 40 does not.
bool showsMillimetres(const PointLine& p)
{
    return p.x < 0 || p.z < 0 || p.x != std::floor(p.x);
}

} // namespace

std::optional<ProfileUnit> recordingUnitByName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.startsWith(QLatin1String("profile_mm_")))
        return ProfileUnit::Millimetre;
    if (name.startsWith(QLatin1String("profile_pixel_")))
        return ProfileUnit::Pixel;
    return std::nullopt;
}

ScanEnd recordingUnitOf(const RecordingFile& file, ProfileUnit& unit, const ScanProgress& progress)
{
    if (const std::optional<ProfileUnit> named = recordingUnitByName(file.path())) {
        unit = *named;
        return ScanEnd::Stopped;
    }
    LineScanner lines(file, PointRule::Strict, 0, LineScanner::kMaxBlock);
    lines.setProgress(progress, 0, file.size());
    while (const LineScanner::Line* line = lines.next()) {
        if (line->isPoint && showsMillimetres(line->point)) {
            unit = ProfileUnit::Millimetre;
            return ScanEnd::Stopped;
        }
    }
    // Pixel only once the whole file was read; on cancel or read failure unit stays untouched.
    if (lines.end() == ScanEnd::EndOfFile)
        unit = ProfileUnit::Pixel;
    return lines.end();
}

/*
 * Keeps the Record format as one text value under Recording/Format in an INI file. Reading gives
 * Hdf5 only for the exact text h5, and Text for anything else, including a missing key or file.
 */
#include "recordingchoice.h"

#include <QSettings>

namespace {

const char* const kKey = "Recording/Format";
const char* const kText = "txt";
const char* const kHdf5 = "h5";

} // namespace

RecordingFormat readRecordingChoice(const QString& file)
{
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(QLatin1String(kKey)).toString() == QLatin1String(kHdf5) ? RecordingFormat::Hdf5
                                                                                 : RecordingFormat::Text;
}

bool writeRecordingChoice(const QString& file, RecordingFormat format, QString* reason)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QLatin1String(kKey), QLatin1String(format == RecordingFormat::Hdf5 ? kHdf5 : kText));
    // sync writes now, so status() reports this write rather than one made later when settings is
    // destroyed.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    *reason = settings.status() == QSettings::AccessError ? QStringLiteral("the file %1 cannot be written").arg(file)
                                                          : QStringLiteral("the file %1 is not in INI form").arg(file);
    return false;
}

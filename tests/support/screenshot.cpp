/*
 * Saves the pixmap as FOLDER/NAME.png, with the format taken from the suffix, and reports the
 * outcome with the path on stderr.
 */
#include "screenshot.h"

#include <QDir>

#include <cstdio>

bool saveScreenshot(const QPixmap& shot, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = shot.save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

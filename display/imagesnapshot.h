#pragma once

#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QString>

// dataDir + "/image_" + fileTimeStamp(now) + ".bmp": the save dialog's
// initial selection.
QString suggestedImageFileName(const QString& dataDir, const QDateTime& now);

// Writes the image to path as an 8-bit BMP with a colour table (converted to
// an indexed image without dithering, so gray images keep every level), in the
// BMP format whatever the extension; an existing file is replaced. On failure
// (null image, file not writable, write error) returns false and sets error to
// the reason; a null image touches no file.
bool saveImageAsBmp(const QImage& image, const QString& path, QString* error);
bool saveImageAsBmp(const QPixmap& pixmap, const QString& path, QString* error);

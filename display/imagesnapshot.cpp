/*
 * Builds the default snapshot file name and writes images as BMP files. Every failure is reported
 * as one translated message that names the path and the reason.
 */
#include "imagesnapshot.h"

#include "filestamp.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageWriter>

QString suggestedImageFileName(const QString& dataDir, const QDateTime& now)
{
    return dataDir + QStringLiteral("/image_") + fileTimeStamp(now) + QStringLiteral(".bmp");
}

bool saveImageAsBmp(const QImage& image, const QString& path, QString* error)
{
    auto failed = [&](const QString& reason) {
        if (error)
            *error = QCoreApplication::translate("Display", "The image could not be saved to %1:\n%2").arg(path, reason);
        return false;
    };
    if (image.isNull())
        return failed(QCoreApplication::translate("Display", "There is no image yet."));

    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::AvoidDither);
    QFile file(path);
    // Opening write-only creates the file, or truncates an existing one, before anything is
    // written.
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    QImageWriter writer(&file, "bmp");
    if (!writer.write(indexed))
        return failed(file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString());
    // The writer leaves the last bytes in the file's buffer.
    if (!file.flush())
        return failed(file.errorString());
    return true;
}

bool saveImageAsBmp(const QPixmap& pixmap, const QString& path, QString* error)
{
    return saveImageAsBmp(pixmap.toImage(), path, error);
}

#include "tavilon.h"

#include "imagesnapshot.h"

#include <QDateTime>

void Tavilon::saveImage()
{
    const QString suggested = suggestedImageFileName(dataDir, QDateTime::currentDateTime());
    const QString path =
        askFileName({FileDialogRequest::Save, tr("Save image"), suggested, tr("Image files (*.bmp)")});
    if (path.isEmpty())
        return;
    QString error;
    if (saveImageAsBmp(currentImage(), path, &error)) {
        showMessage({OperatorMessage::Information, tr("Orvane"),
                     QStringLiteral("The image has been successfully saved."), {}});
    } else {
        // The reason goes under the fixed text, so the operator can act on it.
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("The process of saving image is failed."), error});
    }
}

/*
 * Saves what the display shows: on the profile tab the plot, as PNG, PDF or BMP, and elsewhere the
 * current sensor image, as BMP. Each save suggests a name in dataDir stamped with the current time
 * and asks for a path. An empty path, as from a cancelled dialog, ends the save with no message.
 * Success and failure are both reported through showMessage.
 */
#include "tavilon.h"

#include "filestamp.h"
#include "imagesnapshot.h"
#include "ui_tavilon.h"

#include <QDateTime>

namespace {

// Index of the tWDisplay tab on which saveImage hands over to savePlot.
constexpr int kProfileTab = 1;

} // namespace

void Tavilon::saveImage()
{
    // On the plot's tab the plot is what the operator means, not the last
    // sensor image.
    if (ui->tWDisplay->currentIndex() == kProfileTab) {
        savePlot();
        return;
    }
    const QString suggested = suggestedImageFileName(dataDir, QDateTime::currentDateTime());
    const QString path =
        askFileName({FileDialogRequest::Save, tr("Save image"), suggested, tr("Image files (*.bmp)")});
    if (path.isEmpty())
        return;
    QString error;
    // On failure saveImageAsBmp fills error, which is then shown as the message's detail.
    if (saveImageAsBmp(currentImage(), path, &error)) {
        showMessage({OperatorMessage::Information, tr("Orvane"),
                     QStringLiteral("The image has been successfully saved."), {}});
    } else {
        // The reason goes under the fixed text, so the operator can act on it.
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("The process of saving image is failed."), error});
    }
}

void Tavilon::savePlot()
{
    // For example dataDir + "/plot_" + stamp + ".png": PNG is the suggested type, and the filter
    // also offers PDF and BMP.
    const QString suggested =
        dataDir + QStringLiteral("/plot_") + fileTimeStamp(QDateTime::currentDateTime()) + QStringLiteral(".png");
    const QString path = askFileName({FileDialogRequest::Save, tr("Save plot"), suggested,
                                      tr("PNG image (*.png);;PDF document (*.pdf);;BMP image (*.bmp)")});
    if (path.isEmpty())
        return;
    QString error;
    // On failure the exporter's own error text is the whole message, with no fixed text above it.
    if (profilePlot->exportTo(path, &error))
        showMessage({OperatorMessage::Information, tr("Orvane"), tr("The plot has been saved to %1.").arg(path), {}});
    else
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
}

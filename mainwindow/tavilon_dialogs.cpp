#include "tavilon.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

void Tavilon::showMessage(const OperatorMessage& message)
{
    if (message.isNone())
        return;
    if (messageHook) {
        messageHook(message);
        return;
    }
    if (message.kind == OperatorMessage::About) {
        QMessageBox::about(this, message.title, message.text);
        return;
    }
    const QMessageBox::Icon icon =
        message.kind == OperatorMessage::Critical ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, message.withoutParent ? nullptr : this);
    if (!message.informativeText.isEmpty())
        box.setInformativeText(message.informativeText);
    box.exec();
}

QString Tavilon::askFileName(const FileDialogRequest& request)
{
    if (fileDialogHook)
        return fileDialogHook(request);
    if (request.kind == FileDialogRequest::Save)
        return QFileDialog::getSaveFileName(this, request.title, request.startPath, request.filter);
    return QFileDialog::getOpenFileName(this, request.title, request.startPath, request.filter);
}

std::optional<double> Tavilon::askNumber(const NumberRequest& request)
{
    if (numberDialogHook)
        return numberDialogHook(request);
    bool ok = false;
    const double value = QInputDialog::getDouble(this, request.title, request.label, request.value, request.minimum,
                                                 request.maximum, request.decimals, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

#include "tavilon.h"

#include <QFileDialog>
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
    QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, this);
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

#include "tavilon.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

bool Tavilon::showMessage(const OperatorMessage& message)
{
    if (message.isNone())
        return true;
    if (messageHook)
        return messageHook(message) || message.kind != OperatorMessage::Question;
    if (message.kind == OperatorMessage::About) {
        QMessageBox::about(this, message.title, message.text);
        return true;
    }
    if (message.kind == OperatorMessage::Question) {
        QMessageBox box(QMessageBox::Question, message.title, message.text, QMessageBox::Yes | QMessageBox::No,
                        message.withoutParent ? nullptr : this);
        box.setDefaultButton(QMessageBox::No);
        if (!message.informativeText.isEmpty())
            box.setInformativeText(message.informativeText);
        return box.exec() == QMessageBox::Yes;
    }
    const QMessageBox::Icon icon =
        message.kind == OperatorMessage::Critical ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, message.withoutParent ? nullptr : this);
    if (!message.informativeText.isEmpty())
        box.setInformativeText(message.informativeText);
    box.exec();
    return true;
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

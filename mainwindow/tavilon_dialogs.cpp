/*
 * Shows the window's operator dialogs: message boxes, file choosers, a number prompt and a
 * profile-range form. Each first checks its own hook, and a set hook answers in the dialog's
 * place. Callers read a cancel as an empty file name or an empty optional, and a declined question
 * as false.
 */
#include "tavilon.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>

#include <algorithm>
#include <limits>

bool Tavilon::showMessage(const OperatorMessage& message)
{
    // An empty message shows nothing and counts as a yes, so a caller asking a question goes on.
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
        // No is the default button, so pressing Enter does not confirm.
        box.setDefaultButton(QMessageBox::No);
        if (!message.informativeText.isEmpty())
            box.setInformativeText(message.informativeText);
        // Only Yes gives true; No or closing the box gives false.
        return box.exec() == QMessageBox::Yes;
    }
    // Any kind other than About, Question or Critical gets the Information icon.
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
    // A cancelled prompt gives no value, which keeps it apart from an entered 0.
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<ProfileRange> Tavilon::askProfileRange(const ProfileRangeRequest& request)
{
    if (profileRangeHook)
        return profileRangeHook(request);
    QDialog dialog(this);
    dialog.setWindowTitle(request.title);
    // Wide enough that a recording's name does not wrap the question into a column.
    dialog.setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 60);
    auto* form = new QFormLayout(&dialog);
    auto* label = new QLabel(request.label, &dialog);
    label->setWordWrap(true);
    form->addRow(label);
    constexpr int kMost = std::numeric_limits<int>::max();
    auto* first = new QSpinBox(&dialog);
    first->setRange(0, kMost);
    // The request is 64-bit and the box holds int: for example, 5000000000 shows as the int
    // maximum, and a negative first shows as 0.
    first->setValue(int(std::clamp<qint64>(request.range.first, 0, kMost)));
    first->setToolTip(tr("The first profile, by its number in the recording from 0"));
    // Below 0 the box reads "the last": the whole rest whatever its length.
    auto* last = new QSpinBox(&dialog);
    last->setRange(-1, kMost);
    last->setSpecialValueText(tr("the last"));
    // Any last below -1 clamps to -1, the minimum, which the box shows as its special text.
    last->setValue(int(std::clamp<qint64>(request.range.last, -1, kMost)));
    last->setToolTip(tr("The last profile, included; below 0: the recording's last"));
    form->addRow(tr("From profile"), first);
    form->addRow(tr("To profile"), last);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The two values come back as entered; nothing here checks that first is not after last.
    return ProfileRange{first->value(), last->value()};
}

#include "readprogressdialog.h"

#include <QCoreApplication>

namespace {

constexpr int kSteps = 1000;

} // namespace

ReadProgressDialog::ReadProgressDialog(QWidget* window, const QString& label, int delayMs)
    : m_dialog(label, QCoreApplication::translate("Tavilon", "Cancel"), 0, kSteps, window)
{
    m_dialog.setWindowTitle(QCoreApplication::translate("Tavilon", "Orvane"));
    // Window modal: the window takes no commands while the read runs, but it
    // is still drawn, and the dialog's Cancel gets its click.
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setMinimumDuration(delayMs);
    m_dialog.setAutoClose(true);
    m_dialog.setValue(0); // the dialog's clock starts with the load
}

std::function<bool(qint64, qint64)> ReadProgressDialog::progress()
{
    return [this](qint64 done, qint64 total) {
        // The end of the read sets the maximum, which hides the dialog; a
        // cancel seen before it still counts.
        const bool cancelled = m_dialog.wasCanceled();
        if (!cancelled)
            m_dialog.setValue(int(done * kSteps / total));
        return !cancelled && !m_dialog.wasCanceled();
    };
}

#pragma once

#include <QProgressDialog>

#include <functional>

class QWidget;

// The progress of a long read (a 3D load, the index of a recording) in a
// dialog over the window. The dialog shows only once the read looks like
// taking longer than delayMs (a small file never flashes a dialog), and its
// Cancel ends the read.
class ReadProgressDialog {
public:
    ReadProgressDialog(QWidget* window, const QString& label, int delayMs);
    ReadProgressDialog(const ReadProgressDialog&) = delete;
    ReadProgressDialog& operator=(const ReadProgressDialog&) = delete;

    // For BackgroundRunner::wait: moves the bar, false once cancelled.
    std::function<bool(qint64 done, qint64 total)> progress();
    // Until it shows, the window takes no input: the read has it busy.
    bool isShown() const { return m_dialog.isVisible(); }

private:
    QProgressDialog m_dialog;
};

#pragma once

#include "surfacerecording.h"

#include <QProgressDialog>

class QWidget;

// The progress of a 3D load in a dialog over the window. The dialog shows only
// once the load looks like taking longer than delayMs (a small file never
// flashes a dialog), and its Cancel ends the load.
class SurfaceLoadProgressDialog {
public:
    SurfaceLoadProgressDialog(QWidget* window, const QString& fileName, int delayMs);
    SurfaceLoadProgressDialog(const SurfaceLoadProgressDialog&) = delete;
    SurfaceLoadProgressDialog& operator=(const SurfaceLoadProgressDialog&) = delete;

    // For SurfaceGraph::loadDataFile: moves the bar, false once cancelled.
    SurfaceLoadProgress progress();
    // Until it shows, the window takes no input: the load has it busy.
    bool isShown() const { return m_dialog.isVisible(); }

private:
    QProgressDialog m_dialog;
};

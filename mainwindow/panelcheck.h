#pragma once

#include <QStringList>

class QWidget;

// Names of the controls the panel tables and the enabling rules use that are
// not found under root with the type they need, for a check of the form.
QStringList missingPanelControls(const QWidget* root);

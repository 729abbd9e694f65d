#pragma once

#include <QPixmap>
#include <QString>

// Writes a screenshot taken for a look by eye as FOLDER/NAME.png and says on
// stderr where it went, or that it failed.
bool saveScreenshot(const QPixmap& shot, const QString& folder, const QString& name);

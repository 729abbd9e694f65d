#pragma once

#include <QGuiApplication>

// The wait cursor while a command keeps the GUI thread busy (connect, the
// parameter reads and writes, stop, the flash). Restored when the scope ends,
// on every path; end the scope before showing a box, so the box is not
// shown under a wait cursor.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

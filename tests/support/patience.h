#pragma once

// How long a test waits on what the window system or a worker does before
// calling it lost. Long enough for a starved machine (the suite under load
// against busy loops, the X server at low priority with it); only spent when
// something is wrong.

#include <QtTest>

namespace WindowTest {

constexpr int kPatienceMs = 30000;

// Shown and exposed by the X server, which a loaded one answers late: Qt
// Test's own wait gives up after 5 s.
inline bool waitExposed(QWidget* widget)
{
    return QTest::qWaitForWindowExposed(widget, kPatienceMs);
}

} // namespace WindowTest

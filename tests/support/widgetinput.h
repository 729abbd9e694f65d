#pragma once

// Gestures sent to a widget itself, never through the X cursor: the X server
// is shared by the tests running beside this one, and a loaded one delivers
// pointer warps late or not at all. Presses and releases go through
// QTest::mousePress/mouseRelease on a widget, which send their events
// directly too.

#include <QPoint>
#include <Qt>

class QComboBox;
class QString;
class QWidget;

namespace WindowTest {

// Mouse events at a position in the widget's own coordinates. A move carries
// the buttons held.
void mouseMove(QWidget* widget, QPoint at, Qt::MouseButtons held = Qt::NoButton);
void wheel(QWidget* widget, QPoint at, int angleDelta);
// A wheel turn as the mouse delivers it: the toolkit hands it up the parents
// of the widget until one takes it, and gives the focus to a widget that
// takes the focus by the wheel.
void turnWheel(QWidget* widget, QPoint at, int angleDelta);
// Keys as the operator types: all selected, deleted, the text typed.
void type(QWidget* field, const QString& text);
// From the first entry down, key by key.
void chooseIndex(QComboBox* combo, int index);

} // namespace WindowTest

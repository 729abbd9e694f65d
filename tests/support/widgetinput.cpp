/*
 * Synthesises mouse, wheel and key input delivered straight to a widget's event handling.
 * Positions are given in the widget's own coordinates and mapped to window and global ones for
 * each event.
 */
#include "widgetinput.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>

namespace WindowTest {

void mouseMove(QWidget* widget, QPoint at, Qt::MouseButtons held)
{
    const QPoint global = widget->mapToGlobal(at);
    // The window position is derived by way of global coordinates, so it holds for a widget nested
    // at any depth.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->window()->mapFromGlobal(global)),
                     QPointF(global), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void wheel(QWidget* widget, QPoint at, int angleDelta)
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void turnWheel(QWidget* widget, QPoint at, int angleDelta)
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only a spontaneous turn goes on to the parents; sendEvent would make
    // it a synthetic one.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Going through notify, rather than sendEvent, lets the application pass the unaccepted turn
    // on to the widget's parents.
    QApplication::instance()->notify(widget, &event);
}

void type(QWidget* field, const QString& text)
{
    // Ctrl+A then Delete empties the field, so the typed text replaces whatever it held.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

void chooseIndex(QComboBox* combo, int index)
{
    // Home lands on the first entry, then one Down per step; index 2 takes Home and two Downs. The
    // comparison fails the test if the keys ended elsewhere.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), index);
}

} // namespace WindowTest

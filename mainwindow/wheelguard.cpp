#include "wheelguard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

void WheelGuard::guard(QWidget* root)
{
    auto* guard = new WheelGuard(root);
    for (QWidget* control : root->findChildren<QWidget*>()) {
        // Scroll bars are how a scroll area takes the wheel.
        const bool slider = qobject_cast<QAbstractSlider*>(control) && !qobject_cast<QScrollBar*>(control);
        if (!slider && !qobject_cast<QAbstractSpinBox*>(control) && !qobject_cast<QComboBox*>(control))
            continue;
        // A control with the wheel focus would take the focus from the turn itself.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(guard);
    }
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
        return false;
    // Ignored, the turn goes on to the parents: the dock's scroll area.
    event->ignore();
    return true;
}

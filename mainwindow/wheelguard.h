#pragma once

#include <QObject>

class QWidget;

// Turning the wheel over a dock that scrolls must scroll it: a spin box,
// combo box or slider met on the way would take the turn and change a
// setting the operator never meant to touch ("No Filter" becoming "Skip Top
// 8"). Under the guard such a control takes the wheel only once it has the
// keyboard focus (clicked or tabbed to, never given by the wheel); before,
// the turn goes on to the scroll area around it.
class WheelGuard : public QObject {
public:
    // Guards the controls under root there now; the guard lives as long as root.
    static void guard(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

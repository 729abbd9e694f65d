#include "fpstext.h"

#include <QCoreApplication>

QString fpsText(float receiveFPS)
{
    // The worker reports 0 until its first rate window has closed.
    if (!(receiveFPS > 0))
        return QCoreApplication::translate("Display", "measuring…");
    // %1 without L: the C locale's decimal point, whatever the system's.
    return QCoreApplication::translate("Display", "%1 FPS").arg(double(receiveFPS), 0, 'f', 1);
}

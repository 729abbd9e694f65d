#include "tavilon.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Tavilon window;
    window.showNormal();
    return app.exec();
}

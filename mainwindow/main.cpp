#include "tavilon.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Tavilon window;
    // Maximized again when it was left maximized.
    window.show();
    return app.exec();
}

#include <QApplication>

#include "app/MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    pelmora::MainWindow window;
    window.centreOnScreen();
    window.show();
    return app.exec();
}

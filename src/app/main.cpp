#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("[Pelmora]数控电子负载60D50I专用控制程序v1.0.0 https://pelmora.example"));
    window.show();
    return app.exec();
}

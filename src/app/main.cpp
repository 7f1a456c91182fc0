#include <QApplication>

#include "app/ConsoleProgram.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    pelmora::ConsoleProgram program;
    program.Show();
    return app.exec();
}

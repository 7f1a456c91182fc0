#include "app/ConsoleProgram.h"

#include <QApplication>

#include "logging/LogDirectory.h"

namespace pelmora {

ConsoleProgram::ConsoleProgram() : log(DailyLogDirectory()), console(window, log, io.端口1, io.时钟1, io.时钟2) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QObject::connect(&window, &MainWindow::windowClosing, &console, &Console::Shutdown);
}

void ConsoleProgram::Show() {
    window.centreOnScreen();
    window.show();
}

}  // namespace pelmora

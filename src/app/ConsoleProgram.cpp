#include "app/ConsoleProgram.h"

#include <QApplication>

#include "logging/LogDirectory.h"

namespace pelmora {

ConsoleProgram::ConsoleProgram() : log(DailyLogDirectory()), console(window, log) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QObject::connect(&window, &MainWindow::windowClosing, &console, &Console::Shutdown);
}

void ConsoleProgram::Show() {
    window.centreOnScreen();
    window.show();
}

}  // namespace pelmora

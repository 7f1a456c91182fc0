#include <QApplication>

#include "app/MainWindow.h"
#include "control/Console.h"
#include "logging/DailyLog.h"
#include "logging/LogDirectory.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    pelmora::MainWindow window;
    pelmora::DailyLog log(pelmora::DailyLogDirectory());
    pelmora::Console console(window, log);
    QObject::connect(&window, &pelmora::MainWindow::windowClosing, &console,
                     &pelmora::Console::Shutdown);
    window.centreOnScreen();
    window.show();
    return app.exec();
}

// The console's start as main() does it, ending once the window has first been shown: its
// first expose handled, which paints the window and hands the picture to the display. Prints
// the CLOCK_MONOTONIC times at which main() began and the window was shown; the driver took
// the time just before it started this process.

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "MonotonicClock.h"
#include "app/ConsoleProgram.h"

namespace pelmora::bench {
namespace {

class FirstShowApplication : public QApplication {
  public:
    using QApplication::QApplication;

    void watch(QWidget* window) { window_ = window; }
    double shownAtMs() const { return shownAtMs_; }

    bool notify(QObject* receiver, QEvent* event) override {
        const bool painting =
            window_ != nullptr && receiver == window_ && event->type() == QEvent::Paint;
        const bool exposing = window_ != nullptr && receiver == window_->windowHandle() &&
                              event->type() == QEvent::Expose;
        const bool handled = QApplication::notify(receiver, event);
        painted_ = painted_ || painting;
        exposed_ = exposed_ || (exposing && window_->windowHandle()->isExposed());
        if (shownAtMs_ == 0 && painted_ && exposed_) {
            shownAtMs_ = NowMs();
            QTimer::singleShot(0, this, [] { QCoreApplication::quit(); });
        }
        return handled;
    }

  private:
    QWidget* window_ = nullptr;
    bool painted_ = false;
    bool exposed_ = false;
    double shownAtMs_ = 0;
};

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
    using namespace pelmora;
    const double mainAtMs = bench::NowMs();
    bench::FirstShowApplication app(argc, argv);
    ConsoleProgram program;
    program.Show();
    app.watch(&program.window);
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
    const int status = app.exec();
    if (status != 0 || app.shownAtMs() == 0) {
        std::fprintf(stderr, "start-up run: the window was never shown\n");
        return 1;
    }
    std::printf("main %.3f\nshown %.3f\n", mainAtMs, app.shownAtMs());
    return 0;
}

// The console as main() builds it, connected by a click on 按钮1 and left polling the virtual
// load with its window shown. Reports its own usage over a window of steady polling and the
// moment each reply's decoded values were in the window.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "PollRun.h"
#include "QtPollRun.h"
#include "app/ConsoleProgram.h"

namespace pelmora::bench {
namespace {

class ConsolePollRun : public QObject {
  public:
    ConsolePollRun(const PollRunOptions& options, MainWindow& window, Console& console)
        : window_(window), console_(console), run_(options, [this] { return extras(); }) {
        watchWindow();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && run_.InWindow()) ++valuePaints_;
        return QObject::eventFilter(watched, event);
    }

  private:
    // Connected after the console's own handler, so this runs once a completed reply has
    // been decoded into the window.
    void watchWindow() {
        connect(&console_.端口1, &SerialLink::ByteReceived, this, [this] { afterByte(); });
        const ConsoleControls& c = window_;
        for (QLineEdit* shown : {c.编辑框1, c.编辑框2, c.编辑框3, c.编辑框4, c.编辑框5, c.编辑框6,
                                 c.编辑框7, c.编辑框8, c.编辑框9, c.设定值}) {
            connect(shown, &QLineEdit::textChanged, this, [this] { valueChanged_ = true; });
            shown->installEventFilter(this);
        }
    }

    void afterByte() {
        if (console_.assembler.rxByteCount() != 0) return;
        if (run_.Started() && valueChanged_) ++changedReplies_;
        valueChanged_ = false;
        run_.Decoded(console_.state.lastPollWasSettings ? 3 : 4);
    }

    std::vector<std::pair<std::string, double>> extras() const {
        return {{"value_paints_in_window", valuePaints_},
                {"replies_changing_a_value", changedReplies_}};
    }

    MainWindow& window_;
    Console& console_;
    QtPollRun run_;
    bool valueChanged_ = false;
    double changedReplies_ = 0;
    double valuePaints_ = 0;
};

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
    using namespace pelmora;
    const bench::PollRunOptions options = bench::ParsePollRunOptions(argc, argv);
    QApplication app(argc, argv);
    ConsoleProgram program;
    program.Show();
    MainWindow& window = program.window;
    Console& console = program.console;
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "console run: the window was never shown\n");
        return 1;
    }
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    if (console.state.linkState != LinkState::Connected) {
        std::fprintf(stderr, "console run: could not connect to port 3\n");
        return 1;
    }
    bench::ConsolePollRun run(options, window, console);
    return app.exec();
}

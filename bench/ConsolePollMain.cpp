// The console as main() builds it, connected by a click on 按钮1 and left polling the virtual
// load with its window shown. Reports its own usage over a window of steady polling and the
// moment each reply's decoded values were in the window.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "MonotonicClock.h"
#include "PollRun.h"
#include "app/ConsoleProgram.h"
#include "control/LinkIndicator.h"
#include "protocol/ReadResponse.h"

namespace pelmora::bench {
namespace {

class ConsolePollRun : public QObject {
  public:
    ConsolePollRun(const PollRunOptions& options, ConsoleProgram& program)
        : options_(options), window_(program.window), io_(program.io), plan_(options, NowMs()) {
        watchWindow();
        schedule();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && inWindow()) ++valuePaints_;
        return QObject::eventFilter(watched, event);
    }

  private:
    // Connected after the console's own handlers, so these run once a poll has gone out and
    // once a completed reply has been decoded into the window.
    void watchWindow() {
        connect(&io_.端口1.link(), &SerialLink::ByteReceived, this, [this] { afterByte(); });
        connect(&io_.时钟2.timer(), &UiTimer::TimerTick, this, [this] { afterPoll(); });
        const ConsoleControls& c = window_;
        for (QLineEdit* shown : {c.编辑框1, c.编辑框2, c.编辑框3, c.编辑框4, c.编辑框5, c.编辑框6,
                                 c.编辑框7, c.编辑框8, c.编辑框9, c.设定值}) {
            connect(shown, &QLineEdit::textChanged, this, [this] { valueChanged_ = true; });
            shown->installEventFilter(this);
        }
    }

    void schedule() {
        const double now = NowMs();
        after(plan_.windowStartMs() - now, [this] { report_.windowStart = SampleOwnUsage(); });
        after(plan_.windowEndMs() - now, [this] {
            report_.windowEnd = SampleOwnUsage();
            finishIfComplete();
        });
        after(plan_.deadlineMs() - now, [] {
            std::fprintf(stderr, "console run: not enough replies before the deadline\n");
            QCoreApplication::exit(1);
        });
    }

    void after(double ms, std::function<void()> action) {
        QTimer::singleShot(static_cast<int>(std::max(ms, 0.0)), Qt::PreciseTimer, this,
                           std::move(action));
    }

    bool inWindow() const { return report_.windowStart.atMs > 0 && report_.windowEnd.atMs == 0; }

    // The poll alternates from the settings block and restarts the reply count; no command
    // interrupts it here.
    void afterPoll() {
        askedSettings_ = !askedSettings_;
        replyBytes_ = 0;
    }

    void afterByte() {
        if (++replyBytes_ < ResponseLength) return;
        replyBytes_ = 0;
        const double at = NowMs();
        if (report_.windowStart.atMs > 0) {
            report_.decoded.push_back({at, askedSettings_ ? 3 : 4});
            if (valueChanged_) ++changedReplies_;
            if (inWindow()) ++windowReplies_;
        }
        valueChanged_ = false;
        finishIfComplete();
    }

    void finishIfComplete() {
        if (finished_ || !plan_.complete(report_)) return;
        finished_ = true;
        report_.peakRssKb = PeakRssKb();
        report_.extras = {{"replies_in_window", windowReplies_},
                          {"value_paints_in_window", valuePaints_},
                          {"replies_changing_a_value", changedReplies_},
                          {"replies", static_cast<double>(report_.decoded.size())}};
        const bool written = WritePollRunReport(options_.out, report_);
        window_.close();
        QCoreApplication::exit(written ? 0 : 1);
    }

    const PollRunOptions options_;
    MainWindow& window_;
    SystemIo& io_;
    const PollRunPlan plan_;
    PollRunReport report_;
    bool askedSettings_ = false;
    std::int32_t replyBytes_ = 0;
    bool valueChanged_ = false;
    bool finished_ = false;
    double changedReplies_ = 0;
    double windowReplies_ = 0;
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
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "console run: the window was never shown\n");
        return 1;
    }
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    if (window.外形框1->fillColour() != kColourConnected) {
        std::fprintf(stderr, "console run: could not connect to port 3\n");
        return 1;
    }
    bench::ConsolePollRun run(options, program);
    return app.exec();
}

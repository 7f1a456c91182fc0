// The console as main() builds it, polling the virtual load with a day of readings already
// held (72,000), and its chart window either never opened, open in its first time window,
// open showing everything, or showing everything with both cursors set across the day, the
// second ahead of the newest reading, so their statistics are worked out again with every
// reading. Reports its own usage over a window of steady polling.

#include <QApplication>
#include <QChartView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "MonotonicClock.h"
#include "PollRun.h"
#include "app/ConsoleProgram.h"
#include "chart/ChartWindow.h"
#include "chart/CurvePlot.h"
#include "control/LinkIndicator.h"

namespace pelmora::bench {
namespace {

// 72,000 readings 1,200 ms apart make 86,400,000 ms, exactly 24 hours.
constexpr int kHeld = 72'000;
constexpr std::int64_t kReadingMs = 1200;

enum class ChartShown { Closed, FirstWindow, All, Cursors };

struct ChartRunOptions {
    ChartShown chart = ChartShown::Closed;
    PollRunOptions poll;
};

[[noreturn]] void Usage(const char* program) {
    std::fprintf(stderr, "usage: %s --chart closed|open|all|cursors --out FILE [poll options]\n",
                 program);
    std::exit(2);
}

// Takes --chart and its value out and hands the rest, still led by the program's name, to the
// parser for the poll options. A repeated --chart overrides the earlier one, and without it the
// chart stays closed.
ChartRunOptions ParseOptions(int argc, char** argv) {
    ChartRunOptions o;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--chart") != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        // Steps on to the value; a --chart that ends the command line has none and goes to Usage,
        // which does not return.
        if (++i >= argc) Usage(argv[0]);
        const std::string shown = argv[i];
        if (shown == "closed") {
            o.chart = ChartShown::Closed;
        } else if (shown == "open") {
            o.chart = ChartShown::FirstWindow;
        } else if (shown == "all") {
            o.chart = ChartShown::All;
        } else if (shown == "cursors") {
            o.chart = ChartShown::Cursors;
        } else {
            Usage(argv[0]);
        }
    }
    o.poll = ParsePollRunOptions(static_cast<int>(rest.size()), rest.data());
    return o;
}

// A day of a battery discharged at about 10 A, with the meters' noise, up to now.
void HoldADay(SampleHistory& history, std::int64_t nowMs) {
    // A fixed seed, so that every run holds the same noise.
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int n = 0; n < kHeld; ++n) {
        Sample s;
        // Counts back from now, oldest first: n = 0 lies 24 hours back and n = 71,999 lies 1,200
        // ms back.
        s.timeMs = nowMs - (kHeld - n) * kReadingMs;
        // Half way, n = 36,000 gives 12 hours, so the third value centres on 122 - 4.8 = 117.2 and
        // the fifth on 12,200 - 480 = 11,720.
        const double hours = n * kReadingMs / 3.6e6;
        const auto raw = [](double v) { return static_cast<std::uint16_t>(std::max(v, 0.0)); };
        s.values = {raw(40 + noise(random)),
                    raw(45 + noise(random)),
                    raw(122 - hours * 0.4 + noise(random) * 0.3),
                    raw(1000 + noise(random) * 0.4),
                    raw(12200 - hours * 40 + noise(random) * 30),
                    1,
                    raw(hours * 10000),
                    raw(hours * 120),
                    raw(hours * 60)};
        s.startsLine = n == 0;
        history.Append(s);
    }
}

// Lives while the event loop runs. The constructor sets two timers: the first samples usage at the
// window's start, the second samples it again, writes the report and ends the program. Chart
// paints are counted in between.
class ChartPollRun : public QObject {
  public:
    ChartPollRun(const PollRunOptions& options, ConsoleProgram& program)
        : options_(options), program_(program), plan_(options, NowMs()) {
        if (ChartWindow* chart = program.charts.chart()) {
            // A graphics view is painted through its viewport, so the paint events have to be
            // caught there and not on the view.
            chartView_ = chart->findChild<QChartView*>()->viewport();
            chartView_->installEventFilter(this);
        }
        const double now = NowMs();
        after(plan_.windowStartMs() - now, [this] { report_.windowStart = SampleOwnUsage(); });
        after(plan_.windowEndMs() - now, [this] {
            // Sampled before finish(), so that writing the report is not charged to the window.
            report_.windowEnd = SampleOwnUsage();
            finish();
        });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A sample not yet taken has atMs 0, so this holds just between the two samples.
        const bool inWindow = report_.windowStart.atMs > 0 && report_.windowEnd.atMs == 0;
        if (event->type() == QEvent::Paint && inWindow) ++chartPaints_;
        return QObject::eventFilter(watched, event);
    }

  private:
    void after(double ms, std::function<void()> action) {
        // A moment already past becomes a delay of 0 and fires once the loop runs. With this as
        // its context, the timer cannot call into a destroyed run.
        QTimer::singleShot(static_cast<int>(std::max(ms, 0.0)), Qt::PreciseTimer, this,
                           std::move(action));
    }

    void finish() {
        report_.peakRssKb = PeakRssKb();
        report_.extras = {{"samples_held", static_cast<double>(program_.history.size())},
                          {"chart_paints_in_window", chartPaints_}};
        const bool written = WritePollRunReport(options_.out, report_);
        program_.window.close();
        QCoreApplication::exit(written ? 0 : 1);
    }

    const PollRunOptions options_;
    ConsoleProgram& program_;
    const PollRunPlan plan_;
    PollRunReport report_;
    QWidget* chartView_ = nullptr;
    double chartPaints_ = 0;
};

// A a tenth into the day, B a third of the way from the newest reading to the right edge.
void PlaceCursors(ChartWindow& chart) {
    CurvePlot& plot = chart.plot();
    auto* view = chart.findChild<QChartView*>();
    const TimeRange shown = plot.drawnRange();
    for (double share : {0.1, 0.94}) {
        // In a range 100,000,000 ms wide the clicks fall 10,000,000 and 94,000,000 ms after its
        // left edge.
        const auto at = shown.fromMs + static_cast<std::int64_t>(share * static_cast<double>(shown.widthMs()));
        // Goes from time to plot position, to scene, to viewport pixel; the middle height keeps
        // the click inside the plot area.
        const QPoint p = view->mapFromScene(plot.mapToScene(QPointF(plot.XOf(at), plot.plotArea().center().y())));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }
}

bool OpenChart(ConsoleProgram& program, ChartShown shown) {
    if (shown == ChartShown::Closed) return true;
    QTest::mouseDClick(program.window.编辑框3, Qt::LeftButton);
    ChartWindow* chart = program.charts.chart();
    if (chart == nullptr || !QTest::qWaitForWindowExposed(chart, 10000)) return false;
    if (shown == ChartShown::FirstWindow) return true;
    chart->findChild<QPushButton*>(QStringLiteral("全部"))->click();
    if (shown == ChartShown::Cursors) {
        PlaceCursors(*chart);
        // With a cursor missing, the run would not measure the case it was asked for.
        if (!chart->cursors().both()) return false;
    }
    return true;
}

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
    using namespace pelmora;
    const bench::ChartRunOptions options = bench::ParseOptions(argc, argv);
    QApplication app(argc, argv);
    ConsoleProgram program;
    bench::HoldADay(program.history, program.clock.NowMs());
    program.Show();
    if (!QTest::qWaitForWindowExposed(&program.window, 10000) ||
        !bench::OpenChart(program, options.chart)) {
        std::fprintf(stderr, "chart run: a window was never shown\n");
        return 1;
    }
    QTest::mouseClick(program.window.按钮1, Qt::LeftButton);
    // Checked at once, so this relies on the click's handler having finished the connection before
    // mouseClick returns.
    if (program.window.外形框1->fillColour() != kColourConnected) {
        std::fprintf(stderr, "chart run: could not connect to port 3\n");
        return 1;
    }
    // The plan counts from here, so filling the history and opening the chart stay outside the
    // measured window.
    bench::ChartPollRun run(options.poll, program);
    return app.exec();
}

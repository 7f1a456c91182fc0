/*
 * Turns a double click on one of the nine readouts into a chart window showing that readout's
 * quantity. The event filter finds the readout's position and hands it to Open, which makes the
 * window once and reuses it afterwards. Step boundaries are kept here as well as passed to the
 * plot, so a chart made later starts with the ones already recorded.
 */
#include "app/ChartLauncher.h"

#include <QEvent>
#include <QLineEdit>
#include <algorithm>

#include "app/MainWindow.h"
#include "chart/ChartWindow.h"
#include "chart/CurvePlot.h"
#include "history/Quantity.h"
#include "history/SampleClock.h"

namespace pelmora {

ChartLauncher::ChartLauncher(MainWindow& window, const SampleHistory& history,
                             const SampleClock& clock)
    : window_(window),
      history_(history),
      clock_(clock),
      readouts_{window.编辑框1, window.编辑框2, window.编辑框3, window.编辑框4, window.编辑框5,
                window.编辑框6, window.编辑框7, window.编辑框8, window.编辑框9} {
    for (QLineEdit* readout : readouts_) {
        readout->setToolTip(QStringLiteral("双击查看曲线"));
        readout->installEventFilter(this);
    }
}

ChartLauncher::~ChartLauncher() = default;

bool ChartLauncher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick) return QObject::eventFilter(watched, event);
    // The position in the array is the readout number, so a double click on 编辑框3 opens the chart
    // with 2.
    const auto it = std::find(readouts_.begin(), readouts_.end(), watched);
    if (it == readouts_.end()) return QObject::eventFilter(watched, event);
    Open(static_cast<std::size_t>(std::distance(readouts_.begin(), it)));
    return true;
}

void ChartLauncher::Open(std::size_t readout) {
    if (!chart_) {
        chart_ = std::make_unique<ChartWindow>(history_, clock_);
        chart_->setWindowIcon(window_.windowIcon());
        chart_->plot().SetStepBoundaries(boundaries_);
        connect(chart_.get(), &ChartWindow::testWindowAsked, this, &ChartLauncher::testWindowAsked);
    }
    chart_->ShowQuantity(QuantityOfReadout(readout));
    // Clears the minimized bit alone, so a maximized chart comes back maximized.
    chart_->setWindowState(chart_->windowState() & ~Qt::WindowMinimized);
    chart_->show();
    chart_->raise();
    chart_->activateWindow();
}

void ChartLauncher::SampleAdded() {
    if (chart_) chart_->SampleAdded();
}

void ChartLauncher::ClearStepBoundaries() {
    boundaries_.clear();
    if (chart_) chart_->plot().SetStepBoundaries(boundaries_);
}

void ChartLauncher::AddStepBoundary(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // The chart's clock is the wall clock of its start, run on: the boundary is as long ago.
    const auto ago = duration_cast<milliseconds>(system_clock::now() - at).count();
    // With the chart's clock at 60000 and a boundary 1500 ms ago, 58500 is stored.
    boundaries_.push_back(clock_.NowMs() - ago);
    if (chart_) chart_->plot().SetStepBoundaries(boundaries_);
}

void ChartLauncher::CloseChart() {
    if (chart_) chart_->close();
}

}  // namespace pelmora

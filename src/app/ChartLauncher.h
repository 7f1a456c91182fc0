#pragma once

// The way from the console's window to the chart: a double click on a readout opens the
// chart window with that readout's quantity shown, or brings the open one to the front.
// The chart window is made on the first double click; while it is closed or hidden a new
// reading costs it nothing.

#include <QObject>
#include <array>
#include <chrono>
#include <vector>
#include <memory>

class QLineEdit;

namespace pelmora {

class ChartWindow;
class MainWindow;
class SampleClock;
class SampleHistory;

class ChartLauncher : public QObject {
    Q_OBJECT
  public:
    ChartLauncher(MainWindow& window, const SampleHistory& history, const SampleClock& clock);
    ~ChartLauncher() override;

    // readout counts from 0 for 编辑框1.
    void Open(std::size_t readout);
    void SampleAdded();
    void CloseChart();
    // A test program's steps: each boundary on the chart's time axis, kept for a chart
    // opened later.
    void ClearStepBoundaries();
    void AddStepBoundary(std::chrono::system_clock::time_point at);

    // None until the first double click.
    ChartWindow* chart() const { return chart_.get(); }

  signals:
    void testWindowAsked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MainWindow& window_;
    const SampleHistory& history_;
    const SampleClock& clock_;
    std::array<QLineEdit*, 9> readouts_;
    std::unique_ptr<ChartWindow> chart_;
    std::vector<std::int64_t> boundaries_;
};

}  // namespace pelmora

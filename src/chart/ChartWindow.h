#pragma once

// The chart window 曲线: the readings since the program started as curves over clock time,
// with a check box per quantity, the time windows, following and pausing, two cursors with
// the statistics between them, hover values and the exports. It draws only while it is
// shown, and remembers its curves, time window and place between runs.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "chart/Cursors.h"
#include "chart/TimeView.h"
#include "history/Quantity.h"
#include "history/SpanStatistics.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace pelmora {
class ReadoutLines;
}

namespace pelmora {

class ChartView;
class CurvePlot;
class SampleClock;
class SampleHistory;
struct PictureCaption;

class ChartWindow : public QWidget {
    Q_OBJECT
  public:
    ChartWindow(const SampleHistory& history, const SampleClock& clock,
                QWidget* parent = nullptr);

    // Checks quantity q's box, so that its curve is shown.
    void ShowQuantity(std::size_t q);
    // The history has a new sample at its end.
    void SampleAdded();

    // Shown below the plot: what the pointer hovers over, the cursors' readout or the
    // statistics of what is shown, and what an export did.
    QString hoverText() const;
    QString statisticsText() const;
    QString exportText() const;

    CurvePlot& plot() { return *plot_; }
    const TimeView& timeView() const { return view_; }
    const Cursors& cursors() const { return cursors_; }

  signals:
    // "电池测试…": the console's test window is wanted.
    void testWindowAsked();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    QLayout* createQuantityRow();
    QLayout* createViewRow();
    QLayout* createExportButtons(QLayout* row);
    QLayout* createStatusRows();
    void wireView();
    void wireCursorsAndAxes();
    void restoreSettings();
    void saveSettings();

    bool drawing() const;
    void redraw();
    TimeRange rangeToShow() const;
    int columns() const;
    void showTimeWindowChoice();

    void hoverAt(std::optional<std::int64_t> timeMs);
    void showCursors();
    void showStatistics();
    PictureCaption caption() const;
    void chooseFile(const QString& caption, const QStringList& filters,
                    const std::function<std::optional<QString>(const QString&)>& write);
    void showExportResult(const QString& path, const std::optional<QString>& failure);

    const SampleHistory& history_;
    const SampleClock& clock_;
    TimeView view_;
    Cursors cursors_;
    CurvePlot* plot_;
    ChartView* chartView_;
    std::array<QCheckBox*, kQuantities.size()> boxes_{};
    QButtonGroup* windows_ = nullptr;
    QPushButton* follow_ = nullptr;
    QPushButton* pause_ = nullptr;
    ReadoutLines* statistics_ = nullptr;
    ReadoutLines* hover_ = nullptr;
    QLabel* exportStatus_ = nullptr;
    std::int64_t drawnNewestMs_ = 0;
    QString lastDirectory_;
    QString settingsPath_;
    bool restoring_ = true;  // while the remembered settings are put back, nothing is saved
    std::optional<QRect> placed_;
    std::optional<SpanTally> cursorTally_;
    std::optional<SpanTally> shownTally_;
};

}  // namespace pelmora

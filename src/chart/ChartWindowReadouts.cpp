// The chart window's cursors, axes by hand, readouts, the caption of its pictures and its
// remembered settings.
#include <QCheckBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>

#include "chart/ChartExport.h"
#include "chart/ChartSettings.h"
#include "chart/ChartView.h"
#include "chart/ChartWindow.h"
#include "chart/CurvePlot.h"
#include "chart/QuantityText.h"
#include "chart/ReadoutLines.h"
#include "chart/ReadoutText.h"
#include "chart/ScreenFit.h"
#include "history/SampleHistory.h"
#include "history/SpanStatistics.h"

namespace pelmora {
namespace {

// Gives local time, as fromMSecsSinceEpoch() does by default.
QString TimeOfDay(std::int64_t ms, bool withDate) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                                 : QStringLiteral("HH:mm:ss"));
}

}  // namespace

void ChartWindow::wireCursorsAndAxes() {
    connect(chartView_, &ChartView::clicked, this, [this](std::int64_t timeMs) {
        cursors_.Click(timeMs);
        showCursors();
    });
    connect(chartView_, &ChartView::cursorDragged, this, [this](std::size_t which, std::int64_t timeMs) {
        cursors_.Move(which, timeMs);
        showCursors();
    });
    connect(chartView_, &ChartView::cursorsRemoved, this, [this] {
        cursors_.Clear();
        showCursors();
    });
    // Scales the distances to both ends alike, so the value at around keeps its place on the axis.
    // A range of 0 to 10 with factor 0.5 around 4 becomes 2 to 7: 4 still lies at two fifths of
    // it.
    connect(chartView_, &ChartView::axisZoomed, this, [this](std::size_t axis, double factor, double around) {
        const ValueRange r = plot_->RangeOf(axis);
        plot_->SetHandRange(axis, ValueRange{around - (around - r.low) * factor, around + (r.high - around) * factor});
    });
    connect(chartView_, &ChartView::axisDragged, this, [this](std::size_t axis, double by) {
        const ValueRange r = plot_->RangeOf(axis);
        plot_->SetHandRange(axis, ValueRange{r.low + by, r.high + by});
    });
    // Without a hand range the axis scales to its data again, and the redraw passes through
    // Draw(), which works out that data's span.
    connect(chartView_, &ChartView::axisReset, this, [this](std::size_t axis) {
        plot_->SetHandRange(axis, std::nullopt);
        redraw();
    });
}

// Marks the time of the nearest reading, not the pointer's, so the line stands where the values
// shown were taken. The check for an empty history has to come first, as there would be no reading
// to index.
void ChartWindow::hoverAt(std::optional<std::int64_t> timeMs) {
    if (!timeMs || history_.empty()) {
        hover_->clear();
        plot_->Mark(std::nullopt);
        return;
    }
    const Sample& nearest = history_[history_.Nearest(*timeMs)];
    plot_->Mark(nearest.timeMs);
    hover_->SetText(SampleText(nearest, *plot_));
    const bool starred = std::any_of(plot_->ShownInOrder().begin(), plot_->ShownInOrder().end(),
                                     [this](std::size_t q) { return !plot_->HasAxis(q); });
    hover_->setToolTip(starred ? QStringLiteral("带 * 的曲线没有显示刻度轴, 其数值在此读取") : QString());
}

void ChartWindow::showCursors() {
    plot_->SetCursors(cursors_.a(), cursors_.b());
    showStatistics();
}

// Shows one of three texts: the statistics between two cursors, the reading at a single one, or
// the statistics of the range on screen. Each tally is kept until its ends change, so a new
// reading need not start the count over.
void ChartWindow::showStatistics() {
    if (history_.empty()) {
        statistics_->clear();
        return;
    }
    const auto nearest = [this](std::int64_t t) -> const Sample& { return history_[history_.Nearest(t)]; };
    // The tally's ends are compared in time order because A may be dragged past B: with A at 9000
    // and B at 4000 the span is 4000 to 9000. Removing the cursors does not drop the tally; its
    // ends are checked when both stand again.
    if (cursors_.both()) {
        const std::int64_t a = *cursors_.a();
        const std::int64_t b = *cursors_.b();
        // While B stands ahead of the newest reading, each new one joins the tally.
        if (!cursorTally_ || cursorTally_->fromMs() != std::min(a, b) || cursorTally_->toMs() != std::max(a, b)) {
            cursorTally_.emplace(a, b);
        }
        cursorTally_->Update(history_);
        statistics_->SetText(CursorsText(a, nearest(a), b, nearest(b), cursorTally_->Result(), *plot_));
    } else if (cursors_.any()) {
        statistics_->SetText(CursorText('A', *cursors_.a(), nearest(*cursors_.a()), *plot_) +
                           QStringLiteral("\n再单击一下放置光标 B"));
    } else {
        // The stretch shown stands still between its moves: the new readings join its tally.
        const TimeRange shown = plot_->drawnRange();
        if (!shownTally_ || shownTally_->fromMs() != shown.fromMs || shownTally_->toMs() != shown.toMs) {
            shownTally_.emplace(shown.fromMs, shown.toMs);
        }
        shownTally_->Update(history_);
        statistics_->SetText(ShownSpanText(shownTally_->Result(), *plot_));
    }
}

// The date is repeated at the end only if the range crosses midnight: 09:00 to 10:00 names the day
// once, 23:50 to 00:10 names both days.
PictureCaption ChartWindow::caption() const {
    const TimeRange shown = plot_->drawnRange();
    const bool sameDay = QDateTime::fromMSecsSinceEpoch(shown.fromMs).date() ==
                         QDateTime::fromMSecsSinceEpoch(shown.toMs).date();
    PictureCaption c;
    c.title = QStringLiteral("曲线  ") + TimeOfDay(shown.fromMs, true) + QStringLiteral(" 至 ") +
              TimeOfDay(shown.toMs, !sameDay) + QStringLiteral("  (") + DurationText(shown.widthMs()) +
              QStringLiteral(")");
    // A star marks a checked curve without an axis; the plot does not draw it, yet the legend
    // lists it.
    for (std::size_t q : plot_->ShownInOrder()) {
        c.legend.push_back({NameOf(q) + (plot_->HasAxis(q) ? QString() : QStringLiteral("*")) +
                                QStringLiteral(" (") + UnitOf(q) + QStringLiteral(")"),
                            CurvePlot::ColourOf(q)});
    }
    // Without cursors the readout stays empty, so the statistics of the whole range do not get
    // into the picture.
    if (cursors_.any()) c.readout = statistics_->shownText();
    return c;
}

// Runs once the widgets exist, because ShowQuantity() goes through the check boxes and their
// handlers. Each of those calls saveSettings(), and without restoring_ the file would be
// overwritten before the time window and the place are back.
void ChartWindow::restoreSettings() {
    settingsPath_ = SettingsPath();
    const ChartSettings s = LoadSettings(settingsPath_);
    // The curves were saved in the order they were checked, and checking them in turn gives the
    // plot that order again.
    for (std::size_t q : s.curves) ShowQuantity(q);
    if (s.window) view_.Choose(*s.window);
    if (s.geometry) {
        // Saved on a screen no longer there, on a larger one or at another scale, the place is
        // fitted to the screen the window opens on: all of it within reach.
        const QScreen* at = QGuiApplication::screenAt(s.geometry->center());
        const QScreen* target = at != nullptr ? at : screen();
        const QRect fitted =
            target ? FitToScreen(*s.geometry, target->availableGeometry(), minimumSizeHint())
                   : *s.geometry;
        setGeometry(fitted);
        // Set by hand, since the move and resize handlers ignore a window not yet visible.
        // Otherwise a save before the first move would lose the place.
        placed_ = fitted;
    }
    restoring_ = false;
}

// A failure is reported in the export label and the program goes on; success leaves the label
// alone, so an export result stays readable.
void ChartWindow::saveSettings() {
    if (restoring_) return;
    ChartSettings s;
    s.curves = plot_->ShownInOrder();
    // Left empty when the view has no named window, in which case restoring keeps the view's
    // initial choice.
    if (view_.hasWindow()) s.window = view_.window();
    s.geometry = placed_;
    if (const std::optional<QString> failure = SaveSettings(s, settingsPath_)) {
        exportStatus_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        exportStatus_->setText(QStringLiteral("设置未保存: ") + *failure);
        exportStatus_->setToolTip(settingsPath_);
    }
}

QString ChartWindow::hoverText() const {
    return hover_->text();
}

QString ChartWindow::statisticsText() const {
    return statistics_->text();
}

QString ChartWindow::exportText() const {
    return exportStatus_->text();
}

}  // namespace pelmora

/*
 * Builds the chart window, passes input from its buttons and its view on to view_ and cursors_,
 * and draws the plot again when the picture has to change. The constructor creates the rows first
 * and puts the remembered settings back near its end, because restoring checks boxes and so runs
 * the same handlers as a click. A changed view_ reaches the plot through redraw(), which asks
 * rangeToShow() for the range, draws its samples and then refreshes the statistics. While the
 * window is hidden or minimised redraw() does nothing, and showEvent() catches up.
 */
#include "chart/ChartWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "chart/ChartExport.h"
#include "chart/ChartSettings.h"
#include "chart/ChartView.h"
#include "chart/CurvePlot.h"
#include "chart/DisplaySamples.h"
#include "chart/QuantityText.h"
#include "chart/ReadoutLines.h"
#include "chart/ReadoutText.h"
#include "history/SampleClock.h"
#include "history/SampleHistory.h"

namespace pelmora {
namespace {

constexpr QSize kInitialSize{960, 600};
// Around the least plot: an axis on each side, the time axis and the margins.
constexpr QSize kAxesAndMargins{190, 70};

struct WindowButton {
    TimeWindow window;
    const char* caption;
};

// The enum value is the button's id in windows_ and is cast back on a click, so the values must be
// distinct and none may be -1, for which QButtonGroup picks an id of its own.
constexpr std::array<WindowButton, 4> kWindowButtons{{
    {TimeWindow::OneMinute, "1分钟"},
    {TimeWindow::TenMinutes, "10分钟"},
    {TimeWindow::OneHour, "1小时"},
    {TimeWindow::All, "全部"},
}};

struct FileKind {
    QString filter;
    QString suffix;
};

// The caption is also the object name, so rewording a button changes the name by which findChild
// finds it.
QPushButton* MakeButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(caption);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

ChartWindow::ChartWindow(const SampleHistory& history, const SampleClock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      history_(history),
      clock_(clock),
      plot_(new CurvePlot),
      chartView_(new ChartView(plot_, this)),
      lastDirectory_(QDir::homePath()) {
    setObjectName(QStringLiteral("曲线"));
    setWindowTitle(QStringLiteral("曲线"));
    // Closing the chart never ends the program; closing the console closes the chart.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(createQuantityRow());
    layout->addLayout(createViewRow());
    layout->addWidget(chartView_, 1);
    layout->addLayout(createStatusRows());
    wireView();
    wireCursorsAndAxes();
    // With the least plot of 360 by 220 this comes to 550 by 290.
    chartView_->setMinimumSize(CurvePlot::kLeastPlot + kAxesAndMargins);
    // Esc takes the cursors away first, and closes the window when there are none.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this] {
        if (!cursors_.any()) {
            close();
            return;
        }
        cursors_.Clear();
        showCursors();
    }, Qt::WindowShortcut);
    // Comes before restoreSettings(), so that a remembered place overrides this size.
    resize(kInitialSize);
    restoreSettings();
    showTimeWindowChoice();
}

QLayout* ChartWindow::createQuantityRow() {
    auto* row = new QHBoxLayout;
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        auto* box = new QCheckBox(NameOf(q), this);
        box->setObjectName(box->text());
        box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-weight: bold; }")
                               .arg(CurvePlot::ColourOf(q).name()));
        // The plot is told first, since the statistics ask it which curves are shown.
        // showCursors() refreshes them even when redraw() returned early because the window is
        // hidden.
        connect(box, &QCheckBox::toggled, this, [this, q](bool on) {
            plot_->SetShown(q, on);
            redraw();
            showCursors();
            saveSettings();
        });
        row->addWidget(box);
        boxes_[q] = box;
    }
    row->addStretch(1);
    QPushButton* test = MakeButton(QStringLiteral("电池测试…"), this);
    connect(test, &QPushButton::clicked, this, &ChartWindow::testWindowAsked);
    row->addWidget(test);
    return row;
}

QLayout* ChartWindow::createViewRow() {
    auto* row = new QHBoxLayout;
    windows_ = new QButtonGroup(this);
    for (const WindowButton& b : kWindowButtons) {
        QPushButton* button = MakeButton(QString::fromUtf8(b.caption), this);
        button->setCheckable(true);
        windows_->addButton(button, static_cast<int>(b.window));
        row->addWidget(button);
    }
    // idClicked comes from clicks only, not from setChecked(), so showTimeWindowChoice() can set
    // the buttons without choosing a window again.
    connect(windows_, &QButtonGroup::idClicked, this, [this](int id) {
        view_.Choose(static_cast<TimeWindow>(id));
        redraw();
        saveSettings();
    });
    pause_ = MakeButton(QStringLiteral("暂停"), this);
    pause_->setCheckable(true);
    pause_->setToolTip(QStringLiteral("画面停住, 读数照常记录; 跟随则继续"));
    // A click has already toggled the checkable button by itself; showTimeWindowChoice() sets it
    // to what view_ says. Nothing is redrawn, so the picture stays as it was.
    connect(pause_, &QPushButton::clicked, this, [this] {
        view_.Pause(plot_->drawnRange());
        showTimeWindowChoice();
    });
    follow_ = MakeButton(QStringLiteral("跟随"), this);
    follow_->setCheckable(true);
    connect(follow_, &QPushButton::clicked, this, [this] {
        view_.Follow(plot_->drawnRange());
        redraw();
    });
    row->addSpacing(12);
    row->addWidget(pause_);
    row->addWidget(follow_);
    row->addStretch(1);
    return createExportButtons(row);
}

QLayout* ChartWindow::createExportButtons(QLayout* row) {
    QPushButton* csv = MakeButton(QStringLiteral("导出CSV"), this);
    // The write function runs once a file has been chosen, so the export takes the readings and,
    // for a picture, the caption of that moment, not those of the click on the button.
    connect(csv, &QPushButton::clicked, this, [this] {
        chooseFile(QStringLiteral("导出CSV"), {QStringLiteral("CSV 文件 (*.csv)")},
                   [this](const QString& path) { return ExportCsv(history_, path); });
    });
    QPushButton* picture = MakeButton(QStringLiteral("导出图片"), this);
    connect(picture, &QPushButton::clicked, this, [this] {
        chooseFile(QStringLiteral("导出图片"),
                   {QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("SVG 图片 (*.svg)")},
                   [this](const QString& path) { return ExportPicture(*chartView_, caption(), path); });
    });
    row->addWidget(csv);
    row->addWidget(picture);
    return row;
}

QLayout* ChartWindow::createStatusRows() {
    auto* rows = new QVBoxLayout;
    statistics_ = new ReadoutLines(this);
    statistics_->setObjectName(QStringLiteral("统计"));
    statistics_->setToolTip(QStringLiteral("单击曲线放置光标 A、B, 可拖动; Esc 或右键取消"));
    rows->addWidget(statistics_);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    hover_ = new ReadoutLines(this, 1);
    hover_->setObjectName(QStringLiteral("悬停"));
    exportStatus_ = new QLabel(this);
    exportStatus_->setObjectName(QStringLiteral("导出结果"));
    row->addWidget(hover_, 1);
    row->addWidget(exportStatus_);
    return rows;
}

void ChartWindow::wireView() {
    // Dragging and zooming start from the range on screen, so successive steps add up on what the
    // operator sees.
    connect(chartView_, &ChartView::dragged, this, [this](std::int64_t byMs) {
        view_.Pan(plot_->drawnRange(), byMs);
        redraw();
    });
    connect(chartView_, &ChartView::zoomed, this, [this](double factor, std::int64_t aroundMs) {
        view_.Zoom(plot_->drawnRange(), factor, aroundMs);
        redraw();
    });
    connect(chartView_, &ChartView::hovered, this,
            [this](std::optional<std::int64_t> timeMs) { hoverAt(timeMs); });
}

// Checking the box emits toggled, whose handler shows the curve and saves; a box already checked
// emits nothing. q must be below kQuantities.size().
void ChartWindow::ShowQuantity(std::size_t q) {
    boxes_[q]->setChecked(true);
}

bool ChartWindow::drawing() const {
    return isVisible() && !isMinimized();
}

// Redraws for a new reading only if the range moves or the line grows by a whole column. With
// 600000 ms drawn over 600 columns a column is 1000 ms: a reading 400 ms after the last one drawn
// is left out, one 1000 ms after it redraws. The test is multiplied out, which avoids dividing by
// a range of zero width.
void ChartWindow::SampleAdded() {
    if (!drawing() || history_.empty() || view_.paused()) return;
    const TimeRange drawn = plot_->drawnRange();
    const std::int64_t newest = history_.back().timeMs;
    const bool moves = rangeToShow() != drawn;
    const bool inView = newest >= drawn.fromMs && newest <= drawn.toMs;
    // A line that would not grow by a whole pixel is left as it is drawn.
    const bool growsAPixel = static_cast<double>(newest - drawnNewestMs_) * columns() >=
                             static_cast<double>(drawn.widthMs());
    if (moves || (inView && growsAPixel)) {
        redraw();
    } else if (cursors_.both() && std::max(*cursors_.a(), *cursors_.b()) >= newest) {
        // The picture may stay, but the reading lies no later than the later cursor and can change
        // the figures between the two.
        showStatistics();
    }
}

// The order matters: showStatistics() reads the range that Draw() has just set, and SampleAdded()
// measures growth from drawnNewestMs_, which has to match the picture.
void ChartWindow::redraw() {
    if (!drawing()) return;
    showTimeWindowChoice();
    const TimeRange range = rangeToShow();
    plot_->Draw(SamplesToDraw(history_, range, columns()), range);
    drawnNewestMs_ = history_.empty() ? 0 : history_.back().timeMs;
    showStatistics();
}

TimeRange ChartWindow::rangeToShow() const {
    const TimeRange shown = plot_->drawnRange();
    // Without readings the current time stands in for both the first and the last one, so the time
    // axis still has a place to be.
    if (history_.empty()) {
        const std::int64_t now = clock_.NowMs();
        return view_.RangeFor(now, now, shown);
    }
    return view_.RangeFor(history_[0].timeMs, history_.back().timeMs, shown);
}

// At least 1, so that a plot without width still asks for one column of samples.
int ChartWindow::columns() const {
    const qreal plotWidth = plot_->plotArea().width();
    // Before the first layout the plot area is empty; the view's width is near enough.
    return std::max(1, static_cast<int>(plotWidth > 1 ? plotWidth : chartView_->width()));
}

void ChartWindow::showTimeWindowChoice() {
    // An exclusive group does not let its checked button be unchecked. When view_ has no window,
    // none of the buttons may stay checked, so exclusiveness is lifted for the change.
    windows_->setExclusive(false);
    for (QAbstractButton* button : windows_->buttons()) {
        button->setChecked(view_.hasWindow() &&
                           windows_->id(button) == static_cast<int>(view_.window()));
    }
    windows_->setExclusive(true);
    follow_->setChecked(view_.following());
    pause_->setChecked(view_.paused());
}

// open() returns at once and the answer comes later by signal, so write is copied into the
// handler; the caller's object may be gone by then. filters must not be empty, as the first one
// gives the default suffix.
void ChartWindow::chooseFile(const QString& caption, const QStringList& filters,
                             const std::function<std::optional<QString>(const QString&)>& write) {
    auto* dialog = new QFileDialog(this, caption, lastDirectory_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(filters);
    // Takes what follows "*." and drops the closing bracket: "PNG 图片 (*.png)" gives "png)" and
    // then "png". This works for filters with a single pattern in brackets at the end.
    const auto suffixOf = [](const QString& filter) {
        return filter.section(QStringLiteral("*."), 1).chopped(1);
    };
    dialog->setDefaultSuffix(suffixOf(filters.first()));
    connect(dialog, &QFileDialog::filterSelected, dialog,
            [dialog, suffixOf](const QString& filter) { dialog->setDefaultSuffix(suffixOf(filter)); });
    // The suggested name has no suffix; the dialog appends the default one, which follows the
    // chosen filter.
    dialog->selectFile(QStringLiteral("pelmora-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    connect(dialog, &QFileDialog::fileSelected, this, [this, write](const QString& path) {
        lastDirectory_ = QFileInfo(path).absolutePath();
        showExportResult(path, write(path));
    });
    dialog->open();
}

// An empty failure means success. The label shows just the file name, the tool tip the whole path.
// Resetting the style removes the red left by an earlier failure, including one from
// saveSettings(), which writes to the same label.
void ChartWindow::showExportResult(const QString& path, const std::optional<QString>& failure) {
    exportStatus_->setToolTip(path);
    if (failure) {
        exportStatus_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        exportStatus_->setText(QStringLiteral("导出失败: ") + *failure);
    } else {
        exportStatus_->setStyleSheet(QString());
        exportStatus_->setText(QStringLiteral("已导出: ") + QFileInfo(path).fileName());
    }
}

// Also when the window comes back from being minimised: the window system shows it again.
void ChartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Draws whatever redraw() turned down while the window was not shown.
    redraw();
}

// The place is written to the settings here: moving and resizing only note it in placed_, which
// spares a file write for each step of a drag.
void ChartWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    hoverAt(std::nullopt);
    saveSettings();
}

void ChartWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sizes given before the window is shown do not count, so the initial size cannot replace the
    // remembered place.
    if (isVisible()) placed_ = geometry();
    redraw();
}

void ChartWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) placed_ = geometry();
}

}  // namespace pelmora

/*
 * Builds the test window's controls and drives a test from the choice of a program up to the start
 * and stop of its run. The program's text is the hub: a template or an opened file replaces it,
 * each change runs CheckText, and the outcome lands in checked_, which the step list and the Start
 * button follow. StartTest opens the archive's record, clears what the earlier run showed and
 * wires a new TestRun's signals to the slots that show it. The window keeps references to the
 * console and to its own child widgets, so the run has to be stopped and destroyed before either
 * goes.
 */
#include "testwindow/TestWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "control/Console.h"
#include "master/ExitStatus.h"
#include "testwindow/ConsoleProgramCheck.h"
#include "testwindow/TestArchive.h"
#include "testwindow/TemplateForm.h"
#include "testwindow/TestTemplates.h"

namespace pelmora {
namespace {

// The value goes in last because Qt clamps it to the range and rounds it to the decimals in force
// at that moment; against a new box's own upper bound of 99.99, a larger start value would be cut.
// The box has no parent until a layout takes it.
QDoubleSpinBox* Spin(double low, double high, double value, int decimals, const char* suffix) {
    auto* box = new QDoubleSpinBox;
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(QString::fromUtf8(suffix));
    return box;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A label the operator may select and copy from (a reason, a path), wrapped to the window.
QLabel* TextLabel(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromUtf8(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A row shows the id and the capacity as one text, so both are also kept apart under these roles
// and need not be parsed back out of it.
constexpr int kCellIdRole = Qt::UserRole;
constexpr int kRatedRole = Qt::UserRole + 1;

}  // namespace

// The console is held by reference and must outlive the window. The directory and the guard
// program are only kept here and handed to each TestRun.
TestWindow::TestWindow(Console& console, std::string directory, std::string guardProgram,
                       QWidget* parent)
    : QWidget(parent),
      console_(console),
      directory_(std::move(directory)),
      guardProgram_(std::move(guardProgram)),
      archive_(ctl::ArchiveLocationOf(std::nullopt)) {
    setWindowTitle(QStringLiteral("电池测试"));
    setObjectName(QStringLiteral("电池测试"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(createChoice());
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(createLive(), 1);
    right->addWidget(createEnd(), 2);
    layout->addLayout(right, 1);
    // Last, once all panels exist: setting the text runs CheckText at once, and that writes to the
    // fault label, the step list and the buttons, which would still be null pointers any earlier.
    FillInTemplate();
    ShowCells();
    ShowButtons();
    resize(1100, 880);
}

TestWindow::~TestWindow() {
    // The run ends off first before what it reports to goes.
    if (run_) run_->StopAndWait("the test window's close");
    // Reset here and not left to the members' own destruction: lines_, stepStarts_ and lastLive_
    // are declared after run_ and would be gone before it, while the slots connected to the run
    // still use them.
    run_.reset();
}

QWidget* TestWindow::createChoice() {
    auto* box = new QGroupBox(QStringLiteral("选择测试"));
    auto* layout = new QVBoxLayout(box);
    auto* files = new QHBoxLayout;
    auto* open = new QPushButton(QStringLiteral("打开程序…"));
    auto* save = new QPushButton(QStringLiteral("保存程序…"));
    files->addWidget(open);
    files->addWidget(save);
    files->addStretch();
    layout->addLayout(files);
    connect(open, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开程序"), {},
                                                          QStringLiteral("程序 (*.toml)"));
        // An empty path means the dialog was cancelled; the text then stays.
        if (!path.isEmpty()) OpenProgramFile(path);
    });
    connect(save, &QPushButton::clicked, this, [this] { SaveProgram(); });

    auto* cell = new QFormLayout;
    cellId_ = new QComboBox;
    cellId_->setObjectName(QStringLiteral("电池编号"));
    cellId_->setEditable(true);
    // Without this, Enter on a typed id would add a row that lacks the id and capacity roles.
    cellId_->setInsertPolicy(QComboBox::NoInsert);
    cellId_->lineEdit()->setPlaceholderText(QStringLiteral("例如 A12 (新的编号加入档案)"));
    ratedAh_ = Spin(0.001, 10000, 20, 3, " Ah");
    ratedAh_->setObjectName(QStringLiteral("额定容量"));
    cell->addRow(QStringLiteral("电池编号:"), cellId_);
    cell->addRow(QStringLiteral("额定容量:"), ratedAh_);
    layout->addLayout(cell);
    // A cell of the archive is its id; its rated capacity is the archive's.
    connect(cellId_, &QComboBox::activated, this, [this](int index) {
        const QVariant rated = cellId_->itemData(index, kRatedRole);
        // Choosing a row puts its whole text into the edit line, such as "A12    20.000 Ah".
        // StartTest takes that line as the cell's id, so it is cut back to "A12". The signal comes
        // from the operator's choice and not from code, so the refill in ShowCells does not set
        // off this handler.
        cellId_->setEditText(cellId_->itemData(index, kCellIdRole).toString());
        if (rated.isValid()) ratedAh_->setValue(rated.toDouble());
    });
    archiveState_ = TextLabel("档案");
    layout->addWidget(archiveState_);
    layout->addWidget(createTemplates());

    programText_ = new QPlainTextEdit;
    programText_->setObjectName(QStringLiteral("程序"));
    programText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("monospace"));
    // The hint lets Qt pick another fixed-width font where no family of that name is installed.
    mono.setStyleHint(QFont::Monospace);
    programText_->setFont(mono);
    layout->addWidget(programText_, 1);
    fault_ = new QLabel;
    fault_->setObjectName(QStringLiteral("程序错误"));
    fault_->setWordWrap(true);
    layout->addWidget(fault_);
    auto* note = new QLabel(QStringLiteral(
        "控制台每 1.2 s 读一次数 (每块): 程序的最短间隔是 1.2 s, 内阻脉冲的 t2 至少 1.2 s。"));
    note->setWordWrap(true);
    layout->addWidget(note);
    connect(programText_, &QPlainTextEdit::textChanged, this, [this] { CheckText(); });

    auto* buttons = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("开始"));
    stop_ = new QPushButton(QStringLiteral("停止"));
    start_->setObjectName(QStringLiteral("开始"));
    stop_->setObjectName(QStringLiteral("停止"));
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, [this] { StartTest(); });
    connect(stop_, &QPushButton::clicked, this, [this] { StopTest("the window's Stop"); });
    return box;
}

// Box, pages and templateForms_ are all filled from TestTemplates() in the same order, so one
// index serves the three: row 1 of the box shows page 1 and FillInTemplate asks form 1.
QWidget* TestWindow::createTemplates() {
    auto* box = new QGroupBox(QStringLiteral("模板"));
    auto* layout = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    templateBox_ = new QComboBox;
    templateBox_->setObjectName(QStringLiteral("模板"));
    for (const TestTemplate& shape : TestTemplates()) {
        templateBox_->addItem(Q(shape.name));
    }
    auto* fill = new QPushButton(QStringLiteral("生成程序"));
    fill->setObjectName(QStringLiteral("生成程序"));
    row->addWidget(templateBox_);
    row->addWidget(fill);
    row->addStretch();
    layout->addLayout(row);
    templatePages_ = new QStackedWidget;
    for (const TestTemplate& shape : TestTemplates()) {
        // The form gets a function and not a number, so it reads the capacity as it stands when
        // asked. createChoice makes ratedAh_ before it calls this method, and that order has to
        // stay.
        templateForms_.push_back(new TemplateForm(shape, [this] { return ratedAh_->value(); }));
        templatePages_->addWidget(templateForms_.back());
    }
    layout->addWidget(templatePages_);
    // Connected after both are filled; each then stands at its first entry, so they agree from the
    // start.
    connect(templateBox_, &QComboBox::currentIndexChanged, templatePages_,
            &QStackedWidget::setCurrentIndex);
    connect(fill, &QPushButton::clicked, this, [this] { FillInTemplate(); });
    return box;
}

QWidget* TestWindow::createLive() {
    auto* box = new QGroupBox(QStringLiteral("运行"));
    auto* layout = new QVBoxLayout(box);
    steps_ = new QListWidget;
    steps_->setObjectName(QStringLiteral("步骤"));
    layout->addWidget(steps_, 1);
    times_ = new QLabel(QStringLiteral("未开始"));
    times_->setObjectName(QStringLiteral("时间"));
    live_ = new QLabel;
    live_->setObjectName(QStringLiteral("读数"));
    guards_ = new QLabel;
    guards_->setObjectName(QStringLiteral("守护"));
    lastEvent_ = new QLabel;
    lastEvent_->setObjectName(QStringLiteral("最后事件"));
    lastEvent_->setWordWrap(true);
    for (QLabel* label : {times_, live_, guards_, lastEvent_}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    return box;
}

// These widgets stay empty until OnEnded fills them, and StartTest empties them again for the next
// run.
QWidget* TestWindow::createEnd() {
    auto* box = new QGroupBox(QStringLiteral("结果"));
    auto* layout = new QVBoxLayout(box);
    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("结束原因"));
    result_->setWordWrap(true);
    layout->addWidget(result_);
    summary_ = new QPlainTextEdit;
    summary_->setObjectName(QStringLiteral("摘要"));
    summary_->setReadOnly(true);
    summary_->setLineWrapMode(QPlainTextEdit::NoWrap);
    summary_->setMaximumHeight(150);
    layout->addWidget(summary_);
    verdict_ = TextLabel("判定");
    // Fixed to rich text because ShowVerdict writes HTML; any plain text put into it has to be
    // escaped first.
    verdict_->setTextFormat(Qt::RichText);
    layout->addWidget(verdict_);
    files_ = TextLabel("文件");
    layout->addWidget(files_);
    record_ = TextLabel("档案记录");
    layout->addWidget(record_);
    auto* report = new QHBoxLayout;
    openReport_ = new QPushButton(QStringLiteral("打开报告"));
    openReport_->setObjectName(QStringLiteral("打开报告"));
    // ShowRecord enables it once the report's file is found to exist.
    openReport_->setEnabled(false);
    report_ = TextLabel("报告");
    report->addWidget(openReport_);
    report->addWidget(report_, 1);
    layout->addLayout(report);
    connect(openReport_, &QPushButton::clicked, this, [this] { OpenReport(); });
    return box;
}

void TestWindow::FillInTemplate() {
    const std::string text =
        templateForms_.at(static_cast<std::size_t>(templateBox_->currentIndex()))
            ->ProgramText();
    // Set before the text, because setPlainText runs CheckText synchronously and the check is
    // given this name. SaveProgram also proposes it as the file name.
    programName_ = templateBox_->currentText().toStdString() + ".toml";
    programText_->setPlainText(Q(text));
}

// When the file cannot be read, the text, its name and checked_ stay as they were and only the
// fault label changes.
bool TestWindow::OpenProgramFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowFault(ProgramFault{0, "cannot read " + path.toStdString() + ": " +
                                      file.errorString().toStdString()});
        return false;
    }
    programName_ = QFileInfo(path).fileName().toStdString();
    programText_->setPlainText(QString::fromUtf8(file.readAll()));
    return true;
}

void TestWindow::SaveProgram() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存程序"), Q(programName_), QStringLiteral("程序 (*.toml)"));
    if (path.isEmpty()) return;
    // QSaveFile writes beside the target and replaces it only on commit, so a write that fails
    // halfway leaves an existing program file as it was.
    QSaveFile file(path);
    const QByteArray bytes = programText_->toPlainText().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowFault(ProgramFault{0, "cannot write " + path.toStdString() + ": " +
                                      file.errorString().toStdString()});
    }
}

// The one place that sets checked_: it holds a program exactly when the last check of the text
// passed, which is what Start relies on.
void TestWindow::CheckText() {
    auto checked = CheckConsoleProgram(programText_->toPlainText().toStdString(), programName_);
    if (auto* fault = std::get_if<ProgramFault>(&checked)) {
        checked_.reset();
        ShowFault(*fault);
    } else {
        checked_ = std::move(std::get<ctl::Program>(checked));
        ShowFault(std::nullopt);
        // During a run the list and lines_ belong to the program that is running, and MarkStep
        // looks its steps up there. The text can still change then, since read-only stops typing
        // but not a template or a file being loaded.
        if (!Running()) ShowSteps(*checked_);
    }
    ShowButtons();
}

void TestWindow::ShowFault(const std::optional<ProgramFault>& fault) {
    QList<QTextEdit::ExtraSelection> marks;
    if (!fault) {
        fault_->setText(QStringLiteral("程序无误"));
        fault_->setStyleSheet(QStringLiteral("color: #1a7f37"));
        programText_->setExtraSelections(marks);
        return;
    }
    const QString where =
        fault->line > 0 ? QStringLiteral("第 %1 行: ").arg(fault->line) : QString();
    fault_->setText(where + Q(fault->text));
    fault_->setStyleSheet(QStringLiteral("color: #c0392b"));
    if (fault->line > 0) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(programText_->document()->findBlockByNumber(fault->line - 1));
        mark.format.setBackground(QColor(255, 220, 220));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.push_back(mark);
    }
    // An empty list takes away the mark of an earlier fault.
    programText_->setExtraSelections(marks);
}

// Row n of the list is lines_[n], and MarkStep depends on that. A step at depth 2 is indented by 8
// blanks; the three blanks after them keep the place of the running marker, so texts do not shift
// when it appears.
void TestWindow::ShowSteps(const ctl::Program& program) {
    lines_ = StepLines(program);
    steps_->clear();
    for (const StepLine& line : lines_) {
        steps_->addItem(QString(line.depth * 4, QLatin1Char(' ')) + QStringLiteral("   ") +
                        Q(line.text));
    }
}

// Reads the state afresh each time and has to be called after whatever changes it. The connection
// is looked at only at that moment, so StartTest asks for it again.
void TestWindow::ShowButtons() {
    const bool running = Running();
    start_->setEnabled(!running && checked_.has_value() && console_.Connected());
    start_->setToolTip(console_.Connected() ? QString()
                                            : QStringLiteral("请先在主窗口联机"));
    stop_->setEnabled(running);
    programText_->setReadOnly(running);
}

// run_ stays set after a run has ended, until the next start or the window's end, so the pointer
// alone does not tell.
bool TestWindow::Running() const {
    return run_ && run_->Running();
}

bool TestWindow::StartTest() {
    CheckText();
    if (Running() || !checked_ || !console_.Connected()) return false;
    // Trimmed, so that "A12 " typed with a blank is the same cell as "A12".
    const TestCell cell{cellId_->currentText().trimmed().toStdString(), ratedAh_->value()};
    std::unique_ptr<ctl::RunWriter> archive;
    try {
        // Opened before anything of the earlier run is touched: if the archive cannot record the
        // test, nothing starts and the last result stays on show.
        archive = StartTestArchive(archive_, *checked_, cell, console_.Device(), console_.Unit());
    } catch (const ctl::CtlFailure& failure) {
        ShowArchiveState(QStringLiteral("未开始: 档案 %1 无法记录这次测试: ").arg(Q(archive_.shown)) +
                             Q(failure.what()),
                         true);
        return false;
    }
    // Read again because the start may have added a new cell to the archive.
    ShowCells();
    // The earlier run goes before the state it reported into is cleared, so no late signal of it
    // can fill that state again.
    run_.reset();
    outcome_.reset();
    stepStarts_.clear();
    lastLive_.reset();
    // OnSampled compares each reading's step count with this; a count other than 0 makes the first
    // reading begin a step.
    runningCount_ = 0;
    step_ = {};
    ShowSteps(*checked_);
    result_->clear();
    summary_->clear();
    verdict_->clear();
    files_->clear();
    record_->clear();
    report_->clear();
    openReport_->setEnabled(false);
    // Told when StepStarts() is already empty and before the new run exists, so a listener drops
    // the old steps ahead of the first StepBegan.
    emit TestBegan();
    run_ = std::make_unique<TestRun>(console_, *checked_, cell.id, directory_, guardProgram_,
                                     std::move(archive), archive_);
    connect(run_.get(), &TestRun::Sampled, this, &TestWindow::OnSampled);
    connect(run_.get(), &TestRun::EventTold, this, &TestWindow::OnEvent);
    connect(run_.get(), &TestRun::StepEnded, this, &TestWindow::OnStepEnded);
    connect(run_.get(), &TestRun::Ended, this, &TestWindow::OnEnded);
    times_->setText(QStringLiteral("开始中…"));
    ShowButtons();
    return true;
}

void TestWindow::ShowCells() {
    const ArchiveCells found = CellsOfArchive(archive_);
    // Clearing the box empties its edit line, and the first row added becomes the current one and
    // fills it. What the operator typed is therefore kept here and put back after the rows.
    const QString typed = cellId_->currentText();
    cellId_->clear();
    for (const ctl::ArchivedCell& cell : found.cells) {
        cellId_->addItem(QStringLiteral("%1    %2 Ah").arg(Q(cell.id)).arg(cell.ratedAmpHours, 0, 'f', 3));
        cellId_->setItemData(cellId_->count() - 1, Q(cell.id), kCellIdRole);
        cellId_->setItemData(cellId_->count() - 1, cell.ratedAmpHours, kRatedRole);
    }
    cellId_->setEditText(typed);
    if (found.failure) {
        ShowArchiveState(QStringLiteral("档案 %1 无法读取: ").arg(Q(archive_.shown)) + Q(*found.failure),
                         true);
    } else {
        ShowArchiveState(QStringLiteral("测试记录在档案 %1 (%2 个电池)")
                             .arg(Q(archive_.shown))
                             .arg(found.cells.size()),
                         false);
    }
}

void TestWindow::ShowArchiveState(const QString& text, bool failed) {
    archiveState_->setText(text);
    archiveState_->setStyleSheet(failed ? QStringLiteral("color: #c0392b") : QString());
}

void TestWindow::StopTest(const std::string& why) {
    // Blocks the window until the wait is over; without a run there is nothing to stop and only
    // the buttons are refreshed.
    if (run_) run_->StopAndWait(why);
    ShowButtons();
}

void TestWindow::closeEvent(QCloseEvent* event) {
    // The window goes away only after this has returned.
    StopTest("the test window's close");
    event->accept();
}

}  // namespace pelmora

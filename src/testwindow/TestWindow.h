#pragma once

// The window "电池测试": choose a test (a program file, or a template that writes one), name
// the cell, run it through the console's connection and watch it: the steps with the running
// one marked, the live values, the guards, the last event; at its end the reason, the summary
// and the files. Stop, and closing the window, switch the input off first.

#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "archive/ArchiveLocation.h"
#include "programs/ProgramModel.h"
#include "testwindow/ConsoleProgramCheck.h"
#include "testwindow/TestProgress.h"
#include "testwindow/TestRun.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace pelmora {

class Console;
class TemplateForm;

class TestWindow : public QWidget {
    Q_OBJECT
  public:
    // The files of each run go to directory, and the run into the bench's archive;
    // guardProgram is the executable whose off guard a run arms (the console's own).
    TestWindow(Console& console, std::string directory, std::string guardProgram,
               QWidget* parent = nullptr);
    ~TestWindow() override;

    // Shows the file's program and its check; false when it could not be read.
    bool OpenProgramFile(const QString& path);
    // The template chosen, written into the program's text.
    void FillInTemplate();
    // The program as the text stands, when it checks; starts it through the console.
    bool StartTest();
    // Off first; returns once the run has ended (or the wait's time is up).
    void StopTest(const std::string& why);
    bool Running() const;

    // How the last run ended, once it has.
    const std::optional<TestOutcome>& outcome() const { return outcome_; }
    // The run's steps as they began, on the program's time (seconds since its first setting).
    const std::vector<double>& StepStarts() const { return stepStarts_; }

  signals:
    // A run begins: the steps of an earlier one are no longer the chart's.
    void TestBegan();
    // A step began: its first reading arrived then.
    void StepBegan(std::chrono::system_clock::time_point readAt);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* createChoice();
    QWidget* createTemplates();
    QWidget* createLive();
    QWidget* createEnd();
    void CheckText();
    void ShowFault(const std::optional<ProgramFault>& fault);
    void ShowSteps(const ctl::Program& program);
    void OnSampled(const LiveSample& live);
    void OnEvent(const QString& text);
    void OnStepEnded(const ctl::StepRecord& step);
    void OnEnded(const TestOutcome& outcome);
    void ShowValues(const LiveSample& live);
    void MarkStep(int index, int cycle, const std::string& progress);
    void ShowButtons();
    void SaveProgram();
    void ShowCells();
    void ShowArchiveState(const QString& text, bool failed);
    void ShowVerdict(const TestOutcome& outcome);
    void ShowRecord(const TestOutcome& outcome);
    void OpenReport();

    Console& console_;
    const std::string directory_;
    const std::string guardProgram_;
    std::optional<ctl::Program> checked_;
    std::optional<TestOutcome> outcome_;
    std::unique_ptr<TestRun> run_;
    std::vector<StepLine> lines_;
    StepState step_;
    int runningCount_ = 0;
    std::vector<double> stepStarts_;
    std::optional<LiveSample> lastLive_;
    std::string programName_ = "program.toml";
    const ctl::ArchiveLocation archive_;

    QComboBox* templateBox_ = nullptr;
    QStackedWidget* templatePages_ = nullptr;
    std::vector<TemplateForm*> templateForms_;  // one per template, as the box lists them
    QComboBox* cellId_ = nullptr;
    QDoubleSpinBox* ratedAh_ = nullptr;
    QLabel* archiveState_ = nullptr;
    QPlainTextEdit* programText_ = nullptr;
    QLabel* fault_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QListWidget* steps_ = nullptr;
    QLabel* live_ = nullptr;
    QLabel* times_ = nullptr;
    QLabel* guards_ = nullptr;
    QLabel* lastEvent_ = nullptr;
    QLabel* result_ = nullptr;
    QPlainTextEdit* summary_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* files_ = nullptr;
    QLabel* record_ = nullptr;
    QLabel* report_ = nullptr;
    QPushButton* openReport_ = nullptr;
};

}  // namespace pelmora

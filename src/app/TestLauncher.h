#pragma once

// The console's one test window: made when first asked for (from the chart window, or a
// program on the command line), brought to the front after that; its test stops, off first,
// before the console closes its link.

#include <QObject>
#include <QString>
#include <memory>

namespace pelmora {

class ChartLauncher;
class Console;
class MainWindow;
class TestWindow;

class TestLauncher : public QObject {
    Q_OBJECT
  public:
    // charts shows the steps' boundaries of every run.
    TestLauncher(MainWindow& window, Console& console, ChartLauncher& charts);
    ~TestLauncher() override;

    void Open();
    // Opened with the program of the file in it.
    void OpenWith(const QString& programPath);
    // The console is closing: a test still running ends off first, then the window goes.
    void CloseTest();

    TestWindow* window() const { return test_.get(); }

  private:
    MainWindow& window_;
    Console& console_;
    ChartLauncher& charts_;
    std::unique_ptr<TestWindow> test_;
};

}  // namespace pelmora

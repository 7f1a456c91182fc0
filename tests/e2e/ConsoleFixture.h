#pragma once

// The real window and console connected over a real pseudo-terminal to the virtual load.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "LoadTrace.h"
#include "app/MainWindow.h"
#include "control/Console.h"
#include "control/SystemIo.h"
#include "logging/DailyLog.h"
#include "text/GbkText.h"

namespace pelmora::e2e {

class ConsoleFixture : public ::testing::Test {
  public:
    // The decimal field texts of a reply as the assembler would hand them on.
    static std::vector<GbkText> FieldsOf(const std::vector<std::uint8_t>& bytes);

  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the virtual load as port 3 with its trace, deterministic unless args say otherwise.
    // The load dies with the test, however the test ends.
    void StartLoad(const QStringList& args = {});
    // Another virtual load, as port com, without a trace; it too dies with the test.
    void StartLoadAt(QProcess& process, int com, const QStringList& args);
    void StopLoad();
    // The command a click gives has been sent and judged when this returns.
    void Click(QWidget* widget);
    // The console behind the window.
    virtual Console* TheConsole() { return console.get(); }
    // Fatal when the port does not open: call it inside ASSERT_NO_FATAL_FAILURE.
    void Connect();
    // The load started with loadArgs, connected, and its set value shown as shown. Fatal
    // otherwise: call it inside ASSERT_NO_FATAL_FAILURE.
    void ConnectAndRead(const QStringList& loadArgs, const QString& shown);
    bool IsConnected() const;
    // Runs the event loop until cond holds or timeoutMs passes.
    bool WaitFor(const std::function<bool()>& cond, int timeoutMs);
    std::vector<TraceFrame> Trace() const;
    QString PortsDir() const;

    QTemporaryDir home;
    QString tracePath;
    QProcess load;
    std::unique_ptr<DailyLog> log;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SystemIo> io;  // outlives the console, which calls into it to its end
    std::unique_ptr<Console> console;
};

}  // namespace pelmora::e2e

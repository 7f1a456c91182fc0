#pragma once

// pelmora-ctl against the virtual load on a real pseudo-terminal, each test in a home of its
// own: the load is linked as COM4 there, traced, without noise.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoadTrace.h"

namespace pelmora::ctl::test {

using loadsim::test::ChildProcess;
using loadsim::test::LoadProcess;
using loadsim::test::TempDir;
using std::chrono::milliseconds;

struct CtlRun {
    std::optional<int> status;  // nullopt: still running at the deadline, then killed
    std::string out;
    std::string err;
};

class CtlFixture : public ::testing::Test {
  protected:
    static constexpr int kPort = 4;

    // Call through ASSERT_NO_FATAL_FAILURE.
    void StartLoad(const std::vector<std::string>& args = {});
    // Ends the load as a user would, so that it takes its COM4 link with it.
    void StopLoad();
    // pelmora-ctl with the words, then --port 4.
    CtlRun Ctl(std::vector<std::string> words, milliseconds timeout = milliseconds(10000));
    // Started, for the test to wait on or signal; on device instead of --port 4 when given.
    std::unique_ptr<ChildProcess> StartCtl(std::vector<std::string> words,
                                           const std::string& device = "");

    // The words that start a program as the user the test runs it as; empty: the test's own.
    std::vector<std::string> runAs;

    // While a watch holds the port, a second pelmora-ctl with the words is refused with the
    // watch's PID; then Ctrl-C ends the watch with status 0.
    void ExpectRefusedWhileAWatchRuns(const std::vector<std::string>& words);

    std::vector<e2e::TraceFrame> Requests() const;
    // "on" or "off", as read --json tells it now.
    std::string InputState();
    std::string Path(const std::string& name) const { return (home.path() / name).string(); }
    const std::string& device() const { return load->device(); }

    TempDir home;
    std::unique_ptr<LoadProcess> load;
};

using CsvRows = std::vector<std::vector<std::string>>;

// The rows as Python's csv module reads them: a reader that knows RFC 4180 and is not ours.
CsvRows StandardCsvRows(const std::string& csvPath);

// The lines of a program's output, without their line ends (CSV's CR LF included).
std::vector<std::string> Lines(const std::string& text);

// The Write Single Register request as it goes on the wire.
std::vector<std::uint8_t> WriteRequest(std::uint8_t reg, std::uint16_t value,
                                       std::uint8_t unit = 1);
// Read Holding Registers, first and count.
std::vector<std::uint8_t> ReadHoldingRequest(std::uint8_t first, std::uint8_t count,
                                             std::uint8_t unit = 1);

}  // namespace pelmora::ctl::test

/*
 * Runs the virtual load and pelmora-ctl as child processes and gives tests their exit status,
 * output and the requests the load traced. StartLoad has to come before anything that needs the
 * port, since both sides meet at the COM number in kPort. Ctl runs a command to its end on top of
 * StartCtl, which tests use directly when a process must stay alive. The trace, the configuration
 * and the data directories all lie in the fixture's temporary home. The free functions build
 * expected Modbus frames and take program output apart.
 */
#include "CtlFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>

#include "protocol/Crc.h"

namespace pelmora::ctl::test {

void CtlFixture::StartLoad(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--com",   std::to_string(kPort), "--noise", "0", "--seed", "7",
                                 "--trace", Path("trace.log")};
    all.insert(all.end(), args.begin(), args.end());
    load = std::make_unique<LoadProcess>(home, all);
    // A fatal failure returns from this function only, so the calling test has to check for it or
    // it would run on without a load.
    ASSERT_TRUE(load->started()) << load->process().err();
}

void CtlFixture::StopLoad() {
    // Makes a call without a load, or a second call, do nothing.
    if (!load) return;
    load->process().signal(SIGTERM);
    load->process().waitExit(milliseconds(5000));
    load.reset();
}

std::unique_ptr<ChildProcess> CtlFixture::StartCtl(std::vector<std::string> words,
                                                   const std::string& device) {
    // The program goes in front first and runAs in front of that, giving runAs, program, words,
    // then the port or device.
    words.insert(words.begin(), PELMORA_CTL);
    words.insert(words.begin(), runAs.begin(), runAs.end());
    if (device.empty()) {
        words.insert(words.end(), {"--port", std::to_string(kPort)});
    } else {
        words.insert(words.end(), {"--device", device});
    }
    // Keeps the user's own configuration and data out of the test.
    return std::make_unique<ChildProcess>(
        words, loadsim::test::EnvChanges{{"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                         {"XDG_DATA_HOME", (home.path() / "data").string()}});
}

CtlRun CtlFixture::Ctl(std::vector<std::string> words, milliseconds timeout) {
    const auto child = StartCtl(std::move(words));
    CtlRun run;
    // Output is collected only after the wait, when the program has ended or its time is up.
    run.status = child->waitExit(timeout);
    run.out = child->out();
    run.err = child->err();
    return run;
}

void CtlFixture::ExpectRefusedWhileAWatchRuns(const std::vector<std::string>& words) {
    const auto watch = StartCtl({"watch", "--interval", "0.2"});
    // The first row shows that the watch has the port; a second program started earlier could win
    // it.
    if (!watch->line(milliseconds(5000))) {
        ADD_FAILURE() << "the watch gave no row: " << watch->err();
        return;
    }
    const CtlRun second = Ctl(words);
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find("held by another program (PID " + std::to_string(watch->id())),
              std::string::npos)
        << second.err;
    watch->signal(SIGINT);
    EXPECT_EQ(watch->waitExit(milliseconds(5000)), 0) << "Ctrl-C is the end of a watch";
}

std::vector<e2e::TraceFrame> CtlFixture::Requests() const {
    // Read afresh from the file at each call, and holds the requests since the load started, not
    // since the last call.
    return e2e::Requests(e2e::ReadTrace(QString::fromStdString(Path("trace.log"))));
}

std::string CtlFixture::InputState() {
    const CtlRun read = Ctl({"read", "--json"});
    EXPECT_EQ(read.status, 0) << read.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(read.out))
        .object()["input"]
        .toString()
        .toStdString();
}

// The path is passed as an argument, so no character in it can alter the script. With strict=True
// malformed CSV raises an error, which shows as a non-zero exit.
CsvRows StandardCsvRows(const std::string& csvPath) {
    ChildProcess python({"/usr/bin/python3", "-c",
                         "import csv, json, sys\n"
                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                         "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                         csvPath},
                        {});
    EXPECT_EQ(python.waitExit(milliseconds(10000)), 0) << python.err();
    CsvRows rows;
    for (const auto& row :
         QJsonDocument::fromJson(QByteArray::fromStdString(python.out())).array()) {
        std::vector<std::string> fields;
        for (const auto& field : row.toArray()) fields.push_back(field.toString().toStdString());
        rows.push_back(fields);
    }
    return rows;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last line feed is not returned: "a\r\nb\nc" gives "a" and "b".
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
        if (lines.back().ends_with('\r')) lines.back().pop_back();
    }
    return lines;
}

// High byte first: 32810 is 0x802A, so register 8 of unit 1 gives 01 06 00 08 80 2A and the CRC.
std::vector<std::uint8_t> WriteRequest(std::uint8_t reg, std::uint16_t value, std::uint8_t unit) {
    return WithCrc({unit, 0x06, 0x00, reg, static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)});
}

std::vector<std::uint8_t> ReadHoldingRequest(std::uint8_t first, std::uint8_t count,
                                             std::uint8_t unit) {
    return WithCrc({unit, 0x03, 0x00, first, 0x00, count});
}

}  // namespace pelmora::ctl::test

/*
 * Runs serve as a child process on a port the system picks, learns that port from the first line
 * serve prints, and finds register writes by going through the requests in the load's trace.
 */
#include "ServeFixture.h"

#include <csignal>

namespace pelmora::ctl::test {

void ServeFixture::StartServe(std::vector<std::string> extra) {
    std::vector<std::string> words{"serve", "--listen", "127.0.0.1:0"};
    words.insert(words.end(), extra.begin(), extra.end());
    serve = StartCtl(words);
    const auto line = serve->line(milliseconds(5000));
    ASSERT_TRUE(line) << serve->err();
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_TRUE(line->starts_with(prefix)) << *line;
    port = static_cast<std::uint16_t>(std::stoi(line->substr(prefix.size())));
}

std::optional<int> ServeFixture::StopServe() {
    serve->signal(SIGTERM);
    return serve->waitExit(milliseconds(15000));
}

std::optional<std::uint16_t> ServeFixture::LastWritten(std::uint8_t reg) const {
    std::optional<std::uint16_t> value;
    for (const auto& frame : Requests()) {
        const auto& b = frame.bytes;
        // An eight-byte frame with function 0x06 writes one register, high byte first: 0x00 0xFA
        // gives 250. Later matches replace earlier ones.
        if (b.size() == 8 && b[1] == 0x06 && b[3] == reg) value = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
    }
    return value;
}

}  // namespace pelmora::ctl::test

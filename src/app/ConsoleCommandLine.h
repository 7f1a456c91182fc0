#pragma once

// The console's command line: --help and --version, and a test program to open the test
// window with.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelmora {

enum class ConsoleRequest { Run, Help, Version, Unknown };

struct ConsoleCommandLine {
    ConsoleRequest request = ConsoleRequest::Run;
    // The first argument that is not ours, for Unknown.
    std::string unknown;
    // --test PROGRAM.toml
    std::optional<std::string> testProgram;
};

// --help and --version win wherever they stand, so that they answer even beside the toolkit's
// own options, which are only known once the toolkit has taken them out.
ConsoleCommandLine ReadConsoleCommandLine(std::span<const std::string_view> args);

extern const char* const kConsoleUsage;

}  // namespace pelmora

/*
 * Sorts the arguments in one pass into a single request for the caller to act on. Help returns at
 * once, while the version flag, the first unknown argument and the program path are only noted;
 * the order of the checks after the loop ranks them.
 */
#include "app/ConsoleCommandLine.h"

#include <optional>

namespace pelmora {

const char* const kConsoleUsage =
    "usage: pelmora-console [--help | --version | --test PROGRAM.toml]\n"
    "Operates the electronic load in a window: pick the port number, click 联机.\n"
    "  --help                show this and exit\n"
    "  --version             show the version and exit\n"
    "  --test PROGRAM.toml   open the battery test window (电池测试) with this program\n"
    "Port n is the link ~/.config/pelmora/ports/COM<n> if it exists, else /dev/ttyUSB<n-1>;\n"
    "the daily log goes to ~/.local/share/pelmora/ when the program's directory is not\n"
    "writable. More in pelmora-console(1).\n";

ConsoleCommandLine ReadConsoleCommandLine(std::span<const std::string_view> args) {
    bool version = false;
    std::optional<std::string_view> unknown;
    std::optional<std::string> program;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") return {ConsoleRequest::Help, {}, {}};
        if (arg == "--version") {
            version = true;
        } else if (arg == "--test" && i + 1 < args.size() && !program) {
            // The path is consumed together with its option, so the loop does not examine it
            // again. A --test with nothing after it, or a second one, falls through to the unknown
            // arguments.
            program = std::string(args[++i]);
        } else if (!unknown) {
            unknown = arg;
        }
    }
    if (version) return {ConsoleRequest::Version, {}, {}};
    if (unknown) return {ConsoleRequest::Unknown, std::string(*unknown), {}};
    return {ConsoleRequest::Run, {}, program};
}

}  // namespace pelmora

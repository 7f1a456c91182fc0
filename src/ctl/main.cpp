// pelmora-ctl: the load from the command line and from scripts.

#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "Version.h"
#include "ctl/CommandLine.h"
#include "master/ExitStatus.h"
#include "ctl/Help.h"
#include "link/StandardDescriptors.h"
#include "programs/OffGuard.h"
#include "records/RowSink.h"

namespace {

using namespace pelmora::ctl;

int Run(const std::vector<std::string_view>& args, const pelmora::ClosedAtStart& closed) {
    const Invocation invocation = ParseCommandLine(args);
    // Every command reports on stdout; one that cannot is refused before it acts.
    if (closed.stdoutClosed) throw CtlFailure(ExitStatus::OutputFailed, kStdoutClosed);
    switch (invocation.request) {
        case Request::Version:
            std::printf("pelmora-ctl %s\n", pelmora::kVersion);
            return 0;
        case Request::Help:
            std::fputs(
                (invocation.command != nullptr ? CommandHelp(*invocation.command) : ProgramHelp())
                    .c_str(),
                stdout);
            return 0;
        case Request::Run:
            break;
    }
    invocation.command->run(invocation.args);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const pelmora::ClosedAtStart closed = pelmora::OpenClosedStandardDescriptors();
    // A reader that went away is an output failure, told as such, not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string_view(argv[1]) == kOffGuardMode) {
        return RunOffGuard(argc - 2, argv + 2);
    }
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        return Run(args, closed);
    } catch (const CtlFailure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "pelmora-ctl: %s\n", failure.what());
        return static_cast<int>(failure.status);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmora-ctl: %s\n", e.what());
        return static_cast<int>(ExitStatus::OutputFailed);
    }
}

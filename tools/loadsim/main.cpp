// pelmora-loadsim: a simulated electronic load on a virtual serial port.
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "Version.h"
#include "link/StandardDescriptors.h"
#include "loadsim/Options.h"
#include "loadsim/SignalInbox.h"
#include "loadsim/Simulator.h"

using namespace pelmora::loadsim;

int main(int argc, char** argv) {
    pelmora::OpenClosedStandardDescriptors();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        // Caught before the link exists, so no signal can leave it behind.
        SignalInbox signals;
        const Options options = ParseOptions(args);
        if (options.help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (options.version) {
            std::printf("pelmora-loadsim %s\n", pelmora::kVersion);
            return 0;
        }
        Simulator simulator(options);
        return simulator.run(signals);
    } catch (const OptionError& e) {
        std::fprintf(stderr, "pelmora-loadsim: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmora-loadsim: %s\n", e.what());
        return 1;
    }
}

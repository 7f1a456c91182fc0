// The console's open of a serial device, alone, for tests that run it as another user: opens
// DEVICE as the console's link does and says "open" or why not (exit 3); with "hold" it keeps
// the device until SIGTERM, then closes it as the console's disconnect does.
#include <csignal>
#include <cstdio>
#include <string>

#include "link/SerialLine.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: ctl_link_open_probe DEVICE [hold]\n", stderr);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    auto opened = pelmora::OpenSerialLine(argv[1], 9600);
    if (auto* failure = std::get_if<pelmora::OpenFailure>(&opened)) {
        std::printf("%s\n", pelmora::DescribeOpenFailure(*failure).c_str());
        return 3;
    }
    std::printf("open\n");
    std::fflush(stdout);
    if (argc > 2 && std::string(argv[2]) == "hold") {
        int signal = 0;
        sigwait(&stop, &signal);
    }
    pelmora::CloseSerialLine(std::get<int>(opened));
    return 0;
}

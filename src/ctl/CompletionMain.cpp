// Writes pelmora-ctl's shell completion for one shell, at build time, for the install.
#include <cstdio>
#include <string>
#include <string_view>

#include "ctl/Completion.h"

// Writes the completion script for the one shell named in argv to stdout, exiting with 2 for a
// wrong call and 1 for a failed write; the flush is tested too, since a full disk may show only
// there.
int main(int argc, char** argv) {
    const std::string_view shell = argc == 2 ? argv[1] : "";
    if (shell != "bash" && shell != "zsh") {
        std::fputs("usage: pelmora-ctl-completion bash|zsh\n", stderr);
        return 2;
    }
    const std::string script =
        shell == "bash" ? pelmora::ctl::BashCompletion() : pelmora::ctl::ZshCompletion();
    if (std::fwrite(script.data(), 1, script.size(), stdout) != script.size() ||
        std::fflush(stdout) != 0) {
        std::fputs("pelmora-ctl-completion: cannot write the script\n", stderr);
        return 1;
    }
    return 0;
}

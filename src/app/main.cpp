#include <QApplication>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Version.h"
#include "app/ConsoleCommandLine.h"
#include "app/ConsoleProgram.h"
#include "app/QtTranslations.h"
#include "link/StandardDescriptors.h"
#include "programs/OffGuard.h"

using namespace pelmora;

namespace {

ConsoleCommandLine Read(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return ReadConsoleCommandLine(args);
}

// The exit status when the command line is answered without the window.
std::optional<int> Answer(const ConsoleCommandLine& line) {
    switch (line.request) {
        case ConsoleRequest::Help:
            std::fputs(kConsoleUsage, stdout);
            return 0;
        case ConsoleRequest::Version:
            std::printf("pelmora-console %s\n", kVersion);
            return 0;
        case ConsoleRequest::Unknown:
            std::fprintf(stderr, "pelmora-console: unknown option '%s' (see --help)\n",
                         line.unknown.c_str());
            return 2;
        case ConsoleRequest::Run:
            break;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardDescriptors();
    // A test's off guard is this program started again, before anything of the window.
    if (argc > 1 && std::string_view(argv[1]) == ctl::kOffGuardMode) {
        return ctl::RunOffGuard(argc - 2, argv + 2);
    }
    // --help and --version are answered before the toolkit starts, so they need no display.
    if (const ConsoleCommandLine line = Read(argc, argv); line.request != ConsoleRequest::Unknown) {
        if (const auto status = Answer(line)) return *status;
    }
    QApplication app(argc, argv);
    // The toolkit has taken its own options out: whatever is left is a mistake.
    const ConsoleCommandLine line = Read(argc, argv);
    if (const auto status = Answer(line)) return *status;
    const std::unique_ptr<QTranslator> qtTexts = QtTranslationsFor(QLocale::system());
    if (qtTexts) QApplication::installTranslator(qtTexts.get());
    ConsoleProgram program;
    program.Show();
    if (line.testProgram) program.tests.OpenWith(QString::fromStdString(*line.testProgram));
    return app.exec();
}

/*
 * Builds one QCoreApplication on the first call; argc and argv are static because it keeps
 * referring to them.
 */
#include "CoreApp.h"

#include <QCoreApplication>

namespace pelmora::test {

void EnsureCoreApplication() {
    static int argc = 1;
    static char name[] = "pelmora_link_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    (void)app;
}

}  // namespace pelmora::test

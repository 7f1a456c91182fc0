/*
 * Runs the load simulator as a child process whose port link and trace lie under one home
 * directory. StartVirtualLoad makes that directory, then start() launches the child and waits for
 * the link; the destructor stops it.
 */
#include "VirtualLoad.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

#include "ChildProcess.h"

namespace pelmora::bench {

VirtualLoad::VirtualLoad(const QString& program, const QString& home)
    : program_(program), home_(home) {}

VirtualLoad::~VirtualLoad() {
    stop();
}

bool VirtualLoad::start() {
    // A battery with 10 A drawn and the meters' noise on: the readouts change as on a bench.
    const QStringList args{QStringLiteral("--com"),   QStringLiteral("3"),
                           QStringLiteral("--input"), QStringLiteral("on"),
                           QStringLiteral("--set"),   QStringLiteral("4=1000"),
                           QStringLiteral("--seed"),  QStringLiteral("1"),
                           QStringLiteral("--trace"), tracePath()};
    if (!StartChild(process_, program_, args, EnvironmentWithHome(home_))) return false;
    const QDeadlineTimer deadline(5000);
    // A running process is not yet a usable port, so the link is the sign of readiness. It is
    // looked for every 10 ms for up to 5 s, and the wait ends early if the child has exited.
    while (!QFileInfo::exists(portLink())) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return false;
        QThread::msleep(10);
    }
    return true;
}

void VirtualLoad::stop() {
    StopChild(process_);
}

// COM3 must match the "--com 3" that start() passes, or the wait there would run out.
QString VirtualLoad::portLink() const {
    return home_ + QStringLiteral("/config/pelmora/ports/COM3");
}

QString VirtualLoad::tracePath() const {
    return home_ + QStringLiteral("/trace.log");
}

std::unique_ptr<VirtualLoad> StartVirtualLoad(const QString& home) {
    QDir().mkpath(home);
    auto load = std::make_unique<VirtualLoad>(QStringLiteral(PELMORA_LOADSIM), home);
    // On failure the unique_ptr destroys the load on return, which also stops a child that runs
    // but never made its link.
    if (!load->start()) {
        std::fprintf(stderr, "the virtual load under %s did not start\n", qPrintable(home));
        return nullptr;
    }
    return load;
}

}  // namespace pelmora::bench

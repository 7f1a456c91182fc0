/*
 * Waiting is done by polling while events are still handled: RunFor is a WaitFor whose condition
 * never holds, and StartLoad ends in one that watches for the load's link.
 */
#include "PictureSteps.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>
#include <csignal>
#include <cstdio>

namespace pelmora::pictures {

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void RunFor(int ms) {
    WaitFor([] { return false; }, ms);
}

bool Save(QWidget& window, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "pelmora-pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool StartLoad(QProcess& load, const QString& program, const QStringList& args,
               const QString& configHome) {
    const pid_t parent = ::getpid();
    load.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal misses a parent that died before prctl ran; the changed parent id
        // reveals that.
        if (::getppid() != parent) ::_exit(1);
    });
    load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    load.start(program, QStringList{"--com", "3"} + args);
    const QString link = configHome + "/pelmora/ports/COM3";
    // Each wait has its own 5 seconds, so failure can take about 10.
    return load.waitForStarted(5000) && WaitFor([&] { return QFileInfo(link).exists(); }, 5000);
}

}  // namespace pelmora::pictures

/*
 * Starts the bench's child processes, waits for them within a limit and ends those that overrun.
 * StartChild comes first, with an environment such as EnvironmentWithHome makes; FinishChild then
 * waits, and passes an overrunning child to StopChild. Failures are written to stderr and returned
 * as false.
 */
#include "ChildProcess.h"

#include <sys/prctl.h>

#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>

namespace pelmora::bench {

bool StartChild(QProcess& process, const QString& program, const QStringList& args,
                const QProcessEnvironment& env) {
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Runs in the child between fork and exec, so it has to be set before start(). The signal
    // follows the death of the thread that started the child, not just of the process.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return false;
    }
    return true;
}

bool FinishChild(QProcess& process, int timeoutMs) {
    if (!process.waitForFinished(timeoutMs)) {
        std::fprintf(stderr, "%s overran its time and was stopped\n",
                     qPrintable(process.program()));
        StopChild(process);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) std::fprintf(stderr, "%s", process.readAllStandardError().constData());
    return ok;
}

void StopChild(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QProcessEnvironment EnvironmentWithHome(const QString& home) {
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starts from the driver's own environment, so DISPLAY still reaches the harnesses.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    return env;
}

}  // namespace pelmora::bench

#pragma once

// The driver's child processes: each one is ended when the driver ends, however it ends, and
// never outlives its time limit.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pelmora::bench {

// Starts program so that the kernel ends it should the driver die first.
bool StartChild(QProcess& process, const QString& program, const QStringList& args,
                const QProcessEnvironment& env);

// Waits until the child has ended; one that overruns timeoutMs is killed. True when it ended
// by itself with exit status 0; otherwise what it wrote on stderr is shown.
bool FinishChild(QProcess& process, int timeoutMs);

// Asks the child to end (SIGTERM), then kills it if it does not.
void StopChild(QProcess& process);

// The environment of a child that keeps its settings, data and runtime files under home.
QProcessEnvironment EnvironmentWithHome(const QString& home);

}  // namespace pelmora::bench

#pragma once

// What making a picture takes: letting the program run, waiting for a state, saving a window.

#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>

class QProcess;
class QWidget;

namespace pelmora::pictures {

// Runs the event loop until cond holds or timeoutMs passes.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs);
// Runs the event loop for ms.
void RunFor(int ms);
// Writes a picture of window as name in dir and prints the path; says so when it cannot.
bool Save(QWidget& window, const QDir& dir, const QString& name);
// The virtual load (program, with args) as port 3 of the ports directory in configHome,
// dying with this program; true once its link is there.
bool StartLoad(QProcess& load, const QString& program, const QStringList& args,
               const QString& configHome);

}  // namespace pelmora::pictures

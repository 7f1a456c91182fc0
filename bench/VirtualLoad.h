#pragma once

// One virtual load as port 3 under its own settings home, tracing its traffic; stopped when
// this object goes.

#include <QProcess>
#include <QString>
#include <memory>

namespace pelmora::bench {

class VirtualLoad {
  public:
    VirtualLoad(const QString& program, const QString& home);
    ~VirtualLoad();
    VirtualLoad(const VirtualLoad&) = delete;
    VirtualLoad& operator=(const VirtualLoad&) = delete;

    // Starts the load and waits until its COM3 link is there.
    bool start();
    // Ends the load; its trace is complete afterwards.
    void stop();

    QString home() const { return home_; }
    QString portLink() const;
    QString tracePath() const;

  private:
    const QString program_;
    const QString home_;
    QProcess process_;
};

// A started virtual load of the project's build under home, made if missing; null, with the
// reason on stderr, when it did not start.
std::unique_ptr<VirtualLoad> StartVirtualLoad(const QString& home);

}  // namespace pelmora::bench

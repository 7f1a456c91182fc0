#pragma once

// A measured polling run inside a Qt program: samples the process's usage at the moments of
// the plan, collects the decoded replies, and ends the event loop with the report written
// once the run is complete (status 1 when it cannot be, by the deadline).

#include <QObject>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PollRun.h"

namespace pelmora::bench {

class QtPollRun : public QObject {
  public:
    using Extras = std::function<std::vector<std::pair<std::string, double>>()>;

    // Counts from now, the moment of the connect; extras are added to the report at the end.
    QtPollRun(const PollRunOptions& options, Extras extras);

    // A reply of this function (3 settings, 4 measurements) has just been decoded into the
    // window.
    void Decoded(int function);
    bool Started() const { return report_.windowStart.atMs > 0; }
    bool InWindow() const { return Started() && report_.windowEnd.atMs == 0; }

  private:
    void after(double ms, std::function<void()> action);
    void finishIfComplete();

    const PollRunOptions options_;
    const PollRunPlan plan_;
    const Extras extras_;
    PollRunReport report_;
    double windowReplies_ = 0;
    bool finished_ = false;
};

}  // namespace pelmora::bench

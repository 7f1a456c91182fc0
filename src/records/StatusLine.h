#pragma once

// stderr for a run that lasts: notes on lines of their own and, on a terminal, one live line
// below them that is rewritten in place.

#include <string>

namespace pelmora::ctl {

class StatusLine {
  public:
    explicit StatusLine(bool live);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void Show(const std::string& text);
    // "pelmora-ctl: text" on a line of its own, above the live line.
    void Note(const std::string& text);
    void Clear();

  private:
    bool isLive;
    std::string shown;
};

bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace pelmora::ctl

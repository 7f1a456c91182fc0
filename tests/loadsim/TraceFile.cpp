/*
 * Reads the trace afresh on each call, as whole lines or as its notes; a file that cannot be
 * opened gives an empty list.
 */
#include "TraceFile.h"

#include <fstream>
#include <sstream>

namespace pelmora::loadsim::test {

std::vector<std::string> TraceLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<TraceNote> TraceNotes(const std::filesystem::path& path) {
    std::vector<TraceNote> notes;
    for (const std::string& line : TraceLines(path)) {
        std::istringstream words(line);
        TraceNote note{};
        std::string kind;
        words >> note.ms >> kind;
        if (kind != "note") continue;
        // std::ws drops the blanks first: "12.5 note load on" gives ms 12.5 and what "load on".
        std::getline(words >> std::ws, note.what);
        notes.push_back(note);
    }
    return notes;
}

}  // namespace pelmora::loadsim::test

#pragma once

// The look of a value field, named by how far what it shows can be trusted. The field carries
// the name as a dynamic property; the window's style sheet gives each name its colour.

namespace pelmora {

enum class ReadingLook {
    Live,    // blue: what the load last said
    Stale,   // grey: the load has fallen silent since
    Failed,  // red: a command to it was not confirmed, or not sent
};

inline constexpr char kReadingLookProperty[] = "readingLook";

constexpr const char* ReadingLookName(ReadingLook look) {
    switch (look) {
        case ReadingLook::Live:
            return "live";
        case ReadingLook::Stale:
            return "stale";
        case ReadingLook::Failed:
            return "failed";
    }
    return "live";
}

}  // namespace pelmora

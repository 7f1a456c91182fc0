#pragma once

// The look of a value field: the age of what it shows, or a command about it in doubt. The
// field carries the name as a dynamic property; the window's style sheet gives each name its
// colour.

#include "protocol/ReadingAge.h"

namespace pelmora {

enum class FieldLook {
    Live,    // blue: what the load last said, recently
    Ageing,  // amber: the reading is getting old
    Stale,   // grey: old, or not read on this link
    Failed,  // red: a command about it was not confirmed, or not sent
};

inline constexpr char kFieldLookProperty[] = "fieldLook";

constexpr FieldLook FieldLookOfAge(ReadingLook age) {
    switch (age) {
        case ReadingLook::Live:
            return FieldLook::Live;
        case ReadingLook::Ageing:
            return FieldLook::Ageing;
        case ReadingLook::Stale:
            break;
    }
    return FieldLook::Stale;
}

constexpr const char* FieldLookName(FieldLook look) {
    switch (look) {
        case FieldLook::Live:
            return "live";
        case FieldLook::Ageing:
            return "ageing";
        case FieldLook::Stale:
            return "stale";
        case FieldLook::Failed:
            return "failed";
    }
    return "stale";
}

}  // namespace pelmora

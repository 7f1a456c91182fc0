#pragma once

// A file replaced whole or not at all: the bytes go to a temporary file beside it, are
// flushed to the disk, and only then renamed over the old one. On any failure the old file
// is untouched and no temporary is left behind.

#include <optional>
#include <string>
#include <string_view>

namespace pelmora::ctl {

// Nothing when the file now holds the bytes; else one line saying which file and why.
[[nodiscard]] std::optional<std::string> ReplaceWholeFile(const std::string& path,
                                                          std::string_view bytes);

// The same, thrown as CtlFailure(OutputFailed).
void WriteWholeFile(const std::string& path, std::string_view bytes);

// A file that one of these would be refused for, found before anything else is done: the
// directory cannot take a new file, or the name is a directory.
[[nodiscard]] std::optional<std::string> CannotReplace(const std::string& path);

}  // namespace pelmora::ctl

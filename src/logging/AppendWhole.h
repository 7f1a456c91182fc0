#pragma once

// Appending to a file under an exclusive advisory lock, all of the bytes or none of them.

#include <QString>
#include <optional>

#include "logging/LogFailure.h"
#include "text/GbkText.h"

namespace pelmora {

// Appends record, preceded by header while the file is still empty (the file is created when
// missing). Nothing is written when the file cannot be opened, a symbolic link stands at the
// path, another holder has it locked, or the write falls short (the file is cut back to its
// old end). Readers are never kept out. Returns nothing when the record was written, else why
// it was not.
[[nodiscard]] std::optional<LogFailure> AppendWhole(const QString& path, const GbkText& header,
                                                    const GbkText& record);

}  // namespace pelmora

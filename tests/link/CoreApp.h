#pragma once

namespace pelmora::test {

// The one QCoreApplication of a test process, made on first use.
void EnsureCoreApplication();

}  // namespace pelmora::test

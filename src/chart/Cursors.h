#pragma once

// The two cursors of the chart: a click places A, a second click B, a later click moves the
// nearer of the two; either can be dragged; both go at once. Pure: times in, times out.

#include <array>
#include <cstdint>
#include <optional>

namespace pelmora {

class Cursors {
  public:
    void Click(std::int64_t timeMs);
    void Move(std::size_t which, std::int64_t timeMs);
    void Clear() { at_ = {}; }

    std::optional<std::int64_t> a() const { return at_[0]; }
    std::optional<std::int64_t> b() const { return at_[1]; }
    bool any() const { return at_[0].has_value(); }
    bool both() const { return at_[1].has_value(); }

  private:
    std::array<std::optional<std::int64_t>, 2> at_{};
};

}  // namespace pelmora

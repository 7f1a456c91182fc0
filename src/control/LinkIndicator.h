#pragma once

#include <cstdint>

class QWidget;

namespace pelmora {

// The connection indicator 外形框1: a circle filled with exactly the colour last written
// (red in the lowest byte, as the link state colours are given).
class LinkIndicator {
  public:
    virtual ~LinkIndicator() = default;
    virtual void setFillColour(std::uint32_t colour) = 0;
    virtual std::uint32_t fillColour() const = 0;
    // The widget that draws it, for what belongs to every widget (its tooltip).
    virtual QWidget* widget() = 0;
};

inline constexpr std::uint32_t kColourConnected = 65280;       // green
inline constexpr std::uint32_t kColourOpenFailed = 255;        // red
inline constexpr std::uint32_t kColourDisconnected = 8421504;  // grey
inline constexpr std::uint32_t kColourLoadSilent = 42495;      // amber: connected, load silent

}  // namespace pelmora

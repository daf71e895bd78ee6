// Small helpers shared by the widget sources.
#pragma once

#include <cstdint>

#include "launcher/ui/draw.h"

namespace kvl::ui::detail {

inline constexpr float kPi = 3.14159265358979323846f;

inline Rgba WithAlpha(Rgba c, int a) {
  c.a = static_cast<uint8_t>(a);
  return c;
}

}  // namespace kvl::ui::detail

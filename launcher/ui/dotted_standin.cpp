/*
 * Joins three signed numbers with full stops, so minus signs are kept.
 */
#include "launcher/ui/dotted_standin.h"

namespace kvl::ui::update {

std::string Dotted(int32_t a, int32_t b, int32_t c) {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

}  // namespace kvl::ui::update

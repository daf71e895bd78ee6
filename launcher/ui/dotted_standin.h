// Stand-in until the updater and application identity bring their version formatting.
#pragma once

#include <cstdint>
#include <string>

namespace kvl::ui::update {

// The three numbers in decimal joined by full stops: 3, 4 and 2 give "3.4.2".
std::string Dotted(int32_t a, int32_t b, int32_t c);

}  // namespace kvl::ui::update

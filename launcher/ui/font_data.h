// The launcher's four TrueType fonts, compiled into the program from the fonts folder.
#pragma once

#include <cstdint>

namespace kvl::ui::fontdata {

extern const unsigned char kFredokaBold[];
extern const uint64_t kFredokaBoldSize;
extern const unsigned char kFredokaSemiBold[];
extern const uint64_t kFredokaSemiBoldSize;
extern const unsigned char kNunitoRegular[];
extern const uint64_t kNunitoRegularSize;
extern const unsigned char kNunitoBold[];
extern const uint64_t kNunitoBoldSize;

}  // namespace kvl::ui::fontdata

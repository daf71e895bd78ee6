// A bonus CD's "RideConfig.txt": whatever the text, the reading ends, and every pair it gives has a
// one-line file name and a game folder key with '/' alone between its parts (no empty part, no
// '\' or ':'), the form the overlay's plain-name checks then judge.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/saffron_rides.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const kvl::SaffronRide& ride : kvl::ParseRideConfig(text)) {
    if (ride.fileName.empty() || ride.fileName.find('\n') != std::string::npos) abort();
    const std::string& key = ride.folderKey;
    if (key.find_first_of("\\:\n") != std::string::npos || key.find("//") != std::string::npos) abort();
    if (!key.empty() && (key.front() == '/' || key.back() == '/')) abort();
  }
  return 0;
}

// Cabinets ("MSCF"), also inside a Windows program: stored and MSZIP folders are decoded, files in
// other folders are listed as unreadable.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/containers/types.h"

namespace kvl::assets {

// The offset of the first plausible cabinet header that starts below limit (rounded up to a whole
// MiB), or -1; a cancel seen between its 1 MiB windows ends it with "cancelled".
int64_t FindCabinet(Blob& blob, uint64_t limit, std::string& error, const std::atomic<bool>* cancel = nullptr);

std::unique_ptr<Source> OpenCab(std::shared_ptr<Blob> blob, uint64_t base, std::string& error);
// The same, whose streams give up with "cancelled" once the flag is set while they decode the part of
// a folder in front of their file.
std::unique_ptr<Source> OpenCab(std::shared_ptr<Blob> blob, uint64_t base, const std::atomic<bool>* cancel,
                                std::string& error);

}  // namespace kvl::assets

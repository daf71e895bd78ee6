// ISO 9660 disc images as sources: 2048-byte sectors or raw 2352/2448-byte CD sectors (Mode 1 or 2),
// the volume at the first sector or after the 150-sector pregap, Joliet names where the disc has them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/containers/types.h"

namespace kvl::assets {

// Every file of the volume, paths from the root sorted bytewise. ImageBlob gives the whole image back.
std::unique_ptr<Source> OpenIso9660(std::shared_ptr<Blob> image, std::string& error);
// The same, giving up with "cancelled" before the next folder once the flag is set: the folders of a
// large image may take long to read.
std::unique_ptr<Source> OpenIso9660(std::shared_ptr<Blob> image, const std::atomic<bool>* cancel, std::string& error);

// Big-endian UTF-16 (Joliet names); an odd last byte is dropped, an unpaired surrogate kept as is.
std::string Utf16BeToUtf8(const uint8_t* bytes, size_t count);

}  // namespace kvl::assets

// Mac disc images: an Apple partition map with an HFS partition, or a bare HFS volume. Every file is
// listed with its data fork and, when it has one, its resource fork.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/containers/types.h"

namespace kvl::assets {

struct HfsExtent {
  uint16_t start = 0;
  uint16_t count = 0;
};

// What the partition map and the master directory block say of the volume.
struct Volume {
  uint64_t offset = 0;  // of the volume in the blob
  uint64_t length = 0;
  uint32_t blockSize = 0;
  uint64_t firstBlock = 0;  // byte offset of allocation block 0 from the volume's start
  uint32_t blockCount = 0;
  uint32_t catalogSize = 0;
  uint32_t extentsSize = 0;
  HfsExtent catalogExtents[3];
  HfsExtent extentsExtents[3];
  bool wrappedHfsPlus = false;
};

// True when a valid master directory block lies at offset + 1024 and the volume fits the blob.
bool ReadMdb(Blob& blob, uint64_t offset, uint64_t length, Volume& volume, std::string& error);
bool FindVolume(Blob& blob, Volume& volume, std::string& error);

std::unique_ptr<Source> OpenHfs(std::shared_ptr<Blob> blob, std::string& error);

}  // namespace kvl::assets

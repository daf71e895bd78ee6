// Zip archives: stored and deflated members, zip64, and archives with other data in front of them.
#pragma once

#include <memory>
#include <string>

#include "assets/containers/types.h"

namespace kvl::assets {

// Reads the central directory once; every member is then streamed and proved against its CRC-32.
std::unique_ptr<Source> OpenZip(std::shared_ptr<Blob> blob, std::string& error);

}  // namespace kvl::assets

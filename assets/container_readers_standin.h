// Stand-ins for the folder, ISO 9660 and MacBinary readers until they are built.
#pragma once

#include <memory>
#include <string>

#include "assets/types.h"

namespace kvl::assets {

std::unique_ptr<Source> OpenFolder(const std::string& path, std::string& error);
std::unique_ptr<Source> OpenIso9660(std::shared_ptr<Blob> blob, std::string& error);
std::unique_ptr<Source> OpenMacBinary(std::shared_ptr<Blob> blob, std::string& error);

}  // namespace kvl::assets

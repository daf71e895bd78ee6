// MacBinary I, II and III files as sources of one Mac file: its data fork and, when not empty, its
// resource fork, both under the file's Mac name.
#pragma once

#include <memory>
#include <string>

#include "assets/containers/types.h"

namespace kvl::assets {

std::unique_ptr<Source> OpenMacBinary(std::shared_ptr<Blob> blob, std::string& error);

}  // namespace kvl::assets

// A folder tree on the host as a source: every regular file below it is an entry, and a side file
// named after a file plus ".rsrc" is offered as that file's resource fork.
#pragma once

#include <memory>
#include <string>

#include "assets/types.h"

namespace kvl::assets {

std::unique_ptr<Source> OpenFolder(const std::string& path, std::string& error);

}  // namespace kvl::assets

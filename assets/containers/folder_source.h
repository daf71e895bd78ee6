// A folder tree on the host as a source: every regular file below it is an entry, and a side file
// named after a file plus ".rsrc" is offered as that file's resource fork.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "assets/containers/types.h"

namespace kvl::assets {

std::unique_ptr<Source> OpenFolder(const std::string& path, std::string& error);
// The same, giving up with "cancelled" once the flag is set: a large tree takes long to list.
std::unique_ptr<Source> OpenFolder(const std::string& path, const std::atomic<bool>* cancel, std::string& error);

// What a named pipe, socket or device is called in messages; nullptr for anything else.
const char* SpecialFileKind(const std::filesystem::file_status& status);

}  // namespace kvl::assets

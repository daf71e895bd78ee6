// 7-Zip, RAR and RAR5 archives, single or in volumes, through libarchive. Every regular file is
// unpacked at open into a private folder that lives as long as the last blob or stream over it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/types.h"

namespace kvl::assets {

struct ArchiveOptions {
  std::string folder;  // the private folder is made below it
  const std::atomic<bool>* cancel = nullptr;
  std::function<void(const std::string&)> note;
};

// The volumes are shared, not taken over, and read in the order given.
std::unique_ptr<Source> OpenArchive(const std::vector<std::shared_ptr<Blob>>& volumes, const ArchiveOptions& options,
                                    std::string& error);

// A member name as a path: backslashes become slashes; empty, "." and ".." components are dropped.
std::string EntryPath(const char* name);
// The message for the user, with the library's own text in parentheses.
std::string Explain(const std::string& libraryMessage, bool encrypted);
// Whether text, with A to Z lowered, contains the lower-case word.
bool Contains(const std::string& text, const char* word);

}  // namespace kvl::assets

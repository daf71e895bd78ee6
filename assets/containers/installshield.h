// InstallShield cabinet sets (major versions 5 and above): a header file with the file table and
// numbered data volumes ("data1.cab", "data2.cab" ...) that hold the stored bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/types.h"

namespace kvl::assets {

// One slot of the file table.
struct InstallShieldFile {
  std::string group;  // the first group claiming the file; empty when none does
  std::string path;   // inside its group, '/' between components
  uint64_t size = 0;  // expanded
  int32_t volume = 0;  // where its stored bytes begin
  bool compressed = false;
  bool obfuscated = false;
  bool split = false;
  bool valid = true;
};

// Entry paths are the group, "/", and the file's path; a file no group claims is listed under "_".
class InstallShieldSource : public Source {
 public:
  virtual int MajorVersion() const = 0;
  // Every group node's name in table order, repeats included, cleaned like a path component.
  virtual const std::vector<std::string>& Groups() const = 0;
  virtual const std::vector<InstallShieldFile>& Files() const = 0;
  // The ascending volume numbers holding the files listed under the group (as it appears in entry
  // paths); every one of them is opened on the way.
  virtual bool VolumesOf(const std::string& group, std::vector<int>& volumes, std::string& error) = 0;
};

// Opens volume N of the set; an empty pointer, with or without a message, when it is not available.
using InstallShieldVolumeOpener = std::function<std::shared_ptr<Blob>(int volume, std::string& error)>;

// True when the blob begins with a cabinet header; major is 0 for an unknown version word and
// hasTable tells whether this file holds the file table.
bool SniffInstallShield(Blob& blob, int& major, bool& hasTable);

// Volumes are opened lazily, through the opener, when a file's bytes are first needed.
std::shared_ptr<InstallShieldSource> OpenInstallShield(std::shared_ptr<Blob> header,
                                                       InstallShieldVolumeOpener opener, std::string& error);

void InstallShieldMd5(const void* data, size_t length, uint8_t digest[16]);

}  // namespace kvl::assets

// The walk of the sniffing fuzz targets: every member read (spilled where the reader spills) and
// every member that is a container opened in turn, down to the nesting limit; afterwards no spill
// file or unpacking folder may be left.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "assets/containers/sniff.h"
#include "assets/containers/source.h"
#include "tests/fuzz/fuzz_support.h"

namespace kvl::fuzz {

// Where spill files and unpacked archives go; emptied by every walk.
inline const std::filesystem::path& SpillFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path path = ScratchFolder() / "spill";
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

inline assets::SniffOptions WalkOptions() {
  assets::SniffOptions options;
  options.spillFolder = SpillFolder().string();
  options.spillAbove = 512;  // small members spill too, so the spill files see fuzzed bytes
  options.cabinetScanLimit = 1 << 20;
  return options;
}

constexpr int kDeepestContainer = 5;  // the readers' nesting limit; MacBinary is exempt

inline void ReadMember(const std::shared_ptr<assets::Source>& source, const assets::Entry& entry,
                       const assets::SniffOptions& options) {
  std::string error;
  std::vector<uint8_t> bytes;
  if (std::unique_ptr<assets::Stream> stream = source->Open(entry, error)) assets::ReadAll(*stream, 1 << 24, bytes, error);
  if (std::shared_ptr<assets::Blob> blob = assets::OpenEntryBlobSpilled(source, entry, options, error)) {
    uint8_t buffer[4096];
    blob->ReadAt(entry.size / 2, buffer, sizeof buffer, error);
    blob->ReadAt(0, buffer, sizeof buffer, error);
  }
}

// budget bounds the members visited, so a wide archive of wide archives stays quick.
inline void Walk(const std::shared_ptr<assets::Source>& source, const assets::SniffOptions& options, int depth,
                 int& budget) {
  if (depth > kDeepestContainer && std::strcmp(source->Kind(), "macbinary") != 0) {
    std::fprintf(stderr, "a %s opened at depth %d, past the nesting limit\n", source->Kind(), depth);
    abort();
  }
  for (const assets::Entry& entry : source->Entries()) {
    if (--budget < 0) return;
    ReadMember(source, entry, options);
    std::string error;
    if (std::shared_ptr<assets::Source> nested = assets::OpenEntrySniffed(source, entry, options, depth + 1, error))
      Walk(nested, options, depth + 1, budget);
  }
}

// Aborts when anything is left in the spill folder once every source is gone.
inline void CheckNothingLeft() {
  std::error_code error;
  for (const auto& left : std::filesystem::directory_iterator(SpillFolder(), error)) {
    std::fprintf(stderr, "left behind: %s\n", left.path().c_str());
    abort();
  }
  if (error) {
    std::fprintf(stderr, "cannot list %s: %s\n", SpillFolder().c_str(), error.message().c_str());
    abort();
  }
}

}  // namespace kvl::fuzz

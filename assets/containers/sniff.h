// Recognising a file, disc image or member by its bytes, and opening it with the reader that fits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/archive_source.h"
#include "assets/containers/types.h"

namespace kvl::assets {

enum class Container : int32_t {
  None = 0,
  Zip = 1,
  Iso9660 = 2,
  Hfs = 3,
  MacBinary = 4,
  Cab = 5,
  SevenZip = 6,
  Rar = 7,
};

enum class SniffStatus : int32_t {
  Opened = 0,
  NotContainer = 1,  // the caller may take the input for a plain file
  Failed = 2,        // a container that cannot be read, or an input that cannot be read at all
};

struct SniffOptions {
  std::string spillFolder;  // empty: nothing is ever spilled
  uint64_t spillAbove = 64ull << 20;
  uint64_t cabinetScanLimit = 32ull << 20;
  const std::atomic<bool>* cancel = nullptr;
  std::function<void(const std::string&)> note;
};

const char* ContainerName(Container container);
ArchiveOptions ArchiveOptionsOf(const SniffOptions& options);

// The first kind recognition proposes; cabOffset is set when that is Container::Cab.
Container SniffContainer(Blob& blob, const SniffOptions& options, uint64_t& cabOffset, std::string& error);

// depth is the number of containers around the input: 0 for a path given by the user.
std::shared_ptr<Source> OpenSniffed(std::shared_ptr<Blob> blob, const SniffOptions& options, int depth,
                                    SniffStatus& status, std::string& error);
std::shared_ptr<Source> OpenSniffed(std::shared_ptr<Blob> blob, const SniffOptions& options, int depth,
                                    std::string& error);
std::shared_ptr<Source> OpenPathSniffed(const std::string& path, const SniffOptions& options, SniffStatus& status,
                                        std::string& error);
std::shared_ptr<Source> OpenPathSniffed(const std::string& path, const SniffOptions& options, std::string& error);
// The parts of a 7-Zip or RAR archive in several volumes, in order.
std::shared_ptr<Source> OpenVolumesSniffed(const std::vector<std::shared_ptr<Blob>>& parts,
                                           const SniffOptions& options, int depth, SniffStatus& status,
                                           std::string& error);
std::shared_ptr<Source> OpenEntrySniffed(std::shared_ptr<Source> source, const Entry& entry,
                                         const SniffOptions& options, int depth, SniffStatus& status,
                                         std::string& error);
std::shared_ptr<Source> OpenEntrySniffed(std::shared_ptr<Source> source, const Entry& entry,
                                         const SniffOptions& options, int depth, std::string& error);
// A member as a blob, copied to a spill file first when it is a large member of a zip or cabinet.
std::shared_ptr<Blob> OpenEntryBlobSpilled(std::shared_ptr<Source> source, const Entry& entry,
                                           const SniffOptions& options, std::string& error);

}  // namespace kvl::assets

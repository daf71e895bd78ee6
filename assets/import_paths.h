// Small file and path helpers the importer's state files share: whole small files, safe replacement,
// hashing files on disk and path tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "assets/manifest.h"
#include "assets/sha256.h"

namespace kvl::assets::import_paths {

constexpr uint64_t kSmallFileLimit = 1 << 20;

// One of the record's accepted contents has exactly this size and digest.
bool Accepts(const ManifestRecord& record, uint64_t size, const Sha256Digest& digest);
// The lower-case hexadecimal SHA-256 of a whole file.
bool HashPath(const std::string& path, std::string& hex);
// The SHA-256 of the first size bytes of a file; false with the reason when the file cannot be opened
// or read that far.
bool HashFile(const std::string& path, uint64_t size, Sha256Digest& digest, std::string& error);
// Writes path + ".tmp" and renames it over the path; the old file stays as it was on any failure.
bool ReplaceFile(const std::string& path, std::string_view contents, std::string& error);
// A whole file of at most 1 MiB.
bool ReadSmallFile(const std::string& path, std::string& bytes);
// A whole file of any size; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// The size and modification time of a regular file.
struct FileStamp {
  uint64_t size = 0;
  int64_t mtimeNs = 0;
};
bool StampOf(const std::string& path, FileStamp& stamp);

bool Under(std::string_view path, std::string_view folder);
bool EndsWithDest(std::string_view path, std::string_view destination);
std::string_view BaseName(std::string_view path);
std::string Trim(std::string_view text);
std::string Lower(std::string_view text);  // A to Z only

}  // namespace kvl::assets::import_paths

// Small file and path helpers the importer's state files share: whole small files, safe replacement,
// hashing files on disk and path tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "assets/containers/sha256.h"
#include "assets/files/manifest.h"

namespace kvl::assets::import_paths {

constexpr uint64_t kSmallFileLimit = 1 << 20;

// One of the record's accepted contents has exactly this size and digest.
bool Accepts(const ManifestRecord& record, uint64_t size, const Sha256Digest& digest);
// The lower-case hexadecimal SHA-256 of a whole file; false when it cannot be read through, or when
// cancel (when given) is set before the end.
bool HashPath(const std::string& path, std::string& hex, const std::atomic<bool>* cancel = nullptr);
// The SHA-256 of the first size bytes of a file; false with the reason when the file cannot be opened
// or read that far.
bool HashFile(const std::string& path, uint64_t size, Sha256Digest& digest, std::string& error);
// Writes a temporary file of this writer's own beside the path, syncs it and renames it over the path,
// then syncs the folder: the old file stays as it was on any failure, and a power cut leaves the old
// or the new file, never an empty one.
bool ReplaceFile(const std::string& path, std::string_view contents, std::string& error);
// path + "." + process id + "-" + a counter + ".tmp": no two writers, in one process or several, share it.
std::string TemporaryName(const std::string& path);
// Removes the temporary files (see TemporaryName) in the folder, and in its subfolders when asked,
// whose writing process has ended: a writer killed between writing and renaming leaves one behind.
// Files of live processes, and of this one, stay. Returns how many went.
size_t RemoveStaleTemporaries(const std::string& folder, bool subfolders);
// Flushes an open file to the disk; false when that fails.
bool SyncFile(std::FILE* file);
// Writes everything waiting for the file system that holds the folder to its disk (syncfs): the
// files of a whole import and the names they were renamed to, in one pass. False with the reason
// when that fails.
bool SyncFileSystem(const std::string& folder, std::string& error);
// Syncs a folder, or the folder that holds path, so a rename into it lasts; false when that fails.
bool SyncFolder(const std::string& folder);
bool SyncFolderOf(const std::string& path);
// Opens a regular file for reading; a pipe, device or socket is refused without waiting for a writer.
std::FILE* OpenRegularFile(const std::string& path);
// A whole regular file of at most limit bytes; false (errno EFBIG when it is larger) otherwise.
bool ReadBoundedFile(const std::string& path, uint64_t limit, std::string& bytes);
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

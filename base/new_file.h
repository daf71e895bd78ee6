// Files made new for writing: the temporary names that a whole file is written under before it is
// renamed into place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace kvl {

// Whatever had the name (a leftover of a killed writer, a planted symbolic link or a hard link to
// another file) is removed first, and the name is then created with O_CREAT | O_EXCL | O_NOFOLLOW,
// so the bytes never go through to another file. `access` is O_WRONLY or O_RDWR. -1 with errno set
// when the file cannot be made.
int OpenNewFile(const std::string& path, int access, mode_t mode = 0644);
// The same for a file written under its final name: a symbolic link there is refused (-1 with
// errno ELOOP), not removed, while anything else that has the name, a hard link to another file
// included, is removed and the file made new, so another file is never written through the name.
int OpenReplacedFile(const std::string& path, int access, mode_t mode = 0644);
// The same as a stdio stream of the mode ("wb" or "w+b"); null with errno set.
std::FILE* OpenNewStream(const std::string& path, const char* mode = "wb");

// Writes every byte, again after an interruption or a short write. False with errno set when a write
// fails (ENOSPC when the system takes none of the bytes and names no error: the disk took no more).
bool WriteAll(int fd, const void* data, size_t size);

// Asks the system to start writing these bytes of a file just written to its disk now, without
// waiting for them: the disk works while the writer goes on, and a sync later waits for little. Only
// a hint (count 0: to the end of the file); a write that fails shows in that sync.
void StartWriting(int fd, uint64_t from, uint64_t count);

// Forces a written file's bytes (or a folder's entries) to the disk, so that a rename after it
// publishes a whole file and a crash leaves the old file or the new one. The last part of the name
// is not followed if it is a link. False with errno set when it cannot be opened or synced.
bool SyncPath(const std::string& path, bool folder);

}  // namespace kvl

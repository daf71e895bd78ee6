/*
 * Serves the word filter's file streams from memory: opening reads the whole file at once, and
 * reads then copy from that content. Content and read position live in a side table keyed by the
 * file buffer's address, so a buffer must stay at one address while open. Construct the stream
 * first, then open, read and close.
 */
#include "host/msl_ifstream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/game_paths.h"

namespace swear_callee {

namespace {

struct OpenFile {
  std::string content;
  size_t position = 0;
};

// Keyed by the file buffer's address; for the main thread only.
std::unordered_map<const SwearFilebuf*, OpenFile>& Files() {
  // Allocated once and not deleted, so the table outlives static destructors that might still
  // close a stream.
  static auto* const files = new std::unordered_map<const SwearFilebuf*, OpenFile>;
  return *files;
}

// Word lists are 16-bit text; a little-endian one is turned big-endian, as the filter reads it.
void MakeBigEndian(std::string& content) {
  // The first line feed on an even offset decides: 00 0A means already big-endian, 0A 00 means
  // swap every pair. So 41 00 0A 00 becomes 00 41 00 0A. Text without a line feed stays unchanged,
  // as does an odd last byte.
  if (content.size() <= 1) return;
  for (size_t i = 0; i + 1 < content.size(); i += 2) {
    if (content[i] == 0x00 && content[i + 1] == 0x0A) return;
    if (content[i] == 0x0A && content[i + 1] == 0x00) {
      for (size_t j = 0; j + 1 < content.size(); j += 2) std::swap(content[j], content[j + 1]);
      return;
    }
  }
}

}  // namespace

void IfstreamCtor(SwearIfstream* stream, int32_t) {
  stream->statePart = &stream->ios;
  stream->count = 0;
  stream->buffer = {};
  stream->ios = {0, 1, 0x20};
  // Drops an entry left by an earlier stream at the same address.
  Files().erase(&stream->buffer);
}

SwearFilebuf* FilebufOpen(SwearFilebuf* buffer, const char* gameFileName, int32_t) {
  if (buffer->open) return nullptr;
  const std::string path = kvl::FindHostPath(gameFileName ? gameFileName : "");
  if (path.empty()) return nullptr;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  std::string content;
  char piece[4096];
  size_t got;
  while ((got = fread(piece, 1, sizeof piece, file)) > 0) content.append(piece, got);
  const bool failed = ferror(file);
  fclose(file);
  // A read error would hand the filter half a word list as if it were the whole one.
  if (failed) return nullptr;
  MakeBigEndian(content);
  Files()[buffer] = OpenFile{std::move(content), 0};
  buffer->open = 1;
  return buffer;
}

SwearIfstream* IstreamRead(SwearIfstream* stream, char* destination, int32_t n) {
  if (n <= 0) {
    stream->count = 0;
    return stream;
  }
  size_t copied = 0;
  const auto it = Files().find(&stream->buffer);
  if (it != Files().end()) {
    OpenFile& f = it->second;
    copied = std::min(static_cast<size_t>(n), f.content.size() - f.position);
    memcpy(destination, f.content.data() + f.position, copied);
    f.position += copied;
  }
  stream->count = static_cast<int32_t>(copied);
  // Only a short read sets the bits: with 10 bytes left, n = 10 sets neither, while n = 12 copies
  // 10 and sets both.
  if (copied < static_cast<size_t>(n)) stream->statePart->state |= kEofBit | kFailBit;
  return stream;
}

SwearFilebuf* FilebufClose(SwearFilebuf* buffer) {
  // Nothing erased means the buffer was not open, which is reported as null.
  if (Files().erase(buffer) == 0) return nullptr;
  buffer->open = 0;
  return buffer;
}

void FilebufDtor(SwearFilebuf* buffer, int16_t) {
  Files().erase(buffer);
  buffer->open = 0;
}

void IstreamDtor(SwearIfstream*, int16_t) {}
void IosDtor(void*, int16_t) {}

}  // namespace swear_callee

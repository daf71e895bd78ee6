// A local chunk-file reader until the saved-games work brings the shared one: a 36-byte head whose
// first word names the kind, chunks of an identifier, a length and data, closed by "END ".
#pragma once

#include <cstdint>
#include <vector>

class CIndividualChunkHandler {
 public:
  explicit CIndividualChunkHandler(uint32_t id) : mChunkId(id) {}
  virtual ~CIndividualChunkHandler() = default;
  virtual bool IsThisMyChunk(uint32_t id) { return id == mChunkId; }
  virtual void ParseChunk(const uint8_t* data, uint32_t size) = 0;

 protected:
  uint32_t mChunkId;
};

class CChunkFileReader {
 public:
  explicit CChunkFileReader(uint32_t kind) : mKind(kind) {}
  // The list does not own its handlers.
  void AddChunkHandler(CIndividualChunkHandler* handler) { mHandlers.push_back(handler); }
  // 1 when the file was read (even when it ended early), 0 when it could not be opened or read or
  // is not of the reader's kind.
  int ReadFile(const char* path);
  // The same over bytes already in memory.
  int ReadBytes(const uint8_t* bytes, uint32_t size);

 private:
  uint32_t mKind;
  std::vector<CIndividualChunkHandler*> mHandlers;
};

// A four-character identifier as the native word whose bytes read so in the file.
constexpr uint32_t ChunkId(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}

// Chunked data files: a 36-byte head whose first word names the kind of file, then chunks of an
// identifier, a length and data, closed by "END ". The reader hands each chunk to every handler
// that claims its identifier; the park map's attribute file ("KV2M", chunk "MAP ") is one.
#pragma once

#include <cstdint>
#include <vector>

#include "studio/FileSystem.h"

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
  virtual ~CChunkFileReader() = default;
  // The list does not own its handlers; they are asked in the order they were added.
  void AddChunkHandler(CIndividualChunkHandler* handler) { mHandlers.push_back(handler); }
  // 1 when the file was read (even when it ended early), 0 when it could not be opened or read or
  // is not of the reader's kind. Open and read failures go to the exit-error reporter.
  int ReadFile(const char* path);
  // The same over an open file, which it closes; name is for the reports and may be null.
  int ReadFile(wml::FileSystem::CFile& file, const char* name);
  // The chunk walk over bytes already in memory.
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

// A registry of memory blocks by kind; nothing reads it back but the tests.
class CBlockSave {
 public:
  enum SaveBlock { kWorldStruct = 0, kBlockKinds = 2 };
  struct Block {
    void* address = nullptr;
    uint32_t size = 0;
  };
  static void RegisterSaveBlock(SaveBlock kind, void* address, uint32_t size, const char* name);
  static Block sBlocks[kBlockKinds];
};

// Puts the module's globals into their start state before a game starts.
void __sinit_BlockSave_cpp();

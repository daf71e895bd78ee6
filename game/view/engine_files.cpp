// The file and host callbacks handed to the 3D engine.
#include "game/view/engine_files.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/scene/sprite_manager.h"
#include "game/economy/clock.h"
#include "game/save/file_paths.h"
#include "game/shell/game_system.h"
#include "game/shell/korvoland.h"
#include "game/view/camera.h"
#include "studio/QdFile.h"

namespace {

// Gives the engine one kind of file handle over two sources, a studio file or a copy of bytes in
// memory. Each call tests disc to choose: with it set the work goes to the studio file, otherwise
// to the vector and its position. Handles come from MacOpen or MacOpenMemory and must end in
// MacClose. InstallEngineFileCallbacks has to run before the engine opens files through these
// functions.
constexpr uint32_t kOpenRead = 0x80000000u;

struct GameEngineFile {
  void* disc = nullptr;        // a studio file, or none for a memory image
  std::vector<uint8_t> bytes;  // the memory image
  // Used for memory images alone; it stays within 0 to bytes.size().
  size_t at = 0;
};

GameEngineFile* Of(void* file) { return static_cast<GameEngineFile*>(file); }

}  // namespace

void* MacOpen(const char* name, const char* mode) {
  if (!name || !mode || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
  void* disc = nullptr;
  if (QdFile_Open(disc, name, kOpenRead) != 0 || !disc) return nullptr;
  auto* file = new (std::nothrow) GameEngineFile;
  if (!file) {
    // The studio file is closed here because no handle exists to close it later.
    QdFile_Close(disc);
    return nullptr;
  }
  file->disc = disc;
  return file;
}

void* MacOpenMemory(const uint8_t* data, size_t size) {
  // Null data is accepted only with size 0, which makes an empty image.
  if (size > 0x7FFFFFFF || (!data && size)) return nullptr;
  auto* file = new (std::nothrow) GameEngineFile;
  if (!file) return nullptr;
  if (size) file->bytes.assign(data, data + size);
  return file;
}

int MacClose(void* file) {
  if (!file) return -1;
  if (Of(file)->disc) QdFile_Close(Of(file)->disc);
  delete Of(file);
  return 0;
}

size_t MacRead(void* buffer, size_t size, size_t count, void* file) {
  if (!file || !buffer || size == 0 || count == 0) return 0;
  GameEngineFile& f = *Of(file);
  // Caps the request so that the byte count fits a signed 32-bit number: size 4 allows at most
  // 0x1FFFFFFF items.
  if (count > 0x7FFFFFFF / size) count = 0x7FFFFFFF / size;
  if (f.disc) {
    int32_t done = 0;
    QdFile_Read(f.disc, buffer, static_cast<uint32_t>(size * count), &done);
    return done > 0 ? static_cast<size_t>(done) / size : 0;
  }
  const size_t left = f.at < f.bytes.size() ? f.bytes.size() - f.at : 0;
  // Only whole items are copied and passed over: with 10 bytes left and size 4, the result is 2
  // and the position moves by 8.
  const size_t whole = left / size < count ? left / size : count;
  std::memcpy(buffer, f.bytes.data() + f.at, whole * size);
  f.at += whole * size;
  return whole;
}

int MacSeek(void* file, long offset, int origin) {
  if (!file) return -1;
  GameEngineFile& f = *Of(file);
  if (f.disc) {
    // A long can be wider than the 32-bit offset the studio file takes, so larger values are
    // refused instead of being cut short.
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    const int32_t from = origin == SEEK_CUR ? 1 : origin == SEEK_END ? 2 : 0;
    return KVFile_Seek(static_cast<wml::FileSystem::CFile*>(f.disc), static_cast<int32_t>(offset), from) != 0 ? -1 : 0;
  }
  const long base = origin == SEEK_CUR ? static_cast<long>(f.at) : origin == SEEK_END ? static_cast<long>(f.bytes.size()) : 0;
  const long to = base + offset;
  // The end itself is a valid position; a refused seek leaves the old one in place.
  if (to < 0 || to > static_cast<long>(f.bytes.size())) return -1;
  f.at = static_cast<size_t>(to);
  return 0;
}

long MacSize(void* file) {
  if (!file) return 0;
  GameEngineFile& f = *Of(file);
  return f.disc ? QdFile_GetSize(f.disc) : static_cast<long>(f.bytes.size());
}

const char* MacFindFilePath(const char* name, int32_t flag) { return FindFilePath(name, flag ? 0x1u : 0u); }

// Gives the masked bits, so callers should test for nonzero, not for 1.
int MacIsFirstPerson() { return gFirstPersonFlags & FP_ANY; }
bool MacUseSmallTextures() { return UseSmallTextures() != 0; }
uint32_t MacReadClock() { return gClock.Read(); }
void MacUpdateMouse() {}
void* MacMalloc(uint32_t size) { return MReleaseAllocF(size, 1); }
void MacFree(void*& block) {
  // Null is accepted, and clearing the caller's pointer makes a second call with it do nothing.
  if (block) MReleaseFreeF(block);
  block = nullptr;
}

void InstallEngineFileCallbacks() {
  SetFileCallbacks(MacOpen, MacRead, MacSeek, MacSize, MacClose, MacFindFilePath);
  SetEngineCallbacks(MacIsFirstPerson, MacUseSmallTextures, MacReadClock, MacUpdateMouse, MacMalloc, MacFree);
}

// Three of the twelve callbacks stand for the whole set, as they are installed together.
bool EngineFileCallbacksInstalled() { return gFileOpen == MacOpen && gFileRead == MacRead && gMalloc == MacMalloc; }

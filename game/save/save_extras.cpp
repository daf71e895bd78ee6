/*
 * Writes and reads the block that closes a park stream: a tag, the body's length, then the level's
 * random word and the coaster queues. Saving builds the body in a memory file to learn its length,
 * while loading checks the head against what is left of the stream and reads the body in place.
 */
#include "game/save/save_extras.h"

#include <cstdint>
#include <vector>

#include "game/coasters/coaster_save.h"
#include "game/save/save_load.h"
#include "game/shell/level_setup.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"

namespace {

constexpr uint32_t kExtrasTag = SaveTag("KVLX");

bool Put(void* file, const void* bytes, uint32_t size) {
  int32_t done = 0;
  return QdFile_Write(file, bytes, size, &done) == 1 && done == static_cast<int32_t>(size);
}

bool Get(void* file, void* bytes, uint32_t size) {
  int32_t done = 0;
  return QdFile_Read(file, bytes, size, &done) == 1 && done == static_cast<int32_t>(size);
}

}  // namespace

bool SaveParkExtras(void* file) {
  // The block's length goes before it, so the body is written to memory first.
  wml::FileSystem::CMemFile body;
  if (body.Open(256) != 0) return false;
  if (!Put(&body, &gLevelRandom, 4) || SaveCoasterQueues(&body) != 1) return false;
  const int32_t size = body.GetSize();
  if (size < 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  body.Seek(0, wml::FileSystem::kSeekStart);
  if (size && body.Read(bytes.data(), static_cast<uint32_t>(size)) != size) return false;
  const uint32_t head[2] = {kExtrasTag, static_cast<uint32_t>(size)};
  return Put(file, head, sizeof head) && Put(file, bytes.data(), static_cast<uint32_t>(size));
}

bool LoadParkExtras(void* file) {
  const int32_t at = QdFile_GetPosition(file), end = QdFile_GetSize(file);
  if (at < 0 || end < 0) return false;
  if (at == end) return true;
  uint32_t head[2] = {};
  // The 8 bytes are the head itself: with 30 bytes left, a length above 22 is refused. Reading the
  // head first proves that at least 8 are left, so the subtraction cannot wrap.
  if (!Get(file, head, sizeof head) || head[0] != kExtrasTag || head[1] > static_cast<uint32_t>(end - at) - 8)
    return false;
  const int32_t bodyEnd = at + 8 + static_cast<int32_t>(head[1]);
  uint32_t random = 0;
  if (!Get(file, &random, 4) || LoadCoasterQueues(file) != 1 || QdFile_GetPosition(file) > bodyEnd) return false;
  // Set only once the queues have been read and found to end inside the block, so a failed load
  // leaves the random word alone.
  gLevelRandom = random;
  // A later build may add to the block; what this one does not know is passed over.
  return QdFile_Seek(file, bodyEnd, wml::FileSystem::kSeekStart) >= 0;
}

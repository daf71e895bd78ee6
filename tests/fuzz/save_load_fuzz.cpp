// A save file through CSaveLoad::Load. The first byte chooses: bit 0 a layout (clear) or full load
// (set); bit 1 the rest is a whole file as found on disc (set) or a module stream that gets this
// build's head and a compressed block (clear), so the modules themselves are reached. Whatever the
// bytes, the load ends, and a full load leaves a thing table whose used list ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/config.h"
#include "game/save/action_recorder.h"
#include "game/save/save_load.h"
#include "game/world/world.h"
#include "studio/FileSystem.h"
#include "studio/QdZLib.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CWorld* world = [] {
    kvl::config().userFolder = kvl::fuzz::ScratchFolder();
    auto* w = new CWorld;
    w->Allocate();
    w->mMap.Init();
    return w;
  }();
  if (size < 1 || size > (4u << 20)) return 0;
  gWorld = world;
  const uint8_t mode = data[0];
  const auto type = (mode & 1) ? CSaveLoad::eLoadFullGame : CSaveLoad::eLoadLayout;
  std::vector<uint8_t> file;
  if (mode & 2) {
    file.assign(data + 1, data + size);
  } else {
    wml::FileSystem::CMemFile head;
    if (head.Open(512) != 0) return 0;
    const uint32_t version = kSaveVersion;
    head.Write(&version, 4);
    if (!gSaveLoad.SaveHeader(&head, nullptr)) return 0;
    file.resize(static_cast<size_t>(head.GetSize()));
    head.Seek(0, 0);
    head.Read(file.data(), static_cast<uint32_t>(file.size()));
    std::vector<uint8_t> block(size - 1);
    const uint32_t packed = size > 29 ? QdZLib_MemCompress(data + 1, block.data(), static_cast<uint32_t>(size - 1), nullptr) : 0;
    if (packed == 0) return 0;
    file.insert(file.end(), block.begin(), block.begin() + packed);
  }
  kvl::fuzz::WriteScratchFile("fuzz.kvls", file.data(), file.size());
  gSaveLoad.Load("fuzz.kvls", nullptr, type);
  int count = 0;
  for (ThingId id = world->GetUsedThingHead(); id; id = world->GetNextUsedThing(GetThing(id))) {
    CThing* thing = GetThing(id);
    if (!thing || thing->GetThingId() != id) abort();
    if (++count >= kThingArraySize) abort();
  }
  world->DeleteAllThings();
  world->InitThingHeap();
  gActionRecorder.ResetActionRecording();
  gWorld = nullptr;
  return 0;
}

// The category fix-up table of a saved park from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "sound/XnMapStreamer.h"

// Loads the input into the shared streamer, looks up indexes 0 to 299 and unloads it. The streamer
// outlives each run, so the unload belongs at the end of every one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size && file.Write(data, static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) return 0;
  file.Seek(0, wml::FileSystem::kSeekStart);
  XnMapStreamer& streamer = XnMapStreamer::Instance();
  streamer.LoadCatgoryFixupTable(file);
  for (uint32_t i = 0; i < 300; ++i) streamer.FixUpCatagoryIndex(i);
  streamer.UnloadCatgoryFixupTable();
  return 0;
}

// The saved sound state of a park from arbitrary bytes: the listener and the place-holder section,
// read by a list (first byte even) or by the body-level reader. Whatever the bytes, reads stay
// inside the data and the file ends positioned within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound/XnAudioSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size > 1 && file.Write(data + 1, static_cast<uint32_t>(size - 1)) != static_cast<int32_t>(size - 1)) return 0;
  file.Seek(0, wml::FileSystem::kSeekStart);
  if (data[0] % 2 == 0) {
    CAudioPlaceHolderList list(12);
    list.Load(file, (data[0] & 2) != 0);
    list.ProcessPlaceHolders();
  } else {
    XnAudioBody body;  // no chain: the list alone
    KvBody::Load(body, file, (data[0] & 2) != 0);
  }
  if (file.GetPos() > file.GetSize()) abort();
  return 0;
}

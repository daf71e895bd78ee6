// Sample banks from arbitrary bytes: registration, every sample's header and length, and a few
// pulls of each sample through a channel.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/XnBank.h"
#include "sound/XnSoundChannel.h"

// Builds a bank over a memory file holding the input, then queries it by sample number and plays
// each number through a store set up with two channels. The request carries the bank and number to
// the store, which gives back the index of the channel to pull from. That channel is released
// before the next number is tried, and the bank only after the loop.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size && file.Write(data, static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) return 0;
  file.Seek(0, wml::FileSystem::kSeekStart);
  XnSoundBankInfo info(1, "fuzzHD.sdt", static_cast<uint32_t>(size));
  info.GetFile() = file;
  Bank::CBank* bank = CBankFactory().GenerateBank(info, nullptr);
  if (!bank) return 0;
  XnSoundSampleStore store(nullptr, 2);
  store.Init(2);
  std::vector<uint8_t> chunk(4608);
  const uint32_t n = bank->GetNumberOfSamples();
  // Includes n itself: a count of 3 tries 0, 1, 2 and 3. The cap of 16 keeps a huge declared count
  // from stretching the run.
  for (uint32_t i = 0; i <= n && i <= 16; ++i) {
    XnSampleHeader* header = nullptr;
    bank->RetrieveSample(&header, i);
    bank->GetSampleLength(i);
    XnSoundSampleInfo request;
    request.SetNumber(i);
    request.SetBank(bank);
    if (i % 2) request.SetLoopCount(2);
    uint32_t index = 0;
    if (!store.CreateNewSample(0, request, index)) continue;
    for (int pull = 0; pull < 8; ++pull) {
      int32_t got = 0;
      if (store[index]->GetDataChunk(chunk.data(), static_cast<int32_t>(chunk.size()), got, false) == 1) break;
    }
    store[index]->ReleasePipe(false);
  }
  bank->Release();
  return 0;
}

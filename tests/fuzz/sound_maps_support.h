// What the sound map targets share: a game folder in the scratch folder, a sound manager the
// registry opens banks through, and a walk over every record a registered category holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/config.h"
#include "sound/XnMapStreamer.h"
#include "sound/XnSoundManager.h"
#include "studio/QdFile.h"
#include "tests/fuzz/fuzz_support.h"

namespace kvl::fuzz {

inline const std::filesystem::path& SoundFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path& game = ScratchFolder();
    kvl::config().gameFolder = game;
    kvl::config().userFolder = game / "user";
    QdFile_SetProjectDir("KVL:Korvo Data:");
    std::filesystem::create_directories(game / "Fuzz");
    static XnSoundManager* manager = new XnSoundManager;
    manager->Init("Fuzz:");
    XnMapStreamer::SetSoundManager(manager);
    return game / "Fuzz";
  }();
  return folder;
}

inline void WriteSoundFile(const std::string& name, const void* data, size_t size) {
  FILE* out = std::fopen((SoundFolder() / name).c_str(), "wb");
  if (!out) return;
  if (size) std::fwrite(data, 1, size, out);
  std::fclose(out);
}

// Registers Fuzz:Fuzz, reads every record it holds, switches droppable banks on and off and
// removes it again.
inline void RegisterAndWalk() {
  XnMapStreamer& streamer = XnMapStreamer::Instance();
  uint32_t index = 0;
  if (streamer.RegisterCatagory("Fuzz:", "Fuzz", index) != 0) return;
  CCatagoryContainer* container = streamer.GetCatagory(index);
  uint64_t sum = 0;
  for (uint32_t r = 0; container && r < container->mRecordCount; ++r) {
    const CCatagoryData& record = container->mTable[r];
    auto* events = ArenaAt<CEventData>(record.mEvents);
    for (uint32_t e = 0; e < record.mEventCount; ++e) {
      auto* sounds = ArenaAt<CSoundData>(events[e].mSounds);
      XnEventMapper::MapEvent(index, events[e].mId);
      for (uint32_t s = 0; s < events[e].mSoundCount; ++s) {
        auto* samples = ArenaAt<CSampleData>(sounds[s].mSamples);
        auto* branches = ArenaAt<CSoundBranchData>(sounds[s].mBranches);
        for (uint32_t i = 0; i < sounds[s].mSampleCount; ++i) {
          sum += samples[i].mNumber + samples[i].mBank;
          XnMapStreamer::mpSoundManager->GetBank(samples[i].mBank);
          uint32_t c, ev, so, sa;
          CMapReference::GetSoundIds(c, ev, so, sa, &events[e], &sounds[s], &samples[i]);
        }
        for (uint32_t b = 0; b < sounds[s].mBranchCount; ++b)
          if (auto* target = ArenaAt<CSoundData>(branches[b].mTarget)) sum += target->mWeight;
      }
    }
  }
  streamer.SetDroppable(true);
  streamer.SetDroppable(false);
  streamer.RemoveCatagory(index);
  if (sum == 1) std::fputc(' ', stderr);
}

}  // namespace kvl::fuzz

// A sound folder under the game folder with categories and banks the kit writes, a sound manager
// the registry opens banks through, and every category registered by a test removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/XnMapStreamer.h"
#include "sound/XnSoundManager.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/sound_banks.h"
#include "tests/kit/sound_maps.h"

namespace kvl::test {

class SoundDataTest : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    manager_ = new XnSoundManager;
    manager_->Init("Sound:");
    XnMapStreamer::SetSoundManager(manager_);
  }
  void TearDown() override {
    XnMapStreamer& streamer = XnMapStreamer::Instance();
    for (uint32_t index : registered_)
      while (streamer.GetCatagory(index)) streamer.RemoveCatagory(index);
    streamer.SetDroppable(false);  // with nothing registered, only the registry's switch changes
    streamer.UnloadCatgoryFixupTable();
    XnMapStreamer::SetSoundManager(nullptr);
    manager_->Release();
    RootsTest::TearDown();
  }

  std::filesystem::path Sound() const { return game() / "Sound"; }

  // Writes a bank of `samples` PCM samples (8-bit mono, 100 frames apiece) under the sound folder.
  void WriteBank(const std::filesystem::path& folder, const std::string& text, int samples = 2) {
    std::filesystem::create_directories(folder);
    kvl::kit::SoundBank bank;
    for (int i = 0; i < samples; ++i) bank.Add(kvl::kit::PcmSample(22050, 8, false, 100 + i));
    bank.Write(folder / kvl::kit::BankFileName(text));
  }

  // Registers "Sound:<folder>:" and name; the index, or -1 on failure.
  int64_t Register(const std::string& folder, const std::string& name) {
    uint32_t index = 0;
    if (XnMapStreamer::Instance().RegisterCatagory(("Sound:" + folder + ":").c_str(), name.c_str(), index) != 0)
      return -1;
    registered_.push_back(index);
    return index;
  }

  CCatagoryData* Table(int64_t index) {
    CCatagoryContainer* c = XnMapStreamer::Instance().GetCatagory(static_cast<uint32_t>(index));
    return c ? c->First() : nullptr;
  }
  static CEventData* Events(const CCatagoryData* r) { return ArenaAt<CEventData>(r->mEvents); }
  static CSoundData* Sounds(const CEventData& e) { return ArenaAt<CSoundData>(e.mSounds); }
  static CSampleData* Samples(const CSoundData& s) { return ArenaAt<CSampleData>(s.mSamples); }
  static CSoundBranchData* Branches(const CSoundData& s) { return ArenaAt<CSoundBranchData>(s.mBranches); }

  XnSoundManager* manager_ = nullptr;
  std::vector<uint32_t> registered_;
};

}  // namespace kvl::test

// The registry of categories and banks: references, reused slots, container names, shared banks,
// droppable banks and the category fix-up table of saved games.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/sound/device/log_capture.h"
#include "tests/sound/sound_data_fixture.h"

namespace {

using kvl::kit::MapBank;
using kvl::kit::MapSample;
using kvl::kit::MapSound;
using kvl::kit::SfxMap;

// Adds a writer for small categories to the shared sound-data fixture. The tests write a category
// first, then register it and follow its table down to the samples.
class Registry : public kvl::test::SoundDataTest {
 protected:
  // A category of one event whose one sound has a sample in each listed bank position.
  void Write(const std::string& folder, const std::string& name, const std::vector<MapBank>& banks,
             std::vector<uint16_t> positions = {1}) {
    for (const MapBank& b : banks) WriteBank(Sound() / folder, b.text);
    MapSound sound;
    // Sample numbers alternate between 1 and 2, while p counts the listed banks from 1. Positions
    // 1, 2, 1, 2 thus give sample 1 of the first bank and sample 2 of the second, twice over.
    for (uint16_t p : positions) sound.samples.push_back({static_cast<uint32_t>(sound.samples.size() % 2 + 1), 1, 1, p});
    SfxMap sfx;
    sfx.records.push_back({0, {{1, 1, 0, 0, {sound}}}});
    kvl::kit::WriteSoundCategory(Sound() / folder, name, banks, sfx);
  }
  // The registry is one object for the whole process, so indices and switches left behind would
  // reach the next test; the fixture's TearDown clears them.
  XnMapStreamer& streamer = XnMapStreamer::Instance();
};

TEST_F(Registry, TheSameFolderAndNameTwiceIsOneIndexWithTwoReferences) {
  Write("Rides", "Rides", {{"ridebank"}});
  const int64_t first = Register("Rides", "Rides");
  ASSERT_GT(first, 0);
  // The second registration adds a reference instead of a slot, so it takes two removals before
  // the index is empty. A third finds nothing and returns -1.
  EXPECT_EQ(Register("Rides", "Rides"), first);
  EXPECT_EQ(streamer.Key(first), "Sound:Rides:Rides");
  streamer.RemoveCatagory(first);
  EXPECT_NE(streamer.GetCatagory(first), nullptr) << "one reference left";
  streamer.RemoveCatagory(first);
  EXPECT_EQ(streamer.GetCatagory(first), nullptr);
  EXPECT_EQ(streamer.Key(first), "");
  EXPECT_EQ(streamer.RemoveCatagory(first), -1);
}

TEST_F(Registry, AFreedIndexIsReusedAndTheFixupTableFollowsNames) {
  for (const char* n : {"One", "Two", "Three", "Four"}) Write(n, n, {});
  const int64_t one = Register("One", "One"), two = Register("Two", "Two"), three = Register("Three", "Three");
  ASSERT_EQ(one, 1);
  ASSERT_EQ(three, 3);

  wml::FileSystem::CMemFile saved;
  // The table is saved while One, Two and Three hold 1, 2 and 3. The changes that follow make
  // those saved indices out of date.
  ASSERT_EQ(saved.Open(256), 0);
  ASSERT_EQ(streamer.SaveCatgoryFixupTable(saved), 0);

  streamer.RemoveCatagory(3);
  EXPECT_EQ(Register("Four", "Four"), 3) << "the freed index is taken again";
  streamer.RemoveCatagory(1);
  // Three has left index 3 to Four and now takes the place of One, so a saved index can only be
  // translated through the name.
  EXPECT_EQ(Register("Three", "Three"), 1);

  // Saving leaves the position at the end of the data, so the file is rewound first. Loading must
  // then use up exactly what was written.
  saved.Seek(0, wml::FileSystem::kSeekStart);
  ASSERT_EQ(streamer.LoadCatgoryFixupTable(saved), 0);
  EXPECT_EQ(saved.GetPos(), saved.GetSize());
  EXPECT_EQ(streamer.FixUpCatagoryIndex(0), 0u);
  EXPECT_EQ(streamer.FixUpCatagoryIndex(1), 0u) << "One is gone";
  EXPECT_EQ(streamer.FixUpCatagoryIndex(2), static_cast<uint32_t>(two));
  EXPECT_EQ(streamer.FixUpCatagoryIndex(3), 1u) << "Three lives at 1 now";
  // An index beyond the saved table translates to 0, the same answer as for a category that is
  // gone.
  EXPECT_EQ(streamer.FixUpCatagoryIndex(4), 0u);
  streamer.UnloadCatgoryFixupTable();
  EXPECT_EQ(streamer.FixUpCatagoryIndex(2), 0u) << "no table";
}

TEST_F(Registry, ContainerNamesDropTheVolume) {
  // With a data folder in the path, the name starts at the colon before it. A path without one, as
  // on the next line, is kept whole.
  EXPECT_EQ(XnMapStreamer::ContainerName("HD:Korvo:data:sound:rides:", "Rides"), ":data:sound:rides:Rides");
  EXPECT_EQ(XnMapStreamer::ContainerName("Sound:Rides:", "Rides"), "Sound:Rides:Rides");
  Write("data/sound", "Rides", {});
  const int64_t index = Register("data:sound", "Rides");
  ASSERT_GT(index, 0);
  EXPECT_EQ(streamer.GetCatagory(index)->mName, ":data:sound:Rides");
  // The key keeps the full path while the container's name is cut, and FindCatagory is given the
  // cut form.
  EXPECT_EQ(streamer.Key(index), "Sound:data:sound:Rides");
  EXPECT_EQ(streamer.FindCatagory(":data:sound:Rides"), index);
  EXPECT_EQ(streamer.FindCatagory(""), 0u);
}

TEST_F(Registry, ASharedBankSurvivesOneUnload) {
  Write("Park", "A", {{"shared"}});
  // The bank is listed here with a folder in front, yet it must resolve to the same entry as the
  // plain name in the same folder.
  Write("Park", "B", {{"x\\shared"}});
  const int64_t a = Register("Park", "A"), b = Register("Park", "B");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const uint16_t bank = Samples(Sounds(Events(Table(a))[0])[0])[0].mBank;
  ASSERT_NE(bank, 0);
  EXPECT_EQ(Samples(Sounds(Events(Table(b))[0])[0])[0].mBank, bank) << "one registry entry";
  Bank::CBank* opened = manager_->GetBank(bank);
  ASSERT_NE(opened, nullptr);
  streamer.RemoveCatagory(a);
  // The pointer must not change: B still refers to the bank, so removing A may neither close nor
  // reopen it. Only the removal of B lets it go.
  EXPECT_EQ(manager_->GetBank(bank), opened);
  streamer.RemoveCatagory(b);
  EXPECT_EQ(streamer.GetBankContainer(bank), nullptr);
  EXPECT_EQ(manager_->GetBank(bank), nullptr);
}

TEST_F(Registry, GlobalBanksComeFromTheGlobalFolder) {
  WriteBank(kvl::kit::GlobalBankFolder(Sound()), "voices");
  MapSound sound;
  sound.samples = {{1, 1, 1, 1}};
  SfxMap sfx;
  sfx.records.push_back({0, {{1, 1, 0, 0, {sound}}}});
  // The category is written directly because Write would also put the bank in the category's own
  // folder. Flag 0x20 sends the search to the global folder, the only place where this bank
  // exists.
  kvl::kit::WriteSoundCategory(Sound() / "Speech", "Speech", {{"voices", 0x20 | 0x04}}, sfx);
  const int64_t index = Register("Speech", "Speech");
  ASSERT_GT(index, 0);
  const uint16_t bank = Samples(Sounds(Events(Table(index))[0])[0])[0].mBank;
  ASSERT_NE(bank, 0);
  EXPECT_EQ(streamer.GetBankContainer(bank)->mFolder, "Sound:Global:");
  EXPECT_NE(manager_->GetBank(bank), nullptr);
}

TEST_F(Registry, DroppableBanksAreExcludedAndRestoredInOrder) {
  // The two banks differ only in bit 0x40, which marks the first as droppable. Their samples
  // alternate, so exclusion has to move entries and not merely shorten the array.
  Write("Drop", "Drop", {{"dropbank", 0x44}, {"plainbank", 0x04}}, {1, 2, 1, 2});
  const int64_t index = Register("Drop", "Drop");
  ASSERT_GT(index, 0);
  CSoundData& sound = Sounds(Events(Table(index))[0])[0];
  const uint16_t plain = Samples(sound)[1].mBank;
  EXPECT_TRUE(manager_->IsBankDroppable(Samples(sound)[0].mBank));
  EXPECT_FALSE(manager_->IsBankDroppable(plain));

  manager_->SetDroppable(true);
  // The two samples of the plain bank move to the front and the count drops to 2. The full count
  // still remembers all four, and the dropped ones wait behind.
  EXPECT_EQ(sound.mSampleCount, 2);
  EXPECT_EQ(sound.mFullSampleCount, 4);
  EXPECT_EQ(Samples(sound)[0].mBank, plain);
  EXPECT_EQ(Samples(sound)[1].mBank, plain);
  std::vector<uint32_t> order;
  // The order is noted while the samples are excluded. Restoring raises the count but does not
  // sort them back to the order of the file.
  for (int i = 0; i < 4; ++i) order.push_back(Samples(sound)[i].mNumber * 100 + Samples(sound)[i].mBank);
  manager_->SetDroppable(false);
  EXPECT_EQ(sound.mSampleCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Samples(sound)[i].mNumber * 100 + Samples(sound)[i].mBank, order[i]);

  // The same value again does not reach the registry: its exclusion stays as the registry has it.
  streamer.SetDroppable(true);
  // The manager's own switch is already false, so this call changes nothing, and the count stays
  // at the 2 the registry just set.
  manager_->SetDroppable(false);
  EXPECT_EQ(sound.mSampleCount, 2);
  streamer.SetDroppable(false);
}

TEST_F(Registry, TheFixupTableSavesEmptySlotsAndLongNamesAsLength0) {
  Write("A", "A", {});
  Write("B", "B", {});
  Write("L", "L", {});
  const int64_t a = Register("A", "A"), b = Register("B", "B"), longOne = Register("L", "L");
  ASSERT_GT(longOne, 0);
  // Paths that long do not fit the host's path limit, so the name is lengthened in place.
  streamer.GetCatagory(static_cast<uint32_t>(longOne))->mName = std::string(255, 'n');
  // Removing A leaves a hole below B and L. Saved indices are positions in the table, so the hole
  // has to be written as an entry too.
  streamer.RemoveCatagory(static_cast<uint32_t>(a));
  kvl::test::LogCapture log;
  wml::FileSystem::CMemFile saved;
  ASSERT_EQ(saved.Open(512), 0);
  ASSERT_EQ(streamer.SaveCatgoryFixupTable(saved), 0);
  EXPECT_TRUE(log.Has("saved as empty"));
  const int32_t size = saved.GetSize();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  saved.Seek(0, wml::FileSystem::kSeekStart);
  ASSERT_EQ(saved.Read(bytes.data(), static_cast<uint32_t>(size)), size);
  uint32_t s = 0, c = 0;
  std::memcpy(&s, &bytes[0], 4);
  std::memcpy(&c, &bytes[4], 4);
  // The size field counts what follows the two four-byte header fields, hence the 8.
  EXPECT_EQ(s, static_cast<uint32_t>(size - 8));
  ASSERT_EQ(c, streamer.CatagoryCount());
  // The names start after the header and one four-byte value per entry.
  size_t at = 8 + 4 * c;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < c; ++i) {
    const uint8_t length = bytes[at++];
    // A stored length includes the closing zero, so the text is one shorter, and a length of 0
    // means no name at all. A 255-character name would need 256, which does not fit the length
    // byte.
    names.emplace_back(reinterpret_cast<const char*>(&bytes[at]), length ? length - 1 : 0);
    at += length;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(names[0], "");
  EXPECT_EQ(names[a], "") << "an empty slot";
  // Names are saved with backslashes where the key has colons.
  EXPECT_EQ(names[b], "Sound\\B\\B");
  EXPECT_EQ(names[longOne], "") << "a name of 255 characters or more";
}

TEST_F(Registry, AnOutsideFixupTableIsCheckedBeforeItIsUsed) {
  auto load = [&](std::vector<uint8_t> bytes) {
    wml::FileSystem::CMemFile file;
    file.Open(64);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, wml::FileSystem::kSeekStart);
    return streamer.LoadCatgoryFixupTable(file);
  };
  // Five bytes follow the header but the size claims nine.
  EXPECT_EQ(load({9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), -1) << "S past the section";
  // Two entries need 8 bytes of values, more than the 4 the section declares.
  EXPECT_EQ(load({4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}), -1) << "4 x C past S";
  // The values fit, but the name's length byte claims nine more bytes when the section ends right
  // after it.
  EXPECT_EQ(load({5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9}), -1) << "an entry past S";
  EXPECT_EQ(streamer.FixUpCatagoryIndex(0), 0u);
  // The smallest table accepted: one value and one empty name, 4 + 1 = 5 bytes.
  EXPECT_EQ(load({5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
}

// The audio thread's look-ups take the sound-data lock, as the registry's changes do: a reader
// walking a category's samples never meets a table freed or an array moved under it.
TEST_F(Registry, LookupsOnAnotherThreadMeetWholeTables) {
  Write("Busy", "Busy", {{"busybank", 0x44}, {"calmbank", 0x04}}, {1, 2, 1, 2});
  std::atomic<bool> done{false};
  std::atomic<uint64_t> seen{0};
  std::thread reader([&] {
    while (!done) {
      // The lock is held for the whole walk and not per call, because the event, sound and sample
      // pointers are only good until the registry next changes. It is recursive, so look-ups that
      // take it again do not block.
      std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
      for (uint32_t c = 1; c < streamer.CatagoryCount(); ++c) {
        CEventData* event = XnEventMapper::MapEvent(c, 1);
        // The index may be empty at this moment, since the main thread keeps removing the
        // category.
        if (!event) continue;
        CSoundData& sound = Sounds(*event)[0];
        for (uint32_t i = 0; i < sound.mSampleCount; ++i)
          if (streamer.GetBankContainer(Samples(sound)[i].mBank)) seen.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < 30; ++round) {
    const int64_t index = Register("Busy", "Busy");
    ASSERT_GT(index, 0);
    // Even rounds exclude the droppable samples and odd rounds restore them, so the array is
    // reordered while the reader is at work.
    manager_->SetDroppable(round % 2 == 0);
    streamer.RemoveCatagory(static_cast<uint32_t>(index));
  }
  done = true;
  reader.join();
  manager_->SetDroppable(false);
  SUCCEED() << seen.load();
}

}  // namespace

// Sound maps the kit writes, read back through the registry: walking, translation, weights,
// branches, the bank-name rule, the converted-world repair and the checks on outside maps.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "host/content_overlays.h"
#include "tests/kit/lobby_files.h"
#include "tests/sound/sound_data_fixture.h"

namespace {

using kvl::kit::MapBank;
using kvl::kit::MapEvent;
using kvl::kit::MapRecord;
using kvl::kit::MapSample;
using kvl::kit::MapSound;
using kvl::kit::SfxMap;

// Tests here build an SfxMap in memory, write it to disk with its bank files, register the
// category, and then read the loaded records through Table, Events, Sounds, Samples and Branches.
// Register gives an index above 0 on success and -1 on refusal, so tests assert the index before
// they follow any record.
class Maps : public kvl::test::SoundDataTest {
 protected:
  // A category "Rides" in Sound:Rides: over two banks, with the given map.
  int64_t Rides(const SfxMap& sfx, std::vector<MapBank> banks = {{"a\\bankone"}, {"banktwo"}}) {
    for (const MapBank& b : banks) WriteBank(Sound() / "Rides", b.text);
    kvl::kit::WriteSoundCategory(Sound() / "Rides", "Rides", banks, sfx);
    return Register("Rides", "Rides");
  }
  // A sample's braces hold its number first, its duration third and its bank position last. Bank
  // positions count from 1 in the category's bank map, so the default is sample 1 of the first
  // bank with duration 10.
  static MapSound Plain(uint32_t weight, std::vector<MapSample> samples = {{1, 65535, 10, 1}}) {
    MapSound s;
    s.weight = weight;
    s.samples = std::move(samples);
    return s;
  }
};

// The two maps fail differently: a bad bank map costs only the banks, while a bad or absent SFX
// map makes the whole registration return -1.
TEST_F(Maps, AWrongIdentifierIgnoresTheBankMapAndFailsTheSfxMap) {
  SfxMap sfx;
  sfx.records.push_back({0, {{7, 1, 0, 0, {Plain(1)}}}});
  WriteBank(Sound() / "Rides", "bankone");
  const std::vector<uint8_t> wrong = kvl::kit::BankMapBytes({{"bankone"}}, true);
  kvl::kit::WriteSoundCategory(Sound() / "Rides", "Rides", {}, sfx);
  // Written after WriteSoundCategory, so that these bytes are the bank map that Register reads.
  std::ofstream(Sound() / "Rides" / "RidesBANK.map", std::ios::binary)
      .write(reinterpret_cast<const char*>(wrong.data()), static_cast<std::streamsize>(wrong.size()));
  const int64_t index = Register("Rides", "Rides");
  ASSERT_GT(index, 0);
  // No bank was registered, so the sample's bank position 1 finds nothing in the translation.
  EXPECT_EQ(Samples(Sounds(Events(Table(index))[0])[0])[0].mBank, 0);

  sfx.wrongIdentifier = true;
  kvl::kit::WriteSoundCategory(Sound() / "Bad", "Bad", {}, sfx);
  EXPECT_EQ(Register("Bad", "Bad"), -1);
  EXPECT_EQ(Register("Missing", "Nothing"), -1);
}

// In form 0 the file holds running totals and loading takes the differences: 100, 300, 1000
// becomes 100, 300-100=200, 1000-300=700. The second event starts again from zero, so 50, 80
// becomes 50, 30; a total carried over from the first event would spoil its first weight. Form 1
// is kept as written.
TEST_F(Maps, WeightsBecomeSingleWeightsOnlyInForm0AndRestartPerEvent) {
  for (uint32_t form : {0u, 1u}) {
    SfxMap sfx;
    sfx.weightForm = form;
    sfx.records.push_back({0, {{1, 1, 0, 0, {Plain(100), Plain(300), Plain(1000)}}, {2, 1, 0, 0, {Plain(50), Plain(80)}}}});
    const int64_t index = Rides(sfx);
    ASSERT_GT(index, 0);
    CEventData* events = Events(Table(index));
    const std::vector<uint32_t> first = {Sounds(events[0])[0].mWeight, Sounds(events[0])[1].mWeight,
                                         Sounds(events[0])[2].mWeight};
    const std::vector<uint32_t> second = {Sounds(events[1])[0].mWeight, Sounds(events[1])[1].mWeight};
    if (form == 0) {
      EXPECT_EQ(first, (std::vector<uint32_t>{100, 200, 700}));
      EXPECT_EQ(second, (std::vector<uint32_t>{50, 30}));
    } else {
      EXPECT_EQ(first, (std::vector<uint32_t>{100, 300, 1000}));
    }
    // The next pass registers the same category name with the other form, so this pass's category
    // is taken out first.
    XnMapStreamer::Instance().RemoveCatagory(static_cast<uint32_t>(index));
  }
}

TEST_F(Maps, LookupsBranchesAndTheBankList) {
  SfxMap sfx;
  MapSound branching = Plain(1, {{1, 30000, 10, 2}, {2, 65535, 20, 2}});  // two samples of bank 2
  // Each branch is a target, a low and a high bound. Targets count from 1 within the event, so in
  // this event of two sounds 1 and 2 are real, 0 means none and 9 is out of range.
  branching.branches = {{1, 0, 49}, {0, 50, 100}, {9, 0, 0}, {2, 1, 2}};
  sfx.records.push_back({0x8, {{5, 3, 0, 0, {Plain(1), branching}}, {6, 1, 0, 0, {}}}});
  // The second sound's sample names bank position 9, but the bank map has two entries; it must
  // load with bank 0 instead of a stray index.
  sfx.records.push_back({0, {{8, 1, 0, 0, {Plain(1), Plain(1, {{1, 65535, 1, 9}})}}}});
  sfx.records[1].events[0].sounds[1].branches = {{1, 0, 0}};
  const int64_t index = Rides(sfx);
  ASSERT_GT(index, 0);
  const auto cat = static_cast<uint32_t>(index);

  CEventData* found = XnEventMapper::MapEvent(cat, 5);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->mPriority, 3u);
  EXPECT_EQ(XnEventMapper::MapEvent(cat, 6), nullptr) << "an event without sounds";
  EXPECT_EQ(XnEventMapper::MapEvent(cat, 8), nullptr) << "only the first record is searched";
  EXPECT_EQ(XnEventMapper::MapEvent(cat, 0), nullptr);
  EXPECT_EQ(XnEventMapper::MapEvent(0, 5), nullptr);

  CSoundData* sounds = Sounds(*found);
  CSoundBranchData* branch = Branches(sounds[1]);
  // Loading turns the target number into the arena offset of the sound record itself, with 0 for
  // no branch.
  EXPECT_EQ(branch[0].mTarget, kvl::ArenaOffset(&sounds[0]));
  EXPECT_EQ(branch[0].mHigh, 49);
  EXPECT_EQ(branch[1].mTarget, 0u) << "target 0 is no branch";
  EXPECT_EQ(branch[2].mTarget, 0u) << "beyond the event's sounds is no branch";
  EXPECT_EQ(branch[3].mTarget, kvl::ArenaOffset(&sounds[1]));
  // In the second record too, target 1 is that event's own first sound.
  CEventData& other = Events(Table(index) + 1)[0];
  EXPECT_EQ(Branches(Sounds(other)[1])[0].mTarget, kvl::ArenaOffset(&Sounds(other)[0]));

  // Bank positions became registry indexes; a position past the bank map became no bank.
  CBankContainer* two = XnMapStreamer::Instance().GetBankContainer(Samples(sounds[1])[0].mBank);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->mName, "banktwo");
  EXPECT_EQ(Samples(Sounds(other)[1])[0].mBank, 0);
  // Bank 1 once and bank 2 twice: two entries, the newest first.
  CCatagoryContainer* c = XnMapStreamer::Instance().GetCatagory(cat);
  int entries = 0;
  for (auto* n = c->mBanks; n; n = n->mNext) ++entries;
  EXPECT_EQ(entries, 2);
  // Bank 2 is the later of the two to be added, so it stands at the head of the list.
  EXPECT_EQ(c->mBanks->mIndex, Samples(sounds[1])[0].mBank);
  EXPECT_NE(manager_->GetBank(Samples(sounds[1])[0].mBank), nullptr);
}

// GetSoundIds works back from record pointers to positions counted from 0: the second event,
// second sound and second sample give 1, 1, 1 beside the category index.
TEST_F(Maps, SoundIdsOfAnInstancesRecords) {
  SfxMap sfx;
  sfx.records.push_back({0, {{1, 1, 0, 0, {Plain(1)}}, {2, 1, 0, 0, {Plain(1), Plain(1, {{1, 1, 1, 1}, {2, 1, 1, 1}})}}}});
  const int64_t index = Rides(sfx);
  ASSERT_GT(index, 0);
  CEventData& event = Events(Table(index))[1];
  CSoundData& sound = Sounds(event)[1];
  // Starting from 9, which is no expected answer, shows that each output is really written, also
  // where the result is 0.
  uint32_t c = 9, e = 9, so = 9, sa = 9;
  CMapReference::GetSoundIds(c, e, so, sa, &event, &sound, &Samples(sound)[1]);
  EXPECT_EQ(std::vector<uint32_t>({c, e, so, sa}), std::vector<uint32_t>({static_cast<uint32_t>(index), 1, 1, 1}));
  // A sample record past the sound's count is lowered to its last.
  CMapReference::GetSoundIds(c, e, so, sa, &event, &sound, &Samples(sound)[2]);
  EXPECT_EQ(sa, 1u);
  // A zeroed event that belongs to no registered category makes all four ids 0, even though the
  // sound and sample passed with it are real.
  auto* stray = static_cast<CEventData*>(kvl::ArenaAllocZeroed(sizeof(CEventData)));
  CMapReference::GetSoundIds(c, e, so, sa, stray, &sound, &Samples(sound)[0]);
  kvl::ArenaFree(stray);
  EXPECT_EQ(std::vector<uint32_t>({c, e, so, sa}), std::vector<uint32_t>({0, 0, 0, 0})) << "in no category";
  EXPECT_EQ(CMapReference::GetSoundPointer(static_cast<uint32_t>(index)),
            XnMapStreamer::Instance().GetCatagory(static_cast<uint32_t>(index)));
  EXPECT_EQ(CMapReference::GetSoundPointer(100000), nullptr);
}

// An SFX map without records is still valid: the category gets an index, but its table is null and
// a lookup must cope with that.
TEST_F(Maps, NoRecordsFindNothing) {
  const int64_t index = Rides(SfxMap{});
  ASSERT_GT(index, 0);
  EXPECT_EQ(Table(index), nullptr);
  EXPECT_EQ(XnEventMapper::MapEvent(static_cast<uint32_t>(index), 1), nullptr);
}

// The name is what follows the last backslash, unless that backslash is the very first character,
// when the text stays whole. A backslash at the end therefore leaves an empty name. The length
// passed includes the terminating zero.
TEST_F(Maps, TheBackslashRule) {
  const struct {
    std::string text, name;
  } rows[] = {{"a\\b\\name", "name"}, {"\\name", "\\name"}, {"plain", "plain"}, {"", ""}, {"x\\", ""}};
  for (const auto& r : rows)
    EXPECT_EQ(XnMapStreamer::RemovePath(r.text.c_str(), static_cast<uint32_t>(r.text.size() + 1)), r.name) << r.text;
}

TEST_F(Maps, CountsPastTheBlockAreRefused) {
  SfxMap sfx;
  sfx.records.push_back({0, {{1, 1, 0, 0, {Plain(1, {{1, 1, 1, 1}, {2, 2, 2, 1}})}}}});
  std::vector<uint8_t> bytes = sfx.Bytes();
  // The offset is 72, and the assertion after it checks that the byte there is the 2 just written,
  // so a change in the kit's layout fails here and not as a misleading refusal below.
  const size_t sampleCount = 28 + 24 + 20;  // the sound's u16 sample count
  ASSERT_EQ(bytes[sampleCount], 2);
  // 3 is one sample more than the block holds and 0xFFFF is the largest count the field can carry.
  // The bytes go in low half first.
  for (uint32_t lie : {3u, 0xFFFFu}) {
    bytes[sampleCount] = static_cast<uint8_t>(lie), bytes[sampleCount + 1] = static_cast<uint8_t>(lie >> 8);
    std::filesystem::create_directories(Sound() / "Lie");
    std::ofstream(Sound() / "Lie" / "LieSFX.map", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(Register("Lie", "Lie"), -1) << lie;
  }
  // The true sample count is put back, so the value at offset 24 is the only thing left to refuse.
  bytes[sampleCount] = 2, bytes[sampleCount + 1] = 0;
  bytes[24] = 0xFF, bytes[25] = 0xFF, bytes[26] = 0xFF, bytes[27] = 0x0F;  // U far past the end
  std::ofstream(Sound() / "Lie" / "LieSFX.map", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(Register("Lie", "Lie"), -1);
}

// The overlong second name does not fail the category: the bank before it stays registered, and
// only samples that point to position 2 lose their bank.
TEST_F(Maps, ABankMapStopsAtANameOutsideTheRules) {
  SfxMap sfx;
  sfx.records.push_back({0, {{1, 1, 0, 0, {Plain(1, {{1, 1, 1, 1}, {1, 1, 1, 2}})}}}});
  std::string longName(130, 'x');
  const int64_t index = Rides(sfx, {{"bankone"}, {longName}});
  ASSERT_GT(index, 0);
  CSampleData* samples = Samples(Sounds(Events(Table(index))[0])[0]);
  EXPECT_NE(samples[0].mBank, 0);
  EXPECT_EQ(samples[1].mBank, 0) << "a name of 128 bytes or more ends the registration of banks";
}

TEST_F(Maps, TheConvertedWorldRepairTakesTheNearerLowerDonorFirst) {
  SfxMap sfx;
  // Five sounds; the bank holds samples 1 and 2 only. Sound 2 has nothing usable; 1 and 3 do.
  std::vector<MapSound> sounds = {Plain(1, {{1, 1, 11, 1}}), Plain(1, {{7, 1, 0, 1}, {8, 1, 0, 1}, {9, 1, 0, 1}}),
                                  Plain(1, {{2, 1, 22, 1}}), Plain(1, {{2, 1, 22, 1}, {5, 1, 0, 1}}),
                                  Plain(1, {{9, 1, 0, 1}})};
  sfx.records.push_back({0, {{1, 1, 0, 0, sounds}, {2, 1, 0, 0, {Plain(1, {{9, 1, 0, 1}})}}}});
  // The repair runs while the category is being registered, so both flags are needed only around
  // that call. They are cleared before the assertion, which would otherwise leave the test with
  // them still set for later tests.
  gModBkwWorlds = true;
  kvl::gBkwThemeIsMod = true;
  const int64_t index = Rides(sfx, {{"bankone"}});
  gModBkwWorlds = false;
  kvl::gBkwThemeIsMod = false;
  ASSERT_GT(index, 0);
  CSoundData* s = Sounds(Events(Table(index))[0]);
  auto numbers = [&](int i) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < s[i].mSampleCount; ++k) out.push_back(Samples(s[i])[k].mNumber);
    return out;
  };
  // Sounds 1 and 3 are equally near to sound 2, and the lower one wins. All three of its samples
  // take the donor's number, and the duration comes along too: 11 from sound 1, not 22 from sound
  // 3.
  EXPECT_EQ(numbers(1), (std::vector<uint32_t>{1, 1, 1})) << "from position 1, not 3";
  EXPECT_EQ(Samples(s[1])[0].mDuration, 11u);
  // Sample 2 is in the bank and stays; the missing 5 is replaced by that 2 from the same sound.
  EXPECT_EQ(numbers(3), (std::vector<uint32_t>{2, 2})) << "a sound with usable samples donates to itself";
  EXPECT_EQ(numbers(4), (std::vector<uint32_t>{2})) << "the nearest is position 4, one below";
  // An event whose only sound has nothing usable is left alone.
  EXPECT_EQ(Samples(Sounds(Events(Table(index))[1])[0])[0].mNumber, 9u);
}

// The kit's lobby island sounds, found where the theme's sound resource looks, read back whole.
TEST_F(Maps, TheKitsIslandSoundsReadBack) {
  kvl::kit::GameData data;
  kvl::kit::AddIslandSounds(data, "jungle");
  data.WriteGameFolder(game());
  for (const char* name : {"cat_locallobbysfx", "cat_locallobbymusic"}) {
    uint32_t index = 0;
    // Registered straight from the theme's sound path instead of through the fixture's Register,
    // so the index is added to the fixture's list by hand. Here 0 means success and the index
    // comes back in the last argument.
    ASSERT_EQ(XnMapStreamer::Instance().RegisterCatagory("data:levels:jungle:sound:", name, index), 0) << name;
    registered_.push_back(index);
    const CCatagoryData* table = Table(index);
    ASSERT_NE(table, nullptr) << name;
    EXPECT_EQ(table->mEventCount, 6u) << name;
    // Ids 1 to 5 are looked up one by one; the sixth event is covered by the count alone.
    for (uint32_t event = 1; event <= 5; ++event) EXPECT_NE(XnEventMapper::MapEvent(index, event), nullptr) << event;
    CBankContainer* bank = XnMapStreamer::Instance().GetBankContainer(Samples(Sounds(Events(table)[0])[0])[0].mBank);
    ASSERT_NE(bank, nullptr) << name;
    EXPECT_EQ(bank->mName, "lobbyisle");
  }
}

}  // namespace

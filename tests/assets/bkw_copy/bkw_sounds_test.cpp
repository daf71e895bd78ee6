// A converted world's sounds: the loud ambient event turned down in a sound map, and lobby music made
// from the park music's map and bank, over maps and banks the content kit writes.
#include "tests/kit/bkw_sounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_lobby_music.h"
#include "assets/bkw_copy/bkw_sfx.h"
#include "tests/kit/bytes.h"

namespace kvl::assets {
namespace {

using kit::MapEvent;
using kit::MapRecord;
using kit::MapSound;
using kit::SfxMap;

// The event, the volume it must have now and the volume it gets, in that order.
constexpr BkwSfxVolumePatch kLoud = {224, 100, 6};

// Samples are numbered from 1. A sound without samples gets no branch either, which gives the
// parser a sound with nothing behind its fixed part.
MapSound Sound(uint8_t low, uint8_t high, int samples = 1) {
  MapSound s;
  s.volumeLow = low;
  s.volumeHigh = high;
  for (int i = 0; i < samples; ++i) s.samples.push_back({static_cast<uint32_t>(i + 1), 65535, 500, 1});
  if (samples > 0) s.branches.push_back({1, 0, 100});
  return s;
}

// Each inner list becomes one category; an empty list gives a category without events.
SfxMap Map(const std::vector<std::vector<MapEvent>>& categories) {
  SfxMap map;
  for (const auto& events : categories) map.records.push_back({0, events});
  return map;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// The map is read to its very end before a byte is changed, so a map that is damaged anywhere,
// even behind the event, is refused and left as it was.
TEST(BkwSfxVolume, PatchesOnlyAMapThatReadsCleanly) {
  // Two sounds, one of them without samples: the patch has to reach the second one as well, and
  // finding it depends on the length of the first.
  const MapEvent loud = {224, 1, 0, 0, {Sound(100, 100, 2), Sound(100, 100, 0)}};
  // Also at volume 100, so a patch that went by the value instead of the event would change it
  // too.
  const MapEvent other = {7, 1, 0, 0, {Sound(100, 100)}};
  struct Case {
    const char* what;
    std::vector<uint8_t> map;
    std::string error;  // empty: patched
  };
  std::vector<Case> cases;
  cases.push_back({"no categories", Map({}).Bytes(), "event 224 is not in the map"});
  {
    // The event is missing here as well, but the extra byte is what gets reported: the layout is
    // judged before the search.
    std::vector<uint8_t> m = Map({}).Bytes();
    m.push_back(0);
    cases.push_back({"one byte after the map", m, "1 bytes follow the map's last sound"});
  }
  // The header is 28 bytes, with the category count in its last four, so 27 is the longest map
  // that is still too short.
  cases.push_back({"shorter than its header", std::vector<uint8_t>(27, 0), "the map is shorter than its header"});
  cases.push_back({"an empty category before", Map({{}, {other, loud}}).Bytes(), ""});
  cases.push_back({"in two categories", Map({{loud}, {other, loud}}).Bytes(), "event 224 is in the map 2 times"});
  cases.push_back({"no sounds", Map({{MapEvent{224, 1, 0, 0, {}}}}).Bytes(), "event 224 has no sounds"});
  {
    MapEvent odd = loud;
    // A single sound off the expected volume refuses the whole patch, and the message gives the
    // lowest and highest volume found.
    odd.sounds.push_back(Sound(90, 100));
    cases.push_back({"one sound at 90", Map({{other, odd}}).Bytes(), "event 224 has volumes 90..100, not 100"});
  }
  {
    // Counts near 2^32, one place at a time: categories, events, sounds, samples.
    const std::vector<uint8_t> good = Map({{loud}}).Bytes();
    std::vector<uint8_t> m = good;
    // Byte 24 is the category count, 28 the first category's event count, 56 the event's sound
    // count, 72 and 76 the two entry counts of its first sound. With counts this large, sizes
    // worked out in 32 bits would wrap and could seem to fit.
    kit::Put32(m, 24, 0xFFFFFFFF);
    cases.push_back({"categories", m, "the map ends inside its categories"});
    m = good;
    kit::Put32(m, 28, 0xFFFFFFF0);
    cases.push_back({"events", m, "the map ends inside category 0's events"});
    m = good;
    kit::Put32(m, 52 + 4, 0xFFFFFFFF);
    cases.push_back({"sounds", m, "the map ends inside event 224's sounds"});
    m = good;
    kit::Put32(m, 72 + 4, 0xFFFFFFFF);
    cases.push_back({"other entries", m, "the map ends inside event 224's samples"});
    m = good;
    // This count is only 16 bits wide, so 0xFFFF is its largest value.
    kit::Put16(m, 72, 0xFFFF);
    cases.push_back({"sample entries", m, "the map ends inside event 224's samples"});
    m = good;
    m.pop_back();
    cases.push_back({"cut short", m, "the map ends inside event 224's samples"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, so that c.map stays as the reference for both the refused and the patched
    // case.
    std::vector<uint8_t> map = c.map;
    std::string error;
    const bool ok = PatchBkwSfxVolume(map, kLoud, error);
    EXPECT_EQ(ok, c.error.empty());
    if (!ok) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(map, c.map);
      continue;
    }
    // Only the event's own sounds change, both volume bytes.
    size_t changed = 0;
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] == c.map[i]) continue;
      ++changed;
      EXPECT_EQ(c.map[i], 100);
      EXPECT_EQ(map[i], 6);
    }
    // Two sounds with a low and a high volume byte each. A fifth change would mean that the other
    // event was touched.
    EXPECT_EQ(changed, 4u);
    std::vector<uint8_t> again = map;
    // A second run finds 6 where it expects 100 and refuses, so patching twice is noticed and does
    // no harm.
    EXPECT_FALSE(PatchBkwSfxVolume(again, kLoud, error));
    EXPECT_EQ(error, "event 224 has volumes 6..6, not 100");
    EXPECT_EQ(again, map);
  }
}

// A park music bank of samples named s1, s2, ... whose sample k is bank[k - 1].
std::vector<uint8_t> Bank(std::vector<kit::BankSample> samples) {
  kit::SoundBank bank;
  for (kit::BankSample& s : samples) bank.Add(std::move(s));
  return bank.Bytes();
}

// Sample k is named "s" and its number, so a pick's name shows which bank entry it really came
// from.
std::vector<kit::BankSample> Music(int count) {
  std::vector<kit::BankSample> out;
  for (int i = 1; i <= count; ++i) out.push_back(kit::BkwMusicSample("s" + std::to_string(i), i));
  return out;
}

// A sample is given as its number and its length in milliseconds, and each inner list is one
// group. Groups count from 1 and an empty one keeps its number, which is why the winner in the
// sixth case is group 3.
TEST(BkwLobbyMusic, PicksTheLargestClusterOfLongSamples) {
  struct Case {
    const char* what;
    std::vector<kit::BkwMusicSound> sounds;
    int group;
    std::vector<uint32_t> numbers;
    int missing = 0;
  };
  // In the third case 20150 lies 150 ms from both 20000 and 20300, so all three fall into one
  // cluster around it. Among equal clusters the first one wins, picks keep the order of the map
  // and stop at three, and a sample that the bank cannot supply is counted in missing without
  // spoiling the rest.
  const std::vector<Case> cases = {
      {"15 and 25 s are candidates, 14.999 and 25.001 s not", {{{1, 14999}, {2, 15000}}, {{3, 25001}}}, 1, {2}},
      {"25 s", {{{3, 25001}, {4, 25000}}}, 1, {4}},
      {"20150 holds both neighbours", {{{1, 20000}, {2, 20150}, {3, 20300}}}, 1, {1, 2, 3}},
      {"a larger cluster later in the group", {{{1, 15000}, {2, 20000}, {3, 20100}}}, 1, {2, 3}},
      {"equal clusters: the first group", {{{1, 16000}}, {{2, 18000}}}, 1, {1}},
      {"the larger group wins", {{{1, 16000}}, {}, {{2, 18000}, {3, 18100}}}, 3, {2, 3}},
      {"five samples give three picks", {{{5, 20000}, {4, 20000}, {3, 20000}, {2, 20000}, {1, 20000}}}, 1, {5, 4, 3}},
      {"a number twice is picked once", {{{2, 20000}, {2, 20000}, {1, 20000}}}, 1, {2, 1}},
      {"numbers 0 and past the bank are missing", {{{0, 20000}, {10, 20000}, {1, 20000}}}, 1, {1}, 2},
      {"a 44100 Hz sample, one of layer I and one without the sync are missing",
       {{{6, 20000}, {8, 20000}, {9, 20000}, {1, 20000}}}, 1, {1}, 3},
      {"layer II and layer III frames both make whole entries", {{{7, 20000}, {1, 20000}}}, 1, {7, 1}},
  };
  // Numbers 1 to 5 are good. The four added below become 6 to 9 by position, so their order must
  // match the numbers used in the cases.
  std::vector<kit::BankSample> samples = Music(5);
  samples.push_back(kit::BkwMusicSample("s6"));
  samples.back().rate = 44100;
  samples.push_back(kit::BkwMusicSample("s7"));
  samples.back().data[1] = 0xFD;  // MPEG-1 layer II
  samples.push_back(kit::BkwMusicSample("s8"));
  samples.back().data[1] = 0xF7;  // MPEG-2 layer I
  samples.push_back(kit::BkwMusicSample("s9"));
  samples.back().data[0] = 0x7F;  // no sync
  const std::vector<uint8_t> bank = Bank(samples);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BkwLobbyMusic music;
    std::string error;
    ASSERT_TRUE(BuildBkwLobbyMusic(kit::BkwMusicMap(c.sounds).Bytes(), bank, music, error)) << error;
    std::vector<uint32_t> numbers;
    for (const BkwLobbyPick& pick : music.picks) {
      numbers.push_back(pick.number);
      EXPECT_EQ(pick.group, c.group);
      EXPECT_EQ(pick.name, "s" + std::to_string(pick.number));
    }
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(music.missing, c.missing);
  }
}

TEST(BkwLobbyMusic, WritesBankAndMapsOfThePicks) {
  std::vector<kit::BankSample> samples = Music(3);
  // Exactly 16 characters: the name has to be read by the width of its field, not up to a zero
  // byte.
  samples[1].name = "sixteen-letters!";  // no zero byte after it
  const std::vector<uint8_t> bank = Bank(samples);
  // One pick and three picks, the smallest and the largest result.
  for (size_t n : {1u, 3u}) {
    SCOPED_TRACE(n);
    kit::BkwMusicSound sound;
    // Lengths one millisecond apart, so that all samples fall into one cluster and each can still
    // be told apart in the map.
    for (uint32_t k = 1; k <= n; ++k) sound.push_back({k, 20000 + k});
    BkwLobbyMusic music;
    std::string error;
    ASSERT_TRUE(BuildBkwLobbyMusic(kit::BkwMusicMap({sound}).Bytes(), bank, music, error)) << error;
    ASSERT_EQ(music.picks.size(), n);
    if (n == 3) {
      EXPECT_EQ(music.picks[1].name, "sixteen-letters!");
    }

    // The bank: its own offsets, then the picks' entries copied whole.
    const std::vector<uint8_t>& sdt = music.sdt;
    ASSERT_EQ(Le32(sdt, 0), n);
    // The entries start behind the count and n offsets: byte 8 for one pick, byte 16 for three.
    size_t at = 4 + 4 * n;
    for (uint32_t k = 1; k <= n; ++k) {
      EXPECT_EQ(Le32(sdt, 4 * k), at);
      const size_t from = Le32(bank, 4 * k);
      // An entry is a 40-byte header and its data, whose length is at byte 4 of the header.
      const size_t length = 40 + Le32(bank, from + 4);
      // Stops the test before memcmp could read past the end of the bank.
      ASSERT_LE(at + length, sdt.size());
      EXPECT_EQ(0, std::memcmp(sdt.data() + at, bank.data() + from, length));
      at += length;
    }
    // Nothing may follow the last entry.
    EXPECT_EQ(at, sdt.size());

    // The text starts at byte 43 and takes 17 bytes, 16 characters and a zero, which ends the file
    // at 60. The length at byte 39 counts that zero as well.
    ASSERT_EQ(music.bankMap.size(), 60u);
    EXPECT_EQ(music.bankMap[0], 0x01);
    EXPECT_EQ(Le32(music.bankMap, 24), 1u);
    EXPECT_EQ(Le32(music.bankMap, 39), 17u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(music.bankMap.data() + 43)), "Sound\\LobbyMusic");

    const std::vector<uint8_t>& sfx = music.sfxMap;
    // The part before the samples is 114 bytes and each sample takes 16, so the map has 130 bytes
    // for one pick and 162 for three.
    ASSERT_EQ(sfx.size(), 114 + 16 * n);
    EXPECT_EQ(sfx[0], 0x00);
    EXPECT_EQ(sfx[11], 0xB0);
    EXPECT_EQ(Le32(sfx, 24), 1u);
    EXPECT_EQ(Le32(sfx, 52), 1u);
    EXPECT_EQ(Le32(sfx, 68), 0x206u);
    EXPECT_EQ(Le32(sfx, 72), n);
    EXPECT_EQ(sfx[84], 100);
    EXPECT_EQ(sfx[92], 50);
    EXPECT_EQ(Le32(sfx, 102), 0xFFFFu);
    // Shares are running totals out of 65535, not single weights: three equal parts of 21845 add
    // up to 21845, 43690 and 65535, so the last is always the full range.
    const std::vector<uint32_t> shares = n == 1 ? std::vector<uint32_t>{65535} : std::vector<uint32_t>{21845, 43690, 65535};
    for (uint32_t i = 0; i < n; ++i) {
      // Samples are numbered by their place in the new bank, counting from 1.
      EXPECT_EQ(Le32(sfx, 114 + 16 * i), i + 1);
      EXPECT_EQ(Le32(sfx, 118 + 16 * i), shares[i]);
      EXPECT_EQ(Le32(sfx, 122 + 16 * i), 20001 + i);
      EXPECT_EQ(Le32(sfx, 126 + 16 * i), 1u);
    }
  }
}

TEST(BkwLobbyMusic, RefusesAMapItCannotUse) {
  const std::vector<uint8_t> bank = Bank(Music(1));
  // One sample of 20 s that the bank holds, so this map would be accepted; the damaged maps below
  // differ from it in one place each.
  const std::vector<uint8_t> good = kit::BkwMusicMap({{{1, 20000}}}).Bytes();
  struct Case {
    const char* what;
    std::vector<uint8_t> map;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 27),
                   "the music map is shorter than its header"});
  // An empty map reads without error and fails only because nothing can be picked, so it shares
  // its message with maps whose samples are too short or missing.
  cases.push_back({"no categories", kit::SfxMap().Bytes(), "no group of the park music has a whole sample of 15 to 25 s"});
  {
    std::vector<uint8_t> m = kit::SfxMap().Bytes();
    m.push_back(0);
    cases.push_back({"a byte after", m, "1 bytes follow the music map's last sound"});
  }
  cases.push_back({"nothing long enough", kit::BkwMusicMap({{{1, 5000}}}).Bytes(),
                   "no group of the park music has a whole sample of 15 to 25 s"});
  cases.push_back({"only missing samples", kit::BkwMusicMap({{{4, 20000}}}).Bytes(),
                   "no group of the park music has a whole sample of 15 to 25 s"});
  // Each count is spoilt in turn, from the outermost to the innermost, and the message has to name
  // the level where the map runs out.
  for (auto [at, message] : {std::pair<size_t, const char*>{24, "the music map ends inside its categories"},
                             {28, "the music map ends inside its events"},
                             {52 + 4, "the music map ends inside its sounds"},
                             {72, "the music map ends inside its samples"},
                             {72 + 4, "the music map ends inside its samples"}}) {
    std::vector<uint8_t> m = good;
    // The count at 72 is 16 bits wide: 0xFFFF fills it and leaves the two bytes behind it zero.
    kit::Put32(m, at, at == 72 ? 0xFFFF : 0xFFFFFFFF);
    cases.push_back({message, m, message});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BkwLobbyMusic music;
    // A leftover value, to show that a refusal also resets the count of missing samples.
    music.missing = 5;
    std::string error;
    EXPECT_FALSE(BuildBkwLobbyMusic(c.map, bank, music, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(music.sdt.empty() && music.bankMap.empty() && music.sfxMap.empty() && music.picks.empty());
    EXPECT_EQ(music.missing, 0);
  }
}

}  // namespace
}  // namespace kvl::assets

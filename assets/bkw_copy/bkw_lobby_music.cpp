/*
 * Turns a park music map and its sample bank into three byte buffers plus a list of what was
 * picked. The map is walked once from front to back into groups, one for each sound, and has to be
 * used up exactly. The groups then compete: samples that the bank really holds and that last long
 * enough are clustered by length, and the largest cluster wins. Its distinct samples are copied
 * whole into a new bank, and the two maps are written to match that bank's numbering. The outputs
 * are moved to the caller at the very end, so a refusal leaves nothing half filled.
 */
#include "assets/bkw_copy/bkw_lobby_music.h"

#include <cstddef>
#include <cstring>
#include <set>

namespace kvl::assets {

namespace {

constexpr uint8_t kBankId[16] = {0x01, 0x2C, 0x61, 0xE9, 0xD0, 0x31, 0xD2, 0x11,
                                 0xB4, 0x09, 0x00, 0xA0, 0xC9, 0x93, 0xF2, 0x03};
constexpr uint8_t kSfxId[16] = {0x00, 0x2C, 0x61, 0xE9, 0xD0, 0x31, 0xD2, 0x11,
                                0xB4, 0x09, 0x00, 0xB0, 0xC9, 0x93, 0xF2, 0x03};
constexpr char kBankName[] = "Sound\\LobbyMusic";  // 16 characters
constexpr uint32_t kShortest = 15000;
constexpr uint32_t kLongest = 25000;
constexpr size_t kMostPicks = 3;
const char kNoCandidate[] = "no group of the park music has a whole sample of 15 to 25 s";

// Reads without a bounds check, so each caller first proves that the bytes are there. The 32-bit
// result lets Le32 shift the upper half without touching a sign bit.
uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

void PutFloat(std::vector<uint8_t>& bytes, float value) {
  // Copying the bits gives the float's stored form without breaking the aliasing rules: 1.0f goes
  // out as 00 00 80 3F.
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Put32(bytes, bits);
}

struct MapSample {
  uint32_t number = 0;
  uint32_t length = 0;
};

// A whole bank entry: a 40-byte header of the one form the lobby plays, then MPEG audio data of
// layer II or III. The park music is known by both: a frame header's layer bits 10 or 01.
struct Entry {
  bool whole = false;
  uint64_t offset = 0;
  uint64_t length = 0;  // 40 + L

  // The checks run in an order that makes each read legal before it happens. Any failed check
  // returns with whole still false; offset may already be set by then, so offset and length mean
  // something only once whole is true.
  Entry(const std::vector<uint8_t>& bank, uint32_t number) {
    const uint64_t size = bank.size();
    if (size < 4 || number == 0 || number > Le32(bank.data())) return;
    // Sample numbers start at 1 because the first four bytes hold the count: sample 1 has its
    // offset at byte 4, sample 2 at byte 8.
    const uint64_t slot = uint64_t{4} * number;
    if (slot + 4 > size) return;
    offset = Le32(bank.data() + slot);
    // Comparing offset with size first keeps the subtraction from wrapping, so the 40 header bytes
    // are known to exist.
    if (offset > size || size - offset < 40) return;
    const uint8_t* header = bank.data() + offset;
    const uint64_t data = Le32(header + 4);
    if (Le32(header) != 40 || Le16(header + 24) != 22050 || header[26] != 16 || (header[27] & 1) == 0) return;
    // More than three data bytes are required, which also covers the two frame bytes read below.
    // The sum of offset, header and data stays within the bank, and the later copy relies on that.
    if (data <= 3 || data > size - offset - 40) return;
    const uint8_t* frame = header + 40;
    if (frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) return;  // the sync
    const uint8_t layer = frame[1] & 0x06;
    if (layer != 0x04 && layer != 0x02) return;  // layer II or layer III
    length = 40 + data;
    whole = true;
  }
};

// Returns false so that a failed check can reset the result, set the message and leave in a single
// return statement.
bool Refuse(BkwLobbyMusic& out, std::string& error, const std::string& message) {
  out = BkwLobbyMusic();
  error = message;
  return false;
}

}  // namespace

void Put16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Every table in the map is followed directly by the contents of its rows, depth first: a
// category's events, then for each event its sounds, then for each sound its samples and its
// 8-byte rows. One running position, at, is therefore enough to find everything.
bool BuildBkwLobbyMusic(const std::vector<uint8_t>& musicMap, const std::vector<uint8_t>& musicBank,
                        BkwLobbyMusic& out, std::string& error) {
  out = BkwLobbyMusic();
  const uint64_t size = musicMap.size();
  const uint8_t* map = musicMap.data();
  if (size < 28) return Refuse(out, error, "the music map is shorter than its header");
  const uint64_t categories = Le32(map + 24);
  // Counts come from the data, so each is compared with the bytes that remain before it is used.
  // This keeps at from passing size, and so size - at cannot wrap.
  if (categories > size || categories * 24 > size - 28) return Refuse(out, error, "the music map ends inside its categories");

  std::vector<std::vector<MapSample>> groups;
  uint64_t at = 28 + categories * 24;
  for (uint64_t c = 0; c < categories; ++c) {
    const uint64_t events = Le32(map + 28 + c * 24);
    if (events > size || events * 20 > size - at) return Refuse(out, error, "the music map ends inside its events");
    const uint64_t eventTable = at;
    // Steps over the whole event table, so at now stands on the first event's sound table while
    // eventTable still finds the rows.
    at += events * 20;
    for (uint64_t e = 0; e < events; ++e) {
      const uint64_t sounds = Le32(map + eventTable + e * 20 + 4);
      if (sounds > size || sounds * 42 > size - at) return Refuse(out, error, "the music map ends inside its sounds");
      const uint64_t soundTable = at;
      at += sounds * 42;
      for (uint64_t s = 0; s < sounds; ++s) {
        const uint8_t* sound = map + soundTable + s * 42;
        const uint64_t samples = Le16(sound);
        const uint64_t others = Le32(sound + 4);
        // The sample table is tested before its size is subtracted for the second test; in the
        // other order the subtraction could wrap.
        if (samples > size || samples * 16 > size - at || others > size || others * 8 > size - at - samples * 16)
          return Refuse(out, error, "the music map ends inside its samples");
        std::vector<MapSample> group;
        for (uint64_t k = 0; k < samples; ++k) group.push_back({Le32(map + at + k * 16), Le32(map + at + k * 16 + 8)});
        // A sound without samples still adds an empty group, because the group's place in this
        // list gives the sound number reported in the picks.
        groups.push_back(std::move(group));
        at += samples * 16 + others * 8;
      }
    }
  }
  // Leftover bytes mean the tables were not laid out as read, so the whole map is refused rather
  // than used in part.
  if (at != size) return Refuse(out, error, std::to_string(size - at) + " bytes follow the music map's last sound");
  if (groups.empty()) return Refuse(out, error, kNoCandidate);

  // Each group's best cluster: the first largest set of candidates within 1 % of one candidate's length.
  int32_t missing = 0;
  int32_t chosen = 0;
  std::vector<MapSample> best;
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<MapSample> candidates;
    for (const MapSample& sample : groups[g]) {
      if (!Entry(musicBank, sample.number).whole) {
        // Counted for each mention whatever its length, so a broken sample that two sounds list
        // counts twice.
        ++missing;
        continue;
      }
      if (sample.length >= kShortest && sample.length <= kLongest) candidates.push_back(sample);
    }
    std::vector<MapSample> groupBest;
    for (const MapSample& c : candidates) {
      std::vector<MapSample> cluster;
      for (const MapSample& x : candidates) {
        // Taking the smaller from the larger avoids wrapping, since the lengths are unsigned.
        const uint64_t gap = x.length > c.length ? x.length - c.length : c.length - x.length;
        // One percent in whole numbers: around 20000 ms a gap of 200 gives 20000 and fits, while
        // 201 gives 20100 and does not.
        if (gap * 100 <= c.length) cluster.push_back(x);
      }
      // A candidate has gap 0 to itself, so any candidate at all yields a cluster of at least one.
      // The strict comparison keeps the earlier cluster on a tie, and the same holds between
      // groups below.
      if (cluster.size() > groupBest.size()) groupBest = std::move(cluster);
    }
    if (groupBest.size() > best.size()) {
      best = std::move(groupBest);
      chosen = static_cast<int32_t>(g + 1);
    }
  }
  if (best.empty()) return Refuse(out, error, kNoCandidate);

  std::vector<BkwLobbyPick> picks;
  std::vector<Entry> entries;
  std::set<uint32_t> taken;
  for (const MapSample& sample : best) {
    if (picks.size() == kMostPicks) break;
    // A sample listed twice in the cluster is copied once, so fewer than three picks can result.
    // There is at least one, because best is not empty here, and the division by n further down
    // depends on it.
    if (!taken.insert(sample.number).second) continue;
    const Entry entry(musicBank, sample.number);
    // The name field is read as at most 16 bytes because it may fill them without a closing zero.
    const char* name = reinterpret_cast<const char*>(musicBank.data() + entry.offset + 8);
    picks.push_back({chosen, sample.number, sample.length, std::string(name, strnlen(name, 16))});
    entries.push_back(entry);
  }
  const uint32_t n = static_cast<uint32_t>(picks.size());

  std::vector<uint8_t> sdt;
  Put32(sdt, n);
  // The first entry begins after the count and the offset table: with three picks that is 4 + 12 =
  // 16. Each further offset adds the length of the entry before it, header included.
  uint64_t offset = 4 + 4 * uint64_t{n};
  for (const Entry& entry : entries) {
    Put32(sdt, static_cast<uint32_t>(offset));
    offset += entry.length;
  }
  // The entries are copied in the order their offsets were written; both loops have to run over
  // the same list.
  for (const Entry& entry : entries)
    sdt.insert(sdt.end(), musicBank.begin() + static_cast<std::ptrdiff_t>(entry.offset),
               musicBank.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.length));

  std::vector<uint8_t> bankMap(kBankId, kBankId + 16);
  for (uint32_t v : {0u, 0u, 1u, 0u}) Put32(bankMap, v);
  bankMap.push_back(0);
  Put32(bankMap, 0);
  bankMap.push_back(1);
  bankMap.push_back(0);
  // The size counts the closing zero, so 17 is written for the 16 characters, and the same 17
  // bytes follow.
  Put32(bankMap, sizeof kBankName);
  bankMap.insert(bankMap.end(), kBankName, kBankName + sizeof kBankName);

  std::vector<uint8_t> sfx(kSfxId, kSfxId + 16);
  for (uint32_t v : {0u, 0u, 1u, 1u, 0u, 3u}) Put32(sfx, v);
  PutFloat(sfx, 1.0f);
  for (uint32_t v : {0u, 0u, 1u, 1u, 0u, 4000u, 0x206u, n, 0u, 0u}) Put32(sfx, v);
  sfx.push_back(100);
  sfx.push_back(100);
  Put16(sfx, 0);
  Put32(sfx, 0);
  sfx.push_back(50);
  sfx.push_back(50);
  sfx.insert(sfx.end(), 8, 0);
  Put32(sfx, 0xFFFF);
  PutFloat(sfx, 100.0f);
  Put32(sfx, 0);
  for (uint32_t i = 1; i <= n; ++i) {
    // The number refers to the new bank, counted from 1 in pick order, and no longer to the park's
    // bank.
    Put32(sfx, i);
    // Rising upper bounds that split 0 to 65535 into n nearly equal shares: 21845, 43690 and 65535
    // for three picks. Multiplying before dividing makes the last one exactly 65535 for any n.
    Put32(sfx, static_cast<uint32_t>(uint64_t{i} * 65535 / n));
    Put32(sfx, picks[i - 1].length);
    Put32(sfx, 1);
  }

  out.sdt = std::move(sdt);
  out.bankMap = std::move(bankMap);
  out.sfxMap = std::move(sfx);
  out.picks = std::move(picks);
  out.missing = missing;
  return true;
}

}  // namespace kvl::assets

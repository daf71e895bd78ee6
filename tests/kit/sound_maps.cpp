/*
 * Serialises a sound category into its two binary map files and writes them to disk. Both maps
 * share one head, made of an identifier and a weight form word, and are built in memory by
 * appending to an Out. Fixed-size entries come first with their counts, and the variable parts
 * follow in the same order, so a reader can walk the file without offsets. EventKindsMap supplies
 * a ready-made map for tests.
 */
#include "tests/kit/sound_maps.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kvl::kit {

namespace {

const uint8_t kBankId[16] = {0x01, 0x2C, 0x61, 0xE9, 0xD0, 0x31, 0xD2, 0x11,
                             0xB4, 0x09, 0x00, 0xA0, 0xC9, 0x93, 0xF2, 0x03};
const uint8_t kSfxId[16] = {0x00, 0x2C, 0x61, 0xE9, 0xD0, 0x31, 0xD2, 0x11,
                            0xB4, 0x09, 0x00, 0xB0, 0xC9, 0x93, 0xF2, 0x03};

class Out {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  // Low byte first, built by shifts so that the result does not depend on the host:
  // U32(0xDEADBEEF) appends EF BE AD DE. The wider writers rest on this one.
  void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
  void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  std::vector<uint8_t> bytes;
};

void Header(Out& out, const uint8_t id[16], bool wrong, uint32_t weightForm) {
  out.Raw(id, 16);
  // Inverts the last identifier byte while it is still the last byte of the output, so this has to
  // come before the weight form is written.
  if (wrong) out.bytes[out.bytes.size() - 1] ^= 0xFF;
  out.U32(weightForm);
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // Missing folders are created first, because opening a file for writing does not create them.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// A 28-byte head, then one 11-byte entry per bank, then the texts. The second loop must keep the
// order of the first, as nothing else ties a text to its entry.
std::vector<uint8_t> BankMapBytes(const std::vector<MapBank>& banks, bool wrongIdentifier) {
  Out out;
  Header(out, kBankId, wrongIdentifier, 0);
  out.U32(0);
  out.U32(static_cast<uint32_t>(banks.size()));
  for (const MapBank& bank : banks) {
    // The first nine bytes are the reader's own bookkeeping; the file's are never read.
    for (int i = 0; i < 9; ++i) out.U8(0xEE);
    out.U8(bank.flags);
    out.U8(0);
  }
  for (const MapBank& bank : banks) {
    // The length counts the closing zero, which is written too: "banks\rides" has 11 characters
    // and gives 12.
    out.U32(static_cast<uint32_t>(bank.text.size() + 1));
    out.Raw(bank.text.c_str(), bank.text.size() + 1);
  }
  return out.bytes;
}

// The order is level by level within each record: the heads of its events, then for each event the
// heads of its sounds, then each sound's samples followed by its branches. Entries have fixed
// sizes of 24 bytes for a record, 20 for an event, 42 for a sound, 16 for a sample and 8 for a
// branch. Moving a loop or a field shifts everything after it.
std::vector<uint8_t> SfxMap::Bytes() const {
  Out out;
  Header(out, kSfxId, wrongIdentifier, weightForm);
  out.U32(0);
  out.U32(static_cast<uint32_t>(records.size()));
  for (const MapRecord& record : records) {
    out.U32(static_cast<uint32_t>(record.events.size()));
    out.U32(0xDEADBEEF);  // set by the reader
    out.U16(record.volumeMask);
    out.U16(13);
    out.F32(0.2f), out.F32(2.0f), out.F32(0.5f);
  }
  for (const MapRecord& record : records) {
    for (const MapEvent& event : record.events) {
      out.U32(event.id);
      out.U32(static_cast<uint32_t>(event.sounds.size()));
      out.U32(0xDEADBEEF);
      out.U32(event.priority);
      out.U16(event.flags);
      out.U16(event.parameter);
    }
    // A second pass over the same events, since the heads of the whole record have to come before
    // the sounds of its first event.
    for (const MapEvent& event : record.events) {
      for (const MapSound& sound : event.sounds) {
        // The sample count is 16 bits wide, whereas the branch count below is 32.
        out.U16(static_cast<uint16_t>(sound.samples.size()));
        out.U16(0);
        out.U32(static_cast<uint32_t>(sound.branches.size()));
        out.U32(0xDEADBEEF);
        out.U8(sound.volumeLow), out.U8(sound.volumeHigh);
        // The cast keeps the bit pattern of a negative pitch, so -1 is written as FF.
        out.U8(static_cast<uint8_t>(sound.pitchLow)), out.U8(static_cast<uint8_t>(sound.pitchHigh));
        out.U16(sound.delayLow), out.U16(sound.delayHigh);
        out.U16(0);
        out.U16(sound.parameter1), out.U16(sound.controls1), out.U16(sound.parameter2), out.U16(sound.controls2);
        out.U32(sound.weight);
        out.F32(sound.distance);
        out.U32(0xDEADBEEF);
      }
      for (const MapSound& sound : event.sounds) {
        for (const MapSample& sample : sound.samples) {
          out.U32(sample.number);
          out.U32(sample.threshold);
          out.U32(sample.duration);
          out.U16(sample.bank);
          out.U16(0);
        }
        for (const MapBranch& branch : sound.branches) {
          out.U32(branch.target);
          out.U16(0);
          out.U8(branch.low), out.U8(branch.high);
        }
      }
    }
  }
  return out.bytes;
}

std::string BankFileName(const std::string& text) {
  const size_t slash = text.rfind('\\');
  // "banks\rides" gives "ridesHD.sdt". A text whose only backslash is its first character is kept
  // whole, like one with none.
  return (slash == std::string::npos || slash == 0 ? text : text.substr(slash + 1)) + "HD.sdt";
}

void WriteSoundCategory(const std::filesystem::path& folder, const std::string& name,
                        const std::vector<MapBank>& banks, const SfxMap& sfx) {
  // With no banks the file is not touched, so one left from an earlier call stays in the folder.
  if (!banks.empty()) WriteFile(folder / (name + "BANK.map"), BankMapBytes(banks));
  WriteFile(folder / (name + "SFX.map"), sfx.Bytes());
}

std::filesystem::path GlobalBankFolder(const std::filesystem::path& soundFolder) { return soundFolder / "Global"; }

SfxMap EventKindsMap() {
  auto sound = [](uint32_t weight, std::vector<MapSample> samples) {
    MapSound s;
    s.weight = weight;
    s.samples = std::move(samples);
    return s;
  };
  // A sound with a single sample, whose threshold is the highest 16-bit value.
  auto one = [&](uint32_t number) { return sound(1, {{number, 65535, 500, 1}}); };
  MapRecord record;
  // The braces fill MapEvent by position: id, priority, flags, parameter, sounds. The two weights
  // are separate shares and not running totals, because the map keeps its default weight form of
  // 1.
  record.events.push_back({1, 10, 0x0, 0,
                           {sound(32768, {{1, 32767, 500, 1}, {2, 65535, 500, 1}}),
                            sound(32768, {{3, 32767, 500, 1}, {4, 65535, 500, 1}})}});
  record.events.push_back({2, 10, 0x8, 0, {one(1)}});
  record.events.push_back({3, 10, 0x4 | 0x10, 0, {one(1), one(2), one(3)}});
  MapSound root = one(1);
  // Targets count from 1 within the event, so 2 and 3 mean the second and third sounds listed
  // below. The two ranges meet at 49 and 50 without a gap.
  root.branches = {{2, 0, 49}, {3, 50, 100}};
  record.events.push_back({4, 10, 0x4 | 0x2 | 0x400, 5, {root, one(2), one(3)}});
  std::vector<MapSound> eight;
  // The sample numbers run 1, 2, 3, 4 and then repeat, because the bank is expected to hold just
  // four samples.
  for (uint32_t i = 0; i < 8; ++i) eight.push_back(one(1 + i % 4));
  record.events.push_back({5, 10, 0x4 | 0x2 | 0x100, 0, eight});
  MapSound delayed = one(1);
  delayed.delayLow = 1000;
  delayed.delayHigh = 3000;
  // Copied after the delays are set, so both sounds share them and differ only in their sample.
  MapSound delayed2 = delayed;
  delayed2.samples = {{2, 65535, 500, 1}};
  record.events.push_back({6, 10, 0x4, 0, {delayed, delayed2}});
  SfxMap map;
  map.records.push_back(record);
  return map;
}

}  // namespace kvl::kit

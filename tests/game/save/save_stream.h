// A saved game's module stream taken apart, for tests and the save_diff tool: the file's head, the
// inflated stream cut into its modules by the tags that close them, and where two saves differ,
// named by module (and, in the sprite scripts, by slot and field).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/save/save_load.h"
#include "game/sprites/sprite_script.h"

namespace kvl::test {

struct SaveFileParts {
  std::vector<uint8_t> head;    // the version word and the uncompressed head
  std::vector<uint8_t> stream;  // the inflated module stream; empty when the file is not a whole save
};

inline SaveFileParts ReadSaveFile(const std::filesystem::path& path) {
  SaveFileParts parts;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < kSaveHeadSize) return parts;
  // The head: the version, the language and its notice, the required rides, the key, the record's
  // flag and, when it is set, the published-park record.
  size_t headSize = kSaveHeadSize;
  uint32_t flag = 0;
  std::memcpy(&flag, bytes.data() + headSize - 4, 4);
  if (flag) headSize += kSaveRecordSize;
  if (bytes.size() <= headSize) return parts;
  parts.head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headSize));
  // The block: a 28-byte head (a magic word, the stream's length, the block's length and zlib's
  // window bits) and the deflated stream.
  const uint8_t* block = bytes.data() + headSize;
  const size_t blockSize = bytes.size() - headSize;
  if (blockSize < 28) return parts;
  uint32_t words[4];
  std::memcpy(words, block, sizeof words);
  const uint32_t length = words[1], total = words[2];
  const int bits = static_cast<int>(words[3]);
  if (length == 0 || length > (256u << 20) || total < 28 || total > blockSize) return parts;
  parts.stream.resize(length);
  z_stream z{};
  if (inflateInit2(&z, bits) != Z_OK) {
    parts.stream.clear();
    return parts;
  }
  z.next_in = const_cast<Bytef*>(block + 28);
  z.avail_in = total - 28;
  z.next_out = parts.stream.data();
  z.avail_out = length;
  const int answer = inflate(&z, Z_FINISH);
  const uLong out = z.total_out;
  inflateEnd(&z);
  if (answer != Z_STREAM_END || out != length) parts.stream.clear();
  return parts;
}

struct SavedModule {
  std::string name;
  size_t from = 0, to = 0;  // the module's bytes in the stream, its closing tag left out
};

// The stream's modules in their save order. Each tagged module ends at the first appearance of its
// tag after the one before; the action recording before the world has no tag of its own, and the
// interface's tags and the park's extras follow the last tag.
inline std::vector<SavedModule> SaveModulesOf(const std::vector<uint8_t>& stream) {
  static const struct {
    const char* tag;
    const char* name;
  } kTagged[] = {{"WRLD", "action recording and world"},           {"SPSC", "sprite scripts"}, {"PART", "particles"},
                 {"MESS", "messages"},        {"CLOK", "game clock"},     {"VANT", "wall clock"},
                 {"GSYS", "game system"},     {"RSYS", "ride system"},    {"TRAK", "track rides"},
                 {"FLYR", "flying rides"},    {"RSSE", "ride scripts"},   {"KAME", "camera"},
                 {"COAS", "coasters"},        {"ADVS", "advisor speech"}, {"SOUN", "sound"},
                 {"CHTS", "cheats"},          {"ADSC", "advisor scoring"}};
  std::vector<SavedModule> modules;
  size_t at = 0;
  // The action recording opens the stream with no tag of its own: it shares the world's part.
  for (const auto& t : kTagged) {
    uint32_t tag = 0;
    for (int i = 0; i < 4; ++i) tag = tag << 8 | static_cast<uint8_t>(t.tag[i]);
    size_t end = at;
    for (; end + 4 <= stream.size(); ++end) {
      uint32_t word = 0;
      std::memcpy(&word, stream.data() + end, 4);
      if (word == tag) break;
    }
    if (end + 4 > stream.size()) break;
    modules.push_back({t.name, at, end});
    at = end + 4;
  }
  modules.push_back({"interface tags and park extras", at, stream.size()});
  return modules;
}

namespace save_stream_detail {

inline std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  std::string out;
  char two[4];
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// The field of a sprite script's record a byte offset falls in.
inline std::string ScriptField(size_t offset) {
  static const struct {
    size_t from;
    const char* name;
  } kFields[] = {{0, "text"},        {4, "slot"},       {8, "position"},   {12, "startPosition"}, {16, "lastPosition"},
                 {20, "codeBase"},   {24, "state"},     {28, "stackIndex"}, {32, "stack"},        {112, "ifDepth"},
                 {116, "gosubDepth"}, {120, "loopDepth"}, {124, "nextRunTime"}, {128, "serviceInterval"},
                 {132, "vars"},      {208, "spriteState"}};
  const char* name = "?";
  size_t from = 0;
  for (const auto& f : kFields)
    if (offset >= f.from) name = f.name, from = f.from;
  std::string out = name;
  if (std::strcmp(name, "vars") == 0 || std::strcmp(name, "stack") == 0)
    out += "[" + std::to_string((offset - from) / 4) + "]";
  else if (std::strcmp(name, "spriteState") == 0)
    out += "+" + std::to_string(offset - from);
  return out;
}

// The runs of differing bytes between two equal-length ranges, at most `limit` of them described.
inline std::string Runs(const std::vector<uint8_t>& a, size_t aFrom, const std::vector<uint8_t>& b, size_t bFrom,
                        size_t length, size_t limit, size_t& differing) {
  std::string out;
  size_t runs = 0;
  for (size_t i = 0; i < length;) {
    if (a[aFrom + i] == b[bFrom + i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < length && (a[aFrom + j] != b[bFrom + j] || (j + 1 < length && a[aFrom + j + 1] != b[bFrom + j + 1]))) ++j;
    for (size_t k = i; k < j; ++k) differing += a[aFrom + k] != b[bFrom + k];
    if (runs++ < limit)
      out += "  +" + std::to_string(i) + ": " + Hex(a, aFrom + i, std::min<size_t>(j - i, 16)) + " -> " +
             Hex(b, bFrom + i, std::min<size_t>(j - i, 16)) + (j - i > 16 ? "..." : "") + "\n";
    i = j;
  }
  if (runs > limit) out += "  (" + std::to_string(runs - limit) + " more runs)\n";
  return out;
}

// The sprite scripts: the slot table, then a record for each slot in use.
inline std::string ScriptDifferences(const std::vector<uint8_t>& a, const SavedModule& ma, const std::vector<uint8_t>& b,
                                     const SavedModule& mb, size_t limit) {
  auto slots = [](const std::vector<uint8_t>& s, const SavedModule& m, std::vector<std::pair<uint32_t, size_t>>& out) {
    if (m.to - m.from < 12) return false;
    uint32_t head[3];
    std::memcpy(head, s.data() + m.from, 12);
    if (head[1] != sizeof(tagSCRIPT) || head[2] > (m.to - m.from) / 4) return false;
    size_t record = m.from + 12 + 4 * size_t{head[2]};
    for (uint32_t i = 1; i < head[2]; ++i) {
      uint32_t entry = 0;
      std::memcpy(&entry, s.data() + m.from + 12 + 4 * size_t{i}, 4);
      if (!entry) continue;
      if (record + sizeof(tagSCRIPT) > m.to) return false;
      out.push_back({i, record});
      record += sizeof(tagSCRIPT);
    }
    return true;
  };
  std::vector<std::pair<uint32_t, size_t>> sa, sb;
  if (!slots(a, ma, sa) || !slots(b, mb, sb)) return "  (the slot table does not read)\n";
  std::string out, onlyA, onlyB;
  size_t described = 0;
  for (const auto& [slot, at] : sa) {
    const auto other = std::find_if(sb.begin(), sb.end(), [&](const auto& p) { return p.first == slot; });
    if (other == sb.end()) {
      onlyA += " " + std::to_string(slot);
      continue;
    }
    std::string fields;
    for (size_t i = 0; i < sizeof(tagSCRIPT); i += 4)
      if (std::memcmp(a.data() + at + i, b.data() + other->second + i, 4) != 0) {
        const std::string f = ScriptField(i);
        if (fields.find(f) == std::string::npos) fields += " " + f;
      }
    if (!fields.empty() && described++ < limit) out += "  slot " + std::to_string(slot) + ":" + fields + "\n";
  }
  for (const auto& [slot, at] : sb)
    if (std::none_of(sa.begin(), sa.end(), [&](const auto& p) { return p.first == slot; })) onlyB += " " + std::to_string(slot);
  if (described > limit) out += "  (" + std::to_string(described - limit) + " more slots differ)\n";
  if (!onlyA.empty()) out += "  slots only in the first:" + onlyA + "\n";
  if (!onlyB.empty()) out += "  slots only in the second:" + onlyB + "\n";
  return out;
}

}  // namespace save_stream_detail

// Where two saved games differ, module by module: empty when their bytes are the same. Each module
// that differs is named with its size in both and its runs of differing bytes (offsets from the
// module's start); the sprite scripts name the slots and fields that differ.
inline std::string SaveDifferences(const std::filesystem::path& first, const std::filesystem::path& second,
                                   size_t limit = 12) {
  using namespace save_stream_detail;
  const SaveFileParts a = ReadSaveFile(first), b = ReadSaveFile(second);
  if (a.stream.empty() || b.stream.empty())
    return std::string(a.stream.empty() ? first.string() : second.string()) + " is not a whole save\n";
  std::string out;
  size_t differing = 0;
  if (a.head != b.head) {
    out += "head (" + std::to_string(a.head.size()) + " and " + std::to_string(b.head.size()) + " bytes)\n";
    if (a.head.size() == b.head.size()) out += Runs(a.head, 0, b.head, 0, a.head.size(), limit, differing);
  }
  const std::vector<SavedModule> ma = SaveModulesOf(a.stream), mb = SaveModulesOf(b.stream);
  if (ma.size() != mb.size()) return out + "the streams hold different modules\n";
  for (size_t i = 0; i < ma.size(); ++i) {
    const size_t la = ma[i].to - ma[i].from, lb = mb[i].to - mb[i].from;
    if (la == lb && std::equal(a.stream.begin() + static_cast<std::ptrdiff_t>(ma[i].from),
                               a.stream.begin() + static_cast<std::ptrdiff_t>(ma[i].to),
                               b.stream.begin() + static_cast<std::ptrdiff_t>(mb[i].from)))
      continue;
    size_t count = 0;
    std::string runs = ma[i].name == "sprite scripts" ? ScriptDifferences(a.stream, ma[i], b.stream, mb[i], limit) : "";
    if (la == lb)
      runs += Runs(a.stream, ma[i].from, b.stream, mb[i].from, la, limit, count);
    else
      runs += "  (sizes differ: the bytes are not compared)\n";
    out += ma[i].name + " (" + std::to_string(la) + (la == lb ? "" : " and " + std::to_string(lb)) + " bytes" +
           (la == lb ? ", " + std::to_string(count) + " differ" : "") + ")\n" + runs;
  }
  if (out.empty() && a.stream != b.stream) out = "the streams differ outside their modules\n";
  return out;
}

}  // namespace kvl::test

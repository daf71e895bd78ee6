/*
 * Turns the members of one wad into a new list, leaving the input untouched. ConvertMembers walks
 * the members once, converting, copying or leaving out each; lists of animated frames are set
 * aside, because their frames are looked up under converted names. A second pass writes one still
 * per animation and enters it in the folder's preload list, and a last pass strikes preload names
 * that have no member. The order matters, as each pass reads the result of the one before. A
 * settings file that cannot be filtered ends the conversion.
 */
#include "assets/bkw_worlds/bkw_members.h"

#include <cstddef>
#include <map>
#include <set>

#include "assets/bkw_copy/bkw_coaster.h"
#include "assets/bkw_copy/bkw_wake.h"
#include "assets/formats/bkw_fsh.h"

namespace kvl::assets {

using namespace bkw;

namespace {

constexpr size_t kTgaHeader = 18;

uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The folder part and "/" of a name, or nothing at the top of the wad.
std::string FolderPrefix(const std::string& name) {
  const std::string dir = Dir(name);
  return dir.empty() ? std::string() : dir + "/";
}

// An 8-bit greyscale TGA rewritten as 32-bit true colour; false when the file is no such texture.
bool GreyToTrueColour(std::vector<uint8_t>& bytes) {
  // Only an uncompressed greyscale image (type 3) of 8 bits with no colour map qualifies; the
  // length test comes first because the header bytes are read next.
  if (bytes.size() < kTgaHeader || bytes[1] != 0 || bytes[2] != 3 || bytes[16] != 8) return false;
  const uint64_t pixels = uint64_t{Le16(&bytes[12])} * Le16(&bytes[14]);
  // Byte 0 is the length of the identification field between header and pixels. That field is not
  // copied, which is why it becomes 0 in the new header.
  const uint64_t start = kTgaHeader + bytes[0];
  if (bytes.size() < start + pixels) return false;
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + kTgaHeader);
  out[0] = 0;
  out[2] = 2;
  out[16] = 32;
  // Bits 4 and 5 hold the image's origin and stay, so the picture is not flipped; the low bits
  // state 8 bits of alpha.
  out[17] = static_cast<uint8_t>((bytes[17] & 0x30) | 8);
  out.reserve(kTgaHeader + pixels * 4);
  for (uint64_t i = 0; i < pixels; ++i) {
    const uint8_t grey = bytes[start + i];
    out.insert(out.end(), {grey, grey, grey, 255});
  }
  bytes = std::move(out);
  return true;
}

// Every line trimmed of trailing blanks, tabs and carriage returns and ended by a line feed, FSH names
// made TGA names; a last line without a line feed is kept only when it held anything.
std::string NormalisePreloadList(const std::string& text) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t feed = text.find('\n', start);
    std::string piece = text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
    // Text that ends in a line feed leaves an empty last piece, which is no line of its own.
    if (feed == std::string::npos && piece.empty()) break;
    const size_t end = piece.find_last_not_of(" \t\r");
    piece.erase(end == std::string::npos ? 0 : end + 1);
    if (Extension(piece) == ".fsh") piece = Stem(piece) + ".tga";
    out += piece + "\n";
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  return out;
}

// The word used most often (lower-cased), the earliest of equals; empty without words.
std::string MostUsedFrame(const std::string& list) {
  std::map<std::string, int> counts;
  std::vector<std::string> order;
  size_t at = 0;
  const char* space = " \t\r\n\v\f";
  for (;;) {
    const size_t begin = list.find_first_not_of(space, at);
    if (begin == std::string::npos) break;
    const size_t end = list.find_first_of(space, begin);
    const std::string word = Lower(list.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    // The order of first appearance is kept beside the map, which sorts by word; with the strict
    // comparison below, "b a a b" gives b.
    if (counts[word]++ == 0) order.push_back(word);
    if (end == std::string::npos) break;
    at = end;
  }
  std::string chosen;
  int most = 0;
  for (const std::string& word : order) {
    if (counts[word] > most) {
      most = counts[word];
      chosen = word;
    }
  }
  return chosen;
}

bool IsPreloadList(const std::string& name) { return Lower(Base(name)) == "qickload.txt"; }

// Filters one settings file and appends it to result under its old name. A coaster.sam takes its
// own table and the options the two coaster helpers prepare; the item's options are not applied to
// it. A failed filter raises the error before anything is appended.
void FilterSettings(const BkwWadMember& member, const std::vector<SamRow>& table, const BkwSamOptions& options,
                    const std::vector<SamRow>* coasterTable, const std::string& label, Log& log,
                    std::vector<BkwWadMember>& result) {
  const std::string text = Text(member.bytes);
  const std::string shown = label + "/" + member.name;
  const bool coaster = coasterTable != nullptr && Lower(Base(member.name)) == "coaster.sam";
  BkwSamOptions used;
  std::string speed, trough;
  if (coaster) {
    speed = DropCoasterSpeedLimits(text, used);
    trough = FixTroughBelt(text, used);
  } else {
    used = options;
  }
  std::string filtered, error;
  BkwSamReport report;
  if (!FilterBkwSam(coaster ? *coasterTable : table, text, used, filtered, report, error)) Fail(shown + ": " + error);

  std::set<std::string> asked;
  // What the coaster helpers asked to drop or replace is reported in their own lines, so it is
  // kept out of the log's dropped settings. An extra line counts by its key, the part before the
  // first space.
  if (coaster) {
    asked.insert(used.dropKeys.begin(), used.dropKeys.end());
    for (const std::string& line : used.extraLines) asked.insert(line.substr(0, line.find(' ')));
  }
  for (const std::string& note : report.removed) {
    if (!asked.count(note)) log.dropped.insert(label + ": " + note);
  }
  if (!speed.empty())
    log.text << "    coaster speed: " << shown << ": " << speed << " left out, the game's own speed limits apply\n";
  if (!trough.empty())
    log.text << "    trough belt: " << shown << ": " << trough
             << "; swapped and the lift's left out, so the belt shows on climbs and the water on the rest\n";
  for (const std::string& note : report.unknownIds) log.text << "    id not remapped: " << shown << ": " << note << "\n";
  result.push_back({member.name, Bytes(filtered)});
}

}  // namespace

// Works in place, and bytes is replaced only after the whole image has been checked. A single
// pixel whose alpha is not 255 keeps the file at 32 bits, as 24 bits cannot hold transparency.
void OpaqueTgaTo24(std::vector<uint8_t>& bytes) {
  if (bytes.size() <= 17 || bytes[1] != 0 || bytes[2] != 2 || bytes[16] != 32) return;
  const uint64_t pixels = uint64_t{Le16(&bytes[12])} * Le16(&bytes[14]);
  const uint64_t start = kTgaHeader + bytes[0];
  if (bytes.size() < start + 4 * pixels) return;
  for (uint64_t i = 0; i < pixels; ++i) {
    if (bytes[start + 4 * i + 3] != 255) return;
  }
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
  out[16] = 24;
  // The origin bits stay and the alpha depth becomes 0, to match pixels of three bytes.
  out[17] = static_cast<uint8_t>(bytes[17] & 0x30);
  out.reserve(bytes.size() - pixels);
  for (uint64_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &bytes[start + 4 * i];
    out.insert(out.end(), p, p + 3);
  }
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start + 4 * pixels), bytes.end());
  bytes = std::move(out);
}

std::vector<BkwWadMember> ConvertMembers(const std::vector<BkwWadMember>& members, const std::vector<SamRow>* table,
                                         const BkwSamOptions* options, const std::vector<SamRow>* coasterTable,
                                         const std::string& label, Log& log, bool lakeRide) {
  // Gathered before the main loop, since a .tga may come earlier in the wad than the .fsh that
  // replaces it.
  std::set<std::string> fshStems;
  for (const BkwWadMember& m : members) {
    if (Extension(m.name) == ".fsh") fshStems.insert(Lower(Stem(m.name)));
  }

  std::vector<BkwWadMember> result;
  // Points into members, which stays unchanged, and not into result, whose elements move as it
  // grows.
  std::vector<const BkwWadMember*> animated;
  for (const BkwWadMember& m : members) {
    StopIfCancelled(log);
    const std::string ext = Extension(m.name);
    const std::string shown = label + "/" + m.name;
    if (ext == ".fsh") {
      std::vector<uint8_t> tga;
      std::string error;
      if (!BkwFshToTga(m.bytes, tga, error)) {
        log.text << "    texture not converted: " << shown << ": " << error << "\n";
        continue;
      }
      OpaqueTgaTo24(tga);
      ++log.texturesConverted;
      result.push_back({Stem(m.name) + ".tga", std::move(tga)});
      continue;
    }
    if (ext == ".tga" && fshStems.count(Lower(Stem(m.name)))) {
      log.text << "    texture left out: " << shown << " (a .fsh of the same name wins)\n";
      continue;
    }
    // A .tga that is not 8-bit greyscale falls through and is copied as it is at the end of the
    // loop.
    if (ext == ".tga") {
      std::vector<uint8_t> bytes = m.bytes;
      if (GreyToTrueColour(bytes)) {
        OpaqueTgaTo24(bytes);
        ++log.texturesConverted;
        result.push_back({m.name, std::move(bytes)});
        continue;
      }
    }
    if (IsPreloadList(m.name)) {
      result.push_back({m.name, Bytes(NormalisePreloadList(Text(m.bytes)))});
      continue;
    }
    if (ext == ".ifl") {
      animated.push_back(&m);
      continue;
    }
    if (ext == ".md2") {
      const std::string folder = Lower(Base(Dir(m.name)));
      if (folder == "textures" || folder == "stexture") {
        log.text << "    left out: " << shown << " (a mesh among the textures)\n";
        continue;
      }
      std::vector<uint8_t> changed;
      // The lake's own ride keeps its wake; its meshes, and those HideWake declines, are copied
      // unchanged below.
      if (!lakeRide && HideWake(m.bytes, changed)) {
        log.text << "    wake hidden: " << shown << " (Brackwell draws it on its lake)\n";
        result.push_back({m.name, std::move(changed)});
        continue;
      }
    }
    if (ext == ".sam" && Lower(Base(m.name)).rfind("online_", 0) == 0) {
      log.text << "    left out: " << shown << " (online)\n";
      continue;
    }
    if (ext == ".sam" && table != nullptr && options != nullptr) {
      FilterSettings(m, *table, *options, coasterTable, label, log, result);
      continue;
    }
    result.push_back(m);
  }

  // Each animated texture becomes its most used frame under the list's own name.
  for (const BkwWadMember* list : animated) {
    const std::string folder = FolderPrefix(list->name);
    std::string frame = MostUsedFrame(Text(list->bytes));
    // The frame is looked up among converted members, where a .fsh already has its .tga name. A
    // water.ifl listing w1.fsh twice and w2.fsh once thus gives the bytes of w1.tga the name
    // water.tga.
    if (Extension(frame) == ".fsh") frame = Stem(frame) + ".tga";
    const std::string target = Stem(list->name) + ".tga";
    const std::string shown = label + "/" + list->name;
    bool targetThere = false;
    const BkwWadMember* source = nullptr;
    for (const BkwWadMember& m : result) {
      const std::string lower = Lower(m.name);
      targetThere = targetThere || lower == Lower(target);
      if (lower == Lower(folder + frame)) source = &m;
    }
    if (targetThere) {
      log.text << "    left out: " << shown << " (" << Base(target) << " is there already)\n";
      continue;
    }
    if (source == nullptr) {
      log.text << "    left out: " << shown << " (its frame " << frame << " is not there)\n";
      continue;
    }
    // Copied first: push_back may move result's elements, and source points at one of them.
    std::vector<uint8_t> bytes = source->bytes;
    result.push_back({target, std::move(bytes)});
    for (BkwWadMember& m : result) {
      if (Lower(m.name) != Lower(folder + "qickload.txt")) continue;
      // Without the line feed the new name would run on from the last one and neither would match
      // a member.
      if (!m.bytes.empty() && m.bytes.back() != '\n') m.bytes.push_back('\n');
      const std::string line = Base(target) + "\n";
      m.bytes.insert(m.bytes.end(), line.begin(), line.end());
    }
    log.text << "    animated texture " << shown << " written as " << Base(target) << ", its most used frame ("
             << frame << ")\n";
  }

  // Preload lists name only textures that are present.
  std::set<std::string> present;
  // Collected after the stills were added, so the lines just entered for them are kept.
  for (const BkwWadMember& m : result) present.insert(Lower(m.name));
  for (BkwWadMember& m : result) {
    if (!IsPreloadList(m.name) || m.bytes.empty()) continue;
    const std::string folder = FolderPrefix(m.name);
    const std::string text = Text(m.bytes);
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
      const size_t feed = text.find('\n', start);
      const std::string line = text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
      start = feed == std::string::npos ? text.size() : feed + 1;
      if (line.empty()) {
        out += "\n";
        continue;
      }
      // Names in a list are relative to the list's folder. Only the lookup copy gets forward
      // slashes and lower case; the line itself is written back as it stood.
      std::string candidate = folder + line;
      for (char& c : candidate) {
        if (c == '\\') c = '/';
      }
      if (present.count(Lower(candidate))) {
        out += line + "\n";
      } else {
        log.text << "    qickload name left out: " << label << "/" << m.name << ": " << line << " (not in this wad)\n";
      }
    }
    m.bytes = Bytes(out);
  }
  return result;
}

}  // namespace kvl::assets

// A translation's fonts against its letters, and its character map against its fonts: the two base
// editions draw 248 and 249 letters and read bytes through different character maps.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "assets/containers/source.h"
#include "assets/translations/unofficial_import_steps.h"

namespace kvl::assets {

namespace fs = std::filesystem;
using translation::Bytes;

namespace {

constexpr char kUsEdition[] = "the US edition's";
constexpr char kEuropeanEdition[] = "the European edition's";

bool Has(const Candidate& candidate, const std::string& name) { return candidate.files.count(name) != 0; }

// A file of the installed game, when it can be read whole and is no larger than a table may be.
bool ReadInstalled(const fs::path& path, Bytes& bytes) {
  // With an error code a missing file is just a false return, not an exception, which lets
  // MapThatApplies go on to its next path. The size is checked before any byte is loaded.
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > translation::kReadLimit) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Bytes read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A length other than the one measured above means the file was cut short or changed meanwhile,
  // so it counts as unreadable. The caller's bytes are replaced only after this test.
  if (in.bad() || read.size() != size) return false;
  bytes = std::move(read);
  return true;
}

}  // namespace

// Compares the edition found in each text table with the one the fonts are drawn for, and words
// the mismatch as a clause without a full stop, since the caller may join another clause to it
// with "; ". Returns "" when there is nothing to tell.
std::string OtherEdition(const Candidate& candidate, const std::map<std::string, std::vector<uint8_t>>& text,
                         const std::string& fontsEdition,
                         const std::map<std::string, std::vector<uint8_t>>& replacements, Source& source) {
  if (fontsEdition.empty()) return "";
  std::string other;
  std::vector<std::string> tables;
  for (const auto& [name, bytes] : text) {
    if (!translation::EndsWith(name, ".str")) continue;
    const std::string origin = Origin(bytes);
    // A table whose edition cannot be told is no evidence of a mismatch, so it is passed over.
    if (origin.empty() || origin == fontsEdition) continue;
    other = origin;
    tables.push_back(translation::FileName(*candidate.files.at(name)));
  }
  if (tables.empty()) return "";
  std::vector<std::string> maps;
  for (const char* name : {"mbtouni.dat", "unitomb.dat"}) {
    const auto found = candidate.files.find(name);
    // A map listed in the replacements will not be installed from the pack, so the note must not
    // name it.
    if (found == candidate.files.end() || replacements.count(name)) continue;
    Bytes bytes;
    std::string error;
    if (translation::Read(source, *found->second, bytes, error) && Origin(bytes) == other)
      maps.push_back(translation::FileName(*found->second));
  }
  std::string note = translation::Listed(tables) + (tables.size() == 1 ? " is " : " are ") + other +
                     " own, written in its character table, but its fonts are drawn for " + fontsEdition +
                     ", so every letter in " + (tables.size() == 1 ? "it" : "them") + " shows as another one";
  if (!maps.empty())
    note += " (its " + translation::Listed(maps) + (maps.size() == 1 ? " is " : " are ") + other + " too)";
  return note;
}

namespace translation {

// Tries the nearest map first: the candidate's own, then one from a folder with the same root,
// then the installed game's. A failed read at one stage just leads to the next, and an empty
// result means that no map was found.
Bytes MapThatApplies(Source& source, const Candidate& candidate, const std::vector<const Candidate*>& ranked,
                     const std::string& assets) {
  Bytes bytes;
  std::string error;
  if (const auto own = candidate.files.find("mbtouni.dat");
      own != candidate.files.end() && Read(source, *own->second, bytes, error))
    return bytes;
  // The ranked list puts American folders ahead of others that also have a map, so that order
  // decides which sibling's map is used.
  for (const Candidate* sibling : ranked) {
    if (sibling->root != candidate.root) continue;
    const auto map = sibling->files.find("mbtouni.dat");
    if (map != sibling->files.end() && Read(source, *map->second, bytes, error) && !bytes.empty()) return bytes;
  }
  // Up to eight installed paths are tried, four editions with two language folders each. The
  // American folder's letters are looked up in the US editions first, any other language's in the
  // European ones.
  const bool american = candidate.language == "American";
  const char* const usFirst[] = {"us", "us-pc", "eur", "eur-pc"};
  const char* const eurFirst[] = {"eur", "eur-pc", "us", "us-pc"};
  for (const char* edition : american ? usFirst : eurFirst) {
    for (const char* language : {"English", "American"}) {
      const fs::path path = fs::path(assets) / edition / "Korvo Data" / "data" / "Language" / language / "MBToUni.dat";
      if (ReadInstalled(path, bytes)) return bytes;
    }
  }
  return {};
}

// Needs the used letters, counts, uses and character map already in the judged record, so it must
// run after CheckTable and MapThatApplies. Fonts are read into the same text map as the tables,
// and therefore share their memory limit.
void CheckFontsAndMaps(Source& source, const Candidate& candidate, Judged& judged, const std::atomic<bool>& cancel) {
  for (const auto& [name, entry] : candidate.files) {
    if (!EndsWith(name, ".wm4")) continue;
    if (cancel.load()) {
      judged.reason = "cancelled";
      return;
    }
    if (!ReadText(source, name, *entry, judged)) return;
  }

  std::set<uint16_t> glyphCounts;
  uint64_t generalFonts = 0;
  std::map<uint8_t, std::vector<std::string>> undrawn;
  for (const auto& [name, bytes] : judged.text) {
    if (!judged.reason.empty()) break;
    const bool general = GeneralFont(name);
    if (!EndsWith(name, ".wm4")) continue;
    std::set<uint8_t> empty;
    if (!CheckFont(name, bytes, judged.used, general, empty, judged.reason)) break;
    // Other fonts only have to pass CheckFont; the letter count, blank letters and edition are
    // judged on the general fonts alone.
    if (!general) continue;
    const std::string file = FileName(*candidate.files.at(name));
    // The letter count is little-endian in bytes 6 and 7, read only once CheckFont has accepted
    // the font: F8 00 gives 248.
    const uint16_t count = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    glyphCounts.insert(count);
    for (uint8_t letter : empty) undrawn[letter].push_back(file);
    ++generalFonts;
    // The set is ordered, so if its last letter fits, all do. With a count of 248, letter 248
    // passes and 249 is refused.
    if (!judged.used.empty() && *judged.used.rbegin() > count) {
      const uint8_t highest = *judged.used.rbegin();
      judged.reason = Letter(highest, judged.mbtouni) + ", used in " + Used(highest, judged.uses, candidate) +
                      ", is past the last of " + file + "'s " + std::to_string(count) +
                      (count == 1 ? " letter" : " letters") + ", so the game would draw it from outside the font";
    }
  }

  if (!undrawn.empty()) {
    uint64_t total = 0, blank = 0;
    // Bytes up to 32 are left out of the total. The pack is refused when more than one letter in a
    // hundred would be blank: of 1000 letters, 10 blank ones pass and 11 do not. Each letter
    // counts once here, however many fonts lack it.
    for (int b = 33; b < 256; ++b) total += judged.counts[b];
    for (const auto& [letter, fonts] : undrawn) blank += judged.counts[letter];
    if (judged.reason.empty() && total < 100 * blank)
      judged.reason = "its fonts draw " + std::to_string(blank) + " of its " + std::to_string(total) +
                      " letters as nothing: " +
                      Undrawn(undrawn, generalFonts, judged.uses, candidate, judged.mbtouni);
  }

  std::string edition;
  // The edition is known only when all general fonts agree on 248 or 249 letters. Otherwise it
  // stays empty, which turns off both the map replacement and the comparison in OtherEdition.
  if (glyphCounts.size() == 1) {
    if (*glyphCounts.begin() == 248) edition = kUsEdition;
    if (*glyphCounts.begin() == 249) edition = kEuropeanEdition;
  }

  if (judged.reason.empty() && Has(candidate, "mbtouni.dat") && !edition.empty()) {
    Bytes pack;
    std::string error;
    if (Read(source, *candidate.files.at("mbtouni.dat"), pack, error)) {
      const std::string origin = Origin(pack);
      Bytes mbtouni, unitomb;
      if (!origin.empty() && origin != edition && FittingCodePage(pack, edition, mbtouni, unitomb)) {
        // The two maps are replaced as a pair even when the pack brings only mbtouni.dat, so that
        // both directions of the conversion belong to the same edition.
        judged.replacements["mbtouni.dat"] = std::move(mbtouni);
        judged.replacements["unitomb.dat"] = std::move(unitomb);
        std::vector<std::string> names = {FileName(*candidate.files.at("mbtouni.dat"))};
        if (Has(candidate, "unitomb.dat")) names.push_back(FileName(*candidate.files.at("unitomb.dat")));
        judged.mapNote = "its " + Listed(names) + (names.size() == 1 ? " is " : " are ") + origin +
                         ", but its fonts are drawn for " + edition + ", so " + edition +
                         " own are used instead, and the names the game writes itself, like the park's, show right";
      }
    }
  }

  // Must follow the replacement above, because OtherEdition leaves replaced maps out of its note.
  judged.displayNote = OtherEdition(candidate, judged.text, edition, judged.replacements, source);
  // Blank letters too rare for a refusal still reach the user through this note.
  if (!undrawn.empty()) {
    if (!judged.displayNote.empty()) judged.displayNote += "; ";
    judged.displayNote += Undrawn(undrawn, generalFonts, judged.uses, candidate, judged.mbtouni);
  }
}

}  // namespace translation
}  // namespace kvl::assets

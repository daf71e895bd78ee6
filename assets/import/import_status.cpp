/*
 * Turns the importer's per-record edition bits into the counts, state words and sentences shown
 * for an edition, and the counts of a language into one line of text. DescribeEdition makes one
 * pass over the manifest, sorting each record of the edition into present, needed or film totals
 * and asking GapText what a missing one costs. Readiness is decided only after that pass, and
 * StateWord reads its result. Nothing here keeps state or touches the disk.
 */
#include "assets/import/import_status.h"

#include <cstring>
#include <string_view>

namespace kvl::assets {
namespace {

constexpr uint32_t kSideFile = kRecordResourceFork | kRecordFinderInfo;

const char kRepairedText[] =
    "Damaged settings, repaired from the original game's: your lines the game can read are kept.";

// What a missing file costs the player; the first row that applies wins.
enum class GapMatch { FilmContaining, AnyFilm, Exactly, StartingWith, Containing, SaffronGroup, Anything };

struct GapRule {
  GapMatch match;
  const char* pattern;
  const char* text;
};

// Order matters: the two logo rows must stand before AnyFilm, which takes every film, and Anything
// must stay last because it matches whatever reaches it.
constexpr GapRule kGapRules[] = {
    {GapMatch::FilmContaining, "/wm.", "The Wendmoor logo film is skipped. Play still works."},
    {GapMatch::FilmContaining, "/zr.", "The ZR logo film is skipped. Play still works."},
    {GapMatch::AnyFilm, "", "This opening film is skipped when chosen at random. The other films still play."},
    {GapMatch::Exactly, "data/ui.wad", "The game's menus need this file. Play waits for a good copy."},
    {GapMatch::StartingWith, "data/Init/", "The game's menus need this file. Play waits for a good copy."},
    {GapMatch::StartingWith, "data/Language/", "The game needs this file to show its text. Play waits for a good copy."},
    {GapMatch::StartingWith, "data/fonts/", "The game needs this file to show its text. Play waits for a good copy."},
    {GapMatch::Containing, "Speech/", "The game's voices need this file. Play waits for a good copy."},
    {GapMatch::StartingWith, "data/levels/",
     "This world's rides, scenery or settings need this file. Play waits for a good copy."},
    {GapMatch::SaffronGroup, "",
     "The Saffron bonus rides need this file. The base game can still play without Saffron."},
    {GapMatch::Anything, "", "The game needs this file to load correctly. Play waits for a good copy."},
};

// Returns a pointer to a literal in the table, which is what lets FileGap hold a view of it
// without a copy.
const char* GapText(const ManifestRecord& record) {
  const std::string_view dest = record.destination;
  const bool film = record.group == Group::Movies;
  for (const GapRule& rule : kGapRules) {
    switch (rule.match) {
      case GapMatch::FilmContaining:
        if (film && dest.find(rule.pattern) != std::string_view::npos) return rule.text;
        break;
      case GapMatch::AnyFilm:
        if (film) return rule.text;
        break;
      case GapMatch::Exactly:
        if (dest == rule.pattern) return rule.text;
        break;
      case GapMatch::StartingWith:
        if (dest.starts_with(rule.pattern)) return rule.text;
        break;
      case GapMatch::Containing:
        if (dest.find(rule.pattern) != std::string_view::npos) return rule.text;
        break;
      case GapMatch::SaffronGroup:
        if (record.group == Group::Saffron) return rule.text;
        break;
      case GapMatch::Anything:
        return rule.text;
    }
  }
  return "";
}

bool HasBit(const std::vector<uint8_t>& bits, size_t index, EditionSet bit) {
  return index < bits.size() && (bits[index] & bit) != 0;
}

bool IsFilmMain(const ManifestRecord& record) {
  return record.group == Group::Movies && (record.flags & kSideFile) == 0;
}

bool EndsWith(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

}  // namespace

// Importer writes these words to launcher.ini as edition states, so changing one changes that
// file. A single present file is enough for "partial", even an optional one.
const char* EditionStatus::StateWord() const {
  if (unlocked) return "unlocked";
  return present != 0 ? "partial" : "absent";
}

// The position in the table is the source number, so the first three names must keep the order of
// missing_by_source.
const char* SourceDiscName(uint8_t source) {
  static constexpr const char* kNames[] = {"the US Mac CD", "the European PC CD", "the Saffron CD",
                                           "a disc with that language"};
  return source < std::size(kNames) ? kNames[source] : "";
}

const char* LanguageStatus::StateWord() const {
  static constexpr const char* kWords[] = {"absent", "partial", "available"};
  return state < std::size(kWords) ? kWords[state] : "?";
}

// Only a partial language lists what it lacks: 8 of 10 text files and 3 of 4 meshes give ":
// partial, 2 of 10 text files and 1 of 4 meshes missing" after the name.
std::string LanguageStatus::Line() const {
  std::string line = name + ": " + StateWord();
  if (state == 2) {
    if (olderTextTables) line += ", older text tables";
    if (needsDateFonts) line += ", date fonts from the base edition";
    return line;
  }
  if (state != 1) return line;

  struct Category {
    uint64_t total, present;
    const char* word;
  };
  const Category categories[] = {{textFiles, textPresent, "text files"},
                                 {filterFiles, filterPresent, "filter files"},
                                 {meshes, meshesPresent, "meshes"},
                                 {speechFiles, speechPresent, "speech files"}};
  std::vector<std::string> items;
  for (const Category& c : categories) {
    // Also keeps the unsigned subtraction below from wrapping if more files are present than the
    // total.
    if (c.present < c.total) {
      items.push_back(std::to_string(c.total - c.present) + " of " + std::to_string(c.total) + " " + c.word);
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // Three items read ", a, b and c": the first comma parts the list from the state word, and
    // "and" goes before the last item only.
    line += (i == 0) ? ", " : (i + 1 == items.size() ? " and " : ", ");
    line += items[i];
  }
  if (!items.empty()) line += " missing";
  if (needsDateFonts && !dateFontsPresent) {
    line += items.empty() ? ", text and speech present, needs" : "; needs";
    line += " the US or European edition (its date fonts)";
  }
  return line;
}

// Takes no lock, so the caller must keep the three vectors still; Importer's Status and Counts
// hold its mutex around the call.
EditionStatus DescribeEdition(Edition edition, const std::vector<uint8_t>& present, const std::vector<uint8_t>& edited,
                              const std::vector<uint8_t>& repaired, bool withGaps) {
  const EditionSet bit = Bit(edition);
  EditionStatus status;
  status.edition = bit;
  const ManifestRecord* records = ManifestRecords();
  const size_t count = ManifestRecordCount();
  for (size_t i = 0; i < count; ++i) {
    const ManifestRecord& record = records[i];
    if ((record.editions & bit) == 0) continue;
    const bool main = (record.flags & kSideFile) == 0;
    const bool filmMain = IsFilmMain(record);
    const bool isPresent = HasBit(present, i, bit);
    ++status.files;
    if (main) ++status.main_files;

    // A film kept in both formats counts once, under its ".mov" record, present when either is.
    bool counted = (record.flags & kRecordRequired) != 0;
    bool countsPresent = isPresent;
    const std::string_view dest = record.destination;
    // With the ".tgq" present and the ".mov" absent, the pair adds 2 to files, 1 to present, and 1
    // to both films_needed and films_present. If the counterpart is not required, each record
    // counts on its own.
    if (counted && filmMain && (EndsWith(dest, ".mov") || EndsWith(dest, ".tgq"))) {
      const ManifestRecord* other = FilmCounterpart(record, bit);
      if (other != nullptr && (other->flags & kRecordRequired) != 0) {
        if (EndsWith(dest, ".tgq")) {
          counted = false;
        } else {
          // The subtraction gives a manifest index only because the counterpart points into the
          // same records array.
          countsPresent = isPresent || HasBit(present, static_cast<size_t>(other - records), bit);
        }
      }
    }

    if (isPresent) {
      ++status.present;
      if (main) ++status.main_present;
      // The size comes from the manifest's first hash, not from the disk, so an edited file still
      // adds its listed size.
      if (record.hashCount > 0) status.bytes += RecordHash(record, 0).size;
      if (HasBit(edited, i, bit)) ++status.edited;
      if (HasBit(repaired, i, bit)) {
        ++status.repaired;
        // A repaired file is present, so it is listed for the player's information and does not
        // block.
        if (withGaps) status.gaps.push_back({record.destination, kRepairedText, false});
      }
    }
    // Optional files and the ".tgq" half of a pair stop here, so their absence never shows as a
    // gap or in the missing counts.
    if (!counted) continue;
    if (countsPresent) {
      if (filmMain) {
        ++status.films_needed;
        ++status.films_present;
      } else {
        ++status.needed;
        ++status.needed_present;
      }
      continue;
    }
    const auto source = static_cast<size_t>(record.source);
    // A source past the three slots gets no per-disc count, but its file still counts as needed
    // and is listed below.
    if (source < status.missing_by_source.size()) {
      ++status.missing_by_source[source];
      if (main) ++status.missing_main_by_source[source];
    }
    if (filmMain) {
      ++status.films_needed;
      if (withGaps) status.gaps.push_back({record.destination, GapText(record), false});
    } else {
      ++status.needed;
      if (withGaps) status.gaps.push_back({record.destination, GapText(record), true});
    }
  }
  // Films are left out: 120 of 120 needed files with 3 of 5 films is unlocked, 119 of 120 is not.
  // The zero test keeps an edition with no needed files from unlocking on 0 == 0.
  status.unlocked = status.needed != 0 && status.needed_present == status.needed;
  return status;
}

}  // namespace kvl::assets

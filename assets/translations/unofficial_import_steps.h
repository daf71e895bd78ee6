// The steps of taking in a fan translation that its import shares between its files: what is known of
// one candidate folder while it is judged, its fonts and character map, and its installation.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "assets/import/translation_records.h"
#include "assets/translations/unofficial_language.h"

namespace kvl::assets::translation {

using Bytes = std::vector<uint8_t>;
// Lower-case file name to the file's bytes: the tables, later also the fonts.
using TextMap = std::map<std::string, Bytes>;

// The tables and fonts of one candidate are held in memory while it is judged: a few MiB in a real
// translation, so a folder of many large ".str" or ".wm4" files cannot fill the memory.
constexpr uint64_t kTextHeldLimit = 64u << 20;

// One candidate while it is judged; the first failure sets `reason` and every later step is skipped.
struct Judged {
  TextMap text;
  uint64_t held = 0;  // the bytes of `text`
  std::set<uint8_t> used;
  ByteCounts counts{};
  LetterUses uses;
  std::string reason;
  Bytes mbtouni;  // the character map that applies; may be empty
  std::string mapNote;
  std::string displayNote;
  // "mbtouni.dat" and "unitomb.dat" made for the fonts' edition, written in place of the pack's own.
  std::map<std::string, Bytes> replacements;
};

// What the import calls the translation it installs.
struct Naming {
  std::string word;  // the language its text reads as; "" when not known
  std::string name;
  std::string description;
  std::string label;
};

enum class Outcome { Refused, Cancelled, Added, Updated, AlreadyAdded };

std::string Lower(std::string text);
bool EndsWith(const std::string& text, const std::string& tail);
// The entries a translation is taken from: data, readable, and at a safe path.
bool Usable(const Entry& entry);
// "Polish (unofficial translation)", or the known project's own description.
std::string Label(const std::string& name, const std::string& description);

// The character map of the candidate, of another folder of its pack, or of the installed game.
Bytes MapThatApplies(Source& source, const Candidate& candidate, const std::vector<const Candidate*>& ranked,
                     const std::string& assets);
// One table or font into the text map, within kTextHeldLimit; false with the reason set otherwise.
bool ReadText(Source& source, const std::string& name, const Entry& entry, Judged& judged);
// Reads and checks the fonts, refuses letters they cannot draw, and makes the two notes and any
// character map replaced for the fonts' edition. A cancel stops the reading of the fonts with the
// reason "cancelled".
void CheckFontsAndMaps(Source& source, const Candidate& candidate, Judged& judged, const std::atomic<bool>& cancel);

struct Installation {
  Outcome outcome = Outcome::Refused;
  uint64_t files = 0;  // the files it holds (or would have held)
  std::string parts;
};
// Chooses, stages and installs the files of a candidate that passed every check; refusals set the
// judged reason. `naming.label` becomes the other language's when the same files are kept under it.
Installation Install(Source& source, const Candidate& candidate, Judged& judged, Naming& naming,
                     const std::string& assets, const std::atomic<bool>& cancel, SupplementResult& result);

using RenameFunction = std::function<void(const std::filesystem::path&, const std::filesystem::path&,
                                          std::error_code&)>;
// Puts `staged` in the place of `target`: an existing target is renamed to `aside` first and removed
// only once the staged folder is in; when that fails it goes back. False with `ec` on failure.
bool ReplaceFolder(const std::filesystem::path& staged, const std::filesystem::path& target,
                   const std::filesystem::path& aside, std::error_code& ec, const RenameFunction& rename = {});
// A folder left aside by a replacement that was cut off: put back when its place is empty, else removed.
void RestoreLeftover(const std::filesystem::path& target, const std::filesystem::path& aside);

}  // namespace kvl::assets::translation

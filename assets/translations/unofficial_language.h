// Fan translations of the game's text: the checks of their tables, fonts and paths, and the
// detection of their language and of the edition their character map belongs to.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "assets/import/import_status.h"
#include "assets/import/importer.h"
#include "assets/import/translation_records.h"

namespace kvl::assets {

// One of the game's text tables: its file name, the number stored in it, and its line count.
struct Table {
  const char* file;
  uint32_t number;
  uint32_t lines;
};

extern const std::array<Table, 21> kTables;

// Where one letter occurs in one table: the first four lines (from 1) and how many lines use it.
struct Uses {
  std::vector<uint32_t> lines;
  uint32_t count = 0;
};

using ByteCounts = std::array<uint64_t, 256>;
using LetterUses = std::map<uint8_t, std::map<std::string, Uses>>;

// A relative path with no empty, "." or ".." part and none of \ : tab, LF, CR.
bool SafePath(const std::string& path);
// The fonts whose coverage of the text matters (not the date, cash or title fonts).
bool GeneralFont(const std::string& name);
// Walks a ".str" table as the game reads it and tallies its literal text.
bool CheckTable(const std::string& name, const std::vector<uint8_t>& bytes, std::set<uint8_t>& used,
                ByteCounts& counts, LetterUses& uses, std::string& error);
// Walks a ".wm4" font as the game reads it; a general font adds the used letters it draws as nothing.
bool CheckFont(const std::string& name, const std::vector<uint8_t>& bytes, const std::set<uint8_t>& used,
               bool general, std::set<uint8_t>& undrawn, std::string& error);

// The language a byte tally reads as through the character map, or "" when it cannot be told.
std::string TextLanguage(const ByteCounts& counts, const std::vector<uint8_t>& mbtouni);
// The tables (by name) read as English text through the map (or byte for byte without one).
bool EnglishText(const std::map<std::string, std::vector<uint8_t>>& tables, const std::vector<uint8_t>& mbtouni);
// "the US edition's", "the European edition's" or "", by the manifest's records of these bytes.
std::string Origin(const std::vector<uint8_t>& data);
// One base edition's character map turned into the other's, with its reverse map.
bool OtherCodePage(const std::vector<uint8_t>& mbtouni, std::vector<uint8_t>& mbtouniOut,
                   std::vector<uint8_t>& unitombOut);
// OtherCodePage whose two results are both files of `origin`'s edition.
bool FittingCodePage(const std::vector<uint8_t>& mbtouni, const std::string& origin,
                     std::vector<uint8_t>& mbtouniOut, std::vector<uint8_t>& unitombOut);

// How many bytes from 1 up the character map gives a character, as the game's map loader reads its
// head, and no more than its data holds; 0 when it is no character map.
uint32_t MapEntries(const std::vector<uint8_t>& mbtouni);
// "byte 0xE9", with the character the map gives it in quotes and brackets when it is printable.
std::string Letter(uint8_t byte, const std::vector<uint8_t>& mbtouni);
// Where the byte occurs: "uitext.str lines 3, 7 and 2 others"; "" when nowhere.
std::string Used(uint8_t byte, const LetterUses& uses, const Candidate& candidate);
// The letters that fonts draw as nothing, with the fonts and the lines that use them.
std::string Undrawn(const std::map<uint8_t, std::vector<std::string>>& undrawn, uint64_t fontCount,
                    const LetterUses& uses, const Candidate& candidate, const std::vector<uint8_t>& mbtouni);

// The note on tables written in the other base edition's character table than the one the fonts are
// drawn for ("" when there is none); `replacements` are the character maps written in the pack's place.
std::string OtherEdition(const Candidate& candidate, const std::map<std::string, std::vector<uint8_t>>& text,
                         const std::string& fontsEdition,
                         const std::map<std::string, std::vector<uint8_t>>& replacements, Source& source);

// Takes the fan translations a dropped source holds: finds their folders, checks, names and installs
// them under "lang" of the assets folder. Never throws; every problem is a line of the result.
SupplementResult ImportUnofficialLanguages(Source& source, const std::string& assets,
                                           const std::atomic<bool>& cancel);
// Sets the importer's translation hooks: taking translations from a source, and listing them.
void ConfigureUnofficialLanguages(ImporterConfig& config);

// The two known releases of the 2000 Russian translation, by the SHA-256 (lower-case hexadecimal) of
// their "uitext.str" and "uihelptext.str". None is known to this program; the table ships empty.
struct ProjectRelease {
  std::string uitext;
  std::string uihelptext;
};
std::vector<ProjectRelease>& RussianProjectReleases();

// A language the launcher offers for naming a translation: its English name and its own ("" if none).
struct TranslationLanguage {
  const char* name;
  const char* native;
};

// The unofficial languages kept in "lang" under the assets folder whose files match their inventory.
std::vector<LanguageStatus> UnofficialLanguages(const std::string& assetsRoot);
const std::vector<TranslationLanguage>& TranslationLanguages();
// Gives a translation of unknown language (`current`) the language the user chose, renaming its folder.
bool NameUnofficialLanguage(const std::string& assetsRoot, const std::string& current, const std::string& language,
                            std::string& newName, std::string& message);
// The index in TranslationLanguages of the language the dropped paths' names name, or -1.
int SuggestedTranslationLanguage(const std::vector<std::string>& paths);

namespace translation {
using NamingRename =
    std::function<void(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)>;
// NameUnofficialLanguage with its renames made through `rename` (empty: the file system's), so that a
// failure at any one of them can be tried.
bool NameUnofficialLanguageWith(const std::string& assetsRoot, const std::string& current,
                                const std::string& language, std::string& newName, std::string& message,
                                const NamingRename& rename);
}  // namespace translation

}  // namespace kvl::assets

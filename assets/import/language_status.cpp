// Every language the game can be played in: the manifest's language packs from the installed files,
// then the unofficial translations of the languages hook.
#include <algorithm>
#include <cstring>

#include "assets/files/import_paths.h"
#include "assets/import/importer.h"

namespace kvl::assets {
namespace {

// A folder counts as having the date fonts only when all four of these are installed in it.
constexpr const char* kDateFonts[] = {"DATEBIG.wm4", "DATEMED.wm4", "DATESMALL.wm4", "DATETINY.wm4"};

struct DateFontFolder {
  Edition edition;
  const char* folder;
};
// Folder and font name are joined as they stand, so each folder must end in a slash:
// "data/Language/English/" gives "data/Language/English/DATEBIG.wm4".
constexpr DateFontFolder kDateFontFolders[] = {{Edition::Eur, "data/Language/English/"},
                                               {Edition::Us, "data/Language/American/"},
                                               {Edition::EurPc, "data/Language/English/"},
                                               {Edition::UsPc, "data/Language/American/"}};

// A record index past the end of the bits counts as not installed, so an empty vector reads as
// nothing present.
bool Present(const std::vector<uint8_t>& bits, uint32_t record, Edition edition) {
  return record < bits.size() && (bits[record] & Bit(edition)) != 0;
}

// A content that another language's pack also holds says nothing of this language.
bool OwnFile(const ManifestRecord& record, std::string_view language) {
  // Goes through every content the record accepts, not just the one that was installed, so a
  // single shared alternative is enough to answer false.
  for (unsigned k = 0; k < record.hashCount; ++k) {
    const ManifestHash& hash = RecordHash(record, k);
    for (const ManifestRecord* other : FindByContent(hash.size, hash.digest)) {
      const std::string_view dest = other->destination;
      if ((other->editions & Bit(Edition::Lang)) == 0 || !dest.starts_with("lang/")) continue;
      // The 5 is the length of "lang/". In "lang/French/data/x" the next slash is at 11, and
      // substr(5, 6) yields "French".
      const size_t slash = dest.find('/', 5);
      if (slash == std::string_view::npos) continue;
      if (dest.substr(5, slash - 5) != language) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<LanguageStatus> Importer::Languages() const {
  std::lock_guard lock(mutex);
  return LanguagesLocked();
}

// Takes no lock itself but reads present, so the caller must hold mutex, as Languages() does.
std::vector<LanguageStatus> Importer::LanguagesLocked() const {
  const ManifestRecord* records = ManifestRecords();
  const size_t count = ManifestRecordCount();

  bool dateFonts = false;
  // One complete folder is enough, but fonts spread over two do not add up: three under English
  // and one under American leave dateFonts false.
  for (const DateFontFolder& place : kDateFontFolders) {
    bool all = true;
    for (const char* font : kDateFonts) {
      const ManifestRecord* record = FindByDest(Bit(place.edition), std::string(place.folder) + font);
      all = all && record != nullptr && Present(present, static_cast<uint32_t>(record - records), place.edition);
    }
    dateFonts = dateFonts || all;
  }

  std::vector<LanguageStatus> statuses;
  const ManifestLanguage* languages = ManifestLanguages();
  for (size_t l = 0; l < ManifestLanguageCount(); ++l) {
    const std::string language = languages[l].name;
    LanguageStatus status;
    status.name = language;
    status.olderTextTables = (languages[l].flags & kLanguageOlderTexts) != 0;
    status.needsDateFonts = (languages[l].flags & kLanguageNeedsDateFonts) != 0;
    status.dateFontsPresent = dateFonts;
    const std::string prefix = "lang/" + language + "/";
    const std::string textFolder = prefix + "data/Language/" + language + "/";
    bool ownFound = false;

    // The binary search needs the records sorted by destination in strcmp order. The prefix sorts
    // before every longer name that starts with it, so this finds the start of the language's
    // block, and the loop can stop at the first name without the prefix.
    const ManifestRecord* first = std::lower_bound(
        records, records + count, prefix,
        [](const ManifestRecord& record, const std::string& key) { return std::strcmp(record.destination, key.c_str()) < 0; });
    for (const ManifestRecord* record = first; record != records + count; ++record) {
      const std::string_view dest = record->destination;
      if (!dest.starts_with(prefix)) break;
      if ((record->editions & Bit(Edition::Lang)) == 0) continue;
      const bool installed = Present(present, static_cast<uint32_t>(record - records), Edition::Lang);
      // Optional files are only counted. A missing one does not keep the language from state 2.
      if ((record->flags & kRecordRequired) == 0) {
        ++status.optionalFiles;
        status.optionalPresent += installed;
        continue;
      }
      const std::string base = import_paths::Lower(import_paths::BaseName(dest));
      const size_t dot = base.rfind('.');
      uint64_t* total;
      uint64_t* have;
      // The folder is tested first, so a file outside the text folder counts as speech whatever
      // its name, even swears.txt or an .md2. The name tests use the lower-case base name.
      if (!dest.starts_with(textFolder)) {
        total = &status.speechFiles, have = &status.speechPresent;
      } else if (base == "swears.txt") {
        total = &status.filterFiles, have = &status.filterPresent;
      } else if (dot != std::string::npos && base.substr(dot + 1) == "md2") {
        total = &status.meshes, have = &status.meshesPresent;
      } else {
        total = &status.textFiles, have = &status.textPresent;
      }
      ++*total;
      *have += installed;
      // Once one file of the language's own is found, the content lookups stop for the rest of the
      // block.
      if (installed && !ownFound) ownFound = OwnFile(*record, language);
    }

    // A language without a single required file in the manifest has nothing to be available with.
    const bool listed = status.textFiles + status.filterFiles + status.meshes + status.speechFiles > 0;
    const bool complete = listed && status.textPresent == status.textFiles && status.filterPresent == status.filterFiles &&
                          status.meshesPresent == status.meshes && status.speechPresent == status.speechFiles;
    // State 2 needs every required file, plus the date fonts where the language asks for them.
    // Otherwise one installed required file that no other pack shares gives 1, and shared files
    // alone give 0.
    if (complete && (!status.needsDateFonts || status.dateFontsPresent)) {
      status.state = 2;
    } else {
      status.state = ownFound ? 1 : 0;
    }
    statuses.push_back(std::move(status));
  }
  // Unofficial entries are appended as the hook returns them, with no check for a name already
  // listed. Under Languages() the hook runs with mutex held, so a slow one keeps other users of
  // the lock waiting.
  if (config.languages) {
    for (LanguageStatus& unofficial : config.languages()) statuses.push_back(std::move(unofficial));
  }
  return statuses;
}

}  // namespace kvl::assets

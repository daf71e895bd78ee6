// What the launcher shows of each edition and each language: their readiness and how it is worded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/files/manifest.h"

namespace kvl::assets {

// A file an edition lacks, or one the importer repaired, with what it costs the player. Both texts
// are the manifest's and the rules' own, which live as long as the program: a status names every
// missing file of every edition, and is asked for after each import and each save of launcher.ini.
struct FileGap {
  std::string_view path;  // the record's destination
  std::string_view why;
  bool blocks = false;  // Play waits for it
};

struct EditionStatus {
  uint8_t edition = Bit(Edition::Us);
  uint64_t files = 0;
  uint64_t present = 0;
  uint64_t needed = 0;  // counted for play, films apart
  uint64_t needed_present = 0;
  uint64_t main_files = 0;  // not ".rsrc" or ".finfo" companions
  uint64_t main_present = 0;
  std::array<uint64_t, 3> missing_by_source{};  // US Mac CD, European PC CD, bonus CD
  std::array<uint64_t, 3> missing_main_by_source{};
  uint64_t bytes = 0;
  bool unlocked = false;
  uint64_t edited = 0;
  uint64_t repaired = 0;
  uint64_t films_needed = 0;
  uint64_t films_present = 0;
  std::vector<FileGap> gaps;  // manifest order

  const char* StateWord() const;
};

// The disc the launcher asks for: "the US Mac CD" and so on; "" for an unknown source.
const char* SourceDiscName(uint8_t source);

struct LanguageStatus {
  std::string name;  // folder name
  bool unofficial = false;
  std::string description;
  std::string parts;
  uint8_t state = 0;  // 0 absent, 1 partial, 2 available
  bool olderTextTables = false;
  bool needsDateFonts = false;
  bool dateFontsPresent = false;
  uint64_t textFiles = 0, textPresent = 0;
  uint64_t filterFiles = 0, filterPresent = 0;
  uint64_t meshes = 0, meshesPresent = 0;
  uint64_t speechFiles = 0, speechPresent = 0;
  uint64_t optionalFiles = 0, optionalPresent = 0;

  const char* StateWord() const;
  std::string Line() const;
};

// An edition's readiness from the per-record edition bits; a vector shorter than the manifest
// counts as zero bits past its end. Without withGaps the counts alone: gaps stays empty, which spares
// a list of every missing file where only the edition's state is wanted.
EditionStatus DescribeEdition(Edition edition, const std::vector<uint8_t>& present, const std::vector<uint8_t>& edited,
                              const std::vector<uint8_t>& repaired, bool withGaps = true);

}  // namespace kvl::assets

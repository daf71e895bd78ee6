// The built-in manifest of game files: every known file's destination, editions, disc, group and
// accepted contents (size and SHA-256), with the languages of the language packs and the
// fingerprints of the first release. The tables are compiled in from manifest.tsv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/containers/sha256.h"

namespace kvl::assets {

// One bit per edition; a set of editions is their bitwise or.
enum class Edition : uint8_t {
  Us = 1,
  Eur = 2,
  Saffron = 4,
  Lang = 8,
  UsPc = 16,
  EurPc = 32,
};
using EditionSet = uint8_t;

constexpr EditionSet Bit(Edition edition) { return static_cast<EditionSet>(edition); }

// In this order an edition's position is its index in the import report.
constexpr Edition kFileEditions[] = {Edition::Us,   Edition::Eur,  Edition::Saffron,
                                     Edition::Lang, Edition::UsPc, Edition::EurPc};
// The editions with a state of their own.
constexpr Edition kAllEditions[] = {Edition::Us, Edition::Eur, Edition::Saffron, Edition::UsPc, Edition::EurPc};

enum class Group : uint8_t {
  Core = 0,
  FontsRsrc = 1,
  Movies = 2,
  LanguageAmerican = 3,
  LanguageEnglish = 4,
  Program = 5,
  Saffron = 6,
  LanguagePack = 7,
};

enum class DiscSource : uint8_t {
  Mac = 0,
  Pc = 1,
  Saffron = 2,
  Lang = 3,
};

// ManifestRecord::flags
constexpr uint32_t kRecordRequired = 1;
constexpr uint32_t kRecordResourceFork = 2;  // kept beside its file as destination + ".rsrc"
constexpr uint32_t kRecordFinderInfo = 4;  // kept beside its file as destination + ".finfo"
constexpr uint32_t kRecordMacSettings = 8;  // data/med.sam, data/sound.sam and their side files

struct ManifestRecord {
  const char* destination;  // relative to the edition folder, '/' separators, the disc's letter case
  uint32_t firstHash;
  uint8_t hashCount;
  Group group;
  EditionSet editions;
  DiscSource source;
  uint32_t flags;
};

struct ManifestHash {
  Sha256Digest digest;
  uint64_t size;
  uint32_t record;
};

struct ManifestLanguage {
  const char* name;
  uint32_t flags;
};
constexpr uint32_t kLanguageOlderTexts = 1;
constexpr uint32_t kLanguageNeedsDateFonts = 2;

struct PressingFingerprint {
  const char* path;
  uint64_t size;
  Sha256Digest digest;
  uint64_t pressing;  // 1: the first release
};

// Records sorted by destination (strcmp); hashes grouped by record in the records' order.
const ManifestRecord* ManifestRecords();
size_t ManifestRecordCount();
const ManifestHash* ManifestHashes();
size_t ManifestHashCount();
const ManifestLanguage* ManifestLanguages();
size_t ManifestLanguageCount();
const PressingFingerprint* PressingFingerprints();
size_t PressingFingerprintCount();
// Indexes into ManifestHashes ordered by digest bytes, then size.
const uint32_t* ManifestByHash();

const ManifestHash& RecordHash(const ManifestRecord& record, unsigned i);
// The first record with exactly this destination (letter case included) used by one of the editions.
const ManifestRecord* FindByDest(EditionSet editions, std::string_view destination);
// Every record accepting exactly this content, once each, in table order.
std::vector<const ManifestRecord*> FindByContent(uint64_t size, const Sha256Digest& digest);
// The same film in the other format (".mov" and ".tgq").
const ManifestRecord* FilmCounterpart(const ManifestRecord& record, EditionSet editions);
size_t CountRecords(EditionSet editions, bool requiredOnly);
const ManifestLanguage* FindLanguage(std::string_view name);

const char* EditionName(Edition edition);
bool EditionFromName(std::string_view name, Edition& edition);
const char* GroupName(Group group);
const char* SourceName(DiscSource source);

// The first fingerprint row with this content at this path (A to Z in any case), or -1.
int MatchPressingFingerprint(const char* path, uint64_t size, const Sha256Digest& digest);
// 1 when a US edition matched more than two distinct first-release rows, else 0.
uint64_t IdentifyPressing(Edition edition, const std::vector<int>& matchedRows);

}  // namespace kvl::assets

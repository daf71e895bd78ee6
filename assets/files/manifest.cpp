/*
 * Answers questions about the compiled-in manifest: which record belongs at a destination, which
 * records accept a content, and what an edition, group or source is called. The two table searches
 * are binary, so they depend on the records being sorted by destination bytes and the hash index
 * by digest, then size. A hash carries the index of its record, which leads from a file's content
 * back to its destinations. The returned pointers aim into static tables, so callers neither free
 * them nor change what they see.
 */
#include "assets/files/manifest.h"

#include <algorithm>
#include <cstring>

namespace kvl::assets {
namespace {

struct EditionNameRow {
  Edition edition;
  const char* name;
};
constexpr EditionNameRow kEditionNames[] = {
    {Edition::Us, "us"},     {Edition::Eur, "eur"},     {Edition::Saffron, "saffron"},
    {Edition::Lang, "lang"}, {Edition::UsPc, "us-pc"}, {Edition::EurPc, "eur-pc"},
};

// Indexed by the numeric value of Group, so the order must follow the enum: Group::Program is 5
// and finds "program".
constexpr const char* kGroupNames[] = {
    "core", "fonts-rsrc", "movies", "language:american", "language:english", "program", "saffron", "language-pack",
};

// Indexed by the numeric value of DiscSource, in the same way as kGroupNames.
constexpr const char* kSourceNames[] = {"mac", "pc", "saffron", "lang"};

constexpr ManifestLanguage kManifestLanguages[] = {
    {"English", 0},  {"American", 0}, {"French", 0},   {"German", 0},           {"Danish", 0},
    {"Swedish", 0},  {"Spanish", 3},  {"Italian", 3},  {"Dutch", 3},            {"Polish", 3},
    {"Japanese", 0}, {"Korean", 0},   {"TraditionalChinese", 1}, {"SimplifiedChinese", 1}, {"Hebrew", 0},
};

// A movies record flagged as a resource fork or Finder info is a side file, not the film itself.
bool IsFilm(const ManifestRecord& r) {
  return r.group == Group::Movies && !(r.flags & (kRecordResourceFork | kRecordFinderInfo));
}

}  // namespace

const ManifestLanguage* ManifestLanguages() { return kManifestLanguages; }
size_t ManifestLanguageCount() { return std::size(kManifestLanguages); }

// i must be below record.hashCount; a larger one reaches the hashes of a later record or the end
// of the table.
const ManifestHash& RecordHash(const ManifestRecord& record, unsigned i) {
  return ManifestHashes()[record.firstHash + i];
}

const ManifestRecord* FindByDest(EditionSet editions, std::string_view destination) {
  const ManifestRecord* begin = ManifestRecords();
  const ManifestRecord* end = begin + ManifestRecordCount();
  // std::string_view compares bytes as unsigned, the order strcmp sorted the table in.
  const ManifestRecord* r = std::lower_bound(begin, end, destination, [](const ManifestRecord& a, std::string_view b) {
    return std::string_view(a.destination) < b;
  });
  // Records for different editions can share a destination, so the whole run of equal names is
  // walked until one fits.
  for (; r != end && destination == r->destination; ++r) {
    if (r->editions & editions) return r;
  }
  return nullptr;
}

std::vector<const ManifestRecord*> FindByContent(uint64_t size, const Sha256Digest& digest) {
  const ManifestHash* hashes = ManifestHashes();
  const uint32_t* begin = ManifestByHash();
  const uint32_t* end = begin + ManifestHashCount();
  // Must order exactly as the index was sorted, digest first and size second, or lower_bound
  // misses entries.
  auto less = [&](uint32_t index, const std::pair<const Sha256Digest&, uint64_t>& key) {
    const ManifestHash& h = hashes[index];
    if (h.digest.bytes != key.first.bytes) return h.digest.bytes < key.first.bytes;
    return h.size < key.second;
  };
  std::vector<const ManifestRecord*> found;
  for (const uint32_t* i = std::lower_bound(begin, end, std::pair<const Sha256Digest&, uint64_t>(digest, size), less);
       i != end && hashes[*i].digest == digest && hashes[*i].size == size; ++i) {
    found.push_back(&ManifestRecords()[hashes[*i].record]);
  }
  // Sorting the pointers restores table order and brings repeats together, which unique needs to
  // drop them.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

const ManifestRecord* FilmCounterpart(const ManifestRecord& record, EditionSet editions) {
  if (!IsFilm(record) || !(record.editions & editions)) return nullptr;
  const std::string_view dest = record.destination;
  // Something must stand before the four-character ending: "a.mov" leads to "a.tgq", while a bare
  // ".mov" has no counterpart.
  if (dest.size() <= 4) return nullptr;
  const std::string_view ending = dest.substr(dest.size() - 4);
  const char* other = ending == ".mov" ? ".tgq" : ending == ".tgq" ? ".mov" : nullptr;
  if (!other) return nullptr;
  const std::string name = std::string(dest.substr(0, dest.size() - 4)) + other;
  const ManifestRecord* counterpart = FindByDest(editions, name);
  // The name alone is not enough, as the record found there could be a side file or belong to
  // another group.
  return counterpart && IsFilm(*counterpart) ? counterpart : nullptr;
}

size_t CountRecords(EditionSet editions, bool requiredOnly) {
  const ManifestRecord* records = ManifestRecords();
  return std::count_if(records, records + ManifestRecordCount(), [&](const ManifestRecord& r) {
    return (r.editions & editions) && (!requiredOnly || (r.flags & kRecordRequired));
  });
}

const ManifestLanguage* FindLanguage(std::string_view name) {
  for (const ManifestLanguage& language : kManifestLanguages) {
    if (name == language.name) return &language;
  }
  return nullptr;
}

const char* EditionName(Edition edition) {
  for (const EditionNameRow& row : kEditionNames) {
    if (row.edition == edition) return row.name;
  }
  return "?";
}

bool EditionFromName(std::string_view name, Edition& edition) {
  for (const EditionNameRow& row : kEditionNames) {
    if (name == row.name) {
      edition = row.edition;
      return true;
    }
  }
  return false;
}

const char* GroupName(Group group) {
  const auto i = static_cast<size_t>(group);
  return i < std::size(kGroupNames) ? kGroupNames[i] : "?";
}

const char* SourceName(DiscSource source) {
  const auto i = static_cast<size_t>(source);
  return i < std::size(kSourceNames) ? kSourceNames[i] : "?";
}

}  // namespace kvl::assets

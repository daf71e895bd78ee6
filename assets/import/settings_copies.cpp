// The player's ".sam" settings files: a verified copy of the version the disc installed, and the check
// and repair of an edited file's lines.
#include <filesystem>

#include "assets/files/import_paths.h"
#include "assets/formats/sam_check.h"
#include "assets/import/importer.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using namespace import_paths;

// Success is judged by the error code, because create_directories also returns false when the
// folder is already there.
bool MakeParent(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  return !ec;
}

// Bytes the record accepts as one of its versions, judged by their digest, never by size alone.
bool AcceptedBytes(const ManifestRecord& record, const std::string& bytes) {
  return Accepts(record, bytes.size(), Sha256::Of(bytes.data(), bytes.size()));
}

}  // namespace

// The length must exceed four, so a bare ".sam" does not count, and the substr below never starts
// before the beginning of a shorter name.
bool PlayerEditable(const ManifestRecord& record) {
  const std::string_view dest = record.destination;
  return dest.size() > 4 && Lower(dest.substr(dest.size() - 4)) == ".sam";
}

std::string Importer::OriginalPath(Edition edition, uint32_t record) const {
  return assetsFolder + "/" + EditionName(edition) + "/originals/" + ManifestRecords()[record].destination;
}

std::string Importer::RepairMarkPath(Edition edition, uint32_t record) const {
  return assetsFolder + "/" + EditionName(edition) + "/repairs/" + ManifestRecords()[record].destination + ".sha256";
}

// An accepted copy already in place is left alone; a missing or unaccepted one is written anew.
// With null contents the bytes come from the installed file.
void Importer::KeepOriginal(Edition edition, uint32_t record, const std::string* contents) {
  const ManifestRecord& manifest = ManifestRecords()[record];
  if (!PlayerEditable(manifest)) return;
  const std::string copy = OriginalPath(edition, record);
  std::string existing;
  if (ReadSmallFile(copy, existing) && AcceptedBytes(manifest, existing)) return;

  std::string read;
  if (contents == nullptr) {
    if (!ReadSmallFile(DestinationPath(edition, record), read)) return;
    contents = &read;
  }
  // Checked before anything is written, so a file the player has edited cannot become the original
  // that later repairs start from.
  if (!AcceptedBytes(manifest, *contents) || !MakeParent(copy)) return;
  std::string ignored;
  // A failed write is not reported: ValidatePlayerSam then finds no accepted copy and turns to the
  // built-in defaults.
  ReplaceFile(copy, *contents, ignored);
}

// The mark file holds the digest of the repaired text, so a later run can tell that text from a
// new edit. The text is used only when isRepaired is true. The mutex is taken after the file work
// and covers just the flags.
void Importer::SetSamRepaired(Edition edition, uint32_t record, const std::string& text, bool isRepaired) {
  const std::string mark = RepairMarkPath(edition, record);
  if (isRepaired) {
    if (MakeParent(mark)) {
      std::string ignored;
      ReplaceFile(mark, Sha256::Of(text.data(), text.size()).Hex() + "\n", ignored);
    }
  } else {
    std::error_code ignored;
    fs::remove(mark, ignored);
  }
  std::lock_guard lock(mutex);
  if (record < repaired.size()) {
    // Each record has one bit per edition, so the other editions' flags stay: with 3 stored,
    // clearing bit 2 leaves 1.
    repaired[record] = isRepaired ? (repaired[record] | Bit(edition)) : (repaired[record] & ~Bit(edition));
  }
}

bool Importer::ValidatePlayerSam(Edition edition, uint32_t record, std::string& error) {
  const ManifestRecord& manifest = ManifestRecords()[record];
  const std::string path = DestinationPath(edition, record);
  std::string text;
  if (!ReadSmallFile(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  const std::vector<SamRow> rows = SamTableFor(manifest.destination);
  // A file with no table of rows passes unchecked, and neither its repair mark nor its edited
  // state is touched.
  if (rows.empty()) return true;

  std::string good;
  if (!ReadSmallFile(OriginalPath(edition, record), good) || !AcceptedBytes(manifest, good)) {
    // Rejected bytes must go, or they would pass the empty check below when there is no built-in
    // default either.
    good.clear();
    if (const SamDefault* row = FindSamDefault(EditionName(edition), manifest.destination)) {
      good.assign(row->text, row->length);
    }
  }
  if (good.empty()) {
    error = "no original settings defaults for " + path;
    return false;
  }

  std::string kept;
  SamRepairResult result;
  std::string repairError;
  if (!RepairSam(rows, good, text, kept, result, repairError)) {
    error = repairError;
    return false;
  }
  bool isRepaired = result.repaired;
  if (isRepaired) {
    if (!ReplaceFile(path, kept, error)) return false;
  } else {
    // Unchanged: still repaired when it is the text the importer itself wrote last time.
    std::string mark;
    if (ReadSmallFile(RepairMarkPath(edition, record), mark)) {
      // A mark without a newline is compared whole, since substr then takes everything. If the
      // player has changed the file since, the digests differ and the call below removes the mark.
      isRepaired = mark.substr(0, mark.find('\n')) == Sha256::Of(text.data(), text.size()).Hex();
    }
  }
  SetSamRepaired(edition, record, kept, isRepaired);
  MarkEdited(edition, record);
  return true;
}

// Looks up the path and each tail after a slash, longest first: "a/b/c.sam", then "b/c.sam", then
// "c.sam". A record indexed under two of these is listed twice.
std::vector<uint32_t> Importer::RecordsByPath(const std::string& path) const {
  std::vector<uint32_t> found;
  std::lock_guard lock(mutex);
  auto add = [&](const std::string& tail) {
    const auto [first, last] = pathIndex.equal_range(tail);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
  };
  add(path);
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    add(path.substr(slash + 1));
  }
  return found;
}

}  // namespace kvl::assets

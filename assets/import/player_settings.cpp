// The player's own settings files: placed over the installed ones when the game can read them, listed
// per edition once edited, and put back from the kept copy.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "assets/files/import_paths.h"
#include "assets/formats/sam_check.h"
#include "assets/import/importer.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

// The order in which a dropped settings file looks for its edition; the earlier wins a tie.
constexpr Edition kSettingsEditions[] = {Edition::UsPc, Edition::EurPc, Edition::Us, Edition::Eur};

// Files the player can edit are left out, so a settings file does not help to choose its own
// edition.
bool RequiredGameFile(const ManifestRecord& record, Edition edition) {
  return (record.editions & Bit(edition)) != 0 && (record.flags & kRecordRequired) != 0 && !PlayerEditable(record);
}

}  // namespace

// Each settings file is first given one edition, then offered to its records of that edition in
// order until one takes it. A file that none takes is listed under its first destination as a
// different candidate.
void Importer::ImportPlayerSettings(Run& run) {
  const ManifestRecord* records = ManifestRecords();
  const auto count = static_cast<uint32_t>(ManifestRecordCount());
  for (const Run::PlayerSam& sam : run.playerSamFiles) {
    if (cancel.load() || run.fatal) return;
    // The edition whose game files came with the settings file, or, from a source of settings files
    // alone, the edition the data folder mostly holds.
    const auto bySource = run.bySource.find(sam.source.get());
    // A source that brought no game files falls back to what is installed in the data folder.
    const bool fromSource = bySource != run.bySource.end() && !bySource->second.empty();
    bool chosen = false;
    Edition best = Edition::Us;
    uint64_t bestM = 0, bestN = 1;
    for (Edition edition : kSettingsEditions) {
      if ((config.editions & Bit(edition)) == 0) continue;
      uint64_t n = 0, m = 0;
      const auto editionIndex = static_cast<unsigned>(EditionIndex(edition));
      for (uint32_t i = 0; i < count; ++i) {
        if (!RequiredGameFile(records[i], edition)) continue;
        ++n;
        if (fromSource ? bySource->second.count({editionIndex, i}) > 0 : IsPresent(edition, i)) ++m;
      }
      // More than half of the required files must be there: with n = 10, m = 5 is passed over and
      // m = 6 qualifies. An edition without required files is skipped too.
      if (n == 0 || m * 2 <= n) continue;
      // Compares m/n with bestM/bestN by cross multiplication, without rounding: 6 of 10 after 5
      // of 8 gives 48 > 50, so 5 of 8 stays. The strict comparison lets the earlier edition keep a
      // tie.
      if (!chosen || m * bestN > bestM * n) {
        chosen = true;
        best = edition;
        bestM = m;
        bestN = n;
      }
    }
    // sam.records must not be empty, since front() has no meaning on an empty vector.
    const char* firstDestination = records[sam.records.front()].destination;
    if (!chosen) {
      run.differentCandidates.insert(firstDestination);
      continue;
    }

    bool taken = false;
    for (uint32_t index : sam.records) {
      const ManifestRecord& record = records[index];
      if ((record.editions & Bit(best)) == 0) continue;
      const SamDefault* defaults = FindSamDefault(EditionName(best), record.destination);
      const std::vector<SamRow> rows = SamTableFor(record.destination);
      if (defaults == nullptr || rows.empty()) continue;
      bool isEdited;
      {
        // The lock covers only the reading of the bit and is released before the repair and the
        // file writes.
        std::lock_guard lock(mutex);
        isEdited = HasBit(edited, index, best);
      }
      if (isEdited) {
        // The player's own edit in the data folder is never replaced.
        Count(run, best, index, false);
        // The dropped file is not used, but counting it as taken keeps it out of the different
        // candidates.
        taken = true;
        break;
      }
      std::string text;
      SamRepairResult result;
      std::string error;
      // A failed repair is reported and the next record is tried, so one file can leave several
      // errors.
      if (!RepairSam(rows, std::string_view(defaults->text, defaults->length), sam.bytes, text, result, error)) {
        run.report.errors.push_back(std::string(record.destination) + ": " + error);
        continue;
      }
      // The original is kept before WriteSmall puts the new text in place. The edited and repaired
      // marks follow only a successful write, and a failed one ends the whole method, leaving
      // later settings files untried.
      KeepOriginal(best, index, nullptr);
      if (!WriteSmall(run, text, best, index)) return;
      MarkEdited(best, index);
      SetSamRepaired(best, index, text, result.repaired);
      run.matched.insert(record.destination);
      ++run.report.filesMatched;
      taken = true;
      break;
    }
    if (!taken) run.differentCandidates.insert(firstDestination);
  }
}

std::vector<EditedFile> Importer::EditedFiles(Edition edition) const {
  std::vector<uint8_t> editedBits, repairedBits;
  {
    // The bits are copied under the lock so that the file reading below does not hold it. The list
    // therefore shows the marks as they were at this moment.
    std::lock_guard lock(mutex);
    editedBits = edited;
    repairedBits = repaired;
  }
  std::vector<EditedFile> files;
  const ManifestRecord* records = ManifestRecords();
  for (uint32_t i = 0; i < editedBits.size(); ++i) {
    if ((editedBits[i] & Bit(edition)) == 0 || (records[i].editions & Bit(edition)) == 0) continue;
    EditedFile file;
    file.name = records[i].destination;
    file.path = DestinationPath(edition, i);
    std::string bytes;
    // A kept copy counts only when its size and digest are ones the manifest record accepts. A
    // missing or altered copy leaves has_copy at its default.
    if (import_paths::ReadSmallFile(OriginalPath(edition, i), bytes)) {
      file.has_copy = import_paths::Accepts(records[i], bytes.size(), Sha256::Of(bytes.data(), bytes.size()));
    }
    if (import_paths::ReadSmallFile(file.path, bytes)) {
      file.unreadable_line = static_cast<uint32_t>(SamUnreadableLine(records[i].destination, bytes));
    }
    file.repaired = i < repairedBits.size() && (repairedBits[i] & Bit(edition)) != 0;
    files.push_back(std::move(file));
  }
  return files;
}

// Puts the kept copy back in place of the installed file. Everything that can be checked is
// checked before the installed file is touched, so a failure up to the rename leaves the player's
// version there.
bool Importer::RestoreOriginal(Edition edition, const std::string& destination, std::string& error) {
  if (running.load()) {
    error = "an import is running";
    return false;
  }
  const ManifestRecord* record = FindByDest(Bit(edition), destination);
  if (record == nullptr || !PlayerEditable(*record)) {
    error = destination + " is not a settings file of this edition";
    return false;
  }
  const auto index = static_cast<uint32_t>(record - ManifestRecords());
  FileLock folderLock;  // the file goes through the staging folder
  if (!TakeFolder(folderLock, error)) return false;
  std::string bytes;
  // The bytes checked here are the same ones written below, so the kept file is not read a second
  // time after its check.
  if (!import_paths::ReadSmallFile(OriginalPath(edition, index), bytes) ||
      !import_paths::Accepts(*record, bytes.size(), Sha256::Of(bytes.data(), bytes.size()))) {
    error = "no verified copy of " + destination + " is kept; drop the disc again for the original";
    return false;
  }
  const std::string staged = NewStagingPath();
  if (!import_paths::ReplaceFile(staged, bytes, error)) return false;
  const std::string installed = DestinationPath(edition, index);
  // The rename swaps the complete staged file in at once, so the installed path does not hold a
  // half-written file.
  if (std::rename(staged.c_str(), installed.c_str()) != 0) {
    // errno is saved first because std::remove may change it.
    const int code = errno;
    std::remove(staged.c_str());
    error = "cannot write " + installed + ": " + std::strerror(code);
    return false;
  }
  import_paths::SyncFolderOf(installed);
  // The record is marked present only after the rename has succeeded and the folder sync has been
  // called.
  MarkPresent(edition, index, true);
  RecordStamps(nullptr);
  return true;
}

}  // namespace kvl::assets

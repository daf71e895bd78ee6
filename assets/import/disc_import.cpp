// Discs that other parts of the program convert: a PlayStation image is recognised, converted
// sources are remembered in launcher.ini, and the sibling game's bonus disk is stored and added.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/files/import_paths.h"
#include "assets/import/importer.h"
#include "assets/import/translation_records.h"

namespace kvl::assets {
namespace {

const char kBonusFirst[] =
    "Rollmark Bonus Disk recognised; import Rollmark AKA Brackwell first, then add the Bonus Disk again (it adds "
    "rides to that game's worlds).";

}  // namespace

// True means the image has been dealt with, whether queued, refused or cancelled, and the caller
// looks no further; false leaves it to the other recognisers.
bool Importer::PlayStationImage(Run& run, const std::shared_ptr<Blob>& blob, const std::string& name,
                                const std::string& path) {
  Ps1Disc disc;
  std::string error;
  const int result = RecognisePs1(blob, disc, error, &cancel);
  if (result == 0) return false;
  if (result == 1 && cancel.load()) return true;  // stopped while it was read: no refusal to report
  ++run.report.containersOpened;
  if (result == 2) {
    // Recognition reads only the sectors of the files it proves; the whole image is hashed to
    // remember it by once its rides are converted, and not at all when they are not.
    disc.imagePath = path;
    run.ps1Discs.push_back(std::move(disc));
  } else {
    Problem(run, name, name + ": PlayStation disc refused: " + OneLine(error));
  }
  return true;
}

// Path and hash are set under one lock and saved together, so another thread holding the lock
// cannot see one without the other. A failed save is reported after the lock is released and does
// not stop the import.
void Importer::RememberDisc(const char* pathKey, const char* shaKey, const std::string& path,
                            const std::string& sha256, const char* what) {
  std::string error;
  bool saved;
  {
    std::lock_guard lock(mutex);
    StoreIniValue(ini, pathKey, path);
    StoreIniValue(ini, shaKey, sha256);
    saved = SaveIniLocked(error);
  }
  if (!saved) Push(ProgressKind::Converted, {}, std::string(what) + " not remembered: " + error);
}

void Importer::RememberPs1Disc(const std::string& path, const std::string& sha256) {
  RememberDisc("ps1_disc_path", "ps1_disc_sha256", path, sha256, "PlayStation disc");
}

void Importer::RememberBkwDisc(const std::string& path, const std::string& digest, const std::string& member) {
  {
    // Written with the path: a copy on its own clears what an earlier nested one left.
    std::lock_guard lock(mutex);
    // Not saved here: the save in RememberDisc writes it along with the path. The lock is let go
    // first because RememberDisc takes the same one.
    StoreIniValue(ini, "bkw_disc_member", member);
  }
  RememberDisc("bkw_disc_path", "bkw_disc_sha256", path, digest, "Rollmark AKA Brackwell copy");
}

// Has to run before AddBkwAddOns, which does nothing unless addOnStored was set here. Each disc
// ends in that flag, in a report line, or in an early return on cancelling.
void Importer::StoreBkwAddOns(Run& run) {
  for (const BkwDisc& disc : run.bkwAddOns) {
    if (cancel.load() || run.fatal) return;
    std::string line;
    // The add-on needs the main game, either found in this run or converted earlier, which a stamp
    // other than 0 shows.
    if (run.bkwDiscs.empty() && ReadBkwConverterStamp(config.dataFolder) == 0) {
      line = kBonusFirst;
    } else {
      BkwAddOnStore store;
      std::string error;
      if (!StoreBkwAddOn(disc, config.dataFolder, store, error, &cancel)) {
        if (cancel.load()) return;
        line = "Rollmark Bonus Disk recognised; " + OneLine(error);
      } else {
        for (const std::string& left : store.refused) {
          Push(ProgressKind::Converted, {}, "Rollmark Bonus Disk: left out " + left);
        }
        if (!store.written.empty()) {
          run.addOnStored = true;
        } else if (store.unchanged.empty()) {
          line = "Rollmark Bonus Disk recognised; none of its files could be used";
          if (!store.refused.empty()) line += " (" + OneLine(store.refused.front()) + ")";
          line += ".";
        } else if (!BkwAddOnConverted(config.dataFolder)) {
          // The files were stored before but are not converted yet, so the conversion is still
          // asked for although nothing new was written.
          run.addOnStored = true;
        } else {
          line = "Rollmark Bonus Disk: already added (" + std::to_string(store.unchanged.size()) +
                 " files already in place).";
          run.report.addOnAlreadyAdded = true;
        }
      }
    }
    std::vector<std::string>& lines = run.report.addOnLines;
    // Several discs can give the same line; it is reported once.
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) {
      lines.push_back(line);
      Push(ProgressKind::Converted, {}, line);
    }
  }
}

// Uses the result passed in when there is one; with null it converts the remembered copy again to
// bring in the stored add-on.
void Importer::AddBkwAddOns(Run& run, const BkwAddOnResult* given) {
  if (!run.addOnStored) return;
  BkwAddOnResult result;
  std::string line;
  if (given != nullptr) {
    result = *given;
  } else {
    const std::string path = IniValue("bkw_disc_path");
    const std::string digest = IniValue("bkw_disc_sha256");
    const std::string member = IniValue("bkw_disc_member");
    std::string error;
    std::error_code ec;
    // The conditions run in order and the first that fails sets the error, so the conversion,
    // which is the last of them, starts only after the copy has been checked. An empty digest
    // stands for a folder, which just has to exist; a file must still hash to the remembered
    // digest.
    if (path.empty()) {
      error = "no Rollmark AKA Brackwell copy is remembered";
    } else if (digest.empty() ? !std::filesystem::is_directory(path, ec)
                              : !std::filesystem::is_regular_file(path, ec)) {
      error = "the Rollmark AKA Brackwell copy converted before is gone";
    } else if (std::string hex; !digest.empty() && (!import_paths::HashPath(path, hex, &cancel) || hex != digest)) {
      // A hash that could not be made counts as a changed copy unless the import was cancelled.
      error = cancel.load() ? "converting the Rollmark AKA Brackwell copy again failed: " + std::string(kBkwCancelled)
                            : "the Rollmark AKA Brackwell copy converted before has changed";
    } else if (std::string convertError;
               !ConvertBkwFromPath(path, member, config.dataFolder, convertError, &result, &cancel)) {
      error = "converting the Rollmark AKA Brackwell copy again failed: " + OneLine(convertError);
    }
    if (!error.empty()) {
      line = "Rollmark Bonus Disk kept; " + error + ": add your Rollmark AKA Brackwell copy again to add its rides.";
    }
  }
  // Still empty only if no error was met, so result is valid here. A conversion that added no ride
  // also comes this way, and then addOnAdded stays false.
  if (line.empty()) {
    line = "Rollmark Bonus Disk: ";
    if (result.added.empty()) {
      line += "no ride added";
      if (!result.leftOut.empty()) line += " (" + OneLine(result.leftOut.front()) + ")";
    } else {
      line += "added " + translation::Listed(result.added);
    }
    // Added to either outcome, so these coasters are mentioned even when no ride was added.
    if (result.readyMadeCoasters > 0) {
      line += "; its " + std::to_string(result.readyMadeCoasters) +
              " ready-made coasters are kept but cannot be built (Korvoland has no ready-made coasters)";
    }
    line += ".";
    run.report.addOnAdded = !result.added.empty();
  }
  run.report.addOnLines.push_back(line);
  Push(ProgressKind::Converted, {}, line);
}

}  // namespace kvl::assets

// An import from start to end: the walk queues the files, each is matched and installed, then the
// player's settings, the discs, the icon, the states and the state files.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/files/import_paths.h"
#include "assets/import/importer.h"
#include "assets/ps1/ps1_convert.h"

namespace kvl::assets {
namespace {

constexpr uint64_t kCabinetScanLimit = 32u << 20;

// Only an allocation failure is "out of memory"; anything else says what it was.
std::string Reason(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  const char* what = e.what();
  return what != nullptr && *what != '\0' ? what : "unexpected error";
}

}  // namespace

bool Importer::Start(const std::vector<std::string>& paths, std::string& error) {
  if (running.exchange(true)) {
    error = "an import is already running";
    return false;
  }
  if (thread.joinable()) thread.join();
  cancel.store(false);
  // An importer never opened has no folder to guard: its run only says so.
  FileLock folderLock;
  if (opened && !TakeFolder(folderLock, error)) {
    running.store(false);
    return false;
  }
  try {
    thread = std::thread([this, paths, folderLock = std::move(folderLock)]() mutable {
      ImportReport finished = DoImport(paths);
      folderLock.Release();
      report = std::move(finished);
      {
        std::lock_guard lock(endMutex);
        running.store(false);
      }
      endSignal.notify_all();
    });
  } catch (const std::system_error&) {
    running.store(false);
    error = "cannot start the import thread";
    return false;
  } catch (const std::bad_alloc&) {
    running.store(false);
    error = "cannot start the import thread";
    return false;
  }
  return true;
}

bool Importer::WaitForEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(endMutex);
  return endSignal.wait_for(lock, timeout, [this] { return !running.load(); });
}

ImportReport Importer::Wait() {
  if (thread.joinable()) thread.join();
  return report;
}

ImportReport Importer::Import(const std::vector<std::string>& paths) {
  if (running.exchange(true)) {
    ImportReport refused;
    refused.errors.push_back("an import is already running");
    return refused;
  }
  cancel.store(false);
  FileLock folderLock;
  std::string busy;
  if (opened && !TakeFolder(folderLock, busy)) {
    running.store(false);
    ImportReport refused;
    refused.errors.push_back(busy);
    return refused;
  }
  ImportReport result = DoImport(paths);
  folderLock.Release();
  running.store(false);
  return result;
}

ImportReport Importer::DoImport(const std::vector<std::string>& paths) {
  Run run;
  run.iconBudget.cancel = &cancel;
  ImportReport& report = run.report;
  try {
    run.sniff.spillFolder = stagingFolder;
    run.sniff.spillAbove = config.spillAbove;
    run.sniff.cabinetScanLimit = kCabinetScanLimit;
    run.sniff.cancel = &cancel;
    run.sniff.note = [this, &run](const std::string& note) { Push(ProgressKind::Note, note, {}, 0, run.works.size()); };

    if (!opened) {
      report.errors.push_back("the importer was not opened");
    } else {
      auto going = [&] { return !cancel.load() && !run.fatal; };
      try {
        for (const std::string& path : paths) {
          if (cancel.load()) break;
          EnumeratePath(run, path);
        }
        ProcessAll(run);
        if (going()) ImportPlayerSettings(run);

        for (Ps1Disc& disc : run.ps1Discs) {
          if (!going()) break;
          std::string error;
          std::string line;
          const bool converted = ConvertPs1(disc, config.dataFolder, error, &cancel);
          if (converted) {
            line = "PlayStation rides: 7 rides and the Tower converted from the " + disc.region + " disc (" +
                   disc.bootFile + ").";
          } else {
            line = "PlayStation disc recognised (" + disc.region + ", " + disc.bootFile + "); " + OneLine(error);
          }
          report.ps1Lines.push_back(line);
          report.ps1Converted = report.ps1Converted || converted;
          if (converted && !disc.imagePath.empty() &&
              import_paths::HashPath(disc.imagePath, disc.imageSha256, &cancel)) {
            RememberPs1Disc(disc.imagePath, disc.imageSha256);
          }
          Push(ProgressKind::Converted, {}, line);
        }

        StoreBkwAddOns(run);

        BkwAddOnResult held;
        bool haveResult = false;
        for (BkwDisc& disc : run.bkwDiscs) {
          if (!going()) break;
          std::string error;
          BkwAddOnResult result;
          std::string line;
          const bool converted = ConvertBkw(disc, config.dataFolder, error, &result, &cancel);
          if (converted) {
            line = "Rollmark AKA Brackwell: 3 worlds converted from the " + disc.title + " copy";
            // The lobby is there but its sea could not be widened: the player sees the old sea's edge.
            if (!result.seaLeft.empty()) {
              line += "; the lobby's sea was left as it was (" + OneLine(result.seaLeft) + ")";
            }
            line += ".";
            held = std::move(result);
            haveResult = true;
          } else {
            line = "Rollmark AKA Brackwell copy recognised (" + disc.title + "); " + OneLine(error);
          }
          report.bkwLines.push_back(line);
          report.bkwConverted = report.bkwConverted || converted;
          if (converted && !disc.path.empty()) RememberBkwDisc(disc.path, disc.digest, disc.member);
          Push(ProgressKind::Converted, {}, line);
        }

        for (Ps2Disc& disc : run.ps2Discs) {
          if (!going()) break;
          std::string error;
          std::vector<std::string> warnings;
          std::string line;
          const bool converted = ConvertPs2(disc, config.dataFolder, warnings, error, &cancel);
          if (converted) {
            line = "PS2 Guest Models: " + std::to_string(Ps2Characters().size()) + " characters converted from the " +
                   disc.region + " PlayStation 2 disc (" + disc.boot + ").";
          } else {
            line = "PlayStation 2 disc recognised (" + disc.region + ", " + disc.boot + "); " + OneLine(error);
          }
          report.ps2Lines.push_back(line);
          report.ps2Converted = report.ps2Converted || converted;
          Push(ProgressKind::Converted, {}, line);
        }

        if (going()) AddBkwAddOns(run, haveResult ? &held : nullptr);
        report.cancelled = cancel.load() && !run.fatal;
      } catch (const std::exception& e) {
        report.errors.push_back(Reason(e));
        report.stoppedByError = true;
      }
    }
    run.works.clear();
    run.playerSamFiles.clear();

    const bool iconFound = run.icon.width > 0 && run.icon.height > 0 && !run.icon.pixels.empty();
    if (iconFound && opened && !cancel.load() && !report.stoppedByError) {
      const std::string iconPath = config.dataFolder + "/icon.png";
      IconImage current;
      if (!ReadIconPng(iconPath, current, nullptr) || BetterIcon(run.icon, current)) {
        std::string error;
        if (WriteIconPng(iconPath, run.icon, run.iconSource, error)) {
          char format[64];
          std::snprintf(format, sizeof format, ", %dx%d, %d-bit", run.icon.width, run.icon.height, run.icon.depth);
          report.iconLine = run.iconSource + format;
          Push(ProgressKind::Written, "icon.png (the game's icon, from " + run.iconSource + ")");
        } else {
          report.errors.push_back("icon.png: " + error);
        }
      }
    }

    const std::vector<int> rows(run.pressingIds.begin(), run.pressingIds.end());
    report.firstRelease = IdentifyPressing(Edition::UsPc, rows) == 1;

    for (const std::string& destination : run.translatedCandidates) {
      if (run.matched.count(destination) == 0) report.translated.push_back(destination);
    }
    for (const std::string& destination : run.differentCandidates) {
      if (run.matched.count(destination) != 0) continue;
      report.differentVersions.push_back(destination);
      Push(ProgressKind::DifferentVersion, destination);
    }

    // The installed files, and the names they were renamed to, are on the disk before the state
    // files record them: one pass over the whole file system instead of a sync per file. Should it
    // fail, nothing new is recorded, so the next start checks those files again.
    bool onDisk = true;
    if (!run.renamedInto.empty()) {
      std::string error;
      onDisk = import_paths::SyncFileSystem(assetsFolder, error);
      if (!onDisk) {
        report.errors.push_back(error);
        report.stoppedByError = true;
      }
    }
    if (run.syncFailed) onDisk = false;

    // The counts and states; a tile that names missing files asks Status for them.
    bool finished = false;
    auto finish = [&](bool diskFollowed) {
      finished = true;
      for (Edition edition : kAllEditions) report.editions[EditionIndex(edition)] = StatusLocked(edition, false);
      report.languages = LanguagesLocked();
      std::string error;
      if (opened && !SaveIniLocked(error, diskFollowed)) report.errors.push_back(error);
    };
    std::string failed;
    if (opened && onDisk) {
      // One look at every installed file serves the states, launcher.ini and verified.tsv: the record
      // is made of the stamps taken while following the disk, and the states of the bits it left.
      RecordStamps(nullptr, [&] {
        try {
          finish(true);
        } catch (const std::exception& e) {
          failed = Reason(e);
        }
      });
    }
    if (!failed.empty()) throw std::runtime_error(failed);
    if (!finished) {
      std::lock_guard lock(mutex);
      finish(false);
    }
  } catch (const std::exception& e) {
    // The state files could not be finished; the report still says what happened.
    report.errors.push_back(Reason(e));
    report.stoppedByError = true;
  }
  Push(ProgressKind::Done, report.Summary(), {}, report.filesRead, report.filesRead, run.totalBytes, run.totalBytes);
  return report;
}

}  // namespace kvl::assets

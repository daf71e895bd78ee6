// The one object through which the launcher reaches its data folder: which manifest files each edition
// has installed, edited or repaired, the launcher.ini copy, the start-up check, and the imports.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/containers/sniff.h"
#include "assets/containers/types.h"
#include "assets/files/file_lock.h"
#include "assets/files/manifest.h"
#include "assets/formats/icon.h"
#include "assets/import/import_progress.h"
#include "assets/import/import_status.h"
#include "assets/import/launcher_ini.h"
#include "assets/import/open_places.h"
#include "assets/ps1/ps1_disc.h"
#include "assets/ps2/ps2_convert.h"

namespace kvl::assets {

struct SupplementResult;
struct BkwAddOnResult;
class ReadAhead;

// One settings file of an edition that the player has edited.
struct EditedFile {
  std::string name;  // the record's destination
  std::string path;
  bool has_copy = false;  // a verified kept copy can be put back
  uint32_t unreadable_line = 0;
  bool repaired = false;
};

struct ImporterConfig {
  std::string dataFolder;
  std::string iniPath;  // empty: the data folder's launcher.ini
  uint32_t editions = 63;  // accepted editions
  uint64_t spillAbove = 64ull << 20;
  unsigned readers = 0;  // threads reading the queued files ahead; 0: one per core
  // Takes what the manifest does not describe from a source (translations).
  std::function<SupplementResult(const std::shared_ptr<Source>&, const std::atomic<bool>&)> supplement;
  // The unofficial languages' statuses.
  std::function<std::vector<LanguageStatus>()> languages;
};

// The outcome of the last start-up check of the data folder.
struct OpenCheck {
  bool had_record = false;
  uint64_t compared = 0;
  uint64_t rehashed = 0;
  std::array<uint64_t, 6> removed{};  // by edition index
  std::vector<std::string> kept;  // edited settings files, "us/data/x.sam"
  std::vector<std::string> repaired;  // those of kept whose unreadable lines were mended
  // Installed files that could not be read to check them, "us/data/x: reason". They stay on disk.
  std::vector<std::string> unreadable;

  std::string Notice() const;
  std::string Kept() const;
  std::string Unreadable() const;
};

// Watches a check of one edition run on another thread: told before each file, and asked to stop.
struct VerifyWatch {
  // The file about to be checked: its number from 1, how many there are, the bytes checked before
  // it and in all (as the manifest has them), and its path.
  std::function<void(uint64_t index, uint64_t count, uint64_t bytesDone, uint64_t bytesTotal,
                     const std::string& path)>
      checking;
  // A file that no longer matched and was removed.
  std::function<void(const std::string& path)> removed;
  const std::atomic<bool>* stop = nullptr;
  bool stopped = false;  // set when the check ended early; what was checked is kept
};

class Importer {
 public:
  struct Stamp {
    uint8_t edition = 0;
    uint32_t record = 0;
    uint64_t size = 0;
    int64_t mtime_ns = 0;
  };

  struct Work {
    std::shared_ptr<Source> source;
    Entry entry;
    std::string label;
  };

  // One import run, on the import thread for the length of the import.
  struct Run {
    struct PlayerSam {
      std::vector<uint32_t> records;
      std::string bytes;
      std::shared_ptr<Source> source;
    };

    ImportReport report;
    SniffOptions sniff;
    std::vector<Work> works;
    std::vector<Ps1Disc> ps1Discs;
    std::vector<BkwDisc> bkwDiscs;
    std::vector<BkwDisc> bkwAddOns;
    bool addOnStored = false;
    std::vector<Ps2Disc> ps2Discs;
    uint64_t totalBytes = 0;
    uint64_t doneBytes = 0;
    std::set<std::string> differentCandidates;
    std::set<std::string> matched;
    std::set<std::pair<unsigned, uint32_t>> counted;
    std::set<std::string> visited;
    std::set<std::string> translationLabels;
    std::set<std::string> translatedCandidates;
    IconImage icon;
    std::string iconSource;
    IconBudget iconBudget;
    uint64_t iconsNotTaken = 0;
    std::vector<uint64_t> pressingIds;
    std::vector<PlayerSam> playerSamFiles;
    std::map<const Source*, std::set<std::pair<unsigned, uint32_t>>> bySource;
    uint64_t playerSamBytes = 0;
    bool fatal = false;
    std::set<std::string> renamedInto;  // folders that files were renamed into
    bool syncFailed = false;  // a staging file's bytes may not be on the disk: nothing new is recorded
    bool recordEnsured = false;  // verified.tsv exists, so unrecorded files are checked at start
    int cueDepth = 0;            // cue sheets being followed that were named by cue sheets
    OpenPlaces open;  // the empty places, kept while the queued files are installed
  };

  explicit Importer(ImporterConfig config);
  ~Importer();
  Importer(const Importer&) = delete;
  Importer& operator=(const Importer&) = delete;

  bool Running() const { return running.load(); }
  void Cancel() { cancel.store(true); }

  // The import run: threaded (Start, then Wait once Running is false) or blocking (Import).
  bool Start(const std::vector<std::string>& paths, std::string& error);
  ImportReport Wait();
  // Waits at most timeout for a threaded import to end; true once none is running.
  bool WaitForEnd(std::chrono::milliseconds timeout);
  ImportReport Import(const std::vector<std::string>& paths);
  // Drained by the launcher once a frame.
  ProgressQueue& Progress() { return queue; }

  const std::string& DataFolder() const { return config.dataFolder; }
  const std::string& AssetsFolder() const { return assetsFolder; }
  const std::string& StagingFolder() const { return stagingFolder; }
  const std::string& IniPath() const { return iniPath; }

  // Paths and the per-record edition bits.
  std::string NewStagingPath();
  std::string DestinationPath(Edition edition, uint32_t record) const;
  std::string GameFolder(Edition edition) const;
  void MarkPresent(Edition edition, uint32_t record, bool isPresent);
  void MarkEdited(Edition edition, uint32_t record);
  bool IsPresent(Edition edition, uint32_t record) const;

  // The data folder, launcher.ini and the edition operations of the Settings screen.
  bool Open(std::string& error);
  // diskFollowed: the caller has just followed the disk under this same hold of the lock.
  bool SaveIniLocked(std::string& error, bool diskFollowed = false);
  LauncherIni Ini() const;
  std::string IniValue(const char* name) const;
  bool SetLastChoice(const std::string& choice, std::string& error);
  // Stores one launcher key through the same lock and merge as the importer's own saves.
  bool SaveSetting(const std::string& key, const std::string& value, std::string& error);
  int64_t VerifyEdition(Edition edition, std::string& error, VerifyWatch* watch = nullptr);
  bool RemoveEdition(Edition edition, std::string& error);
  // After a verification or a removal: verified.tsv from the present bits, then launcher.ini.
  bool SaveStates(std::string& error);

  // verified.tsv and the start-up check.
  bool ScanInstalled(std::vector<Stamp>* stamps, std::string& error);
  void CheckChanged(std::vector<Stamp>& stamps);
  bool RecordStamps(const std::vector<Stamp>* stamps);
  // Without a list, the record is made of the stamps seen while following the disk; `followed` runs
  // under the importer's lock right after that pass (not at all when it fails first), so that what
  // else the caller writes of the present files takes the same look at them.
  bool RecordStamps(const std::vector<Stamp>* stamps, const std::function<void()>& followed);
  // Makes sure verified.tsv exists (empty when new) before any file is renamed into place: with a
  // record, the start-up check hashes every installed file the record does not name, so files a run
  // had not yet synced and recorded are checked, never trusted.
  bool EnsureRecord();
  OpenCheck LastOpenCheck() const;

  EditionStatus Status(Edition edition) const;
  // The counts and state alone, without the list of the missing files (which costs a string each).
  EditionStatus Counts(Edition edition) const;
  EditionStatus StatusLocked(Edition edition, bool withGaps = true) const;

  // The player's settings files.
  std::string OriginalPath(Edition edition, uint32_t record) const;
  void KeepOriginal(Edition edition, uint32_t record, const std::string* contents);
  void SetSamRepaired(Edition edition, uint32_t record, const std::string& text, bool isRepaired);
  bool ValidatePlayerSam(Edition edition, uint32_t record, std::string& error);
  std::vector<uint32_t> RecordsByPath(const std::string& path) const;
  std::vector<EditedFile> EditedFiles(Edition edition) const;
  bool RestoreOriginal(Edition edition, const std::string& destination, std::string& error);
  // Holds the data folder's lock, as an import does, for work on the data folder done outside an
  // import (the start-up's conversions): false with the message when an import or another launcher
  // holds it now.
  bool HoldFolder(FileLock& lock, std::string& error) const { return TakeFolder(lock, error); }

  // Every official language, then the unofficial ones of the languages hook.
  std::vector<LanguageStatus> Languages() const;
  std::vector<LanguageStatus> LanguagesLocked() const;

 private:
  ImportReport DoImport(const std::vector<std::string>& paths);
  // The walk of a drop: queues work items and records discs, installs nothing.
  void EnumeratePath(Run& run, const std::string& path);
  // imagePath: the file on the disk the source was opened from, the dropped file or one inside a
  // dropped folder; within: the member path of each container from that file down to this source,
  // joined as a BkwDisc's member is (empty when the source is the file's own).
  void Enumerate(Run& run, const std::shared_ptr<Source>& source, const std::string& name, const std::string& folder,
                 int depth, const std::string& imagePath, const std::string& within = {});
  bool OpenVolumes(Run& run, const std::vector<std::shared_ptr<Blob>>& blobs, const std::string& label, int depth);
  // Matching and installing the queued files, in order, each read ahead once by the reading threads.
  void ProcessAll(Run& run);
  // How many different contents of the work's size could still fill an empty place: 0 when none
  // could, so the file is only hashed; otherwise it is staged while it is read.
  size_t ContentsNeeded(const Run& run, const Work& work) const;
  // Whether some accepted edition of the record still lacks its file.
  bool RecordEmpty(uint32_t record) const;
  // One queued file, the oldest of those read ahead.
  void Process(Run& run, const Work& work, uint64_t itemNumber, ReadAhead& ahead);
  bool Install(Run& run, const std::string& staged, const std::vector<std::pair<Edition, uint32_t>>& targets);
  bool WriteSmall(Run& run, std::string_view bytes, Edition edition, uint32_t record);
  void Count(Run& run, Edition edition, uint32_t record, bool written);
  void Unmatched(Run& run, const Entry& entry, const std::string& label);
  void ImportPlayerSettings(Run& run);
  // Discs that other parts of the program convert.
  bool PlayStationImage(Run& run, const std::shared_ptr<Blob>& blob, const std::string& name, const std::string& path);
  void RememberPs1Disc(const std::string& path, const std::string& sha256);
  void RememberBkwDisc(const std::string& path, const std::string& digest, const std::string& member);
  void RememberDisc(const char* pathKey, const char* shaKey, const std::string& path, const std::string& sha256,
                    const char* what);
  void StoreBkwAddOns(Run& run);
  void AddBkwAddOns(Run& run, const BkwAddOnResult* result);
  // Progress records; a problem also goes to the report's errors.
  void Push(ProgressKind kind, const std::string& text, const std::string& detail = {}, uint64_t index = 0,
            uint64_t count = 0, uint64_t bytesDone = 0, uint64_t bytesTotal = 0);
  void Problem(Run& run, const std::string& text, const std::string& message);
  void Problem(Run& run, const std::string& text, const std::string& message, const std::string& detail);

  // The data folder's lock, held by whoever clears the staging folder, imports, verifies or removes:
  // false with the message when another importer, here or in another process, holds it.
  bool TakeFolder(FileLock& lock, std::string& error) const;
  // Files another process verified since this importer last read or wrote verified.tsv become present,
  // and files gone from the disk stop being present, so a save never writes back a stale state.
  // Clears what has left the disk and takes in what other processes recorded; seen, when given,
  // gets the stamp of every present file, as each was looked at.
  void FollowDiskLocked(std::vector<Stamp>* seen = nullptr);

  std::string RepairMarkPath(Edition edition, uint32_t record) const;
  std::string VerifiedPath() const { return assetsFolder + "/verified.tsv"; }
  bool HasBit(const std::vector<uint8_t>& bits, uint32_t record, Edition edition) const;
  bool SaveIniMerged(const std::function<void(LauncherIni&)>& change, std::string& error, bool diskFollowed = false);

  ImporterConfig config;
  std::string assetsFolder;
  std::string canonicalAssets;
  std::string stagingFolder;
  std::string iniPath;
  mutable std::mutex mutex;
  std::vector<uint8_t> present;
  std::vector<uint8_t> edited;
  std::vector<uint8_t> repaired;
  LauncherIni ini;
  std::multimap<std::string, uint32_t> pathIndex;
  std::map<uint64_t, std::vector<uint32_t>> sizeIndex;
  ProgressQueue queue;
  std::atomic<bool> cancel{false};
  std::atomic<bool> running{false};
  std::mutex endMutex;  // with endSignal: the import thread's end
  std::condition_variable endSignal;
  std::atomic<uint32_t> stagingCounter{0};
  std::thread thread;
  ImportReport report;
  bool opened = false;
  OpenCheck openCheck;
  std::mutex recordMutex;  // serialises writers of verified.tsv
  // verified.tsv as this importer last read or wrote it: size and time by "edition\tdestination";
  // under the importer's lock.
  std::map<std::string, std::pair<uint64_t, int64_t>> knownRecord;
};

// Open, Start, Import, VerifyEdition, RemoveEdition and RestoreOriginal refuse with this while another
// importer, in this process or another, uses the folder.
inline constexpr char kFolderBusy[] = "another launcher is using this data folder";

// A ".sam" file: the player may edit it, and it is checked line by line instead of by content.
bool PlayerEditable(const ManifestRecord& record);

// The position of an edition in the report and the check counters: us 0 ... eur-pc 5.
size_t EditionIndex(Edition edition);

}  // namespace kvl::assets

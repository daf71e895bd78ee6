#include "assets/import/importer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>

#include "assets/files/import_paths.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using namespace import_paths;

// The editions with a line in launcher.ini; the language packs have no state of their own.
constexpr Edition kPlayableEditions[] = {Edition::Us, Edition::Eur, Edition::Saffron, Edition::UsPc, Edition::EurPc};

// launcher.ini keys the importer writes itself; every other key belongs to the launcher and is taken
// from the file as it is on disk when the importer saves.
constexpr const char* kImporterKeys[] = {"ps1_disc_path", "ps1_disc_sha256", "bkw_disc_path", "bkw_disc_sha256",
                                         "bkw_disc_member"};

const char* EditionFolder(Edition edition) {
  switch (edition) {
    case Edition::Us: return "/us/Korvo Data";
    case Edition::Eur: return "/eur/Korvo Data";
    case Edition::Saffron: return "/saffron";
    case Edition::Lang: return "/lang";
    case Edition::UsPc: return "/us-pc/Korvo Data";
    case Edition::EurPc: return "/eur-pc/Korvo Data";
  }
  return "";
}

// Whatever an interrupted run left in the staging folder goes, but never a sibling conversion's
// workspace while that conversion holds its lock, nor the lock file itself: a lock file removed while
// held would let the next conversion lock a new file beside the running one. A staging folder that is
// a link or a file goes as it is, never followed.
void ClearStaging(const std::string& staging) {
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(staging, ec);
  if (ec) return;
  if (!fs::is_directory(own)) {
    fs::remove(staging, ec);
    return;
  }
  constexpr char kConversionLock[] = "bkw.lock";
  FileLock conversion;
  const std::string lockPath = staging + "/" + kConversionLock;
  const bool converting = fs::exists(fs::symlink_status(lockPath, ec)) &&
                          conversion.Take(lockPath, false) == FileLock::Outcome::Busy;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kConversionLock || (converting && name.rfind("bkw-", 0) == 0)) continue;
    leftovers.push_back(it->path());
  }
  for (const fs::path& leftover : leftovers) fs::remove_all(leftover, ec);
}

std::string StripTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Two names of one folder: the same folder on disk, or, for one not there, the same absolute path.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  auto whole = [](const fs::path& path) {
    std::error_code failed;
    fs::path normal = fs::absolute(path, failed).lexically_normal();
    if (failed) normal = path.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
  };
  return whole(a) == whole(b);
}

// What launcher.ini says of the data folder. Nothing when the data folder is the folder that holds
// launcher.ini: a folder copied or moved elsewhere is then its own data folder, not a pointer back to
// the one it was copied from. Otherwise the value already there while it still names the data folder
// (so a relative one a player wrote stays relative), else the data folder as an absolute path, since a
// relative value is read under launcher.ini's folder and not under the folder a run starts in.
std::string DataFolderValue(const std::string& iniPath, const std::string& dataFolder, const std::string& stored) {
  std::string iniFolder = fs::path(iniPath).parent_path().string();
  if (iniFolder.empty()) iniFolder = ".";
  if (SameFolder(iniFolder, dataFolder)) return {};
  if (!stored.empty() && SameFolder(DataFolderNamed(iniFolder, stored), dataFolder)) return stored;
  if (fs::path(dataFolder).is_absolute()) return dataFolder;
  std::error_code ec;
  const fs::path whole = fs::absolute(dataFolder, ec);
  return ec ? dataFolder : whole.lexically_normal().string();
}

// Every value of the key, in file order.
std::vector<std::string> ValuesOf(const LauncherIni& ini, const std::string& key) {
  std::vector<std::string> values;
  for (const auto& [k, v] : ini.others) {
    if (k == key) values.push_back(v);
  }
  return values;
}

}  // namespace

size_t EditionIndex(Edition edition) {
  for (size_t i = 0; i < std::size(kFileEditions); ++i) {
    if (kFileEditions[i] == edition) return i;
  }
  return 0;
}

Importer::Importer(ImporterConfig configuration) : config(std::move(configuration)) {
  config.dataFolder = StripTrailingSlashes(std::move(config.dataFolder));
  assetsFolder = config.dataFolder + "/assets";
  stagingFolder = assetsFolder + "/.staging";
  iniPath = config.iniPath.empty() ? config.dataFolder + "/launcher.ini" : config.iniPath;
}

Importer::~Importer() {
  cancel.store(true);
  if (thread.joinable()) thread.join();
}

std::string Importer::NewStagingPath() {
  return stagingFolder + "/import-" + std::to_string(stagingCounter.fetch_add(1)) + ".part";
}

std::string Importer::GameFolder(Edition edition) const { return assetsFolder + EditionFolder(edition); }

std::string Importer::DestinationPath(Edition edition, uint32_t record) const {
  std::string_view dest = ManifestRecords()[record].destination;
  if (edition == Edition::Saffron && dest.starts_with("saffron/")) dest.remove_prefix(8);
  if (edition == Edition::Lang && dest.starts_with("lang/")) dest.remove_prefix(5);
  return GameFolder(edition) + "/" + std::string(dest);
}

bool Importer::HasBit(const std::vector<uint8_t>& bits, uint32_t record, Edition edition) const {
  return record < bits.size() && (bits[record] & Bit(edition)) != 0;
}

void Importer::MarkPresent(Edition edition, uint32_t record, bool isPresent) {
  std::lock_guard lock(mutex);
  const auto bit = Bit(edition);
  if (record < present.size()) {
    present[record] = isPresent ? (present[record] | bit) : (present[record] & ~bit);
  }
  if (record < edited.size()) edited[record] &= ~bit;
  if (record < repaired.size()) repaired[record] &= ~bit;
}

void Importer::MarkEdited(Edition edition, uint32_t record) {
  std::lock_guard lock(mutex);
  if (record < edited.size()) edited[record] |= Bit(edition);
}

bool Importer::IsPresent(Edition edition, uint32_t record) const {
  std::lock_guard lock(mutex);
  return HasBit(present, record, edition);
}

EditionStatus Importer::Status(Edition edition) const {
  std::lock_guard lock(mutex);
  return StatusLocked(edition);
}

EditionStatus Importer::Counts(Edition edition) const {
  std::lock_guard lock(mutex);
  return StatusLocked(edition, false);
}

EditionStatus Importer::StatusLocked(Edition edition, bool withGaps) const {
  return DescribeEdition(edition, present, edited, repaired, withGaps);
}

bool Importer::TakeFolder(FileLock& lock, std::string& error) const {
  // A folder whose lock cannot be taken (a link or a folder at the lock's name, a folder that cannot
  // be written) is not used at all: without the lock another launcher could work in it at once.
  const std::string path = assetsFolder + "/launcher.lock";
  const FileLock::Outcome outcome = lock.Take(path, false);
  const int reason = errno;
  if (outcome == FileLock::Outcome::Taken) return true;
  if (outcome == FileLock::Outcome::Busy) {
    error = kFolderBusy;
  } else {
    error = "cannot lock the data folder: " + path + ": " + std::strerror(reason);
    if (reason == EACCES || reason == EPERM || reason == EROFS) {
      error += " (this user may not write in the data folder: choose one it may write in)";
    } else if (reason == ELOOP || reason == EISDIR) {
      // A link or a folder stands where the lock file belongs.
      error += " (remove whatever has that name if no launcher is using the folder)";
    }
  }
  return false;
}

bool Importer::Open(std::string& error) {
  if (config.dataFolder.empty()) {
    error = "no data folder";
    return false;
  }
  try {
    std::error_code ec;
    fs::create_directories(assetsFolder, ec);
    if (ec) {
      error = "cannot create " + assetsFolder + ": " + ec.message();
      return false;
    }
    // Held to the end of the check: the staging folder may belong to another process's import.
    FileLock folderLock;
    if (!TakeFolder(folderLock, error)) return false;
    const fs::path canonical = fs::canonical(assetsFolder, ec);
    canonicalAssets = ec ? assetsFolder : canonical.string();

    // Whatever an interrupted run left behind goes: the staging folder, and the temporary files of
    // state-file writers that were killed before they renamed them.
    import_paths::RemoveStaleTemporaries(fs::path(iniPath).parent_path().string(), false);
    import_paths::RemoveStaleTemporaries(assetsFolder, false);
    for (Edition edition : kFileEditions) {
      const std::string editionFolder = assetsFolder + "/" + EditionName(edition);
      import_paths::RemoveStaleTemporaries(editionFolder + "/originals", true);
      import_paths::RemoveStaleTemporaries(editionFolder + "/repairs", true);
    }
    // A repaired settings file is written beside the installed one, in the game folder: the folders
    // that hold a player's settings file are swept too (each once, without their subfolders, so the
    // sweep costs a few folders rather than the whole game).
    {
      std::set<std::string> settingsFolders;
      const ManifestRecord* records = ManifestRecords();
      for (uint32_t index = 0; index < ManifestRecordCount(); ++index) {
        if (!PlayerEditable(records[index])) continue;
        for (Edition edition : kFileEditions) {
          if ((records[index].editions & Bit(edition)) == 0) continue;
          settingsFolders.insert(fs::path(DestinationPath(edition, index)).parent_path().string());
        }
      }
      for (const std::string& folder : settingsFolders) import_paths::RemoveStaleTemporaries(folder, false);
    }
    ClearStaging(stagingFolder);
    ec.clear();
    fs::create_directories(stagingFolder, ec);
    if (ec) {
      error = "cannot create " + stagingFolder + ": " + ec.message();
      return false;
    }

    LauncherIni read;
    if (!LoadLauncherIni(iniPath, read, error)) return false;
    {
      std::lock_guard lock(mutex);
      ini = std::move(read);
    }

    std::vector<Stamp> stamps;
    if (!ScanInstalled(&stamps, error)) return false;
    CheckChanged(stamps);
    for (const Stamp& stamp : stamps) KeepOriginal(static_cast<Edition>(stamp.edition), stamp.record, nullptr);
    RecordStamps(&stamps);

    opened = true;
    std::lock_guard lock(mutex);
    return SaveIniLocked(error);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = "cannot open the data folder " + config.dataFolder + ": " + e.what();
  }
  return false;
}

bool Importer::SaveIniMerged(const std::function<void(LauncherIni&)>& change, std::string& error,
                             bool diskFollowed) {
  // Another process may have imported, verified or removed since this importer looked.
  if (opened && !diskFollowed) FollowDiskLocked();
  std::vector<std::pair<std::string, std::string>> words;
  for (Edition edition : kPlayableEditions) {
    words.emplace_back(EditionName(edition), StatusLocked(edition, false).StateWord());
  }
  const LauncherIni& own = ini;
  auto merge = [&](LauncherIni& file) {
    file.data_folder = DataFolderValue(iniPath, config.dataFolder, file.data_folder);
    file.last_choice = own.last_choice;
    for (const auto& [key, word] : words) file.editions[key] = word;
    for (const char* key : kImporterKeys) {
      // A key whose lines the importer's copy holds as the file does is left as it stands, later
      // duplicates included; one the importer changed (a disc remembered) gives every line its value.
      const std::string* value = IniFirstValue(own, key);
      if (value != nullptr && ValuesOf(own, key) != ValuesOf(file, key)) StoreIniValue(file, key, *value);
    }
    if (change) change(file);
  };
  LauncherIni merged;
  if (!UpdateLauncherIni(iniPath, merge, &merged, error)) return false;
  ini = std::move(merged);
  return true;
}

bool Importer::SaveIniLocked(std::string& error, bool diskFollowed) {
  try {
    return SaveIniMerged(nullptr, error, diskFollowed);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  }
}

LauncherIni Importer::Ini() const {
  std::lock_guard lock(mutex);
  return ini;
}

std::string Importer::IniValue(const char* name) const {
  std::lock_guard lock(mutex);
  const std::string* value = IniFirstValue(ini, name);
  return value != nullptr ? *value : std::string();
}

bool Importer::SetLastChoice(const std::string& choice, std::string& error) {
  std::lock_guard lock(mutex);
  ini.last_choice = choice;
  return SaveIniLocked(error);
}

bool Importer::SaveSetting(const std::string& key, const std::string& value, std::string& error) {
  std::lock_guard lock(mutex);
  try {
    return SaveIniMerged([&](LauncherIni& file) { StoreIniValue(file, key, value); }, error);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  }
}

int64_t Importer::VerifyEdition(Edition edition, std::string& error, VerifyWatch* watch) {
  if (running.load()) {
    error = "an import is running";
    return -1;
  }
  try {
    FileLock folderLock;
    if (!TakeFolder(folderLock, error)) return -1;
    int64_t removed = 0;
    const ManifestRecord* records = ManifestRecords();
    const auto count = static_cast<uint32_t>(ManifestRecordCount());
    uint64_t files = 0, bytesTotal = 0, fileNumber = 0, bytesDone = 0;
    const auto expectedSize = [](const ManifestRecord& record) {
      return record.hashCount > 0 ? RecordHash(record, 0).size : 0;
    };
    if (watch) {
      for (uint32_t i = 0; i < count; ++i) {
        if ((records[i].editions & Bit(edition)) == 0 || !IsPresent(edition, i)) continue;
        ++files;
        bytesTotal += expectedSize(records[i]);
      }
    }
    for (uint32_t i = 0; i < count; ++i) {
      const ManifestRecord& record = records[i];
      if ((record.editions & Bit(edition)) == 0 || !IsPresent(edition, i)) continue;
      const std::string path = DestinationPath(edition, i);
      if (watch) {
        if (watch->stop && watch->stop->load()) {
          watch->stopped = true;
          break;
        }
        if (watch->checking) watch->checking(++fileNumber, files, bytesDone, bytesTotal, path);
        bytesDone += expectedSize(record);
      }
      FileStamp stamp;
      if (!StampOf(path, stamp)) {
        MarkPresent(edition, i, false);  // gone: nothing left to delete
        ++removed;
        if (watch && watch->removed) watch->removed(path);
        continue;
      }
      Sha256Digest digest;
      std::string reason;
      if (!HashFile(path, stamp.size, digest, reason)) {
        // Not proven damaged: it stays on disk and counts as missing until it can be read.
        MarkPresent(edition, i, false);
        continue;
      }
      if (Accepts(record, stamp.size, digest)) {
        KeepOriginal(edition, i, nullptr);
        MarkPresent(edition, i, true);
        if (PlayerEditable(record)) SetSamRepaired(edition, i, {}, false);
      } else if (PlayerEditable(record)) {
        MarkEdited(edition, i);
        if (!ValidatePlayerSam(edition, i, error)) return -1;
      } else {
        std::error_code ignored;
        fs::remove(path, ignored);
        MarkPresent(edition, i, false);
        ++removed;
        if (watch && watch->removed) watch->removed(path);
      }
    }
    if (!SaveStates(error)) return -1;
    return removed;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return -1;
}

bool Importer::RemoveEdition(Edition edition, std::string& error) {
  if (running.load()) {
    error = "an import is running";
    return false;
  }
  try {
    FileLock folderLock;
    if (!TakeFolder(folderLock, error)) return false;
    const std::string folder = assetsFolder + "/" + EditionName(edition);
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) {
      error = "cannot remove " + folder + ": " + ec.message();
      return false;
    }
    {
      std::lock_guard lock(mutex);
      const auto keep = static_cast<uint8_t>(~Bit(edition));
      for (auto* bits : {&present, &edited, &repaired}) {
        for (uint8_t& byte : *bits) byte &= keep;
      }
    }
    return SaveStates(error);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

bool Importer::SaveStates(std::string& error) {
  // One look at every present file serves both: verified.tsv is made of the stamps the pass took, and
  // launcher.ini's edition states of the bits it left.
  bool saved = false, done = false;
  RecordStamps(nullptr, [&] {
    saved = SaveIniLocked(error, true);
    done = true;
  });
  if (done) return saved;
  std::lock_guard lock(mutex);
  return SaveIniLocked(error);
}

}  // namespace kvl::assets

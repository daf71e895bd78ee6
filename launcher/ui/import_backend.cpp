/*
 * Puts the importer, the launcher.ini settings and a background check of an edition behind one
 * interface. Open creates the importer; until it succeeds, queries give empty or basic answers and
 * importer operations are refused with an error, though settings can still be saved. A check runs
 * on its own thread and reports through the importer's progress queue, just as imports do, so
 * Running, Cancel and Wait cover both. The thread uses the importer directly, so it must be joined
 * before the importer is replaced or destroyed.
 */
#include "launcher/ui/import_backend.h"

#include <system_error>
#include <utility>

#include "assets/import/launcher_ini.h"

namespace kvl::ui {
namespace {

constexpr char kClosed[] = "the data folder is not open";

}  // namespace

// Refuses characters that would end the key or its line early. An equals sign is refused here but
// allowed in values.
bool IniKeyAllowed(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (c == '=' || c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// Keeps a value on one line by dropping line breaks and zero bytes: "a", a line break and "b=1"
// become "ab=1", not a second setting.
std::string IniValueText(std::string value) {
  std::erase_if(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return value;
}

ImporterBackend::ImporterBackend(std::string rootFolder) : root(std::move(rootFolder)) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
}

// The stop flag goes first so that the join is short. The thread uses this object's members, and
// destroying a thread that is still joinable would end the program.
ImporterBackend::~ImporterBackend() {
  verifyStop_.store(true);
  JoinVerify();
}

// The new importer is built aside and put in place only once it has opened, so a failed attempt
// leaves the current one as it was. Failure also records whether the folder was busy, which is the
// case RetryOpen is for.
bool ImporterBackend::Open(std::string& error) {
  assets::ImporterConfig config;
  config.dataFolder = assets::ResolveDataRoot(root);
  config.iniPath = IniPath();
  assets::ConfigureUnofficialLanguages(config);
  auto opened = std::make_unique<assets::Importer>(std::move(config));
  if (!opened->Open(error)) {
    // A busy folder is told from other failures by the exact error text, so that text must not be
    // altered on the way here.
    busy_ = error == assets::kFolderBusy;
    return false;
  }
  busy_ = false;
  importer = std::move(opened);
  return true;
}

// Tries again only while the folder counts as busy; the reason for a further failure is dropped.
bool ImporterBackend::RetryOpen() {
  if (!FolderBusy()) return false;
  std::string error;
  return Open(error);
}

bool ImporterBackend::Start(const std::vector<std::string>& paths, std::string& error) {
  if (!importer) {
    error = kClosed;
    return false;
  }
  if (verifying_.load()) {
    error = "a check of an edition is running";
    return false;
  }
  // A finished check leaves its thread joinable. Without this join, Wait would take that old
  // thread for the current work and report the check instead of the import.
  JoinVerify();
  return importer->Start(paths, error);
}

bool ImporterBackend::Running() const { return verifying_.load() || (importer && importer->Running()); }

// Only asks both kinds of work to stop and does not wait for them. StartVerify clears the flag
// again, so an early Cancel does not stop a later check.
void ImporterBackend::Cancel() {
  verifyStop_.store(true);
  if (importer) importer->Cancel();
}

std::vector<ImportProgress> ImporterBackend::Drain() {
  return importer ? importer->Progress().Drain() : std::vector<ImportProgress>{};
}

ImportProgress ImporterBackend::Latest() const {
  return importer ? importer->Progress().Latest() : ImportProgress{};
}

// A joinable thread means the last work was a check, even one already finished. Its report carries
// nothing but whether it was stopped. After the join, a further call goes to the importer.
ImportReport ImporterBackend::Wait() {
  if (verifyThread_.joinable()) {
    // The result is read only after the join, when the thread can no longer be writing it.
    JoinVerify();
    ImportReport report;
    report.cancelled = verified_.stopped;
    return report;
  }
  return importer ? importer->Wait() : ImportReport{};
}

void ImporterBackend::JoinVerify() {
  if (verifyThread_.joinable()) verifyThread_.join();
}

// With no importer, the answer names the edition and leaves the rest at its defaults.
EditionStatus ImporterBackend::Status(Edition edition) const {
  if (importer) return importer->Status(edition);
  EditionStatus status;
  status.edition = assets::Bit(edition);
  return status;
}

EditionStatus ImporterBackend::Counts(Edition edition) const {
  return importer ? importer->Counts(edition) : Status(edition);
}

// Before opening, the folder is worked out from the root on each call, the same way Open does it.
std::string ImporterBackend::DataFolder() const {
  return importer ? importer->DataFolder() : assets::ResolveDataRoot(root);
}

// Points launcher.ini at the new folder and opens it. If that fails, the old path is written back
// and opened again, and the result is still false.
bool ImporterBackend::ChangeDataFolder(const std::string& folder, std::string& error) {
  if (Running()) {
    error = "wait for the check to finish first";
    return false;
  }
  // Running can be false while the finished thread is still unjoined, so it is joined before the
  // importer it used is destroyed.
  JoinVerify();
  importer.reset();
  // Through launcher.ini's single writer, so settings saved meanwhile by anyone else are kept.
  std::string old;
  auto point = [&](const std::string& to, bool remember, std::string& message) {
    return assets::UpdateLauncherIni(
        IniPath(),
        [&](assets::LauncherIni& ini) {
          // The old path is taken inside the same update that replaces it, so it is the value the
          // file held at that moment.
          if (remember) old = ini.data_folder;
          ini.data_folder = IniValueText(to);
        },
        nullptr, message);
  };
  if (!point(folder, true, error)) return false;
  if (Open(error)) return true;
  // Going back uses its own message, so the caller still sees why the new folder failed.
  std::string scratch;
  if (point(old, false, scratch)) Open(scratch);
  return false;
}

// Runs on the caller's thread, unlike StartVerify. A refusal gives -1, so it cannot be mistaken
// for a count of 0.
int64_t ImporterBackend::VerifyEdition(Edition edition, std::string& error) {
  if (!importer) {
    error = kClosed;
    return -1;
  }
  if (verifying_.load()) {
    error = "a check of an edition is running";
    return -1;
  }
  return importer->VerifyEdition(edition, error);
}

bool ImporterBackend::StartVerify(Edition edition, std::string& error) {
  if (!importer) {
    error = kClosed;
    return false;
  }
  if (Running()) {
    error = "a check is running";
    return false;
  }
  // The previous thread must be joined before a new one is assigned: assigning over a joinable
  // thread ends the program. It also leaves nobody else writing the result that is reset below.
  JoinVerify();
  importer->Progress().Clear();
  verifyStop_.store(false);
  verified_ = VerifyResult{};
  verified_.edition = edition;
  // Set before the thread starts, so Running is true as soon as this returns. Set afterwards, it
  // could overwrite the false of a check that had already finished and stay true for good.
  verifying_.store(true);
  try {
    verifyThread_ = std::thread([this, edition] {
      assets::ProgressQueue& queue = importer->Progress();
      assets::VerifyWatch watch;
      watch.stop = &verifyStop_;
      // Each file is passed on as an ordinary Reading record, so a check fills the same progress
      // display as an import.
      watch.checking = [&queue](uint64_t index, uint64_t count, uint64_t done, uint64_t total,
                                const std::string& path) {
        ImportProgress record;
        record.kind = assets::ProgressKind::Reading;
        record.index = index;
        record.count = count;
        record.bytesDone = done;
        record.bytesTotal = total;
        record.text = path;
        queue.Push(record);
      };
      watch.removed = [&queue](const std::string& path) {
        ImportProgress record = queue.Latest();  // keeps the position for the progress bar
        record.kind = assets::ProgressKind::Problem;
        record.text = path;
        record.detail = "changed, so it was removed";
        queue.Push(record);
      };
      VerifyResult result;
      result.edition = edition;
      result.removed = importer->VerifyEdition(edition, result.error, &watch);
      result.stopped = watch.stopped;
      // The result is stored before the flag drops, so whoever sees the check as finished also
      // finds its result complete.
      verified_ = std::move(result);
      verifying_.store(false);
    });
  } catch (const std::system_error&) {
    // Starting the thread failed, so nothing else would clear the flag, and later checks and
    // imports would be refused.
    verifying_.store(false);
    error = "cannot start the check's thread";
    return false;
  }
  return true;
}

// Refused during a check, which reads and may remove files of an edition at the same time.
bool ImporterBackend::RemoveEdition(Edition edition, std::string& error) {
  if (!importer) {
    error = kClosed;
    return false;
  }
  if (verifying_.load()) {
    error = "a check of an edition is running";
    return false;
  }
  return importer->RemoveEdition(edition, error);
}

std::string ImporterBackend::LastChoice() const {
  return importer ? importer->Ini().last_choice : std::string();
}

bool ImporterBackend::SetLastChoice(const std::string& choice, std::string& error) {
  if (!importer) {
    error = kClosed;
    return false;
  }
  // The choice is cleaned like any other value, since a line break in it would split its line in
  // launcher.ini.
  return importer->SetLastChoice(IniValueText(choice), error);
}

std::string ImporterBackend::StartupNotice() const {
  if (!importer) return {};
  const assets::OpenCheck check = importer->LastOpenCheck();
  std::string notice = check.Notice();
  // Files that could not be read stay on disk but count as missing: the player must learn which.
  const std::string unreadable = check.Unreadable();
  // The two messages are joined by a space only when both have text.
  if (!unreadable.empty()) notice += (notice.empty() ? "" : " ") + unreadable;
  return notice;
}

std::string ImporterBackend::IniExtra(const std::string& key) const {
  if (!importer) return {};
  // Held in a local because the pointer found below points into it; the text is copied out before
  // it goes.
  const assets::LauncherIni ini = importer->Ini();
  const std::string* value = assets::IniFirstValue(ini, key);
  return value != nullptr ? *value : std::string();
}

// Values saved through this object come first, even empty ones, and launcher.ini answers for the
// rest. A setting saved before the importer opened can therefore be read back at once.
std::string ImporterBackend::Setting(const std::string& key) const {
  auto it = saved.find(key);
  return it != saved.end() ? it->second : IniExtra(key);
}

bool ImporterBackend::SaveSetting(const std::string& key, const std::string& value,
                                  std::string& error) {
  if (!IniKeyAllowed(key)) return SaveIniExtra(root, key, value, error);  // refused there
  const std::string clean = IniValueText(value);
  // While open, the importer writes: it keeps its copy of the file in step with what it saves.
  const bool ok = importer ? importer->SaveSetting(key, clean, error)
                           : SaveIniExtra(root, key, clean, error);
  // Remembered only after the write succeeded, so Setting does not report a value that never
  // reached the file.
  if (ok) saved[key] = clean;
  return ok;
}

// Writes without needing an open importer. The key, the value and the folder's trailing slashes
// are handled again here because the arguments may not have come through SaveSetting.
bool ImporterBackend::SaveIniExtra(const std::string& rootFolder, const std::string& key,
                                   const std::string& value, std::string& error) {
  if (!IniKeyAllowed(key)) {
    error = "a setting's key cannot be empty or hold \"=\" or a line break";
    return false;
  }
  const std::string clean = IniValueText(value);
  std::string folder = rootFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The change is made to the file's contents as read during the update, so other settings are
  // carried over.
  return assets::UpdateLauncherIni(
      folder + "/launcher.ini",
      [&](assets::LauncherIni& ini) { assets::StoreIniValue(ini, key, clean); }, nullptr, error);
}

std::vector<LanguageStatus> ImporterBackend::Languages() const {
  return importer ? importer->Languages() : std::vector<LanguageStatus>{};
}

// Works without an open importer, since DataFolder falls back to the root. It is refused while an
// import or a check runs, as both work in the same data folder.
bool ImporterBackend::NameLanguage(const std::string& translation, const std::string& language,
                                   std::string& result, std::string& error) {
  if (Running()) {
    error = "an import is running";
    return false;
  }
  return assets::NameUnofficialLanguage(DataFolder() + "/assets", translation, language, result,
                                        error);
}

// An empty list means either no edited files or no open importer.
std::vector<EditedFile> ImporterBackend::EditedFiles(Edition edition) const {
  return importer ? importer->EditedFiles(edition) : std::vector<EditedFile>{};
}

bool ImporterBackend::RestoreOriginal(Edition edition, const std::string& file,
                                      std::string& error) {
  if (!importer) {
    error = kClosed;
    return false;
  }
  return importer->RestoreOriginal(edition, file, error);
}

}  // namespace kvl::ui

// The launcher's one way to the importer: the screens and the window see only ImportBackend, which
// answers sensibly while no data folder is open.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/files/manifest.h"
#include "assets/import/import_progress.h"
#include "assets/import/import_status.h"
#include "assets/import/importer.h"
#include "assets/translations/unofficial_language.h"

namespace kvl::ui {

using assets::EditedFile;
using assets::Edition;
using assets::EditionStatus;
using assets::ImportProgress;
using assets::ImportReport;
using assets::LanguageStatus;

// How a check started with StartVerify ended.
struct VerifyResult {
  Edition edition = Edition::Us;
  int64_t removed = 0;   // files that no longer matched and were removed; -1 when it failed
  std::string error;     // why it failed
  bool stopped = false;  // cancelled before the last file; what was checked is kept
};

class ImportBackend {
 public:
  virtual ~ImportBackend() = default;
  virtual bool Start(const std::vector<std::string>& paths, std::string& error) = 0;
  virtual bool Running() const = 0;
  virtual void Cancel() = 0;
  virtual std::vector<ImportProgress> Drain() = 0;
  virtual ImportProgress Latest() const = 0;
  virtual ImportReport Wait() = 0;
  virtual EditionStatus Status(Edition edition) const = 0;
  // The same counts and state without the list of the missing files.
  virtual EditionStatus Counts(Edition edition) const { return Status(edition); }
  virtual std::string DataFolder() const = 0;
  virtual bool ChangeDataFolder(const std::string& folder, std::string& error) = 0;
  virtual int64_t VerifyEdition(Edition edition, std::string& error) = 0;
  // Checks an edition's files again on the import thread: Running, Drain, Latest, Cancel and Wait
  // serve it as they serve an import; LastVerify answers once Wait has returned.
  virtual bool StartVerify(Edition edition, std::string& error) {
    error = "files cannot be checked here";
    return false;
  }
  virtual VerifyResult LastVerify() const { return {}; }
  virtual bool RemoveEdition(Edition edition, std::string& error) = 0;
  virtual std::string LastChoice() const = 0;
  virtual bool SetLastChoice(const std::string& choice, std::string& error) = 0;
  virtual std::string StartupNotice() const { return {}; }
  // The data folder could not be opened because another process is importing into it or checking
  // it; RetryOpen tries again and answers true once it is open.
  virtual bool FolderBusy() const { return false; }
  virtual bool RetryOpen() { return false; }
  virtual std::string Setting(const std::string& key) const { return {}; }
  virtual bool SaveSetting(const std::string& key, const std::string& value, std::string& error) {
    return true;
  }
  virtual std::vector<LanguageStatus> Languages() const { return {}; }
  virtual bool NameLanguage(const std::string& translation, const std::string& language,
                            std::string& result, std::string& error) {
    error = "translations cannot be named here";
    return false;
  }
  virtual std::vector<EditedFile> EditedFiles(Edition edition) const { return {}; }
  virtual bool RestoreOriginal(Edition edition, const std::string& file, std::string& error) {
    error = "no original is kept";
    return false;
  }
};

// A key that can stand on a launcher.ini line of its own: not empty, no "=", no line break, no NUL.
bool IniKeyAllowed(const std::string& key);
// The value as it is stored: CR, LF and NUL removed, so no value can add lines.
std::string IniValueText(std::string value);

class ImporterBackend : public ImportBackend {
 public:
  explicit ImporterBackend(std::string rootFolder);
  ~ImporterBackend() override;

  bool Start(const std::vector<std::string>& paths, std::string& error) override;
  bool Running() const override;
  void Cancel() override;
  std::vector<ImportProgress> Drain() override;
  ImportProgress Latest() const override;
  ImportReport Wait() override;
  EditionStatus Status(Edition edition) const override;
  EditionStatus Counts(Edition edition) const override;
  std::string DataFolder() const override;
  bool ChangeDataFolder(const std::string& folder, std::string& error) override;
  int64_t VerifyEdition(Edition edition, std::string& error) override;
  bool StartVerify(Edition edition, std::string& error) override;
  VerifyResult LastVerify() const override { return verified_; }
  bool RemoveEdition(Edition edition, std::string& error) override;
  std::string LastChoice() const override;
  bool SetLastChoice(const std::string& choice, std::string& error) override;
  std::string StartupNotice() const override;
  bool FolderBusy() const override { return !importer && busy_; }
  bool RetryOpen() override;
  std::string Setting(const std::string& key) const override;
  bool SaveSetting(const std::string& key, const std::string& value, std::string& error) override;
  std::vector<LanguageStatus> Languages() const override;
  bool NameLanguage(const std::string& translation, const std::string& language,
                    std::string& result, std::string& error) override;
  std::vector<EditedFile> EditedFiles(Edition edition) const override;
  bool RestoreOriginal(Edition edition, const std::string& file, std::string& error) override;

  std::string IniPath() const { return root + "/launcher.ini"; }
  bool Open(std::string& error);
  std::string IniExtra(const std::string& key) const;
  // Writes one key=value pair among launcher.ini's other pairs, through the file's single writer.
  static bool SaveIniExtra(const std::string& rootFolder, const std::string& key,
                           const std::string& value, std::string& error);

  std::string root;
  std::unique_ptr<assets::Importer> importer;  // null while closed
  std::map<std::string, std::string> saved;

 private:
  void JoinVerify();

  bool busy_ = false;  // the last Open failed because another process held the folder
  std::thread verifyThread_;
  std::atomic<bool> verifying_{false};
  std::atomic<bool> verifyStop_{false};
  VerifyResult verified_;  // written by the check's thread before verifying_ falls
};

}  // namespace kvl::ui

// Keeps the launcher up to date while its window is open: the start-up check for a newer release (with
// the online-server pointer), the update run of the installation's own script in the background, and
// the switch to the new build on restart. Network and script work run on one background thread; what
// the user sees, every log line and every launcher.ini write happen on the main thread in Poll.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/net.h"
#include "launcher/process.h"
#include "launcher/update_check.h"
#include "launcher/update_install.h"
#include "launcher/update_version.h"

namespace kvl::ui {

class ImportBackend;

// The updater's outside operations; the questions come first. Tests replace them.
struct UpdaterHooks : update::Questions {
  std::function<proc::Result(const proc::Options&)> run = proc::Run;
  // Starts a program on its own without waiting: (arguments, working folder, error out).
  std::function<bool(const std::vector<std::string>&, const std::string&, std::string&)> spawn =
      [](const std::vector<std::string>& args, const std::string& folder, std::string& error) {
        return proc::Spawn(args, error, folder);
      };
  // Whether something exists at a path; left empty, the updater asks the file system.
  std::function<bool(const std::string&)> exists;
};

// Shown when the installation's script could be changed by someone else, and so is not run.
inline constexpr char kScriptNotRunNotice[] =
    "The installation's script can be changed by other users; not run";
inline constexpr char kUpToDateNotice[] = "Already up to date";
// The script's output is outside text: its whole output, each line and the lines waiting for the
// next frame are bounded, so that a runaway script cannot fill the launcher's memory or its log.
inline constexpr uint64_t kScriptOutputBytes = 64ull << 20;
inline constexpr size_t kScriptLineBytes = 4096;
inline constexpr size_t kScriptPendingLines = 2000;
inline constexpr char kScriptOutputFailure[] = "The update script wrote more than 64 MiB and was stopped";

class Updater {
 public:
  enum Phase : int32_t { Idle = 0, Checking = 1, Looking = 2, Updating = 3, Ready = 4, Failed = 5 };

  Updater(ImportBackend& backend, update::Current current, void (*log)(const char*), UpdaterHooks hooks);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;
  // Stops a running check or script run and waits for it; its result is dropped.
  ~Updater();

  void StartupCheck(int64_t now);
  void Update();
  void Restart();
  void Poll();
  void SetEnabled(bool on);
  bool Visible() const;
  std::string WhatsNewUrl() const;
  std::string StepText() const;
  void Dismiss();
  bool TakeQuit();
  std::string TakeNotice();
  void Remember(const std::string& version);
  bool Usable(const std::string& version) const;
  // Keeps the online-server address a pointer file named, as the online-server choice rules.
  void KeepPointer(const net::OnlinePointer& pointer);

  // What the banner is drawn from.
  Phase CurrentPhase() const { return phase_; }
  bool Enabled() const { return enabled_; }
  bool Installed() const { return !current_.install.root.empty(); }
  bool NoAnswer() const { return noAnswer_; }
  const std::string& Found() const { return found_; }
  const std::string& Failure() const { return failure_; }
  const std::string& BuiltVersion() const { return builtVersion_; }
  const update::Current& CurrentBuild() const { return current_; }

 private:
  void Log(const std::string& text) const;
  void Begin(Phase phase, void (Updater::*job)());
  void StartupJob();
  void UpdateJob();
  void OnScriptLine(const std::string& line);

  ImportBackend& backend_;
  const update::Current current_;
  void (*log_)(const char*);
  UpdaterHooks hooks_;

  // Main thread only.
  bool enabled_ = true;
  std::string found_;
  bool noAnswer_ = false;
  Phase phase_ = Idle;
  std::string failure_;
  std::string builtVersion_;
  std::string notice_;
  bool quitRequested_ = false;
  bool switchStarted_ = false;  // the switch starts at most once a run
  int64_t checkTime_ = 0;

  // Shared with the background job, under stateLock_.
  mutable std::mutex stateLock_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  bool ready_ = false;
  update::CheckAnswer answer_;
  bool pointerAsked_ = false;
  net::OnlinePointer pointer_;
  bool built_ = false;
  bool upToDate_ = false;
  std::string builtText_;
  std::string failureText_;
  std::string refusal_;     // why the script was not run
  std::string stagedNote_;  // why a reported success left nothing to switch to
  int32_t step_ = 0;
  int32_t steps_ = 0;
  std::string stepText_;
  std::vector<std::string> pendingLines_;
  uint64_t linesNotLogged_ = 0;  // lines past the pending list's bound since the last Poll
  bool resultSeen_ = false;
  bool resultOk_ = false;
  std::string resultText_;
};

}  // namespace kvl::ui

/*
 * Runs the update check and the update itself on one worker thread and turns their outcome into
 * what the window shows. Begin clears the shared results and starts a job; the job fills them
 * under `stateLock_` and sets `ready_` last; Poll, called regularly from outside the worker, joins
 * it and decides the phase, notice and settings. The worker never logs or changes `phase_`: script
 * lines wait in `pendingLines_` until Poll logs them. A finished build leads to Ready, from which
 * Restart starts the switch and asks the launcher to quit.
 */
#include "launcher/updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "launcher/online_server.h"
#include "launcher/ui/import_backend.h"

namespace kvl::ui {
namespace {

constexpr int32_t kQuestionSeconds = 10;
// The hour that the time-out message in UpdateJob speaks of; change both together.
constexpr int32_t kScriptSeconds = 3600;

// lstat does not follow links, so even a link to nothing counts as there.
bool SomethingThere(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The staged launcher must be a program this user can start, or there is nothing to switch to.
bool ExecutableProgram(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

// The check is on unless the setting is exactly "0". A remembered version goes through Usable, so
// it is forgotten once this launcher has caught up with it.
Updater::Updater(ImportBackend& backend, update::Current current, void (*log)(const char*), UpdaterHooks hooks)
    : backend_(backend), current_(std::move(current)), log_(log), hooks_(std::move(hooks)) {
  if (!hooks_.exists) hooks_.exists = SomethingThere;
  enabled_ = backend_.Setting("check_updates") != "0";
  const std::string remembered = backend_.Setting("update_found");
  if (Usable(remembered)) found_ = remembered;
}

// `stop_` is raised before the join because the network limits and the script's options point to
// it; the join then ends early. The worker uses this object, so it must be over before the members
// go.
Updater::~Updater() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void Updater::Log(const std::string& text) const {
  if (log_ != nullptr) log_(text.c_str());
}

// "none" is what Remember stores when there is nothing to offer.
bool Updater::Usable(const std::string& version) const {
  return !version.empty() && version != "none" && update::Newer(version, current_.version);
}

// The old thread is joined first: its late writes would spoil the cleared results, and assigning
// over a joinable std::thread ends the program. `pendingLines_` is not cleared, so lines still
// waiting reach the log.
void Updater::Begin(Phase phase, void (Updater::*job)()) {
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    ready_ = false;
    answer_ = {};
    pointerAsked_ = false;
    pointer_ = {};
    built_ = upToDate_ = false;
    builtText_.clear();
    failureText_.clear();
    refusal_.clear();
    stagedNote_.clear();
    step_ = steps_ = 0;
    stepText_.clear();
    resultSeen_ = resultOk_ = false;
    resultText_.clear();
    linesNotLogged_ = 0;
  }
  phase_ = phase;
  worker_ = std::thread([this, job] { (this->*job)(); });
}

void Updater::StartupCheck(int64_t now) {
  if (!enabled_) {
    Log("update check: off (Settings)");
    return;
  }
  std::string line = "update check: asking GitHub for the newest release, then the online server's address (this "
                     "launcher " + current_.version + ")";
  if (!found_.empty()) line += "; found earlier: " + found_;
  Log(line);
  // Only held here; Poll stores it once the check has had an answer.
  checkTime_ = now;
  Begin(Checking, &Updater::StartupJob);
}

// Both questions are asked without the lock, so Poll never waits for the network; the results are
// then published together.
void Updater::StartupJob() {
  const net::Limits limits{kQuestionSeconds, &stop_};
  const update::CheckAnswer answer = update::Check(current_, hooks_, limits);
  bool asked = false;
  net::OnlinePointer pointer;
  // The second question is put only after the first was answered. `asked` lets Poll tell a pointer
  // that was fetched from one never requested.
  if (answer.ok && !stop_ && hooks_.onlinePointer) {
    pointer = hooks_.onlinePointer(limits);
    asked = true;
  }
  std::lock_guard<std::mutex> lock(stateLock_);
  answer_ = answer;
  pointerAsked_ = asked;
  pointer_ = pointer;
  ready_ = true;
}

// Does nothing without an installation or while a job runs. From Ready or Failed it starts over.
void Updater::Update() {
  if (current_.install.root.empty() || phase_ == Checking || phase_ == Looking || phase_ == Updating) return;
  Log("update: Update pressed: asking GitHub again, then " + update::ScriptPath(current_.install));
  Begin(Looking, &Updater::UpdateJob);
}

// Runs for each line of script output while UpdateJob waits in `run`. Long lines are cut before
// parsing, which also bounds the step and result texts.
void Updater::OnScriptLine(const std::string& whole) {
  const std::string line = whole.size() > kScriptLineBytes
                               ? whole.substr(0, kScriptLineBytes) + " [... " +
                                     std::to_string(whole.size() - kScriptLineBytes) + " bytes more]"
                               : whole;
  std::lock_guard<std::mutex> lock(stateLock_);
  // The limit affects the log alone: a line that is only counted is still read for steps and
  // results. Poll reports the count.
  if (pendingLines_.size() < kScriptPendingLines)
    pendingLines_.push_back("update: " + line);
  else
    ++linesNotLogged_;
  int32_t step = 0, steps = 0;
  std::string text;
  if (update::ParseStep(line, step, steps, text)) {
    step_ = step;
    steps_ = steps;
    stepText_ = text;
  }
  bool ok = false;
  // A later RESULT line replaces an earlier one.
  if (update::ParseResult(line, ok, text)) {
    resultSeen_ = true;
    resultOk_ = ok;
    resultText_ = text;
  }
}

// Asks again, vets the script, runs its stage step and judges the outcome. Each way out sets
// `ready_`; without that Poll would wait for ever.
void Updater::UpdateJob() {
  const net::Limits limits{kQuestionSeconds, &stop_};
  const update::CheckAnswer answer = update::Check(current_, hooks_, limits);
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    answer_ = answer;
    if (!answer.ok || answer.newer.empty() || stop_) {
      ready_ = true;
      return;
    }
  }
  // The script runs with this user's rights: one that someone else could have changed is not run.
  const std::string script = update::ScriptPath(current_.install);
  const std::string refusal = update::ScriptRefusal(script);
  if (!refusal.empty()) {
    std::lock_guard<std::mutex> lock(stateLock_);
    refusal_ = script + " " + refusal;
    ready_ = true;
    return;
  }
  proc::Options options;
  options.args = update::StageCommand(current_.install);
  options.seconds = kScriptSeconds;
  options.maxBytes = kScriptOutputBytes;
  // Error output joins the normal output, so it reaches OnScriptLine and the log too.
  options.mergeStderr = true;
  options.stop = &stop_;
  options.folder = current_.install.root;
  options.onLine = [this](const std::string& line) { OnScriptLine(line); };
  // The lock must not be held here, since OnScriptLine takes the same mutex for each line.
  const proc::Result result = hooks_.run(options);

  const std::string staged = update::StagedProgramPath(current_.install);
  std::lock_guard<std::mutex> lock(stateLock_);
  // The order matters: a script that was stopped, timed out or printed too much is a failure even
  // if it had already printed "RESULT ok". Success needs that line and exit code 0 together.
  if (!result.started) {
    failureText_ = "The update script could not be started";
  } else if (result.stopped) {
    failureText_ = "The update was stopped";
  } else if (result.timedOut) {
    failureText_ = "The update took more than an hour and was stopped";
  } else if (result.overflow) {
    failureText_ = kScriptOutputFailure;
  } else if (result.exitCode == 0 && resultSeen_ && resultOk_) {
    // Only a program that is really there and can be started is ever switched to.
    if (!hooks_.exists(staged)) {
      // Treated as nothing to switch to rather than as a failure; the note goes to the log only.
      upToDate_ = true;
      stagedNote_ = "the script reported success but left no program at " + staged;
    } else if (!ExecutableProgram(staged)) {
      upToDate_ = true;
      stagedNote_ = "the script reported success but " + staged + " is not a program that can be started";
    } else {
      built_ = true;
      builtText_ = resultText_;
    }
  } else if (resultSeen_ && !resultOk_ && !resultText_.empty()) {
    // The script's own reason is preferred to the exit code.
    failureText_ = resultText_;
  } else {
    // Reached, for example, when "RESULT ok" is followed by a non-zero exit code, or when no
    // RESULT line came at all.
    failureText_ = "The update script stopped without saying why (exit code " + std::to_string(result.exitCode) + ")";
  }
  ready_ = true;
}

// Call it on each turn of the window's loop. It logs the waiting lines, then returns until the job
// is done and handles the result exactly once.
void Updater::Poll() {
  std::vector<std::string> lines;
  bool ready;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    // The lines are swapped out so that logging happens without the lock and the script's output
    // is not held up.
    lines.swap(pendingLines_);
    if (linesNotLogged_ > 0)
      lines.push_back("update: " + std::to_string(std::exchange(linesNotLogged_, 0)) +
                      " more lines of the script's output were not logged");
    ready = ready_;
    // The first STEP line shows that the script is at work, which ends the Looking phase.
    if (phase_ == Looking && steps_ > 0) phase_ = Updating;
  }
  for (const std::string& line : lines) Log(line);
  if (!ready) return;

  // Brief, because setting `ready_` is the last thing a job does.
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> lock(stateLock_);
  const Phase p = phase_;
  ready_ = false;
  // Idle is the outcome unless a branch below sets Ready or Failed, so the early returns need no
  // reset.
  phase_ = Idle;
  const update::CheckAnswer answer = answer_;
  if (p == Checking) {
    if (pointerAsked_) KeepPointer(pointer_);
    if (!answer.ok) {
      noAnswer_ = true;
      Log("update check: no answer (" + answer.error + "); asked again next launch");
      return;
    }
    noAnswer_ = false;
    std::string error;
    // Stored only after an answer, so a check that failed leaves the old time in place.
    if (!backend_.SaveSetting("update_last_check", std::to_string(checkTime_), error))
      Log("update check: cannot keep its time in launcher.ini: " + error);
  } else {
    if (!answer.ok) {
      noAnswer_ = true;
      Log("update check: no answer (" + answer.error + ")");
      return;
    }
    noAnswer_ = false;
  }
  if (!answer.newer.empty()) {
    Log("update check: found version " + answer.newer);
    Remember(answer.newer);
    // The startup check only remembers the version. What follows reads results that UpdateJob
    // alone fills in.
    if (p == Checking) return;
    if (!refusal_.empty()) {
      notice_ = kScriptNotRunNotice;
      Log("update: not run: " + refusal_);
    } else if (built_) {
      phase_ = Ready;
      // The version comes from the script's result line, "RESULT ok 0.7.0" giving "0.7.0", not
      // from the release question.
      builtVersion_ = builtText_;
      Log("update: version " + builtVersion_ + " is built and waits in build-next");
    } else if (upToDate_) {
      if (!stagedNote_.empty()) Log("update: " + stagedNote_);
      notice_ = kUpToDateNotice;
      Log("update: the script found this launcher up to date");
      // Takes back the Remember above, so the version is no longer offered.
      Remember("");
    } else if (!failureText_.empty()) {
      phase_ = Failed;
      failure_ = failureText_;
      Log("update: did not finish: " + failure_ + " (nothing was changed)");
    }
    return;
  }
  Log("update check: up to date (this launcher is " + current_.version + ")");
  // A notice appears only when the user asked; the startup check stays silent.
  if (p != Checking) notice_ = kUpToDateNotice;
  Remember("");
}

// Sets the version in memory and in the settings together. One that is not newer clears both, and
// a failed save is logged while the one in memory still counts.
void Updater::Remember(const std::string& version) {
  found_ = Usable(version) ? version : "";
  std::string error;
  if (!backend_.SaveSetting("update_found", found_.empty() ? "none" : found_, error))
    Log("update: cannot keep what the check found in launcher.ini: " + error);
}

void Updater::KeepPointer(const net::OnlinePointer& pointer) { ui::KeepPointer(backend_, pointer, log_); }

// Acts only in Ready and only once. The script is given this process's id to wait for, so the
// launcher has to quit after a successful start; TakeQuit passes that request on.
void Updater::Restart() {
  if (phase_ != Ready || switchStarted_) return;
  const std::vector<std::string> command =
      update::SwapCommand(current_.install, static_cast<uint64_t>(proc::CurrentId()));
  std::string error;
  // The stage run may have replaced the script with the one it fetched: the switch runs it only on
  // the terms the stage run did, never one that someone else could have changed since.
  const std::string script = update::ScriptPath(current_.install);
  const std::string refusal = update::ScriptRefusal(script);
  if (!refusal.empty())
    error = script + " " + refusal;
  else if (hooks_.spawn(command, current_.install.root, error)) {
    switchStarted_ = true;
    Log("update: the switch to version " + builtVersion_ + " starts when this launcher has quit (" +
        update::ScriptPath(current_.install) + ")");
    quitRequested_ = true;
    return;
  }
  // Reached when the script was refused or did not start; both leave their reason in `error`, and
  // the launcher keeps running.
  phase_ = Failed;
  failure_ = "Could not start the switch to the new version: " + error;
  Log("update: " + failure_);
}

// Changes the running state and the log only; it neither stores the setting nor stops a check
// already under way.
void Updater::SetEnabled(bool on) {
  enabled_ = on;
  Log(std::string("update check: turned ") + (on ? "on" : "off") + " in Settings");
}

// Turning the check off hides a found version, but not an update in progress or its outcome.
bool Updater::Visible() const {
  return phase_ == Looking || phase_ == Updating || phase_ == Ready || phase_ == Failed ||
         (enabled_ && !found_.empty());
}

std::string Updater::WhatsNewUrl() const { return net::ReleasePageUrl(found_); }

// Takes the lock because the worker may be writing these fields. With step 2 of 5 it reads
// "Building the launcher (step 2 of 5)".
std::string Updater::StepText() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  if (steps_ == 0) return "Starting";
  return stepText_ + " (step " + std::to_string(step_) + " of " + std::to_string(steps_) + ")";
}

// Clears a failure only; a version still in `found_` keeps Visible true while the check is on.
void Updater::Dismiss() {
  if (phase_ == Failed) phase_ = Idle;
}

// Reading resets the request, so the caller acts on it once; TakeNotice hands out its text the
// same way.
bool Updater::TakeQuit() { return std::exchange(quitRequested_, false); }

std::string Updater::TakeNotice() { return std::exchange(notice_, std::string()); }

}  // namespace kvl::ui

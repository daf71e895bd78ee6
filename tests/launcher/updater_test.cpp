// The updater with replaced network questions and script runs, driven by Poll as the window does;
// and one update run through the real process runner with a script made by the test.
#include "launcher/updater.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::ui::Updater;
using kvl::ui::UpdaterHooks;
using LogLines = std::vector<std::string>;

// An empty version is still an answer, namely that nothing is published. That differs from a
// failed question, whose first field is false.
kvl::net::Release Answered(const std::string& version) { return {true, version, ""}; }

// Gives each test its own installation and data folder, with hooks in place of the network and the
// processes. The usual path is Ini for the settings, Make for the updater, StartupCheck or Update
// to begin a job, and Settle to poll until it has ended. After that the phase, the settings on
// disk and the log can be compared.
class UpdaterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The log is static because Log is a plain function without a test object, so lines of an
    // earlier test would otherwise remain.
    gLines.clear();
    fs::create_directories(root_ / "build");
    fs::create_directories(root_ / "source");
    std::ofstream(root_ / "channel.txt") << "stable\n";
    std::ofstream(Script()) << "#!/bin/sh\nexit 0\n";
    // Set outright because of the umask: with write permission for the group the script would be
    // refused and the update tests would not run it.
    chmod(Script().c_str(), 0755);
  }
  // The file is written before a new backend opens it, and that backend replaces the earlier one.
  // A test can call this again to begin with fresh settings.
  void Ini(const std::string& text) {
    fs::create_directories(data_);
    std::ofstream(data_ / "launcher.ini") << text;
    backend_ = std::make_unique<kvl::ui::ImporterBackend>(data_.string());
    std::string error;
    ASSERT_TRUE(backend_->Open(error)) << error;
  }
  std::string Setting(const std::string& key) const {
    // Read back from the file itself, not from what the backend remembers.
    kvl::ui::ImporterBackend fresh(data_.string());
    std::string error;
    EXPECT_TRUE(fresh.Open(error)) << error;
    return fresh.Setting(key);
  }
  std::string Script() const { return (root_ / "source" / "install.sh").string(); }
  fs::path Staged() const { return root_ / "build-next" / "kvl_launcher"; }
  // Puts a program where a finished build leaves it. Other permissions make a file that is there
  // but cannot be started.
  void Stage(fs::perms perms = fs::perms::owner_all) {
    fs::create_directories(root_ / "build-next");
    std::ofstream(Staged()) << "#!/bin/sh\n";
    fs::permissions(Staged(), perms);
  }
  std::unique_ptr<Updater> Make(UpdaterHooks hooks, bool installed = true) {
    // A test that does not care about settings gets empty ones. Calling Ini first keeps the test's
    // own.
    if (!backend_) Ini("");
    // The running version is 0.6.5 in all these tests, so 0.7.0 is newer and 0.6.4 older. An empty
    // root stands for a launcher outside any installation.
    kvl::ui::update::Current current{"0.6.5", {installed ? root_.string() : ""}};
    return std::make_unique<Updater>(*backend_, current, Log, std::move(hooks));
  }
  // Polls as the window does, once a frame, until the job's result is taken; the phases seen on the way.
  static std::vector<Updater::Phase> Settle(Updater& updater) {
    // The phase before the first Poll is kept too, so the list begins with the one the job was
    // started in.
    std::vector<Updater::Phase> seen{updater.CurrentPhase()};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      updater.Poll();
      // Only changes are added. A phase that comes and goes between two polls is not seen, so an
      // exact list suits only jobs with a single running phase.
      if (updater.CurrentPhase() != seen.back()) seen.push_back(updater.CurrentPhase());
      const Updater::Phase p = updater.CurrentPhase();
      // Idle, Ready and Failed are the phases in which no job is running. If none is reached in 20
      // seconds the loop ends anyway and the caller's checks fail.
      if (p != Updater::Checking && p != Updater::Looking && p != Updater::Updating) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return seen;
  }
  // A script run that hands these lines over and ends with this result.
  static std::function<kvl::proc::Result(const kvl::proc::Options&)> ScriptRun(LogLines lines, int32_t exitCode,
                                                                          int* runs = nullptr) {
    // The lines and the exit code are copied because the hook runs long after this function has
    // returned. The counter is only pointed to and must outlive the updater.
    return [lines, exitCode, runs](const kvl::proc::Options& options) {
      if (runs != nullptr) ++*runs;
      for (const std::string& line : lines) options.onLine(line);
      kvl::proc::Result result;
      result.started = true;
      result.exitCode = exitCode;
      return result;
    };
  }
  static UpdaterHooks Hooks(const std::string& newest) {
    UpdaterHooks hooks;
    hooks.latestRelease = [newest](const kvl::net::Limits&) { return Answered(newest); };
    hooks.onlinePointer = [](const kvl::net::Limits&) { return kvl::net::OnlinePointer{true, "eu.kvl-port.net", ""}; };
    // Fails the test if the script is reached, so each test that expects a run has to set its own
    // hook.
    hooks.run = [](const kvl::proc::Options&) -> kvl::proc::Result {
      ADD_FAILURE() << "the script ran";
      return {};
    };
    // Refuses to start anything and gives a reason, which RestartThatCannotStartTheSwitchFails
    // looks for in the failure text.
    hooks.spawn = [](const std::vector<std::string>&, const std::string&, std::string& error) {
      error = "not in this test";
      return false;
    };
    return hooks;
  }
  // The line is copied into the list, so the caller's text need not outlive the call.
  static void Log(const char* line) { gLines.emplace_back(line); }
  // Matches a whole line, not a part of one.
  static bool Logged(const std::string& line) {
    return std::find(gLines.begin(), gLines.end(), line) != gLines.end();
  }

  static inline LogLines gLines;
  // Declared before the paths made from it and before the backend, so the folder is there for as
  // long as they are.
  kvl::test::TempDir dir_;
  fs::path root_ = dir_ / "k";
  fs::path data_ = dir_ / "data";
  std::unique_ptr<kvl::ui::ImporterBackend> backend_;
};

TEST_F(UpdaterTest, RememberedVersionsAndTheSwitchInSettings) {
  struct Case {
    const char* found;
    const char* kept;
  };
  // Only a version that parses and is above the running 0.6.5 is kept. This is also how a finished
  // update clears its own offer: the new launcher finds that the remembered version is no longer
  // newer.
  const Case cases[] = {{"none", ""}, {"", ""}, {"soon", ""}, {"0.6.5", ""}, {"0.6.4", ""}, {"0.7.0", "0.7.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    Ini(std::string("update_found=") + c.found + "\n");
    const auto updater = Make(Hooks("0.6.5"));
    EXPECT_EQ(updater->Found(), c.kept);
    EXPECT_EQ(updater->Visible(), !std::string(c.kept).empty());
  }

  // Checks switched off: nothing is asked, and what was found before is not shown.
  Ini("check_updates=0\nupdate_found=0.7.0\n");
  UpdaterHooks hooks = Hooks("0.8.0");
  hooks.latestRelease = [](const kvl::net::Limits&) {
    ADD_FAILURE() << "asked";
    return kvl::net::Release{};
  };
  const auto updater = Make(hooks);
  gLines.clear();
  updater->StartupCheck(1000);
  EXPECT_EQ(updater->CurrentPhase(), Updater::Idle);
  // Switching checks off hides the remembered version but does not forget it, so SetEnabled(true)
  // below shows it again without a new question.
  EXPECT_EQ(updater->Found(), "0.7.0");
  EXPECT_FALSE(updater->Visible());
  updater->SetEnabled(true);
  EXPECT_TRUE(updater->Visible());
  EXPECT_EQ(updater->WhatsNewUrl(), kvl::net::ReleasePageUrl("0.7.0"));
  EXPECT_EQ(gLines, (LogLines{"update check: off (Settings)", "update check: turned on in Settings"}));
  EXPECT_EQ(Setting("check_updates"), "0");  // the Settings panel writes it, not the updater
}

TEST_F(UpdaterTest, StartupCheckWithoutAnAnswerChangesNothing) {
  Ini("update_found=0.7.0\n");
  UpdaterHooks hooks = Hooks("");
  hooks.latestRelease = [](const kvl::net::Limits&) { return kvl::net::Release{false, "", "curl failed (exit code 6)"}; };
  // The pointer is asked only after the release question was answered, so without an answer this
  // hook must not be reached.
  hooks.onlinePointer = [](const kvl::net::Limits&) {
    ADD_FAILURE() << "the pointer was asked without an answer";
    return kvl::net::OnlinePointer{};
  };
  const auto updater = Make(hooks);
  // The number is the time that would be stored as update_last_check. The empty setting below
  // shows that a failed check does not count as done.
  updater->StartupCheck(1234);
  // The list is exact: a result is taken only by Poll, so Checking is still the phase when Settle
  // starts.
  EXPECT_EQ(Settle(*updater), (std::vector<Updater::Phase>{Updater::Checking, Updater::Idle}));
  EXPECT_TRUE(updater->NoAnswer());
  EXPECT_EQ(updater->Found(), "0.7.0");
  EXPECT_EQ(Setting("update_found"), "0.7.0");
  EXPECT_EQ(Setting("update_last_check"), "");
  EXPECT_EQ(Setting("online_server_found"), "");
  // The first line is written when the check starts, so it names both questions although the
  // second is then never asked.
  EXPECT_EQ(gLines, (LogLines{"update check: asking GitHub for the newest release, then the online server's address "
                           "(this launcher 0.6.5); found earlier: 0.7.0",
                           "update check: no answer (curl failed (exit code 6)); asked again next launch"}));
}

TEST_F(UpdaterTest, AnsweredStartupChecksAreKept) {
  struct Case {
    const char* newest;
    const char* found;
  };
  // An equal version, an older one and nothing published all count as answers and are stored as
  // "none". Only 0.7.1 is above 0.6.5 and is stored itself.
  for (const Case& c : {Case{"0.6.5", "none"}, Case{"0.6.4", "none"}, Case{"", "none"}, Case{"0.7.1", "0.7.1"}}) {
    SCOPED_TRACE(c.newest);
    // Each round starts from empty settings, so a value stored by the round before cannot satisfy
    // the checks.
    Ini("");
    gLines.clear();
    const auto updater = Make(Hooks(c.newest));
    updater->StartupCheck(1700000000);
    Settle(*updater);
    EXPECT_FALSE(updater->NoAnswer());
    EXPECT_EQ(Setting("update_found"), c.found);
    EXPECT_EQ(Setting("update_last_check"), "1700000000");
    // The pointer is kept only after an answer.
    EXPECT_EQ(Setting("online_server_found"), "eu.kvl-port.net");
    // A start-up check ends without a notice even when it finds nothing. Only an update the player
    // asked for says "Already up to date".
    EXPECT_EQ(updater->TakeNotice(), "");
    EXPECT_EQ(updater->Visible(), std::string(c.found) != "none");
    const std::string last = std::string(c.found) == "none"
                                 ? "update check: up to date (this launcher is 0.6.5)"
                                 : std::string("update check: found version ") + c.found;
    EXPECT_EQ(gLines.back(), last);
    EXPECT_TRUE(Logged("online server: kvl-port's online.txt names eu.kvl-port.net, kept for the game"));
  }
}

TEST_F(UpdaterTest, ClosingDuringASlowCheckStopsIt) {
  Ini("");
  UpdaterHooks hooks = Hooks("");
  std::atomic<bool> sawStop{false};
  // Behaves like a slow network call that keeps looking at the stop flag. Without a stop it would
  // last 30 seconds.
  hooks.latestRelease = [&sawStop](const kvl::net::Limits& limits) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until && !(limits.stop != nullptr && *limits.stop)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sawStop = limits.stop != nullptr && *limits.stop;
    return kvl::net::Release{false, "", "stopped"};
  };
  const auto started = std::chrono::steady_clock::now();
  {
    auto updater = Make(hooks);
    // Leaving this block destroys the updater while the question is still open. The destructor has
    // to set the flag and wait for the job, because the hook writes to sawStop, which is read
    // right after the block.
    updater->StartupCheck(5);
    updater->Poll();
    EXPECT_EQ(updater->CurrentPhase(), Updater::Checking);
  }
  EXPECT_TRUE(sawStop);
  // Well under the 30 seconds the hook would take by itself, so the stop must have ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(Setting("update_last_check"), "");
  EXPECT_EQ(Setting("online_server_found"), "");
}

// An update run reports its steps on the banner, and its build waits for Restart, which starts the
// switch once.
TEST_F(UpdaterTest, UpdateBuildsAndRestartSwitchesOnce) {
  Ini("update_found=0.7.0\n");
  UpdaterHooks hooks = Hooks("0.7.0");
  // Holds the script run between its first step and its result, so that the test can look at the
  // banner in the middle of the run.
  std::promise<void> seen;
  std::shared_future<void> goOn = seen.get_future().share();
  kvl::proc::Options given;
  hooks.run = [&](const kvl::proc::Options& options) {
    // Written by the hook and read by the test only after Settle, when the run is over.
    given = options;
    options.onLine("STEP 1/4 Fetching");
    // Limited in time so that a test which never sets the promise cannot hang for ever.
    goOn.wait_for(std::chrono::seconds(20));
    options.onLine("RESULT ok 0.7.0");
    // The program appears after the result line but before the run returns. That is early enough,
    // as it is looked for only once the run has ended.
    Stage();
    kvl::proc::Result result;
    result.started = true;
    result.exitCode = 0;
    return result;
  };
  std::vector<std::vector<std::string>> spawned;
  std::string spawnFolder;
  hooks.spawn = [&](const std::vector<std::string>& args, const std::string& folder, std::string&) {
    spawned.push_back(args);
    spawnFolder = folder;
    return true;
  };
  const auto updater = Make(hooks);
  EXPECT_EQ(updater->StepText(), "Starting");
  updater->Update();
  // Update always asks for the newest release again before it runs the script, even with a
  // remembered version.
  EXPECT_EQ(updater->CurrentPhase(), Updater::Looking);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (updater->CurrentPhase() == Updater::Looking && std::chrono::steady_clock::now() < until) {
    updater->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(updater->CurrentPhase(), Updater::Updating);
  // "STEP 1/4 Fetching" is turned round for the banner, with the text first and the count after
  // it.
  EXPECT_EQ(updater->StepText(), "Fetching (step 1 of 4)");
  seen.set_value();
  Settle(*updater);
  ASSERT_EQ(updater->CurrentPhase(), Updater::Ready);
  EXPECT_EQ(updater->BuiltVersion(), "0.7.0");
  EXPECT_TRUE(updater->Visible());

  EXPECT_EQ(given.args, kvl::ui::update::StageCommand({root_.string()}));
  // One hour, the same limit that the failure text for a run that takes too long speaks of.
  EXPECT_EQ(given.seconds, 3600);
  EXPECT_EQ(given.maxBytes, kvl::ui::kScriptOutputBytes);
  // What the script and its tools write to the error stream has to arrive as lines too, or the log
  // would lack the reason for a failed build.
  EXPECT_TRUE(given.mergeStderr);
  EXPECT_NE(given.stop, nullptr);
  EXPECT_EQ(given.folder, root_.string());
  // The order is part of the check. The version found is logged after the script's lines although
  // it was asked for first.
  EXPECT_EQ(gLines, (LogLines{"update: Update pressed: asking GitHub again, then " + Script(), "update: STEP 1/4 Fetching",
                           "update: RESULT ok 0.7.0", "update check: found version 0.7.0",
                           "update: version 0.7.0 is built and waits in build-next"}));

  updater->Dismiss();  // nothing to dismiss while Ready
  EXPECT_EQ(updater->CurrentPhase(), Updater::Ready);
  EXPECT_FALSE(updater->TakeQuit());
  updater->Restart();
  EXPECT_TRUE(updater->TakeQuit());
  // TakeQuit clears the request as it reports it, so the launcher is told to close only once.
  EXPECT_FALSE(updater->TakeQuit());
  updater->Restart();  // the switch starts once a run
  ASSERT_EQ(spawned.size(), 1u);
  // The script is given this launcher's own process id, since the switch has to wait until the
  // launcher has quit.
  EXPECT_EQ(spawned[0], kvl::ui::update::SwapCommand({root_.string()}, static_cast<uint64_t>(kvl::proc::CurrentId())));
  EXPECT_EQ(spawnFolder, root_.string());
  EXPECT_EQ(updater->CurrentPhase(), Updater::Ready);
  EXPECT_EQ(gLines.back(), "update: the switch to version 0.7.0 starts when this launcher has quit (" + Script() + ")");
}

// Runs one update for each way a script can end and checks the phase, the failure text, the
// notice, the stored version and the log.
TEST_F(UpdaterTest, UpdateRunEndings) {
  struct Case {
    const char* name;
    LogLines lines;
    int32_t exitCode;
    bool started, stopped, timedOut;
    int staged;  // 0 none, 1 a program, 2 a file that cannot be started, 3 claimed by the exists hook only
    Updater::Phase phase;
    std::string failure;
    const char* notice;
    std::string logged;
  };
  const std::string noReason = "The update script stopped without saying why (exit code ";
  // Ready needs a run that started, was neither stopped nor timed out, ended with exit code 0, had
  // "ok" as its last result, and left a program that can be started. With "RESULT ok" and then
  // "RESULT fail no space left" the last line counts. Exit code 2 or a timeout overrules an
  // earlier "ok". A success without a usable program is no failure: it means that the script had
  // nothing to build.
  const Case cases[] = {
      {"built", {"RESULT ok 0.7.0"}, 0, true, false, false, 1, Updater::Ready, "", "",
       "update: version 0.7.0 is built and waits in build-next"},
      {"nothing staged", {"RESULT ok 0.7.0"}, 0, true, false, false, 0, Updater::Idle, "", "Already up to date",
       "update: the script reported success but left no program at "},
      {"not a program", {"RESULT ok 0.7.0"}, 0, true, false, false, 2, Updater::Idle, "", "Already up to date",
       "build-next/kvl_launcher is not a program that can be started"},
      {"claimed only", {"RESULT ok 0.7.0"}, 0, true, false, false, 3, Updater::Idle, "", "Already up to date",
       "update: the script found this launcher up to date"},
      {"no result line", {"STEP 1/2 a"}, 0, true, false, false, 1, Updater::Failed, noReason + "0)", "",
       "update: did not finish: " + noReason + "0) (nothing was changed)"},
      {"fail with reason", {"RESULT ok", "RESULT fail no space left"}, 1, true, false, false, 0, Updater::Failed,
       "no space left", "", "update: did not finish: no space left (nothing was changed)"},
      {"fail without reason", {"RESULT fail"}, 1, true, false, false, 0, Updater::Failed, noReason + "1)", "", ""},
      {"ok then exit 2", {"RESULT ok 0.7.0"}, 2, true, false, false, 1, Updater::Failed, noReason + "2)", "", ""},
      {"negative exit", {}, -9, true, false, false, 0, Updater::Failed, noReason + "-9)", "", ""},
      {"over the hour", {"RESULT ok 0.7.0"}, 0, true, false, true, 1, Updater::Failed,
       "The update took more than an hour and was stopped", "", ""},
      {"stopped", {}, -1, true, true, false, 0, Updater::Failed, "The update was stopped", "", ""},
      {"not started", {}, -1, false, false, false, 0, Updater::Failed, "The update script could not be started", "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the program staged in one round would turn a later round without one into
    // Ready.
    fs::remove_all(root_ / "build-next");
    if (c.staged == 1) Stage();
    // Read and write permission without the right to execute.
    if (c.staged == 2) Stage(fs::perms::owner_read | fs::perms::owner_write);
    Ini("");
    gLines.clear();
    UpdaterHooks hooks = Hooks("0.7.0");
    hooks.run = [&c](const kvl::proc::Options& options) {
      for (const std::string& line : c.lines) options.onLine(line);
      kvl::proc::Result result;
      result.started = c.started;
      result.exitCode = c.exitCode;
      result.stopped = c.stopped;
      result.timedOut = c.timedOut;
      return result;
    };
    // The hook claims that the program exists while nothing is on disk. The claim alone does not
    // lead to Ready, and the run still ends as up to date.
    if (c.staged == 3) hooks.exists = [](const std::string&) { return true; };
    const auto updater = Make(hooks);
    updater->Update();
    Settle(*updater);
    EXPECT_EQ(updater->CurrentPhase(), c.phase);
    EXPECT_EQ(updater->Failure(), c.failure);
    EXPECT_EQ(updater->TakeNotice(), c.notice);
    // After an up-to-date ending the offer is withdrawn, or the banner would go on offering the
    // same version. After a failure it is kept so that the player can try again.
    EXPECT_EQ(Setting("update_found"), c.phase == Updater::Idle ? "none" : "0.7.0");
    if (c.phase == Updater::Idle) {
      EXPECT_TRUE(Logged("update: the script found this launcher up to date"));
    }
    // An empty text means that this round's log line is not compared. The others match a part of a
    // line, because some messages go on with a path.
    if (!c.logged.empty()) {
      EXPECT_TRUE(std::any_of(gLines.begin(), gLines.end(),
                              [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }))
          << c.logged;
    }
    if (c.phase == Updater::Failed) {
      updater->Dismiss();
      EXPECT_EQ(updater->CurrentPhase(), Updater::Idle);
    }
  }
}

// Covers the three cases in which pressing Update must not run the script: no installation,
// nothing newer and no answer.
TEST_F(UpdaterTest, UpdateAsksAgainAndDoesNothingWithoutCause) {
  int runs = 0;
  UpdaterHooks hooks = Hooks("0.6.5");
  // Would report a success if it were run, so the count of 0 below is what proves that it was not.
  hooks.run = ScriptRun({"RESULT ok 0.7.0"}, 0, &runs);
  Ini("update_found=0.7.0\n");
  // No installation: Update does nothing (the screens give their own advice).
  const auto loose = Make(hooks, false);
  loose->Update();
  EXPECT_EQ(loose->CurrentPhase(), Updater::Idle);

  // The second check finds nothing newer: the script is not run.
  const auto updater = Make(hooks);
  updater->Update();
  Settle(*updater);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(updater->CurrentPhase(), Updater::Idle);
  EXPECT_EQ(updater->TakeNotice(), "Already up to date");
  // The fresh answer of 0.6.5 replaces the remembered 0.7.0, which is why the banner disappears.
  EXPECT_EQ(Setting("update_found"), "none");
  EXPECT_EQ(Setting("update_last_check"), "");  // only the start-up check keeps its time
  EXPECT_FALSE(updater->Visible());

  // Without an answer nothing changes but the no-answer mark.
  UpdaterHooks silent = Hooks("");
  silent.latestRelease = [](const kvl::net::Limits&) { return kvl::net::Release{false, "", "no route"}; };
  Ini("update_found=0.7.0\n");
  gLines.clear();
  const auto offline = Make(silent);
  offline->Update();
  Settle(*offline);
  EXPECT_TRUE(offline->NoAnswer());
  EXPECT_EQ(offline->CurrentPhase(), Updater::Idle);
  EXPECT_EQ(gLines.back(), "update check: no answer (no route)");
  // No answer is not the same as nothing newer, so the remembered version stays and can still be
  // offered.
  EXPECT_EQ(Setting("update_found"), "0.7.0");

  // Restart outside Ready starts nothing.
  offline->Restart();
  EXPECT_FALSE(offline->TakeQuit());
}

TEST_F(UpdaterTest, AScriptOthersCanChangeIsNotRun) {
  // Write permission for the group is enough for a refusal. The script's text is left as SetUp
  // made it.
  chmod(Script().c_str(), 0775);
  int runs = 0;
  UpdaterHooks hooks = Hooks("0.7.0");
  hooks.run = ScriptRun({"RESULT ok 0.7.0"}, 0, &runs);
  Ini("");
  const auto updater = Make(hooks);
  updater->Update();
  Settle(*updater);
  EXPECT_EQ(runs, 0);
  // The refusal comes before the run, so it returns to Idle with a notice instead of ending in
  // Failed.
  EXPECT_EQ(updater->CurrentPhase(), Updater::Idle);
  EXPECT_EQ(updater->TakeNotice(), kvl::ui::kScriptNotRunNotice);
  EXPECT_EQ(gLines.back(), "update: not run: " + Script() + " is writable by others");
}

TEST_F(UpdaterTest, RestartThatCannotStartTheSwitchFails) {
  UpdaterHooks hooks = Hooks("0.7.0");
  hooks.run = ScriptRun({"RESULT ok 0.7.0"}, 0);
  // The hook from ScriptRun only hands over lines and writes no files, so the program has to be in
  // place beforehand.
  Stage();
  Ini("");
  const auto updater = Make(hooks);
  updater->Update();
  Settle(*updater);
  ASSERT_EQ(updater->CurrentPhase(), Updater::Ready);
  updater->Restart();
  EXPECT_EQ(updater->CurrentPhase(), Updater::Failed);
  // The reason given by the spawn hook is added to the fixed text, and the same words go to the
  // log. No quit is requested, so the launcher stays open and can show them.
  EXPECT_EQ(updater->Failure(), "Could not start the switch to the new version: not in this test");
  EXPECT_FALSE(updater->TakeQuit());
  EXPECT_EQ(gLines.back(), "update: Could not start the switch to the new version: not in this test");
}

// The stage run may leave a script others can change: the switch is then not started.
TEST_F(UpdaterTest, RestartRefusesAScriptOthersCanChange) {
  UpdaterHooks hooks = Hooks("0.7.0");
  int spawns = 0;
  hooks.run = [this](const kvl::proc::Options& options) {
    // The script passes the check before the run and is changed during it. Only a second check at
    // Restart can notice this, so the result of the first must not be reused.
    chmod(Script().c_str(), 0777);
    options.onLine("RESULT ok 0.7.0");
    kvl::proc::Result result;
    result.started = true;
    result.exitCode = 0;
    return result;
  };
  // Would succeed if called, so a failure here can only come from the refusal.
  hooks.spawn = [&spawns](const std::vector<std::string>&, const std::string&, std::string&) { return ++spawns > 0; };
  Stage();
  Ini("");
  const auto updater = Make(hooks);
  updater->Update();
  Settle(*updater);
  ASSERT_EQ(updater->CurrentPhase(), Updater::Ready);
  updater->Restart();
  EXPECT_EQ(spawns, 0);
  EXPECT_EQ(updater->CurrentPhase(), Updater::Failed);
  EXPECT_EQ(updater->Failure(), "Could not start the switch to the new version: " + Script() + " is writable by others");
  EXPECT_FALSE(updater->TakeQuit());
}

// The real process runner and a script made here: it is run from the installation's root with the
// stage command line, and its lines reach the log and the banner.
TEST_F(UpdaterTest, RealScriptRun) {
  // The paths are relative, so the files land in the installation only if the runner sets the
  // working folder. Each argument is printed on a line of its own, which shows where one ends and
  // the next begins.
  std::ofstream(Script()) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$PWD\" \"$@\" > args.txt\n"
                             "echo 'STEP 1/2 Building the launcher'\n"
                             "mkdir -p build-next && printf '#!/bin/sh\\n' > build-next/kvl_launcher\n"
                             "chmod 755 build-next/kvl_launcher\n"
                             "echo 'said on the error stream' >&2\n"
                             "echo 'RESULT ok 0.7.0'\n";
  UpdaterHooks hooks = Hooks("0.7.0");
  hooks.run = kvl::proc::Run;
  Ini("");
  const auto updater = Make(hooks);
  updater->Update();
  Settle(*updater);
  ASSERT_EQ(updater->CurrentPhase(), Updater::Ready) << updater->Failure();
  EXPECT_EQ(updater->BuiltVersion(), "0.7.0");
  // $PWD is compared with the resolved path because the temporary folder may lie behind a link,
  // while --dir keeps the path as it was given. The list holds only what follows the script's
  // name, so /bin/sh and the script itself are not in it.
  EXPECT_EQ(kvl::test::ReadFile(root_ / "args.txt"),
            fs::canonical(root_).string() + "\n--update\n--stage\n--dir\n" + root_.string() + "\n");
  EXPECT_TRUE(Logged("update: STEP 1/2 Building the launcher"));
  EXPECT_TRUE(Logged("update: said on the error stream"));

  // A success without a program to switch to never gets as far as Ready.
  std::ofstream(Script()) << "#!/bin/sh\nrm -rf build-next\necho 'RESULT ok 0.7.0'\n";
  // The same updater accepts Update again while it is Ready. The new script removes the program
  // built before, so its "ok" has nothing to switch to.
  updater->Update();
  Settle(*updater);
  EXPECT_EQ(updater->CurrentPhase(), Updater::Idle);
  EXPECT_EQ(updater->TakeNotice(), "Already up to date");
}

// Closing the launcher during an update stops the script and the build step it started, which would
// otherwise go on writing into the installation.
TEST_F(UpdaterTest, AStoppedUpdateEndsTheScriptsBuildSteps) {
  // The sleep stands for a long build step and goes on in the background while the script waits
  // for it. Its process id is written to another name first and then moved, so the test can never
  // read half a number.
  std::ofstream(Script()) << "#!/bin/sh\n"
                             "echo 'STEP 1/2 Building the launcher'\n"
                             "sleep 60 &\n"
                             "echo $! > step.part && mv step.part step\n"
                             "wait\n";
  UpdaterHooks hooks = Hooks("0.7.0");
  hooks.run = kvl::proc::Run;
  Ini("");
  auto updater = Make(hooks);
  updater->Update();
  long step = 0;
  // Up to 30 seconds. Poll has to go on meanwhile, because the updater moves from one phase to the
  // next only when polled.
  for (int i = 0; i < 3000 && step == 0; ++i) {
    updater->Poll();
    // Until the file is there the read fails and leaves step at 0, which keeps the loop going.
    std::ifstream(root_ / "step") >> step;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Must end the test here: with a step of 0 the kill at the end would go to the test's own
  // process group.
  ASSERT_GT(step, 0) << "the script's step did not start";
  const auto start = std::chrono::steady_clock::now();
  // Stands for closing the launcher. If the destructor waited for the sleep it would take about 60
  // seconds, so the limit of 20 tells the two apart.
  updater.reset();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0)
      << "ending the updater ends its build step rather than waiting for it";
  std::ifstream stat("/proc/" + std::to_string(step) + "/stat");
  std::string line;
  // A process that has ended has no stat file, or is in state Z until its parent collects it. The
  // state follows the program name in brackets, hence the search for ") Z ".
  const bool gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
  EXPECT_TRUE(gone) << "the build step " << step << " still runs: " << line;
  // Keeps a step that survived from running on after the failed test.
  if (!gone) kill(static_cast<pid_t>(step), SIGKILL);
}

}  // namespace

namespace {

// The script's output is bounded: a long line is logged cut, lines past the pending list's bound
// between two frames are counted rather than kept, and a script that writes without end is stopped.
TEST_F(UpdaterTest, TheScriptsOutputIsBounded) {
  std::atomic<bool> handed{false};
  UpdaterHooks hooks = Hooks("0.7.0");
  hooks.run = [&handed](const kvl::proc::Options& options) {
    options.onLine(std::string(kvl::ui::kScriptLineBytes + 10, 'x'));
    // With the long line before them these are 501 lines more than the pending list holds. So 501
    // are only counted, and as the long line takes one of the places, one less than
    // kScriptPendingLines of these are logged.
    for (size_t i = 0; i < kvl::ui::kScriptPendingLines + 500; ++i) options.onLine("RESULT fail noisy");
    handed = true;
    kvl::proc::Result result;
    result.started = true;
    result.exitCode = 1;
    return result;
  };
  auto updater = Make(hooks);
  updater->Update();
  // Poll is left out on purpose: it would empty the pending list in between, and the number of
  // lines dropped would depend on timing.
  for (int i = 0; i < 6000 && !handed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // up to 30 s
  ASSERT_TRUE(handed) << "the script's lines were not handed over";
  Settle(*updater);
  // The line is 10 bytes over the limit, so it is cut there and the note names the 10.
  EXPECT_TRUE(Logged("update: " + std::string(kvl::ui::kScriptLineBytes, 'x') + " [... 10 bytes more]"));
  EXPECT_TRUE(Logged("update: 501 more lines of the script's output were not logged"));
  EXPECT_EQ(std::count(gLines.begin(), gLines.end(), "update: RESULT fail noisy"),
            static_cast<long>(kvl::ui::kScriptPendingLines - 1));
  EXPECT_EQ(updater->Failure(), "noisy");  // the lines not logged are still read

  // A real script whose output passes the bound is ended, with what it started.
  std::ofstream(Script()) << "#!/bin/sh\n"
                             "sleep 60 &\n"
                             "echo $! > step.part && mv step.part step\n"
                             "head -c 70000000 /dev/zero\n"
                             "wait\n";
  hooks.run = kvl::proc::Run;
  // The new updater is made before the assignment destroys the old one, whose job has already
  // ended.
  updater = Make(hooks);
  gLines.clear();
  updater->Update();
  Settle(*updater);
  EXPECT_EQ(updater->CurrentPhase(), Updater::Failed);
  // The failure names the output limit, not the exit code, although the script was ended from
  // outside.
  EXPECT_EQ(updater->Failure(), kvl::ui::kScriptOutputFailure);
  long step = 0;
  std::ifstream(root_ / "step") >> step;
  // As above, a missing process id must stop the test before it reaches the kill.
  ASSERT_GT(step, 0);
  std::ifstream stat("/proc/" + std::to_string(step) + "/stat");
  std::string line;
  // Ending the script alone is not enough: the sleep it left in the background has to be gone or
  // be in state Z as well.
  const bool gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
  EXPECT_TRUE(gone) << "the script's sleep " << step << " still runs: " << line;
  if (!gone) kill(static_cast<pid_t>(step), SIGKILL);
}

}  // namespace

// The process entry: informational options, the log file, then the run itself.
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_keeper.h"
#include "base/run_header.h"
#include "host/arena.h"
#include "launcher/app_identity.h"
#include "launcher/command_line.h"
#include "launcher/log_file.h"
#include "launcher/program.h"
#include "launcher/startup.h"
#include "launcher/update_check.h"

namespace {

using namespace kvl::launcher;

// Registered with atexit, so it also covers an exit() called from deep inside the run. The
// exchange gives the exit line to whoever sets gExitLogged first: a non-zero old value means the
// line is already taken care of, and this handler stays silent. An atexit handler is not given the
// exit code, which is why the text cannot name it.
void LogExitAtExit() {
  if (gExitLogged.exchange(1) != 0) return;
  kvl::FlushLogRepeats();
  const std::string text = "exit: through exit() (its code is not known here)" + kvl::LogRunTag();
  kvl::LogToFile("", text.c_str());
}

// Runs before any log file is opened, so its report goes to stdout only. It returns 0 even when no
// answer came: the failure is told in the text, not in the exit status.
int CheckUpdates() {
  const kvl::ui::update::Current current = kvl::ui::update::DescribeCurrent(kVersionNumber, ProgramFolder());
  printf("%s (build: %s)\nasks: the newest release, then the online server's address\n", kBanner, kBuildName);
  if (!current.install.root.empty())
    printf("installed by the install script in %s\n", kvl::EscapeControlBytes(current.install.root).c_str());
  // Ten seconds for each question, not for the whole report, and no stop flag, so nothing here
  // ends a question early.
  const kvl::net::Limits limits{10, nullptr};
  const kvl::ui::update::Questions questions{
      [](const kvl::net::Limits& l) { return kvl::net::LatestRelease(l); },
      [](const kvl::net::Limits& l) { return kvl::net::OnlineServerPointer(l); }};
  // The steady clock keeps the measured time right when the system's clock is set meanwhile.
  const auto started = std::chrono::steady_clock::now();
  const kvl::ui::update::CheckAnswer answer = kvl::ui::update::Check(current, questions, limits);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The answers come from outside: their control bytes are shown escaped, as the log writes them, so
  // that they cannot move the terminal's cursor, recolour it or forge a line of this report.
  const auto shown = [](const std::string& text) { return kvl::EscapeControlBytes(text); };
  if (!answer.ok) {
    printf("answer: none (%s) after %.1f s\n", shown(answer.error).c_str(), seconds);
    return 0;
  }
  if (!answer.newer.empty())
    printf("answer: %s is out, after %.1f s\n", shown(answer.newer).c_str(), seconds);
  else
    printf("answer: up to date, after %.1f s\n", seconds);
  // Asked here directly, outside the time printed above. A pointer that is ok has only passed the
  // test of its form, since parsing does not look at the domain; the domain is therefore tested
  // here before the host is shown as the one in use.
  const kvl::net::OnlinePointer pointer = kvl::net::OnlineServerPointer(limits);
  if (!pointer.ok)
    printf("online server: online.txt not used (%s); built-in %s\n", shown(pointer.error).c_str(),
           kvl::net::kBuiltInServer);
  else if (!kvl::net::InProjectDomain(pointer.host))
    printf("online server: online.txt names %s, outside %s; not used; built-in %s\n", shown(pointer.host).c_str(),
           kvl::net::kProjectDomain, kvl::net::kBuiltInServer);
  else
    printf("online server: %s (kvl-port's online.txt)\n", shown(pointer.host).c_str());
  return 0;
}

// Where the log goes: the data folder's logs, the user folder's logs for a named game, else the
// per-user folder's. Empty with the reason when there is none. A folder the user named is not the
// program's own, so no old log files are folded in there.
std::filesystem::path ChooseLogFolder(int argc, char** argv, std::string& firstError, kvl::LogFolderKind& kind) {
  // A --user folder counts only together with --game, so both are gathered before anything is
  // decided. When an option is repeated, the last value wins.
  bool gameGiven = false;
  const char* user = nullptr;
  const char* data = nullptr;
  for (int i = 1; i < argc; ++i) {
    // The value is stepped over together with its option, so a value that looks like an option is
    // not read as one: in "--user --data", "--data" is the user folder's name.
    if (!TakesValue(argv[i])) continue;
    if (i + 1 >= argc) break;
    if (strcmp(argv[i], "--game") == 0) gameGiven = true;
    if (strcmp(argv[i], "--user") == 0) user = argv[i + 1];
    if (strcmp(argv[i], "--data") == 0) data = argv[i + 1];
    ++i;
  }
  // --data wins over --user, and kind keeps what the caller set. A relative folder is taken from
  // the current one, which main may have changed for --from-launcher before it opens the log.
  if (data) return std::filesystem::path(data) / "logs";
  if (gameGiven && user) {
    kind = kvl::LogFolderKind::kOtherFolder;
    return std::filesystem::path(user) / "logs";
  }
  // SDL allocates this string and the caller owns it, so it is copied into a path and then
  // released with SDL_free.
  char* pref = SDL_GetPrefPath("", kAppName);
  if (!pref) {
    firstError = std::string("no per-user folder: ") + SDL_GetError();
    return {};
  }
  std::filesystem::path folder = std::filesystem::path(pref) / "logs";
  SDL_free(pref);
  return folder;
}

std::string VersionText() { return std::string(kBanner) + " (build: " + kBuildName + ")"; }

// Tries the chosen folder, then the private temporary one. Each try keeps its own error, because
// the last message gives both reasons. Having no log at all does not stop the run.
void OpenTheLog(int argc, char** argv) {
  std::string firstError;
  kvl::LogFolderKind kind = kvl::LogFolderKind::kProgramFolder;
  const std::filesystem::path folder = ChooseLogFolder(argc, argv, firstError, kind);
  // An empty folder means firstError already holds the reason; otherwise a failed opening fills
  // it.
  if (!folder.empty() && kvl::OpenLogFile(folder, VersionText(), argc, argv, firstError, kind)) {
    fprintf(stderr, "log: %s\n", kvl::LogFilePath().c_str());
    return;
  }
  std::string secondError;
  const std::filesystem::path temp = kvl::PrivateTempLogFolder(kAppName, secondError);
  if (!temp.empty() &&
      kvl::OpenLogFile(temp, VersionText(), argc, argv, secondError, kvl::LogFolderKind::kOtherFolder)) {
    fprintf(stderr, "log: %s\n", kvl::LogFilePath().c_str());
    kvl::LogRawF("launcher: the log file is in the temporary folder: the data folder's logs/ cannot be used (%s)",
                 firstError.c_str());
    return;
  }
  kvl::LogRawF("launcher: no log file this run (%s; %s)\n", firstError.c_str(), secondError.c_str());
}

// Called after the run has ended, so a failure is only logged and leaves the exit code alone. self
// has to be the path taken before main changed folders.
void OpenAgain(const std::string& self, int argc, char** argv) {
  std::string error;
  if (StartProgram(self, ReopenArguments(argc, argv), error))
    kvl::Log("launcher: opened again (Settings: back to the launcher after playing)");
  else
    kvl::Log("launcher: cannot open the launcher again (%s)", error.c_str());
}

}  // namespace

// The order matters: options that only print or write an icon end first, then a bad command line
// is refused, then the folder changes, and only then is the log opened and the run started.
int main(int argc, char** argv) {
  const char* iconFile = nullptr;
  std::string dataFolder;
  // The first informational option from the left wins. Values are skipped here too, so "--data
  // --help" names a folder and prints no help.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
      PrintUsage(stdout, argv[0]);
      return 0;
    }
    if (strcmp(arg, "--version") == 0) {
      printf("%s\nbuild: %s\n", kBanner, kBuildName);
      return 0;
    }
    if (strcmp(arg, "--check-updates") == 0) return CheckUpdates();
    if (TakesValue(arg)) {
      if (i + 1 >= argc) break;
      if (strcmp(arg, "--data") == 0) dataFolder = argv[i + 1];
      if (strcmp(arg, "--write-icon") == 0) iconFile = argv[i + 1];
      ++i;
    }
  }

  // Done after the loop, so that a --data standing behind --write-icon still counts.
  if (iconFile) {
    std::string text, error;
    if (WriteAppIcon(IconDataFolder(dataFolder), iconFile, text, error)) {
      printf("%s: %s\n", iconFile, text.c_str());
      return 0;
    }
    fprintf(stderr, "launcher: --write-icon: %s\n", error.c_str());
    return 1;
  }

  // A command line the run would refuse ends here, before the log file and the per-user folder that
  // holds it are made: a mistyped option leaves nothing behind.
  if (const int refused = CheckCommandLine(argc, argv); refused != kGoOn) return refused;

  // Before --from-launcher moves the run: a relative program path would not lead back to it.
  const std::string self = ProgramPathAtStart(argv[0]);
  const std::string fromLauncher = FromLauncherFolder(argc, argv);
  bool movedToFromLauncher = false;
  // A failed move does not end the run. The log is not open yet, so the result is kept and told
  // further down.
  if (!fromLauncher.empty()) movedToFromLauncher = chdir(fromLauncher.c_str()) == 0;

  std::string bundleNote;
  (void)RunFromAppBundle(argc, argv, IconDataFolder(dataFolder), bundleNote);

  // Comes after the move, because relative folders on the command line are meant from the new
  // place.
  OpenTheLog(argc, argv);
  atexit(LogExitAtExit);
  RegisterSamTables();

  // The upper half of an address stays the same across the arena's first 4 GB only if the base's
  // low 32 bits are zero. A base of 0x300000000 gives 3; 0x300001000 fails the test and leaves the
  // value unset.
  char* base = kvl::ArenaBase();
  const uint64_t baseBits = reinterpret_cast<uintptr_t>(base);
  if ((baseBits & 0xFFFFFFFFu) != 0)
    kvl::Log("arena: at %p, not on a 4 GB boundary (the online chat's queue cannot work)", static_cast<void*>(base));
  else
    gMslMacAddressHigh = baseBits >> 32;

  // The note filled in above comes first; TakeBundleNote is asked only when that one is empty.
  if (bundleNote.empty()) bundleNote = TakeBundleNote();
  if (!bundleNote.empty()) kvl::Log("app bundle: %s", bundleNote.c_str());
  if (!fromLauncher.empty())
    kvl::Log("from the launcher window's Play, in its folder %s%s", fromLauncher.c_str(),
             movedToFromLauncher ? ""
                                 : " (which could not be moved to: relative paths are taken from this process's folder)");

  const int code = LauncherMain(argc, argv);
  // Written before returning, while the code is known: returning from main runs the atexit
  // handlers, LogExitAtExit among them.
  WriteExitLineOnce(code);
  if (gReopenLauncher) OpenAgain(self, argc, argv);
  return code;
}

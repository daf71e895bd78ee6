/*
 * Works out the names of the game's application, the arguments passed from the launcher to the
 * game's process, and the folders of the program and its data. GameArguments starts from
 * LauncherArguments, which strips any earlier hand-over, and appends a fresh one;
 * FromLauncherFolder reads the folder back out of such a list. The folder functions build on plain
 * path text, and just the data folder is looked up on disk. The environment is the state shared
 * with other code: it is read for the data folder, and TakeBundleNote removes its variable from
 * it.
 */
#include "launcher/app_identity.h"

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "launcher/program.h"

namespace kvl::launcher {

namespace {

constexpr char kUsTitle[] = "Velloria";
constexpr char kEuropeanTitle[] = "Korvoland";
constexpr char kAppIdPrefix[] = "org.kvl-port.launcher";

// Options of the launcher that the game's process must not see again: the hand-over itself and the
// scripted input meant for the launcher's own window. Each takes one value.
constexpr const char* kHandOverOptions[] = {"--play", "--from-launcher", "--window-click", "--window-drop",
                                            "--window-wait", "--game-app-test"};

bool IsHandOverOption(const char* arg) {
  for (const char* option : kHandOverOptions)
    if (strcmp(arg, option) == 0) return true;
  return false;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// One slash between the parts, none added when the left part already ends with one.
std::string Join(std::string left, const std::string& right) {
  if (!left.empty() && left.back() != '/') left += '/';
  return left + right;
}

const char* NonEmptyEnv(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

const char* GameAppName(bool us) { return us ? kUsTitle : kEuropeanTitle; }
std::string GameBundleName(bool us) { return std::string(GameAppName(us)) + ".app"; }
std::string GameExeName(bool us) { return std::string(GameAppName(us)) + ".exe"; }
std::string GameAppId(bool us) { return std::string(kAppIdPrefix) + (us ? ".vla" : ".kvl"); }

std::string FromLauncherFolder(int argc, char** argv) {
  // Stops one short of the end, so the option as last argument, with no value after it, counts as
  // not given. The first match wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (strcmp(argv[i], "--from-launcher") == 0) return argv[i + 1];
  return "";
}

std::vector<std::string> LauncherArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (IsHandOverOption(argv[i])) {
      // From "--play us --log" just "--log" remains. For an option at the very end the step goes
      // past argc and the loop ends.
      ++i;  // its value goes with it, whatever it reads like
      continue;
    }
    args.emplace_back(argv[i]);
  }
  return args;
}

std::vector<std::string> GameArguments(int argc, char** argv, const std::string& edition,
                                       const std::string& folder) {
  std::vector<std::string> args = LauncherArguments(argc, argv);
  for (int i = 1; i + 1 < argc; ++i) {
    // LauncherArguments has just dropped this option with its value, as it is on the hand-over
    // list, so the first complete pair is put back here.
    if (strcmp(argv[i], "--game-app-test") == 0) {
      args.emplace_back(argv[i]);
      args.emplace_back(argv[i + 1]);
      break;
    }
  }
  args.insert(args.end(), {"--play", edition, "--from-launcher", folder});
  return args;
}

std::string WindowsCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i > 0 && !line.empty()) line += ' ';
    // An empty argument needs quotes too, or it would vanish from the line. Without quotes
    // backslashes are literal and need no doubling.
    if (!arg.empty() && arg.find_first_of(std::string_view(" \t\n\v\"", 5)) == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    // Backslashes are held back until the next character is known, as their meaning depends on it.
    // Before a quote they are doubled and one more escapes the quote, so a\"b becomes "a\\\"b";
    // before anything else they are written as they are.
    size_t backslashes = 0;
    for (const char c : arg) {
      if (c == '\\') {
        ++backslashes;
      } else if (c == '"') {
        line.append(2 * backslashes + 1, '\\');
        line += '"';
        backslashes = 0;
      } else {
        line.append(backslashes, '\\');
        line += c;
        backslashes = 0;
      }
    }
    line.append(2 * backslashes, '\\');
    line += '"';
  }
  return line;
}

std::string ProgramFolderOf(const std::string& base, const std::string& program) {
  std::string folder = base;
  const size_t slash = program.rfind('/');
  if (slash != std::string::npos) folder = program.substr(0, slash + 1);
  // For "/opt/Park.app/Contents/MacOS/Park" the folder ends in "/Contents/MacOS/", the bundle is
  // "/opt/Park.app" and the result "/opt/". A folder with such an ending but no ".app" before it
  // stays as it is.
  for (const std::string_view ending : {std::string_view("/Contents/Resources/"), std::string_view("/Contents/MacOS/")}) {
    if (!EndsWith(folder, ending)) continue;
    const std::string bundle = folder.substr(0, folder.size() - ending.size());
    if (bundle.size() > 3 && EndsWith(bundle, ".app")) {
      const size_t last = bundle.rfind('/');
      if (last != std::string::npos) folder = bundle.substr(0, last + 1);
      break;
    }
  }
  return folder;
}

bool RunFromAppBundle(int, char**, const std::string&, std::string& note) {
  note.clear();
  return false;
}

std::string TakeBundleNote() {
  const char* value = getenv("KVL_APP_BUNDLE_NOTE");
  if (value == nullptr) return "";
  // Copied before unsetenv, which may invalidate the pointer from getenv. Once removed, the note
  // is not read a second time or inherited by processes started later.
  std::string note = value;
  unsetenv("KVL_APP_BUNDLE_NOTE");
  return note;
}

std::string ProgramFolder() {
  // SDL keeps ownership of this string, so it is not freed, unlike the one from SDL_GetPrefPath.
  const char* base = SDL_GetBasePath();
  return ProgramFolderOf(base != nullptr ? base : "", "");
}

// The first variable that is set decides alone: with XDG_DATA_HOME set and no such folder in it
// the result is empty, and HOME is not tried.
std::string ExistingDataFolder() {
  std::string candidate;
  if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) {
    candidate = Join(xdg, kAppName);
  } else if (const char* home = NonEmptyEnv("HOME")) {
    candidate = Join(Join(Join(home, ".local"), "share"), kAppName);
  } else {
    char* pref = SDL_GetPrefPath("", kAppName);
    std::string folder = pref != nullptr ? pref : "";
    SDL_free(pref);
    return folder;
  }
  std::error_code ec;
  return std::filesystem::is_directory(candidate, ec) ? candidate : "";
}

}  // namespace kvl::launcher

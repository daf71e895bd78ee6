/*
 * Leads from the start-up options to settings the game can start with. ChooseFromDataFolder finds
 * the launch folder, opens the data folder behind it, brings converted content up to date and
 * takes the player's choice from the launcher window or from --play. Prepare then turns that
 * choice into folders, edition and language, with values given on the command line going before
 * the defaults. The launch folder and the --user folder are kept in globals, because callbacks
 * given to the window read them later. A result of 0 or 1 ends the start early, and Prepare's -1
 * carries it on.
 */
#include "launcher/data_folder_road.h"

#include <SDL3/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/containers/source.h"
#include "assets/files/import_paths.h"
#include "assets/import/import_status.h"
#include "assets/import/launcher_ini.h"
#include "assets/ps1/ps1_convert.h"
#include "base/log.h"
#include "base/run_header.h"
#include "content/Ps2Characters.h"
#include "content/mods.h"
#include "host/bkw_content.h"
#include "launcher/app_icon.h"
#include "launcher/app_identity.h"
#include "launcher/converted_refresh.h"
#include "launcher/game_size.h"
#include "launcher/hooks.h"
#include "launcher/launcher_settings.h"
#include "launcher/log_export.h"
#include "launcher/log_file.h"
#include "launcher/old_saves.h"
#include "launcher/program.h"
#include "launcher/sam_tables.h"
#include "launcher/startup.h"
#include "launcher/startup_report.h"
#include "launcher/startup_window.h"
#include "launcher/ui/game_settings.h"
#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/window_script.h"
#include "platform/handoff.h"
#include "platform/library_messages.h"
#include "platform/window.h"

// Prepare sets this from the choice: 1 to return to the launcher, 0 otherwise.
extern uint8_t gBackToLauncher;

namespace kvl::launcher {

namespace {

namespace fs = std::filesystem;
using assets::Edition;

// Set first in ChooseFromDataFolder; the settings callbacks read it when they are called, not when
// they are made.
std::string gLaunchFolder;
std::string gSlotUserFolder;  // --user, when given: every slot uses it

// If either descriptor cannot be examined the answer is false, so WindowLogLine would rather write
// a line twice than lose it.
bool SameFile(int a, int b) {
  struct stat sa{}, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void WindowLogLine(const char* text) {
  LogToFile("", text);
  // When standard error already goes into the log file, printing as well would put the line there
  // twice.
  const int fd = gLogFileFd.load();
  if (fd >= 0 && SameFile(2, fd)) return;
  fprintf(stderr, "%s\n", text);
}

// Also given to the window as its windowShown callback, so the line can appear in the log more
// than once.
void KeepAppName() { Log("app name: not changed (only the macOS menu bar has one)"); }

void DressWindow(SDL_Window* window, const char* folder, bool refresh) {
  ApplyAppIcon(folder, window);
  // The window's own icon is set each time; the installed one is renewed only when the caller
  // asks.
  if (refresh) RefreshInstalledIcon(folder);
}

bool RevealLog(const std::string& path) {
  std::error_code ec;
  // The file is looked for first, so a log that does not exist gives false without RevealFile
  // being called.
  return fs::is_regular_file(path, ec) && RevealFile(path);
}

std::string ExportLog(const std::string& path) {
  const ExportProgram program{kVersionNumber, std::string(kBanner) + " (build: " + kBuildName + ")"};
  const LogExportResult result = ExportLogs(path, DownloadsFolder(), time(nullptr), program, gScrubIdentity.load());
  // The log names the exported file on success and the reason on failure, while the caller gets
  // the message in both cases.
  LogFileF("export logs: %s", result.ok ? result.file.c_str() : result.message.c_str());
  return result.message;
}

// The desktop mode of the chosen display, else of the primary one; null without video.
const SDL_DisplayMode* DesktopMode() {
  // Comes before video starts, so that what the library says while starting is logged too. Video
  // is left running afterwards, since the mode returned belongs to SDL and must not be freed here.
  SendWindowLibraryMessagesToTheLog();
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return nullptr;
  SDL_DisplayID display = ChosenDisplay();
  if (display == 0) display = SDL_GetPrimaryDisplay();
  return display == 0 ? nullptr : SDL_GetDesktopDisplayMode(display);
}

int DisplayShape() {
  // Worked out once per process, and a 0 for an unknown display is kept as well. A 1920 by 1080
  // mode passes about 1.78 to NearestShape.
  static const int shape = [] {
    const SDL_DisplayMode* mode = DesktopMode();
    return mode && mode->w > 0 && mode->h > 0 ? NearestShape(static_cast<double>(mode->w) / mode->h) : 0;
  }();
  return shape;
}

ui::GameSize DisplaySize() {
  // Unlike the shape, only a usable size is remembered; after a failure the next call asks the
  // display again.
  static ui::GameSize known;
  if (known.width > 0 && known.height > 0) return known;
  if (const SDL_DisplayMode* mode = DesktopMode()) {
    const float density = mode->pixel_density > 0 ? mode->pixel_density : 1.0f;
    // Turns window units into pixels and rounds down to an even number: a width of 1707 at density
    // 1.5 is 2560.5 pixels, halved and cut to 1280, then doubled to 2560.
    const ui::GameSize size{static_cast<int32_t>(mode->w * density / 2) * 2,
                            static_cast<int32_t>(mode->h * density / 2) * 2};
    if (size.width > 0 && size.height > 0) known = size;
    return size;
  }
  return {};
}

// Wraps the size rules and the folder lookups in callbacks for the settings page. They hold copies
// of the rules and folder names rather than the backend, so they do not depend on how long it
// lives.
ui::GameSettingsSource GameSettings(const ui::ImporterBackend& backend) {
  const ui::GameSizeRules rules = PortGameSizeRules(10, DisplayShape, DisplaySize);
  ui::GameSettingsSource source;
  source.shapes = rules.shapes;
  using Size = ui::GameSettingsSource::Size;
  source.sizeOfCode = [rules](int32_t code) {
    int shape = 0;
    const ui::GameSize size = rules.sizeOfCode(code, shape);
    return Size{size.width, size.height};
  };
  source.sizesForShape = [rules](int32_t shape) {
    std::vector<Size> sizes;
    for (const ui::GameSize& size : rules.sizesForShape(shape, {})) sizes.push_back({size.width, size.height});
    return sizes;
  };
  source.closestIndex = [rules](int32_t shape, Size size) {
    return static_cast<int32_t>(rules.closestIndex(rules.sizesForShape(shape, {}), {size.width, size.height}));
  };
  source.codeOfSize = [rules](Size size) { return rules.codeOfSize({size.width, size.height}); };
  const std::string dataFolder = backend.DataFolder();
  // Besides naming the folder, SlotUserFolder runs AdoptOldSaves unless --user was given, so
  // asking for a slot is more than a lookup.
  source.slotUserFolder = [dataFolder](int32_t slot) -> fs::path {
    return SlotUserFolder(gLaunchFolder, dataFolder, slot);
  };
  std::array<std::string, 4> gameFolders;
  // A backend that is still waiting for a busy folder may have no importer to ask.
  if (backend.importer) {
    gameFolders = {backend.importer->GameFolder(Edition::Us), backend.importer->GameFolder(Edition::UsPc),
                   backend.importer->GameFolder(Edition::Eur), backend.importer->GameFolder(Edition::EurPc)};
  }
  source.soundSettings = [dataFolder, gameFolders](int32_t slot) -> fs::path {
    const fs::path own = fs::path(SlotUserFolder(gLaunchFolder, dataFolder, slot)) / "data" / "sound.sam";
    // Slot 0 starts at index 0, the US pair, and the other slot at index 2, the European pair.
    // Within a pair the console edition is tried before the PC one, and the slot's own file goes
    // before both.
    const size_t first = slot == 0 ? 0 : 2;
    const fs::path candidates[] = {own, fs::path(gameFolders[first]) / "data" / "sound.sam",
                                   fs::path(gameFolders[first + 1]) / "data" / "sound.sam"};
    std::error_code ec;
    // The link itself is examined, not its target, so a link that points nowhere still counts as
    // found.
    for (const fs::path& candidate : candidates)
      if (!candidate.empty() && fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    return {};
  };
  return source;
}

// Needs an open importer, which the caller checks. The time covers the whole opening, including
// the check of the files.
void LogOpening(const ui::ImporterBackend& backend, double milliseconds) {
  const assets::OpenCheck check = backend.importer->LastOpenCheck();
  // The check counts removals in several groups; the log line gives their sum.
  uint64_t removed = 0;
  for (uint64_t count : check.removed) removed += count;
  if (!check.had_record)
    Log("data folder opened in %.1f ms; startup check: no record yet, written for %llu files", milliseconds,
        static_cast<unsigned long long>(check.compared));
  else
    Log("data folder opened in %.1f ms; startup check: %llu files compared, %llu rehashed, %llu removed", milliseconds,
        static_cast<unsigned long long>(check.compared), static_cast<unsigned long long>(check.rehashed),
        static_cast<unsigned long long>(removed));
  if (removed != 0) Log("startup check: %s", check.Notice().c_str());
  if (!check.kept.empty()) Log("startup check: %s", check.Kept().c_str());
  if (!check.unreadable.empty()) Log("startup check: %s", check.Unreadable().c_str());
  LogEditedFiles("startup check", backend);
}

// Walks the mod catalogue and refreshes each kind of converted content once. With the folder's
// lock it converts; without it, it only logs what is stale.
void RefreshConvertedContent(const ui::ImporterBackend& backend) {
  const std::string dataFolder = backend.DataFolder();
  // A conversion stages its work in the data folder and replaces whole folders of it: it holds the
  // data folder's lock, as an import does, so that an import in another process neither clears its
  // workspace nor converts beside it. When another process holds the lock, the stale content stays
  // stale (its stamp says so) and is converted at the next start.
  assets::FileLock folderLock;
  std::string busy;
  const bool held = backend.importer != nullptr && backend.importer->HoldFolder(folderLock, busy);
  // A refused lock brings its own reason; an empty one here means there was no importer to ask, so
  // the log line gets a reason of its own.
  if (!held && busy.empty()) busy = "the data folder is not open";
  // Several mods may share one kind of content. The first of each kind does the work, and these
  // flags make the later ones pass by.
  bool ps1Done = false, bkwDone = false;
  for (const mods::Mod& mod : mods::Catalog()) {
    RefreshResult result;
    if (!held) {
      const std::string content = ModContentFolder(backend, mod);
      if (mod.content == "ps1" && !ps1Done) {
        ps1Done = true;
        if (Ps1RidesStale(content, dataFolder))
          Log("PlayStation rides were converted by an older version; not converted again now (%s): at the next start",
              busy.c_str());
      } else if (mod.content == "bkw" && !bkwDone) {
        bkwDone = true;
        if (BkwWorldsStale(content, dataFolder, assets::kConverterVersion))
          Log("Rollmark AKA Brackwell worlds were converted by an older version; not converted again now (%s): at "
              "the next start",
              busy.c_str());
      }
      continue;
    }
    if (mod.content == "ps1" && !ps1Done) {
      ps1Done = true;
      auto convert = [&dataFolder](const std::string& path, std::string& error) {
        std::shared_ptr<assets::Blob> blob = assets::OpenFileBlob(path, error);
        if (!blob) return false;
        assets::Ps1Disc disc;
        // Only an answer of 2 leads to a conversion. Anything else fails, with the recogniser's
        // reason if it gave one.
        if (assets::RecognisePs1(blob, disc, error) == 2) return assets::ConvertPs1(disc, dataFolder, error);
        if (error.empty()) error = "not a supported PlayStation disc any more";
        return false;
      };
      result = RefreshPs1Rides(ModContentFolder(backend, mod), dataFolder, backend.IniExtra("ps1_disc_path"),
                               backend.IniExtra("ps1_disc_sha256"), convert);
    } else if (mod.content == "bkw" && !bkwDone) {
      bkwDone = true;
      const std::string member = backend.IniExtra("bkw_disc_member");
      // The captured references stay good because RefreshBkwWorlds calls the converter before it
      // returns; the lambda must not be kept for later.
      auto convert = [&dataFolder, &member](const std::string& path, std::string& error) {
        return assets::ConvertBkwFromPath(path, member, dataFolder, error, nullptr);
      };
      result = RefreshBkwWorlds(ModContentFolder(backend, mod), dataFolder, backend.IniExtra("bkw_disc_path"),
                                backend.IniExtra("bkw_disc_sha256"), convert, assets::kConverterVersion);
    } else {
      continue;
    }
    // Content that is current, or not there at all, leaves the message empty and so logs nothing.
    if (!result.message.empty()) Log("%s", result.message.c_str());
  }
}

// Opens the importer over the launch folder, logging why when it cannot.
std::unique_ptr<ui::ImporterBackend> OpenAt(const std::string& launchFolder) {
  // The editions' own settings texts are what a dropped or broken settings file is mended from; the
  // start-up check inside Open already needs them.
  std::string note;
  // The data folder may lie somewhere other than the launch folder; the note, when there is one,
  // is logged.
  const std::string dataFolder = assets::ResolveDataRoot(launchFolder, &note);
  if (!note.empty()) Log("data folder: %s", note.c_str());
  const size_t originals = LoadSamOriginals(fs::path(dataFolder) / "assets");
  if (originals > 0) Log("settings files: %zu shipped texts of the installed editions kept for repairs", originals);
  auto backend = std::make_unique<ui::ImporterBackend>(launchFolder);
  std::string error;
  // On failure the reason is logged here and the caller gets null, so callers need not report it
  // again.
  if (!backend->Open(error)) {
    LogRawF("launcher: the data folder (launcher.ini in \"%s\") cannot be used: %s\n", launchFolder.c_str(),
            error.c_str());
    return nullptr;
  }
  return backend;
}

// Reports how many of the edition's required files are present and points to the launcher window,
// where discs can be dropped.
void TellPlayNotReady(const std::string& play, const assets::EditionStatus& status, const std::string& dataFolder) {
  LogRawF(
      "launcher: --play %s: %zu of %zu required files of that edition are in \"%s\"\nlauncher: open the launcher "
      "without --game and --play, and drop your discs on its window\n",
      play.c_str(), static_cast<size_t>(ui::RequiredOf(status).present),
      static_cast<size_t>(ui::RequiredOf(status).total), dataFolder.c_str());
}

// Fills in what the command line left open and must run after the choice is made. It works on the
// caller's settings and options directly, and the backend needs an importer because the game
// folder comes from it.
int Prepare(Config& settings, StartupOptions& options, ui::ImporterBackend& backend, const ui::LaunchChoice& choice) {
  KeepLauncherSettings(backend, gLaunchFolder);
  gBackToLauncher = choice.backToLauncher ? 1 : 0;
  const std::string dataFolder = backend.DataFolder();
  // Set before the hook, so that the folder is known by the time a game window is made.
  gGameIconFolder = dataFolder;
  SetGameWindowMadeHook(DressGameWindow);
  ApplyGameSettings(backend, settings, options.rendererGiven);
  // Comes after ApplyGameSettings, so skipping the films has the last word over the saved
  // settings.
  if (choice.skipIntro) {
    settings.movies = 0;
    Log("intro films: skipped (the launcher's Settings)");
  }
  const bool us = UsEdition(choice.edition);
  const char* word = us ? "vla" : "kvl";
  const char* key = assets::EditionName(choice.edition);
  // A conflicting edition is only logged. If "kvl" was asked for and the US edition was chosen,
  // the game starts as "vla".
  if (!settings.edition.empty() && settings.edition != word)
    Log("edition: %s was asked for, but the data folder's %s edition was chosen", settings.edition.c_str(), key);
  settings.gameFolder = backend.importer->GameFolder(choice.edition);
  settings.edition = word;
  KeepAppName();
  // With a user folder given, old saves are not adopted and the game uses that folder as it is.
  if (settings.userFolder.empty()) {
    const fs::path saves = fs::path(dataFolder) / "saves" / (us ? "us" : "eur");
    AdoptOldSaves(gLaunchFolder, saves, us);
    settings.userFolder = saves;
  }
  // The packs and language folders are filled in only where the options left them empty.
  if (options.packsFolder.empty()) options.packsFolder = dataFolder + "/packs";
  if (options.languageRoot.empty()) options.languageRoot = dataFolder + "/assets";
  // A language from the command line stays. The launcher's setting fills an empty one, and a
  // disagreement between the two is logged.
  if (options.languageName.empty() && !choice.language.empty()) {
    options.languageName = choice.language;
    Log("language: %s (the launcher's Settings)", choice.language.c_str());
  } else if (!options.languageName.empty() && !choice.language.empty() && options.languageName != choice.language) {
    Log("language: --language %s goes before the launcher's Settings (%s)", options.languageName.c_str(),
        choice.language.c_str());
  }
  Log("data folder: %s", dataFolder.c_str());
  // Three ways lead here: no edition option means the window, an edition without the launcher's
  // mark means a typed --play, and with the mark the launcher started the game as its own
  // application.
  const char* from = options.playEdition.empty() ? "the launcher window's Play"
                     : gFromLauncher.empty()     ? "--play"
                                                 : "the launcher window's Play, as the game's own application";
  LogFileF("play: %s (%s), from %s; game folder %s",
           us ? "Velloria, the US edition" : "Korvoland, the European edition", key, from,
           settings.gameFolder.c_str());
  SetUpRidesAndMods(backend, choice, settings.gameFolder.string());
  return -1;
}

}  // namespace

// A folder named by the caller is used unchanged. Otherwise SDL names the per-user folder and
// makes it if needed; an empty result means failure, already logged.
std::string LaunchFolder(const std::string& dataFolder) {
  if (!dataFolder.empty()) return dataFolder;
  char* pref = SDL_GetPrefPath("", kAppName);
  if (pref == nullptr) {
    LogRawF("launcher: no per-user folder for the launcher's data: %s\n", SDL_GetError());
    return {};
  }
  // Copied first, because SDL's string has to be given back with SDL_free.
  std::string folder = pref;
  SDL_free(pref);
  return folder;
}

// Slot 0 is the US edition's saves and any other slot the European one's. A --user folder replaces
// both and leaves old saves alone.
std::string SlotUserFolder(const std::string& launchFolder, const std::string& dataFolder, int slot) {
  if (!gSlotUserFolder.empty()) return gSlotUserFolder;
  const fs::path saves = fs::path(dataFolder) / "saves" / (slot == 0 ? "us" : "eur");
  AdoptOldSaves(launchFolder, saves, slot == 0);
  return saves.string();
}

std::unique_ptr<ui::ImporterBackend> OpenDataFolder(const std::string& dataFolder) {
  // Null covers both failures, having no launch folder and being unable to open the data folder.
  const std::string launch = LaunchFolder(dataFolder);
  if (launch.empty()) return nullptr;
  return OpenAt(launch);
}

std::string IconDataFolder(const std::string& dataFolder) {
  // Only a folder that already exists: asking for the icon makes no folders.
  const std::string folder = dataFolder.empty() ? ExistingDataFolder() : dataFolder;
  return folder.empty() ? folder : assets::ResolveDataRoot(folder);
}

// The order matters: the launch folder is stored before anything reads it, a hopeless --play stops
// before the disk is touched, and converted content is refreshed before the window or the game
// uses it.
int ChooseFromDataFolder(Config& settings, StartupOptions& options) {
  gLaunchFolder = LaunchFolder(options.dataFolder);
  if (gLaunchFolder.empty()) return 1;
  if (!options.playEdition.empty()) {
    // Opening makes a data folder where there is none. The launch folder is the player's own choice,
    // but a folder that its launcher.ini names elsewhere and that holds nothing has nothing to play:
    // the play stops before opening and leaves the disk as it found it.
    const std::string dataFolder = assets::ResolveDataRoot(gLaunchFolder);
    std::error_code ec;
    // Two tests, because each covers what the other cannot. equivalent sees through links but
    // fails when a folder does not exist; comparing the absolute paths works for folders that are
    // not there yet, and treats "/a/b/../c" and "/a/c" as the same.
    const bool elsewhere = !fs::equivalent(dataFolder, gLaunchFolder, ec) &&
                           fs::absolute(dataFolder, ec).lexically_normal() !=
                               fs::absolute(gLaunchFolder, ec).lexically_normal();
    if (elsewhere && !fs::is_directory(fs::path(dataFolder) / "assets", ec)) {
      Edition edition = Edition::Eur;
      // An unknown edition name falls back to the European edition, here and again further down.
      if (!assets::EditionFromName(options.playEdition, edition)) edition = Edition::Eur;
      TellPlayNotReady(options.playEdition, assets::DescribeEdition(edition, {}, {}, {}, false), dataFolder);
      return 1;
    }
  }
  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<ui::ImporterBackend> backend = OpenAt(gLaunchFolder);
  if (!backend) {
    // Another process imports into the folder or checks it: the window opens, says so and waits.
    if (!options.playEdition.empty()) return 1;
    // Opened a second time to learn whether the folder is merely busy. If the other process has
    // finished by now, the opening succeeds and the start goes on as usual; any failure other than
    // a busy folder ends it.
    auto waiting = std::make_unique<ui::ImporterBackend>(gLaunchFolder);
    std::string error;
    if (!waiting->Open(error) && !waiting->FolderBusy()) return 1;
    backend = std::move(waiting);
  }
  // A waiting backend may have no importer yet, and then there is nothing to report or convert.
  if (backend->importer) {
    LogOpening(*backend,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    RefreshConvertedContent(*backend);
  }

  ui::LaunchChoice choice;
  choice.edition = Edition::Eur;
  if (options.playEdition.empty()) {
    ui::WindowPlacement placement;
    placement.background = settings.background;
    placement.frameLimit = settings.frames;
    placement.dumpFolder = settings.dumpFolder.string();
    placement.dumpEvery = settings.dumpEvery;
    placement.dumpLimit = settings.dumpLimit;
    placement.clicks = gWindowClicks;
    placement.wheels = gWindowWheels;
    placement.drops = gWindowDrops;
    placement.waits = gWindowWaits;
    placement.width = gWindowWidth;
    placement.height = gWindowHeight;
    placement.log = WindowLogLine;
    placement.videoStarted = LogDisplayOnce;
    placement.windowShown = KeepAppName;
    placement.dressWindow = DressWindow;
    placement.programFolder = ProgramFolder();
    placement.logPath = LogFilePath();
    placement.showLogs = RevealLog;
    placement.exportLogs = ExportLog;
    placement.modsGiven = true;
    // The window's callback keeps this plain pointer, so the backend must not be replaced or
    // released while the window is open.
    const ui::ImporterBackend* reader = backend.get();
    placement.modsReader = [reader] { return ReadModRows(*reader); };
    placement.settingsGiven = true;
    // Set before the window opens, since SlotUserFolder looks at it each time a callback asks for
    // a slot's folder.
    gSlotUserFolder = settings.userFolder.string();
    placement.settings = GameSettings(*backend);
    // Video is started early only when a display was named, because ChosenDisplay needs the list
    // of displays.
    if (!settings.display.empty()) {
      if (settings.background) {
        // The hints keep a background run from taking the focus, and have to be set before the
        // window is made.
        SDL_SetHint("SDL_WINDOW_ACTIVATE_WHEN_SHOWN", "0");
        SDL_SetHint("SDL_WINDOW_ACTIVATE_WHEN_RAISED", "0");
      }
      SendWindowLibraryMessagesToTheLog();
      if (SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        LogDisplayOnce();
        placement.display = ChosenDisplay();
      }
    }
    std::string error;
    const int answer = OpenLauncherWindow(*backend, choice, error, placement);
    // 1 means the window was closed without playing: the settings are still kept and the start
    // ends with 0. 2 means the window failed. Other answers go on to Prepare.
    if (answer == 1) {
      KeepLauncherSettings(*backend, gLaunchFolder);
      return 0;
    }
    if (answer == 2) {
      LogRawF("launcher: the launcher's window failed: %s\n", error.c_str());
      return 1;
    }
    if (choice.language.empty()) SettingsLanguage(*backend, choice.edition);
  } else {
    // Without a window, the choice is put together from the saved settings.
    Edition edition = Edition::Eur;
    if (!assets::EditionFromName(options.playEdition, edition)) edition = Edition::Eur;
    choice.edition = edition;
    const bool us = UsEdition(edition);
    choice.skipIntro = ui::SwitchOn("skip_intro", backend->Setting("skip_intro"));
    const char* saffronKey = us ? "saffron_us" : "saffron_eur";
    // The Saffron rides are switched on only when that edition is unlocked, whatever the saved
    // switch says.
    if (backend->Status(Edition::Saffron).unlocked)
      choice.saffronRides = ui::SwitchOn(saffronKey, backend->Setting(saffronKey));
    const assets::EditionStatus status = backend->Status(edition);
    // The choice made so far is dropped if the edition cannot be played yet; nothing has been
    // written to the settings at this point.
    if (!status.unlocked) {
      TellPlayNotReady(options.playEdition, status, backend->DataFolder());
      return 1;
    }
    // A typed --play is remembered as the last choice, and failing to save it does not stop the
    // game. A start from the launcher leaves the last choice alone and asks instead whether to
    // return there afterwards.
    if (gFromLauncher.empty()) {
      std::string ignored;
      backend->SetLastChoice(options.playEdition, ignored);
    } else {
      choice.backToLauncher = ui::SwitchOn("back_to_launcher", backend->Setting("back_to_launcher"));
    }
    choice.language = SettingsLanguage(*backend, edition);
    BeginStartup(*backend, edition);
  }
  return Prepare(settings, options, *backend, choice);
}

}  // namespace kvl::launcher

/*
 * Runs the launcher from the command line to the exit code. LauncherMain fills config() and a
 * StartupOptions, ChooseStartMode picks one StartMode or refuses the mix of switches, and
 * RunStartMode calls the function for that mode. Import, verify and the game app test work on the
 * data folder and end; the other two modes lead to PlayRoad, the data-folder one only when
 * ChooseFromDataFolder asks for it. PlayRoad reads config(), the options and the global setting
 * strings below, so these must be filled before it starts. It then sets the game's global
 * switches, and only after that builds and runs the game.
 */
#include <SDL3/SDL.h>
#include <SDL3/SDL_hints.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/config.h"
#include "base/game_switches.h"
#include "base/log.h"
#include "content/asset_packs.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/shell/exit_error.h"
#include "game/shell/korvoland.h"
#include "host/game_paths.h"
#include "host/host_hooks.h"
#include "host/host_linux.h"
#include "host/language_pack.h"
#include "launcher/app_icon.h"
#include "launcher/crash_report.h"
#include "launcher/data_folder_road.h"
#include "launcher/game_size.h"
#include "launcher/hooks.h"
#include "launcher/log_file.h"
#include "launcher/online_server.h"
#include "launcher/program.h"
#include "launcher/resolution_world.h"
#include "launcher/startup.h"
#include "launcher/startup_report.h"
#include "launcher/startup_window.h"
#include "launcher/stubs_generated.h"
#include "launcher/ui/game_settings.h"
#include "launcher/ui/import_backend.h"
#include "online/loom_lines.h"
#include "online/loom_pump.h"
#include "platform/gamework.h"
#include "platform/handoff.h"
#include "platform/keys.h"
#include "platform/library_messages.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"
#include "sound/XnSoundMpeg.h"
#include "sound/device/sound_device.h"

// Settings the data-folder road takes from launcher.ini before the play road reads them.
std::string gOnlineServerSetting;
std::string gOnlineServerFound;
// Kept as the raw text of launcher.ini, because an environment variable may still overrule it when
// PlayRoad reads it. Empty means that nothing was set, and then nothing is logged about it.
std::string gGroundPadIni;
std::string gGlErrorsIni;
// PlayRoad copies this to gReopenLauncher after the game has ended, so it has to hold its final
// value by then.
uint8_t gBackToLauncher = 0;

namespace kvl::launcher {

namespace {

constexpr int kMaxGroundPadSteps = 64;
constexpr int kGlErrorsLogged = 8;
// How long PlayRoad waits for the settings lock before it plays without it.
constexpr int kLockWaitMs = 1000;

// A variable that is set but empty counts as not set, so the launcher.ini value is used then. The
// pointer leads into the environment itself: copy the text before anything changes the variable.
const char* EnvText(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}

// The ground pad's depth steps: decimal digits only, at most 64; anything else turns it off.
void SetGroundPad() {
  // The variable replaces the launcher.ini text outright: a bad value in it turns the pad off and
  // does not fall back to the setting.
  const char* env = EnvText("KVL_GROUND_PAD_NEARER");
  const std::string text = env ? env : gGroundPadIni;
  // The value counts, not how it is written: "0012" is 12 steps. Digits beyond the limit stop the
  // count early, so no length of text can overflow it.
  int value = 0;
  // An empty text is not a number, yet it is no mistake either: the pad stays off without a log
  // line.
  bool valid = !text.empty();
  for (char c : text) {
    if (c < '0' || c > '9') {
      valid = false;
      break;
    }
    // "999" stops growing at 99, since 99 is already above 64, and is then refused below. The
    // largest value this can reach is 64 * 10 + 9 = 649. The loop still goes on after that, so
    // that a later character that is no digit is found.
    if (value <= kMaxGroundPadSteps) value = value * 10 + (c - '0');
  }
  const int steps = valid && value <= kMaxGroundPadSteps ? value : 0;
  kvl::groundpad::nearerSteps = steps;
  if (steps > 0)
    Log("ground_pad_nearer: the bases of rides and shops are drawn %d depth steps nearer than the ground (%s)", steps,
        env ? "KVL_GROUND_PAD_NEARER" : "launcher.ini");
  else if (!text.empty() && text != "0")
    Log("ground_pad_nearer: %s=%s is not 0 to %d; off", env ? "KVL_GROUND_PAD_NEARER" : "ground_pad_nearer",
        text.c_str(), kMaxGroundPadSteps);
}

void SetGlErrorDrain() {
  const char* env = EnvText("KVL_GL_ERROR_DRAIN");
  const std::string text = env ? env : gGlErrorsIni;
  // Compared as text, so only "1" turns it on. Unlike the ground pad's number, "01" is refused
  // with a log line.
  kvl::glerrors::drain = text == "1";
  kvl::glerrors::log = LogGlErrorTaken;
  if (kvl::glerrors::drain)
    Log("gl_error_drain: OpenGL errors pending before a texture bind are taken first and the first %d logged (%s)",
        kGlErrorsLogged, env ? "KVL_GL_ERROR_DRAIN" : "launcher.ini");
  else if (!text.empty() && text != "0")
    Log("gl_error_drain: %s=%s is not 0 or 1; off", env ? "KVL_GL_ERROR_DRAIN" : "gl_error_drain", text.c_str());
}

// The desktop mode of the chosen display, or of the primary one; null without video.
const SDL_DisplayMode* DesktopMode() {
  // Set up before the video start below, so that messages from that start can reach the log.
  kvl::SendWindowLibraryMessagesToTheLog();
  // PlayRoad comes through here twice at most. SDL counts repeated starts of a subsystem, and the
  // SDL_Quit at the end of the run closes them all.
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return nullptr;
  SDL_DisplayID display = ChosenDisplay();
  if (display == 0) display = SDL_GetPrimaryDisplay();
  if (display == 0) return nullptr;
  const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(display);
  // The mode belongs to SDL and must not be freed. The test for a height above zero matters to
  // PlayRoad, which divides the width by it.
  return mode && mode->w > 0 && mode->h > 0 ? mode : nullptr;
}

// The variable wins even when it is empty or no number: atoi then gives 0, and PlayRoad takes 0 or
// less as "no limit".
int LargestSize() {
  if (const char* env = getenv("KVL_LARGEST_GAME_SIZE")) return atoi(env);
  return LargestGameSize();
}

// Plays the game in config().gameFolder and returns the exit code. The steps build on each other:
// the edition decides the user folder and the own language, the aspect decides what size a preset
// has, and the game object is built only when all switches are set. It returns 1 for a folder
// without "data", for a language that is not there and for a game that left gExitError set.
int PlayRoad(StartupOptions& options) {
  Config& settings = config();
  std::error_code ec;
  // With the error code passed in, a folder that is absent or cannot be read gives false here and
  // no exception.
  if (!std::filesystem::is_directory(settings.gameFolder / "data", ec)) {
    LogRawF("launcher: no game found in \"%s\" (it must hold the game's \"data\" folder)\n",
            settings.gameFolder.c_str());
    return 1;
  }
  if (settings.edition.empty()) settings.edition = EditionOf(settings.gameFolder);
  const bool vla = settings.edition == "vla";
  // The two editions get separate folders. SDL allocates the path, so it is freed here, which is
  // also fine for null. Without a path the user folder is "kvl-user" in the current directory.
  if (settings.userFolder.empty()) {
    char* pref = SDL_GetPrefPath("kvl-forge", vla ? "Korvoland" : "Korvoland UK");
    settings.userFolder = pref ? pref : "kvl-user";
    SDL_free(pref);
  }
  std::filesystem::create_directories(settings.userFolder, ec);
  Log("game folder: %s", settings.gameFolder.c_str());
  Log("edition: %s", vla ? "Velloria (vla)" : "Korvoland (kvl)");
  Log("user folder: %s", settings.userFolder.c_str());

  const ui::OnlineServerChoice server = ui::ChooseOnlineServer(gOnlineServer, gOnlineServerSetting, gOnlineServerFound);
  for (const std::string& refusal : server.refusals) Log("online: %s; not used", refusal.c_str());
  // The same host goes to both calls, so that the two places that hold it agree.
  online::loom::SetServer(server.host);
  SetConfiguredOnlineHost(server.host);
  Log("online: the online server is %s, from %s (the ports are online.sam's)", server.host.c_str(),
      server.Describe().c_str());

  // The pack pictures are switched on only if at least one pack folder is in use after UsePacks.
  if (!options.packsFolder.empty()) {
    UsePacks(options.packsFolder);
    gPortPackPictures = PackDirs().empty() ? 0 : 1;
  }
  // The edition's own language needs no pack: "American" with the vla edition goes on even if no
  // such folder exists. For another name a missing folder ends the run, so that the game does not
  // start in a language nobody asked for.
  if (!options.languageName.empty()) {
    const std::string own = vla ? "American" : "English";
    if (UseLanguagePack(options.languageRoot, options.languageName, own)) {
      Log("language: %s, from %s", options.languageName.c_str(), LanguagePackFolder().c_str());
    } else if (options.languageName == own) {
      Log("language: %s, the edition's own", options.languageName.c_str());
    } else {
      LogRawF("launcher: --language %s: no folder lang/%s in the language root \"%s\" (--language-root)\n",
              options.languageName.c_str(), options.languageName.c_str(), options.languageRoot.c_str());
      return 1;
    }
  }
  StartGame();

  int shapeWidth = options.shapeWidth, shapeHeight = options.shapeHeight;
  if (!options.shapeGiven) {
    // Without a shape on the command line the one nearest to the desktop is taken. The cast keeps
    // the fraction: 1920 / 1080 in whole numbers would be 1, not 1.78. Without video the shape
    // from the options stays.
    if (const SDL_DisplayMode* mode = DesktopMode()) {
      const UISizeShape& shape = kUISizeShapes[NearestShape(static_cast<double>(mode->w) / mode->h)];
      shapeWidth = shape.width;
      shapeHeight = shape.height;
    }
  }
  // A ratio of 0 stands for the original 4:3 layout, here and wherever gUIWideAspect is used
  // below.
  gUIWideAspect = ShapeRatio(shapeWidth, shapeHeight);
  Log("aspect: %d:%d%s", shapeWidth, shapeHeight, gUIWideAspect == 0.0f ? " (the original 4:3 layout)" : "");

  gPortFullScreenHooks = {IsFullScreen, CanToggleFullScreen, ToggleFullScreen};
  gUIHighPresets = 1;
  gPortNoWorldAdvisorGuard = 1;
  kvl::spritefringe::enabled = 1;
  gPortPlainKey = PlainKeyCharacter;
  SetGroundPad();
  SetGlErrorDrain();
  gPortAdvisorAspect = gPortWidePanel = gPortSignText = gPortScriptCode = gPortRideCtx = gPortWideMap = 1;
  gPortSignCodePage = LanguagePackCodePage();
  kvl::gPortPointerLeft = UI_DevicePointerOut;

  const int largest = LargestSize();
  int preset = options.startPreset;
  const ui::GameSize explicitSize = options.startSize;
  // A size that was asked for is used only if its longer side fits. With a limit of 4096,
  // 5120x2160 is passed over and the branch below fits the start preset instead.
  if (explicitSize.width > 0 &&
      (largest <= 0 || std::max(explicitSize.width, explicitSize.height) <= largest)) {
    gPortStartWide = explicitSize.width;
    gPortStartHigh = explicitSize.height;
    shapeWidth = explicitSize.width;
    shapeHeight = explicitSize.height;
    // Compares with 4:3 in whole numbers. 1920x1080 gives 5760 > 4320, so the aspect is 1.78;
    // 1024x768 gives 3072 on both sides, so it is 0 and the 4:3 layout is used. Narrower sizes
    // such as 1280x1024 get 0 too.
    gUIWideAspect = explicitSize.width * 3 > explicitSize.height * 4
                        ? static_cast<float>(explicitSize.width) / static_cast<float>(explicitSize.height)
                        : 0.0f;
    // The game object is built from a preset number, so even a free size needs the closest one.
    preset = UI_ClosestPreset(explicitSize.width, explicitSize.height, gUIWideAspect);
    Log("resolution: %dx%d, whatever the aspect", explicitSize.width, explicitSize.height);
  } else if (largest > 0) {
    // Must come after gUIWideAspect is set, because the same preset has another size under another
    // aspect.
    const int fitted = FitPreset(preset, gUIWideAspect, largest);
    if (fitted != preset) {
      int askedW = 0, askedH = 0, newW = 0, newH = 0;
      UI_PresetSize(preset, gUIWideAspect, &askedW, &askedH);
      UI_PresetSize(fitted, gUIWideAspect, &newW, &newH);
      Log("resolution: %dx%d is larger than this machine's %d-pixel framebuffers; %dx%d (preset %d) instead", askedW,
          askedH, largest, newW, newH, fitted);
      preset = fitted;
    }
  }

  if (const SDL_DisplayMode* mode = DesktopMode()) {
    const float density = mode->pixel_density > 0 ? mode->pixel_density : 1.0f;
    // The mode is in window units, and the density turns them into pixels. Halving, cutting off
    // and doubling makes the result even: 1707 * 1.5 = 2560.5 becomes 1280 and then 2560.
    gPortScreenWide = static_cast<int32_t>(mode->w * density / 2) * 2;
    gPortScreenHigh = static_cast<int32_t>(mode->h * density / 2) * 2;
  }
  gPortLiveResolution = 1;
  gUIFullWindows = new std::unordered_map<uint32_t, void*>();
  gPortLargestGameSize = largest;
  // A saved size or shape is taken up only where the command line named none.
  gStartAtSavedSize = options.resolutionGiven ? 0 : 1;
  gStartAtSavedShape = options.shapeGiven ? 0 : 1;
  int startW = gPortStartWide, startH = gPortStartHigh;
  // Only for the log line: the size asked for if there is one, else that of the preset.
  if (gPortStartWide <= 0) UI_PresetSize(preset, gUIWideAspect, &startW, &startH);
  LogFileF("game size: %dx%d (preset %d), aspect %d:%d, %s, %s", startW, startH, preset, shapeWidth, shapeHeight,
           settings.debugOptions[1] != 0 && !settings.background ? "full screen" : "in a window",
           settings.fit ? "scaled to the window" : "drawn into the window directly");
  LogFileF("renderer: %s asked for; %s in use%s", gfx::Name(gfx::Requested()), gfx::Name(gfx::Chosen()),
           gfx::Available(gfx::Api::Vulkan) ? "" : " (this build has OpenGL only)");

  // Not getting the lock is no reason to stop. When it is taken, it is held over the whole game,
  // including the game object's destructor.
  ui::GameFileLock lock;
  if (!lock.Take(settings.userFolder.string(), kLockWaitMs))
    Log("settings: another game or launcher has %s; playing anyway", settings.userFolder.c_str());

  // Called by hand at this point, so the initialisers find the switches and sizes above already
  // set. They have to run before the game object is built.
  RunStaticInitialisers();
  StartupStamp("static initialisers done");
  OnStartupProgress();
  StartupStamp("KorvolandMain entered");

  int result = 0;
  {
    // The inner block destroys the game before the lock is released and before SDL is shut down.
    ResolutionOverrideWorld game(preset);
    game.Run();
  }
  // A start-up that failed is a failed run, whatever the main loop made of it.
  if (gExitError.mSet) result = 1;
  lock.Release();
  LogStubReport();
  gReopenLauncher = gBackToLauncher;
  // The watchers are stopped while SDL is still up; SDL_Quit has to come after them.
  SoundDevice::StopWatchers();
  SDL_Quit();
  // No sound plays any more: the spare pipes the sounds left behind go back to the heap.
  Log("sound at exit: %u spare callback and MPEG pipes freed", XnSoundClearExitCaches());
  return result;
}

// Ctrl-C or a termination request during --import stops the run as the window's Cancel does: the
// import thread finishes its state files and the staging folder is emptied before the exit.
volatile sig_atomic_t gStopImport = 0;

// Does nothing but set the flag, since a signal handler may do very little else. The loop in
// RunImport sees it and calls Cancel.
void OnStopImport(int) { gStopImport = 1; }

// Holds the two signals for as long as it lives and then puts the earlier handling back. It cannot
// be copied, because the copy's destructor would restore the old handlers too early.
class StopSignals {
 public:
  StopSignals() {
    // Cleared before the handlers go in; the other way round, a signal that comes between the two
    // would be lost.
    gStopImport = 0;
    struct sigaction action {};
    action.sa_handler = OnStopImport;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_ {}, oldTerm_ {};
};

// A stop request is noticed within this time; the run's end wakes the wait at once.
constexpr int64_t kStopCheckMs = 100;
// Seconds between two progress lines in the log.
constexpr double kImportReportEvery = 10.0;
constexpr double kMiB = 1048576.0;

// Starts the import on its own thread and watches it from here until WaitForEnd says it is over.
// The result is 0 only if the import ran to its end and LogEditionsAndLanguages then reports
// success.
int RunImport(const StartupOptions& options) {
  std::unique_ptr<ui::ImporterBackend> backend = OpenDataFolder(options.dataFolder);
  if (!backend) return 1;
  // In place before the import starts and until this function returns. While the data folder is
  // being opened, Ctrl-C still has its earlier effect.
  StopSignals signals;
  Log("import: into the data folder %s", backend->DataFolder().c_str());
  for (const std::string& path : options.importPaths) Log("import: %s", path.c_str());
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  if (!backend->Start(options.importPaths, error)) {
    LogRawF("launcher: --import cannot start: %s\n", error.c_str());
    return 1;
  }
  uint64_t written = 0;
  double nextReport = kImportReportEvery;
  bool stopping = false;
  // Waits until the next report is due, but at most 100 ms so that a stop request is seen. The
  // added 1 makes up for the cut-off fraction: with 0.0405 s left it waits 41 ms and does not wake
  // just too soon. An overdue report gives 0.
  auto untilReport = [&] {
    const double left = nextReport - seconds();
    const int64_t ms = left > 0 ? static_cast<int64_t>(left * 1000) + 1 : 0;
    return std::chrono::milliseconds(std::min(ms, kStopCheckMs));
  };
  while (!backend->importer->WaitForEnd(untilReport())) {
    // Cancel is called once, however many signals come. The loop goes on until the thread has
    // really ended.
    if (gStopImport != 0 && !stopping) {
      stopping = true;
      Log("import: interrupted; stopping the import");
      backend->Cancel();
    }
    // Takes the waiting records off on each turn, whether a report is due or not, so that they do
    // not pile up. The count is only for the progress lines; the final figures come from the
    // report.
    for (const assets::ImportProgress& record : backend->Drain())
      if (record.kind == assets::ProgressKind::Written) ++written;
    const double now = seconds();
    // The next report moves on in whole steps past the present time. If a turn ends at 34 s with a
    // report due at 10, one line is logged and the next is due at 40, not three lines in a row.
    if (now < nextReport) continue;
    while (nextReport <= now) nextReport += kImportReportEvery;
    const assets::ImportProgress latest = backend->Latest();
    if (latest.kind == assets::ProgressKind::Reading)
      Log("import: %.0f s: file %llu of %llu, %llu of %llu MB read, %llu written", now,
          static_cast<unsigned long long>(latest.index), static_cast<unsigned long long>(latest.count),
          static_cast<unsigned long long>(latest.bytesDone / kMiB),
          static_cast<unsigned long long>(latest.bytesTotal / kMiB), static_cast<unsigned long long>(written));
    else
      Log("import: %.0f s: opening what was given, %llu files found so far", now,
          static_cast<unsigned long long>(latest.count));
  }
  const assets::ImportReport report = backend->Wait();
  // Empties what came in after the loop's last turn.
  backend->Drain();
  Log("import: finished in %.1f s: %s", seconds(), report.Summary().c_str());
  Log("import: %llu files seen in %llu containers, %llu matched, %llu written, %llu already there, %llu unknown",
      static_cast<unsigned long long>(report.filesLookedAt), static_cast<unsigned long long>(report.containersOpened),
      static_cast<unsigned long long>(report.filesMatched), static_cast<unsigned long long>(report.written),
      static_cast<unsigned long long>(report.alreadyInPlace), static_cast<unsigned long long>(report.ignoredFiles));
  for (const std::string& line : report.errors) Log("import: error: %s", line.c_str());
  for (const std::string& line : report.iconsNotTaken) Log("import: icon not taken from %s", line.c_str());
  // Goes through pointers so that the four lists are not copied.
  for (const auto* lines : {&report.ps1Lines, &report.bkwLines, &report.addOnLines, &report.ps2Lines})
    for (const std::string& line : *lines) Log("import: %s", line.c_str());
  for (const std::string& line : report.differentVersions)
    Log("import: a different version (not used): %s", line.c_str());
  // An import that stopped early still has its icon and editions looked at below, as files may
  // have been written by then, but it cannot return 0.
  const bool early = report.cancelled || report.stoppedByError;
  if (early) Log("import: stopped before the end%s", report.stoppedByError ? " by a write error" : "");
  RefreshInstalledIcon(backend->DataFolder());
  const bool complete = LogEditionsAndLanguages("import", *backend);
  return complete && !early ? 0 : 1;
}

// Opens the data folder, reports what the opening itself found, then checks the editions one after
// another. Removed files do not set the exit code themselves: it comes from what
// LogEditionsAndLanguages makes of the folder afterwards.
int RunVerify(const StartupOptions& options) {
  std::unique_ptr<ui::ImporterBackend> backend = OpenDataFolder(options.dataFolder);
  if (!backend) return 1;
  Log("verify: the data folder %s", backend->DataFolder().c_str());
  const std::string notice = backend->StartupNotice();
  if (!notice.empty()) Log("verify: on opening: %s", notice.c_str());
  const std::string kept = backend->importer->LastOpenCheck().Kept();
  if (!kept.empty()) Log("verify: on opening: %s", kept.c_str());
  for (assets::Edition edition : assets::kFileEditions) {
    std::string error;
    // A negative number means that the edition could not be checked, and ends the run with 1
    // before the editions after it are looked at.
    const int64_t removed = backend->VerifyEdition(edition, error);
    if (removed < 0) {
      LogRawF("launcher: --verify: %s cannot be checked: %s\n", assets::EditionName(edition), error.c_str());
      return 1;
    }
    Log("verify: %s: %ld files no longer matched and were removed", assets::EditionName(edition),
        static_cast<long>(removed));
  }
  return LogEditionsAndLanguages("verify", *backend) ? 0 : 1;
}

// On this system the game plays in the launcher's process: the test only checks the data folder.
int RunGameAppTest(const StartupOptions& options) {
  const std::string& edition = options.gameAppTest;
  // A wrong word gives 2, the same code as a refused command line in ChooseStartMode.
  if (edition != "us" && edition != "eur") {
    LogRawF("launcher: %s wants us or eur: %s\n", "--game-app-test", edition.c_str());
    SDL_Quit();
    return 2;
  }
  std::string folder = options.dataFolder;
  if (folder.empty()) {
    if (char* pref = SDL_GetPrefPath("", kAppName)) {
      folder = pref;
      SDL_free(pref);
    }
  }
  // This text stands if SDL gives no per-user path, because Open, which would fill in its own
  // reason, is then not called.
  std::string error = "no per-user folder";
  std::unique_ptr<ui::ImporterBackend> backend;
  if (!folder.empty()) {
    backend = std::make_unique<ui::ImporterBackend>(folder);
    if (!backend->Open(error)) backend.reset();
  }
  if (backend)
    Log("game app test: the game plays in the launcher's process on this system (launcher/game_app)");
  else
    LogRawF("launcher: game app test: the data folder \"%s\" cannot be used: %s\n", folder.c_str(), error.c_str());
  SDL_Quit();
  return 1;
}

}  // namespace

// Tries the modes in a fixed order: import, verify, the game app test, a game folder, then the
// data folder. On false the message is logged, exitCode is 2 and mode is left alone; on true
// exitCode is left alone.
bool ChooseStartMode(const StartupOptions& options, StartMode& mode, int& exitCode) {
  auto refuse = [&](const char* message) {
    LogRawF("%s", message);
    exitCode = 2;
    return false;
  };
  if (!options.importPaths.empty()) {
    if (options.verify) return refuse("launcher: --import and --verify are separate runs\n");
    // Asks gameGiven and not the folder in config(), because KVL_GAME_DIR fills that folder too
    // and should not stop an import.
    if (options.gameGiven || !options.playEdition.empty())
      return refuse("launcher: --import fills the launcher's data folder and exits; it takes no --game or --play\n");
    mode = StartMode::Import;
    return true;
  }
  if (options.verify) {
    if (options.gameGiven || !options.playEdition.empty())
      return refuse("launcher: --verify checks the launcher's data folder and exits; it takes no --game or --play\n");
    mode = StartMode::Verify;
    return true;
  }
  // SDL reads this hint when video starts, so it is set before any window exists. Import and
  // verify have returned by now and do without it.
  if (!config().background) SDL_SetHint("SDL_MAC_BACKGROUND_APP", "0");
  if (!options.gameAppTest.empty()) {
    mode = StartMode::GameAppTest;
    return true;
  }
  // Here a folder from KVL_GAME_DIR counts like one from the command line, and is refused together
  // with --data or --play.
  if (!config().gameFolder.empty()) {
    if (!options.playEdition.empty() || !options.dataFolder.empty())
      return refuse(
          "launcher: --data and --play start from the launcher's data folder; --game names the game itself\n");
    mode = StartMode::GameFolder;
    return true;
  }
  mode = StartMode::DataFolder;
  return true;
}

int RunStartMode(StartMode mode, StartupOptions& options) {
  switch (mode) {
    case StartMode::Import:
      return RunImport(options);
    case StartMode::Verify:
      return RunVerify(options);
    case StartMode::GameAppTest:
      return RunGameAppTest(options);
    case StartMode::GameFolder:
      return PlayRoad(options);
    case StartMode::DataFolder: {
      // A negative result means "play": config() and the options are then ready for PlayRoad,
      // which shuts SDL down itself. Zero or more is the exit code, and SDL is shut down here.
      const int result = ChooseFromDataFolder(config(), options);
      if (result < 0) return PlayRoad(options);
      SDL_Quit();
      return result;
    }
  }
  // Reached only with a value that is none of the modes above.
  return 1;
}

}  // namespace kvl::launcher

int LauncherMain(int argc, char** argv) {
  using namespace kvl::launcher;
  kvl::EnsureScrubIdentity();
  // Installed before the settings and the command line are read, so a crash in those steps is
  // covered too.
  InstallCrashHandler();
  kvl::host_linux::DivideLikeTheMac();
  // The online replies reach the game once a pass of the main loop and whenever it yields; a sound
  // capture learns the pass its chunks are pulled in.
  kvl::host_hooks::gPassPump = [] {
    // The game's timer is read only under the fixed clock; otherwise the capture gets 0 as the
    // time.
    kvl::SoundCaptureAtPass(kvl::host_hooks::CurrentPass(),
                            kvl::FixedClock() ? KellsUtilities::UTimer::GetAbsolute() : 0);
    kvl::online::loom::Pump();
  };
  kvl::Config& settings = kvl::config();
  // Put into config() before ChooseStartMode tests the folder. An empty variable leaves the folder
  // empty, which counts as no game folder.
  if (const char* gameDir = getenv("KVL_GAME_DIR")) settings.gameFolder = gameDir;
  StartupOptions options;
  const int parsed = ParseCommandLine(argc, argv, options);
  // Anything but kGoOn is already the exit code of the run.
  if (parsed != kGoOn) return parsed;
  RegisterSamTables();
  StartMode mode = StartMode::DataFolder;
  int exitCode = 0;
  if (!ChooseStartMode(options, mode, exitCode)) return exitCode;
  return RunStartMode(mode, options);
}

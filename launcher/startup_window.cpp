/*
 * Runs the launcher window while the files the game reads first are preloaded, then keeps that
 * window as a progress display until the game's own window appears. OpenLauncherWindow plans the
 * preload from the last choice, and BeginStartup starts the clock once Play is pressed. StartGame
 * ends the preload, and StartupShown closes the window and saves the byte count as the next
 * start's expected total. The file-level variables carry the preloaded edition and the ini path
 * and key between these steps.
 */
#include "launcher/startup_window.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "base/config.h"
#include "base/log.h"
#include "launcher/log_file.h"
#include "launcher/program.h"
#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/window_script.h"
#include "platform/handoff.h"

namespace kvl::launcher {

namespace {

using assets::Edition;

constexpr std::array<const char*, 2> kBefore = {"data/sound.sam", "data/online.sam"};
constexpr std::array<const char*, 34> kLanguage = {
    "ResIdx.dat",          "UniToMB.dat",          "MBToUni.dat",      "KEYBOARD.str",       "ERRORMSG.str",
    "INGREDIENT.str",      "TAG_SYSTEM.str",       "UITEXT.str",       "UIHELPTEXT.str",     "THOUGHTS.str",
    "KIDSTATES.str",       "STAFFSTATES.str",      "HANDYMAN_NAMES.str", "MECHANIC_NAMES.str", "ENTERTAINER_NAMES.str",
    "GUARD_NAMES.str",     "RESEARCHER_NAMES.str", "FEMALE_NAMES.str", "STAFF_TYPES.str",    "LOANNAMES.str",
    "CHAT_COMMANDS.str",   "OBJECT_NAMES.str",     "ITEMTYPES.str",    "THEMENAMES.str",     "MENUBIG.wm4",
    "CASHBIG.wm4",         "SESHBIG.wm4",          "DATEBIG.wm4",      "GAME12.wm4",         "TITLEBIG.wm4",
    "GAME9.wm4",           "GAME10.wm4",           "CONSOLE6.wm4",     "POSTCARD.wm4"};
constexpr char kFonts[] = "data/fonts.wad";
constexpr std::array<const char*, 6> kAfter = {"data/ui.wad",           "data/esprites.wad",
                                               "data/Lobby.wad",        "data/global/advisor.wad",
                                               "data/global/speech/lips.wad", "data/high.sam"};

Edition gPreloadEdition = Edition::Eur;
bool gPreloadForEdition = false;
std::string gPrefPath;
std::string gKey;

bool UsEdition(Edition edition) { return edition == Edition::Us || edition == Edition::UsPc; }

}  // namespace

// The order of the pushes is the read order, so the font archive must stay between the language
// files and the last group. A US edition gets 2 + 34 + 6 = 42 paths, any other 43 because of that
// archive. Whether the files exist is not checked.
std::vector<std::string> FirstFiles(Edition edition, const std::string& gameFolder) {
  const std::string root = gameFolder + "/";
  std::vector<std::string> plan;
  for (const char* file : kBefore) plan.push_back(root + file);
  const std::string language = root + "data/Language/" + (UsEdition(edition) ? "American" : "English") + "/";
  for (const char* file : kLanguage) plan.push_back(language + file);
  if (!UsEdition(edition)) plan.push_back(root + kFonts);
  for (const char* file : kAfter) plan.push_back(root + file);
  return plan;
}

int OpenLauncherWindow(ui::ImporterBackend& backend, ui::LaunchChoice& choice, std::string& error,
                       const ui::WindowPlacement& placement) {
  if (gNoPreload) {
    Log("preload: off (--no-preload)");
  } else {
    PreloadPlan plan;
    const std::string last = backend.LastChoice();
    if (!last.empty() && backend.importer) {
      Edition edition = Edition::Eur;
      // An unknown name, Saffron or Lang falls back to Eur, so the guess can differ from what the
      // player picks; BeginStartup compares the two.
      if (!assets::EditionFromName(last, edition) || edition == Edition::Saffron || edition == Edition::Lang)
        edition = Edition::Eur;
      gPreloadEdition = edition;
      gPreloadForEdition = true;
      // For a locked edition the plan stays empty, yet StartPreload is still called with it.
      if (backend.Status(edition).unlocked)
        for (const std::string& file : FirstFiles(edition, backend.importer->GameFolder(edition)))
          plan.paths.emplace_back(file);
    }
    StartPreload(plan);
  }
  SetStartupPump(StartupPumpStep);
  const int result = ui::RunLauncherWindow(backend, choice, error, placement);
  if (result != 0) {
    CancelPreload();
    WaitPreload();
  } else {
    BeginStartup(backend, choice.edition);
  }
  return result;
}

void BeginStartup(ui::ImporterBackend& backend, Edition edition) {
  // Kept in the launcher.ini the total is read from: the launch folder's, which names the data folder
  // when that lies elsewhere.
  gPrefPath = backend.root;
  // Kept with the path because StartupShown runs later and receives only a byte count.
  gKey = std::string("startup_bytes_") + assets::EditionName(edition);
  const std::string text = backend.IniExtra(gKey);
  // Up to 19 digits always fit in 64 bits, as the largest value has 20. Empty, longer or mixed
  // text such as "12a" counts as 0, meaning no known total.
  bool digits = !text.empty() && text.size() <= 19;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  const uint64_t expected = digits ? strtoull(text.c_str(), nullptr, 10) : 0;
  // Files preloaded for another edition are no use to this start.
  if (gPreloadForEdition && gPreloadEdition != edition) CancelPreload();
  SetGameWindowShownHook(StartupShown);
  StartupBegin(expected);
  StartupStamp(expected > 0 ? "Play" : "Play (no total from an earlier start: the bar has no number)");
  OnStartupProgress();
}

void StartGame() {
  // Covers a start that did not pass through BeginStartup; a clock already running is left alone.
  if (!StartupBegun()) {
    StartupBegin(0);
    StartupStamp("start (counted from here, no total)");
  }
  FinishPreload();
  StartupStamp("preload finished");
}

// Returns as long as the window can be drawn. Once it is closed the process ends here through
// _exit, which skips exit handlers and static destructors, so the exit line has to be written
// first.
void StartupPumpStep(float progress) {
  if (ui::DrawStartingWindow(progress)) return;
  Log("launcher: the window was closed while the game was starting");
  gExitLogged.store(1);
  LogFileF("exit: code 0 (the window was closed while the game was starting)%s", LogRunTag().c_str());
  _exit(0);
}

void StartupShown(uint64_t bytesRead) {
  ui::CloseStartingWindow();
  StartupStamp("launcher window closed");
  // The path is empty when BeginStartup never ran, and then there is no file to keep the total in.
  if (gPrefPath.empty()) return;
  std::string error;
  if (ui::ImporterBackend::SaveIniExtra(gPrefPath, gKey, std::to_string(bytesRead), error))
    Log("startup: %s=%llu kept in launcher.ini for the next start", gKey.c_str(),
        static_cast<unsigned long long>(bytesRead));
  else
    Log("startup: could not keep %s in launcher.ini: %s", gKey.c_str(), error.c_str());
}

}  // namespace kvl::launcher

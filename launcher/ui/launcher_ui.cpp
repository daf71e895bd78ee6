/*
 * Turns SDL events, drops and import back-end state into the launcher's screens. HandleEvent
 * gathers input between frames; Frame then polls the back end, hands the input to the ui object,
 * and draws the current screen with overlay, drop layer, hint and notice on top. A drop or a
 * repeated check starts work in the back end, which Poll drains until it stops running;
 * FinishImport or FinishVerify then collects the outcome and picks the next screen. Edition
 * statuses and languages are cached between frames and asked for again once marked stale. The
 * choice made on the Play screen leaves through TakePlay.
 */
#include "launcher/ui/launcher_ui.h"

#include <algorithm>
#include <cmath>

#include "assets/translations/unofficial_language.h"
#include "base/log.h"
#include "launcher/ui/game_settings.h"
#include "launcher/updater.h"

namespace kvl::ui {
namespace {

constexpr Style kTitle{Face::FredokaBold, 30};
constexpr Style kHeading{Face::FredokaSemiBold, 20};
constexpr Style kButton{Face::FredokaSemiBold, 17};
constexpr float kMargin = 24;


// The tile height and both home rectangles start from this value, so moving the tiles down also
// moves the Play button and the drop field.
float TilesTop() { return 80; }

// Keeps 190 below the tiles for the Play button and the drop field, as far as the limits allow. A
// height of 480 gives 480 - 80 - 190 = 210; 600 would give 330 and is held to 250; 400 would give
// 130 and is raised to 170.
float TileHeight(float h) { return std::clamp(h - TilesTop() - 190, 170.0f, 250.0f); }

// Builds one row for the Checking list: text and detail are joined with a colon when both are
// there, and a lone detail stands without one. The second field is the short tag shown with the
// row.
LogEntry EntryOf(const ImportProgress& record) {
  using assets::ProgressKind;
  std::string text = record.text;
  if (!record.detail.empty()) text += text.empty() ? record.detail : ": " + record.detail;
  switch (record.kind) {
    case ProgressKind::Written: return {text, "added", colour::kLimeDeep};
    case ProgressKind::AlreadyInPlace: return {text, "in place", colour::kInkSoft};
    case ProgressKind::DifferentVersion: return {text, "other version", colour::kEmber};
    case ProgressKind::Problem: return {text, "problem", colour::kRed};
    case ProgressKind::Converted: return {text, "converted", colour::kLimeDeep};
    case ProgressKind::Done: return {text, "done", colour::kLimeDeep};
    // Kinds without a tag of their own. Reading records do not get this far, because AddLogRow
    // drops them first.
    default: return {text, "", colour::kInkSoft};
  }
}

}  // namespace

// There is no default case, so a compiler can warn when an edition is added without a title. The
// empty string after the switch only answers a value outside the enumeration.
const char* EditionTitle(assets::Edition edition) {
  switch (edition) {
    case assets::Edition::Us: return "US edition";
    case assets::Edition::Eur: return "European edition";
    case assets::Edition::UsPc: return "US PC edition";
    case assets::Edition::EurPc: return "European PC edition";
    case assets::Edition::Saffron: return "Bonus rides";
    case assets::Edition::Lang: return "Language packs";
  }
  return "";
}

const char* EditionGame(assets::Edition edition) {
  switch (edition) {
    // Short enough for the narrowest tile: the title above already says these are rides.
    case assets::Edition::Saffron: return "From the Saffron CD";
    // The US game went by another name than the European one.
    case assets::Edition::Us:
    case assets::Edition::UsPc: return "Velloria";
    default: return "Korvoland";
  }
}

// Shares the width evenly among the tiles in kTileEditions order, so index must be a position in
// that array.
Rect HomeTileRect(size_t index, float w, float h) {
  const float n = static_cast<float>(std::size(kTileEditions));
  // A ready edition's state reads whole down to the smallest window.
  const float gap = 10;
  // With five tiles in a width of 1000 this is (1000 - 48 - 40) / 5 = 182.4, and the tile at index
  // 1 starts at 24 + 192.4 = 216.4.
  const float tw = (w - 2 * kMargin - (n - 1) * gap) / n;
  return {kMargin + static_cast<float>(index) * (tw + gap), TilesTop(), tw, TileHeight(h)};
}

// Follows the tiles rather than the window's bottom edge: at a height of 600 the tiles end at 330
// and the button starts at 350. DrawHome also takes the drop field's top and right edge from this
// rectangle.
Rect HomePlayRect(float w, float h) {
  const float top = TilesTop() + TileHeight(h) + 20;
  return {w - kMargin - 170, top, 170, 56};
}

Rect PlayScreenGoRect(float w, float h) { return {w - kMargin - 170, h - kMargin - 56, 170, 56}; }
// Sits above the Play button of the same screen: 64 is its own height of 48 plus a gap of 16.
Rect ResultNameRect(float w, float h) { return {w - kMargin - 170, h - kMargin - 56 - 64, 170, 48}; }
// Ends 12 to the left of the naming button and shares its row, so the two have to be moved
// together.
Rect ResultLanguageRect(float w, float h) { return {w - kMargin - 170 - 12 - 300, h - kMargin - 56 - 64, 300, 48}; }

// The first matching branch sets the headline. The two ways of stopping early come before the
// counts, so an import that wrote some files and then stopped is not headed as a success.
// readyBefore has one bit for each edition that was ready before the import started.
void DescribeReport(const ImportReport& report, std::string& headline,
                    std::vector<std::string>& lines, uint32_t readyBefore) {
  if (report.stoppedByError) {
    headline = "The check stopped on a problem";
  } else if (report.cancelled) {
    headline = "The check was stopped";
  } else if (report.written > 0) {
    headline = "New game files added";
  } else if (report.alreadyInPlace > 0) {
    headline = "Everything was already in place";
  } else if (report.filesLookedAt == 0 && !report.errors.empty()) {
    // Nothing could be looked at: the reason is the news, not the empty result.
    headline = "Nothing was read: " + report.errors.front();
  } else {
    headline = "Nothing the game needs was found";
  }
  lines.clear();
  const std::string summary = report.Summary();
  lines.push_back(summary);
  // The summary already tells a disc's line when nothing else was written, and the translations'
  // lines always: such a line is not listed a second time.
  lines.insert(lines.end(), report.errors.begin(), report.errors.end());
  for (const auto* list : {&report.ps1Lines, &report.bkwLines, &report.addOnLines, &report.ps2Lines,
                           &report.translationLines}) {
    // An empty string is found in every string, so without the first test blank lines would be
    // dropped as already told.
    for (const std::string& line : *list)
      if (line.empty() || summary.find(line) == std::string::npos) lines.push_back(line);
  }
  for (const std::string& version : report.differentVersions) {
    lines.push_back("Another version: " + version);
  }
  // Announces only editions this import completed: one whose bit is already in readyBefore was
  // playable earlier and is passed over.
  for (assets::Edition edition : kTileEditions) {
    const EditionStatus& status = report.editions[assets::EditionIndex(edition)];
    if (status.unlocked && (readyBefore & assets::Bit(edition)) == 0) {
      lines.push_back(std::string(EditionTitle(edition)) + ": ready to play");
    }
  }
}

// Members are built in declaration order, so canvas has to stay declared before text, which is
// built on it.
LauncherUi::LauncherUi(SDL_Renderer* renderer, ImportBackend& importBackend)
    : canvas(renderer), text(canvas), backend(importBackend) {
  ui.canvas = &canvas;
  ui.text = &text;
  // Far outside any window, so nothing counts as hovered until the first mouse event brings a real
  // position.
  input.x = input.y = -1000000;
  startupNotice_ = backend.StartupNotice();
  notice_ = startupNotice_;
}

LauncherUi::~LauncherUi() = default;

// True while the picture can change without a new input event, for example when progress arrives
// from the back end.
bool LauncherUi::Animating() const {
  return ui.animating || importing_ || dragging_ || backend.Running() || screen == kStarting;
}

// Several events can arrive before one frame, so wheel steps, typed text and backspaces add up,
// and presses and releases are flags that stay set until Frame clears them. A click that goes down
// and up between two frames therefore still shows both.
void LauncherUi::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_EVENT_MOUSE_MOTION:
      input.x = e.motion.x;
      input.y = e.motion.y;
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      input.x = e.button.x;
      input.y = e.button.y;
      input.down = true;
      input.pressed = true;
      break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      input.x = e.button.x;
      input.y = e.button.y;
      input.down = false;
      input.released = true;
      break;
    case SDL_EVENT_MOUSE_WHEEL:
      // SDL reports a flipped wheel with the opposite sign; negating it gives one direction for
      // both settings.
      input.wheel += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      break;
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
      input.x = input.y = -1000000;
      break;
    case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
    case SDL_EVENT_DISPLAY_CURRENT_MODE_CHANGED:
      // Only marks the refresh rate as out of date. Poll reads it again once the Settings panel is
      // open.
      readDisplay = true;
      break;
    case SDL_EVENT_TEXT_INPUT:
      if (TextFocus() && e.text.text != nullptr) TakeTyped(e.text.text);
      break;
    case SDL_EVENT_KEY_DOWN:
      // While a text field has the focus, keys belong to it: Escape ends the typing here and does
      // not also close the panel around it.
      if (TextFocus()) {
        if (e.key.key == SDLK_BACKSPACE) {
          ++input.backspaces;
        } else if (e.key.key == SDLK_RETURN || e.key.key == SDLK_KP_ENTER ||
                   e.key.key == SDLK_ESCAPE) {
          input.enter = true;
        } else if (e.key.key == SDLK_V && (e.key.mod & (SDL_KMOD_CTRL | SDL_KMOD_GUI)) != 0) {
          // SDL hands over a copy of the clipboard that the caller must release with SDL_free.
          if (char* clip = SDL_GetClipboardText()) {
            TakeTyped(clip);
            SDL_free(clip);
          }
        }
      } else if (e.key.key == SDLK_ESCAPE) {
        // Escape takes one step back at a time: first the open panel, then the screen. The
        // Checking and Starting screens do not react to it.
        if (overlay_ != Overlay::None) {
          overlay_ = Overlay::None;
        } else if (screen == kPlay || screen == kResult) {
          screen = kHome;
        }
      }
      break;
    case SDL_EVENT_DROP_BEGIN:
      dragging_ = true;
      dropped_.clear();
      droppedText_ = false;
      break;
    case SDL_EVENT_DROP_FILE:
      // SDL sends one event per dropped file. They are collected until the drop completes, so a
      // drop of many files becomes one import. The string is copied, as the event's data does not
      // belong to this class.
      if (e.drop.data != nullptr) dropped_.emplace_back(e.drop.data);
      break;
    case SDL_EVENT_DROP_TEXT:
      // A web address or a selection dragged from another program: nothing to read from.
      droppedText_ = true;
      break;
    case SDL_EVENT_DROP_COMPLETE:
      dragging_ = false;
      // Files take precedence when a drop brings both files and text. A drop during the Starting
      // screen is discarded without a notice.
      if (!dropped_.empty() && screen != kStarting) {
        StartImport(dropped_);
      } else if (droppedText_ && screen != kStarting) {
        Say(kDroppedTextNotice);
      }
      dropped_.clear();
      droppedText_ = false;
      break;
    default:
      break;
  }
}

void LauncherUi::Say(const std::string& message) { notice_ = message; }

// The text fields keep only plain ASCII bytes, so text holding anything else would go in with those
// letters or line breaks left out: a pasted folder or server name would name another one without a
// word. Such text is not taken, and the notice says why; only the line end a copied line brings along
// is let go.
void LauncherUi::TakeTyped(std::string_view typed) {
  while (!typed.empty() && (typed.back() == '\n' || typed.back() == '\r')) typed.remove_suffix(1);
  // Space to tilde is accepted. "abc\r\n" has already lost its line end and goes in as "abc",
  // while "a\nb" is refused as a whole. The cast gives bytes of 0x80 and above the same value
  // whether char is signed or not.
  const bool plain = std::all_of(typed.begin(), typed.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b <= 0x7E;
  });
  if (!plain) {
    Say(kPlainTextOnlyNotice);
    return;
  }
  input.text += typed;
}

// Empties both caches on the next read instead of at the moment of change, so many changes between
// two reads cost one new query. References from StatusOf and KnownLanguages do not survive this,
// so do not keep one past a change.
void LauncherUi::ForgetIfStale() const {
  if (!statusStale_) return;
  statuses_.clear();
  languages_.reset();
  statusStale_ = false;
}

const std::vector<LanguageStatus>& LauncherUi::KnownLanguages() const {
  ForgetIfStale();
  if (!languages_) languages_ = backend.Languages();
  return *languages_;
}

// The home screen calls this for each tile on every frame; the cache keeps that from becoming a
// back-end query each time.
const EditionStatus& LauncherUi::StatusOf(assets::Edition edition) const {
  ForgetIfStale();
  auto found = statuses_.find(edition);
  if (found == statuses_.end()) found = statuses_.emplace(edition, backend.Status(edition)).first;
  return found->second;
}

// Refuses while earlier work runs, and leaves that work's list and progress untouched. Otherwise
// it resets the state of the Checking screen, then starts the back end and shows either that
// screen or the reason for the failure.
void LauncherUi::StartImport(const std::vector<std::string>& paths) {
  if (importing_ || backend.Running()) {
    Say("A check is running: drop again when it has finished");
    return;
  }
  std::string error;
  log_.clear();
  logLeftOut_ = 0;
  // A negative value means the share is not known yet. Poll sets the same value while the total is
  // zero.
  progress_ = -1;
  overlay_ = Overlay::None;
  // Must be taken before the back end starts, because the import can complete an edition while it
  // runs and DescribeReport could then no longer tell what is new.
  readyBefore_ = 0;
  for (assets::Edition edition : kTileEditions) {
    if (StatusOf(edition).unlocked) readyBefore_ |= assets::Bit(edition);
  }
  // Kept for FinishImport, which suggests a translation's language from these names.
  lastDrop_ = paths;
  if (!backend.Start(paths, error)) {
    resultHeadline = "The check could not start";
    // While another process holds the folder, the back end is closed: say why, not only that.
    resultLines = {backend.FolderBusy() ? std::string(kFolderBusyDropLine) : error};
    // importing_ is still false here, so Poll does not try to finish an import that never began.
    screen = kResult;
    return;
  }
  importing_ = true;
  cancelling_ = false;
  screen = kChecking;
}

void LauncherUi::FinishImport() {
  const ImportReport report = backend.Wait();
  importing_ = false;
  // Has to come before KnownLanguages is asked below: the cached list may date from before this
  // import and lack the translation that is to be named.
  StatusChanged();
  DescribeReport(report, resultHeadline, resultLines, readyBefore_);
  for (const std::string& line : report.iconsNotTaken) Log("import: icon not taken from %s", line.c_str());
  // A translation whose language the import could not tell is offered for naming here, with the
  // language the dropped files' names suggest already chosen.
  toName_.clear();
  nameListOpen_ = false;
  for (const std::string& line : report.translationLines) {
    for (const char* unknown : {"English", "American"}) {
      // rfind from position 0 is a test for a prefix. A line starting with "English (unofficial
      // translation)" gives "Unofficial-English". Only the first match is kept, so one translation
      // is offered for naming per import.
      if (toName_.empty() && line.rfind(std::string(unknown) + " (unofficial translation)", 0) == 0)
        toName_ = std::string("Unofficial-") + unknown;
    }
  }
  if (!toName_.empty()) {
    bool kept = false;
    // Offers the naming only if an unofficial language of that name is really present now; a line
    // in the report alone is not enough.
    for (const LanguageStatus& language : KnownLanguages()) kept = kept || (language.unofficial && language.name == toName_);
    if (!kept) toName_.clear();
  }
  nameChoice_ = toName_.empty() ? -1 : assets::SuggestedTranslationLanguage(lastDrop_);
  screen = kResult;
}

// "Check again" of the Settings panel: on the import thread, shown on the Checking screen, and
// answered in a notice over the Settings panel once it ends.
void LauncherUi::StartVerify(assets::Edition edition) {
  std::string error;
  // When importing_ already stops the test, the back end is not asked and error stays empty. The
  // message below then falls back to "a check is running".
  if (importing_ || !backend.StartVerify(edition, error)) {
    Say("Cannot check the files of the " + std::string(EditionTitle(edition)) + ": " +
        (error.empty() ? "a check is running" : error));
    return;
  }
  log_.clear();
  logLeftOut_ = 0;
  progress_ = -1;
  importing_ = true;
  // Sends Poll to FinishVerify instead of FinishImport and changes the wording on the Checking
  // screen. FinishVerify clears it again, so a later import is not taken for a check.
  verifying_ = true;
  verifyEdition_ = edition;
  cancelling_ = false;
  overlay_ = Overlay::None;
  screen = kChecking;
}

void LauncherUi::FinishVerify() {
  // The work has to be over before LastVerify is read. The report it returns is not needed here.
  backend.Wait();
  const VerifyResult result = backend.LastVerify();
  importing_ = verifying_ = false;
  StatusChanged();
  screen = kHome;
  overlay_ = Overlay::Settings;
  const std::string name = EditionTitle(verifyEdition_);
  const std::string removed =
      result.removed == 1 ? "1 changed file was removed" : std::to_string(result.removed) + " changed files were removed";
  // A negative count stands for a check that failed, with the reason in error. The stopped case
  // comes before the zero case, since a check that ended early cannot claim that every file is as
  // it was.
  if (result.removed < 0) {
    Say("Cannot check the files of the " + name + ": " + result.error);
  } else if (result.stopped) {
    Say(name + ": the check was stopped before the end; " +
        (result.removed == 0 ? std::string("no file was removed") : removed) +
        ". Check again to check them all");
  } else if (result.removed == 0) {
    Say(name + ": every file is as it was");
  } else {
    Say(name + ": " + removed + "; drop the disc again to put them back");
  }
}

// The Checking screen's list holds the newest rows only: a drop of a hundred thousand files would
// otherwise keep a row each for as long as the window stays open. The report on the Result screen
// counts them all.
void LauncherUi::AddLogRow(const ImportProgress& record) {
  if (record.kind == assets::ProgressKind::Reading) return;  // Latest carries the position
  log_.push_back(EntryOf(record));
  // Lets the list grow a quarter past its size before cutting, because erasing from the front
  // moves all the remaining rows.
  if (log_.size() < kLogRowsShown + kLogRowsShown / 4) return;  // trimmed in steps, not row by row
  const bool noted = logLeftOut_ > 0;  // the first row already says how many went
  const size_t drop = log_.size() - (kLogRowsShown - 1);
  // The note row is erased along with the others but is not a line of the import, so it is not
  // counted. If kLogRowsShown were 400, the cut at 500 rows would drop 101 and leave 399 plus the
  // note; the next cut would drop 101 again and raise the count by 100, to 201.
  logLeftOut_ += drop - (noted ? 1 : 0);
  log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(drop));
  log_.insert(log_.begin(), LogEntry{std::to_string(logLeftOut_) + " earlier lines not shown", "", colour::kInkSoft});
}

// Runs at the start of each frame and is where results of the back end reach the screens.
// Finishing happens here too, so a frame never draws the Checking screen for work it has already
// seen end.
void LauncherUi::Poll() {
  // Another process holds the data folder: say so while it does, and open it once it is free.
  if (backend.FolderBusy()) {
    const uint64_t now = SDL_GetTicks();
    const bool retry = now >= retryAt_;
    // Poll runs every frame, so attempts to open the folder are spaced kRetryMs apart.
    if (retry) retryAt_ = now + kRetryMs;
    if (retry && backend.RetryOpen()) {
      StatusChanged();
      startupNotice_ = backend.StartupNotice();
      notice_ = startupNotice_.empty() ? std::string(kFolderFreeNotice) : startupNotice_;
    } else {
      // Written again on every frame while the folder is busy, so a click that dismisses the
      // notice hides it only until the next frame.
      notice_ = kFolderBusyNotice;
    }
  }
  if (importing_) {
    // Files go in (or, in a check, out) as the records come: the tiles follow them.
    const std::vector<ImportProgress> records = backend.Drain();
    if (!records.empty()) StatusChanged();
    for (const ImportProgress& record : records) AddLogRow(record);
    const ImportProgress latest = backend.Latest();
    // The division is done in double because float cannot hold large byte counts exactly:
    // 3000000000 of 4000000000 gives 0.75. The test also avoids dividing by a total of zero.
    progress_ = latest.bytesTotal > 0
                    ? static_cast<float>(static_cast<double>(latest.bytesDone) /
                                         static_cast<double>(latest.bytesTotal))
                    : -1;
    if (!backend.Running()) {
      // Records can be queued between the first Drain and the end of the work. This second pass,
      // made once nothing runs any more, picks them up before the finishing step.
      for (const ImportProgress& record : backend.Drain()) AddLogRow(record);
      if (verifying_) {
        FinishVerify();
      } else {
        FinishImport();
      }
    }
  }
  PollUpdater();
  // The request stays set until the Settings panel is open and a window is known, so a display
  // change on another screen is not lost.
  if (readDisplay && window != nullptr && overlay_ == Overlay::Settings) {
    readDisplay = false;
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window));
    refreshRate_ = mode != nullptr ? mode->refresh_rate : 0;
  }
}

// Saffron is left out because its rides are an option of another edition's launch, not a game to
// start. playEdition_ is an index into this list, so its order matters.
std::vector<assets::Edition> LauncherUi::PlayableEditions() const {
  std::vector<assets::Edition> editions;
  for (assets::Edition edition : kTileEditions) {
    if (edition != assets::Edition::Saffron && StatusOf(edition).unlocked) {
      editions.push_back(edition);
    }
  }
  return editions;
}

// Prepares the Play screen from the stored settings. An edition that is not playable gives way to
// the first one that is, and with none at all the screen does not change.
void LauncherUi::OpenPlay(assets::Edition edition) {
  const std::vector<assets::Edition> editions = PlayableEditions();
  if (editions.empty()) return;
  auto it = std::find(editions.begin(), editions.end(), edition);
  playEdition_ = it != editions.end() ? static_cast<int>(it - editions.begin()) : 0;
  choice_ = LaunchChoice{};
  choice_.edition = editions[static_cast<size_t>(playEdition_)];
  // Both US editions share one set of settings keys and the two European ones share the other, so
  // the language and Saffron choices carry over within a pair.
  const bool us = choice_.edition == assets::Edition::Us || choice_.edition == assets::Edition::UsPc;
  choice_.skipIntro = SwitchOn("skip_intro", backend.Setting("skip_intro"));
  choice_.backToLauncher = SwitchOn("back_to_launcher", backend.Setting("back_to_launcher"));
  const char* saffronKey = us ? "saffron_us" : "saffron_eur";
  // The stored switch counts only while the rides are complete; otherwise the choice is off,
  // though the setting itself is left alone.
  choice_.saffronRides = StatusOf(assets::Edition::Saffron).unlocked &&
                         SwitchOn(saffronKey, backend.Setting(saffronKey));
  const char* key = us ? "language_us" : "language_eur";
  languageIndex_ = static_cast<int>(LanguageChoiceIndex(
      LanguageChoices(choice_.edition, KnownLanguages()), backend.Setting(key)));
  screen = kPlay;
}

// Hands over each request once: the flag is cleared on the first call, and choice is left
// untouched when the answer is false.
bool LauncherUi::TakePlay(LaunchChoice& choice) {
  if (!playTaken_) return false;
  playTaken_ = false;
  choice = choice_;
  return true;
}

bool LauncherUi::TakeQuit() { return updater_ != nullptr && updater_->TakeQuit(); }

// Keeps a bare pointer without taking ownership, so the updater must stay valid for as long as it
// is set here. Null is allowed in TakeQuit.
void LauncherUi::SetUpdater(Updater* updater) { updater_ = updater; }

// Gives a fixed list and drops any reader set earlier, so a later read cannot replace these rows.
void LauncherUi::SetMods(const std::vector<ModRow>& rows) {
  mods_ = rows;
  modsReader_ = nullptr;
  modsRead_ = true;
}

// Only stores the reader; clearing modsRead_ marks the rows as still to be fetched.
void LauncherUi::SetModsReader(std::function<std::vector<ModRow>()> reader) {
  modsReader_ = std::move(reader);
  modsRead_ = false;
}

void LauncherUi::SetGameSettings(const GameSettingsSource& source) { gameSettings_ = source; }

void LauncherUi::Frame(float dt, float w, float h, float density) {
  Poll();
  canvas.Begin(density);
  // The ui object takes the input before the one-time parts are cleared below. Clearing first
  // would lose clicks and typing; not clearing would repeat them on the next frame. Position and
  // button state stay, as they hold until the next event.
  ui.Begin(dt, input);
  input.wheel = 0;
  input.pressed = input.released = false;
  input.text.clear();
  input.backspaces = 0;
  input.enter = false;
  hint_.clear();
  // A press anywhere but in the bottom 120 dismisses the notice. Poll ran earlier in this frame,
  // so a notice it has just set can be dismissed by the same press.
  if (ui.pressed && !notice_.empty() && !ui.Hovered({0, h - 120, w, 120})) notice_.clear();

  DrawBackground(w, h);
  // With a panel open, the screen beneath is still drawn but takes no input. It is switched on
  // again before the panel itself is drawn.
  ui.enabled = overlay_ == Overlay::None;
  switch (screen) {
    case kChecking: DrawChecking(w, h); break;
    case kResult: DrawResult(w, h); break;
    case kPlay: DrawPlay(w, h); break;
    default: DrawHome(w, h); break;
  }
  ui.enabled = true;
  DrawOverlay(w, h);
  DrawDropOverlay(w, h);
  if (!hint_.empty()) {
    // The hint is set while the screens are drawn, so it comes after them. Its width is at most w
    // - 48, which keeps the upper limit of the clamp at 40 or more and so above the lower limit of
    // 8, as std::clamp requires.
    const float tw = std::min(w - 2 * kMargin, text.Width(style::kSmall, hint_) + 24);
    const Rect r{std::clamp(ui.pointerX + 12, 8.0f, w - tw - 8),
                 std::min(ui.pointerY + 20, h - 40), tw, 30};
    canvas.Outlined(r, 8, 2, colour::kWhite, colour::kInk);
    text.Draw(style::kSmall, r.x + 12, r.y + 6, text.Fit(style::kSmall, hint_, tw - 24, false),
              colour::kInk);
  }
  if (!notice_.empty()) ui.Notice({0, 0, w, h}, notice_, colour::kYellowSoft);
  ui.End();
}

void LauncherUi::DrawBackground(float w, float h) {
  canvas.Clear(colour::kCream);
  canvas.VerticalGradient({0, 0, w, h}, {132, 206, 250, 255}, {214, 240, 255, 255});
}

// Relies on the state area of the tile drawn last, so it must be called right after that tile and
// before the next one. Under an open panel no hint is set.
void LauncherUi::StateLine(const std::string& hint) {
  if (ui.enabled && ui.Hovered(ui.tileState)) hint_ = hint;
}

bool LauncherUi::DrawReady(const std::string& id, Rect tile, std::string_view label) {
  // Places the button 8 below the tile's text, but only within a narrow band. For a tile from 80
  // to 330 the top lies between 276 and 282, so the button of 38 ends at least 10 above the tile's
  // edge.
  const float top = std::max(ui.tileTextBottom + 8, tile.y + tile.h - 54);
  const Rect r{tile.x + 14, std::min(top, tile.y + tile.h - 48), tile.w - 28, 38};
  return ui.Button(id, r, label, ButtonKind::Primary, true, kButton);
}

void LauncherUi::DrawHome(float w, float h) {
  text.Draw(kTitle, kMargin, 20, "VLA/KVL Launcher", colour::kInk);
  float bx = w - kMargin;
  // Listed from right to left: each button is placed to the left of the one before, so Licences
  // ends up at the right margin.
  const std::pair<const char*, Overlay> kTop[] = {
      {"Licences", Overlay::Licences}, {"Settings", Overlay::Settings}, {"Mods", Overlay::Mods}};
  for (const auto& [label, which] : kTop) {
    const float bw = ui.ButtonWidth(label, 0);
    bx -= bw;
    if (ui.Button(std::string("top/") + label, {bx, 22, bw, 38}, label, ButtonKind::Secondary,
                  true, kButton)) {
      overlay_ = which;
      if (which == Overlay::Settings) readDisplay = true;
    }
    bx -= 10;
  }

  for (size_t i = 0; i < std::size(kTileEditions); ++i) {
    const assets::Edition edition = kTileEditions[i];
    const EditionStatus& status = StatusOf(edition);
    TileView view;
    view.title = EditionTitle(edition);
    view.game = EditionGame(edition);
    std::string missing;
    // Adds up what each source still lacks, in the form "Still missing: 12 from one disc, 3 from
    // another". Sources with nothing missing are skipped.
    for (int source = 0; source < 3; ++source) {
      const uint64_t count = status.missing_by_source[static_cast<size_t>(source)];
      if (count == 0) continue;
      missing += missing.empty() ? "Still missing: " : ", ";
      missing += std::to_string(count) + " from " + DiscName(edition, source);
    }
    if (status.unlocked) {
      view.state = "Ready to play";
      view.colour = colour::kLime;
      view.badge = Badge::Done;
    } else if (status.present > 0) {
      // Counts the required files only, while the hint further down gives the numbers for all
      // files of the edition; the two can differ.
      const RequiredFiles required = RequiredOf(status);
      view.state = std::to_string(required.present) + " of " + std::to_string(required.total) + " files";
      view.detail = missing;
      view.colour = colour::kOrange;
      view.badge = Badge::Warning;
    } else {
      view.state = "Not added yet";
      view.detail = "Drop its disc below";
      view.colour = colour::kGrey;
    }
    // During an import or a check every tile shows the working badge in place of its own, with an
    // unknown share drawn as zero.
    if (importing_) {
      view.badge = Badge::Working;
      view.progress = progress_ < 0 ? 0 : progress_;
    }
    const bool ready = status.unlocked && edition != assets::Edition::Saffron;
    // Keeps the tile's text clear of the button that DrawReady puts at the bottom.
    view.bottomSpace = ready ? 48 : 0;
    const Rect tile = HomeTileRect(i, w, h);
    const std::string id = std::string("tile/") + assets::EditionName(edition);
    ui.Tile(id, tile, view);
    std::string hint = std::to_string(status.present) + " of " + std::to_string(status.files) +
                       " files in place";
    if (!status.gaps.empty()) {
      hint += "; first missing: ";
      hint += status.gaps.front().path;
    }
    StateLine(hint);
    // OpenPlay only switches the screen. The rest of the home screen is still drawn in this frame,
    // and the Play screen follows in the next.
    if (ready && DrawReady(id + "/play", tile, "Play")) OpenPlay(edition);
  }

  const Rect play = HomePlayRect(w, h);
  const bool any = !PlayableEditions().empty();
  if (ui.Button("home/play", play, "Play", ButtonKind::Primary, any, kPlayButtonStyle)) {
    assets::Edition last = assets::Edition::Us;
    const std::string word = backend.LastChoice();
    // A missing or unknown remembered edition becomes Us. If that one is not playable either,
    // OpenPlay moves on to the first that is.
    if (!assets::EditionFromName(word, last)) last = assets::Edition::Us;
    OpenPlay(last);
  }
  if (!any) {
    text.DrawWrapped(style::kSmall, play.x, play.y + play.h + 8, play.w,
                     "Play opens once an edition is complete", colour::kInkSoft, 0);
  }

  const float top = play.y;
  const float bottom = UpdateBannerShown() ? UpdateBannerRect(w, h).y - 12 : h - kMargin;
  // The width puts the right edge at play.x - 18, leaving a gap before the Play button. The height
  // never falls below 90, even when the update banner leaves less room.
  const Rect drop{kMargin, top, play.x - 2 * kMargin + 6, std::max(90.0f, bottom - top)};
  ui.DropField(drop, drop.y + 18, drop.h >= 150);
  // In a field of less than 150 the heading moves up from 78 to 20 below the top edge, so both
  // lines of text still fit.
  const float textTop = drop.h >= 150 ? drop.y + 78 : drop.y + 20;
  text.DrawCentred(kHeading, {drop.x, textTop, drop.w, 28}, "Drop your game here", colour::kInk);
  text.DrawCentred(style::kSmall, {drop.x, textTop + 28, drop.w, 20},
                   text.Fit(style::kSmall,
                            "Discs, disc images, installers, archives or folders: only the "
                            "game's files are copied",
                            drop.w - 40, false),
                   colour::kInkSoft);
  DrawUpdateBanner(w, h);
}

// Over every screen while files are dragged over the window: whether the drop will be taken, and
// when not, why.
void LauncherUi::DrawDropOverlay(float w, float h) {
  // Called on every frame, with dragging_ telling whether files are over the window. The busy
  // folder is tested first because nothing can start then, whatever else is going on.
  if (backend.FolderBusy()) {
    ui.DropOverlay("drop", {0, 0, w, h}, dragging_, "The data folder is busy",
                   "Another launcher is importing or checking files in it", "Drop again when it is done", false);
    return;
  }
  if (importing_ || backend.Running()) {
    ui.DropOverlay("drop", {0, 0, w, h}, dragging_, "A check is running",
                   verifying_ ? "The launcher is checking an edition's files"
                              : "The launcher is still reading what you dropped before",
                   "Drop again when it has finished", false);
    return;
  }
  ui.DropOverlay("drop", {0, 0, w, h}, dragging_, "Drop to check",
                 "The launcher reads what you drop and keeps the game's files",
                 "Nothing on your discs is changed", true);
}

void LauncherUi::DrawChecking(float w, float h) {
  const std::string title =
      verifying_ ? "Checking the " + std::string(EditionTitle(verifyEdition_)) + " again"
                 : std::string("Checking your files");
  text.Draw(kTitle, kMargin, 20, text.Fit(kTitle, title, w - 2 * kMargin, false), colour::kInk);
  const ImportProgress latest = backend.Latest();
  std::string line = latest.text;
  // With a count the line reads like "12 of 340: name", and without a text just "12 of 340".
  if (latest.count > 0) {
    line = std::to_string(latest.index) + " of " + std::to_string(latest.count) +
           (line.empty() ? "" : ": " + line);
  }
  text.Draw(style::kBodyBold, kMargin, 64,
            text.Fit(style::kBodyBold,
                     !line.empty() ? line
                     : verifying_  ? "Looking for the edition's files"
                                   : "Looking at what you dropped",
                     w - 2 * kMargin, true),
            colour::kInkSoft);
  ui.ProgressBar({kMargin, 96, w - 2 * kMargin, 22}, progress_);
  const float bottom = h - kMargin - 48;
  ui.LogList("check/log", {kMargin, 134, w - 2 * kMargin, bottom - 134 - 14}, log_);
  const Rect cancel{w - kMargin - 150, bottom, 150, 48};
  if (ui.Button("check/cancel", cancel, cancelling_ ? "Stopping" : "Cancel", ButtonKind::Danger,
                !cancelling_, kButton)) {
    // Only asks the back end to stop. The screen stays, with the button disabled, until Poll sees
    // that the work has ended.
    backend.Cancel();
    cancelling_ = true;
  }
}

void LauncherUi::DrawResult(float w, float h) {
  text.Draw(kTitle, kMargin, 20, text.Fit(kTitle, resultHeadline, w - 2 * kMargin, false),
            colour::kInk);
  const float bottom = h - kMargin - 56;
  // When a translation waits for its name, the list ends higher up to leave room for the naming
  // row.
  const float linesEnd = toName_.empty() ? bottom - 16 : ResultNameRect(w, h).y - 16;
  const Rect list{kMargin, 76, w - 2 * kMargin, linesEnd - 76};
  // A line wider than the list goes on over the rows below it: cut in its middle, it would lose part
  // of a path or of a reason, and this screen is the one that tells what became of the drop. The
  // width is what the list leaves a row's text beside its scroll bar.
  std::vector<LogEntry> entries;
  for (const std::string& line : resultLines) {
    for (std::string& row : text.Wrap(style::kSmall, line, list.w - 54))
      entries.push_back({std::move(row), "", colour::kInkSoft});
  }
  ui.LogList("result/lines", list, entries);
  if (ui.Button("result/back", {kMargin, bottom, 200, 56}, "Back to the start",
                ButtonKind::Plain, true, kButton)) {
    screen = kHome;
  }
  const bool any = !PlayableEditions().empty();
  if (ui.Button("result/play", PlayScreenGoRect(w, h), "Play", ButtonKind::Primary, any,
                kPlayButtonStyle)) {
    assets::Edition last = assets::Edition::Us;
    if (!assets::EditionFromName(backend.LastChoice(), last)) last = assets::Edition::Us;
    OpenPlay(last);
  }
  // Drawn last so that its open language list lies over the report and the buttons.
  if (!toName_.empty()) DrawNaming(w, h);
}

void LauncherUi::DrawNaming(float w, float h) {
  const std::vector<assets::TranslationLanguage>& languages = assets::TranslationLanguages();
  std::vector<std::string> items;
  // Items are built in the order of the languages, so nameChoice_ is a valid index into both
  // lists. A language without a native spelling is shown by its plain name.
  for (const assets::TranslationLanguage& language : languages)
    items.push_back(language.native[0] != 0 ? std::string(language.name) + " (" + language.native + ")"
                                            : std::string(language.name));
  const Rect chooser = ResultLanguageRect(w, h), name = ResultNameRect(w, h);
  // nameChoice_ is -1 while nothing is chosen. The button below works only when this test holds,
  // which keeps the lookup in languages within range.
  const bool chosen = nameChoice_ >= 0 && nameChoice_ < static_cast<int>(items.size());
  text.Draw(kButton, kMargin, chooser.y + chooser.h / 2 - text.LineHeight(kButton) / 2,
            text.Fit(kButton, "Its language is not known: name it", chooser.x - kMargin - 12, false),
            colour::kInk);
  if (ui.Dropdown("result/language", chooser, chosen ? items[nameChoice_] : "Choose its language", nameListOpen_,
                  true))
    nameListOpen_ = !nameListOpen_;
  if (ui.Button("result/name", name, "Name it", ButtonKind::Primary, chosen && !nameListOpen_, kButton)) {
    const std::string language = languages[nameChoice_].name;
    std::string renamed, error;
    const bool named = backend.NameLanguage(toName_, language, renamed, error);
    StatusChanged();  // a naming that failed half-way may still have moved files
    if (named) {
      resultLines.push_back("The translation is named " + language + " now; it is played as " + language +
                            " (unofficial translation)");
      // Ends the offer, as DrawResult draws this row only while toName_ is set. After a failure
      // the name stays, so another attempt can be made.
      toName_.clear();
    } else {
      resultLines.push_back("The translation could not be named " + language + ": " + error);
    }
  }
  // Comes after the other controls of the row so that the open list covers them; the naming button
  // is disabled meanwhile.
  if (nameListOpen_) {
    bool close = false;
    ui.DropList("result/language/list", chooser, {kMargin, 76, w - 2 * kMargin, h - 76 - kMargin}, items,
                nameChoice_, close, nullptr);
    if (close) nameListOpen_ = false;
  }
}

}  // namespace kvl::ui

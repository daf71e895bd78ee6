// The launcher's screens: Home with the edition tiles and the drop field, Checking, Result, Play and
// Starting, with the Mods, Settings and Licences panels over them. Everything is drawn again every
// frame; what lasts is kept here and in the widget set's tables.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launcher/ui/draw.h"
#include "launcher/ui/import_backend.h"
#include "launcher/ui/launch_choice.h"
#include "launcher/ui/text.h"
#include "launcher/ui/widgets.h"

namespace kvl::ui {

class Updater;

enum Screen : int32_t { kHome = 0, kChecking = 1, kResult = 2, kPlay = 3, kStarting = 4 };

// The editions shown as tiles on Home, in order.
inline constexpr assets::Edition kTileEditions[] = {assets::Edition::Us, assets::Edition::Eur,
                                                    assets::Edition::UsPc, assets::Edition::EurPc,
                                                    assets::Edition::Saffron};

// The label of the screens' large Play buttons; every other button of the screens is labelled in
// FredokaSemiBold 17.
inline constexpr Style kPlayButtonStyle{Face::FredokaBold, 24};

// Fixed places of the screens, for a window of w × h points.
Rect HomeTileRect(size_t index, float w, float h);
Rect HomePlayRect(float w, float h);
Rect PlayScreenGoRect(float w, float h);
// The Result screen's row for naming a translation of unknown language: the language chooser and
// its "Name it" button.
Rect ResultLanguageRect(float w, float h);
Rect ResultNameRect(float w, float h);
// The update banner along the foot of Home, while the updater has something to show.
inline constexpr float kUpdateBannerHeight = 64;
Rect UpdateBannerRect(float w, float h);

// The Result screen's headline and lines for a finished import. Only editions that were not ready
// before it (their bits in `readyBefore`) are named as ready to play.
void DescribeReport(const ImportReport& report, std::string& headline,
                    std::vector<std::string>& lines, uint32_t readyBefore = 0);

// The name an edition goes by on the screens.
const char* EditionTitle(assets::Edition edition);
// The game an edition's tile names under its title.
const char* EditionGame(assets::Edition edition);

// Shown while another process holds the data folder, and once it is free.
inline constexpr char kFolderBusyNotice[] =
    "Another launcher is importing or checking files in this data folder. This window goes on as soon as it is "
    "done.";
inline constexpr char kFolderFreeNotice[] = "The data folder is free again.";
// The Result screen's line for a drop made while another process holds the data folder.
inline constexpr char kFolderBusyDropLine[] =
    "Another launcher is importing or checking files in this data folder: drop again when it is done";
// Shown when text, such as a web address, is dropped on the window instead of files or folders.
inline constexpr char kDroppedTextNotice[] =
    "That was a text or a web address, not a file or folder: save the file first, then drop it here";
// Shown when text typed or pasted into a text field holds letters outside plain ASCII or a line break.
inline constexpr char kPlainTextOnlyNotice[] =
    "This field takes plain ASCII text on one line only: what was typed or pasted was not taken";

class LauncherUi {
 public:
  LauncherUi(SDL_Renderer* renderer, ImportBackend& backend);
  LauncherUi(const LauncherUi&) = delete;
  LauncherUi& operator=(const LauncherUi&) = delete;
  ~LauncherUi();

  Canvas canvas;  // first: the text layer draws through it
  Text text;
  Ui ui;
  Input input;
  ImportBackend& backend;

  // Set by the window.
  SDL_Window* window = nullptr;
  bool readDisplay = true;
  std::string logPath;
  std::function<bool(const std::string&)> showLogs;
  std::function<std::string(const std::string&)> exportLogs;
  float startingProgress = -1;  // below 0: no figure yet

  // Read by the window.
  int32_t screen = kHome;
  const std::string& CurrentNotice() const { return notice_; }
  const std::vector<LogEntry>& CheckLog() const { return log_; }  // the Checking screen's rows
  static constexpr size_t kLogRowsShown = 4096;
  std::string resultHeadline;
  std::vector<std::string> resultLines;

  bool Animating() const;
  void HandleEvent(const SDL_Event& event);
  void Frame(float dt, float width, float height, float density);
  void StateLine(const std::string& hint);
  bool DrawReady(const std::string& id, Rect tile, std::string_view label);
  bool TakePlay(LaunchChoice& choice);
  bool TakeQuit();
  void SetUpdater(Updater* updater);
  void SetMods(const std::vector<ModRow>& rows);
  void SetModsReader(std::function<std::vector<ModRow>()> reader);
  void SetGameSettings(const GameSettingsSource& source);
  void BeginStarting(assets::Edition edition, SDL_Texture* lastFrame);
  void FrameStarting(float dt, float width, float height, float density);
  void DrawMods(Rect area);

 private:
  enum class Overlay { None, Mods, Settings, Licences };

  void Poll();
  void PollUpdater();
  bool UpdateBannerShown() const;
  void DrawUpdateBanner(float w, float h);
  void StartImport(const std::vector<std::string>& paths);
  void FinishImport();
  void StartVerify(assets::Edition edition);
  void FinishVerify();
  void OpenPlay(assets::Edition edition);
  std::vector<assets::Edition> PlayableEditions() const;
  void Say(const std::string& message);
  void TakeTyped(std::string_view typed);

  void DrawBackground(float w, float h);
  void DrawHome(float w, float h);
  void DrawChecking(float w, float h);
  void DrawDropOverlay(float w, float h);
  void DrawResult(float w, float h);
  void DrawNaming(float w, float h);
  void DrawPlay(float w, float h);
  void DrawOverlay(float w, float h);
  void DrawSettings(Rect area);
  void DrawLicences(Rect area);
  Rect PanelContent(float w, float h, const char* title);
  float BeginScrolled(const std::string& id, Rect area);
  void EndScrolled(Rect area, float offset, float bottom);
  float DrawToggleRow(const std::string& key, const char* label, float x, float y, float w);

  Updater* updater_ = nullptr;
  Overlay overlay_ = Overlay::None;
  std::vector<ModRow> mods_;
  std::function<std::vector<ModRow>()> modsReader_;
  bool modsRead_ = false;
  GameSettingsSource gameSettings_;
  bool importing_ = false;  // an import or a check of an edition runs on the import thread
  bool verifying_ = false;  // ... and it is the check of verifyEdition_
  assets::Edition verifyEdition_ = assets::Edition::Us;
  bool cancelling_ = false;
  bool dragging_ = false;
  std::vector<std::string> dropped_;
  bool droppedText_ = false;  // the drag under way brought text, not files
  std::vector<std::string> lastDrop_;  // the paths of the import shown on Result
  std::string toName_;     // the translation of unknown language that Result offers to name
  int nameChoice_ = -1;    // its language in assets::TranslationLanguages; -1: none chosen yet
  bool nameListOpen_ = false;
  uint32_t readyBefore_ = 0;  // bits of the editions ready to play when the import started
  std::vector<LogEntry> log_;
  size_t logLeftOut_ = 0;  // rows of this check no longer in log_
  void AddLogRow(const ImportProgress& record);
  float progress_ = -1;
  std::string notice_;
  std::string hint_;
  std::string startupNotice_;
  std::string updateNotice_;        // the updater's last notice, shown for a few seconds
  uint64_t updateNoticeUntil_ = 0;  // SDL ticks; 0: none shown
  uint64_t retryAt_ = 0;  // when to try a busy data folder again (SDL ticks)
  static constexpr uint64_t kRetryMs = 250;
  bool playTaken_ = false;
  LaunchChoice choice_;
  int playEdition_ = 0;
  SDL_Texture* lastFrame_ = nullptr;  // the window owns it
  float refreshRate_ = 0;
  bool fieldFocus_ = false;
  std::string folderField_;
  bool serverFocus_ = false;  // the Settings panel's online server field
  bool serverFieldSet_ = false;
  std::string serverField_;
  bool TextFocus() const { return fieldFocus_ || serverFocus_; }
  bool folderFieldSet_ = false;
  bool textInputOn_ = false;
  int languageIndex_ = 0;
  int removeArmed_ = 0;  // the edition bit whose Remove was pressed once
  std::map<assets::Edition, std::vector<EditedFile>> edited_;  // the Settings panel's edited files
  bool editedRead_ = false;
  // The Settings panel's game size of each edition slot (0 US, 1 European), read from the slot's
  // settings file when the panel opens.
  struct SizeSlot {
    bool read = false;
    int shape = 0;
    std::vector<GameSettingsSource::Size> sizes;
    int index = 0;
    std::filesystem::path sound;
  };
  std::array<SizeSlot, 2> sizeSlots_;
  float DrawGameSize(int slot, float x, float y, float w, float labelW, bool idle);
  float DrawEditedFiles(assets::Edition edition, const std::string& editionName, float x, float y, float w,
                        bool idle);
  int openLicence_ = -1;
  float panelHeight_ = 0;  // content height of the open panel, from the frame before
  // The editions' statuses as the screens last read them. Working one out walks the whole manifest
  // and lists every missing file, so each is read again only after something that can change it: an
  // import or a check (while it runs and when it ends), a removal, a restore, another data folder.
  // A status handed out stays valid until the next StatusOf after a change. The translations the
  // importer holds change at the same moments (and when one is named), so they are kept alongside.
  const EditionStatus& StatusOf(assets::Edition edition) const;
  const std::vector<LanguageStatus>& KnownLanguages() const;
  void StatusChanged() { statusStale_ = true; }
  void ForgetIfStale() const;
  mutable std::map<assets::Edition, EditionStatus> statuses_;
  mutable std::optional<std::vector<LanguageStatus>> languages_;
  mutable bool statusStale_ = false;
};

}  // namespace kvl::ui

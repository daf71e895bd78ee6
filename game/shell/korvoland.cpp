// The game's application object: start-up, input hand-over, quitting, activation and file lookups.
#include "game/shell/korvoland.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/game_switches.h"
#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/maths.h"
#include "engine/core/matrix.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/texture_cache.h"
#include "engine/models/mesh_load.h"
#include "game/file_names.h"
#include "game/game_text.h"
#include "game/input/key_tables.h"
#include "game/interface/GameSizeHooks.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/media/movie.h"
#include "game/media/sound_layer.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/main_menus.h"
#include "game/panels/ui_main.h"
#include "game/postcards/outbox_panel.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/save/quickload.h"
#include "game/save/user_info.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "game/view/camera.h"
#include "game/view/engine_files.h"
#include "game/view/engine_startup.h"
#include "game/view/engine_ticks.h"
#include "game/view/mesh_instancing.h"
#include "game/visits/chat_panel.h"
#include "game/world/world.h"
#include "host/kells_core.h"
#include "host/tessel_system.h"
#include "platform/cursor.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "studio/QdFile.h"

// Carries the game from launch to exit on top of UGamework and turns host events into interface
// calls. Initialise finds the data folder and reads the settings; the first Process call after it
// sets up text, picture size and engine, and later calls tick the online system and then the game
// state machine. These steps share gKVLFlags: Process tests its initialised, started and quit
// bits, and the window handler switches the active bit. The free functions serve file lookups,
// command-line words and memory blocks.
uint32_t gKVLFlags = 0;
uint32_t gGameOptions = 0;
int32_t gScreenWidth = 640, gScreenHeight = 480;
float gScreenCentreX = 320, gScreenCentreY = 240, gViewCentreX = 320, gViewCentreY = 240;
CommandLineOptions gCommandLineOptions;
// Stage 3 allocates a single slot here and points it at gPathString. ClosedownGame frees both
// blocks, so a base path returned by FindFilePath must not be kept past shutdown.
char** gPaths = nullptr;
char* gPathString = nullptr;
int32_t gPathLength = 0;
// FindFilePath hands out this one buffer, so a full name it returns lasts only until the next
// lookup that copies a name.
char gFilePathBuffer[kFilePathBuffer];
OnlineConfig gOnlineConfig;

namespace {

constexpr char kDevelopmentData[] = "development data";
constexpr char16_t kConfigFileWide[] = u"save:config.tcf";
constexpr char kRemotePath[] = "Korvo:Korvo Data:";
// These two repeat GSS_PARK and GSS_LOBBY from game_system.h and must change together with that
// enum.
constexpr int kParkState = 10;
constexpr int kLobbyState = 2;
constexpr int kQuitRow = 9;
constexpr int kInterfaceWidth = 2048;
constexpr int kInterfaceHeight = 1536;
constexpr int kEdgeMargin = 4;
constexpr uint8_t kSpaceKey = 0x20;
// Marks a key release in the word sent to the interface. The modifier sum is at most 63 and sits
// in bits 16 to 21, so it cannot reach this bit.
constexpr uint32_t kReleaseBit = 1u << 24;

// Has to be set before SetInitialOnlineValues runs, because that function copies it into the
// address record; a later change is not picked up until the next call.
std::string gConfiguredHost;

// A wide of 0 means the row has no fixed wide width, and the width is worked out from the height
// instead.
struct Size {
  int32_t width, height, wide;
};
// The launcher's size presets 8 to 10, with their wide widths.
constexpr Size kHighPresets[3] = {{2560, 1920, 2560}, {3200, 2400, 3200}, {4096, 3072, 3840}};
// Resolution values 1 to 7 use the row one below their number; the first four rows also serve the
// player's own choice.
constexpr Size kResolutionSizes[7] = {{512, 384, 0},   {640, 480, 0},   {800, 600, 0},  {1024, 768, 0},
                                      {1280, 1024, 0}, {1600, 1200, 0}, {2048, 1536, 0}};

// Rounds half the width and doubles it, so the result is an even number. For height 768 and aspect
// 16:9, half of 1365.33 is 682.67, which rounds to 683 and gives 1366.
int32_t Widened(int32_t height, float aspect) {
  return 2 * static_cast<int32_t>(static_cast<float>(height) * aspect * 0.5f + 0.5f);
}

// A bounded copy into gFilePathBuffer; false for a name too long to hold.
bool CopyName(const char* name) {
  // The terminating zero needs a place too, so the longest name accepted is 1023 characters. A
  // refused name leaves the buffer as it was.
  const size_t length = strlen(name);
  if (length >= sizeof gFilePathBuffer) {
    KellsUtilities::UDebug("FindFilePath: a name of %zu characters is longer than the path buffer; refused", length);
    return false;
  }
  memcpy(gFilePathBuffer, name, length + 1);
  return true;
}

// Cuts at the last colon, the folder separator in these names: "Korvo:Korvo Data:a.sam" gives
// "a.sam". The result points into name and lives no longer than it does.
const char* Leaf(const char* name) {
  const char* colon = strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool SameHost(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// What a live game-size change asks of the shell, the text system, the display and the park view.
void StoreGameSize(int32_t width, int32_t height) {
  gScreenWidth = width;
  gScreenHeight = height;
  // The centres are floats, so an odd size keeps its half: a width of 1365 gives 682.5.
  gScreenCentreX = gViewCentreX = static_cast<float>(width) * 0.5f;
  gScreenCentreY = gViewCentreY = static_cast<float>(height) * 0.5f;
}
void TextSetRez(int32_t width) { gText.SetRez(width); }
void DisplayResize(int32_t width, int32_t height) {
  if (gei_DDraw) gei_DDraw->PortResize(width, height);
}
// Reads the display's aspect, so it has to run after a resize has updated that value.
void RefreshScreenMatrix() {
  gScreenMatrix.m[0] = 2 * gei_Display.md_Aspect;
  gScreenMatrix.m[5] = -2;
}
void SetGameView(int32_t centreX, int32_t centreY, int32_t halfWidth, int32_t halfHeight) {
  gGameWindowCentreX = centreX;
  gGameWindowCentreY = centreY;
  gGameWindowHalfWidth = halfWidth;
  gGameWindowHalfHeight = halfHeight;
}
// A panel that does not exist counts as not shown.
int32_t OnlinePanelShown() {
  InterfaceWindow* panel = gOnlinePanel;
  return panel && (panel->GetAttr() & UIATTR_SHOWN) ? 1 : 0;
}
InterfaceWindow* GameWindow() { return gGameWindow; }

void InstallGameSizeHooks() {
  // The order is positional. StoreGameSize and DisplayResize have the same signature, so swapping
  // them would still compile and send each size change to the wrong place.
  gPortGameSizeHooks = {StoreGameSize, TextSetRez, DisplayResize, RefreshScreenMatrix, SetGameView, OnlinePanelShown,
                        GameWindow};
}

}  // namespace

// ---- Start-up ----

int KorvolandMain() {
  Korvoland game;
  game.Run();
  return 0;
}

// The early half of start-up. It needs no text, picture size or engine of its own; those wait for
// the first Process call.
bool Korvoland::Initialise() {
  char project[300];
  KellsUtilities::UString programPath;
  KellsUtilities::UFolder* program = KellsUtilities::gThisProcess.GetFolder();
  program->GetPath(programPath);
  // Only a folder of that name is the project: a plain file of the name is not where the data is.
  KellsUtilities::UFileItem* development =
      program->GetItem(KellsUtilities::UString(kDevelopmentData), KellsUtilities::kFolderItemKind);
  if (development) {
    KellsUtilities::UString path;
    development->GetPath(path);
    snprintf(project, sizeof project, "%s", path.Text() ? path.Text() : "");
    // GetItem hands over the item it found, so it is released here once its path has been copied.
    delete development;
  } else {
    snprintf(project, sizeof project, "%s", programPath.Text() ? programPath.Text() : "");
  }
  // The project folder is set before the settings, themes and balance tables below are read.
  QdFile_SetProjectDir(project);

  FS_ReadRegistry();
  FS_ReadLanguageRegistry();
  FS_ScanThemes(gKVFileInfo.GetLocalPath());
  // The lobby chooses the world; until it does, the first theme plays.
  if (gGame.GetCurrentTheme() < 0 && gGame.ThemeCount() > 0) gGame.SetCurrentTheme(0);
  LoadSystemBalanceFiles();
  UserInfo()->GameLoginInit();
  CFSOnlineSystem::DeleteInstance();
  InitialiseGameStage1();
  // Stage 1 clears the whole flag word, so this bit can only be set after it.
  gKVLFlags |= KVL_INITIALISED;
  if (gPlayerSettings.LoadGlobal(kConfigFileWide) == 0) gNoSavedSettings = 1;
  return true;
}

// Stops with 0 at the first required table that fails, leaving the later steps undone. The sound
// and online tables are required; the resolution table is loaded only if its file exists, and its
// result is not checked.
int Korvoland::LoadSystemBalanceFiles() {
  auto path = [](int name) {
    return std::string(FS_DataPath()) + gKVGlobals.Name(KVG_SEPARATOR) + gKVGlobals.Name(name);
  };
  if (gSoundBalance.Load(path(KVG_SOUND_SAM).c_str(), LOAD_REPLACE) != 1) return 0;
  gPlayerSettings.Init();
  if (gOnlineBalance.Load(path(KVG_ONLINE_SAM).c_str(), LOAD_REPLACE) != 1) return 0;
  // Copies out of the online table, so it must follow that table's load.
  SetInitialOnlineValues();
  const std::string resolution = path(KVG_RESOLUTION_SAM);
  if (QdFile_Exists(resolution.c_str())) gResolutionBalance.Load(resolution.c_str(), LOAD_REPLACE);
  return 1;
}

void SetConfiguredOnlineHost(const std::string& host) { gConfiguredHost = host; }

// Can run again after a download. A server name that is refused keeps the value already in its
// field, while an ordinary run overwrites each field.
void SetInitialOnlineValues(bool fromDownload) {
  struct Server {
    std::string* field;
    int slot;
    const char* key;
    bool builtIn;  // left out of the settings, the service is the chosen online server's
  };
  const Server servers[] = {
      {&gOnlineConfig.mailServer, ONLINE_MAILSERVER, "MailServer", true},
      {&gOnlineConfig.chatServer, ONLINE_CHATSERVER, "ChatServer", true},
      {&gOnlineConfig.loginServer, ONLINE_LOGINSERVER, "LoginServer", true},
      {&gOnlineConfig.cityServer, ONLINE_CITYSERVER, "CityServer", true},
      {&gOnlineConfig.newsServer, ONLINE_NEWSSERVER, "NewsServer", true},
      {&gOnlineConfig.voteServer, ONLINE_VOTESERVER, "VoteServer", false},
  };
  for (const Server& s : servers) {
    const char* value = gOnlineBalance.Text(s.slot);
    // A key missing from the table falls back to the configured host for the built-in services and
    // to an empty name for the vote server.
    const std::string name = value ? value : s.builtIn ? gConfiguredHost : "";
    // The comparison ignores case, so a name that differs from the configured host only in
    // capitals is still taken.
    if (fromDownload && !SameHost(name, gConfiguredHost)) {
      // A downloaded file must not send the login anywhere but the configured server.
      kvl::Log("online: the downloaded settings name %s for %s; ignored, the online server is %s", name.c_str(), s.key,
               gConfiguredHost.c_str());
      continue;
    }
    *s.field = name;
  }
  gOnlineConfig.mailPort = static_cast<uint16_t>(gOnlineBalance.Int(ONLINE_MAILPORT));
  gOnlineConfig.chatPort = static_cast<uint16_t>(gOnlineBalance.Int(ONLINE_CHATPORT));
  gOnlineConfig.loginPort = static_cast<uint16_t>(gOnlineBalance.Int(ONLINE_LOGINPORT));
  gOnlineConfig.cityPort = static_cast<uint16_t>(gOnlineBalance.Int(ONLINE_CITYPORT));
  gOnlineConfig.newsPort = static_cast<uint16_t>(gOnlineBalance.Int(ONLINE_NEWSPORT));
  gOnlineConfig.votePort = static_cast<uint16_t>(gOnlineBalance.Int(ONLINE_VOTEPORT));
  // Left out of the settings, complaints go to the chosen online server's own mailbox.
  const char* complain = gOnlineBalance.Text(ONLINE_COMPLAINEMAIL);
  // With no configured host there is no mailbox to build, so the address becomes empty rather than
  // a bare "complaints@".
  if (complain)
    gOnlineConfig.complainEmail = complain;
  else
    gOnlineConfig.complainEmail = gConfiguredHost.empty() ? "" : "complaints@" + gConfiguredHost;
}

// Returns false once the quit bit is set. The first call after Initialise also does the rest of
// the start-up, in one go, before its first tick.
bool Korvoland::Process() {
  if (!(gKVLFlags & KVL_INITIALISED)) return !(gKVLFlags & KVL_QUIT);
  // A start-up that failed is not tried again: the first error recorded is the one reported.
  if (gKVLFlags & KVL_QUIT) return false;
  if (!(gKVLFlags & KVL_STARTED)) {
    // Leaves the started bit clear and sets the quit bit, so the test above ends every later call
    // as well.
    auto fail = [] {
      gKVLFlags |= KVL_QUIT;
      return false;
    };
    if (!gText.Init()) return fail();
    gKVFileInfo.SetRemotePath(kRemotePath);
    CGame_InitResources();
    InitialiseInstancing(0);
    InitialiseGameStage2();
    InitialiseGameStage3();
    // Fills in the real screen size only where none has been set. Stage 3 must come first, since
    // it chooses the gScreenWidth and gScreenHeight used here and by SetRez.
    if (UI_RealScreenWidth() == 0) UI_SetRealScreenRez(gScreenWidth, gScreenHeight);
    gText.SetRez(gScreenWidth);
    if (!EngineStartup()) return fail();
    GAMESYSTEM_Init();
    // Puts the cursor in the middle of the window: edges at 100 and 740 give 420. Without a window
    // the cursor stays where it is.
    if (GrafPort* window = kvl::MainWindow()) {
      KellsUtilities::URectangle::LongRect r{};
      NS_Tessel::GetWindowRect(window, &r);
      KellsUtilities::UCursor::SetPosition({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // Set last, after each step has succeeded, so the block runs to its end only once.
    gKVLFlags |= KVL_STARTED;
  }
  CFSOnlineSystem::Instance()->Tick();
  // The tick's result is merged into the flags, so a returned KVL_QUIT bit ends the game on the
  // next line. Merging can add bits but not clear them.
  gKVLFlags |= GAMESYSTEM_Tick();
  return !(gKVLFlags & KVL_QUIT);
}

// The quick-load data and base path go first and the text system last, after any recorded error
// has been reported.
void Korvoland::Shutdown() {
  ClosedownGame();
  GAMESYSTEM_Close();
  EngineCloseDown();
  gExitError.ReportAnyError();
  gText.UnInit();
}

void InitialiseGameStage1() {
  // The game's file lookups go through the engine's file test, so its callbacks come first.
  InstallEngineFileCallbacks();
  InstallGameSizeHooks();
  InstallJpegErrorRoutine();
  // Wipes flags and options alike, so anything that sets a bit in either word has to come after
  // this stage.
  gKVLFlags = 0;
  gGameOptions = kStartGameOptions;
}

void InitialiseGameStage2() { BuildGeometryTables(4096); }

// Writes width and height only for a value it knows. Above 10, or from 8 to 10 without
// highPresets, both keep what the caller passed in.
void ChooseGameSize(int32_t resolution, int32_t playerChoice, float aspect, bool highPresets, int32_t& width,
                    int32_t& height) {
  auto widen = [&] {
    if (aspect > 0) width = Widened(height, aspect);
  };
  if (resolution <= 0) {
    // Choice 0 gives 512 x 384, 2 gives 800 x 600, 3 gives 1024 x 768, and 1 or an unknown value
    // gives 640 x 480.
    const int index = playerChoice == 0 ? 0 : playerChoice == 2 ? 2 : playerChoice == 3 ? 3 : 1;
    width = kResolutionSizes[index].width;
    height = kResolutionSizes[index].height;
    widen();
  } else if (resolution <= 7) {
    width = kResolutionSizes[resolution - 1].width;
    height = kResolutionSizes[resolution - 1].height;
    widen();
  } else if (resolution <= 10 && highPresets) {
    // Values 8 to 10 map to rows 0 to 2.
    const Size& row = kHighPresets[resolution - 8];
    width = row.width;
    height = row.height;
    // Here the wide width is fixed and the height follows from it, the reverse of widen. Preset 10
    // at 16:9 becomes 3840 x 2160 instead of 4096 x 3072.
    if (aspect > 0 && row.wide > 0) {
      width = row.wide;
      height = 2 * static_cast<int32_t>(static_cast<float>(row.wide) / aspect * 0.5f + 0.5f);
    } else {
      widen();
    }
  }
}

void InitialiseGameStage3() {
  const char* base = gKVGlobals.Name(KVG_EMPTY);  // the quick-load base path: relative to the project
  // The length counts the terminating zero, so the copy below brings it along and the allocation
  // is at least one byte even for an empty path.
  gPathLength = static_cast<int32_t>(strlen(base)) + 1;
  gPaths = static_cast<char**>(MReleaseAllocF(sizeof(char*), 1));
  gPathString = static_cast<char*>(MReleaseAllocF(static_cast<uint32_t>(gPathLength), 1));
  if (gPaths && gPathString) {
    gPaths[0] = gPathString;
    memcpy(gPathString, base, static_cast<size_t>(gPathLength));
  }
  const int32_t resolution = gResolutionBalance.Int(RESOLUTION_RESOLUTION);
  ChooseGameSize(resolution, gPlayerSettings.mResolution, gUIWideAspect, gUIHighPresets != 0, gScreenWidth,
                 gScreenHeight);
  // A start size replaces the table's size only when the settings name a resolution; with 0 the
  // player's choice stands.
  if (resolution >= 1 && gPortStartWide > 0) {
    gScreenWidth = gPortStartWide;
    gScreenHeight = gPortStartHigh;
  }
  gKVLFlags |= KVL_ACTIVE;
  // Computed after the last change to the size, as the centres must match the final width and
  // height.
  gScreenCentreX = gViewCentreX = static_cast<float>(gScreenWidth) * 0.5f;
  gScreenCentreY = gViewCentreY = static_cast<float>(gScreenHeight) * 0.5f;
  ResetWorldBoundingArea();
  InitialiseQuickloading();
}

void ClosedownGame() {
  BuildGeometryTables(4096);
  CloseQuickloading();
  // Clearing the pointers after the release makes a second call harmless to them, and
  // FindFilePath's test of gPaths then yields null instead of a freed path.
  MReleaseFreeF(gPathString);
  MReleaseFreeF(gPaths);
  gPathString = nullptr;
  gPaths = nullptr;
}

// ---- Input ----

void Korvoland::GetUIMousePos(const KellsUtilities::UEvent& event, int16_t& x, int16_t& y) {
  KellsUtilities::UPointMac point = event.GetPosition();
  if (GrafPort* window = kvl::MainWindow()) point.ToLocal(window);
  int32_t W = 0, H = 0;
  EngineDisplaySize(W, H);
  // Until a real screen size has been set, the engine's display size stands in for it.
  const int32_t RW = UI_RealScreenWidth() > 0 ? UI_RealScreenWidth() : W;
  const int32_t RH = UI_RealScreenHeight() > 0 ? UI_RealScreenHeight() : H;
  int32_t px = point.h, py = point.v;
  // The upper limit comes before the lower one, so a display size of 0 gives -4 and then 0 instead
  // of staying negative.
  if (px > W - kEdgeMargin) px = W - kEdgeMargin;
  if (py > H - kEdgeMargin) py = H - kEdgeMargin;
  if (px < 0) px = 0;
  if (py < 0) py = 0;
  // With a width of 1024 throughout, a pointer at the right edge is held at 1020 and becomes 2040.
  // The product is formed before the division to keep precision, and a zero size gives 0 rather
  // than a division by zero.
  x = static_cast<int16_t>(RW > 0 ? px * kInterfaceWidth / RW : 0);
  y = static_cast<int16_t>(RH > 0 ? py * kInterfaceHeight / RH : 0);
}

void Korvoland::HandleMouseMoved(const KellsUtilities::UEvent& event) {
  int16_t x = 0, y = 0;
  GetUIMousePos(event, x, y);
  ::UI_DevicePointerMove(x, y);
}

namespace {
// The Shift, Command or Control and Option state the park screen reads (3, 12, 48 added together).
void NoteModifiers(uint32_t modifiers) {
  // Shift with Command adds 3 and 12 to give 15. Command and Control share one test, so holding
  // both still adds 12 once.
  int32_t m = 0;
  if (modifiers & 0x0200) m += 3;
  if (modifiers & (0x0100 | 0x1000)) m += 12;
  if (modifiers & 0x0800) m += 48;
  gUIMainShiftState = static_cast<uint16_t>(m);
}

// Right and middle keep their own numbers; left, and a button it does not know, become 0, the
// latter after a debug line.
int GameButton(KellsUtilities::MouseButton button) {
  if (button == KellsUtilities::kMouseRight || button == KellsUtilities::kMouseMiddle) return button;
  if (button != KellsUtilities::kMouseLeft) KellsUtilities::UDebug("what the hell are we doing here?");
  return 0;
}
}  // namespace

void Korvoland::HandleMouseUp(const KellsUtilities::UEvent& event, KellsUtilities::MouseButton button) {
  int16_t x = 0, y = 0;
  GetUIMousePos(event, x, y);
  // Stored before the interface is told of the button, so code reacting to the click reads the
  // modifiers of this event.
  NoteModifiers(event.GetKeyModifiers());
  ::UI_DeviceButtonUp(static_cast<int16_t>(GameButton(button)), x, y);
}

void Korvoland::HandleMouseDown(const KellsUtilities::UEvent& event, KellsUtilities::MouseButton button) {
  int16_t x = 0, y = 0;
  GetUIMousePos(event, x, y);
  NoteModifiers(event.GetKeyModifiers());
  ::UI_DeviceButtonDown(static_cast<int16_t>(GameButton(button)), x, y);
}

// Passes the raw modifier bits with the call and leaves gUIMainShiftState alone, unlike the button
// handlers.
void Korvoland::HandleMouseWheel(const KellsUtilities::UEvent& event, int delta) {
  int16_t x = 0, y = 0;
  GetUIMousePos(event, x, y);
  ::UI_DeviceMouseWheel(delta, x, y, static_cast<int16_t>(event.GetKeyModifiers()));
}

int32_t TypingKeyCode(uint8_t v, bool extended) {
  // Number-pad operators and extended keys move to the high byte, apart from plain codes: 0x6B
  // becomes 0x6B00, while 0x41 stays 0x41. A key code of 0 stays 0, which HandleTyping takes as
  // "use the character".
  const bool numberPad = v == 0x6A || v == 0x6B || v == 0x6D || v == 0x6E || v == 0x6F;
  return numberPad || extended ? static_cast<int32_t>(v) << 8 : v;
}

// Works out one key code k and sends it, with the modifiers, to the interface and the key table.
// Press and release must arrive at the same code, or a key would stay down.
void Korvoland::HandleTyping(char character, char macKey, uint32_t modifiers, bool down) {
  const uint8_t ch = static_cast<uint8_t>(character);
  int32_t m = 0;
  if (modifiers & 0x0200) m += 3;
  if (modifiers & (0x0100 | 0x1000)) m += 12;
  if (modifiers & 0x0800) m += 48;
  gUIMainShiftState = static_cast<uint16_t>(m);
  uint16_t flags = 0;
  const uint8_t v = NS_Tessel::MacToWindowsVirtualKey(static_cast<uint8_t>(macKey), flags);
  // Space is sent down the character path along with keys that have no virtual code.
  int32_t k = v == kSpaceKey ? 0 : TypingKeyCode(v, (flags & 0x100) != 0);
  if (k == 0) {
    // The plain-key hook is optional; a result of 0 means it has no answer and the typed character
    // decides. Letters are raised to capitals, so 'q' and 'Q' both give 0x51 and Shift does not
    // change the code.
    const uint8_t p = gPortPlainKey ? static_cast<uint8_t>(gPortPlainKey(static_cast<uint8_t>(macKey))) : 0;
    // Character messages go out on release, and only for keys that take this path.
    if (!down) ::UI_KeyChar(static_cast<int16_t>(ch), static_cast<int32_t>(kReleaseBit));
    if (p != 0)
      k = p;
    else if (ch == 0xFF)
      k = -1;
    else
      k = (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch;
  }
  if (down) {
    ::UI_Keydown(static_cast<int16_t>(k), static_cast<int32_t>(static_cast<uint32_t>(m) << 16));
    // The key table may not exist yet, so both directions test for it.
    if (gKeyTable) gKeyTable->KeyDown(static_cast<int16_t>(k), static_cast<int16_t>(m));
    return;
  }
  ::UI_Keyup(static_cast<int16_t>(k), static_cast<int32_t>((static_cast<uint32_t>(m) << 16) | kReleaseBit));
  if (gKeyTable) gKeyTable->KeyUp(static_cast<int16_t>(k), static_cast<int16_t>(m));
  // Lets go of camera movement tied to this key, using the same code as the messages above.
  FreeCamera_ReleaseKeysOf(k);
}

void Korvoland::HandleCommand(int command, uint32_t modifiers) {
  if (command == KellsUtilities::kCommandStop) {
    // Asked by the system, not the player: the quit goes ahead as if its question had been answered.
    if (gGameSystemState == kParkState)
      MainGameMenuConfirmQuit_OK(nullptr);
    else if (gGameSystemState == kLobbyState)
      MainLobbyMenuConfirmQuit_OK(nullptr);
    else
      mRunning = false;
    return;
  }
  // Commands other than stop and quit belong to the base class.
  if (command != KellsUtilities::kCommandQuit) {
    UGamework::HandleCommand(command, modifiers);
    return;
  }
  // In other states, such as a film or a level load, quitting takes effect at once without a
  // question.
  if (gGameSystemState != kParkState && gGameSystemState != kLobbyState) {
    mRunning = false;
    return;
  }
  // One question at a time: asked again (the close button twice, Cmd+Q) while it is up, the box
  // comes forward; a second box would pause the park under the first and keep it paused.
  const DialogButtonCallback ok = gGameSystemState == kParkState ? MainGameMenuConfirmQuit_OK : MainLobbyMenuConfirmQuit_OK;
  // Used for the log lines only; it is 0 in the lobby or while there is no world.
  const unsigned turn = gGameSystemState == kParkState && gWorld ? static_cast<unsigned>(gWorld->mGameTick) : 0u;
  if (InterfaceWindow* asked = UI_DialogBoxAnswering(ok)) {
    UI_BringDialogForward(asked);
    kvl::LogRawF("interface: the quit box is already up at turn %u", turn);
    return;
  }
  kvl::LogRawF("interface: quit asked at turn %u", turn);
  UI_TextRowBox(kQuitRow, kDlgExit, nullptr, kDlgOkay, ok);
}

void Korvoland::HandleUpdateWindow(GrafPort*) {}

void Korvoland::HandleActivateWindow(GrafPort* port, bool active) {
  // Other windows gaining or losing focus must not pause the game.
  if (port != kvl::MainWindow()) return;
  if (!active) {
    // Key releases may go to another window from now on, so held camera keys are dropped here
    // instead of sticking.
    FreeCamera_ReleaseAll();
    gKVLFlags &= ~KVL_ACTIVE;
    MOVIE_Stop();
    ::UI_DeActivate();
    // A live lobby has only its sound paused; otherwise the game itself is paused.
    if (gLobby)
      SOUND_Pause();
    else
      CGame_Pause(1, 1);
    return;
  }
  if (gei_TCache) gei_TCache->Flush(1);
  gKVLFlags |= KVL_ACTIVE;
  ::UI_Activate();
  // Undoes the lobby's sound pause only; the game pause made on deactivation is not lifted in this
  // handler.
  if (gLobby) SOUND_UnPause();
}

// ---- Files ----

int DoesFileExist(const char* name, uint32_t flags) {
  if (!name) return 0;
  if (flags & 0x2) {
    const int found = DoesQuickloadFilenameExist(Leaf(name), static_cast<int>(flags & 0x8), GetFileAccessIndex());
    if (found != 0 || !(flags & 0x4)) return found;
  }
  return CheckFileExists(name);
}

// Shares the flag bits of DoesFileExist and adds 0x1, which returns the full name in the shared
// buffer instead of the base path. A null result means not found, a name too long, or no base
// path.
const char* FindFilePath(const char* name, uint32_t flags, int32_t* entry) {
  if (!name) return nullptr;
  if (QuickloadEnabled() && (flags & 0x2)) {
    const int found = FindQuickloadFilename(Leaf(name), static_cast<int>(flags & 0x8));
    // The caller's index is written before the result is tested, so a miss without the disk
    // fallback still reports -1.
    if (entry) *entry = found;
    if (found != -1) {
      if (!CopyName(name)) return nullptr;
      return (flags & 0x1) ? gFilePathBuffer : gPaths ? gPaths[found] : nullptr;
    }
    if (!(flags & 0x4)) return nullptr;
  } else if (!entry) {
    if (!CopyName(name) || !CheckFileExists(gFilePathBuffer)) return nullptr;
    return (flags & 0x1) ? gFilePathBuffer : gPaths ? gPaths[0] : nullptr;
  }
  // Reached after a quick-load miss with 0x4 set, or with quick-loading not in use and an index
  // wanted. The index starts at -1 and becomes 0 once the disk check succeeds.
  if (entry) *entry = -1;
  if (!CopyName(name) || !CheckFileExists(gFilePathBuffer)) return nullptr;
  if (entry) *entry = 0;
  return (flags & 0x1) ? gFilePathBuffer : gPaths ? gPaths[0] : nullptr;
}

// ---- Command line ----

bool ControlInit(int argc, char** argv) {
  // A run without arguments succeeds unless an error was recorded earlier.
  if (argc < 2 || !argv) return !gExitError.mSet;
  const char* extension = gKVGlobals.Name(KVG_KVLS);
  const size_t extensionLength = strlen(extension);
  static const char* const kWords[] = {"quickload", "nodebug", "noload", "SAVEDEBUG", "flmouse", "bwcursor"};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg) continue;
    if (arg[0] == '-' || arg[0] == '/') {
      const char* word = arg + 1;
      // Asking for the version returns false without setting an error, so the two cases can be
      // told apart by gExitError.
      if (strcasecmp(word, "v") == 0 || strcasecmp(word, "version") == 0) return false;
      bool known = false;
      for (const char* w : kWords) known = known || strcasecmp(word, w) == 0;
      // Known words are accepted and have no effect here. An unknown one falls through to the park
      // test, which also lets a path beginning with '/' be taken as a park name.
      if (known) continue;
    }
    const size_t length = strlen(arg);
    // The length test comes first, since a shorter argument would make the pointer start before
    // the text.
    const bool endsRight = length >= extensionLength && strcasecmp(arg + length - extensionLength, extension) == 0;
    // The path field holds kCommandLinePath - 1 characters; a longer name is refused, not cut.
    if (gCommandLineOptions.parkNamed || !endsRight || length >= kCommandLinePath) {
      gExitError.SetError(CExitError::kCommandLine, 0, arg);
      return !gExitError.mSet;
    }
    gCommandLineOptions.parkNamed = 1;
    memcpy(gCommandLineOptions.path, arg, length + 1);
  }
  return !gExitError.mSet;
}

void ControlIterate() { CGame_Iterate(); }
void ControlDeInit() { CGame_DeInit(); }

// ---- Engine tables ----

void* MReleaseAllocF(uint32_t length, uint32_t flags) {
  // A request for no bytes yields null, which MReleaseFreeF accepts. Blocks from here must go back
  // through that function, since they come from GlobalAlloc.
  if (length == 0) return nullptr;
  return NS_Tessel::GlobalAlloc((flags & 0x1) ? 0x40 : 0, length);
}

void MReleaseFreeF(void* block) {
  if (block) NS_Tessel::GlobalFree(block);
}

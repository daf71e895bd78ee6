/*
 * Runs the launcher's window, screens and helpers by script and compares what they draw, log and
 * store with fixed expectations. Window tests fill a WindowPlacement with clicks, wheels and drops
 * tied to frame numbers, call RunLauncherWindow over a fake back end, then read the fake's records
 * and the gathered log lines. Other tests call helpers directly or draw into an in-memory surface
 * with a software renderer. The log lines, the log hook and the window kept after Play are
 * globals, so a test has to start from cleared lines and leave no window behind; the Video fixture
 * does both for the tests that use it.
 */
#include "launcher/ui/launcher_window.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/ui/launcher_ui.h"
#include "tests/launcher/ui/settings_button.h"
#include "tests/support/temp_dir.h"

namespace kvl::ui {
namespace {

using assets::Edition;

// Log lines in the order they came, shared by the tests below. Video::SetUp empties them; a test
// without that fixture has to do so itself before it reads them.
std::vector<std::string> gLines;
void Collect(const char* line) { gLines.emplace_back(line); }

// An import that runs until it is cancelled; only the US edition is complete.
struct FakeBackend : ImportBackend {
  // Set by Start or directly by a test, and cleared by Wait alone. Cancel leaves it standing, as a
  // real worker may still be finishing, so a caller that cancels without waiting still sees an
  // import running.
  bool running = false;
  bool cancelled = false;
  bool waited = false;
  // The assignment's own value is returned, so starting succeeds whatever the arguments are.
  bool Start(const std::vector<std::string>&, std::string&) override { return running = true; }
  bool Running() const override { return running; }
  void Cancel() override { cancelled = true; }
  std::vector<ImportProgress> Drain() override { return {}; }
  ImportProgress Latest() const override { return {}; }
  ImportReport Wait() override {
    waited = true;
    running = false;
    return {};
  }
  // Availability hangs on the edition alone: US is unlocked with 3 present, any other is locked
  // with 0. Tests that press Play rely on this to have one edition that can be started.
  EditionStatus Status(Edition edition) const override {
    EditionStatus status;
    status.edition = assets::Bit(edition);
    status.unlocked = edition == Edition::Us;
    status.present = status.unlocked ? 3 : 0;
    return status;
  }
  std::string DataFolder() const override { return "/data"; }
  bool ChangeDataFolder(const std::string&, std::string&) override { return false; }
  int64_t VerifyEdition(Edition, std::string&) override { return 0; }
  bool RemoveEdition(Edition, std::string&) override { return false; }
  std::string LastChoice() const override { return "us"; }
  bool SetLastChoice(const std::string&, std::string&) override { return true; }
  // A key that was never saved reads as an empty string, which differs from a saved "0". A test
  // can therefore tell a switch turned off from a click that missed.
  std::string Setting(const std::string& key) const override {
    auto it = settings.find(key);
    return it != settings.end() ? it->second : "";
  }
  bool SaveSetting(const std::string& key, const std::string& value, std::string&) override {
    settings[key] = value;
    return true;
  }
  std::vector<EditedFile> EditedFiles(Edition edition) const override {
    return edition == Edition::Us ? edited : std::vector<EditedFile>{};
  }
  // Notes the edition's name and the file as one string, such as "us data/sound.sam", then empties
  // the whole edited list whichever file was named, so a later EditedFiles call reports nothing
  // left to restore.
  bool RestoreOriginal(Edition edition, const std::string& file, std::string&) override {
    restored.push_back(std::string(assets::EditionName(edition)) + " " + file);
    edited.clear();
    return true;
  }
  std::map<std::string, std::string> settings;
  std::vector<EditedFile> edited;
  std::vector<std::string> restored;
};

struct Video : ::testing::Test {
  void SetUp() override {
    // SDL counts subsystem starts, so this one keeps video alive even if the window loop ends its
    // own use. Tests that look at the window kept after Play, or push events to it, depend on
    // that.
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    gLines.clear();
  }
  void TearDown() override {
    // The kept window has to go before the video subsystem that owns it. The call is also made
    // when no window was kept, so it must cope with that.
    CloseStartingWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

TEST(LauncherWindowSize, RequestsDefaultsAndCaps) {
  // A zero or negative request takes the default 925 by 685, lowered to suit the usable area but
  // not below 880 by 520: a height of 600 gives 552, while a height of 500 gives 520, more than
  // the display has. A positive request is raised to that minimum but not capped by the display,
  // so 2000 stays 2000 on a width of 1000, and 700 becomes 880.
  const SDL_Rect small{0, 0, 1000, 600}, tiny{0, 0, 900, 500}, large{0, 0, 1920, 1080};
  struct Case {
    int32_t w, h;
    const SDL_Rect* usable;
    int32_t wantW, wantH;
  } cases[] = {
      {0, 0, nullptr, 925, 685},   {0, 0, &large, 925, 685},   {0, 0, &small, 925, 552},
      {0, 0, &tiny, 880, 520},     {700, 0, &small, 880, 552}, {2000, 400, &small, 2000, 520},
      {-5, 900, &small, 925, 900},
  };
  for (const Case& c : cases) {
    const WindowSize size = LauncherWindowSize(c.w, c.h, c.usable);
    EXPECT_EQ(size.width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.wantH) << c.w << "x" << c.h;
  }
}

TEST(ScriptedEvents, ClicksWheelsAndDropsComeAtTheirFrames) {
  WindowPlacement p;
  // The frame stands first in a click but last in a wheel turn and a drop. A click covers two
  // frames: pointer motion and press at frame 3, release at frame 4, where the wheel turn then
  // follows it.
  p.clicks = {{3, 10, 20}};
  p.wheels = {{5, 6, -2, 4}};
  p.drops = {{"/discs/one", 10}};
  // Gives the event types of one frame in order and checks the payloads on the way. Log lines are
  // appended to the caller's list, so the successive calls below build one log that is compared at
  // the end.
  auto types = [&](int frame, std::vector<std::string>& lines) {
    std::vector<uint32_t> out;
    for (const SDL_Event& e : ScriptedEvents(p, frame, 7, lines)) {
      out.push_back(e.type);
      if (e.type == SDL_EVENT_DROP_FILE) {
        EXPECT_STREQ(e.drop.data, "/discs/one");
      }
      if (e.type == SDL_EVENT_MOUSE_WHEEL) {
        EXPECT_EQ(e.wheel.y, -2);
      }
      if (e.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        EXPECT_EQ(e.button.windowID, 7u);
      }
    }
    return out;
  };
  std::vector<std::string> lines;
  EXPECT_TRUE(types(2, lines).empty());
  EXPECT_EQ(types(3, lines),
            (std::vector<uint32_t>{SDL_EVENT_MOUSE_MOTION, SDL_EVENT_MOUSE_BUTTON_DOWN}));
  EXPECT_EQ(types(4, lines),
            (std::vector<uint32_t>{SDL_EVENT_MOUSE_BUTTON_UP, SDL_EVENT_MOUSE_MOTION,
                                   SDL_EVENT_MOUSE_WHEEL}));
  EXPECT_EQ(types(10, lines), (std::vector<uint32_t>{SDL_EVENT_DROP_BEGIN}));
  // A drop is held for 15 frames between its start and its release, 10 to 25 here, which gives the
  // overlay time to be seen. Frame 24 is the last one without an event.
  EXPECT_TRUE(types(24, lines).empty());
  EXPECT_EQ(types(25, lines),
            (std::vector<uint32_t>{SDL_EVENT_DROP_FILE, SDL_EVENT_DROP_COMPLETE}));
  const std::vector<std::string> want = {
      "launcher: scripted click down at 10,20 (frame 3)",
      "launcher: scripted click up at 10,20 (frame 4)",
      "launcher: scripted wheel -2 at 5,6 (frame 4)",
      "launcher: scripted drag of /discs/one (frame 10)",
      "launcher: scripted drop of /discs/one (frame 25)"};
  EXPECT_EQ(lines, want);
}

// A software renderer over a surface whose colour the test sets.
struct Target {
  // The surface is declared before the renderer, and members are initialised in that order;
  // swapping the declarations would hand the renderer an unset pointer. The destructor goes the
  // other way, renderer first, since it draws into the surface.
  Target() : surface(SDL_CreateSurface(8, 4, SDL_PIXELFORMAT_RGBA32)),
             renderer(SDL_CreateSoftwareRenderer(surface)) {}
  ~Target() {
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  // Varies red alone, so a pixel read back from a saved frame tells which fill it came from.
  void Fill(uint8_t v) {
    SDL_SetRenderDrawColor(renderer, v, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  SDL_Surface* surface;
  SDL_Renderer* renderer;
};

// Gives sorted names, since a directory is listed in no fixed order. A folder that does not exist
// counts as empty instead of making the iterator throw, which matters where no frame was dumped
// and the folder may never have been made.
std::vector<std::string> Files(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FrameDumper, SavesChangedFramesOnly) {
  // The dumper is used here without the window loop, so the test sets the log hook itself and
  // takes it away at the end.
  gLog = Collect;
  gLines.clear();
  test::TempDir dir;
  Target t;
  FrameDumper same;
  same.folder = (dir / "same").string();
  // Far above the 30 frames drawn, so a single file can only come from equal frames being skipped,
  // not from the limit.
  same.limit = 200;
  for (int i = 0; i < 30; ++i) {
    t.Fill(40);
    same.frame = i + 1;
    same.Dump(t.renderer);
  }
  EXPECT_EQ(Files(dir / "same"), std::vector<std::string>{"launcher-frame-0000.bmp"});
  EXPECT_EQ(same.distinct, 1);
  ASSERT_FALSE(gLines.empty());
  EXPECT_EQ(gLines.front(), "launcher: dumped launcher-frame-0000.bmp (frame 1)");

  FrameDumper third;
  third.folder = (dir / "third").string();
  third.every = 3;
  third.limit = 3;
  for (int i = 0; i < 12; ++i) {
    // Reds run 0, 10, 20 and so on, so all twelve frames differ from the one before. Change n has
    // red 10 * (n - 1), which makes the fourth change 30.
    t.Fill(static_cast<uint8_t>(i * 10));
    third.Dump(t.renderer);
  }
  // Changes 1, 4 and 7 are kept; the limit stops the 10th.
  EXPECT_EQ(Files(dir / "third"),
            (std::vector<std::string>{"launcher-frame-0000.bmp", "launcher-frame-0001.bmp",
                                      "launcher-frame-0002.bmp"}));
  EXPECT_EQ(third.dumped, 3);
  // File numbers count saved frames, not changes: number 0001 is the second one saved and holds
  // the fourth change.
  SDL_Surface* loaded = SDL_LoadBMP((dir / "third" / "launcher-frame-0001.bmp").string().c_str());
  ASSERT_NE(loaded, nullptr);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  SDL_ReadSurfacePixel(loaded, 0, 0, &r, &g, &b, &a);
  EXPECT_EQ(r, 30);  // the 4th change
  SDL_DestroySurface(loaded);
  gLog = nullptr;
}

TEST_F(Video, DrainKeepsOtherWindowsEventsInOrder) {
  // Starting video can queue events of its own; they are dropped so that the queue holds just what
  // this test pushes.
  SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  // For motion, x serves as a tag that shows the order later. A close request has no such field
  // and is recorded as -1 when the queue is read.
  auto push = [](uint32_t type, SDL_WindowID id, float x) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
      e.window.windowID = id;
    } else {
      e.motion.windowID = id;
      e.motion.x = x;
    }
    SDL_PushEvent(&e);
  };
  push(SDL_EVENT_MOUSE_MOTION, 900, 1);
  push(SDL_EVENT_MOUSE_MOTION, 5, 2);
  push(SDL_EVENT_WINDOW_CLOSE_REQUESTED, 900, 0);
  push(SDL_EVENT_MOUSE_MOTION, 900, 3);
  // Window 5 is the launcher's, 900 another's. The launcher's motion is taken out, while the other
  // window's three events stay in order. Its close request must not count as the launcher's, hence
  // false here and true once window 5 is asked to close.
  EXPECT_FALSE(DrainLauncherEvents(5));
  std::vector<float> left;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_EVENT_MOUSE_MOTION) left.push_back(e.motion.x);
    if (e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) left.push_back(-1);
  }
  EXPECT_EQ(left, (std::vector<float>{1, -1, 3}));
  push(SDL_EVENT_WINDOW_CLOSE_REQUESTED, 5, 0);
  EXPECT_TRUE(DrainLauncherEvents(5));
}

TEST_F(Video, FrameLimitEndsTheLoop) {
  FakeBackend backend;
  LaunchChoice choice;
  std::string error;
  test::TempDir dir;
  WindowPlacement p;
  // The fifth frame is the last to run: a click at frame 5 is still sent, one at frame 6 is not.
  p.frameLimit = 5;
  p.log = Collect;
  p.dumpFolder = (dir / "frames").string();
  p.dumpEvery = 1;
  p.dumpLimit = 100;
  p.clicks = {{5, 1, 1}, {6, 2, 2}};  // in a corner where nothing is
  // The answer is 1 when the window ends without Play and 0 when Play was pressed. Only the latter
  // leaves a window in gKept.
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  EXPECT_EQ(gKept, nullptr);
  auto logged = [](const std::string& line) {
    return std::find(gLines.begin(), gLines.end(), line) != gLines.end();
  };
  EXPECT_TRUE(logged("launcher: scripted click down at 1,1 (frame 5)"));
  EXPECT_FALSE(logged("launcher: scripted click down at 2,2 (frame 6)"));
  int dumped = 0;
  // Adds one for a line with that prefix. The count can be below the five frames because an
  // unchanged frame is not saved again.
  for (const std::string& line : gLines) dumped += line.starts_with("launcher: dumped ");
  EXPECT_GE(dumped, 1);
  EXPECT_LE(dumped, 5);
  EXPECT_FALSE(backend.waited);
}

void CloseAtOnce() {
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  // A fatal assertion leaves this function alone, not the test that installed it as a hook; it
  // does keep windows[0] from being read when there is none.
  ASSERT_GE(count, 1);
  SDL_Event e{};
  e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
  e.window.windowID = SDL_GetWindowID(windows[0]);
  // SDL_GetWindows hands over an array the caller must free; the windows in it stay SDL's. The id
  // is read first for that reason.
  SDL_free(windows);
  SDL_PushEvent(&e);
}

TEST_F(Video, CloseRequestEndsTheLoopBeforeAFrameIsDrawn) {
  FakeBackend backend;
  LaunchChoice choice;
  std::string error;
  test::TempDir dir;
  WindowPlacement p;
  p.frameLimit = 50;
  p.log = Collect;
  p.windowShown = CloseAtOnce;
  p.dumpFolder = (dir / "frames").string();
  p.dumpLimit = 100;
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  // With 50 frames allowed and dumping on, a single drawn frame would have left a file, so an
  // empty folder shows the request was handled before drawing.
  EXPECT_TRUE(Files(dir / "frames").empty());
}

TEST_F(Video, PlayDuringAnImportCancelsAndWaitsThenKeepsTheWindow) {
  FakeBackend backend;
  backend.running = true;  // started before the window opened
  LaunchChoice choice;
  std::string error;
  WindowPlacement p;
  p.width = 925;
  p.height = 685;
  p.frameLimit = 60;
  p.log = Collect;
  // Both buttons are found with the layout functions for the very size the window is given. If the
  // width or height set above changes, these arguments must follow, or the clicks miss.
  const Rect home = HomePlayRect(925, 685), go = PlayScreenGoRect(925, 685);
  // The first click opens the play screen and the second presses its go button. The release comes
  // a frame after the press, at frame 4, so the gap up to frame 6 lets the new screen come up
  // first.
  p.clicks = {{3, home.x + home.w / 2, home.y + home.h / 2}, {6, go.x + go.w / 2, go.y + go.h / 2}};
  ASSERT_EQ(RunLauncherWindow(backend, choice, error, p), 0) << error;
  EXPECT_TRUE(backend.cancelled);
  EXPECT_TRUE(backend.waited);
  EXPECT_EQ(choice.edition, Edition::Us);
  // Fatal, because the lines below read through the pointer.
  ASSERT_NE(gKept, nullptr);
  EXPECT_EQ(gKept->screens->screen, kStarting);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix and
  // leaves the rest of the line free.
  EXPECT_EQ(gLines.back().rfind("launcher: Play; the window stays open on the Starting screen", 0),
            0u);
  EXPECT_TRUE(DrawStartingWindow(0.5f));
  EXPECT_EQ(gKept->screens->startingProgress, 0.5f);
  CloseStartingWindow();
  EXPECT_EQ(gKept, nullptr);
  EXPECT_TRUE(DrawStartingWindow(0.7f));  // nothing open: nothing to draw
}

TEST_F(Video, StartingWindowClosedByTheUserAnswersFalse) {
  FakeBackend backend;
  LaunchChoice choice;
  std::string error;
  WindowPlacement p;
  p.width = 925;
  p.height = 685;
  p.frameLimit = 60;
  const Rect home = HomePlayRect(925, 685), go = PlayScreenGoRect(925, 685);
  p.clicks = {{2, home.x + home.w / 2, home.y + home.h / 2}, {4, go.x + go.w / 2, go.y + go.h / 2}};
  ASSERT_EQ(RunLauncherWindow(backend, choice, error, p), 0) << error;
  ASSERT_NE(gKept, nullptr);
  SDL_Event e{};
  e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
  // The request has to carry the kept window's own id: requests for other windows are not taken as
  // the launcher's.
  e.window.windowID = SDL_GetWindowID(gKept->window);
  SDL_PushEvent(&e);
  EXPECT_FALSE(DrawStartingWindow(0.1f));
}

TEST_F(Video, PanelsOpenAndAModIsSwitchedOnThroughTheBackEnd) {
  FakeBackend backend;
  LaunchChoice choice;
  std::string error;
  WindowPlacement p;
  p.width = 925;
  p.height = 685;
  p.frameLimit = 22;
  p.modsGiven = true;
  ModRow row;
  row.key = "tidy";
  row.title = "Tidy paths";
  row.forUs = true;
  p.mods = {row};
  // The top buttons stand right-aligned in the order Mods, Settings, Licences.
  SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  float x[3];
  {
    // Button widths depend on the drawn text, so a throwaway LauncherUi measures them. Its block
    // ends before the renderer is destroyed, as it still refers to that renderer.
    LauncherUi measure(renderer, backend);
    // Walks from the right margin leftwards, so x[0] is Licences, x[1] Settings and x[2] Mods.
    // With widths of 100 the right edge is 901, the first centre 851 and, after a gap of 10, the
    // next one 741.
    float bx = 925 - 24;
    const char* labels[] = {"Licences", "Settings", "Mods"};
    for (int i = 0; i < 3; ++i) {
      const float bw = measure.ui.ButtonWidth(labels[i], 0);
      bx -= bw;
      x[i] = bx + bw / 2;
      bx -= 10;
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
  // The panel is 780 wide and centred in 925, which puts its left edge at 72.5; the close button's
  // middle then lies at 773.5. A changed window width would move it.
  const float close = 72.5f + 780 - 24 - 55;
  // Opens Mods, flips the switch of its row and closes the panel, then opens and closes Settings
  // and Licences. Three frames between clicks leave room for press, release and redraw.
  p.clicks = {{2, x[2], 41}, {5, 96.5f + 732 - 72 + 28, 112}, {8, close, 60},
              {11, x[1], 41}, {14, close, 60}, {17, x[0], 41}, {20, close, 60}};
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  EXPECT_EQ(backend.settings["mod.tidy"], "1");
}

// An edited settings file of an edition is listed in the Settings panel, and its button puts the
// kept original back through the back end.
TEST_F(Video, SettingsPutAnEditedFilesOriginalBack) {
  FakeBackend backend;
  backend.edited = {{"data/sound.sam", "/data/us/data/sound.sam", true, 0, false}};
  LaunchChoice choice;
  std::string error;
  WindowPlacement p;
  p.width = 925;
  p.height = 685;
  p.frameLimit = 14;
  p.log = Collect;
  const float settingsX = test::SettingsButtonX(backend);
  // Scrolled to its end, the panel's content ends at y 639: the log's row (56), its heading (46),
  // the data folder's field (56) and heading (46) stand below the edited file's row (46).
  p.wheels = {{460, 400, -100, 5}};
  // The sum works up from the content's end: 639 less 250 puts the edited file's row at 389, and
  // 20 more lands inside its 46 points, at 409. The wheel at frame 5 must come between opening the
  // panel and this click.
  p.clicks = {{2, settingsX, 41}, {8, 96.5f + 716 - 130, 639 - 56 - 46 - 56 - 46 - 46 + 20}};
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  EXPECT_EQ(backend.restored, std::vector<std::string>{"us data/sound.sam"});
}

// Types into the online server field once its click has given it the focus.
void TypeServerAfterItsClick(const char* line) {
  gLines.emplace_back(line);
  // The whole line is compared, position and frame included, so the text is sent once. It is tied
  // to the click at 500,578 set for frame 35 in the test below, released one frame later; moving
  // that click means changing this line too.
  if (gLines.back() != "launcher: scripted click up at 500,578 (frame 36)") return;
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  SDL_Event e{};
  e.type = SDL_EVENT_TEXT_INPUT;
  e.text.windowID = windows != nullptr && count > 0 ? SDL_GetWindowID(windows[0]) : 0;
  // The event holds a bare pointer that is read after this function returns. A literal lives long
  // enough; a local string would not.
  e.text.text = "lobby.test";
  SDL_free(windows);
  SDL_PushEvent(&e);
}

// The Settings panel offers the renderer, the draw distance, the interface size and the free
// camera's choices, factors and switches, and the online server; each click keeps its value.
TEST_F(Video, SettingsOfferTheViewTheFreeCameraAndTheOnlineServer) {
  FakeBackend backend;
  LaunchChoice choice;
  std::string error;
  WindowPlacement p;
  p.width = 925;
  p.height = 685;
  p.frameLimit = 40;
  p.log = TypeServerAfterItsClick;
  const float settingsX = test::SettingsButtonX(backend);
  // The panel's rows stand 50 points apart from y 698 (toggles 40 apart after the sliders); the
  // first wheel brings them up by 400 points, the second by 200 more. Segments split the 526
  // points right of the labels, sliders run from 306.5 over 486 points.
  p.wheels = {{460, 400, -8, 5}, {460, 400, -4, 26}};
  // The first row lies at 698 - 400 = 298 after the first wheel, and 20 more gives 318. Past six
  // rows of 50, the first toggle lies at 998 - 600 = 398 after the second wheel, clicked at 413
  // and the next at 453. On the sliders, 533.3 is about 0.47 of the way along, while 290 lies left
  // of the start at 306.5 and gives the lowest value.
  p.clicks = {{2, settingsX, 41},  {8, 720.8f, 318},  {11, 720.8f, 368}, {14, 720.8f, 418},
              {17, 678, 468},      {20, 533.3f, 518}, {23, 290, 568},    {29, 122, 413},
              {32, 122, 453},      {35, 500, 578}};
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  const std::map<std::string, std::string> kept = {
      {"renderer", "opengl"},
      {"draw_distance", "whole"},
      {"interface_size", "70"},
      {"free_camera_swipe", "move"},
      {"free_camera_look_sensitivity", "2.00"},
      {"free_camera_fly_speed", "0.25"},
      {"free_camera_invert_look", "1"},
      {"free_camera_smoothing", "0"},
      {"online_server", "lobby.test"},
  };
  for (const auto& [key, value] : kept) EXPECT_EQ(backend.Setting(key), value) << key;
}

}  // namespace
}  // namespace kvl::ui

namespace kvl::ui {
namespace {

// At the default window size every edition's tile shows its whole name, on at most two lines that
// fit the tile's title band.
TEST(LauncherTiles, EveryEditionsNameReadsWhole) {
  FakeBackend backend;
  // Nothing is drawn here, the text is just measured, so a tiny surface is enough to build the
  // screens on.
  SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    LauncherUi screens(renderer, backend);
    for (size_t i = 0; i < std::size(kTileEditions); ++i) {
      const std::string title = EditionTitle(kTileEditions[i]);
      const float width = HomeTileRect(i, 925, 685).w - 6 - 28;  // within the frame and its margins
      Style style;
      // TileTitle also picks the style, through the reference, and may shrink the text to fit.
      // Widths and line heights below must be taken with that same style.
      const std::vector<std::string> lines = screens.ui.TileTitle(title, width, style);
      std::string joined;
      for (const std::string& line : lines) {
        EXPECT_LE(screens.text.Width(style, line), width) << line;
        // Lines are joined with one space, as they were broken between words; a shortened or
        // dropped word would make the result differ from the title.
        joined += (joined.empty() ? "" : " ") + line;
      }
      EXPECT_EQ(joined, title);
      EXPECT_LE(lines.size(), 2u) << title;
      EXPECT_LE(static_cast<float>(lines.size()) * screens.text.LineHeight(style), 38) << title;
    }
    Style style;
    EXPECT_EQ(screens.ui.TileTitle("US edition", 200, style), std::vector<std::string>{"US edition"});
    EXPECT_EQ(style.size, 19) << "a title that fits keeps its size";
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
}

}  // namespace
}  // namespace kvl::ui

namespace kvl::ui {
namespace {

TEST(LauncherResult, HeadlineSaysWhatHappenedAndOnlyNewEditionsAreReady) {
  ImportReport missing;
  missing.errors = {"cannot find /home/me/disc.iso"};
  ImportReport added;
  added.filesLookedAt = 4;
  added.written = 2;
  added.editions[assets::EditionIndex(Edition::Us)].unlocked = true;
  added.editions[assets::EditionIndex(Edition::Eur)].unlocked = true;
  ImportReport none;
  none.filesLookedAt = 3;
  const struct {
    const ImportReport* report;
    // A mask of the editions that were ready before the import. With the US bit set, the same
    // report announces the European edition alone.
    uint32_t readyBefore;
    std::string headline;
    std::vector<std::string> ready;
  } cases[] = {
      {&missing, 0, "Nothing was read: cannot find /home/me/disc.iso", {}},
      {&none, 0, "Nothing the game needs was found", {}},
      {&added, 0, "New game files added", {"US edition: ready to play", "European edition: ready to play"}},
      {&added, assets::Bit(Edition::Us), "New game files added", {"European edition: ready to play"}},
  };
  for (const auto& c : cases) {
    std::string headline;
    std::vector<std::string> lines;
    DescribeReport(*c.report, headline, lines, c.readyBefore);
    EXPECT_EQ(headline, c.headline);
    std::vector<std::string> ready;
    // The list holds other lines too, so those about readiness are picked out by their ending,
    // with their order kept.
    for (const std::string& line : lines)
      if (line.ends_with(": ready to play")) ready.push_back(line);
    EXPECT_EQ(ready, c.ready) << c.headline;
  }
}

// The summary line already tells a sibling copy's line when nothing was written, and a translation's
// line always: the Result screen does not list them a second time.
TEST(LauncherResult, ALineTheSummaryHoldsIsNotListedAgain) {
  ImportReport report;
  report.filesLookedAt = 3;
  report.bkwLines = {"Rollmark AKA Brackwell copy recognised (Rollmark); its conversion failed"};
  report.translationLines = {"Polish (unofficial translation) added: text"};
  report.errors = {"a/b: Rollmark AKA Brackwell copy refused: a demo"};
  std::string headline;
  std::vector<std::string> lines;
  DescribeReport(report, headline, lines);
  for (const std::string& told : {report.bkwLines[0], report.translationLines[0], report.errors[0]}) {
    size_t times = 0;
    // Looks for the text inside a line, since the summary may hold it among other words. Zero
    // would mean the message was lost, two that it was listed again beside the summary.
    for (const std::string& line : lines) times += line.find(told) != std::string::npos;
    EXPECT_EQ(times, 1u) << told;
  }
  EXPECT_EQ(lines.front(), report.Summary());
}

// While a check runs the drop overlay says it will refuse the drop, in the refusing colours.
TEST(LauncherDrop, OverlayTellsWhetherTheDropWillBeTaken) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "a check runs" : "idle");
    FakeBackend backend;
    backend.running = running;
    // Full window size, because pixels are read back here at their real places.
    SDL_Surface* surface = SDL_CreateSurface(925, 685, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
      LauncherUi screens(renderer, backend);
      SDL_Event e{};
      e.type = SDL_EVENT_DROP_BEGIN;
      screens.HandleEvent(e);
      screens.Frame(1.0f / 60, 925, 685, 1);
      // SDL gathers draw commands and carries them out later; without this the surface could still
      // lack the overlay when its pixels are read.
      SDL_FlushRenderer(renderer);
      // Down the middle from the top, the card's border is the first line in its colour.
      const auto near = [](const Rgba& a, const Rgba& b) {
        return std::abs(a.r - b.r) < 16 && std::abs(a.g - b.g) < 16 && std::abs(a.b - b.b) < 16;
      };
      int ember = 0, lime = 0;
      // Column 462 is the middle of 925, and 342 is half the height. The scan stops at the first
      // match, so the same colours further down in the card cannot count.
      for (int y = 20; y < 342 && ember + lime == 0; ++y) {
        Rgba c;
        SDL_ReadSurfacePixel(surface, 462, y, &c.r, &c.g, &c.b, &c.a);
        ember += near(c, colour::kEmber);
        lime += near(c, colour::kLimeDeep);
      }
      EXPECT_EQ(ember, running ? 1 : 0);
      EXPECT_EQ(lime, running ? 0 : 1);
      char path[] = "/discs/one";
      e.type = SDL_EVENT_DROP_FILE;
      e.drop.data = path;
      screens.HandleEvent(e);
      e = {};
      e.type = SDL_EVENT_DROP_COMPLETE;
      screens.HandleEvent(e);
      // Compares two truths: the notice has to appear when a check runs and must be absent when
      // idle, so one line covers both rounds.
      EXPECT_EQ(screens.CurrentNotice() == "A check is running: drop again when it has finished", running);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
}

}  // namespace
}  // namespace kvl::ui

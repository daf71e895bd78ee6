// The park screen over the kit's level: the interface set up for a park with the key tables and the
// editing tools, presses and keys given to the game view window as the interface delivers them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "base/game_switches.h"
#include "game/economy/object.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceCursor.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/panels/dialogs.h"
#include "game/panels/error_queue.h"
#include "game/panels/help_window.h"
#include "game/panels/main_panel.h"
#include "game/panels/pause_window.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_staffStatus.h"
#include "game/panels/ui_visitorStatus.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/shell/player_settings.h"
#include "game/view/camera.h"
#include "game/view/engine_files.h"
#include "tests/game/panels/park_screen_fixture.h"
#include "tests/game/sound_fake.h"
#include "tests/game/world/tools_fixture.h"
#include "tests/kit/pictures.h"

extern int32_t gGameType;

namespace kvl::test {
namespace {

TEST_F(ParkScreen, AClickOverGrassStartsPathDrawingUnderThePathCursor) {
  ASSERT_NE(gGameWindow, nullptr);
  ASSERT_NE(gFirstPersonWindow, nullptr);
  EXPECT_EQ(gUIKeyboardWindow, gGameWindow);
  // The kit's cursors: 22 slots, the path cursor animated over three frames.
  ASSERT_NE(gCursorTable, nullptr);
  auto* path = dynamic_cast<InterfaceWMCursor*>(gCursorTable->GetEntry(3));
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->mFrames, 3);

  gIntrface.mPointedCell = Grass();
  ASSERT_NE(gIntrface.mPointedCell, 0);
  // The help strip's texts, counted as its text object is told them.
  struct TextCount : InterfaceDrawObject {
    void Change(uint32_t mask, DOChange*) override { texts += (mask & 0x100) != 0; }
    int texts = 0;
  };
  ASSERT_NE(gUIHelpWindow.mStrip, nullptr);
  auto* strip = new TextCount;
  gUIHelpWindow.mStrip->SetClientDrawObject(strip);
  // Entering describes the cell and starts afresh; each frame describes it again.
  Send(65537, At(500, 500), 0);
  EXPECT_EQ(gContextKind, 0);
  Send(30, 0, 0);
  EXPECT_EQ(gContextKind, 2);
  EXPECT_EQ(gGameWindow->mCursor, 3);
  const int helps = strip->texts;
  EXPECT_GE(helps, 1);
  Send(30, 0, 0);
  EXPECT_EQ(strip->texts, helps);  // unchanged kind: not rewritten

  Send(65541, 0, At(500, 500));
  EXPECT_EQ(CurrentMode(), 3);
}

TEST_F(ParkScreen, ARightClickCancelsTheToolOnlyWhenShortAndStill) {
  struct Case {
    const char* what;
    uint32_t held;
    int16_t moved;
    bool cancels;
  };
  const Case cases[] = {
      {"200 ms, still", 200, 0, true},
      {"201 ms", 201, 0, false},
      {"8 units", 0, 8, true},
      {"9 units", 0, 9, false},
  };
  for (const Case& c : cases) {
    gIntrface.mPointedCell = Grass();
    Send(65537, At(500, 500), 0);
    Send(65541, 0, At(500, 500));
    Send(65540, 0, At(500, 500));
    ASSERT_EQ(CurrentMode(), 3) << c.what;
    Send(65541, 1, At(500, 500));
    if (c.moved) Send(65539, At(static_cast<int16_t>(500 + c.moved), 500), 0);
    clock_.now += c.held;
    Send(30, 0, 0);
    Send(65540, 1, At(500, 500));
    EXPECT_EQ(CurrentMode(), c.cancels ? 1 : 3) << c.what;
    CMouse::AssignDefaultMode();
  }
}

TEST_F(ParkScreen, ControlClickOnARideWithoutTheMoneyPlaysSound29) {
  CObject* ride = MakeThing<CObject>(Grass(), ObjectId{kRide3}, int32_t{0}, int32_t{0});
  ASSERT_NE(ride, nullptr);
  const MapId cell = ride->GetMapId();
  ASSERT_NE(CCellBase::MapCellOf(cell)->mWho, 0);
  CCellBase::MapCellOf(cell)->mType = CELL_RIDE;
  gIntrface.mPointedCell = cell;
  Bank()->mBalance = -1;

  RecordingAudio audio;
  XnAudioSystem* oldSystem = gAudioSystem;
  const int32_t oldWanted = gSoundWanted, oldOn = gSoundSystemOn;
  gAudioSystem = &audio;
  gSoundWanted = gSoundSystemOn = 1;
  gUIMainShiftState = 12;
  Send(65537, At(400, 400), 0);
  Send(65541, 0, At(400, 400));
  EXPECT_EQ(gContextKind, 4);
  gAudioSystem = oldSystem;
  gSoundWanted = oldWanted;
  gSoundSystemOn = oldOn;
  ASSERT_FALSE(audio.events.empty());
  EXPECT_EQ(audio.events.back().event, 29u);
  EXPECT_EQ(CurrentMode(), 1);

  // Without Control the click opens the ride's status panel.
  gUIMainShiftState = 0;
  Send(65541, 0, At(400, 400));
  EXPECT_TRUE(gRideStatusPanel.IsOpen());
  EXPECT_EQ(gStaffRoomPanelThing, ride);
}

TEST_F(ParkScreen, ASecondPanelClosesTheFirstAndTakesTheKeyboard) {
  EXPECT_FALSE(UIMain_CheckPanel());
  InterfaceWindow* first = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 501, 100, 100, 400, 400);
  InterfaceWindow* second = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 502, 100, 100, 400, 400);
  UIMain_SetPanel(first);
  EXPECT_EQ(gUIKeyboardWindow, first);
  EXPECT_EQ(gKeyTableCamera->mEnabled, 0);
  EXPECT_TRUE(UIMain_CheckPanel());
  UIMain_SetPanel(second);
  EXPECT_EQ(gUIPanelWindow, second);
  EXPECT_EQ(gUIKeyboardWindow, second);
  UIMain_CheckPanel();
  EXPECT_EQ(gUIKeyboardWindow, gGameWindow);
  EXPECT_EQ(gKeyTableCamera->mEnabled, 1);
}

TEST_F(ParkScreen, ClosingTheGameViewLetsGoOfHeldCameraKeys) {
  gKeyTableCamera->KeyDown(-15, 0);
  gPortWasdHeld[0] = 104;
  gKeyTableCamera->KeyDown(104, 0);
  UI_SendMessage(gGameWindow, 4, 0, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gGameWindow, nullptr);
  EXPECT_EQ(gPortWasdHeld[0], 0);
  for (uint16_t i = 0; i < gKeyTableCamera->mCount; ++i) EXPECT_EQ(gKeyTableCamera->mEntries[i].held, 0) << i;
}

TEST_F(ParkScreen, TheBankruptMessageIgnoresEarlyClicksButNotEscape) {
  gUIInterface.Bankrupt(nullptr);
  ASSERT_NE(gBankruptWindow, nullptr);
  EXPECT_TRUE(UIMain_IsKeyTableDisabled());
  EXPECT_EQ(gUIKeyboardWindow, gBankruptWindow);
  // The message box of its script swells and shrinks about its centre.
  InterfaceWindow* box = gBankruptWindow->GetWindow(90);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->mPosition.SameAs(CoolRect(174, 500, 1874, 1000)));
  EXPECT_EQ(box->mAnimating, 1);
  EXPECT_EQ(box->mAnimation, gBankruptAnim);
  EXPECT_EQ(box->mPivotX, 1024);
  EXPECT_EQ(box->mPivotY, 750);
  clock_.now += 2000;
  UI_SendMessage(gBankruptWindow, 65542, 1, 0);
  EXPECT_NE(gBankruptWindow, nullptr);
  clock_.now += 1;
  UI_SendMessage(gBankruptWindow, 65542, 1, 0);
  EXPECT_EQ(gBankruptWindow, nullptr);
  EXPECT_FALSE(UIMain_IsKeyTableDisabled());

  gUIInterface.Bankrupt(nullptr);
  UI_SendMessage(gBankruptWindow, 65547, 27, 0);
  EXPECT_EQ(gBankruptWindow, nullptr);
}

// The congratulations box takes no clicks itself; the window under it closes on a click after
// 2000 ms or on Escape, ends the winning sequence and, in the easy game, says so in a message box.
TEST_F(ParkScreen, TheCongratulationsCloseAfterTwoSecondsOrOnEscape) {
  const int32_t oldType = gGameType;
  for (int32_t type : {0, 2}) {
    gGameType = type;
    gUIInterface.Congratulations(nullptr);
    InterfaceWindow* full = gUIKeyboardWindow;
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetID(), 29810);
    InterfaceWindow* box = full->GetWindow(801);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->GetAttr() & UIATTR_DISABLED, 0u);
    EXPECT_EQ(box->mAnimation, gCongratsAnim);
    EXPECT_EQ(gGameWindow->GetAttr() & UIATTR_SHOWN, 0u);
    clock_.now += 2000;
    UI_SendMessage(full, 65542, 1, 0);
    EXPECT_EQ(gUIKeyboardWindow, full);
    if (type == 0) {
      clock_.now += 1;
      UI_SendMessage(full, 65542, 1, 0);
    } else {
      UI_SendMessage(full, 65547, 27, 0);
    }
    UI_DispatchMessages(4096);
    EXPECT_NE(gGameWindow->GetAttr() & UIATTR_SHOWN, 0u);
    // In the easy game a message box says so and takes the keyboard until its button closes it.
    InterfaceWindow* message = nullptr;
    for (InterfaceWindow* c = gUIRootWindow->GetChild(); c; c = c->GetNext())
      if (InterfaceWindow* b = c->GetWindow(kDialogBoxId)) message = b;
    EXPECT_EQ(message != nullptr, type == 2) << type;
    if (message) {
      EXPECT_EQ(gUIKeyboardWindow, message);
      UI_SendMessage(message, 256, kDialogButtonId, 0);
      UI_DispatchMessages(4096);
    }
    EXPECT_EQ(gUIKeyboardWindow, gGameWindow) << type;
    EXPECT_FALSE(UIMain_IsKeyTableDisabled()) << type;
  }
  gGameType = oldType;
}

TEST_F(ParkScreen, PostLevelLoadRebuildsTheBankruptWindowAndShowsTheDate) {
  world_->mWorldState = CWorld::WORLD_BANKRUPT;
  ASSERT_FALSE(GameWindowToggle_Hidden());
  world_->mGameTick = 24;  // the second day
  gMainPanelDate = {};
  gUIInterface.PostLevelLoad();
  EXPECT_TRUE(GameWindowToggle_Hidden());
  ASSERT_NE(gBumholeWindow, nullptr);
  EXPECT_FALSE(UIMain_IsKeyTableDisabled());
  ASSERT_NE(gBumholeWindow->GetWindow(90), nullptr);
  EXPECT_EQ(gBumholeWindow->GetWindow(90)->mHandler, &BankruptWindowMsg);
  EXPECT_EQ(gUIKeyboardWindow, gBumholeWindow);
  EXPECT_EQ(gMainPanelDate.day, 2);
  EXPECT_EQ(gMainPanelDate.month, 1);
  EXPECT_EQ(gMainPanelDate.year, 100);
  world_->mWorldState = CWorld::WORLD_RUNNING;
  ToggleGameWindow();
}

// The receiver passes each event the panels show to the facade, and nothing else.
TEST_F(ParkScreen, TheReceiverForwardsItsTypes) {
  CThing* receiver = GetThing(world_->mUIMsgReceiver);
  ASSERT_NE(receiver, nullptr);
  for (int type : {18, 10, 7, 8, 27, 15, 19, 28}) EXPECT_TRUE(CMessageCentre::Get()->IsSubscribed(receiver->GetThingId(), type));

  CObject* ride = MakeThing<CObject>(Grass(), ObjectId{kRide3}, int32_t{0}, int32_t{0});
  const ThingId id = ride->GetThingId();
  CMsgRideBrokenDown broken(id);
  CMsgRideCondemned condemned(id);
  CMsgEvent labOn(5), labOff(6), opened(3);
  // A breakdown or condemnation refreshes the open ride panel's figures.
  UIMain_GotoStatusPanelForThing(ride);
  ASSERT_TRUE(gRideStatusPanel.IsOpen());
  InterfaceWindow* condition = gUIPanelWindow->GetWindow(15893)->GetWindow(15897);
  ASSERT_NE(condition, nullptr);
  for (auto [msg, percent] : {std::pair<CMsg*, float>{&broken, 40.0f}, std::pair<CMsg*, float>{&condemned, 30.0f}}) {
    ride->mCondition = percent;
    CMessageCentre::Get()->PostMessage(msg);
    EXPECT_EQ(condition->GetValue(), static_cast<int32_t>(percent) * 1024 / 100);
  }
  UIMain_CheckPanel();
  // The staff-room event reaches the staff room panel's list (staff_panels_test.cpp). The lab's
  // events reach the main panel, whose research button stays as it is in every game type; the
  // park opening changes no panel.
  InterfaceWindow* research = gMainPanel->GetWindow(kMainButtonsId)->GetWindow(kResearchButtonId);
  ASSERT_NE(research, nullptr);
  const uint32_t attributes = research->GetAttr();
  const int32_t oldType = gGameType;
  for (int32_t type : {0, 2}) {
    gGameType = type;
    for (CMsg* msg : std::initializer_list<CMsg*>{&labOn, &labOff, &opened}) {
      CMessageCentre::Get()->PostMessage(msg);
      EXPECT_EQ(research->GetAttr(), attributes) << type;
    }
  }
  gGameType = oldType;
}

TEST_F(ParkScreen, DeathsOfVisitorsAndStaffLeaveThePanels) {
  CPerson* visitor = MakeThing<CPerson>(Grass());
  CStaff* guard = STAFF_MakeGeneric(CThing::MODEL_GUARD, Grass());
  ASSERT_NE(guard, nullptr);
  // The visitor's panel closes, and the locator following each lets it go.
  CreateVisitorStatusPanel(visitor);
  ASSERT_TRUE(gVisitorStatusPanel.IsOpen());
  gStaffPanelThing = visitor->GetThingId();
  visitor->KillMe();
  EXPECT_FALSE(gVisitorStatusPanel.IsOpen());
  EXPECT_EQ(gStaffPanelThing, 0);
  // The staff panel showing the guard closes with it.
  CreateStaffStatusPanel(guard);
  ASSERT_TRUE(gStaffStatusPanel.IsOpen());
  gStaffPanelThing = guard->GetThingId();
  guard->KillMe();
  EXPECT_FALSE(gStaffStatusPanel.IsOpen());
  EXPECT_EQ(gStaffPanelThing, 0);
}

TEST_F(ParkScreen, TheFrameShowsAQueuedErrorBeforeItsFirstDispatch) {
  AddUIErrorText("the park needs rides");
  gUIInterface.Process();
  ASSERT_NE(gUIErrorDialog, nullptr);
  // The box's own messages went out in the same frame: it holds the keyboard.
  EXPECT_EQ(gUIKeyboardWindow, gUIErrorDialog);
  UI_SendMessage(gUIErrorDialog, 256, kDialogButtonId, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gUIErrorDialog, nullptr);
}

// Cursor pictures as the game reads them, through game paths.
using CursorPictures = RootsTest;

TEST_F(CursorPictures, FramesAreThirtyTwoPixelSquaresOfTheStrip) {
  std::filesystem::create_directories(game() / "data");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    int frames;
  };
  const std::vector<Case> cases = {
      {"96 wide", kit::CursorStrip(3), true, 3},
      {"40 wide", kit::CursorStrip(1, 8), true, 1},
      {"32 bits", kit::CursorStrip(2, 0, 32, 32), true, 2},
      {"taller than a frame", kit::CursorStrip(1, 0, 40), true, 1},
      {"31 rows", kit::CursorStrip(1, 0, 31), false, 0},
      {"not a picture", std::vector<uint8_t>(10, 7), false, 0},
  };
  for (const Case& c : cases) {
    std::ofstream(game() / "data" / "c.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    InterfaceWMCursor cursor;
    EXPECT_EQ(cursor.LoadData("data:c.tga"), c.loads) << c.what;
    EXPECT_EQ(cursor.mFrames, c.frames) << c.what;
    EXPECT_EQ(cursor.mCursor != nullptr, c.loads) << c.what;
  }
  InterfaceWMCursor missing;
  EXPECT_FALSE(missing.LoadData("data:none.tga"));
  // Without a picture the cursor does nothing when used, shown or hidden.
  missing.Use(1);
  missing.Use(0);
  EXPECT_EQ(missing.Show(), 0);
  EXPECT_EQ(missing.Hide(), 0);
}

TEST(ObjectStates, StaffFramesAndStateColours) {
  const std::pair<int, int> frames[] = {{-1, 9}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {7, 9}};
  for (const auto& [state, frame] : frames) EXPECT_EQ(UIMain_GetStaffStateFrame(state), frame) << state;
  EXPECT_EQ(UIMain_GetObjectStateRow(21), 385);
  EXPECT_EQ(UIMain_GetObjectStateTextColour(3), 0xFF321EFFu);
  EXPECT_EQ(UIMain_GetObjectStateTextColour(0), 0xFFFFFFFFu);
  EXPECT_EQ(UIMain_GetObjectStateTextColour(22), 0xFF961EFFu);
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

class LetterKeys : public ParkScreen {
 protected:
  void SetUp() override {
    ParkScreen::SetUp();
    oldWasd_ = gPortWasdCamera;
    oldFree_ = gPortFreeCamera;
    oldPlain_ = gPortPlainKey;
    gPortWasdCamera = 1;
    gPortFreeCamera = 0;
    gPortPlainKey = nullptr;
    gPortFree = PortFreeRecord{};
    gFirstPersonFlags = 0;
  }
  void TearDown() override {
    FreeCamera_ReleaseAll();
    gPortWasdCamera = oldWasd_;
    gPortFreeCamera = oldFree_;
    gPortPlainKey = oldPlain_;
    gPortFree = PortFreeRecord{};
    gFirstPersonFlags = 0;
    ParkScreen::TearDown();
  }
  static int16_t Held(int16_t code) {
    const int32_t at = gKeyTableCamera->Search(code, 0);
    return at < 0 ? -1 : gKeyTableCamera->mEntries[at].held;
  }
  uint8_t oldWasd_ = 0, oldFree_ = 0;
  char (*oldPlain_)(uint8_t) = nullptr;
};

TEST_F(LetterKeys, WPressesAndReleasesThePanKey) {
  ASSERT_GE(gKeyTableCamera->Search(104, 0), 0);
  EXPECT_EQ(PortWasdCameraKey('W', 0, true), 1);
  EXPECT_EQ(Held(104), 1);
  EXPECT_EQ(PortWasdCameraKey('W', 0, false), 1);
  EXPECT_EQ(Held(104), 0);
  EXPECT_EQ(PortWasdCameraKey('W', 12, true), 0);
  EXPECT_EQ(Held(104), 0);
  EXPECT_EQ(PortWasdCameraKey('K', 0, true), 0);

  // Pressed over the park, let go in first person: the park's key is the one released.
  EXPECT_EQ(PortWasdCameraKey('W', 0, true), 1);
  gFirstPersonFlags = 0x2;
  EXPECT_EQ(PortWasdCameraKey('W', 0, false), 1);
  EXPECT_EQ(Held(104), 0);
  EXPECT_EQ(gPortWasdHeld[0], 0);

  // Through the game view window, as the interface delivers keys.
  gFirstPersonFlags = 0;
  Send(65546, 'W', 0);
  EXPECT_EQ(Held(104), 1);
  Send(65547, 'W', 0);
  EXPECT_EQ(Held(104), 0);
}

TEST_F(LetterKeys, FreeFlightOnlySetsBits) {
  gPortFreeCamera = 1;
  gPortFree.flyMode = 1;
  const int keys[] = {'Q', 'E', 'Z', 'X', 'W', 'A', 'S', 'D', 8704, 8448};
  for (int key : keys) EXPECT_EQ(PortWasdCameraKey(key, 0, true), 1) << key;
  EXPECT_EQ(gPortFree.heldBits, 0x6FFu);
  for (uint16_t code : gPortFree.heldKeys) EXPECT_EQ(code, 0);
  for (uint16_t code : gPortWasdHeld) EXPECT_EQ(code, 0);
  for (int key : keys) EXPECT_EQ(PortWasdCameraKey(key, 0, false), 1) << key;
  EXPECT_EQ(gPortFree.heldBits, 0u);
}

TEST_F(LetterKeys, AHeldTabSwitchesFreeFlightOnce) {
  gPortFreeCamera = 1;
  EXPECT_EQ(PortWasdCameraKey(9, 0, true), 1);
  EXPECT_EQ(gPortFree.flyMode, 1);
  EXPECT_EQ(PortWasdCameraKey(9, 0, true), 1);
  EXPECT_EQ(gPortFree.flyMode, 1);
  EXPECT_EQ(PortWasdCameraKey(9, 0, false), 1);
  EXPECT_EQ(PortWasdCameraKey(9, 0, true), 1);
  EXPECT_EQ(gPortFree.flyMode, 0);
  // Out of free flight Q presses its turning key.
  PortWasdCameraKey(9, 0, false);
  EXPECT_EQ(PortWasdCameraKey('Q', 0, true), 1);
  EXPECT_EQ(gPortFree.heldKeys[0], 9472);
}

// On an AZERTY layout the key at the US W position gives Z; it pans as W does on a US keyboard.
char AzertyKey(uint8_t position) {
  switch (position) {
    case 13: return 'Z';
    case 0: return 'Q';
    case 1: return 'S';
    case 2: return 'D';
    case 12: return 'A';
    case 6: return 'W';
    default: return 0;
  }
}

TEST_F(LetterKeys, LettersFollowTheLayoutByKeyPosition) {
  gPortPlainKey = AzertyKey;
  EXPECT_EQ(PortWasdCameraKey('Z', 0, true), 1);
  EXPECT_EQ(Held(104), 1);
  EXPECT_EQ(PortWasdCameraKey('W', 0, true), 0);
  EXPECT_EQ(PortWasdCameraKey('Z', 0, false), 1);
  EXPECT_EQ(Held(104), 0);
}

}  // namespace
}  // namespace kvl::test

/*
 * Tries to make an island for each theme the game names, keeps one current and carries that choice
 * into play. Show parses the theme descriptors before it picks a current island, because the
 * search, signs and sounds work on the islands just made. mCurrentIsland changes by key or button
 * only while mZoomState is circling; SelectCurrentIsland leaves that state, ProcessCancel returns
 * to it and EnterCurrentIsland hands the theme to the game. gLobbyIslandTheme outlives Hide, so
 * the next Show can return to the same island.
 */
#include "game/lobby/lobby_theme_islands.h"

#include <cmath>
#include <string>

#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_controllers.h"
#include "game/lobby/lobby_flying.h"
#include "game/lobby/lobby_meshes.h"
#include "game/panels/ui_text.h"
#include "game/save/master_save.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "host/content_overlays.h"
#include "host/msl.h"
#include "host/tessel_system.h"

XnDynamicStringTemplate<char> gLobbyIslandTheme;
CLBIsland* gBkwRingLast[2] = {nullptr, nullptr};
InterfaceWindow* gBkwRingHint = nullptr;
const char16_t kBkwRingHintToOne[] = u"Tab: the original islands";
const char16_t kBkwRingHintToTwo[] = u"Tab: Sultan Sands, Frost Reach, Realm of Gears";

namespace {

constexpr int kSignUnits = 256;
constexpr uint8_t kHintFont = 6;
constexpr int32_t kIdlePromptA = 394, kIdlePromptB = 395;

// Null gives an empty string. The cast through unsigned char matters above 127: byte 0xE9 becomes
// 0x00E9, where a signed char would widen to 0xFFE9.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (const char* p = text ? text : ""; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

const char* ThemeText() { return gLobbyIslandTheme.m_text ? gLobbyIslandTheme.m_text : ""; }

void CloseHint() {
  if (!gBkwRingHint) return;
  InterfaceWindow* hint = gBkwRingHint;
  gBkwRingHint = nullptr;
  UI_SendMessage(hint, 4, 0, 0);
}

}  // namespace

bool LobbyEasyGame() { return CGameType::Instance().GetGameType() == kGameTypeEasy; }

void CLBScreenComponentThemeIslands::Show() {
  if (mVisible) return;
  CLBScreenComponentIslands::Show();
  CreateIslandLobbyController();
  ShowIslandLobbyController();
  for (int i = 0; i < gGame.ThemeCount(); ++i) {
    const char* theme = gGame.ThemeName(i);
    if (!theme) continue;
    std::u16string gateA, gateB;
    gGame.GetLocalisedThemeGateNames(Widen(theme).c_str(), gateA, gateB);
    // A theme without a descriptor is logged by the reader and makes no island.
    ParseThemeDescriptor(theme, nullptr, -1, gateA.c_str(), gateB.c_str());
  }
  ResetCurrentIsland(0);
  UpdateIslandLobbyUI();
  UpdateSigns();
  gBkwFlightIsland = nullptr;
  gBkwRingLast[0] = gBkwRingLast[1] = nullptr;
  if (gModBkwIslands) BkwShowHint();
  if (mCurrentIsland) mCurrentIsland->StartLoopingSounds();
}

void CLBScreenComponentThemeIslands::Hide() {
  if (!mVisible) return;
  CLBScreenComponentIslands::Hide();
  DeleteIslandListEntries();
  // The islands have just been deleted, so the flight and both ring memories must stop pointing at
  // them.
  gBkwFlightIsland = nullptr;
  gBkwRingLast[0] = gBkwRingLast[1] = nullptr;
  if (gLobbyMeshes) {
    gLobbyMeshes->HideHeightfield();
  }
  if (gLobbyFlyingMeshes) gLobbyFlyingMeshes->DeleteFlyingMeshGroupListEntries();
  if (gLobbyMeshes) gLobbyMeshes->DeleteMeshInstanceListEntries();
  HideIslandLobbyController();
  RemoveIslandLobbyController();
  CloseHint();
}

void CLBScreenComponentThemeIslands::Tick() {
  TickIslands();
  if (UserInfo()->LoggedIn() && gLobbyScreens && gLobbyScreens->mAdvisor)
    gLobbyScreens->mAdvisor->SetTimeoutResponse((msl_rand() & 1) ? kIdlePromptB : kIdlePromptA, kIdlePromptTimeout);
}

void CLBScreenComponentThemeIslands::Turn(int direction) {
  // In an easy game the island can't be changed. Otherwise 1 goes to the next island and 0 to the
  // previous one, and only while circling, so a turn can't swap the target of a selection under
  // way.
  if (mZoomState != kIslandZoomCircling || LobbyEasyGame()) return;
  if (IslandCount() > 0) GotoIsland(direction);
  ShowIslandLobbyController();
  UpdateIslandLobbyUI();
}

void CLBScreenComponentThemeIslands::GotoNextIsland() { Turn(1); }
void CLBScreenComponentThemeIslands::GotoPreviousIsland() { Turn(0); }

void CLBScreenComponentThemeIslands::WindowMessagesFn(int message, int a, int) {
  if (message == kLobbyKeyReleased) {
    if (a == kLobbyKeyLeft || a == kLobbyKeyRight)
      Turn(a == kLobbyKeyRight ? 1 : 0);
    else if (a == kLobbyKeyReturn)
      SelectCurrentIsland();
    else if (a == kLobbyKeyTab && gModBkwIslands)
      BkwSwitchRing();
  } else if (message == kLobbyButtonPressed) {
    if (a == 0)
      SelectCurrentIsland();
    else if (a == 1 && gModBkwIslands)
      BkwSwitchRing();
  }
}

int CLBScreenComponentThemeIslands::ProcessCancel() {
  int cancelled = 0;
  if (mZoomState != kIslandZoomCircling) {
    if (mZoomState == kIslandZoomFlying && mCurrentIsland && mCurrentIsland->mGateMesh)
      mCurrentIsland->mGateMesh->PlayAnim(1, 0);
    mZoomState = kIslandZoomCircling;
    cancelled = 1;
  }
  // SelectCurrentIsland hid the controller and closed the hint, so both are brought back here.
  ShowIslandLobbyController();
  UpdateIslandLobbyUI();
  if (gModBkwIslands) BkwShowHint();
  return cancelled;
}

void CLBScreenComponentThemeIslands::SelectCurrentIsland() {
  // Only a logged-in player chooses; the camera only circles an island for one.
  if (mZoomState != kIslandZoomCircling || !mCurrentIsland || !UserInfo()->LoggedIn()) return;
  if (!LobbyEasyGame()) {
    // A theme without a master-save record can't be chosen, and the key count has to reach the
    // cost: with a cost of 3, two keys are refused and three pass. An easy game skips both tests.
    CFSGlobalParkData* data = MasterSave()->GetInfoOn(mCurrentIsland->Name());
    if (!data) return;
    // The keys are compared, never spent.
    if (MasterSave()->HowManyKeys() < data->KeyCostToEnter()) return;
  }
  // Leaving the circling state locks the choice: Turn, BkwSwitchRing and a second selection all
  // return early until the state is circling again.
  mZoomState = kIslandZoomTurning;
  KeyParticlePOUFFE();
  HideIslandLobbyController();
  CloseHint();
}

void CLBScreenComponentThemeIslands::EnterCurrentIsland() {
  if (!mCurrentIsland) return;
  // ResetCurrentIsland looks for this name when the islands are shown again.
  gLobbyIslandTheme = mCurrentIsland->Name();
  gGame.SetCurrentTheme(mCurrentIsland->Name());
  if (gLobby) gLobby->mState = kLobbyPlay;
}

void CLBScreenComponentThemeIslands::ResetCurrentIsland(int clear) {
  mCurrentIsland = IslandAt(0);
  if (clear) {
    gLobbyIslandTheme = "";
    return;
  }
  LobbyWalk(mIslands, [this](CLBIsland* island) {
    if (NS_Tessel::_stricmp(island->Name(), ThemeText()) == 0) mCurrentIsland = island;
  });
}

void CLBScreenComponentThemeIslands::UpdateSigns() {
  const bool loggedIn = UserInfo()->LoggedIn();
  LobbyWalk(mIslands, [loggedIn](CLBIsland* island) {
    std::u16string a, b;
    CFSGlobalParkData* data = loggedIn ? MasterSave()->GetInfoOn(island->Name()) : nullptr;
    if (data) {
      // Zero-filled buffers are valid empty strings even before the getters write to them.
      char16_t bufferA[kSignUnits] = {}, bufferB[kSignUnits] = {};
      data->GetSignNameA(bufferA, kSignUnits);
      data->GetSignNameB(bufferB, kSignUnits);
      a = bufferA;
      b = bufferB;
    } else {
      // Nobody logged in, or a theme the master save knows nothing of: the gate's own names.
      gGame.GetLocalisedThemeGateNames(Widen(island->Name()).c_str(), a, b);
    }
    for (CLBMeshInstance* mesh : {island->mIslandMesh, island->mGateMesh})
      if (mesh) mesh->SetRideSigns(a.c_str(), b.c_str());
  });
}

// BkwRing has to yield 0 or 1, since its result indexes gBkwRingLast and 1 - ring names the other
// ring. Only the first 16 islands are searched.
void CLBScreenComponentThemeIslands::BkwSwitchRing() {
  if (!gModBkwIslands || mZoomState != kIslandZoomCircling || !mCurrentIsland || LobbyEasyGame()) return;
  const int32_t n = IslandCount() < 16 ? IslandCount() : 16;
  const int ring = BkwRing(mCurrentIsland->Name());
  const int other = 1 - ring;
  CLBIsland* destination = nullptr;
  CLBIsland* firstOther = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    CLBIsland* island = IslandAt(i);
    if (BkwRing(island->Name()) != other) continue;
    if (!firstOther) firstOther = island;
    // The remembered pointer is compared with the listed islands, not followed, so one that
    // matches none falls back to the ring's first island.
    if (island == gBkwRingLast[other]) destination = island;
  }
  if (!destination) destination = firstOther;
  // Nothing has changed by this point, so with no island in the other ring the current island and
  // its sounds carry on.
  if (!destination) return;
  gBkwRingLast[ring] = mCurrentIsland;
  mCurrentIsland->StopLoopingSounds();
  mCurrentIsland = destination;
  mZoomState = kIslandZoomCircling;
  const s3DPoint camera = mCameraPosition;
  const s3DPoint& to = destination->mPosition;
  // The orbit is joined on the side facing the camera. A camera 300 units along +x from the island
  // at equal z gives atan2(300, 0), a quarter turn, so the orbit point lies mOrbitRadius along +x
  // too.
  mAngle = LobbyWrapAngle(std::atan2(camera.x - to.x, camera.z - to.z));
  const s3DPoint orbit{to.x + mOrbitRadius * std::sin(mAngle), to.y + mVerticalOffset,
                       to.z + mOrbitRadius * std::cos(mAngle)};
  // Both waypoints lie 60 above the higher end: a camera at 100 and an orbit point at 140 give
  // 200. The first is straight above the camera, the second above the orbit point, so the crossing
  // is level.
  const float h = 60 + (camera.y > orbit.y ? camera.y : orbit.y);
  gBkwFlight.waypoints[0] = {camera.x, h, camera.z};
  gBkwFlight.waypoints[1] = {orbit.x, h, orbit.z};
  gBkwFlight.count = 2;
  gBkwFlightIsland = destination;
  destination->StartLoopingSounds();
  ShowIslandLobbyController();
  UpdateIslandLobbyUI();
  BkwShowHint();
}

void CLBScreenComponentThemeIslands::BkwShowHint() {
  // Closing first keeps it to one hint at a time and leaves none behind when a test below returns.
  CloseHint();
  if (!gModBkwIslands || !gLobby || !gLobby->mWindow || !mCurrentIsland) return;
  bool secondRing = false;
  LobbyWalk(mIslands, [&](CLBIsland* island) { secondRing = secondRing || BkwRing(island->Name()); });
  if (!secondRing) return;
  const char16_t* text = BkwRing(mCurrentIsland->Name()) ? kBkwRingHintToOne : kBkwRingHintToTwo;
  XnRect measured{0, 0, 0, 0};
  UI_MeasureText(text, XnRect{0, 0, 32000, 32000}, kHintFont, 0, 0, 0, &measured);
  if (gUIRealScreenWidth == 0 || gUIRealScreenHeight == 0) return;
  // Pixels become units of a 2048 by 1536 layout. Text 300 pixels wide on a 1024-pixel screen
  // gives w = 600 and left = 724, which centres it on 1024. The test above keeps a zero screen
  // size out of the division.
  const int32_t w = ((measured.right - measured.left) * 2048) / gUIRealScreenWidth;
  const int32_t h = ((measured.bottom - measured.top) * 1536) / gUIRealScreenHeight;
  const int32_t left = 1024 - w / 2;
  InterfaceWindow* hint = gLobby->mWindow->CreateObject(1, 3, kBkwRingHintId, static_cast<int16_t>(left), 28,
                                                        static_cast<int16_t>(left + w), static_cast<int16_t>(28 + h));
  if (!hint) return;
  hint->SetClientDrawObject(new InterfaceTextObjectSprite);
  hint->SetFont(GetFontTableEntry(kHintFont));
  hint->SetClientDrawText(text);
  gBkwRingHint = hint;
}

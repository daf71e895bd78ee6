// The online park's view: the handler shared by the chat panel's root and the full-screen online
// window (camera, keys, the in-game pointer, riding a ride under the pointer), and first person, in
// which the own avatar is hidden and follows the camera.
#include <cmath>

#include "game/economy/object.h"
#include "game/game_text.h"
#include "game/input/key_tables.h"
#include "game/input/mouse.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby_pace.h"
#include "game/panels/help_window.h"
#include "game/panels/main_menus.h"
#include "game/panels/ui_main.h"
#include "game/postcards/postcard_panel.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_preview.h"
#include "game/view/camera.h"
#include "game/visits/chat_panel.h"
#include "game/visits/online_control.h"
#include "game/world/ride_footprints.h"
#include "game/world/thing.h"
#include "host/kells_core.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

// Set by kMsgEntered and cleared by kMsgLeft, not by keys: they tell whether the pointer is over
// the panel or the window. With both at 0 no ride is looked for.
uint8_t gOnlinePanelKeyHeld = 0, gOnlineWindowKeyHeld = 0;
// 0 is nothing set, 1 the plain pointer, 2 a rideable ride under it, 3 target mode, 4 target mode
// over a rideable ride.
int32_t gOnlineCursorState = 0;
// Meaningful only while the cursor state is 2 or 4; it is not cleared when the pointer moves off
// the ride.
CObject* gOnlineTargetRide = nullptr;
// 1 while the own avatar follows the camera. At 0, UpdateAvatarPos sends no position.
uint8_t gOnlineByte78 = 0;
int32_t gOnlineFirstPersonCountdown = 0;
// The first-person flags as last seen by UpdateAvatarPos, which finds a change by comparing them
// with the current ones.
int32_t gOnlineSavedFlags = 0;
// The last place given to the online control, in MapWord form.
uint16_t gOnlineMapX = 0, gOnlineMapZ = 0;
// 1 when the avatar has moved here but the place has not been sent yet.
uint8_t gAvatarMoveOwed = 0;
uint64_t gAvatarMoveSentAt = 0;
// A replaceable clock in microseconds. The lambda captures nothing, so it converts to a plain
// function pointer.
uint64_t (*gOnlineViewMicros)() = [] { return KellsUtilities::UTimer::GetAbsolute(); };

namespace {

enum : int32_t {
  kMsgGone = 20,
  kMsgNotice = 17,
  kMsgFrame = 30,
  kMsgEntered = 65537,
  kMsgLeft = 65538,
  kMsgButtonUp = 65540,
  kMsgButtonDown = 65541,
  kMsgDoubleClick = 65543,
  kMsgKeyDown = 65546,
  kMsgKeyUp = 65547,
  kMsgChar = 65548,
  kMsgClose = 4,
  kKeyTab = 9,
  kKeyReturn = 13,
  kKeySlash = 47,
  kKeyF4 = 115,
  kShortcutMenu = 0,
  kShortcutPostcard = 15,
  kShortcutTarget = 16,
  kTargetMode = 9,
  kTargetCursor = 19,
  kSendInterval = 250000,  // microseconds between two positions sent
  kCountdownSteps = 5,
  kHelpPlain = 401,
  kHelpTarget = 579,
  kHelpRide = 580,
  kRideableFlag = 0x10,
};

// The countdown's pace: 31 ms steps at any frame rate.
PortFramePace gAvatarCountdownPace;

bool Shown(const InterfaceWindow* window) { return window && (window->GetAttr() & UIATTR_SHOWN) != 0; }
// The modifiers are bits 16 to 23: 0x00020000 gives 2. The unsigned cast keeps a set top bit from
// being dragged down by the shift.
int16_t Modifiers(int32_t second) { return static_cast<int16_t>((static_cast<uint32_t>(second) >> 16) & 0xFF); }
bool TargetMode() { return gMouseMode && gMouseMode->GetMode() == kTargetMode; }
// X is the signed high half of the position on a 2048-wide layout, Y the low half on a 1536-high
// one. On a 1280 by 720 screen 0x04000300 holds 1024 and 768, giving 640 and 360.
int32_t RealX(int32_t position) { return static_cast<int16_t>(position >> 16) * gUIRealScreenWidth / 2048; }
int32_t RealY(int32_t position) { return static_cast<int16_t>(position & 0xFFFF) * gUIRealScreenHeight / 1536; }

void Camera(int32_t message, int32_t first, int32_t second) { Will_HandleCameraMessages(message, first, second); }
void CameraKeyDown(int32_t key, int16_t modifiers) {
  if (gKeyTableCamera) gKeyTableCamera->KeyDown(static_cast<int16_t>(key), modifiers);
}
void CameraKeyUp(int32_t key, int16_t modifiers) {
  if (gKeyTableCamera) gKeyTableCamera->KeyUp(static_cast<int16_t>(key), modifiers);
}

// A world coordinate (10 units a cell) as a map word: the cell in the low byte, the fraction high.
uint16_t MapWord(float world) {
  // World 123.75 is 12.375 cells: cell 12, fraction 0.375 * 256 = 96, word 0x600C. Floor keeps the
  // fraction positive below zero too, though the cell then wraps: -5 gives cell 255, fraction 128.
  const float cells = world / 10.0f;
  const float whole = std::floor(cells);
  const auto cell = static_cast<uint8_t>(static_cast<int32_t>(whole));
  const auto fraction = static_cast<uint8_t>(static_cast<int32_t>((cells - whole) * 256.0f));
  return static_cast<uint16_t>(cell | fraction << 8);
}
MapPos PosOf(uint16_t word) { return MapPos{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)}; }
// The inverse of MapWord, in steps of 10/256 of a world unit: 0x600C gives 123.75 again. Movement
// within one step leaves the word unchanged.
float WorldOf(uint16_t word) { return (static_cast<float>(word & 0xFF) + static_cast<float>(word >> 8) / 256.0f) * 10.0f; }

// The ride or shop under the pointer when it can be ridden in first person.
CObject* RideableUnderPointer() {
  // Cells are numbered from 1 in rows of 128, and 0 means none. Cell 130 becomes 129, so column 1,
  // row 1.
  const uint16_t w = gIntrface.mPointedCell;
  if (w == 0) return nullptr;
  uint16_t id = 0;
  LLCR_OverRide(&id, (w - 1) % 128, (w - 1) / 128);
  CThing* thing = id ? GetThing(id) : nullptr;
  if (!thing || thing->GetModel() != CThing::MODEL_OBJECT) return nullptr;
  auto* object = static_cast<CObject*>(thing);
  if (object->UpgradesWhat() != 0) return nullptr;
  const RideInfo* info = object->GetDBInfo();
  if (!info) return nullptr;
  // Type 0 always qualifies, type 3 only with the rideable flag set, and no other type does.
  return info->mUIType == 0 || (info->mUIType == 3 && (object->mFlags & kRideableFlag)) ? object : nullptr;
}

// The pointer's help rows are rows of the help table, as over the park's own view: the interface
// table ends before rows 579 and 580.
void ShowHelp(int32_t row, const char16_t* name) {
  // Starts as zeros, so the help text is cleared when the table is not there.
  char16_t text[512] = {};
  if (XnITable* table = gText.mUIHelpText()) {
    XnUniStringVTag tag(1, name ? name : u"");
    table->FormatString(text, 512, static_cast<uint32_t>(row), name ? static_cast<XnVTag*>(&tag) : nullptr,
                        static_cast<XnVTag*>(nullptr));
  }
  SetHelpTextString(text);
}

// Runs on each frame message of a shown view. The state is worked out afresh from 0, while cursor
// and help text are touched only when it differs from the previous one.
void WorkOutPointerState(InterfaceWindow* window) {
  const int32_t previous = gOnlineCursorState;
  gOnlineCursorState = 0;
  if (!gOnlinePanelKeyHeld && !gOnlineWindowKeyHeld) {
    // Only the first frame after the pointer leaves clears the help and the cursor; later frames
    // find 0 and leave them to others.
    if (previous != 0) {
      SetHelpTextString(u"");
      window->setCursor(0);
    }
    UnhighlightRide();
    return;
  }
  CObject* ride = RideableUnderPointer();
  if (ride) {
    gOnlineTargetRide = ride;
    gOnlineCursorState = 2;
  }
  // Target mode turns 2 into 4 and anything else into 3. Outside it 2 stays, and 0 becomes 1.
  if (TargetMode())
    gOnlineCursorState = gOnlineCursorState == 2 ? 4 : 3;
  else if (gOnlineCursorState == 0)
    gOnlineCursorState = 1;
  if (gOnlineCursorState != previous) {
    switch (gOnlineCursorState) {
      case 1:
        ShowHelp(kHelpPlain, nullptr);
        window->setCursor(0);
        break;
      case 3:
        ShowHelp(kHelpTarget, nullptr);
        window->setCursor(kTargetCursor);
        break;
      default:
        ShowHelp(kHelpRide, gOnlineTargetRide ? UIMain_GetObjectName(gOnlineTargetRide) : u"");
        window->setCursor(kTargetCursor);
        break;
    }
  }
  if (ride)
    HighlightRide();
  else
    UnhighlightRide();
}

// The order decides who gets the key: the WASD camera, the chat keys, the panel toggle, the
// shortcut table, and last the camera's key table.
void KeyReleased(InterfaceWindow* window, int32_t key, int32_t second) {
  const int16_t modifiers = Modifiers(second);
  if (PortWasdCameraKey(key, modifiers, false)) return;
  if (key == kKeyTab || key == kKeyReturn || key == kKeySlash) {
    // With the panel hidden, or a modifier held, these keys are ordinary camera keys.
    if (!Shown(gOnlinePanel) || modifiers != 0) {
      CameraKeyUp(key, modifiers);
      return;
    }
    // This view lets go of the keyboard before the edit field takes it.
    window->UnCaptureKb(0);
    if (InterfaceWindow* edit = KeyboardChild(gOnlinePanel)) {
      edit->CaptureKb(0);
      // A command can be typed at once.
      if (key == kKeySlash) UI_PostMessage(edit, kMsgChar, kKeySlash, 0);
    }
    return;
  }
  if (key == kKeyF4 && modifiers == 0 && !gOnlineBlockToggle) {
    ToggleOnlinePanel();
    return;
  }
  // Without a shortcut table the result is -1, which matches no shortcut and sends the key to the
  // camera.
  const int32_t shortcut = gKeyTableShortcuts ? gKeyTableShortcuts->Search(static_cast<int16_t>(key), modifiers) : -1;
  if (shortcut == kShortcutPostcard) {
    UI_DoPostcard();
  } else if (shortcut == kShortcutMenu) {
    // In target mode the menu key only cancels the targeting; it takes another press to open the
    // main menu.
    if (gMouseMode && TargetMode()) {
      CMouse::Get()->AssignMouseMode(new CMMOnline);
      if (gOnlineWindow) gOnlineWindow->setCursor(0);
    } else {
      CreateMainMenu(0);
    }
  } else if (shortcut == kShortcutTarget) {
    CMouse::Get()->AssignMouseMode(new CMMFirstPersonTarget);
    if (Shown(gOnlinePanel))
      gOnlinePanel->setCursor(kTargetCursor);
    else if (Shown(gOnlineWindow))
      gOnlineWindow->setCursor(kTargetCursor);
  } else {
    CameraKeyUp(key, modifiers);
  }
}

}  // namespace

int16_t CheckShifts() { return static_cast<int16_t>(UIMain_GetShiftKeyState()); }

void EnsureOnlineMouse() { CMouse::Get(); }

// The two map words are left alone: they are written again before UpdateAvatarPos next compares
// against them.
void ResetOnlineParkView() {
  gOnlineByte78 = 0;
  gOnlineCursorState = 0;
  gOnlinePanelKeyHeld = gOnlineWindowKeyHeld = 0;
  gOnlineTargetRide = nullptr;
  gOnlineFirstPersonCountdown = 0;
  gOnlineSavedFlags = 0;
  gAvatarMoveOwed = 0;
  gAvatarMoveSentAt = 0;
  gAvatarCountdownPace = PortFramePace{};
  gOnlineWord80 = nullptr;
}

// The order of the tests matters: kMsgGone and kMsgNotice come before the general branch for low
// messages, which would otherwise swallow the notice. Every path ends in the default window
// handler.
int32_t OnlinePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  const bool isPanel = window == gOnlinePanel;
  if (message == kMsgGone) {
    if (isPanel) {
      // Cleared before the other windows are closed, so code run by their closing no longer finds
      // the panel.
      gOnlinePanel = nullptr;
      MoveHelpText(-1, -1);
      // An open menu hangs in the panel's tree: out of it first, so it is closed once, on its own.
      if (InterfaceWindow* open = gOnlineWord88) {
        open->Show(0);
        open->unlink();
        gOnlineWord88 = nullptr;
      }
      // The braced list copies the three pointers first, so a window that clears its own global
      // while closing does not disturb the loop.
      for (InterfaceWindow* w : {gOnlineWindow, gOnlineWindowE90, gOnlineWindowE8c})
        if (w) UI_SendMessage(w, kMsgClose, 0, 0);
    } else if (window == gOnlineWindow) {
      gOnlineWindow = nullptr;
    }
    Camera(message, first, second);
  } else if (message == kMsgNotice) {
    if (isPanel) gOnlinePanelShown = static_cast<uint8_t>(first);
    Camera(message, first, second);
  } else if (message < kMsgGone) {
    Camera(message, first, second);
  } else if (message == kMsgButtonDown) {
    int32_t code = 241;
    if (first == 1) {
      // Captured so that the release reaches this window even if the pointer has left it; the
      // button-up branch frees it.
      window->CaptureDevice();
      Camera(message, first, second);
      // Mouse buttons enter the camera's key table as button minus 16: button 0 is -16, button 1
      // is -15.
      CameraKeyDown(-15, CheckShifts());
    } else {
      Camera(message, first, second);
      CameraKeyDown(first - 16, CheckShifts());
      if (first == 0) {
        EnsureOnlineMouse();
        // A click on a ride outside target mode starts the ride and goes no further, so the ingame
        // mouse never sees it.
        if (!TargetMode() && gOnlineCursorState == 2 && gOnlineTargetRide) {
          gOnlineTargetRide->GoFirstPerson(0);
          return window->CallDefaultWindowHandler(message, first, second);
        }
        if (isPanel) {
          // A first click into the panel only takes the keyboard.
          const bool had = gUIKeyboardWindow == window;
          window->CaptureKb(0);
          if (!had) return window->CallDefaultWindowHandler(message, first, second);
        }
        code = 240;
      }
    }
    CMouse::Get()->ProcessIngameMouse(code, 1, RealX(second), RealY(second));
  } else if (message == kMsgButtonUp) {
    if (first == 1) window->UnCaptureDevice();
    Camera(message, first, second);
    CameraKeyUp(first - 16, CheckShifts());
  } else {
    Camera(message, first, second);
    switch (message) {
      case kMsgFrame:
        // Both windows share this handler, so only one of them drives the avatar, or it would be
        // updated twice a frame. There is no test for being shown, because first person hides both
        // windows and the avatar must still follow.
        if (window == gOnlineWindow) UpdateAvatarPos();
        if (Shown(window)) WorkOutPointerState(window);
        break;
      case kMsgEntered:
        // Forgetting the state makes the next frame count as a change, so cursor and help text are
        // set again on entry.
        gOnlineCursorState = 0;
        (isPanel ? gOnlinePanelKeyHeld : gOnlineWindowKeyHeld) = 1;
        break;
      case kMsgLeft:
        (isPanel ? gOnlinePanelKeyHeld : gOnlineWindowKeyHeld) = 0;
        break;
      case kMsgDoubleClick:
        if (first == 0) {
          EnsureOnlineMouse();
          CMouse::Get()->DoubleClick(RealX(second), RealY(second));
        }
        break;
      case kMsgKeyDown:
        if (!PortWasdCameraKey(first, Modifiers(second), true)) CameraKeyDown(first, Modifiers(second));
        break;
      case kMsgKeyUp:
        KeyReleased(window, first, second);
        break;
      default:
        break;
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

void ChatGoFirstPerson() {
  // Has to be noted before both are hidden, since it is what ChatBackToThirdPerson shows again.
  gOnlineWord80 = Shown(gOnlinePanel) ? gOnlinePanel : gOnlineWindow;
  if (gOnlinePanel) gOnlinePanel->Show(0);
  if (gOnlineWindow) gOnlineWindow->Show(0);
  gOnlineMapX = MapWord(gPointerWorldPosn.x);
  gOnlineMapZ = MapWord(gPointerWorldPosn.z);
  COnlineControl* control = OnlineControl();
  control->EnteringFirstPerson(PosOf(gOnlineMapX), PosOf(gOnlineMapZ));
  if (gFirstPersonFlags & FP_RIDING) control->HideAvatar();
  // Taking the flags over now keeps UpdateAvatarPos from seeing the entry itself as a change.
  gOnlineSavedFlags = gFirstPersonFlags;
  gOnlineByte78 = 1;
  // Five steps of 31 ms hold the camera's position back for about 155 ms.
  gOnlineFirstPersonCountdown = kCountdownSteps;
}

void ChatBackToThirdPerson() {
  // With this flag set, the player goes back to walking in first person, so the windows stay
  // hidden.
  if (gFirstPersonFlags & FP_BACK_TO_WALKING) return;
  InterfaceWindow* back = gOnlineWord80;
  if (back) {
    InterfaceWindow* other = back == gOnlinePanel ? gOnlineWindow : gOnlinePanel;
    back->Show(1);
    if (other) other->Show(0);
  }
  gOnlineWord80 = nullptr;
  if (gOnlinePanel) gOnlinePanel->setCursor(0);
  if (gOnlineWindow) gOnlineWindow->setCursor(0);
  gOnlineMapX = MapWord(gCameraViewPoint.x);
  gOnlineMapZ = MapWord(gCameraViewPoint.z);
  OnlineControl()->LeavingFirstPerson(PosOf(gOnlineMapX), PosOf(gOnlineMapZ));
  gOnlineByte78 = 0;
  // The camera's saved place is rebuilt from the map words, so it agrees with the place just
  // reported.
  gCameraSavedPosition.x = WorldOf(gOnlineMapX);
  gCameraSavedPosition.z = WorldOf(gOnlineMapZ);
}

// Called on each frame message of the online window. It first handles a change of the
// back-to-walking flag, then runs down the countdown, then moves the avatar and decides whether
// the place is sent now or later.
void UpdateAvatarPos() {
  const int32_t flags = gFirstPersonFlags, saved = gOnlineSavedFlags;
  bool returning = false;
  // The flag has just appeared: the avatar is hidden and stops following. When it disappears again
  // in first person, following resumes at once, without a countdown.
  if ((flags & FP_BACK_TO_WALKING) && !(saved & FP_BACK_TO_WALKING)) {
    gOnlineByte78 = 0;
    OnlineControl()->HideAvatar();
  } else if (!(flags & FP_BACK_TO_WALKING) && (saved & FP_BACK_TO_WALKING) && (flags & FP_ANY)) {
    gOnlineByte78 = 1;
    gOnlineFirstPersonCountdown = 0;
    returning = true;
  }
  // Saved before the early returns below, or the same change would be handled again on the next
  // frame.
  gOnlineSavedFlags = flags;

  const uint64_t now = gOnlineViewMicros();
  // Steps is asked on every call, even with the countdown at 0, so the pace keeps up with the
  // clock.
  for (int n = gAvatarCountdownPace.Steps(now); n > 0 && gOnlineFirstPersonCountdown > 0; --n) --gOnlineFirstPersonCountdown;
  if (gOnlineFirstPersonCountdown > 0 || !gOnlineByte78) {
    gAvatarMoveOwed = 0;
    return;
  }

  // On the return the camera's own position is used; after that, its view point.
  const s3DPoint& at = returning ? gCameraPosition : gCameraViewPoint;
  const uint16_t x = MapWord(at.x), z = MapWord(at.z);
  if (returning) {
    gOnlineMapX = x;
    gOnlineMapZ = z;
    gAvatarMoveOwed = 0;
    OnlineControl()->UnHideAvatar(PosOf(x), PosOf(z));
    return;
  }
  if (x != gOnlineMapX || z != gOnlineMapZ) {
    gOnlineMapX = x;
    gOnlineMapZ = z;
    // With the last send at 1,000,000, a move at 1,100,000 is shown here only and marked as owed.
    if (now - gAvatarMoveSentAt < kSendInterval) {
      // Too soon after the last one: only the avatar here moves; the place is sent when it is due.
      gAvatarMoveOwed = 1;
      OnlineControlTeleportOwnAvatar(OnlineControl(), PosOf(x), PosOf(z));
    } else {
      gAvatarMoveSentAt = now;
      gAvatarMoveOwed = 0;
      OnlineControl()->UpdateFirstPersonPos(PosOf(x), PosOf(z));
    }
  } else if (gAvatarMoveOwed && now - gAvatarMoveSentAt >= kSendInterval) {
    OnlineControl()->UpdateFirstPersonPos(PosOf(x), PosOf(z));
    gAvatarMoveSentAt = now;
    gAvatarMoveOwed = 0;
  }
}

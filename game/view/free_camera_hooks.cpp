// The free camera's input hooks: the main loop calls them with wheel, drag, pinch and gamepad
// events, and they fill the free camera's record or hold keys in the camera key table.
#include <cmath>
#include <initializer_list>

#include "base/game_switches.h"
#include "game/input/key_tables.h"
#include "game/panels/ui_main.h"
#include "game/save/file_paths.h"
#include "game/view/camera.h"

namespace {

constexpr uint16_t kCommand = 0x0100, kControl = 0x1000, kOption = 0x0800;
InterfaceWindow* sFreeDragPanel = nullptr;

// Any first-person flag makes the wheel, drag start and pinch hooks stand aside, and pad presses
// too; releases are still handled.
bool FirstPerson() { return (gFirstPersonFlags & FP_ANY) != 0; }
bool Flying() { return gPortFree.flyMode || gPortFree.eyeMode; }

// A code of 0 means nothing is held, so a second call sends no second KeyUp. The code is cleared
// even when there is no camera table.
void LetGo(uint16_t& code) {
  if (code == 0) return;
  if (gKeyTableCamera) gKeyTableCamera->KeyUp(static_cast<int16_t>(code), 0);
  code = 0;
}

// The held bit and the key code for a place go together; place indexes heldKeys, so it must be
// below kFreePlaces.
void LetGoOfPlace(int place) {
  gPortFree.heldBits &= ~(1u << place);
  LetGo(gPortFree.heldKeys[place]);
}

// Adds to the yaw and pitch waiting in the record. With sensitivity 1 and no inversion, a vertical
// of 10 lowers lookPitch by 0.2.
void Look(float horizontal, float vertical) {
  gPortFree.lookYaw += horizontal * 0.03f * gPortFreeLookSensitivity;
  const float pitch = vertical * 0.02f * gPortFreeLookSensitivity;
  gPortFree.lookPitch += gPortFreeInvertLook ? pitch : -pitch;
}

// The character a key position gives, or its letter without the layout's answer.
int PlaceCharacter(uint8_t macKey, char letter) {
  if (!gPortPlainKey) return static_cast<unsigned char>(letter);
  // Going through unsigned char keeps characters above 127 positive, so they can equal a key code.
  return static_cast<unsigned char>(gPortPlainKey(macKey));
}

}  // namespace

// True means the camera used the event; false leaves it to the game.
bool PortFreeHookWheel(float x, float y, bool precise, uint16_t modifiers, uint64_t ms) {
  if (!gPortFreeCamera) return false;
  PortFreeRecord& r = gPortFree;
  bool countsPrecise = precise;
  // Noted before the pointer test, so a precise scroll made elsewhere still counts for the events
  // that follow it.
  if (precise) {
    r.preciseScroll = 1;
    r.preciseScrollTime = ms;
  }
  if (!UI_PointerOverGameView() || FirstPerson()) return false;
  // An event not marked precise still counts as such up to 299 ms after a precise one: after one
  // at 1000, 1299 counts and 1300 does not. Testing ms first keeps the unsigned subtraction from
  // wrapping.
  if (!precise) countsPrecise = r.preciseScroll && ms >= r.preciseScrollTime && ms - r.preciseScrollTime <= 299;
  const bool commandOrControl = (modifiers & (kCommand | kControl)) != 0;
  if (Flying()) {
    // During a drag of kind 1 the wheel sets the speed instead. From 1, six steps of y = 1 give
    // about 3.81 and the seventh is held at 4.
    if (r.dragKind == 1) {
      r.flySpeedScale *= std::pow(1.25f, y);
      r.flySpeedScale = r.flySpeedScale < 0.25f ? 0.25f : (r.flySpeedScale > 4 ? 4 : r.flySpeedScale);
    } else if (countsPrecise && !commandOrControl) {
      Look(x, y);
    } else {
      r.flyTravel += y * 10;
    }
    return true;
  }
  if (commandOrControl) {
    // A power keeps the distance's sign and makes opposite steps cancel: y = 1 multiplies by 0.85,
    // y = -1 divides by it.
    r.orbitDistance *= std::pow(0.85f, y);
    return true;
  }
  // An ordinary wheel goes to the game here, even with Option held, because this test comes first.
  if (!countsPrecise) return false;
  if (modifiers & kOption) {
    Look(x, y);
    return true;
  }
  if (gPortFreeSwipeZooms) {
    // The vertical part goes on to the game, which zooms.
    r.lookYaw += x * 0.03f * gPortFreeLookSensitivity;
    return false;
  }
  r.panForward += y * 0.02f;
  r.panSide += x * 0.02f;
  return true;
}

// Returns 0 to refuse the drag. Kind 2 needs no modifier, kind 0 needs Option, and kind 1 works
// only while flying and gives 2.
int PortFreeHookDragStart(int kind, uint16_t modifiers) {
  if (!gPortFreeCamera || !UI_PointerOverGameView() || FirstPerson()) return 0;
  int result = 0;
  if (kind == 2)
    result = 1;
  else if (kind == 0 && (modifiers & kOption))
    result = 1;
  else if (kind == 1 && Flying())
    result = 2;
  if (result) {
    gPortFree.dragKind = kind;
    // Kept so that PortFreeHookDragGoing can tell when another panel has become current.
    sFreeDragPanel = UI_CurrentPanel();
  }
  return result;
}

void PortFreeHookDragMove(float dx, float dy) {
  if (gPortFree.dragKind < 0) return;
  const float s = 0.005f * gPortFreeLookSensitivity;
  gPortFree.lookYaw += dx * s;
  // The signs are the reverse of those in Look: a positive dy raises the pitch unless inversion is
  // on.
  gPortFree.lookPitch += gPortFreeInvertLook ? -dy * s : dy * s;
}

bool PortFreeHookDragGoing() {
  // Having no current panel does not end the drag; only a panel other than the starting one does.
  if (UI_CurrentPanel() && UI_CurrentPanel() != sFreeDragPanel) return false;
  return gPortFreeCamera && !FirstPerson();
}

void PortFreeHookDragEnd() {
  gPortFree.dragKind = -1;
  sFreeDragPanel = nullptr;
}

void PortFreeHookPinch(float scale) {
  // Written as a negated test so that NaN is refused along with zero and negative scales, which
  // the logarithm and division cannot take.
  if (!UI_PointerOverGameView() || !gPortFreeCamera || FirstPerson() || !(scale > 0)) return;
  // A scale of 1 changes nothing in either mode. A scale of 2 adds about 41.6 to the travel, or
  // halves the orbit distance.
  if (Flying())
    gPortFree.flyTravel += std::log(scale) * 60;
  else
    gPortFree.orbitDistance /= scale;
}

// Tells whether any existing table binds the key with these modifiers; index 0 is a hit too.
bool PortFreeHookTableKey(int key, int modifiers) {
  for (const CKeyTable* table : {gKeyTable, gKeyTableGame, gKeyTableCamera, gKeyTableCheat, gKeyTableCoaster,
                                 gKeyTableShortcuts, gKeyTableDebug})
    if (table && table->Search(static_cast<int16_t>(key), static_cast<int16_t>(modifiers)) >= 0) return true;
  return false;
}

void PortFreeHookPadAxis(int axis, int16_t value) {
  if (!gPortFreeCamera || !gPortFreePadOn || axis < 0 || axis > 5) return;
  gPortFreePad.axes[axis] = value;
}

bool PortFreeHookPadButton(int button, bool down) {
  if (!gPortFreeCamera || !gPortFreePadOn) return false;
  PortFreePadRecord& pad = gPortFreePad;
  int slot = -1;
  uint16_t code = 0;
  if (button == 9) slot = 0, code = 0x2500;
  if (button == 10) slot = 1, code = 0x2700;
  if (button == 4) slot = 2, code = 0x2400;
  if (slot >= 0) {
    // Releases come before the pointer and first-person tests, so a key pressed over the view is
    // let go even after the pointer has left it.
    if (!down) {
      LetGo(pad.heldKeys[slot]);
      return true;
    }
    // Slots 0 and 1 are refused while flying; slot 2 works in both modes.
    if (!UI_PointerOverGameView() || FirstPerson() || (slot < 2 && Flying())) return false;
    // A repeated press sends no second KeyDown while the slot holds its code.
    if (pad.heldKeys[slot] == 0) {
      if (gKeyTableCamera) gKeyTableCamera->KeyDown(static_cast<int16_t>(code), 0);
      pad.heldKeys[slot] = code;
    }
    return true;
  }
  if (button != 3) return false;
  if (!down) {
    pad.toggleLatch = 0;
    return true;
  }
  if (!UI_PointerOverGameView() || FirstPerson()) return false;
  // The latch allows one mode change per press; only a release or a reset clears it.
  if (!pad.toggleLatch) {
    const bool wasFlying = Flying();
    // Keys held for the old mode are let go before the switch, so none stays down in the camera
    // table. Slot 2 stays held, as it serves both modes.
    for (int place = 0; place < kFreePlaces; ++place) LetGoOfPlace(place);
    LetGo(pad.heldKeys[0]);
    LetGo(pad.heldKeys[1]);
    gPortFree.flyMode = wasFlying ? 0 : 1;
  }
  pad.toggleLatch = 1;
  return true;
}

// Works even with the camera switched off. Without the zeroing, an axis would keep its last value
// after the pad is gone.
void PortFreeHookPadGone() {
  for (int16_t& axis : gPortFreePad.axes) axis = 0;
  for (uint16_t& code : gPortFreePad.heldKeys) LetGo(code);
  gPortFreePad.toggleLatch = 0;
}

void FreeCamera_ReleaseKeysOf(int key) {
  if (gPortFreeCamera) {
    // The index in both arrays is the place number: W is index 4, with key position 13.
    static constexpr uint8_t kPlaceKeys[8] = {12, 14, 6, 7, 13, 0, 1, 2};
    static constexpr char kPlaceLetters[] = "QEZXWASD";
    int found = -1;
    for (int place = 0; place < 8 && found < 0; ++place) {
      const int character = PlaceCharacter(kPlaceKeys[place], kPlaceLetters[place]);
      // A position that gives no character is skipped, so key 0 cannot match it.
      if (character != 0 && character == key) found = place;
    }
    if (found < 0) found = key == 9 ? FREE_TAB : key == 0x2200 ? FREE_PAGE_DOWN : key == 0x2100 ? FREE_PAGE_UP : -1;
    if (found >= 0) LetGoOfPlace(found);
  }
  // Checked separately from the block above, so one key can be let go in both records.
  if (gPortWasdCamera) {
    static constexpr uint8_t kWasdKeys[4] = {13, 0, 1, 2};
    static constexpr char kWasdLetters[] = "WASD";
    for (int position = 0; position < 4; ++position) {
      const int character = PlaceCharacter(kWasdKeys[position], kWasdLetters[position]);
      if (character != 0 && character == key) {
        LetGo(gPortWasdHeld[position]);
        break;
      }
    }
  }
}

// Ignores the feature switches, so keys held when a feature was turned off are let go too. The
// flight mode and pad axes stay as they are.
void FreeCamera_ReleaseAll() {
  for (int place = 0; place < kFreePlaces; ++place) LetGoOfPlace(place);
  for (uint16_t& code : gPortFreePad.heldKeys) LetGo(code);
  gPortFreePad.toggleLatch = 0;
  for (uint16_t& code : gPortWasdHeld) LetGo(code);
}

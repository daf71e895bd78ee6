// The letter camera keys: W, A, S and D (and with the free camera Q, E, Z, X, Tab and the page keys)
// found by key position, so the same physical keys move the camera on any keyboard layout.
#include "game/panels/ui_main.h"

#include "base/game_switches.h"
#include "game/input/key_tables.h"
#include "game/view/camera.h"

namespace {

// The position, letter and code arrays share one slot order, W A S D, and must be changed
// together.
constexpr uint8_t kWasdPositions[4] = {13, 0, 1, 2};
constexpr char kWasdLetters[] = "WASD";
constexpr uint16_t kParkCodes[4] = {104, 100, 98, 102};
constexpr uint16_t kFirstPersonCodes[4] = {9728, 9472, 10240, 9984};
// The slot number is also the bit in heldBits and the index into heldKeys. Slots 0 to 7 follow
// kFreeLetters; Tab and the two page keys come after.
constexpr uint8_t kFreePositions[8] = {12, 14, 6, 7, 13, 0, 1, 2};
constexpr char kFreeLetters[] = "QEZXWASD";
constexpr int kSlotTab = 8, kSlotPage8704 = 9, kSlotPage8448 = 10, kFreeSlots = 11;

bool FirstPersonActive() { return (gFirstPersonFlags & 0x16) != 0; }

// The character the key position gives on this layout, or the US letter without a layout lookup.
int LetterAt(uint8_t position, char letter) {
  if (!gPortPlainKey) return static_cast<unsigned char>(letter);
  return static_cast<unsigned char>(gPortPlainKey(position));
}

int FreeSlotOf(int key) {
  for (int slot = 0; slot < 8; ++slot) {
    const int letter = LetterAt(kFreePositions[slot], kFreeLetters[slot]);
    // A position that gives no character answers 0 and must not match. If position 13 gives Z on a
    // layout, the key Z is found as the W slot.
    if (letter != 0 && letter == key) return slot;
  }
  if (key == 9) return kSlotTab;
  if (key == 8704) return kSlotPage8704;
  if (key == 8448) return kSlotPage8448;
  return -1;
}

int WasdSlotOf(int key) {
  for (int slot = 0; slot < 4; ++slot) {
    const int letter = LetterAt(kWasdPositions[slot], kWasdLetters[slot]);
    if (letter != 0 && letter == key) return slot;
  }
  return -1;
}

// Clearing the held code makes a second release do nothing, so the camera gets one KeyUp for a
// held code.
void Release(uint16_t& code) {
  if (code == 0) return;
  if (gKeyTableCamera) gKeyTableCamera->KeyUp(static_cast<int16_t>(code), 0);
  code = 0;
}

void Press(uint16_t& held, uint16_t code) {
  // The code for a slot can change while it is held. W held as 104 and pressed again in first
  // person sends KeyUp 104, then KeyDown 9728, so 104 does not stay down.
  if (held != code) Release(held);
  if (gKeyTableCamera) gKeyTableCamera->KeyDown(static_cast<int16_t>(code), 0);
  held = code;
}

int LetterCamera(int key, int modifiers, bool down) {
  if (!gPortWasdCamera) return 0;
  const int slot = WasdSlotOf(key);
  if (slot < 0) return 0;
  if (down) {
    // A press with a modifier is left to others, but a release is still handled below, so a key
    // let go with a modifier down does not stick.
    if (modifiers != 0) return 0;
    Press(gPortWasdHeld[slot], FirstPersonActive() ? kFirstPersonCodes[slot] : kParkCodes[slot]);
    return 1;
  }
  if (gPortFreeCamera) {
    const int free = FreeSlotOf(key);
    if (free >= 0) {
      gPortFree.heldBits &= ~(1u << free);
      Release(gPortFree.heldKeys[free]);
    }
  }
  Release(gPortWasdHeld[slot]);
  return modifiers == 0 ? 1 : 0;
}

}  // namespace

// Answers 1 when the key was used. The free camera looks first; what it does not take falls
// through to LetterCamera, including W, A, S and D outside fly and eye mode.
int32_t PortWasdCameraKey(int32_t key, int32_t modifiers, bool down) {
  if (gPortFreeCamera) {
    const int slot = FreeSlotOf(key);
    if (slot >= 0) {
      PortFreeRecord& r = gPortFree;
      const uint32_t bit = 1u << slot;
      if (!down) {
        // Either a held code or a set bit shows that the press was taken here. With neither, the
        // release goes on to LetterCamera, which may have taken the press.
        const bool wasSet = (r.heldBits & bit) != 0;
        r.heldBits &= ~bit;
        if (r.heldKeys[slot]) {
          Release(r.heldKeys[slot]);
          return 1;
        }
        if (wasSet) return 1;
      } else if (!FirstPersonActive() && !(modifiers & 0xC) &&
                 (modifiers == 0 || !gPortFreeTableKey || !gPortFreeTableKey(key, modifiers))) {
        if (slot == kSlotTab) {
          // A repeated Tab press finds its bit set and does not toggle fly mode again.
          if (!(r.heldBits & bit)) {
            for (int other = 0; other < kFreeSlots; ++other) {
              if (other == kSlotTab) continue;
              r.heldBits &= ~(1u << other);
              Release(r.heldKeys[other]);
            }
            if (r.flyMode)
              r.flyMode = 0;
            else if (!r.eyeMode)
              r.flyMode = 1;
          }
          r.heldBits |= bit;
          return 1;
        }
        // These keys are just recorded as held; no KeyDown is sent to the camera table.
        if (r.flyMode || r.eyeMode || slot == 2 || slot == 3) {
          r.heldBits |= bit;
          return 1;
        }
        if (slot < 4 || slot > 7) {
          const uint16_t code = slot == 0 ? 9472 : slot == 1 ? 9984 : slot == kSlotPage8704 ? 9728 : 10240;
          // A key repeat finds the same code held and sends nothing more.
          if (r.heldKeys[slot] != code) {
            Release(r.heldKeys[slot]);
            if (gKeyTableCamera) gKeyTableCamera->KeyDown(static_cast<int16_t>(code), 0);
            r.heldKeys[slot] = code;
          }
          return 1;
        }
      }
    }
  }
  return LetterCamera(key, modifiers, down);
}

// The one mouse over the park and the switch between its modes.
#include "game/input/mouse.h"

#include <new>

extern int32_t gGameType;

CMouse* gMouse = nullptr;
CMouseMode* gMouseMode = nullptr;
int32_t gMouseLeftDown = 0;
int32_t gMouseRightDown = 0;
int32_t gMouseWord1E4 = -1;
int32_t gMouseWord1E0 = -1;

CMouse* CMouse::Get() {
  if (!gMouse) {
    gMouse = new (std::nothrow) CMouse();
    if (!gMouse) return nullptr;
    gMouseWord1E4 = gMouseWord1E0 = -1;
    gMouse->AssignMouseMode(new (std::nothrow) CMMDefault());
  }
  return gMouse;
}

void CMouse::Destroy() {
  if (!gMouse) return;
  gMouse->AssignMouseMode(nullptr);
  delete gMouse;
  gMouse = nullptr;
}

void CMouse::AssignMouseMode(CMouseMode* mode) {
  // The old mode is taken off before its OnRelease runs, so a mode made current from inside it
  // cannot free it twice; such a mode is replaced in turn.
  while (gMouseMode) {
    CMouseMode* old = gMouseMode;
    gMouseMode = nullptr;
    old->OnRelease();
    delete old;
  }
  if (gGameType == 1) {
    if (!mode) {
      gMouseMode = nullptr;
      return;
    }
    if (mode->GetMode() == 1) {
      delete mode;
      mode = new (std::nothrow) CMMOnline();
      if (!mode) {
        gMouseMode = nullptr;
        return;
      }
    }
  }
  gMouseMode = mode;
  if (mode) mode->OnAssign();
}

void CMouse::ProcessIngameMouse(int32_t button, int32_t down, int32_t x, int32_t y, void*) {
  if (button == 240) {
    if (down) {
      if (gMouseMode) gMouseMode->OnLeftClick(x, y);
      gMouseLeftDown = 1;
    } else {
      if (gMouseMode) gMouseMode->OnLeftRelease(x, y);
      gMouseLeftDown = 0;
    }
  } else if (button == 241) {
    if (down) {
      if (gMouseMode) gMouseMode->OnRightClick(x, y);
      gMouseRightDown = 1;
    } else {
      if (gMouseMode) gMouseMode->OnRightRelease(x, y);
      gMouseRightDown = 0;
    }
  }
}

void CMouse::ImmediateMouseHandler(int32_t x, int32_t y) {
  if (x != gMouseWord1E4 || y != gMouseWord1E0) {
    if (gMouseMode) gMouseMode->OnMouseMove(x, y, gMouseLeftDown, gMouseRightDown);
  }
  if (gMouseMode) {
    if (gMouseLeftDown) gMouseMode->WhileLeftDown(x, y);
    else if (gMouseRightDown) gMouseMode->WhileRightDown(x, y);
  }
  // Both words take x: a resting pointer still gets its move every frame unless its y equals its x.
  gMouseWord1E4 = x;
  gMouseWord1E0 = x;
}

void CMouse::DoubleClick(int32_t x, int32_t y) {
  if (gMouseMode) gMouseMode->OnDoubleClick(x, y);
}

void CMouse::AssignDefaultMode() {
  if (CMouse* mouse = Get()) mouse->AssignMouseMode(new (std::nothrow) CMMDefault());
}

void CMouse::HandOverMouse() {
  CMouse* mouse = Get();
  if (!mouse) return;
  if (gGameType == 1) mouse->AssignMouseMode(new (std::nothrow) CMMOnline());
  else mouse->AssignMouseMode(new (std::nothrow) CMMDefault());
}

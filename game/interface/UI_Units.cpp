/*
 * Turns the picture size in pixels into interface units and keeps windows in place when those
 * units change. Compute derives the numbers, UI_SetRealScreenRez publishes them in globals, and
 * the placement code shifts top-level panels left, centre or right on the space beyond 2048 units.
 * The shift given to each panel is remembered, so a later change can take it off again before
 * working out the new one. A live change starts in PortApplyGameSize, which waits for the wanted
 * size to settle, and runs through PortChangeGameSize: the old units are saved, the new ones set,
 * and only then are the windows moved.
 */
#include "game/interface/UI_Units.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "engine/scene/splash.h"
#include "game/economy/advisor_model.h"
#include "game/interface/GameSizeHooks.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceDrawObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "host/arena.h"
#include "host/kells_core.h"

int16_t gUIScreenWidth = 0, gUIScreenHeight = 0;
int16_t gUIRealScreenWidth = 0, gUIRealScreenHeight = 0;
float gUIScale = 1.0f;
uint8_t gUIInterfaceSizeOn = 0;
float gUIWideAspect = 0.0f;
uint8_t gPortWidePanel = 0;
uint8_t gPortLiveResolution = 0;
int32_t gPortWantedWide = 0, gPortWantedHigh = 0;
std::unordered_map<uint32_t, void*>* gUIFullWindows = nullptr;
PortGameSizeHooks gPortGameSizeHooks;
uint8_t gUIHighPresets = 0;
PortFullScreenHooks gPortFullScreenHooks;

bool PortToggleFullScreen() {
  const PortFullScreenHooks& h = gPortFullScreenHooks;
  // All three hooks must be set before canToggle is called, even though isFullScreen is not used
  // here.
  if (!h.isFullScreen || !h.canToggle || !h.toggle || !h.canToggle()) return false;
  return h.toggle();
}
uint64_t (*gUIAbsoluteClock)() = &KellsUtilities::UTimer::GetAbsolute;
#include "studio/XnIRLE4bitFont.h"

namespace {

constexpr int32_t kBaseWidth = 2048, kBaseHeight = 1536;
constexpr int32_t kLoginPanelId = 31251, kOnlinePanelId = 799010;

std::unordered_map<const InterfaceWindow*, AnchorShift>& WideShifts() {
  // Allocated once and not destroyed, so a window that dies during program exit can still be
  // forgotten without touching a dead map.
  static auto* shifts = new std::unordered_map<const InterfaceWindow*, AnchorShift>();
  return *shifts;
}
std::unordered_set<const InterfaceWindow*>& CentredDown() {
  static auto* set = new std::unordered_set<const InterfaceWindow*>();
  return *set;
}

// Only the low 32 bits of the address make the key, which is why UI_IsFullWindow also compares the
// stored pointer.
uint32_t FullKey(const InterfaceWindow* w) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)); }

// Keeps the low 16 bits and wraps instead of clamping; going through unsigned types lets negative
// shifts pass unchanged.
int16_t W16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

struct Units {
  int32_t realWidth, realHeight, unitWidth, unitHeight;
  float fontScale;
};

// Real sizes are the pixels that 2048 x 1536 units cover, and unit sizes are how many units the
// whole picture spans. The globals gUIScale and gUIWideAspect are read here, so they must be set
// before the call.
Units Compute(int32_t w, int32_t h, bool sizing) {
  Units u{};
  if (sizing && gUIScale > 0.0f && gUIScale < 1.0f && h > 0) {
    // Rounding the half height keeps the real height even. At scale 0.5 a 1920 x 1080 picture
    // gives half 270, a real size of 720 x 540 and 5461 x 3072 units; the font scale would be 0.70
    // and is held at 1.
    const int32_t half = static_cast<int32_t>(gUIScale * h * 0.5 + 0.5);
    const int32_t hh = 2 * half;
    // A picture too small to size (one pixel high gives h' = 0 and a real width of 0) keeps the
    // plain units rather than dividing by nothing.
    if (hh < h && hh > 0 && (8 * half) / 3 > 0) {
      u.realHeight = hh;
      u.realWidth = (8 * half) / 3;
      u.unitWidth = (w * kBaseWidth) / u.realWidth;
      u.unitHeight = (h * kBaseHeight) / hh;
      u.fontScale = std::max(1.0f, std::min(static_cast<float>(hh) / 768.0f, static_cast<float>(u.realWidth) / 1024.0f));
      return u;
    }
  }
  u.realWidth = w;
  u.realHeight = h;
  u.unitWidth = kBaseWidth;
  u.unitHeight = kBaseHeight;
  if (h > 0 && gUIWideAspect > 0.0f && 3 * w > 4 * h) {
    // The 4:3 part of a wide picture sets the scale and the rest becomes extra width: 1920 x 1080
    // gives a real width of 1440, 2730 units across and a font scale of about 1.41.
    u.realWidth = (4 * h) / 3;
    u.unitWidth = (w * kBaseWidth) / u.realWidth;
  }
  u.fontScale = std::max(1.0f, std::min(static_cast<float>(h) / 768.0f, static_cast<float>(u.realWidth) / 1024.0f));
  return u;
}

int32_t Width(const CoolRect& r) { return int32_t(r.right) - r.left; }

// Ancestors from the parent upward that are not wide, up to the first wide one.
int32_t NarrowAncestors(const InterfaceWindow* w) {
  int32_t n = 0;
  for (const InterfaceWindow* a = w->mParent; a && !UI_IsWideWindow(a); a = a->mParent) ++n;
  return n;
}

int16_t HorizontalShift(int32_t id, int32_t x1, int32_t x2) {
  const int32_t W = gUIUnitWidth;
  if (id == kOnlinePanelId) return 0;
  // A panel filling the whole base width is centred whatever its middle.
  if (x1 <= 0 && x2 >= 2047) return W16((W - kBaseWidth) / 2);
  // The sum of the edges is twice the panel's middle, so the limits split the base width into
  // thirds without a division. With 2730 units, a panel from 100 to 500 stays, one from 800 to
  // 1200 moves by 341 and one from 1500 to 2000 by 682.
  const int32_t s = x1 + x2;
  if (s < 1364) return 0;
  if (s < 2732) return W16((W - kBaseWidth) / 2);
  return W16(W - kBaseWidth);
}

int16_t VerticalShift(const InterfaceWindow* parent, int32_t y1, int32_t y2) {
  const int32_t H = gUIUnitHeight;
  // A window as tall as the unit space has nowhere to go.
  if (y2 - y1 >= H - 1) return 0;
  // This comes before the height tests, so children of a marked parent are centred even when they
  // lie wholly in the upper or lower half.
  if (parent && CentredDown().count(parent)) return W16((H - kBaseHeight) / 2);
  if (H <= kBaseHeight) return 0;
  if (y1 >= 768) return W16(H - kBaseHeight);
  if (y2 > 768) return W16((H - kBaseHeight) / 2);
  return 0;
}

bool WideRect(const CoolRect& r, int32_t id) {
  const int32_t w = Width(r);
  if (w > kBaseWidth) return true;
  // With gPortWidePanel on, a window of exactly the base width counts as a panel to be shifted;
  // the login panel alone is still wide.
  if (w == kBaseWidth) return !gPortWidePanel || id == kLoginPanelId;
  return false;
}

// Walks the whole subtree, because the original rectangles of children are moved along with the
// panel's.
void ShiftOriginals(InterfaceWindow* w, int16_t dx, int16_t dy) {
  w->mOriginalPosition.Shift(dx, dy);
  for (InterfaceWindow* c = w->mFirstChild; c; c = c->mNext) ShiftOriginals(c, dx, dy);
}

// The draw objects receive pointers to the window's own rectangles, so both must be up to date
// before this is called. Either object may be absent.
void TellPosition(InterfaceWindow* w) {
  DOChange c{};
  c.position = &w->mPosition;
  if (w->mFrameObject) w->mFrameObject->Change(0x10, &c);
  c.position = &w->mClientRect;
  if (w->mClientObject) w->mClientObject->Change(0x10, &c);
}

// Stretches to the far edges of the unit space and leaves left and top alone. The pivot and client
// area are derived from the new rectangle, so they follow it, and the draw objects are told last.
void Span(InterfaceWindow* w) {
  w->mPosition.right = W16(gUIUnitWidth - 1);
  w->mPosition.bottom = W16(gUIUnitHeight - 1);
  w->mOriginalPosition.right = w->mPosition.right;
  w->mOriginalPosition.bottom = w->mPosition.bottom;
  const CoolRect& r = w->mPosition;
  w->mPivotX = W16(r.left + ((int32_t(r.right) - r.left) >> 1));
  w->mPivotY = W16(r.top + ((int32_t(r.bottom) - r.top) >> 1));
  if (w->WhatAmI() == 1) {
    w->mClientRect = w->mPosition;
  } else {
    w->CalcClientArea();
  }
  TellPosition(w);
}

// Expects the new units in the globals and takes the old width as an argument. Full and wide
// windows are passed through to their children; a narrow panel is moved as a whole and the walk
// stops there.
void ReplaceChildren(InterfaceWindow* parent, int32_t oldWidth) {
  for (InterfaceWindow* c = parent->mFirstChild; c; c = c->mNext) {
    // A spanned window ends at the unit width less one, hence the added 1: edges 0 and 2729 match
    // an old width of 2730.
    if (UI_IsFullWindow(c) || (oldWidth > kBaseWidth && Width(c->mPosition) + 1 == oldWidth)) {
      Span(c);
      ReplaceChildren(c, oldWidth);
      continue;
    }
    if (UI_IsWideWindow(c)) {
      ReplaceChildren(c, oldWidth);
      continue;
    }
    auto& shifts = WideShifts();
    auto found = shifts.find(c);
    const AnchorShift old = found != shifts.end() ? found->second : AnchorShift{0, 0};
    if (gUIUnitWidth <= kBaseWidth) {
      // Back on the base width there is no room to spread into, so the remembered shift is undone
      // and its entry dropped.
      if (old.wide || old.tall) {
        c->ShiftPosition(W16(-old.wide), W16(-old.tall));
        ShiftOriginals(c, W16(-old.wide), W16(-old.tall));
      }
      if (found != shifts.end()) shifts.erase(found);
      continue;
    }
    const CoolRect& r = c->mPosition;
    // Taking the old shift off first gives the panel's base place. Choosing the third from the
    // shifted edges would let a panel drift into another third after repeated changes.
    const int32_t x1 = r.left - old.wide, x2 = r.right - old.wide, y1 = r.top - old.tall, y2 = r.bottom - old.tall;
    const int16_t u = HorizontalShift(c->mId, x1, x2);
    const int16_t t = VerticalShift(parent, y1, y2);
    // Only the difference is applied: a right-hand panel going from 2730 to 3413 units had 682,
    // now needs 1365, and moves by 683.
    const int16_t du = W16(u - old.wide), dt = W16(t - old.tall);
    if (du || dt) {
      c->ShiftPosition(du, dt);
      ShiftOriginals(c, du, dt);
    }
    // Stored even when both shifts are zero.
    shifts[c] = AnchorShift{u, t};
  }
}

}  // namespace

int32_t UI_UnitWidth() { return gUIUnitWidth; }
int32_t UI_RealScreenWidth() { return gUIRealScreenWidth; }
int32_t UI_RealScreenHeight() { return gUIRealScreenHeight; }

// Sets all the unit globals together but moves no window; callers that need that save the old
// units first and then call UI_FollowUnits.
void UI_SetRealScreenRez(int32_t width, int32_t height) {
  gUIScreenWidth = W16(width);
  gUIScreenHeight = W16(height);
  const Units u = Compute(width, height, gUIInterfaceSizeOn != 0);
  gUIRealScreenWidth = W16(u.realWidth);
  gUIRealScreenHeight = W16(u.realHeight);
  gUIUnitWidth = W16(u.unitWidth);
  gUIUnitHeight = W16(u.unitHeight);
  gXnFontScale = u.fontScale;
  gInterfaceVirtualWidth = gUIUnitWidth;
}

void UI_InterfaceUnits(int32_t scaled, int32_t* realWidth, int32_t* realHeight, int32_t* unitWidth,
                       int32_t* unitHeight) {
  // Answers for either interface size from the current screen size without changing any global;
  // each output may be null.
  const Units u = Compute(gUIScreenWidth, gUIScreenHeight, scaled != 0);
  if (realWidth) *realWidth = u.realWidth;
  if (realHeight) *realHeight = u.realHeight;
  if (unitWidth) *unitWidth = u.unitWidth;
  if (unitHeight) *unitHeight = u.unitHeight;
}

float UI_InterfaceSize() { return gUIInterfaceSizeOn ? gUIScale : 1.0f; }

// Returns 1 only when the units really changed. The flag can be stored and 0 still returned, for
// example when the picture is too small for Compute to size.
int32_t UI_UseInterfaceSize(int32_t on) {
  const uint8_t wanted = on ? 1 : 0;
  if (wanted == gUIInterfaceSizeOn || gUIScreenWidth <= 0 || gUIScreenHeight <= 0 || !(gUIScale < 1.0f)) return 0;
  gUIInterfaceSizeOn = wanted;
  const int16_t oldW = gUIUnitWidth, oldH = gUIUnitHeight;
  UI_SetRealScreenRez(gUIScreenWidth, gUIScreenHeight);
  if (oldW == gUIUnitWidth && oldH == gUIUnitHeight) return 0;
  if (gUIRootWindow) {
    gUIRootWindow->mPosition.right = W16(gUIUnitWidth - 1);
    gUIRootWindow->mPosition.bottom = W16(gUIUnitHeight - 1);
    gUIRootWindow->CalcClientArea();
  }
  // The smaller interface covers fewer pixels: its text takes the fonts of that size, as after a
  // change of the game size, or a panel's words no longer fit their windows.
  if (gPortGameSizeHooks.textSetRez) gPortGameSizeHooks.textSetRez(gUIScreenWidth);
  return 1;
}

// The mark affects the window's children: VerticalShift looks it up for their parent.
void UI_CentreDown(InterfaceWindow* window) {
  if (window) CentredDown().insert(window);
}

bool UI_IsWideWindow(const InterfaceWindow* window) { return window && WideRect(window->mPosition, window->mId); }

void UI_AddFullWindow(InterfaceWindow* window) {
  if (gUIFullWindows && window) (*gUIFullWindows)[FullKey(window)] = window;
}
void UI_RemoveFullWindow(InterfaceWindow* window) {
  if (gUIFullWindows && window) gUIFullWindows->erase(FullKey(window));
}
bool UI_IsFullWindow(const InterfaceWindow* window) {
  if (!gUIFullWindows || !window) return false;
  auto it = gUIFullWindows->find(FullKey(window));
  return it != gUIFullWindows->end() && it->second == window;
}

// The pointer leads into the map, so it must not be kept after the window is forgotten or its
// entry is erased by a return to the base width.
const AnchorShift* UI_StoredShift(const InterfaceWindow* window) {
  auto it = WideShifts().find(window);
  return it == WideShifts().end() ? nullptr : &it->second;
}

namespace {
// Climbs until a wide ancestor is met and returns the window just beneath it, which can be the
// given window itself. Null means there is no wide ancestor, and the shift then counts as zero.
const InterfaceWindow* TopLevelPanel(const InterfaceWindow* w) {
  const InterfaceWindow* below = w;
  for (const InterfaceWindow* a = w->mParent; a; below = a, a = a->mParent) {
    if (UI_IsWideWindow(a)) return below;
  }
  return nullptr;
}
}  // namespace

int16_t UI_WideShift(InterfaceWindow* window) {
  if (gUIUnitWidth <= kBaseWidth || !window) return 0;
  const InterfaceWindow* panel = TopLevelPanel(window);
  const AnchorShift* s = panel ? UI_StoredShift(panel) : nullptr;
  return s ? s->wide : 0;
}

int16_t UI_TallShift(InterfaceWindow* window) {
  if (gUIUnitHeight <= kBaseHeight || gUIUnitWidth <= kBaseWidth || !window) return 0;
  const InterfaceWindow* panel = TopLevelPanel(window);
  const AnchorShift* s = panel ? UI_StoredShift(panel) : nullptr;
  return s ? s->tall : 0;
}

void UI_ForgetWindow(InterfaceWindow* window) {
  WideShifts().erase(window);
  CentredDown().erase(window);
  UI_RemoveFullWindow(window);
}

void UI_PlaceNewWindow(InterfaceWindow* w) {
  // This also clears the full-window and centring marks, so UI_AddFullWindow and UI_CentreDown
  // take effect only when called after the placement.
  UI_ForgetWindow(w);
  InterfaceWindow* parent = w->mParent;
  if (!parent || gUIUnitWidth <= kBaseWidth) return;
  int16_t dx = 0, dy = 0;
  // A child of a wide window is a top-level panel and gets its own stored shift; anything deeper
  // takes over the shift of the panel it sits in.
  if (UI_IsWideWindow(parent)) {
    const CoolRect& r = w->mPosition;
    dx = UI_IsWideWindow(w) ? 0 : HorizontalShift(w->mId, r.left, r.right);
    dy = VerticalShift(parent, r.top, r.bottom);
    WideShifts()[w] = AnchorShift{dx, dy};
  } else {
    dx = UI_WideShift(w);
    dy = UI_TallShift(w);
    if (w->mAttributes & UIATTR_RELATIVE) {
      // The parent is not wide here, so the count is at least 1. For a panel shift of 682, a
      // relative child directly in the panel moves by 0 and one a level deeper by -682.
      const int32_t factor = 1 - NarrowAncestors(w);
      dx = W16(dx * factor);
      dy = W16(dy * factor);
    }
  }
  if (!dx && !dy) return;
  w->mPosition.Shift(dx, dy);
  w->mOriginalPosition.Shift(dx, dy);
  w->mClientRect.Shift(dx, dy);
}

void UI_FollowUnits(int32_t oldUnitWidth, int32_t oldUnitHeight) {
  if (!gUIFullWindows) return;
  if (oldUnitWidth == gUIUnitWidth && oldUnitHeight == gUIUnitHeight) return;
  if (gUIRootWindow) {
    Span(gUIRootWindow);
    ReplaceChildren(gUIRootWindow, oldUnitWidth);
  }
  // Full windows without a parent are not reached from the root. They are gathered first, so the
  // map is not being walked while window code runs.
  std::vector<InterfaceWindow*> loose;
  for (auto& [key, value] : *gUIFullWindows) {
    auto* w = static_cast<InterfaceWindow*>(value);
    if (w && !w->mParent && w != gUIRootWindow) loose.push_back(w);
  }
  for (InterfaceWindow* w : loose) {
    Span(w);
    ReplaceChildren(w, oldUnitWidth);
  }
}

// The order matters: the aspect is read by UI_SetRealScreenRez, the windows need the new units,
// and the game view is taken from a window that has already been moved.
void PortChangeGameSize(int32_t width, int32_t height) {
  if (width == gUIScreenWidth && height == gUIScreenHeight) return;
  const PortGameSizeHooks& hooks = gPortGameSizeHooks;
  if (hooks.storeGameSize) hooks.storeGameSize(width, height);
  const int16_t oldW = gUIUnitWidth, oldH = gUIUnitHeight;
  // Compares whole numbers so that an exact 4:3 size gives 0: 1920 x 1080 compares 5760 with 4320
  // and is wide, while 1280 x 1024 compares 3840 with 4096 and is not.
  gUIWideAspect = 3 * width > 4 * height ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
  UI_SetRealScreenRez(width, height);
  if (hooks.textSetRez) hooks.textSetRez(width);
  if (hooks.directDrawResize) hooks.directDrawResize(width, height);
  if (hooks.refreshScreenMatrix) hooks.refreshScreenMatrix();
  UI_FollowUnits(oldW, oldH);
  PortFollowUnits();
  PortAdvisorFollowUnits();
  if (hooks.setGameView) {
    InterfaceWindow* game = hooks.gameWindow ? hooks.gameWindow() : nullptr;
    if ((hooks.onlinePanelShown && hooks.onlinePanelShown()) || !game) {
      hooks.setGameView(width / 2, height / 2, width / 2, height / 2);
    } else {
      CoolRect r;
      game->GetPosition(&r, 1);
      const int32_t rw = gUIRealScreenWidth, rh = gUIRealScreenHeight;
      const int32_t x1 = r.left, x2 = r.right, y1 = r.top, y2 = r.bottom;
      // Passes the centre and then the half sizes, in pixels. A rectangle from 341 to 2389 across
      // at a real width of 1440 has its middle at 1365, giving centre 959 and half width 720.
      hooks.setGameView(rw * (x1 + (x2 - x1) / 2) / 2048, (y1 + (y2 - y1) / 2) * rh / 1536,
                        rw * ((x2 - x1) / 2) / 2048, ((y2 - y1) / 2) * rh / 1536);
    }
  }
  InterfaceDrawObjectSprite::PortFollowScreen();
}

namespace {
struct PendingSize {
  int32_t width = 0, height = 0;
  int64_t tick = 0;
} gWait;
bool gButtonWasHeld = false;
}  // namespace

// Meant to be called repeatedly: each call compares the wanted size with the current one and at
// most one change is made per call. A wanted size of zero or less means no request.
void PortApplyGameSize() {
  const int32_t rw = gPortWantedWide, rh = gPortWantedHigh;
  if (rw <= 0 || rh <= 0) return;
  if (rw == gUIScreenWidth && rh == gUIScreenHeight) {
    gWait = PendingSize{};
    return;
  }
  const bool held = UI_GetButtonFlags() != 0;
  // The previous state is kept so that the first call after a release still counts as held.
  const bool wasHeld = gButtonWasHeld;
  gButtonWasHeld = held;
  const int64_t now = static_cast<int64_t>(gUIAbsoluteClock() / 1000);
  // Each new wanted size restarts the wait, so a size being dragged is not applied until it has
  // stayed the same for 150 milliseconds.
  if (rw != gWait.width || rh != gWait.height) {
    gWait = PendingSize{rw, rh, now};
    return;
  }
  if (now - gWait.tick < 150) return;
  if (held || wasHeld) {
    // While a button is down only a change that keeps the shape within one per cent goes through.
    // From 1920 x 1080, 1280 x 720 gives equal products and passes; 1600 x 1200 gives 2304000
    // against 1728000 and waits for the release.
    const int64_t W = gUIScreenWidth, H = gUIScreenHeight;
    const int64_t a = W * rh, b = int64_t(rw) * H;
    if (std::llabs(a - b) * 100 > a) return;
  }
  PortChangeGameSize(rw, rh);
}

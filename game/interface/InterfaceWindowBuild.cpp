// Layout scripts and window animations.
#include <cstdio>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/log.h"
#include "game/interface/CoolRegion.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceListBox.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_Units.h"
#include "host/msl.h"

// Interprets layout scripts and plays window animations. A script is a run of 16-bit words: each
// opcode reads its operands, and an opcode that creates a window recurses into that window's own
// level until an end word returns control to the parent. All levels advance this one shared
// position, so every operand must be consumed even when there is no window to apply it to; the
// same reader can therefore measure a script or collect its help rows without building anything.
// The animation half steps through a delta table when its interval has passed, and a separate
// pacer limits how often that is tried.
int32_t gUIScriptPosition = 0;

namespace {

// Where a read of a script without windows puts the help rows it meets; null while building.
std::vector<int32_t>* sHelpRowsRead = nullptr;

// These match both the kind words in scripts and the answers of WhatAmI, so the two can be
// compared directly.
constexpr int32_t kScrollBar = 3, kListBox = 4, kListControl = 7, kKnob = 11, kVaryBox = 12, kLightPanel = 13;

// Keeps the low 16 bits, so sums wrap instead of saturating: 32767 + 1 becomes -32768.
int16_t W16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// The do/while wrapper makes the check a single statement, which lets it stand unbraced after an
// if.
#define UI_SCRIPT_CHECK(condition) \
  do {                             \
    if (!(condition)) msl_assertion_failed(#condition, "UI_Window", __LINE__); \
  } while (0)

// A script with its length: reads past the end stop the whole build instead of running on.
struct Script {
  const int16_t* words;
  int32_t length;
  // Sticky: once set, every later Has fails, which unwinds all nested levels.
  bool overrun = false;

  // Must succeed before the matching Next calls. The limit is written as length - count so that
  // position + count cannot overflow. With length 5, position 3 and count 3, 3 > 2 marks an
  // overrun.
  bool Has(int32_t count) {
    if (overrun || count < 0 || gUIScriptPosition < 0 || gUIScriptPosition > length - count) {
      overrun = true;
      return false;
    }
    return true;
  }
  int16_t Next() { return words[gUIScriptPosition++]; }
  // The low word comes first: 0x0005 then 0x0001 gives 0x00010005. Going through uint16_t stops a
  // negative low word from sign-extending over the high half.
  int32_t Next32() {
    const uint16_t low = static_cast<uint16_t>(Next());
    const uint16_t high = static_cast<uint16_t>(Next());
    return static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | low);
  }
  bool Rect(CoolRect& r) {
    if (!Has(4)) return false;
    // Reading into locals fixes the word order; Next calls placed directly in an argument list
    // could be evaluated in any order.
    const int16_t x1 = Next(), y1 = Next(), x2 = Next(), y2 = Next();
    r.Set(x1, y1, x2, y2);
    return true;
  }
};

// Counts parents up to, but not including, the first wide one. The window itself is not counted.
int32_t NarrowAncestors(const InterfaceWindow* w) {
  int32_t n = 0;
  for (const InterfaceWindow* a = w->mParent; a && !UI_IsWideWindow(a); a = a->mParent) ++n;
  return n;
}


// Checks the window's real kind, so callers get null instead of a wrong cast when the script's
// kind and the object differ.
InterfaceListControl2* ListControl(InterfaceWindow* w) {
  return w && w->WhatAmI() == kListControl ? static_cast<InterfaceListControl2*>(w) : nullptr;
}

// Declared early because levels and commands call each other recursively.
InterfaceWindow* RunLevel(InterfaceWindow* w, int32_t kind, Script& s);

// Creates a child and runs its level; a window that cannot be made still has its level read.
InterfaceWindow* CreateAndRun(InterfaceWindow* w, Script& s, int32_t kind, uint32_t attributes, int32_t id,
                              const CoolRect& r) {
  InterfaceWindow* child = w ? w->CreateObject(kind, attributes, id, r.left, r.top, r.right, r.bottom) : nullptr;
  // Runs even for a null child: skipping it would leave the child's words to be read as the
  // parent's commands.
  RunLevel(child, kind, s);
  return child;
}

void SetRegion(InterfaceWindow* w, CoolRegion* shape) {
  // mPosition is a member of the window, not an allocation of its own, so deleting it would
  // corrupt the window.
  if (w->mHitRegion != &w->mPosition) delete w->mHitRegion;
  w->mHitRegion = shape ? shape : &w->mPosition;
}

bool HitRegion(InterfaceWindow* w, Script& s) {
  if (!s.Has(1)) return false;
  const int16_t shape = s.Next();
  CoolRegion* made = nullptr;
  bool replace = true;
  switch (shape) {
    case 1: {
      CoolRect r;
      if (!s.Rect(r)) return false;
      // A failed allocation leaves made null, and SetRegion then falls back to the window's
      // rectangle.
      made = new (std::nothrow) CoolRect(r);
      break;
    }
    case 2: {
      if (!s.Has(3)) return false;
      const int16_t x = s.Next(), y = s.Next(), radius = s.Next();
      made = new (std::nothrow) CoolCircle(x, y, radius);
      break;
    }
    case 3: {
      if (!s.Has(4)) return false;
      const int16_t x = s.Next(), y = s.Next(), rx = s.Next(), ry = s.Next();
      made = new (std::nothrow) CoolEllipse(x, y, rx, ry);
      break;
    }
    case 4: {
      if (!s.Has(1)) return false;
      const int16_t n = s.Next();
      // A negative count is rejected before it is doubled, and overrun is set by hand because Has
      // is not reached in that case.
      if (n < 0 || !s.Has(2 * n)) {
        s.overrun = true;
        return false;
      }
      const int16_t* pairs = s.words + gUIScriptPosition;
      gUIScriptPosition += 2 * n;
      made = new (std::nothrow) CoolPoly(n, pairs);
      break;
    }
    default:
      // An unknown shape consumes no operands and keeps the present region; the level goes on with
      // the next word.
      replace = false;
      break;
  }
  // The shape was still read to move the position along, so it is freed here, having no window to
  // own it.
  if (!w) {
    delete made;
    return true;
  }
  if (replace) SetRegion(w, made);
  // The shift is skipped when the region is mPosition itself, since it would move the window and
  // not just its hit shape.
  if (gUIUnitWidth > 2048 && w->mHitRegion != &w->mPosition) {
    w->mHitRegion->Shift(UI_WideShift(w), UI_TallShift(w));
  }
  return true;
}

void ClientRect(InterfaceWindow* w, CoolRect r) {
  if (gUIUnitWidth > 2048) {
    int32_t dx = UI_WideShift(w), dy = UI_TallShift(w);
    if (w->mAttributes & UIATTR_RELATIVE) {
      // With no narrow ancestor the factor is 1, with one it is 0, with three it is -2, turning a
      // shift of 10 into -20. The ancestors' own positions are added further down.
      const int32_t factor = 1 - NarrowAncestors(w);
      dx *= factor;
      dy *= factor;
    }
    r.Shift(W16(dx), W16(dy));
  }
  if (w->mAttributes & UIATTR_RELATIVE) {
    for (InterfaceWindow* a = w->mParent; a; a = a->mParent) r.Shift(a->mPosition.left, a->mPosition.top);
  }
  w->SetClientRect(&r);
}

// One command; false ends the level.
// Without a window (a creation that failed, or parsing only) the commands are read, not performed;
// the kind the script gave the window still decides how its list opcodes read.
bool Command(InterfaceWindow* w, int32_t kind, Script& s, InterfaceWindow*& last) {
  if (!s.Has(1)) return false;
  const int16_t op = s.Next();
  // Opcode 5 and anything outside 0 to 18 end the level. The word has already been consumed, so
  // the parent resumes right after it.
  if (op < 0 || op > 18 || op == 5) return false;
  CoolRect r;
  switch (op) {
    case 0: {
      // One check covers all nine words: kind 1, attributes 2, id 2 and rectangle 4. The result of
      // Rect can therefore be ignored.
      if (!s.Has(9)) return false;
      const int32_t newKind = s.Next();
      const uint32_t attributes = static_cast<uint32_t>(s.Next32());
      const int32_t id = s.Next32();
      s.Rect(r);
      // A kind the window code cannot make.
      if (w && !(newKind >= 1 && newKind <= 13)) msl_assertion_failed("lpNew", "UI_Window", __LINE__);
      last = CreateAndRun(w, s, newKind, attributes, id, r);
      // A child's normal end lets this level continue; only an overrun ends it too.
      return !s.overrun;
    }
    case 1:
    case 2: {
      if (!s.Has(2)) return false;
      const uint32_t hash = static_cast<uint32_t>(s.Next32());
      // The hash is read before this test so that the position moves the same way with or without
      // a window.
      if (!w) return true;
      InterfaceDrawObject* object = DrawObjectLibrary::FindDrawObject(hash);
      if (op == 1) {
        w->SetDrawObject(object);
      } else {
        w->SetClientDrawObject(object);
      }
      return true;
    }
    case 3:
      if (!s.Rect(r)) return false;
      if (w) ClientRect(w, r);
      return true;
    case 4:
      return HitRegion(w, s);
    case 6:
    case 7:
    case 8: {
      if (!s.Rect(r)) return false;
      // The ids are fixed by opcode, 6 to 1, 7 to 2 and 8 to 3, and the check below rejects a
      // second child with the same id.
      const int32_t id = op == 6 ? 1 : op == 7 ? 2 : 3;
      if (w) {
        UI_SCRIPT_CHECK(kind == kScrollBar);
        UI_SCRIPT_CHECK(w->GetWindow(id) == nullptr);
        if (op != 8) UI_SCRIPT_CHECK((w->mAttributes & 0x40) == 0);
      }
      last = CreateAndRun(w, s, 2, op == 8 ? 0x1u : 0x21u, id, r);
      // Set after the child's level has run, and only for the child with id 3.
      if (last && op == 8) last->SetCallbackFunction(UI_DefaultThumbtrackCallback);
      return !s.overrun;
    }
    case 9:
      // For a kind that is not a list, no rectangle is read, so the next word is taken as an
      // opcode.
      if ((kind != kListBox && kind != kListControl) || (w && w->GetWindow(1))) return true;
      if (!s.Rect(r)) return false;
      last = CreateAndRun(w, s, kScrollBar, 0x10, 1, r);
      return !s.overrun;
    case 10:
      if (kind != kListBox && kind != kListControl) return true;
      if (!s.Rect(r)) return false;
      if (gUIUnitWidth > 2048) {
        const int16_t dx = UI_WideShift(w);
        r.left = W16(r.left + dx);
        r.right = W16(r.right + dx);
      }
      if (gUIUnitHeight > 1536) {
        const int16_t dy = UI_TallShift(w);
        r.top = W16(r.top + dy);
        r.bottom = W16(r.bottom + dy);
      }
      if (InterfaceListControl2* list = ListControl(w)) {
        list->SetListRect(r.left, r.top, r.right, r.bottom);
      } else if (w && w->WhatAmI() == kListBox) {
        static_cast<InterfaceListBox*>(w)->SetListRect(r.left, r.top, r.right, r.bottom);
      }
      return true;
    case 11: {
      if (!s.Has(1)) return false;
      const int16_t n = s.Next();
      if (n < 0 || !s.Has(2 * n)) {
        s.overrun = true;
        return false;
      }
      if (w) UI_SCRIPT_CHECK(kind == kListControl);
      InterfaceListControl2* widget = ListControl(w);
      const int16_t shift = gUIUnitWidth > 2048 && w ? UI_WideShift(w) : 0;
      if (widget) widget->SetColumns(n);
      for (int16_t i = 0; i < n; ++i) {
        const int16_t left = s.Next(), right = s.Next();
        // The pairs are read even when widget is null, which keeps the position in step with the
        // script.
        if (widget) widget->SetColumnPos(i, W16(left + shift), W16(right + shift));
      }
      return true;
    }
    case 12: {
      if (!s.Has(5)) return false;
      const int16_t column = s.Next();
      s.Rect(r);
      if (w) UI_SCRIPT_CHECK(kind == kListControl);
      // Column 0 gets id 16 and column 2 gets id 18, leaving id 1 for the scroll bar made by
      // opcode 9.
      last = CreateAndRun(w, s, 2, 0x1, 16 + column, r);
      return !s.overrun;
    }
    case 13: {
      if (!s.Has(2)) return false;
      const int16_t minimum = s.Next(), maximum = s.Next();
      if (w) UI_SCRIPT_CHECK(kind == kKnob);
      // kind is what the script claimed; the cast depends on what the object really is, so both
      // are tested.
      if (w && w->WhatAmI() == kKnob) {
        const int32_t low = minimum, high = maximum;
        static_cast<InterfaceKnob*>(w)->SetMinMaxAngles(&low, &high);
      }
      return true;
    }
    case 14:
    case 15: {
      if (!s.Rect(r)) return false;
      const int32_t id = op == 14 ? 1 : 2;
      if (w) {
        UI_SCRIPT_CHECK(kind == kVaryBox);
        UI_SCRIPT_CHECK(w->GetWindow(id) == nullptr);
      }
      last = CreateAndRun(w, s, 2, 0x21, id, r);
      return !s.overrun;
    }
    case 16: {
      if (!s.Has(5)) return false;
      const int16_t light = s.Next();
      s.Rect(r);
      // Light 5 gives 0x11100005. The accepted range 0 to 31 uses the low five bits, which the
      // constant leaves clear.
      const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(light) | 0x11100000u);
      if (w) {
        UI_SCRIPT_CHECK(kind == kLightPanel);
        UI_SCRIPT_CHECK(light >= 0 && light <= 31);
        UI_SCRIPT_CHECK(w->GetWindow(id) == nullptr);
      }
      last = CreateAndRun(w, s, 6, 0x1, id, r);
      return !s.overrun;
    }
    case 17:
    case 18: {
      if (!s.Has(2)) return false;
      const int32_t row = s.Next32();
      if (w) (op == 17 ? w->mHelpId : w->mHelpId2) = row;
      // Rows are collected only when reading without windows, and negative rows are left out.
      if (!w && sHelpRowsRead && row >= 0) sHelpRowsRead->push_back(row);
      return true;
    }
  }
  return true;
}

InterfaceWindow* RunLevel(InterfaceWindow* w, int32_t kind, Script& s) {
  // Each level has its own last, so windows created deeper down do not replace the one reported to
  // the caller.
  InterfaceWindow* last = nullptr;
  while (Command(w, kind, s, last)) {
  }
  return last;
}

}  // namespace

InterfaceWindow* InterfaceWindow::Build(const int16_t* script, int32_t length, UIWindowCallback handler) {
  // Resets the shared position, so a build started while another is still running would lose the
  // outer one's place.
  gUIScriptPosition = 0;
  if (!script || length <= 0) return nullptr;
  Script s{script, length};
  // No script word gives the kind of the top-level window, so the window's own answer is used.
  InterfaceWindow* last = RunLevel(this, WhatAmI(), s);
  // The reader stops at the last word, so a script without its end marker still builds; the runs
  // read this line to see that every window's script ends where it should.
  if (s.overrun) {
    char line[96];
    std::snprintf(line, sizeof line, "layout script of window %d ran past its end (%d words)",
                  last ? last->GetID() : 0, length);
    kvl::LogLine("debug: ", line);
  }
  // Only the last window created at the top level receives the handler; its siblings and
  // descendants keep theirs.
  if (last && handler) last->SetCallbackFunction(handler);
  return last;
}

int32_t UI_ParseScript(const int16_t* script, int32_t length) {
  gUIScriptPosition = 0;
  if (!script || length <= 0) return -1;
  Script s{script, length};
  // Kind 1 stands in for the absent window, so list opcodes at the top level read no rectangle
  // here.
  RunLevel(nullptr, 1, s);
  // The count includes the end word. The shared position is left where reading stopped.
  return s.overrun ? -1 : gUIScriptPosition;
}

std::vector<int32_t> UI_ScriptHelpRows(const int16_t* script, int32_t length) {
  std::vector<int32_t> rows;
  if (!script || length <= 0) return rows;
  const int32_t position = gUIScriptPosition;  // a build under way keeps its place
  gUIScriptPosition = 0;
  sHelpRowsRead = &rows;
  Script s{script, length};
  RunLevel(nullptr, 1, s);
  // rows is a local, so the pointer must be cleared before returning or a later parse would write
  // to a dead vector. After an overrun, the rows found so far are still returned.
  sHelpRowsRead = nullptr;
  gUIScriptPosition = position;
  return rows;
}

namespace {
std::vector<UILayoutScripts>& LayoutScripts() {
  // Built on first use, so registrations made during static initialisation in other source files
  // do not depend on link order.
  static std::vector<UILayoutScripts> scripts;
  return scripts;
}
}  // namespace

UILayoutScriptsNote::UILayoutScriptsNote(const char* name, std::vector<std::vector<int16_t>> (*scripts)()) {
  // Stores the function pointer without calling it; the scripts are produced only when someone
  // asks for them.
  LayoutScripts().push_back({name, scripts});
}

const std::vector<UILayoutScripts>& UI_LayoutScripts() { return LayoutScripts(); }

// ---- Window animations ----

namespace {

void PutBack(InterfaceWindow* w) {
  CoolRect r;
  // Fetches the resting rectangle while the deltas are still in place; they are cleared before it
  // is set again.
  w->GetPosition(&r, 1);
  w->mAnimDx1 = w->mAnimDy1 = w->mAnimDx2 = w->mAnimDy2 = 0;
  w->SetPosition(&r);
}

struct PortFramePace {
  uint64_t last = 0;
  // The part of a 31 ms step left over from the previous call, from 0 up to but not including 1.
  double fraction = 0;
};

std::unordered_map<const InterfaceWindow*, PortFramePace>& WindowAnimPace() {
  // Allocated once and never deleted, so the table stays usable while other static objects are
  // destroyed.
  static auto* table = new std::unordered_map<const InterfaceWindow*, PortFramePace>();
  return *table;
}

}  // namespace

int32_t InterfaceWindow::startAnim(const UI_RectDelta* animation, int32_t interval) {
  // Returns to the resting rectangle first; otherwise the old animation's deltas would be added to
  // the new one's.
  if (mAnimating) PutBack(this);
  if (!animation) return 0;
  mAnimation = animation;
  mAnimStep = 0;
  mAnimating = 1;
  mAnimInterval = static_cast<uint32_t>(interval);
  // Counting starts now, so the first step waits a full interval too.
  mAnimLastTick = IveGotTicks();
  return 1;
}

int32_t InterfaceWindow::stopAnim() {
  if (!mAnimating) return 0;
  mAnimating = 0;
  mAnimStep = 0;
  mAnimation = nullptr;
  PutBack(this);
  return 1;
}

// Returns -1 when nothing was due, 0 at the end code, and otherwise the index of the step to run
// next.
int32_t InterfaceWindow::doAnimFrame() {
  if (mAnimating != 1 || !mAnimation) return -1;
  const uint32_t now = IveGotTicks();
  // The subtraction survives tick wraparound: from 0xFFFFFFF0 to 0x10 is 32. The comparison is
  // strict, so an interval of 20 needs 21 ticks.
  if (!(static_cast<int32_t>(now - mAnimLastTick) > static_cast<int32_t>(mAnimInterval))) return -1;
  mAnimLastTick = now;
  const UI_RectDelta& step = mAnimation[mAnimStep];
  switch (step.dx1) {
    case kAnimEnd:
      mAnimating = 0;
      mAnimStep = 0;
      // Ending restores the rectangle but not a rotation or draw frame set by earlier steps; a
      // table must reset those itself.
      PutBack(this);
      return 0;
    case kAnimRotate:
      setZRot(step.dy1);
      return ++mAnimStep;
    case kAnimJump: {
      mAnimStep = step.dy1;
      // With a negative interval the target runs at once; a loop of jumps must still end.
      static int depth = 0;
      if (depth >= 64) return mAnimStep;
      ++depth;
      // The tick was just refreshed, so with a non-negative interval this call normally returns -1
      // and the target step waits for the next due frame.
      const int32_t result = doAnimFrame();
      --depth;
      // Turns that -1 into the target index, since the jump itself did take place.
      return result >= 0 ? result : mAnimStep;
    }
    case kAnimFrame: {
      DOChange c{};
      c.frame = step.dy1;
      if (mFrameObject) mFrameObject->Change(0x1, &c);
      if (mClientObject) mClientObject->Change(0x1, &c);
      return ++mAnimStep;
    }
    default: {
      CoolRect r;
      GetPosition(&r, 1);
      mAnimDx1 = W16(mAnimDx1 + step.dx1);
      mAnimDy1 = W16(mAnimDy1 + step.dy1);
      mAnimDx2 = W16(mAnimDx2 + step.dx2);
      mAnimDy2 = W16(mAnimDy2 + step.dy2);
      // The sums are applied to the resting rectangle: two steps with dx1 of 3 put the left edge
      // at +3 and then +6 from rest.
      r.Adjust(mAnimDx1, mAnimDy1, mAnimDx2, mAnimDy2);
      SetPosition(&r);
      return ++mAnimStep;
    }
  }
}

int32_t InterfaceWindow::setAnimTimer(int32_t timer, int32_t slice) {
  // Both forms lead to the same slot: 524418 and 2 each give index 2.
  const int32_t index = timer >= kAnimTimerBase ? timer - kAnimTimerBase : timer;
  if (index < 0 || index > 3) return 0;
  if (mAnimTimers[index]) {
    mAnimTimers[index]->SetSlice(slice);
    return 1;
  }
  mAnimTimers[index] = UI_AddTimer(this, slice, kAnimTimerBase + index);
  return mAnimTimers[index] ? 1 : 0;
}

int32_t InterfaceWindow::startAnimTimer(int32_t timer) {
  const int32_t index = timer >= kAnimTimerBase ? timer - kAnimTimerBase : timer;
  // The timer must already have been made by setAnimTimer; an empty slot answers 0 and creates
  // nothing.
  if (index < 0 || index > 3 || !mAnimTimers[index]) return 0;
  mAnimTimers[index]->Start();
  return 1;
}

int32_t InterfaceWindow::stopAnimTimer(int32_t timer) {
  const int32_t index = timer >= kAnimTimerBase ? timer - kAnimTimerBase : timer;
  if (index < 0 || index > 3 || !mAnimTimers[index]) return 0;
  mAnimTimers[index]->Stop();
  return 1;
}

void UI_PaceAnimation(InterfaceWindow* window) {
  if (!window) return;
  // Leaves before the table lookup, which would otherwise add an entry for a window that is not
  // animating.
  if (window->mAnimating != 1) {
    window->doAnimFrame();
    return;
  }
  PortFramePace& pace = WindowAnimPace()[window];
  const uint64_t prev = pace.last;
  const uint64_t now = gUIAbsoluteClock();
  pace.last = now;
  // On a first call, a clock that went backwards or a gap above 250 ms, the leftover is dropped
  // and a step is tried at once.
  if (prev == 0 || prev > now || now - prev > 250000) {
    pace.fraction = 0;
    window->doAnimFrame();
    return;
  }
  // Two gaps of 16000 give about 0.52 and then 1.03: the second call tries a step and carries 0.03
  // forward.
  const double x = static_cast<double>(now - prev) / 31000.0 + pace.fraction;
  const double whole = static_cast<double>(static_cast<int64_t>(x));
  pace.fraction = x - whole;
  // Whole steps beyond the first are dropped, not caught up: a gap of 100000 gives 3.2 but one
  // call. doAnimFrame still applies the animation's own interval.
  if (whole >= 1) window->doAnimFrame();
}

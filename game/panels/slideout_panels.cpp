/*
 * Slides one panel at a time rightwards out of hiding and back, with room for one more to wait its
 * turn. Linking a panel posts message 10 to the rails window, whose callback either starts the
 * slide or parks the panel until the rails are idle. Timer ticks then change the rails' width, and
 * message 18 turns each change into an equal shift of the attached panel. The phase and the ticks
 * left live in the rails' handler fields, the step and both panels in its extra parameters.
 */
#include "game/panels/slideout_panels.h"

#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/panels/main_panel.h"
#include "game/panels/ui_main.h"
#include "host/arena.h"

InterfaceWindow* gSlideoutTab = nullptr;
// Messages carry a panel as 32 bits, so a pointer outside the arena can only be found again
// through this ring. An entry lasts until 16 newer panels have been entered.
InterfaceWindow* gSlideoutWordWindows[16] = {};
uint8_t gSlideoutWordNext = 0;

namespace {

enum : int16_t { kParamStep = 0, kParamAttached = 1, kParamWaiting = 2 };
constexpr int32_t kSlideSteps = 10;
constexpr int32_t kSlidePeriod = 20;
constexpr int32_t kControlButton = 39, kButtonsHolder = 37;

InterfaceWindow* Attached(InterfaceWindow* rails) { return static_cast<InterfaceWindow*>(rails->getExtraParam(kParamAttached)); }
InterfaceWindow* Waiting(InterfaceWindow* rails) { return static_cast<InterfaceWindow*>(rails->getExtraParam(kParamWaiting)); }
// The step is a signed number kept in a pointer slot; going through intptr_t preserves the minus
// sign of a slide in.
int32_t Step(InterfaceWindow* rails) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(rails->getExtraParam(kParamStep))); }

uint32_t Word(const InterfaceWindow* panel) {
  return kvl::InArena(panel) ? kvl::ArenaOffset(panel) : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(panel));
}

// A panel handed to the rails by its 32-bit word: a ring slot whose low 32 bits match, else the
// word is the panel's arena offset.
InterfaceWindow* PanelOfWord(int32_t word) {
  if (word == 0) return nullptr;
  for (InterfaceWindow* slot : gSlideoutWordWindows)
    if (slot && static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)) == static_cast<uint32_t>(word)) return slot;
  return kvl::ArenaPtr<InterfaceWindow>::At(static_cast<uint32_t>(word));
}

// A panel already present keeps its slot, so linking it repeatedly does not push others out.
void EnterRing(InterfaceWindow* panel) {
  for (InterfaceWindow* slot : gSlideoutWordWindows)
    if (slot == panel) return;
  gSlideoutWordWindows[gSlideoutWordNext] = panel;
  gSlideoutWordNext = static_cast<uint8_t>((gSlideoutWordNext + 1) % 16);
}

void EnableClose(InterfaceWindow* rails, bool on) {
  if (InterfaceWindow* close = rails->GetWindow(kRailsCloseId)) close->Enable(on ? 1 : 0);
}

void SlideOut(InterfaceWindow* rails, InterfaceWindow* panel) {
  if (!panel) return;
  if (!rails->setAnimTimer(kRailsTimer, kSlidePeriod)) return;
  rails->mHandlerValue = kSlideSteps;
  // A refused link returns before the attached panel or the state is written, so the rails stay
  // idle.
  if (!rails->linkChecked(panel, 1, 1)) return;
  panel->setZ(static_cast<int16_t>(panel->mDepth - 3));
  int16_t w = 0, h = 0;
  panel->GetDims(&w, &h, 1);
  const CoolRect& r = rails->mPosition;
  const int16_t top = static_cast<int16_t>((r.top + r.bottom) / 2 - h / 2);
  panel->SetPosition(static_cast<int16_t>(r.left - 50 - w), top, static_cast<int16_t>(r.left - 50),
                     static_cast<int16_t>(top + h));
  panel->Show(1);
  HideIfUnder(panel, r.left);
  InterfaceWindow* mainPanel = gMainPanel;
  const int32_t mainRight = mainPanel ? mainPanel->mPosition.right : r.right;
  // Ten steps carry the panel's left edge to about 50 past the main panel's right, whatever its
  // width. With w 200, rails left 0 and main right 100 the step is 40: the panel starts at -250
  // and ends at 150. Division drops any remainder.
  const int32_t step = (w + mainRight + 100 - r.left) / kSlideSteps;
  rails->setExtraParam(kParamStep, reinterpret_cast<void*>(static_cast<intptr_t>(step)));
  rails->setExtraParam(kParamAttached, panel);
  rails->startAnimTimer(kRailsTimer);
  rails->mHandlerState = kRailsOut;
  EnableClose(rails, true);
  UIMain_UISound(28);
  UI_SendMessage(panel, kSlideOutStarts, 0, 0);
}

void SlideIn(InterfaceWindow* rails, int32_t parameter) {
  InterfaceWindow* panel = Attached(rails);
  if (!panel || !rails->setAnimTimer(kRailsTimer, kSlidePeriod)) return;
  UI_SendMessage(panel, kSlideInStarts, 0, 0);
  rails->mHandlerValue = kSlideSteps;
  const int32_t tabLeft = gSlideoutTab ? gSlideoutTab->mPosition.left : rails->mPosition.left;
  // Negative when the tab lies right of the rails' left edge, so the rails narrow: left 0 and tab
  // 400 give -40 per tick.
  const int32_t step = (rails->mPosition.left - tabLeft) / kSlideSteps;
  rails->setExtraParam(kParamStep, reinterpret_cast<void*>(static_cast<intptr_t>(step)));
  rails->startAnimTimer(kRailsTimer);
  rails->mHandlerState = parameter == -1 ? kRailsInThenTell : kRailsIn;
  EnableClose(rails, false);
  UIMain_UISound(28);
}

// Ten ticks move the rails; the eleventh finds the count at zero and finishes the slide.
void TimerStep(InterfaceWindow* rails) {
  if (rails->mHandlerValue > 0) {
    --rails->mHandlerValue;
    rails->AdjustPosition(0, 0, static_cast<int16_t>(Step(rails)), 0);
    return;
  }
  rails->stopAnimTimer(kRailsTimer);
  InterfaceWindow* panel = Attached(rails);
  const uint8_t state = rails->mHandlerState;
  if (panel) {
    if (state == kRailsIn || state == kRailsInThenTell) {
      panel->Show(0);
      panel->unlink();
      // Cleared before the rails jump back to their original position, so a width message from
      // that jump finds no panel to shift. The jump also removes what the rounded steps left over.
      rails->setExtraParam(kParamAttached, nullptr);
      CoolRect original;
      rails->GetOriginalPosition(&original);
      rails->SetPosition(&original);
      if (state == kRailsIn) {
        UI_SendMessage(panel, kSlideDone, 0, 0);
        UIMain_UISound(194);
      } else if (rails->GetParent()) {
        UI_PostMessage(rails->GetParent(), 11, 0, 0);
      }
    } else {
      UI_SendMessage(panel, kSlideDone, 1, 0);
    }
  }
  // Idle must be set before the waiting panel is posted, or message 10 would park it again instead
  // of sliding it out.
  rails->mHandlerState = kRailsIdle;
  if (InterfaceWindow* waiting = Waiting(rails)) {
    rails->setExtraParam(kParamWaiting, nullptr);
    UI_PostMessage(rails, 10, static_cast<int32_t>(Word(waiting)), 0);
  }
}

}  // namespace

InterfaceWindow* SlideoutRails() { return gMainPanel ? gMainPanel->GetWindow(kRailsId) : nullptr; }

// A panel whose message 10 is still queued counts as neither attached nor waiting.
bool SlideoutPanelOnRails(const InterfaceWindow* panel) {
  InterfaceWindow* rails = SlideoutRails();
  return panel && rails && (Attached(rails) == panel || Waiting(rails) == panel);
}

// Returns null when another panel is already waiting; the new one is then not taken.
InterfaceWindow* LinkSlideoutPanelResult(InterfaceWindow* panel, int32_t) {
  if (!panel) return nullptr;
  InterfaceWindow* rails = SlideoutRails();
  if (!rails) return panel;
  if (Waiting(rails)) return nullptr;
  // Sent, not posted, so an attached panel is already sliding in when message 10 arrives and the
  // new panel waits. With nothing attached this does nothing and the new panel slides out
  // directly.
  UI_SendMessage(rails, 11, 0, 0);
  EnterRing(panel);
  UI_PostMessage(rails, 10, static_cast<int32_t>(Word(panel)), 0);
  return panel;
}

void LinkSlideoutPanel(InterfaceWindow* panel, int32_t unused) { LinkSlideoutPanelResult(panel, unused); }

void RemoveSlideoutPanel(int32_t releaseControlButton) {
  if (!gGameWindow || !gMainPanel) return;
  if (InterfaceWindow* rails = SlideoutRails()) {
    // During a slide in the panel is already leaving, so only the waiting one is dropped to keep
    // it from following.
    if (rails->mHandlerState == kRailsIn || rails->mHandlerState == kRailsInThenTell)
      rails->setExtraParam(kParamWaiting, nullptr);
    else
      UI_SendMessage(rails, 11, 0, 0);
  }
  if (releaseControlButton) {
    InterfaceWindow* holder = gMainPanel->GetWindow(kButtonsHolder);
    InterfaceWindow* button = holder ? holder->GetWindow(kControlButton) : nullptr;
    if (button && button->WhatAmI() == 2) static_cast<InterfaceButton*>(button)->SetState(0, 1);
  }
}

int32_t RailsCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 10:
      if (window->mHandlerState != kRailsIdle) {
        if (first != 0) window->setExtraParam(kParamWaiting, PanelOfWord(first));
      } else {
        SlideOut(window, PanelOfWord(first));
      }
      return 0;
    case 11:
      SlideIn(window, first);
      return 0;
    case 16:
      if (first == kRailsTimer) {
        TimerStep(window);
        return 0;
      }
      break;
    case 18:
      if (InterfaceWindow* panel = Attached(window)) {
        // The first parameter is the new width: 140 after 100 shifts the panel by 40.
        const int32_t previous = window->mPreviousPosition.right - window->mPreviousPosition.left;
        panel->ShiftPosition(static_cast<int16_t>(first - previous), 0);
        HideIfUnder(panel, gMainPanel ? gMainPanel->mPosition.right : window->mPosition.left);
      }
      break;
    case 256:
      if (first == kRailsCloseId) RemoveSlideoutPanel(1);
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Shows a window only if its right edge is strictly past the edge, then tests each descendant by
// itself, so parts appear one by one. At edge 100, a right of 100 is hidden and 101 shown.
void HideIfUnder(InterfaceWindow* window, int16_t edge) {
  if (!window) return;
  CoolRect r;
  window->GetPosition(&r, 1);
  window->Show(r.right > edge ? 1 : 0);
  for (InterfaceWindow* child = window->GetChild(); child; child = child->GetNext()) HideIfUnder(child, edge);
}

/*
 * Keeps a pool of ten reusable message tags and runs them from being added to being put back.
 * AddATag fills a free entry and posts it to the aerial window; TagCallback then handles its
 * timers, clicks, particles and removal, and frees the entry without destroying the window. One
 * shared panel shows a single tag: ShowTagPanel copies the tag's values to it and marks the tag
 * pending, and TagDlgCallback makes it the source when the panel slides out. CreateStaticTags must
 * run before tags are added and InitTagPanel before one is shown.
 */
#include "game/panels/ui_tags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/economy/advisor.h"
#include "game/economy/challenges.h"
#include "game/economy/object.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/media/sound_layer.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/main_panel.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/research_panel.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/ui_hire.h"
#include "game/panels/ui_main.h"
#include "game/panels/year_end_panel.h"
#include "game/sprites/particles.h"
#include "game/world/park_sounds.h"
#include "game/world/thing.h"
#include "game/world/world.h"
#include "host/arena.h"
#include "studio/QdFile.h"

// Each entry owns the text its window points to through kTagText, so the text stays valid while
// the window is reused for one tag after another.
StaticTag gStaticTags[10];
int32_t gTagCount = 0;
// The same ten is the size of gStaticTags, the bound of the loops over it and the largest count
// LoadTags accepts, so they have to change together.
const int32_t gMaxTags = 10;
// Head of the chain of tags in use, walked with GetNext.
InterfaceWindow* gTagFirstWindow = nullptr;
InterfaceWindow* gTagPanel = nullptr;
// The source is the tag the panel shows now; the pending one has asked for the panel but waits for
// kSlideOutStarts.
InterfaceWindow* gTagPanelSource = nullptr;
InterfaceWindow* gTagPanelPending = nullptr;
const char16_t gVersionNumberFormat[] = u"Version %d.%d";

// The aerial's wobble for tags moving down it (it ends where it began), and a pulse for the shown
// tag: it swells by two units a side three times, shrinks back as far, and again.
const UI_RectDelta gTagShiftAnim[] = {
    {-2, 2, 2, 0},  {-2, 2, 2, 0},  {-2, 2, 2, 0},  {-2, 2, 2, 0},  {-2, 2, 2, 0},
    {-2, 2, 2, 0},  {4, -4, -4, 0}, {4, -4, -4, 0}, {-2, 2, 2, 0},  {-2, 2, 2, 0},
    {2, -2, -2, 0}, {2, -2, -2, 0}, {2, -2, -2, 0}, {2, -2, -2, 0}, {kAnimEnd, 0, 0, 0},
};
const UI_RectDelta gTagSlideAnim[] = {
    {-2, -2, 2, 2}, {-2, -2, 2, 2}, {-2, -2, 2, 2}, {2, 2, -2, -2}, {2, 2, -2, -2}, {2, 2, -2, -2},
    {kAnimJump, 0, 0, 0},
};

namespace {

constexpr int32_t kTagHelpRow = 475;
constexpr int32_t kTagAdvice = 284;
constexpr int32_t kChallengeDecline = 27, kChallengeAccept = 26, kMechanic = 23;
// The particles a tag arrives with, and the sparkle of one about to go.
constexpr int32_t kTagArrivalEmitter = 90, kTagSparkleEmitter = 91;

// The words are built on the first call and kept, so the reference stays valid for later callers.
const std::vector<int16_t>& TagPanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kTagPanelId, {458, 1101, 1073, 1442});
    s.Window(2, 0x1, kTagEraseId, {486, 1325, 589, 1428}).Frame("mb_erase").End();
    s.Window(2, 0x1, kTagSecondId, {486, 1218, 589, 1320}).End();
    s.Window(2, 0x1, kTagFirstId, {486, 1110, 589, 1213}).End();
    s.Window(1, 0x3, kTagCardLeftId, {458, 1101, 623, 1442}).FrameHash(0xba6dbd15).End();
    s.Window(1, 0x1, kTagTextId, {623, 1101, 835, 1442}).FrameHash(0xba6dbce6).ClientRect({609, 1118, 1056, 1422}).End();
    s.Window(1, 0x1, kTagCardRightId, {835, 1101, 1073, 1442}).FrameHash(0xba6db90b).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// Extra parameters are pointer-sized slots; numbers are stored in them by cast, while the text
// slot holds a real pointer.
intptr_t P(const InterfaceWindow* w, int16_t i) { return reinterpret_cast<intptr_t>(w->getExtraParam(i)); }
void SetP(InterfaceWindow* w, int16_t i, intptr_t v) { w->setExtraParam(i, reinterpret_cast<void*>(v)); }
// The lifetime flag lives in the window's handler state.
bool LifeRunning(const InterfaceWindow* w) { return w->mHandlerState & 1; }
// Only bit 0 changes; the other handler state bits are kept.
void SetLifeRunning(InterfaceWindow* w, bool on) {
  w->mHandlerState = static_cast<uint8_t>(on ? (w->mHandlerState | 1) : (w->mHandlerState & ~1));
}
// Message arguments are 32-bit, so a tag travels as its offset in the arena and not as a pointer.
int32_t TagWord(const InterfaceWindow* tag) { return static_cast<int32_t>(kvl::ArenaOffset(tag)); }

// Copies at most 255 units and then terminates, so longer text is cut and dst needs room for 256.
void CopyText(char16_t* dst, const char16_t* src) {
  int32_t n = 0;
  while (n < kTagTextUnits - 1 && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = 0;
}

// Resetting the slot to -1 makes a second call do nothing, which matters because both opening and
// removing a tag come through here.
void KillEmitter(InterfaceWindow* tag) {
  const intptr_t emitter = P(tag, kTagEmitter);
  if (emitter != -1) PAR_KillEmitter(static_cast<int32_t>(emitter));
  SetP(tag, kTagEmitter, -1);
}

void SetButton(InterfaceWindow* button, int32_t action) {
  if (!button) return;
  struct Look {
    int32_t from, to;
    const char* picture;
    int32_t help;  // of the first action of the range; -1 leaves the help as it is
  };
  // For a range, the help id moves with the action: action 11 lies in 9 to 12, so it gets 521 + 2
  // = 523, and action 15 gets 525 + 2 = 527.
  static const Look kLooks[] = {
      {3, 3, "mb_locate", 516},    {4, 4, "mb_locate", 515},     {9, 12, "mb_buy", 521},
      {13, 17, "mb_buy", 525},     {18, 18, "b_loan", 530},      {19, 19, "mb_resrch", 531},
      {20, 20, "b_pkinfo", 532},   {21, 21, "b_staffcost", 533}, {23, 23, "mb_callmech", 535},
      {24, 24, "b_entry", 236},    {26, 26, "mb_accept", -1},    {27, 27, "mb_decline", -1},
  };
  if (action == 22) return;  // left as it was
  for (const Look& l : kLooks) {
    if (action < l.from || action > l.to) continue;
    button->SetDrawObject(DrawObjectLibrary::FindDrawObject(l.picture));
    if (l.help >= 0) button->mHelpId = l.help + (action - l.from);
    button->Enable(1);
    return;
  }
  // An action without a row leaves the button with no picture and disabled, which is how a tag
  // with fewer than two actions looks.
  button->SetDrawObject(nullptr);
  button->Enable(0);
}

bool PanelShows(const InterfaceWindow* tag) { return tag && gTagPanelSource == tag; }

void SlideBack() { RemoveSlideoutPanel(0); }

void DeclineChallenge() {
  if (CChallengeHQ* hq = ChallengeHQ()) hq->ChallengeDeclined();
}

}  // namespace

int32_t FindStaticTag(const InterfaceWindow* window) {
  // Null is refused first, because an emptied entry holds a null window and would match it.
  if (!window) return -1;
  for (int32_t i = 0; i < 10; ++i)
    if (gStaticTags[i].window == window) return i;
  return -1;
}

// The text is not copied: the result points into the tag's own buffer and changes with it. The
// related kind is not stored on a tag, so it comes back as none.
CTagParams TagParamsOf(const InterfaceWindow* tag) {
  CTagParams p;
  p.tagId = static_cast<int32_t>(P(tag, kTagKind));
  p.relatedTag = kNoTagKind;
  p.text = static_cast<const char16_t*>(tag->getExtraParam(kTagText));
  p.displayTime = static_cast<int32_t>(P(tag, kTagLifetime));
  p.category = static_cast<int32_t>(P(tag, kTagFrame));
  p.value1 = static_cast<int32_t>(P(tag, kTagAction1));
  p.value2 = static_cast<int32_t>(P(tag, kTagAction2));
  p.thingId = static_cast<ThingId>(P(tag, kTagThing));
  p.number = static_cast<int32_t>(P(tag, kTagArgument));
  return p;
}

// The windows start without a parent and stay unpinned until AddATag posts them to the aerial.
void CreateStaticTags() {
  gTagCount = 0;
  gTagFirstWindow = nullptr;
  for (int32_t i = 0; i < 10; ++i) {
    StaticTag& e = gStaticTags[i];
    e.inUse = 0;
    e.window = new InterfaceWindow(nullptr, 0, 900 + i, 0, 0, 70, 65);
    if (!e.window) continue;
    e.window->SetDrawObject(DrawObjectLibrary::FindDrawObject("msgtag"));
    e.window->SetCallbackFunction(TagCallback);
    e.window->mHelpId = kTagHelpRow;
    e.window->setExtraParam(kTagText, e.text);
    // Zero would read as a real emitter number, so "no emitter" has to be set explicitly.
    SetP(e.window, kTagEmitter, -1);
  }
}

void DestroyStaticTags() {
  for (StaticTag& e : gStaticTags) {
    // Tags in use are skipped; their entries are emptied by TagCallback on message 20. For the
    // rest the entry is cleared before the delete, so a callback during it finds no entry to
    // touch.
    if (e.inUse || !e.window) continue;
    InterfaceWindow* w = e.window;
    e.window = nullptr;
    delete w;
  }
}

void InitTagPanel() {
  if (!gUIRootWindow) return;
  const std::vector<int16_t>& script = TagPanelScript();
  gTagPanel = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), TagDlgCallback);
  if (!gTagPanel) return;
  // The panel is built under the root window but detached at once; ShowTagPanel links it again
  // through LinkSlideoutPanel.
  gTagPanel->unlink();
  SetP(gTagPanel, 0, 1);
  gTagPanel->Show(0);
  if (InterfaceWindow* text = gTagPanel->GetWindow(kTagTextId)) {
    text->SetClientDrawObject(new InterfaceTextObjectSprite);
    text->SetFont(GetFontTableEntry(6));
    text->SetFontWrap(1, 1);
    text->SetFontJust(0, 0);
  }
  gTagPanelSource = gTagPanelPending = nullptr;
}

void DeInitTagPanel() {
  if (gTagPanel) {
    // The global is cleared before the message goes out, so code that runs during it already sees
    // no panel.
    InterfaceWindow* panel = gTagPanel;
    gTagPanel = nullptr;
    UI_SendMessage(panel, 4, 0, 0);
  }
  gTagPanelSource = gTagPanelPending = nullptr;
}

// A tag matches when its kind equals relatedTag and its thing and number are the same. If the new
// tag has that kind too, the old one only takes the new text and false is returned: a second
// version tag, 382 related to 382, refreshes the first. If the kinds differ, the old tag is
// removed and the new one is still added.
bool OverrideTag(const CTagParams& params) {
  bool add = true;
  InterfaceWindow* tag = gTagFirstWindow;
  while (tag) {
    // Read before the tag is handled, because removal unlinks it and would break the walk.
    InterfaceWindow* next = tag->GetNext();
    if (P(tag, kTagKind) == params.relatedTag &&
        static_cast<uint16_t>(P(tag, kTagThing)) == static_cast<uint16_t>(params.thingId) &&
        P(tag, kTagArgument) == params.number) {
      if (params.tagId == params.relatedTag) {
        if (params.text) {
          auto* text = static_cast<char16_t*>(tag->getExtraParam(kTagText));
          // Only the text is replaced; actions and a running lifetime stay as they were. An open
          // panel has its own text window, so it is told separately.
          CopyText(text, params.text);
          if (PanelShows(tag) && gTagPanel)
            if (InterfaceWindow* shown = gTagPanel->GetWindow(kTagTextId)) shown->SetClientDrawText(text);
        }
        add = false;
      } else if (gAerialWindow) {
        UI_SendMessage(gAerialWindow, kTagRemoveMsg, TagWord(tag), 1);
      }
    }
    tag = next;
  }
  return add;
}

InterfaceWindow* AddATag(const CTagParams& params) {
  // OverrideTag runs before the count is checked, so an existing tag can still be refreshed when
  // all ten places are taken. Null therefore means either that nothing could be added or that a
  // refresh was enough.
  if (!gGameWindow || !OverrideTag(params) || gTagCount >= gMaxTags || !gAerialWindow) return nullptr;
  int32_t entry = -1;
  for (int32_t i = 0; i < 10 && entry < 0; ++i)
    if (!gStaticTags[i].inUse && gStaticTags[i].window) entry = i;
  if (entry < 0) return nullptr;
  StaticTag& e = gStaticTags[entry];
  InterfaceWindow* tag = e.window;
  e.inUse = 1;
  tag->SetFrame(params.category);
  if (!gTagFirstWindow) gTagFirstWindow = tag;
  if (params.text && params.text[0]) CopyText(e.text, params.text);
  // The window may have served an earlier tag, so its flag is cleared before the new lifetime is
  // considered.
  SetLifeRunning(tag, false);
  // A lifetime of zero or less never expires. Otherwise the sparkle starts 5000 before the end:
  // 30000 gives a sparkle at 25000, and 4000 gives max(1, -1000) = 1.
  if (params.displayTime > 0) {
    tag->setAnimTimer(kTagLifeTimer, params.displayTime);
    tag->startAnimTimer(kTagLifeTimer);
    SetLifeRunning(tag, true);
    // A lifetime shorter than the sparkle sparkles at once (a slice must stay positive).
    tag->setAnimTimer(kTagSparkleTimer, std::max(1, params.displayTime - 5000));
    tag->startAnimTimer(kTagSparkleTimer);
  }
  // These slots are the tag's only record of its parameters: ShowTagPanel, OverrideTag,
  // TagCallback and SaveTags read them back later.
  SetP(tag, kTagKind, params.tagId);
  tag->setExtraParam(kTagText, e.text);
  SetP(tag, kTagThing, static_cast<uint16_t>(params.thingId));
  SetP(tag, kTagFrame, params.category);
  SetP(tag, kTagAction1, params.value1);
  SetP(tag, kTagAction2, params.value2);
  SetP(tag, kTagLifetime, params.displayTime);
  SetP(tag, kTagArgument, params.number);
  // Both slots are reset because the window is reused; a leftover emitter number would be killed
  // or moved on behalf of the new tag.
  SetP(tag, kTagEmitter, -1);
  SetP(tag, kTagArrived, 0);
  // Posted, not sent, so the caller can still adjust the tag before it is pinned; LoadTags marks
  // it as arrived that way.
  UI_PostMessage(gAerialWindow, kTagPinMsg, TagWord(tag), 0);
  ++gTagCount;
  SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[3]), 30, 0, 0, 0);
  return tag;
}

int32_t AddTag(const CTagParams& params) {
  // A refreshed tag gives null here, so it counts as 0 and does not open the panel.
  InterfaceWindow* tag = AddATag(params);
  if (tag && params.showNow == 1) ShowTagPanel(tag);
  return tag ? 1 : 0;
}

void ShowVersionNumberTag() {
  // The format's two numbers, each in place of its %d, into at most 16 units.
  constexpr int32_t kUnits = 16;
  const int32_t numbers[2] = {2, 0};
  char16_t text[kUnits] = {};
  int32_t n = 0, next = 0;
  for (const char16_t* f = gVersionNumberFormat; *f && n < kUnits - 1; ++f) {
    // Once both numbers are used, a further %d is copied as plain text. The format gives "Version
    // 2.0", 11 units, well under the limit of 15.
    if (f[0] == u'%' && f[1] == u'd' && next < 2) {
      char digits[12];
      std::snprintf(digits, sizeof digits, "%d", numbers[next++]);
      for (const char* d = digits; *d && n < kUnits - 1; ++d) text[n++] = static_cast<char16_t>(*d);
      // Steps over the d; the loop's own step takes care of the other character.
      ++f;
    } else {
      text[n++] = *f;
    }
  }
  text[n] = 0;
  CTagParams params;
  params.tagId = kVersionTagKind;
  params.relatedTag = kVersionTagKind;
  // A local buffer is enough, since adding or refreshing a tag copies the text.
  params.text = text;
  params.showNow = 1;
  AddTag(params);
}

void ShowTagPanel(InterfaceWindow* tag) {
  if (!tag || !gTagPanel || PanelShows(tag)) return;
  // Opening a tag ends its lifetime, so a message that has been looked at no longer expires. A
  // challenge, known by decline as its second action, keeps its timers and can still run out while
  // open.
  if (LifeRunning(tag) && P(tag, kTagAction2) != kChallengeDecline) {
    tag->stopAnimTimer(kTagLifeTimer);
    tag->stopAnimTimer(kTagSparkleTimer);
    SetLifeRunning(tag, false);
    KillEmitter(tag);
  }
  // Panel slots 1 to 5 hold text, thing, first action, second action and argument; TagDlgCallback
  // and TagButton read them by these numbers.
  gTagPanel->setExtraParam(1, tag->getExtraParam(kTagText));
  gTagPanel->setExtraParam(2, tag->getExtraParam(kTagThing));
  gTagPanel->setExtraParam(3, tag->getExtraParam(kTagAction1));
  gTagPanel->setExtraParam(4, tag->getExtraParam(kTagAction2));
  gTagPanel->setExtraParam(5, tag->getExtraParam(kTagArgument));
  LinkSlideoutPanel(gTagPanel);
  // The tag becomes the source only at kSlideOutStarts. kSlideInStarts clears just the source, so
  // it does not lose a tag that is waiting.
  gTagPanelPending = tag;
  if (gWorld) CAdvisor_QueueRequest(kTagAdvice);
}

void InstantRemoveAllTags() {
  // Goes over the pool and not the chain, because message 5 unlinks each tag. The zero argument
  // skips moving the remaining tags and their wobble.
  for (StaticTag& e : gStaticTags)
    if (e.inUse && e.window) UI_SendMessage(e.window, 5, 0, 0);
}

int32_t DoButton(int32_t action, uint16_t thing, int32_t argument) {
  switch (action) {
    case 3:
      // Only a thing that is still there is worth the camera.
      if (GetThing(thing)) UIMain_ZoomToThing(thing);
      return 0;
    case 4: UIMain_ZoomToMapId(static_cast<uint16_t>(argument)); return 0;
    // The action minus the first of its range picks the list: 11 opens ride list 2, and below 15
    // opens hire list 2.
    case 9: case 10: case 11: case 12: CreateRideListPanel(action - 9, argument); return 2;
    case 13: case 14: case 15: case 16: case 17: CreateHireListPanel(action - 13); return 2;
    case 18: CreateLoansPanel(); return 2;
    case 19: CreateResearchPanel(); return 2;
    case 20: CreateParkStatusPanel(); return 2;
    case 21: CreateStaffCostsPanel(); return 2;
    case 22: CreateYearEndPanel(); return 2;
    case kMechanic: {
      // A saved or downloaded tag may name anything: only a live attraction is asked.
      CThing* t = GetThing(thing);
      if (t && t->GetModel() == CThing::MODEL_OBJECT) static_cast<CObject*>(t)->RequestMaintenance(true);
      // 1 closes the panel but leaves the tag pinned, unlike the 2 of most other actions.
      return 1;
    }
    case 24: CreateEntryPricePanel(); return 2;
    case kChallengeAccept:
      if (CChallengeHQ* hq = ChallengeHQ()) hq->ChallengeAccepted();
      return 2;
    case kChallengeDecline: DeclineChallenge(); return 2;
    default: return 0;
  }
}

namespace {

// The result of DoButton decides what goes: 2 removes the tag and closes the panel, 1 closes only
// the panel, and 0 leaves both, so the player can locate the same thing again.
void TagButton(InterfaceWindow* panel, int16_t actionParam) {
  const auto thing = static_cast<uint16_t>(P(panel, 2));
  const auto argument = static_cast<int32_t>(P(panel, 5));
  const auto action = static_cast<int32_t>(P(panel, actionParam));
  const int32_t result = DoButton(action, thing, argument);
  if (result == 2) {
    // Removing a tag whose second action is decline makes TagCallback decline the challenge. The
    // slot is therefore cleared first, or accepting would be followed by a decline.
    if (gTagPanelSource && gAerialWindow) {
      // The decline is done: the tag goes without declining a second time.
      if (action == kChallengeAccept || action == kChallengeDecline) SetP(gTagPanelSource, kTagAction2, 0);
      UI_SendMessage(gAerialWindow, kTagRemoveMsg, TagWord(gTagPanelSource), 1);
    }
    SlideBack();
  } else if (result == 1) {
    SlideBack();
  }
}

}  // namespace

int32_t TagDlgCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case kSlideOutStarts: {
      if (InterfaceWindow* text = window->GetWindow(kTagTextId))
        text->SetClientDrawText(static_cast<const char16_t*>(window->getExtraParam(1)));
      SetButton(window->GetWindow(kTagFirstId), static_cast<int32_t>(P(window, 3)));
      SetButton(window->GetWindow(kTagSecondId), static_cast<int32_t>(P(window, 4)));
      if (InterfaceWindow* erase = window->GetWindow(kTagEraseId)) {
        erase->SetDrawObject(nullptr);
        // A challenge has to be answered with its own buttons, so the erase button is empty and
        // disabled for it.
        if (P(window, 4) == kChallengeDecline) {
          erase->Enable(0);
        } else {
          erase->SetDrawObject(DrawObjectLibrary::FindDrawObject("mb_erase"));
          erase->Enable(1);
        }
      }
      for (int32_t id : {kTagEraseId, kTagSecondId, kTagFirstId})
        if (InterfaceWindow* b = window->GetWindow(id)) b->setZ(static_cast<int16_t>(b->mDepth + 1));
      gTagPanelSource = gTagPanelPending;
      // The pulse runs on the pinned tag, not on the panel, and repeats until kSlideInStarts stops
      // it.
      if (gTagPanelSource) gTagPanelSource->startAnim(gTagSlideAnim, 100);
      break;
    }
    case kSlideInStarts:
      if (gTagPanelSource) gTagPanelSource->stopAnim();
      if (gWorld) CAdvisor_CancelMessage(kTagAdvice);
      // From here PanelShows is false for the tag, so clicking it opens the panel again instead of
      // closing it.
      gTagPanelSource = nullptr;
      break;
    case kSlideDone:
      if (first == 1) gTagPanelPending = nullptr;
      break;
    case 256:
      if (first == kTagFirstId) TagButton(window, 3);
      if (first == kTagSecondId) TagButton(window, 4);
      if (first == kTagEraseId && gTagPanelSource) {
        // The removal is only posted, so the tag is disabled at once to take no more input while
        // the message waits.
        gTagPanelSource->Enable(0);
        if (gAerialWindow) UI_PostMessage(gAerialWindow, kTagRemoveMsg, TagWord(gTagPanelSource), 0);
        SlideBack();
      }
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t TagCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  const int32_t entry = FindStaticTag(window);
  switch (message) {
    case 5: {
      // Taking away a challenge tag that was never answered counts as declining it, for instance
      // when its lifetime runs out.
      if (P(window, kTagAction2) == kChallengeDecline) DeclineChallenge();
      window->Show(0);
      KillEmitter(window);
      window->stopAnimTimer(kTagLifeTimer);
      window->stopAnimTimer(kTagSparkleTimer);
      SetLifeRunning(window, false);
      // An entry that is already free stops here, so a repeated removal cannot lower gTagCount
      // twice.
      if (entry < 0 || !gStaticTags[entry].inUse) return 0;
      --gTagCount;
      gStaticTags[entry].inUse = 0;
      int16_t w = 0, h = 0;
      window->GetDims(&w, &h, 1);
      // One place on the aerial is the tag's height plus a gap of 10: a height of 65 gives 75. The
      // aerial and the tags after this one move by the same amount.
      const auto shift = static_cast<int16_t>(h + 10);
      if (gAerialWindow) gAerialWindow->AdjustPosition(0, shift, 0, 0);
      // The successor has to be read before unlink below takes the window out of the chain.
      if (gTagFirstWindow == window) gTagFirstWindow = window->GetNext();
      if (first != 0) {
        for (InterfaceWindow* t = window->GetNext(); t; t = t->GetNext()) {
          t->ShiftPosition(0, shift);
          // A tag already animating, such as one pulsing for the panel, keeps its animation and is
          // only moved.
          if (!t->mAnimating) t->startAnim(gTagShiftAnim, 20);
        }
        if (gMainPanel)
          if (InterfaceWindow* bobble = gMainPanel->GetWindow(kBobbleId)) bobble->startAnim(gTagShiftAnim, 50);
      }
      window->unlink();
      if (PanelShows(window)) SlideBack();
      return 1;
    }
    case 6:
      // Message 6 is swallowed while the entry is free, so the default handler does not see it.
      if (entry < 0 || !gStaticTags[entry].inUse) return 0;
      break;
    case 16:
      if (first == kTagLifeTimer) {
        // ShowTagPanel and the erasing click clear this flag, so a timer message that still
        // arrives after them removes nothing. The timer is stopped either way and acts once per
        // lifetime.
        if (LifeRunning(window)) {
          window->Enable(0);
          SetLifeRunning(window, false);
          if (gAerialWindow) UI_PostMessage(gAerialWindow, kTagRemoveMsg, TagWord(window), 0);
        }
        window->stopAnimTimer(kTagLifeTimer);
        return 0;
      }
      if (first == kTagSparkleTimer) {
        if (P(window, kTagEmitter) == -1) {
          int32_t x = 0, y = 0;
          UIMain_WindowParticlePlace(window, &x, &y);
          const int32_t emitter = PAR_InitEmitter(kTagSparkleEmitter, x, 0, y);
          SetP(window, kTagEmitter, emitter);
          // An emitter started on a hidden tag is masked at once; message 17 lifts the mask when
          // the tag is shown.
          if (!window->GetVisibility() && emitter != -1) PAR_SetEmitterMask(emitter, 1);
        }
        window->stopAnimTimer(kTagSparkleTimer);
        return 0;
      }
      break;
    case 17: {
      const intptr_t emitter = P(window, kTagEmitter);
      if (first == 0) {
        if (emitter != -1) PAR_SetEmitterMask(static_cast<int32_t>(emitter), 1);
      } else {
        // The arrival particles play only the first time the tag is shown, not each time it comes
        // back into view.
        if (!P(window, kTagArrived)) {
          UIMain_MidWindowParticles(kTagArrivalEmitter, window);
          SetP(window, kTagArrived, 1);
        }
        if (emitter != -1) PAR_SetEmitterMask(static_cast<int32_t>(emitter), 0);
      }
      break;
    }
    case 19:
      // The emitter does not follow the window by itself, so its position is worked out anew here.
      if (const intptr_t emitter = P(window, kTagEmitter); emitter != -1) {
        int32_t x = 0, y = 0;
        UIMain_WindowParticlePlace(window, &x, &y);
        PAR_SetEmitterPos(static_cast<int32_t>(emitter), x, 0, y);
      }
      break;
    case 20:
      // The entry and the globals forget the window so that none keeps a dangling pointer. An
      // emptied entry is passed over by AddATag until CreateStaticTags fills it again.
      if (entry >= 0) {
        if (gStaticTags[entry].inUse) --gTagCount;
        gStaticTags[entry].inUse = 0;
        gStaticTags[entry].window = nullptr;
      }
      if (gTagFirstWindow == window) gTagFirstWindow = nullptr;
      if (gTagPanelSource == window) gTagPanelSource = nullptr;
      if (gTagPanelPending == window) gTagPanelPending = nullptr;
      break;
    case 65542:
      if (first == 0) {
        UIMain_UISound(192);
        if (PanelShows(window))
          SlideBack();
        else
          ShowTagPanel(window);
      } else if (first == 1 && window != gTagPanelPending) {
        // Disabling the tag and clearing the flag keeps a further click or the life timer from
        // posting a second removal while this one waits.
        window->Enable(0);
        SetLifeRunning(window, false);
        if (PanelShows(window)) SlideBack();
        if (window->GetParent()) UI_PostMessage(window->GetParent(), kTagRemoveMsg, TagWord(window), 0);
      }
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t SaveTags(void* stream) {
  int32_t count = 0;
  // The count uses the same test as the writing loop below, so it matches the number of records
  // that follow.
  for (const StaticTag& e : gStaticTags) count += (e.inUse && e.window) ? 1 : 0;
  uint8_t head[4];
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
  if (QdFile_Write(stream, head, 4) != 1) return 0;
  for (const StaticTag& e : gStaticTags) {
    if (!e.inUse || !e.window) continue;
    // Starting from zeros leaves the text terminated and its unused part blank. The layout is kind
    // at 0, 256 text units of 2 bytes at 4, then six 4-byte values from 516: 516 + 24 = 540, the
    // record size.
    uint8_t record[kTagRecordSize] = {};
    auto put = [&record](int32_t at, int32_t v) {
      for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    const CTagParams p = TagParamsOf(e.window);
    put(0, p.tagId);
    for (int32_t i = 0; i < kTagTextUnits - 1 && e.text[i]; ++i) {
      record[4 + 2 * i] = static_cast<uint8_t>(e.text[i] & 0xFF);
      record[5 + 2 * i] = static_cast<uint8_t>(e.text[i] >> 8);
    }
    // This is the full lifetime the tag was given, not what is left of it, so a loaded tag starts
    // its time again.
    put(516, p.displayTime);
    put(520, p.category);
    put(524, p.value1);
    put(528, p.value2);
    put(532, p.thingId);
    put(536, p.number);
    if (QdFile_Write(stream, record, kTagRecordSize) != 1) return 0;
  }
  return 1;
}

int32_t LoadTags(void* stream) {
  uint8_t head[4];
  if (QdFile_Read(stream, head, 4) != 1) return 0;
  // Low byte first, as SaveTags writes it. The top byte is widened to unsigned before the shift,
  // because 128 or more shifted by 24 does not fit a signed int.
  const uint32_t count = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  if (count > 10) return 0;
  for (uint32_t n = 0; n < count; ++n) {
    uint8_t record[kTagRecordSize];
    // Tags from earlier records stay in place when a later read fails.
    if (QdFile_Read(stream, record, kTagRecordSize) != 1) return 0;
    auto get = [&record](int32_t at) {
      return static_cast<int32_t>(record[at] | record[at + 1] << 8 | record[at + 2] << 16 |
                                  static_cast<uint32_t>(record[at + 3]) << 24);
    };
    char16_t text[kTagTextUnits];
    for (int32_t i = 0; i < kTagTextUnits; ++i)
      text[i] = static_cast<char16_t>(record[4 + 2 * i] | record[5 + 2 * i] << 8);
    // Forced, because the stream may hold 256 units without a terminator.
    text[kTagTextUnits - 1] = 0;
    CTagParams p;
    p.tagId = get(0);
    // With no related kind, a loaded tag does not replace another that shares its thing and
    // number.
    p.relatedTag = kNoTagKind;
    p.text = text;
    p.displayTime = get(516);
    p.category = get(520);
    p.value1 = get(524);
    p.value2 = get(528);
    p.thingId = static_cast<ThingId>(get(532));
    p.number = get(536);
    p.showNow = 0;
    // A tag kept in a saved park has already arrived there: it is not greeted with the arrival
    // particles again, so a loaded park goes on (and saves) as the saved one.
    if (InterfaceWindow* tag = AddATag(p)) SetP(tag, kTagArrived, 1);
  }
  return 1;
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kTagPanelLayoutNote{"tags", [] {
  // Hands out a copy of the same words InitTagPanel builds the panel from, so the two cannot drift
  // apart.
  return std::vector<std::vector<int16_t>>{
      TagPanelScript()};
}};

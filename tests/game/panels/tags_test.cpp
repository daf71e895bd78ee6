// Tags pinned on the main panel's aerial over the kit's level: entries, overrides, lifetimes, the
// tag panel's actions, removal of challenge tags and the tags' share of the saved park.
#include "tests/game/panels/panel_screen.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/economy/challenges.h"
#include "game/interface/InterfaceTimer.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/pause_window.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/ui_hire.h"
#include "game/panels/ui_tags.h"
#include "game/panels/year_end_panel.h"
#include "game/people/person.h"
#include "game/sprites/particles.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"

namespace kvl::test {
namespace {

// A memory file that takes at most `room` bytes in all.
class TagsShortFile : public wml::FileSystem::CMemFile {
 public:
  int32_t Write(const void* src, uint32_t n) override {
    const uint32_t take = n < room ? n : room;
    room -= take;
    return take ? CMemFile::Write(src, take) : 0;
  }
  uint32_t room = 0;
};

CTagParams TagOf(int32_t kind, const char16_t* text, int32_t lifetime = 0, int32_t second = 0, ThingId thing = 0,
                 int32_t argument = 0, int32_t replaces = 383) {
  CTagParams p;
  p.tagId = kind;
  p.relatedTag = replaces;
  p.text = text;
  p.displayTime = lifetime;
  p.category = 2;
  p.value1 = 3;
  p.value2 = second;
  p.thingId = thing;
  p.number = argument;
  return p;
}

class Tags : public PanelScreen {
 protected:
  static std::vector<int32_t> UsedEntries() {
    std::vector<int32_t> used;
    for (int32_t i = 0; i < 10; ++i)
      if (gStaticTags[i].inUse) used.push_back(i);
    return used;
  }
  // Interface time passes in steps, timers and deferred messages delivered.
  void Pass(uint32_t ms, uint32_t step = 100) {
    for (uint32_t t = 0; t < ms; t += step) {
      clock_.now += step;
      UI_ServiceAllTimers();
      UI_DispatchDeferredMessages();
      UI_DispatchMessages(4096);
    }
  }
  static bool Counting(int32_t entry) {
    InterfaceTimer* t = gStaticTags[entry].window->mAnimTimers[0];
    return t && t->mRunning;
  }
  CChallengeHQ* WaitingHQ() {
    CChallengeHQ* hq = ChallengeHQ();
    if (hq) hq->mWaitingForReply = true;
    return hq;
  }
};

TEST_F(Tags, TheEleventhIsDroppedAndTheNextTakesTheLowestFreeEntry) {
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(AddTag(TagOf(i + 1, u"news")), i < 10 ? 1 : 0) << i;
  EXPECT_EQ(gTagCount, 10);
  Pass(600);
  UI_SendMessage(gStaticTags[3].window, 5, 1, 0);
  UI_SendMessage(gStaticTags[6].window, 5, 1, 0);
  EXPECT_EQ(UsedEntries().size(), 8u);
  ASSERT_EQ(AddTag(TagOf(40, u"later")), 1);
  EXPECT_TRUE(gStaticTags[3].inUse);
  EXPECT_FALSE(gStaticTags[6].inUse);
  EXPECT_EQ(std::u16string(gStaticTags[3].text), u"later");
}

TEST_F(Tags, AnOverrideOfTheSameKindChangesTheTextAndAnotherKindReplaces) {
  ASSERT_EQ(AddTag(TagOf(50, u"first", 0, 0, 7, 9)), 1);
  Pass(600);
  // Same kind as it replaces, same thing and argument: the text only.
  EXPECT_EQ(AddTag(TagOf(50, u"second", 0, 0, 7, 9, 50)), 0);
  EXPECT_EQ(UsedEntries(), std::vector<int32_t>{0});
  EXPECT_EQ(std::u16string(gStaticTags[0].text), u"second");
  // Another thing: no match, a second tag.
  EXPECT_EQ(AddTag(TagOf(50, u"other", 0, 0, 8, 9, 50)), 1);
  Pass(600);
  // Another kind replacing kind 50 of thing 7: that tag goes, the new one is added.
  EXPECT_EQ(AddTag(TagOf(51, u"replaced", 0, 0, 7, 9, 50)), 1);
  EXPECT_EQ(UsedEntries(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(std::u16string(gStaticTags[0].text), u"replaced");
  EXPECT_EQ(std::u16string(gStaticTags[1].text), u"other");
}

TEST_F(Tags, TheVersionTagReadsItsVersionOpensAndIsPinnedOnce) {
  gUIInterface.ShowVersionTag();
  ASSERT_EQ(UsedEntries(), std::vector<int32_t>{0});
  InterfaceWindow* tag = gStaticTags[0].window;
  EXPECT_EQ(std::u16string(gStaticTags[0].text), u"Version 2.0");
  const CTagParams p = TagParamsOf(tag);
  EXPECT_EQ(p.tagId, kVersionTagKind);
  EXPECT_EQ(p.displayTime, 0);
  EXPECT_EQ(p.value1, 0);
  EXPECT_EQ(p.value2, 0);
  EXPECT_EQ(gTagPanelPending, tag);
  // Asked again, the pinned one keeps its entry and no second is added.
  Pass(600);
  gUIInterface.ShowVersionTag();
  EXPECT_EQ(UsedEntries(), std::vector<int32_t>{0});
  EXPECT_EQ(gTagCount, 1);
}

TEST_F(Tags, OpeningStopsTheCountdownExceptAChallengesAndTheLifetimeRemoves) {
  ASSERT_EQ(AddTag(TagOf(60, u"plain", 20000)), 1);
  ASSERT_EQ(AddTag(TagOf(61, u"challenge", 20000, 27)), 1);
  ASSERT_EQ(AddTag(TagOf(62, u"short", 3000)), 1);
  Pass(600);
  ShowTagPanel(gStaticTags[0].window);
  EXPECT_FALSE(Counting(0));
  ShowTagPanel(gStaticTags[1].window);
  EXPECT_TRUE(Counting(1));
  // The short one sparkles at once (no slice under one) and goes when its time is up.
  Pass(3200);
  EXPECT_FALSE(gStaticTags[2].inUse);
  EXPECT_TRUE(gStaticTags[0].inUse);
}

// The live emitters of a library type.
std::vector<const ParEmitter*> EmittersOf(int32_t type) {
  std::vector<const ParEmitter*> found;
  for (const ParEmitter& e : gParState.emitters)
    if (e.live && e.libIndex == type) found.push_back(&e);
  return found;
}

// A tag's particles are for a tag that can be seen. It arrives with particles of kind 90 at its
// middle; told it is shown while its aerial is hidden it starts none, though it counts as arrived.
// The sparkle of kind 91, five seconds before its end, starts hidden while the park's panels are put
// away (the game window hidden) and shows when they come back.
TEST_F(Tags, ItsParticlesAreSeenOnlyWithTheTag) {
  PAR_InitParticleSystem(nullptr, 1024, 2048);
  for (ParEmitter& e : gParLibrary.emitters) e = ParEmitter{}, e.link = -1, e.chain = -1, e.life = 1000, e.scale = 1000;
  ASSERT_EQ(AddTag(TagOf(70, u"seen", 8000)), 1);
  Pass(600);
  InterfaceWindow* seen = gStaticTags[0].window;
  ASSERT_TRUE(seen->GetVisibility());
  const std::vector<const ParEmitter*> arrived = EmittersOf(90);
  ASSERT_EQ(arrived.size(), 1u);
  const CoolRect& r = seen->mPosition;
  EXPECT_EQ(arrived[0]->pos[0], ((r.left + r.right) / 2 * 100000 / 2048) >> 4);
  EXPECT_EQ(arrived[0]->pos[2], ((r.top + r.bottom) / 2 * 75000 / 1536) >> 4);
  EXPECT_EQ(reinterpret_cast<intptr_t>(seen->getExtraParam(kTagArrived)), 1);

  ASSERT_EQ(AddTag(TagOf(71, u"unseen")), 1);
  Pass(600);
  InterfaceWindow* unseen = gStaticTags[1].window;
  unseen->setExtraParam(kTagArrived, nullptr);
  const size_t before = EmittersOf(90).size();
  gAerialWindow->Show(0);
  UI_SendMessage(unseen, 17, 1, 0);
  EXPECT_EQ(EmittersOf(90).size(), before);
  EXPECT_EQ(reinterpret_cast<intptr_t>(unseen->getExtraParam(kTagArrived)), 1);
  gAerialWindow->Show(1);

  ASSERT_EQ(ToggleGameWindow(), 1);
  ASSERT_FALSE(seen->GetVisibility());
  Pass(3000);
  const std::vector<const ParEmitter*> sparkle = EmittersOf(91);
  ASSERT_EQ(sparkle.size(), 1u);
  EXPECT_EQ(sparkle[0]->mask, 1);
  ToggleGameWindow();
  EXPECT_EQ(sparkle[0]->mask, 0);
  PAR_CloseParticleSystem();
}

TEST_F(Tags, RemovingAChallengeTagInAnyWayDeclinesIt) {
  CChallengeHQ* hq = ChallengeHQ();
  if (!hq) hq = MakeThing<CChallengeHQ>();
  ASSERT_NE(ChallengeHQ(), nullptr);
  const struct {
    const char* way;
    void (*remove)(InterfaceWindow* tag);
  } ways[] = {
      {"instant", [](InterfaceWindow*) { InstantRemoveAllTags(); }},
      {"aerial", [](InterfaceWindow* tag) { UI_SendMessage(gAerialWindow, kTagRemoveMsg, static_cast<int32_t>(kvl::ArenaOffset(tag)), 1); }},
      {"other button", [](InterfaceWindow* tag) { UI_SendMessage(tag, 65542, 1, 0); }},
      {"all", [](InterfaceWindow*) { UI_SendMessage(gAerialWindow, 1048579, 0, 0); }},
  };
  for (const auto& w : ways) {
    WaitingHQ();
    ASSERT_EQ(AddTag(TagOf(70, u"dare", 0, 27)), 1) << w.way;
    Pass(600);
    w.remove(gStaticTags[0].window);
    Pass(700);
    EXPECT_FALSE(gStaticTags[0].inUse) << w.way;
    EXPECT_FALSE(ChallengeHQ()->mWaitingForReply) << w.way;
  }
}

TEST_F(Tags, ActionsOpenTheirPanelsAndOnlyAnAttractionGetsAMechanic) {
  const struct {
    int32_t action;
    InterfaceWindow** panel;
    int32_t answer;
  } cases[] = {{10, &gRideListPanel, 2}, {15, &gHirePanelWindow, 2}, {18, &gLoansPanel, 2},
               {20, &gParkStatusPanel, 2}, {21, &gStaffCostsPanel, 2}, {22, &gYearEndPanel, 2},
               {24, &gParkScreenWindow, 2}, {5, nullptr, 0}, {3, nullptr, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(DoButton(c.action, 0, 77), c.answer) << c.action;
    UI_DispatchMessages(4096);
    if (c.panel) {
      EXPECT_NE(*c.panel, nullptr) << c.action;
    }
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
  }
  // A thing id that is no attraction, or names nothing, is left alone.
  CPerson* person = MakeThing<CPerson>(MapId{1});
  EXPECT_EQ(DoButton(23, person->GetThingId(), 0), 1);
  EXPECT_EQ(DoButton(23, 60000, 0), 1);
  EXPECT_EQ(DoButton(3, 60000, 0), 0);
}

TEST_F(Tags, ThreeTagsSaveAsTheirRecordsAndLoadBackWithFullLifetimes) {
  ASSERT_EQ(AddTag(TagOf(80, u"one", 20000, 0, 5, 1)), 1);
  ASSERT_EQ(AddTag(TagOf(81, u"two", 0, 23, 6, 2)), 1);
  ASSERT_EQ(AddTag(TagOf(82, u"three", 9000, 0, 7, 3)), 1);
  Pass(600);
  Pass(4000);  // time runs down before the save
  wml::FileSystem::CMemFile saved;
  ASSERT_EQ(saved.Open(512), 0);
  EXPECT_EQ(SaveTags(&saved), 1);
  ASSERT_EQ(saved.GetSize(), 4 + 3 * 540);
  InstantRemoveAllTags();
  EXPECT_EQ(gTagCount, 0);
  ASSERT_EQ(AddTag(TagOf(90, u"before")), 1);  // pinned before the load, gone after it
  saved.Seek(0, 0);
  EXPECT_TRUE(gUIInterface.Load(&saved));
  ASSERT_EQ(UsedEntries(), (std::vector<int32_t>{0, 1, 2}));
  const char16_t* texts[] = {u"one", u"two", u"three"};
  const int32_t lifetimes[] = {20000, 0, 9000};
  for (int32_t i = 0; i < 3; ++i) {
    const CTagParams p = TagParamsOf(gStaticTags[i].window);
    EXPECT_EQ(p.tagId, 80 + i);
    EXPECT_EQ(std::u16string(gStaticTags[i].text), texts[i]);
    EXPECT_EQ(p.displayTime, lifetimes[i]);
    EXPECT_EQ(p.thingId, 5 + i);
    EXPECT_EQ(p.number, 1 + i);
    if (lifetimes[i]) {
      EXPECT_EQ(gStaticTags[i].window->mAnimTimers[0]->mSlice, lifetimes[i]);
    }
  }
}

TEST_F(Tags, ABadCountAShortRecordOrAShortWriteFailsTheModule) {
  // Eleven records claimed, or three claimed and two and a bit there.
  const struct {
    uint32_t count;
    uint32_t bytes;
  } cases[] = {{11, 11 * 540}, {3, 2 * 540 + 100}, {0xFFFFFFFF, 0}};
  for (const auto& c : cases) {
    wml::FileSystem::CMemFile file;
    ASSERT_EQ(file.Open(512), 0);
    const uint8_t head[4] = {static_cast<uint8_t>(c.count), static_cast<uint8_t>(c.count >> 8),
                             static_cast<uint8_t>(c.count >> 16), static_cast<uint8_t>(c.count >> 24)};
    file.Write(head, 4);
    std::vector<uint8_t> body(c.bytes, 0);
    if (!body.empty()) file.Write(body.data(), static_cast<uint32_t>(body.size()));
    file.Seek(0, 0);
    EXPECT_FALSE(gUIInterface.Load(&file)) << c.count;
  }
  ASSERT_EQ(AddTag(TagOf(80, u"one")), 1);
  for (uint32_t room : {2u, 300u}) {
    TagsShortFile file;
    ASSERT_EQ(file.Open(512), 0);
    file.room = room;
    EXPECT_FALSE(gUIInterface.Save(&file)) << room;
  }
}

TEST_F(Tags, ThePanelShowsTheTagsButtonsAndTheEraseButtonRemovesIt) {
  CTagParams p = TagOf(100, u"shown", 0, 27);
  p.value1 = 26;
  p.showNow = 1;
  ASSERT_EQ(AddTag(p), 1);
  for (int i = 0; i < 40; ++i) Frame(21000);
  ASSERT_EQ(gTagPanelSource, gStaticTags[0].window);
  EXPECT_TRUE(gTagPanel->GetWindow(kTagEraseId)->GetAttr() & UIATTR_DISABLED);  // a challenge can't be erased
  EXPECT_EQ(gTagPanel->GetWindow(kTagFirstId)->GetDrawObject(), DrawObjectLibrary::FindDrawObject("mb_accept"));
  // Accepting removes the tag without declining.
  CChallengeHQ* hq = ChallengeHQ();
  if (!hq) hq = MakeThing<CChallengeHQ>();
  WaitingHQ();
  UI_SendMessage(gTagPanel, 256, kTagFirstId, 0);
  Pass(700);
  EXPECT_FALSE(gStaticTags[0].inUse);
  EXPECT_TRUE(ChallengeHQ()->mChallengeOn || ChallengeHQ()->mWaitingForReply);
}

// A tag taken off the aerial moves the tags after it down into its place, each with the aerial's
// wobble: it widens by four units a step for six steps, narrows, widens again and narrows back, and
// ends exactly where the move put it.
TEST_F(Tags, TheTagsAfterARemovedOneWobbleDownIntoItsPlace) {
  ASSERT_EQ(AddTag(TagOf(100, u"first", 0, 0, 0, 0, 100)), 1);
  ASSERT_EQ(AddTag(TagOf(101, u"second", 0, 0, 0, 0, 101)), 1);
  for (int i = 0; i < 40; ++i) Frame(21000);
  InterfaceWindow* first = gStaticTags[0].window;
  InterfaceWindow* second = gStaticTags[1].window;
  ASSERT_EQ(first->GetNext(), second);
  CoolRect before;
  second->GetPosition(&before, 0);
  const int32_t width = before.right - before.left, height = before.bottom - before.top;
  UI_SendMessage(first, 5, 1, 0);
  ASSERT_TRUE(second->mAnimating);
  int32_t widest = 0, lowestTop = -32768;
  for (int i = 0; i < 60; ++i) {
    Frame(21000);
    CoolRect r;
    second->GetPosition(&r, 0);
    widest = std::max<int32_t>(widest, r.right - r.left);
    lowestTop = std::max<int32_t>(lowestTop, r.top - before.top - (height + 10));
  }
  EXPECT_EQ(widest, width + 24);
  EXPECT_EQ(lowestTop, 12);
  EXPECT_FALSE(second->mAnimating);
  CoolRect after;
  second->GetPosition(&after, 0);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.top, before.top + height + 10);
}

}  // namespace
}  // namespace kvl::test

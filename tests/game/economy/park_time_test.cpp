#include "game/economy/park_time.h"

#include "game/panels/main_panel.h"
#include "game/panels/ui_all_kids.h"
#include "tests/game/economy/economy_fixture.h"

namespace kvl::test {
namespace {

using ParkTime = EconomyTest;

struct Date {
  int32_t year, month, day, hour, minute, second;
};

Date At(const CParkTime& t) {
  Date d{};
  t.GetFunnyTime(&d.year, &d.month, &d.day, nullptr, &d.hour, &d.minute, &d.second);
  return d;
}

TEST_F(ParkTime, TurnsBecomeDatesAndDaysEndOnTheRightTurn) {
  CParkTime& t = world().mMacroAI.mParkTime;
  struct Case {
    uint32_t turn;
    Date date;
  };
  for (Case c : {Case{0, {2000, 1, 1, 0, 0, 0}}, Case{23, {2000, 1, 1, 23, 57, 30}}, Case{24, {2000, 1, 2, 1, 0, 0}}}) {
    world().mGameTick = c.turn;
    Date d = At(t);
    EXPECT_EQ(d.year, c.date.year) << c.turn;
    EXPECT_EQ(d.month, c.date.month) << c.turn;
    EXPECT_EQ(d.day, c.date.day) << c.turn;
    EXPECT_EQ(d.hour, c.date.hour) << c.turn;
    EXPECT_EQ(d.minute, c.date.minute) << c.turn;
    EXPECT_EQ(d.second, c.date.second) << c.turn;
  }

  // A new level: the first update ends a day but no month or year.
  gSelectedObject = 0;
  world().mGameTick = 0;
  t.Init();
  t.Update();
  EXPECT_EQ(Posted(), (std::vector<int>{11}));
  for (uint32_t turn = 1; turn <= 23; ++turn) {
    world().mGameTick = turn;
    t.Update();
  }
  EXPECT_EQ(Posted().size(), 1u);
  world().mGameTick = 24;
  t.Update();
  EXPECT_EQ(Posted(), (std::vector<int>{11, 11}));
  // The main panel shows day, month (1 to 12) and the year less 1900.
  EXPECT_EQ(gMainPanelDate.day, 2);
  EXPECT_EQ(gMainPanelDate.month, 1);
  EXPECT_EQ(gMainPanelDate.year, 100);
}

TEST_F(ParkTime, NewYearPostsDayMonthAndYearInOrder) {
  CParkTime& t = world().mMacroAI.mParkTime;
  t.Init();
  for (uint32_t turn = 0; turn <= 8432; ++turn) {
    world().mGameTick = turn;
    t.Update();
  }
  ClearPosted();
  world().mGameTick = 8433;
  t.Update();
  EXPECT_EQ(Posted(), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(At(t).year, 2001);
}

TEST_F(ParkTime, SeasonsKeepDecemberWithWinter) {
  CParkTime& t = world().mMacroAI.mParkTime;
  struct Case {
    uint32_t day;  // days since 1 January 2000
    int season;
  };
  for (Case c : {Case{0, 0}, Case{40, 0}, Case{70, 1}, Case{200, 2}, Case{300, 3}, Case{340, 0}}) {
    world().mGameTick = c.day * 24 + 1;
    EXPECT_EQ(t.GetSeason(), c.season) << c.day;
  }
}

TEST_F(ParkTime, ALoadInALaterYearPostsNoYearEnd) {
  CParkTime& t = world().mMacroAI.mParkTime;
  t.Init();
  // Into the third year, mid-March.
  world().mGameTick = 8433 + 8409 + 24 * 70;
  t.Update();
  ASSERT_EQ(t.Serialise(Open("wb"), 1, 0), 0);
  EXPECT_EQ(Close().size(), 28u);

  // Level set-up runs before the load, as it does in the game.
  world().mMacroAI.Init();
  CParkTime& loaded = world().mMacroAI.mParkTime;
  ASSERT_EQ(loaded.Serialise(Open("rb"), 0, 0), 0);
  Close();
  ClearPosted();
  world().mGameTick += 1;
  loaded.Update();
  for (int type : Posted()) EXPECT_NE(type, 13);
  EXPECT_EQ(loaded.mYearAtLastUpdate, 2002);
}

// A loaded park time the calendar cannot show is refused; spans of any size hold at the ends of the
// 64-bit count rather than overflow.
TEST_F(ParkTime, ALoadedTimeFarOutOfRangeIsRefused) {
  CParkTime& t = world().mMacroAI.mParkTime;
  t.Init();
  world().mGameTick = 1000;
  struct Case {
    const char* name;
    int64_t start;
    uint32_t rate;
    uint32_t tick;
    int result;
  };
  for (const Case c : {Case{"as saved", t.mFunnyTimeStart.m_time, 15000, 1000, 0},
                       Case{"before the calendar", -1, 15000, 1000, 1},
                       Case{"past the calendar", INT64_MAX, 15000, 1000, 1},
                       Case{"its date now past the calendar", t.mFunnyTimeStart.m_time, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
                       Case{"a late turn of a fast calendar", t.mFunnyTimeStart.m_time, 15000, 0xFFFFFFFFu, 1}}) {
    CParkTime saved;
    saved.mFunnyTimeStart.m_time = c.start;
    saved.mFunnySecsPerRealSec = c.rate;
    ASSERT_EQ(saved.Serialise(Open("wb"), 1, 0), 0);
    Close();
    world().mGameTick = c.tick;
    CParkTime loaded;
    EXPECT_EQ(loaded.Serialise(Open("rb"), 0, 0), c.result) << c.name;
    Close();
    int32_t year = 0;
    loaded.GetFunnyTime(&year);
    if (c.result == 0) EXPECT_EQ(year, 2000) << c.name;
    else EXPECT_EQ(loaded.mFunnySecsPerRealSec, 15000u) << c.name;
  }
  CParkTime fast;
  fast.mFunnySecsPerRealSec = 0xFFFFFFFFu;
  EXPECT_EQ(fast.GetFunnyTimeForGameTurns(0xFFFFFFFFu), INT64_MAX);
  world().mGameTick = 0xFFFFFFFFu;
  EXPECT_EQ(fast.GetFunnyTimeSinceGameTurn(0), INT64_MAX);
  world().mGameTick = 0;
  EXPECT_EQ(fast.GetFunnyTimeSinceGameTurn(0xFFFFFFFFu), INT64_MIN);
}

TEST_F(ParkTime, CheatSwitchPostsAndSavesTwoBytes) {
  CCheat cheat;
  cheat.SetCheatStatus(true);
  EXPECT_EQ(Posted(), (std::vector<int>{21}));
  cheat.SetCheatStatus(false);
  EXPECT_EQ(Posted().size(), 1u);
  cheat.SetCheatStatus(true);
  ASSERT_EQ(cheat.Save(Open("wb")), 1);
  EXPECT_EQ(Close(), std::string("\x01\x00", 2));
  CCheat loaded;
  ASSERT_EQ(loaded.Load(Open("rb")), 1);
  Close();
  EXPECT_TRUE(loaded.IsCheating());
  Write("");
  EXPECT_EQ(loaded.Load(Open("rb")), 0);
  Close();
}

}  // namespace
}  // namespace kvl::test

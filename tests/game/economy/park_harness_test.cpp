#include "tests/kit/park_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/coasters/coaster_types.h"
#include "tests/host/fresh_process.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/advisor_files.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/game_data.h"
#include "tests/kit/map_files.h"
#include "tests/kit/park_items.h"
#include "tests/kit/park_weather.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/visitor_sam.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {
namespace {

// The park's probes run in fresh children (each level load sets the program's globals once); the
// tests below start them and read what they print.
class ParkHarness : public RootsTest {
 protected:
  // The kit's level with the park's theme (kit::WriteParkGame).
  void WriteGame(bool staff = false, bool advisor = false) { kit::WriteParkGame(game(), staff, advisor); }

  kit::ParkRun Run(const kit::ParkOptions& options) {
    const kit::ParkRun run = kit::RunPark("data:levels:jungle", options);
    if (!run.ok) std::printf("park error: %s\n", run.error.c_str());
    std::printf("park digest: %016llx %s %d\n", static_cast<unsigned long long>(run.digest), run.date.c_str(),
                run.balance);
    std::printf("park visitors: in %d, through the gates %u, arrived %d, gone home %d, admissions %lld, takings %u, "
                "ride uses %u, shop uses %u, sideshow uses %u\n",
                run.visitors, run.lifetimeVisitors, run.arrivals, run.departed,
                static_cast<long long>(run.admissions), run.takings, run.rideUses, run.shopUses, run.sideshowUses);
    for (const kit::AttractionRun& a : run.attractions)
      std::printf("park attraction: %u price %d customers %u takings %u\n", a.type, a.price, a.customers,
                  a.takings);
    std::printf("park coaster: closed %d built on %d laps %u with riders %u excitement %d rating %.2f sickness %.2f "
                "highest %.2f top speed %.2f\n",
                run.coasterClosed, run.coasterBuiltOn, run.coasterLaps, run.coasterLapsWithRiders,
                run.coasterExcitement, run.coasterExcitementRating, run.coasterSickness, run.coasterHighest,
                run.coasterTopSpeed);
    std::printf("park kart track: valid %d\n", run.kartTrackValid ? 1 : 0);
    std::printf("park kart races: %u farthest %d drivers off %u\n", run.kartRaces, run.kartFarthest,
                run.kartDriversOff);
    std::printf("park months: %d rating %d\n", run.months, run.lastRating);
    std::printf("park arrivals early: %d\n", run.arrivalsEarly);
    return run;
  }
};

TEST_F(ParkHarness, Probe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of TwoRunsOfOneSeedGiveOneDigest";
  WriteGame();
  kit::ParkOptions o;
  o.seed = 1234;
  o.turns = 4000;
  ASSERT_TRUE(Run(o).ok);
}

TEST_F(ParkHarness, StaffProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of StaffWorkAParkYearAlikeOnEveryRun";
  WriteGame(true);
  kit::ParkOptions o;
  o.seed = 4321;
  o.turns = 3000;
  o.hireStaff = true;
  const kit::ParkRun run = Run(o);
  ASSERT_TRUE(run.ok);
  std::printf("staff: hired %d, at the end %d\n", run.staffHired, run.staffAtEnd);
}

TEST_F(ParkHarness, AdvisorProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of TheAdvisorSaysTheSameOnEveryRun";
  WriteGame(false, true);
  kit::ParkOptions o;
  o.seed = 2024;
  o.turns = 3000;
  const kit::ParkRun run = Run(o);
  ASSERT_TRUE(run.ok);
  std::printf("advisor said: %s\nadvisor queued: %s\n", run.advisorSaid.c_str(), run.advisorQueued.c_str());
}

TEST_F(ParkHarness, ReloadProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of ASavedParkLoadsIntoAFreshWorldAlike";
  WriteGame();
  kit::ParkOptions o;
  o.seed = 99;
  o.turns = 2000;
  o.reloadAt = 1500;
  const kit::ParkRun run = Run(o);
  ASSERT_TRUE(run.ok);
  std::printf("reloaded visitors: %d same: %d\n", run.reloadedVisitors, run.reloadedSame ? 1 : 0);
}

// The weather turned down to rain at the opening, or left as the season has it.
TEST_F(ParkHarness, WeatherProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of RainLowersArrivals";
  WriteGame();
  kit::ParkOptions o;
  o.seed = 777;
  o.turns = 1500;
  o.arrivalsUntil = 1500;
  o.rain = getenv("KVL_PARK_RAIN") != nullptr;
  ASSERT_TRUE(Run(o).ok);
}

// The park whose coaster the player raises into a hill with the editor's loft tool, dragging by
// KVL_PARK_HILL pixels (none: the track stays level).
TEST_F(ParkHarness, HillProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of AHillMakesTheCoasterFasterMoreExcitingAndMoreIntense";
  WriteGame();
  kit::ParkOptions o;
  o.seed = 555;
  o.turns = 1500;
  if (const char* hill = getenv("KVL_PARK_HILL")) o.hill = std::atoi(hill);
  ASSERT_TRUE(Run(o).ok);
}

// The park with the game's sound layer on the sound library and SDL's dummy driver: the device's
// capture (KVL_SOUND_CAPTURE) is read while the coaster runs, until it holds the coaster's rattle
// and its riders' scream. A sound's first chunk is pulled as the game starts it, on the game's own
// thread, so the capture holds it from that turn on: nothing here waits for the device's thread.
TEST_F(ParkHarness, SoundProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of TheCoasterIsHeard";
  WriteGame();
  kit::ParkOptions o;
  o.seed = 4242;
  o.sound = true;
  kit::ParkRun run;
  ASSERT_NE(kit::OpenPark("data:levels:jungle", o, run), nullptr) << run.error;
  const std::vector<uint8_t> sample = kit::CoasterRattleSample().data, voice = kit::ScreamSample().data;
  const std::string rattle(sample.begin(), sample.begin() + 400), scream(voice.begin(), voice.begin() + 400);
  const char* capture = getenv("KVL_SOUND_CAPTURE");
  ASSERT_NE(capture, nullptr);
  bool heard = false, screamed = false, riding = false;
  for (int turn = 1; turn <= 3000 && !(heard && screamed); ++turn) {
    kit::PlayParkTurn(run);
    // A train whose riders scream: the sustained scream of its seats.
    for (const tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext)
      for (uint32_t i = 0; c->sTrack.psTrains && c->psType && i < c->psType->uiMaxTrains; ++i)
        riding |= (c->sTrack.psTrains[i].uiFlags & TRAIN_SCREAMING) && c->sTrack.psTrains[i].uiNumRiders > 0;
    if (turn % 100 != 0) continue;
    const std::string captured = ReadFile(capture);
    heard = captured.find(rattle) != std::string::npos;
    screamed = captured.find(scream) != std::string::npos;
  }
  kit::ClosePark();
  std::printf("park sound: rattle %d scream %d riders screaming %d\n", heard ? 1 : 0, screamed ? 1 : 0, riding ? 1 : 0);
}

const std::map<std::string, std::string> kChildEnv = {
    {"KVL_FIXED_CLOCK", "31000"}, {"TZ", "UTC"}, {"KVL_SOUND_NO_DEVICE", "1"}, {"SDL_AUDIO_DRIVER", "dummy"}};

std::string LineOf(const std::string& out, const std::string& head) {
  const size_t at = out.find(head);
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

std::string DigestLine(const std::string& out) { return LineOf(out, "park digest: "); }

struct Figures {
  int in = 0, arrived = 0, gone = 0;
  unsigned through = 0, takings = 0, rides = 0, shops = 0, shows = 0;
  long long admissions = 0;
  std::map<unsigned, std::array<unsigned, 3>> attractions;  // type: price, customers, takings
  int months = 0, rating = 0, arrivalsEarly = 0;
};

Figures Read(const std::string& out) {
  Figures f;
  const std::string visitors = LineOf(out, "park visitors: ");
  EXPECT_EQ(std::sscanf(visitors.c_str(),
                        "park visitors: in %d, through the gates %u, arrived %d, gone home %d, admissions %lld, "
                        "takings %u, ride uses %u, shop uses %u, sideshow uses %u",
                        &f.in, &f.through, &f.arrived, &f.gone, &f.admissions, &f.takings, &f.rides, &f.shops,
                        &f.shows),
            9)
      << out;
  for (size_t at = out.find("park attraction: "); at != std::string::npos;
       at = out.find("park attraction: ", at + 1)) {
    unsigned type = 0, price = 0, customers = 0, takings = 0;
    if (std::sscanf(out.c_str() + at, "park attraction: %u price %u customers %u takings %u", &type, &price,
                    &customers, &takings) == 4)
      f.attractions[type] = {price, customers, takings};
  }
  EXPECT_EQ(std::sscanf(LineOf(out, "park months: ").c_str(), "park months: %d rating %d", &f.months, &f.rating), 2);
  EXPECT_EQ(std::sscanf(LineOf(out, "park arrivals early: ").c_str(), "park arrivals early: %d", &f.arrivalsEarly),
            1);
  return f;
}

TEST(ParkHarnessRuns, TwoRunsOfOneSeedGiveOneDigest) {
  const ChildResult first = RunFreshChild("ParkHarness.Probe", kChildEnv);
  const ChildResult second = RunFreshChild("ParkHarness.Probe", kChildEnv);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const std::string line = DigestLine(first.out);
  ASSERT_FALSE(line.empty()) << first.out;
  EXPECT_EQ(DigestLine(second.out), line);
  // 4,000 turns of 3750 calendar seconds from 1 January 2000: 173 days on.
  EXPECT_NE(line.find(" 2000-06-"), std::string::npos) << line;

  // Visitors came by bus, paid at the gates, rode, bought and went home; the money reached the bank.
  const Figures f = Read(first.out);
  EXPECT_GT(f.arrived, 0);
  EXPECT_GT(f.through, 0u);
  EXPECT_GT(f.gone, 0);
  EXPECT_GE(f.admissions, 20LL * f.through);  // every visitor through the gates paid the fee of 20
  EXPECT_GT(f.rides, 0u);
  EXPECT_GT(f.shops, 0u);
  EXPECT_GT(f.shows, 0u);

  // Each attraction's values come from its item in the ride database: visitors chose it and paid
  // the price its file gives for each use (the coaster's riders too).
  for (const kit::ParkPrice& p : kit::kParkPrices) {
    SCOPED_TRACE(p.type);
    const auto at = f.attractions.find(p.type);
    ASSERT_NE(at, f.attractions.end()) << first.out;
    const auto [price, customers, takings] = at->second;
    EXPECT_EQ(price, static_cast<unsigned>(p.price));
    EXPECT_GT(customers, 0u);
    EXPECT_EQ(takings, customers * price);
  }

  // The coaster built through the editor is closed (by the player's click on the station's first
  // pylon: the run never ends the track itself) and built on; its trains made laps, some with riders
  // aboard, and its excitement is its track's: fifty and half the rating.
  int closed = 0, builtOn = 0, excitement = 0;
  unsigned laps = 0, withRiders = 0;
  float rating = 0;
  ASSERT_EQ(std::sscanf(LineOf(first.out, "park coaster: ").c_str(),
                        "park coaster: closed %d built on %d laps %u with riders %u excitement %d rating %f", &closed,
                        &builtOn, &laps, &withRiders, &excitement, &rating),
            6)
      << first.out;
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(builtOn, 1);
  EXPECT_GT(withRiders, 0u);
  EXPECT_GE(laps, withRiders);
  EXPECT_GT(rating, 0.0f);
  EXPECT_EQ(excitement, static_cast<int>(50 + rating / 2));

  // The kart track laid from the ride panel's track button closes into a valid track; visitors
  // queued and paid for the karts above, raced round the track (the farthest point of the loop lies
  // six cells from the start) and got off when each race was over.
  EXPECT_EQ(LineOf(first.out, "park kart track: "), "park kart track: valid 1");
  unsigned races = 0, off = 0;
  int farthest = 0;
  ASSERT_EQ(std::sscanf(LineOf(first.out, "park kart races: ").c_str(), "park kart races: %u farthest %d drivers off %u",
                        &races, &farthest, &off),
            3)
      << first.out;
  EXPECT_GT(races, 1u);
  EXPECT_GE(farthest, 6);
  EXPECT_GT(off, 1u);

  // Five months ended, each pushing the analyser's series; the park rates above nothing.
  EXPECT_EQ(f.months, 5);
  EXPECT_GT(f.rating, 0);
}

TEST(ParkHarnessRuns, StaffWorkAParkAlikeOnEveryRun) {
  const ChildResult first = RunFreshChild("ParkHarness.StaffProbe", kChildEnv);
  const ChildResult second = RunFreshChild("ParkHarness.StaffProbe", kChildEnv);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const std::string line = DigestLine(first.out);
  ASSERT_FALSE(line.empty()) << first.out;
  EXPECT_EQ(DigestLine(second.out), line);
  int hired = 0, kept = 0;
  ASSERT_EQ(std::sscanf(LineOf(first.out, "staff: ").c_str(), "staff: hired %d, at the end %d", &hired, &kept), 2)
      << first.out;
  EXPECT_EQ(hired, 5);
  EXPECT_EQ(kept, 5);
}

TEST(ParkHarnessRuns, TheAdvisorSaysTheSameOnEveryRun) {
  const ChildResult first = RunFreshChild("ParkHarness.AdvisorProbe", kChildEnv);
  const ChildResult second = RunFreshChild("ParkHarness.AdvisorProbe", kChildEnv);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const std::string said = LineOf(first.out, "advisor said: ");
  ASSERT_FALSE(said.empty()) << first.out;
  EXPECT_EQ(LineOf(second.out, "advisor said: "), said);
  EXPECT_EQ(LineOf(second.out, "advisor queued: "), LineOf(first.out, "advisor queued: "));
  EXPECT_EQ(DigestLine(second.out), DigestLine(first.out));
  // The welcome of the new level is the first line.
  const std::string opening = said.substr(14, said.find(' ', 14) - 14);
  EXPECT_EQ(opening.substr(opening.find(':')), ":0") << said;
  EXPECT_GT(std::count(said.begin(), said.end(), ':'), 3) << said;
}

TEST(ParkHarnessRuns, ASavedParkLoadsIntoAFreshWorldAlike) {
  const ChildResult child = RunFreshChild("ParkHarness.ReloadProbe", kChildEnv);
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  int visitors = 0, same = 0;
  ASSERT_EQ(std::sscanf(LineOf(child.out, "reloaded visitors: ").c_str(), "reloaded visitors: %d same: %d", &visitors,
                        &same),
            2)
      << child.out;
  EXPECT_GT(visitors, 0);
  EXPECT_EQ(same, 1);
}

// A running coaster's rattle, its script's sound event, and the scream of its riders, the visitors'
// voice category's event, go through the game's sound layer to the sound library and out of the
// device: the device's capture holds the rattle's samples and the scream's.
TEST(ParkHarnessRuns, TheCoasterIsHeard) {
  TempDir dir;
  std::map<std::string, std::string> env = {{"KVL_FIXED_CLOCK", "31000"},
                                            {"TZ", "UTC"},
                                            {"SDL_AUDIO_DRIVER", "dummy"},
                                            {"KVL_SOUND_CAPTURE", (dir / "capture").string()}};
  const ChildResult child = RunFreshChild("ParkHarness.SoundProbe", env);
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  EXPECT_EQ(LineOf(child.out, "park sound: "), "park sound: rattle 1 scream 1 riders screaming 1") << child.out;
}

// One seed, one park: with the weather turned to rain fewer visitors come than on a dry run.
// The coaster's figures as its track rates them: a hill's drop speeds the trains past the winch
// speed the level track keeps, the ride's excitement and its intensity (the G forces' changes at the
// crest and the dip) rise with it, and the riders still come round.
TEST(ParkHarnessRuns, AHillMakesTheCoasterFasterMoreExcitingAndMoreIntense) {
  struct Coaster {
    int closed = 0, builtOn = 0, excitement = 0;
    unsigned laps = 0, withRiders = 0;
    float rating = 0, sickness = 0, highest = 0, topSpeed = 0;
  };
  auto run = [](const char* hill) {
    std::map<std::string, std::string> env = kChildEnv;
    env["KVL_PARK_HILL"] = hill;
    const ChildResult child = RunFreshChild("ParkHarness.HillProbe", env);
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    Coaster c;
    EXPECT_EQ(std::sscanf(LineOf(child.out, "park coaster: ").c_str(),
                          "park coaster: closed %d built on %d laps %u with riders %u excitement %d rating %f "
                          "sickness %f highest %f top speed %f",
                          &c.closed, &c.builtOn, &c.laps, &c.withRiders, &c.excitement, &c.rating, &c.sickness,
                          &c.highest, &c.topSpeed),
              9)
        << child.out;
    return c;
  };
  const Coaster level = run("0"), hill = run("100");
  // 100 pixels at the loft tool's 0.005 a pixel lift the brace half the pylon's range (30) higher.
  EXPECT_NEAR(hill.highest - level.highest, 15, 1);
  EXPECT_GT(hill.topSpeed, level.topSpeed);
  EXPECT_GT(hill.rating, level.rating);
  EXPECT_GT(hill.excitement, level.excitement);
  EXPECT_GT(hill.sickness, level.sickness);
  for (const Coaster* c : {&level, &hill}) {
    EXPECT_EQ(c->closed, 1);
    EXPECT_GT(c->withRiders, 0u);
  }
}

TEST(ParkHarnessRuns, RainLowersArrivals) {
  std::map<std::string, std::string> wet = kChildEnv;
  wet["KVL_PARK_RAIN"] = "1";
  const ChildResult dry = RunFreshChild("ParkHarness.WeatherProbe", kChildEnv);
  const ChildResult rain = RunFreshChild("ParkHarness.WeatherProbe", wet);
  ASSERT_EQ(dry.exitCode, 0) << dry.out << dry.err;
  ASSERT_EQ(rain.exitCode, 0) << rain.out << rain.err;
  const int dryArrivals = Read(dry.out).arrivalsEarly;
  const int wetArrivals = Read(rain.out).arrivalsEarly;
  EXPECT_GT(wetArrivals, 0);
  EXPECT_LT(wetArrivals, dryArrivals);
}

}  // namespace
}  // namespace kvl::test

// A kart track built as a player builds it, played by kvl_launcher_kit under Xvfb on the data folder
// kvl_kit_write makes, through the real interface only (scripted clicks and keys): a path from the
// gates and an avenue, the karts taken from the ride list, turned and placed south of the avenue
// with their queue and exit path, and their track laid by a click on its end block and clicks at
// its corners, closing it where it began; then the park opened and sped up until a race has been
// run and its drivers have got off. Asserts on the log and the dumped frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/rides/bumper_rides.h"
#include "tests/game/save/save_stream.h"
#include "tests/kit/kart_looks.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/park_items.h"
#include "tests/kit/pictures.h"
#include "tests/kit/playable_park.h"
#include "tests/kit/sound_banks.h"
#include "tests/kit/sound_maps.h"
#include "tests/kit/track_bridges.h"
#include "tests/kit/visitor_sprites.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The way into the park (the login panel's first row, Return for the jungle island) and the
// building, on a 100 ms clock. At Home the gate path's column 47 runs up the middle of the picture
// and row 24 lies at height 50; the path goes from the gates (47,18) to (47,24) and the avenue from
// (41,24) back to it. Then the view moves ahead and left (keypad 8 and 4 held), where the karts'
// cells lie at fixed places: the ride at (44,29), turned twice (".") so its back faces the avenue,
// its queue to the avenue at (45,24) and its exit path from (43,27) to (43,24). Its track begins at
// a start block west of the ride and ends at an end block at (46,28): a click there takes up the
// track tool, which goes on from the start block through clicks at the corners (36,28), (36,32),
// (46,32) and back at the end block, which closes the loop and ends the tool (a further click on
// the finished track would take up the track-edit tool and pick a piece of it). Ctrl+O opens the park and four
// keypad pluses give the game its top speed. The first race, three laps with visitors who came by
// bus, has its drivers off some 430 passes after the opening; the run goes on well past that, the
// program's clock being fixed so that each pass is the same step of play however loaded the machine.
std::vector<std::string> BuildTheKarts() {
  return {"--click", "415,37@20", "--key", "return@30", "--move", "320,240@40", "--move", "300,220@80", "--move",
          "320,240@82", "--key", "home@84",
          // The gate path and the avenue.
          "--move", "320,205@92", "--click", "320,205@94", "--move", "320,50@96", "--click", "320,50@98", "--move",
          "110,50@100", "--click", "110,50@102", "--move", "320,50@104", "--click", "320,50@106", "--move",
          "320,300@108",
          // The view over the land south of the avenue.
          "--hold", "Keypad 8@112-118", "--hold", "Keypad 4@119-123",
          // The karts from the ride list (B, its first row), turned, placed, their queue and exit path.
          "--key", "b@126", "--move", "340,139@128", "--click", "340,139@130", "--key", ".@132", "--key", ".@134",
          "--move", "480,160@136", "--click", "480,160@138", "--move", "580,350@141", "--click", "580,350@143",
          "--move", "440,220@146", "--click", "440,220@148", "--move", "480,350@150", "--click", "480,350@152",
          "--move", "320,300@154",
          // The track.
          "--move", "560,190@162", "--click", "560,190@164", "--move", "160,190@168", "--click", "160,190@170",
          "--move", "180,70@173", "--click", "180,70@175", "--move", "520,70@178", "--click", "520,70@180", "--move",
          "560,190@183", "--click", "560,190@185", "--move", "320,300@190",
          // The park opened, at top speed.
          "--hold", "ctrl@198-204", "--key", "o@200", "--key", "Keypad +@206", "--key", "Keypad +@208", "--key",
          "Keypad +@210", "--key", "Keypad +@212"};
}
constexpr int kTrackStarted = 162, kTrackEnded = 190, kEnd = 900;

// The karts' script up to its pass LAST.
std::vector<std::string> BuildTheKartsUpTo(int last) {
  std::vector<std::string> input;
  const std::vector<std::string> script = BuildTheKarts();
  for (size_t i = 0; i + 1 < script.size(); i += 2) {
    const std::string& value = script[i + 1];
    if (std::atoi(value.c_str() + value.rfind('@') + 1) > last) continue;
    input.insert(input.end(), {script[i], value});
  }
  return input;
}
// The karts' script up to their finished track, the park not yet opened.
std::vector<std::string> BuildTheKartsUnopened() { return BuildTheKartsUpTo(kTrackEnded); }

// The two track rides the runs below build alike, karts and boats.
struct TrackRide {
  const char* ride;
  bool boats;
};
constexpr TrackRide kTrackRides[] = {{"karts", false}, {"boats", true}};

// The track laid from the end block to the corner (36,28) and on to (36,32), where a second click on
// pass FINISHED finishes it unclosed; the pointer then rests off the track.
std::vector<std::string> TrackToTheCornerFinishedAt(int finished) {
  return {"--move",  "560,190@162", "--click", "560,190@164", "--move", "160,190@168",
          "--click", "160,190@170", "--move",  "180,70@173",  "--click", "180,70@175",
          "--click", "180,70@" + std::to_string(finished), "--move", "320,300@184"};
}

// The passes of the dumped frames, as the log's "dumped frame-NNNN.bmp ... (pass P)" lines tell.
std::vector<std::pair<int, fs::path>> Dumps(const std::string& log, const fs::path& folder) {
  std::vector<std::pair<int, fs::path>> found;
  const std::string head = "dumped frame-";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t p = log.find("(pass ", at);
    if (p == std::string::npos) break;
    found.push_back({std::atoi(log.c_str() + p + 6), folder / log.substr(at + 7, 14)});
  }
  return found;
}

// The pixels of the area that are not the kit's grass: the land something was built on.
int NotGrass(const kvl::test::FrameShot& f, int x0, int y0, int x1, int y1) {
  const kvl::kit::Rgba a = kvl::kit::KitGrassColour(0), b = kvl::kit::KitGrassColour(1);
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = f.At(x, y);
      n += !kvl::test::OfHue(p, a.r, a.g, a.b) && !kvl::test::OfHue(p, b.r, b.g, b.b);
    }
  return n;
}

int OfColour(const kvl::test::FrameShot& f, int x0, int y0, int x1, int y1, const kvl::kit::Rgba& c) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += kvl::test::OfHue(f.At(x, y), c.r, c.g, c.b);
  return n;
}

// The track-ride cars of a saved park, in the order the save holds them: the car chunks (kind 5) of
// the track rides' module, each the ride's id, then the car's record.
std::vector<tagBUMP> SavedTrackRideCars(const fs::path& save) {
  std::vector<tagBUMP> cars;
  const kvl::test::SaveFileParts parts = kvl::test::ReadSaveFile(save);
  for (const kvl::test::SavedModule& m : kvl::test::SaveModulesOf(parts.stream)) {
    if (m.name != "track rides") continue;
    // The module's own chunk header, then its chunks one after another.
    for (size_t at = m.from + 12; at + 12 <= m.to;) {
      uint32_t head[3];
      std::memcpy(head, parts.stream.data() + at, sizeof head);
      if (head[2] < 12 || at + head[2] > m.to) break;
      if (head[0] == 5 && head[2] >= 16 + sizeof(tagBUMP)) {
        tagBUMP car;
        std::memcpy(&car, parts.stream.data() + at + 16, sizeof car);
        cars.push_back(car);
      }
      at += head[2];
    }
  }
  return cars;
}

class KartRoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
    fs::create_directories(dir_ / "home");
  }
  fs::path Data() const { return dir_ / "data"; }
  // A data folder of the playable park written afresh (with boats for the ride, when asked), no
  // frames left from a run before, and the karts' script up to the pass before their track is begun.
  std::vector<std::string> FreshRideBeforeItsTrack(bool boats) {
    fs::remove_all(Data());
    kvl::kit::GameData kit = kvl::kit::PlayablePark();
    if (boats) kvl::kit::AddParkBoats(kit);
    kit.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
    fs::remove_all(dir_ / "frames");
    return BuildTheKartsUpTo(kTrackStarted - 1);
  }

  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input, const std::string& capture = {}) {
    std::vector<std::string> args = {"--data",   Data().string(), "--play",       "eur",     "--frames",
                                     std::to_string(passes), "--renderer", "opengl", "--resolution", "640x480",
                                     "--windowed", "--dump-frames", (dir_ / "frames").string(), "--dump-every", "10"};
    args.insert(args.end(), input.begin(), input.end());
    std::map<std::string, std::string> env = kvl::test::KitPlayEnvironment(dir_.path());
    if (!capture.empty()) env["KVL_SOUND_CAPTURE"] = capture;
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args, env, 180);
    log_ = kvl::test::ReadFile(Data() / "logs" / "launcher.log");
    return r;
  }

  kvl::test::TempDir dir_;
  std::string log_;
};

// The karts' line of the park-left log: their customers and takings, false when it is missing.
bool KartsLine(const std::string& log, unsigned* customers, unsigned* takings) {
  const size_t end = log.find(" taken (The Karts)");
  if (end == std::string::npos) return false;
  const size_t at = log.rfind("attraction ", end);
  unsigned type = 0;
  return at != std::string::npos &&
         std::sscanf(log.c_str() + at, "attraction %u: %u customers, %u taken", &type, customers, takings) == 3 &&
         type == kvl::kit::kParkKarts;
}

// The karts bought from the list stand in the park with their track laid round them, drawn in its
// texture's colour over the land south of the avenue where there was only grass before; once the
// park is open visitors come up the avenue, queue, race round the small loop and pay for it as they
// get off.
TEST_F(KartRoad, TheTrackIsLaidThroughTheInterfaceAndVisitorsRaceOnIt) {
  const kvl::test::ChildResult r = Play(kEnd, BuildTheKarts());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // No stand-in reached: the launcher reports its stand-ins only when one was.
  EXPECT_EQ(log_.find(" stand-ins were reached"), std::string::npos) << log_;
  unsigned customers = 0, takings = 0;
  ASSERT_TRUE(KartsLine(log_, &customers, &takings)) << log_;
  int price = 0;
  for (const kvl::kit::ParkPrice& p : kvl::kit::kParkPrices)
    if (p.type == kvl::kit::kParkKarts) price = p.price;
  EXPECT_GT(customers, 0u) << log_;
  EXPECT_EQ(takings, customers * static_cast<unsigned>(price)) << log_;

  // The track's far side, its row 32 from column 36 to 47, in the frames before the track tool
  // was taken up and after the track was ended.
  const auto dumps = Dumps(log_, dir_ / "frames");
  fs::path before, after, last;
  for (const auto& [pass, frame] : dumps) {
    if (pass < kTrackStarted) before = frame;
    if (pass > kTrackEnded && after.empty()) after = frame;
    last = frame;
  }
  ASSERT_FALSE(before.empty()) << log_;
  ASSERT_FALSE(after.empty()) << log_;
  EXPECT_LT(NotGrass(kvl::test::LoadFrameShot(before), 200, 45, 500, 85), 300 * 40 / 10) << before;
  EXPECT_GT(NotGrass(kvl::test::LoadFrameShot(after), 200, 45, 500, 85), 300 * 40 * 8 / 10) << after;
  // ...and drawn in its pieces' texture, not dark: most of it of the kit track's hue.
  EXPECT_GT(OfColour(kvl::test::LoadFrameShot(after), 200, 45, 500, 85, kvl::kit::KartTrackColour()), 300 * 40 * 7 / 10)
      << after;

  // Visitors on the karts' queue, between the ride and the avenue, at the end.
  EXPECT_GT(OfColour(kvl::test::LoadFrameShot(last), 520, 200, 600, 320, kvl::kit::VisitorSpriteColour(0)), 100) << last;
}

// The track line shows its preview before it is laid. The karts are built as above, but the pointer
// rests on the track's first corner (36,28) a while before the click that lays the line from the
// end block to it: meanwhile that line's pieces show the tools' preview squares (the kit's texture
// for a legal placement, "blue.tga", of a colour of its own) along row 28, where there were none
// before the track tool was taken up, and none once the line is laid (the tool goes on from the
// corner, where the pointer still stands).
TEST_F(KartRoad, TheTrackLineShowsItsPreviewBeforeItIsLaid) {
  constexpr int kWait = 12, kLineLaid = 170 + kWait, kEnd = kLineLaid + 6;
  std::vector<std::string> input;
  const std::vector<std::string> karts = BuildTheKarts();
  for (size_t i = 0; i + 1 < karts.size(); i += 2) {
    std::string value = karts[i + 1];
    const size_t at = value.rfind('@');
    const int pass = std::atoi(value.c_str() + at + 1);
    if (pass > kTrackEnded) continue;  // the park is not opened
    if (pass >= 170) value = value.substr(0, at + 1) + std::to_string(pass + kWait);
    input.insert(input.end(), {karts[i], value});
  }
  input.insert(input.end(), {"--dump-every", "2", "--dump-limit", "200"});
  const kvl::test::ChildResult r = Play(kEnd, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto dumps = Dumps(log_, dir_ / "frames");
  const kvl::kit::Rgba legal = kvl::kit::DynamicTextureColour("blue.tga");
  // The most pixels of the preview's colour on row 28 between the corner and the end block.
  auto squares = [&](int from, int to) {
    int most = 0, frames = 0;
    for (const auto& [pass, frame] : dumps)
      if (pass >= from && pass < to) {
        most = std::max(most, OfColour(kvl::test::LoadFrameShot(frame), 200, 175, 520, 205, legal));
        ++frames;
      }
    EXPECT_GT(frames, 0) << from << "-" << to << "\n" << log_;
    return most;
  };
  EXPECT_EQ(squares(kTrackStarted - 6, kTrackStarted), 0);
  EXPECT_GT(squares(kTrackStarted + 8, kLineLaid), 1500);
  EXPECT_EQ(squares(kLineLaid + 1, kLineLaid + 3), 0);

  // Over raised ground the preview stands on walls. The same line is held again on the park with
  // the ground under the start block's track cell (40,28) raised 8 units (corners 40 and 41 of rows
  // 28 and 29): that cell's height rounds up to 10, the next cell west stays at 0, and the preview
  // drops a wall from the cell's raised square to the lower ground in front of it. The wall covers
  // the place between the two in the picture, which on the flat park is the start block's.
  auto wall = [&](const std::vector<std::pair<int, fs::path>>& frames) {
    int most = 0;
    for (const auto& [pass, frame] : frames)
      if (pass >= kTrackStarted + 8 && pass < kLineLaid)
        most = std::max(most, OfColour(kvl::test::LoadFrameShot(frame), 310, 148, 345, 162, legal));
    return most;
  };
  const int flatWall = wall(dumps);
  fs::remove_all(Data());
  kvl::kit::GameData raised = kvl::kit::PlayablePark();
  kvl::kit::AddKitRaisedGround(raised, {40, 28, 41, 29, 8.0f});
  raised.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
  kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
  fs::remove_all(dir_ / "frames");
  const kvl::test::ChildResult again = Play(kEnd, input);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const int raisedWall = wall(Dumps(log_, dir_ / "frames"));
  std::printf("the preview's wall: %d pixels on flat ground, %d on raised ground (of %d)\n", flatWall, raisedWall,
              35 * 14);
  EXPECT_LT(flatWall, 35 * 14 / 20);
  EXPECT_GT(raisedWall, 35 * 14 * 7 / 10);
}

// A water track laid through the same interface: on a park whose ride list holds boats (written
// afresh with them; sorted by name, they are its first row, where the karts stand in the kit's own
// park), the same clicks take the boats up, place them and lay their track round the same loop, from
// its end block through the corners and back. The track's far side shows in the water track
// pieces' colour where there was only grass, none of it the kart track's.
TEST_F(KartRoad, AWaterTrackIsLaidAlongTheSameLines) {
  fs::remove_all(Data());
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkBoats(kit);
  kit.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
  kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
  const kvl::test::ChildResult r = Play(kTrackEnded + 20, BuildTheKarts());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("taken (The Boats)"), std::string::npos) << log_;
  fs::path before, after;
  for (const auto& [pass, frame] : Dumps(log_, dir_ / "frames")) {
    if (pass < kTrackStarted) before = frame;
    if (pass > kTrackEnded && after.empty()) after = frame;
  }
  ASSERT_FALSE(before.empty()) << log_;
  ASSERT_FALSE(after.empty()) << log_;
  const kvl::test::FrameShot built = kvl::test::LoadFrameShot(after);
  EXPECT_EQ(OfColour(kvl::test::LoadFrameShot(before), 200, 45, 500, 85, kvl::kit::BoatTrackColour()), 0) << before;
  EXPECT_GT(OfColour(built, 200, 45, 500, 85, kvl::kit::BoatTrackColour()), 300 * 40 * 7 / 10) << after;
  EXPECT_EQ(OfColour(built, 200, 45, 500, 85, kvl::kit::KartTrackColour()), 0) << after;
}

// Boats that bumped the edge of their water course are left with a spin, signed and in 1/128 turn
// steps, which turns them round while it lasts (a step a tick for each 128) and fades. A spin of a
// few dozen the other way turns a boat not at all; loaded as a heading (modulo a turn), it came back
// as a spin of some 400 this way, which turned the boat round on the spot nearly twice in the twenty
// seconds after the load. The boats are built and raced as above until two of them spin the other
// way, and the level is left (which saves the park); the next run comes up on that save and saves it
// again at once, before a step: every boat is where it was, facing and spinning as it was.
TEST_F(KartRoad, BoatsComeBackFromASaveTurningAsTheyWere) {
  constexpr int kRaced = 510, kUp = 60;
  fs::remove_all(Data());
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkBoats(kit);
  kit.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
  kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
  const kvl::test::ChildResult raced = Play(kRaced, BuildTheKarts());
  ASSERT_EQ(raced.exitCode, 0) << raced.err;
  fs::path left, quick;
  for (const auto& e : fs::recursive_directory_iterator(Data() / "saves")) {
    if (e.path().filename() == "autosave.KVLS") left = e.path();
    if (e.path().filename() == "jungle.KVLS") quick = e.path();
  }
  ASSERT_FALSE(left.empty()) << log_;
  ASSERT_TRUE(quick.empty()) << quick;
  const std::vector<tagBUMP> saved = SavedTrackRideCars(left);
  std::string spins;
  int otherWay = 0;
  for (const tagBUMP& boat : saved) {
    spins += " " + std::to_string(boat.motionAngle);
    otherWay += boat.motionAngle < 0;
  }
  ASSERT_GE(otherWay, 1) << "the boats' spins when the level was left:" << spins;

  // Into the park, which comes up on that save by pass 59; Option+S saves it again on the next.
  const kvl::test::ChildResult again =
      Play(kUp + 4, {"--click", "415,37@20", "--key", "return@30", "--hold",
                     "option@" + std::to_string(kUp - 1) + "-" + std::to_string(kUp + 3), "--key",
                     "s@" + std::to_string(kUp)});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  for (const auto& e : fs::recursive_directory_iterator(Data() / "saves"))
    if (e.path().filename() == "jungle.KVLS") quick = e.path();
  ASSERT_FALSE(quick.empty()) << log_;
  const std::vector<tagBUMP> loaded = SavedTrackRideCars(quick);
  ASSERT_EQ(loaded.size(), saved.size()) << log_;
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE("boat " + std::to_string(i));
    // Where it stands: the save came before any step of the loaded park.
    ASSERT_EQ(loaded[i].x, saved[i].x);
    ASSERT_EQ(loaded[i].z, saved[i].z);
    EXPECT_EQ(loaded[i].facing, saved[i].facing);
    EXPECT_EQ(loaded[i].motionAngle, saved[i].motionAngle);
  }
  std::printf("the boats' spins when saved:%s\n", spins.c_str());
}

// A track finished without closing it marks its open end, for karts and boats alike. The ride is
// built as above, its track laid from the end block to the corner (36,28) and on to (36,32), and a
// second click on (36,32) finishes it there, unclosed. From then on the last piece, at (36,32),
// pulses once a second (ten passes of the 100 ms clock), drawn unlit in colours of its own that run
// from blue to white and back: at blue its texture keeps only its blue, with no red or green; at
// white the texture shows in its own colours. The piece behind it, (36,30), keeps its track's colour
// meanwhile. Then the pointer rests on that piece: the ride under the pointer is drawn white, so the
// piece shows its texture's colour at full strength, as the level's lights never draw it.
TEST_F(KartRoad, ATrackFinishedUnclosedPulsesBlueAndWhiteAtItsOpenEndAndLightsUpUnderThePointer) {
  constexpr int kFinished = 180, kPulse = kFinished + 10, kSecond = 10, kPointed = kPulse + 2 * kSecond + 2,
                kEnd = kPointed + 8;
  for (const TrackRide& ride : kTrackRides) {
    SCOPED_TRACE(ride.ride);
    std::vector<std::string> input = FreshRideBeforeItsTrack(ride.boats);  // its track laid below
    const std::vector<std::string> laid = TrackToTheCornerFinishedAt(kFinished);
    input.insert(input.end(), laid.begin(), laid.end());
    input.insert(input.end(), {"--move", "195,112@" + std::to_string(kPointed), "--dump-every", "1", "--dump-limit", "300"});
    const kvl::test::ChildResult r = Play(kEnd, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(log_.find("'s track ride: open"), std::string::npos) << log_;
    const kvl::kit::Rgba track = ride.boats ? kvl::kit::BoatTrackColour() : kvl::kit::KartTrackColour();
    // The pixels of the open end's area tinted blue: no more than a quarter as much red or green as
    // blue (the boats' track, orange, keeps little blue: (0, 0, 17) at the pulse's bluest).
    constexpr int kEndArea = 60 * 30, kBehindArea = 60 * 35;
    auto blue = [](const kvl::test::FrameShot& f) {
      int n = 0;
      for (int y = 50; y < 80; ++y)
        for (int x = 175; x < 235; ++x) {
          const uint8_t* p = f.At(x, y);
          n += p[2] >= 12 && 4 * p[0] <= p[2] && 4 * p[1] <= p[2];
        }
      return n;
    };
    // The piece behind in its texture's colour at full strength (within a 16th of it).
    auto full = [&](const kvl::test::FrameShot& f) {
      int n = 0;
      for (int y = 95; y < 130; ++y)
        for (int x = 165; x < 225; ++x) {
          const uint8_t* p = f.At(x, y);
          n += std::abs(p[0] - track.r) <= 16 && std::abs(p[1] - track.g) <= 16 && std::abs(p[2] - track.b) <= 16;
        }
      return n;
    };
    // Over one second and more of the pulse: blue, then white, then blue again.
    int firstBlue = -1, white = -1, blueAgain = -1, fewestBehind = kBehindArea, frames = 0, litBefore = kBehindArea,
        litPointed = kBehindArea;
    std::string pulse;
    for (const auto& [pass, frame] : Dumps(log_, dir_ / "frames")) {
      const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
      if (pass >= kPulse && pass < kPointed) {
        const int b = blue(shot), w = OfColour(shot, 175, 50, 235, 80, track);
        const uint8_t* mid = shot.At(205, 65);
        pulse += " " + std::to_string(pass) + ":(" + std::to_string(mid[0]) + "," + std::to_string(mid[1]) + "," +
                 std::to_string(mid[2]) + ")";
        if (firstBlue < 0 && b > kEndArea / 2) firstBlue = pass;
        if (firstBlue >= 0 && white < 0 && w > kEndArea / 2) white = pass;
        if (white >= 0 && blueAgain < 0 && b > kEndArea / 2) blueAgain = pass;
        fewestBehind = std::min(fewestBehind, OfColour(shot, 165, 95, 225, 130, track));
        litBefore = std::min(litBefore, full(shot));
        ++frames;
      }
      if (pass >= kPointed + 2) litPointed = std::min(litPointed, full(shot));
    }
    std::printf("%s: the open end's middle by pass:%s\n", ride.ride, pulse.c_str());
    std::printf("%s: blue at pass %d, white at %d, blue again at %d; the piece behind in its colour down to %d of %d, "
                "at full strength %d before the pointer rests on it and %d after\n",
                ride.ride, firstBlue, white, blueAgain, fewestBehind, kBehindArea, litBefore, litPointed);
    EXPECT_GE(frames, 2 * kSecond) << log_;
    EXPECT_GE(firstBlue, 0);
    EXPECT_GT(white, firstBlue);
    EXPECT_GT(blueAgain, white);
    EXPECT_LE(blueAgain - firstBlue, kSecond + 1);
    EXPECT_GT(fewestBehind, kBehindArea * 9 / 10);
    EXPECT_LT(litBefore, kBehindArea / 10);
    EXPECT_GT(litPointed, kBehindArea * 8 / 10);
  }
}

// A track laid across itself has a junction piece where it crosses, and the junction's walls (each
// a part of the piece, in a colour of its own) stand only on the sides where its track does not go
// on. The ride is built as above and its track laid from the end block through the corners (36,28),
// (36,32) and (40,32), then south across its own first line at (40,28) to (40,26), where a second
// click finishes it unclosed. The track goes on every way from the crossing, so none of the walls
// shows over the crossing's block, which shows its slab in the track's colour; nor when the park,
// saved as the level is left, comes up again in the next run (by pass 59, in the same view). Karts
// and boats alike.
TEST_F(KartRoad, ATrackLaidAcrossItselfShowsNoWallAtTheCrossing) {
  constexpr int kFinished = 190, kEnd = kFinished + 10, kUp = 60;
  constexpr int kX0 = 300, kY0 = 135, kX1 = 400, kY1 = 205, kArea = (kX1 - kX0) * (kY1 - kY0);
  for (const TrackRide& ride : kTrackRides) {
    SCOPED_TRACE(ride.ride);
    std::vector<std::string> input = FreshRideBeforeItsTrack(ride.boats);  // its track laid below
    input.insert(input.end(), {"--move",  "560,190@162",
                               "--click", "560,190@164",
                               "--move",  "160,190@168",
                               "--click", "160,190@170",
                               "--move",  "180,70@173",
                               "--click", "180,70@175",
                               "--move",  "320,70@178",
                               "--click", "320,70@180",
                               "--move",  "320,250@183",
                               "--click", "320,250@185",
                               "--click", "320,250@" + std::to_string(kFinished),
                               "--move",  "320,300@194"});
    const kvl::kit::Rgba track = ride.boats ? kvl::kit::BoatTrackColour() : kvl::kit::KartTrackColour();
    // The crossing's block in the last frame the latest run (its part of the log) dumped after the
    // pass: no wall of any side, the slab.
    auto crossing = [&](const char* when, int after) {
      fs::path last;
      for (const auto& [pass, frame] : Dumps(log_.substr(log_.rfind("==== run ")), dir_ / "frames"))
        if (pass > after) last = frame;
      ASSERT_FALSE(last.empty()) << log_;
      const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(last);
      int walls = 0;
      std::string bySide;
      for (uint32_t side : {1u, 4u, 16u, 64u}) {
        const int n = OfColour(shot, kX0, kY0, kX1, kY1, kvl::kit::TrackSideColour(side));
        bySide += " " + std::to_string(side) + ":" + std::to_string(n);
        walls += n;
      }
      const int slab = OfColour(shot, kX0, kY0, kX1, kY1, track);
      std::printf("%s %s: over the crossing's block, walls by side%s; the track's colour %d of %d\n", ride.ride, when,
                  bySide.c_str(), slab, kArea);
      EXPECT_EQ(walls, 0) << when << " " << last;
      EXPECT_GT(slab, kArea * 6 / 10) << when << " " << last;
    };
    ASSERT_EQ(Play(kEnd, input).exitCode, 0) << log_;
    EXPECT_NE(log_.find("'s track ride: open"), std::string::npos) << log_;
    crossing("laid", kFinished);
    fs::remove_all(dir_ / "frames");
    ASSERT_EQ(Play(kUp + 12, {"--click", "415,37@20", "--key", "return@30"}).exitCode, 0) << log_;
    crossing("loaded", kUp);
  }
}

// A track's end and straight pieces have walls across their way (each a part of the piece, in a
// colour of its own) that they do not show where their track goes on: an end hides the one toward
// the track it ends, a straight both. The ride is built as above and its track laid from the end
// block to the corner (36,28) and on to (36,32), where a second click finishes it unclosed. In the
// frame after the finish where the open end at (36,32) is at the whitest of its pulse (its
// texture's own colours), no wall shows over the straights of row 28 or of column 36, nor over the
// end, which shows its slab in the track's colour; nor when the park, saved as the level is left,
// comes up again in the next run (by pass 59, in the same view). Karts and boats alike.
TEST_F(KartRoad, AnUnfinishedTrackShowsNoWallAcrossItsWayOverItsStraightsOrItsEnd) {
  constexpr int kFinished = 180, kEnd = kFinished + 14, kUp = 60;
  // The straights of row 28 between the corner and the end block, of column 36 between the corner
  // and the end, and the end piece.
  const struct {
    const char* name;
    int x0, y0, x1, y1;
  } areas[] = {{"row 28", 235, 145, 385, 200}, {"column 36", 165, 87, 225, 140}, {"end", 175, 45, 235, 87}};
  for (const TrackRide& ride : kTrackRides) {
    SCOPED_TRACE(ride.ride);
    std::vector<std::string> input = FreshRideBeforeItsTrack(ride.boats);  // its track laid below
    const std::vector<std::string> laid = TrackToTheCornerFinishedAt(kFinished);
    input.insert(input.end(), laid.begin(), laid.end());
    input.insert(input.end(), {"--dump-every", "1", "--dump-limit", "300"});
    const kvl::kit::Rgba track = ride.boats ? kvl::kit::BoatTrackColour() : kvl::kit::KartTrackColour();
    // Over the frames the latest run (its part of the log) dumped after the pass, the walls of each
    // side over each area, in the frame where the end shows most of the track's colour.
    auto walls = [&](const char* when, int after) {
      fs::path whitest;
      int most = -1;
      for (const auto& [pass, frame] : Dumps(log_.substr(log_.rfind("==== run ")), dir_ / "frames")) {
        if (pass <= after) continue;
        const int n = OfColour(kvl::test::LoadFrameShot(frame), 175, 50, 235, 80, track);
        if (n > most) most = n, whitest = frame;
      }
      ASSERT_FALSE(whitest.empty()) << log_;
      const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(whitest);
      for (const auto& a : areas) {
        int all = 0;
        std::string bySide;
        for (uint32_t side : {1u, 4u, 16u, 64u}) {
          const int n = OfColour(shot, a.x0, a.y0, a.x1, a.y1, kvl::kit::TrackSideColour(side));
          bySide += " " + std::to_string(side) + ":" + std::to_string(n);
          all += n;
        }
        const int area = (a.x1 - a.x0) * (a.y1 - a.y0);
        const int slab = OfColour(shot, a.x0, a.y0, a.x1, a.y1, track);
        std::printf("%s %s: over the %s, walls by side%s; the track's colour %d of %d\n", ride.ride, when, a.name,
                    bySide.c_str(), slab, area);
        EXPECT_EQ(all, 0) << when << " " << a.name << " " << whitest;
      }
      EXPECT_GT(most, 60 * 30 * 6 / 10) << when << " " << whitest;
    };
    ASSERT_EQ(Play(kEnd, input).exitCode, 0) << log_;
    EXPECT_NE(log_.find("'s track ride: open"), std::string::npos) << log_;
    walls("laid", kFinished + 2);
    fs::remove_all(dir_ / "frames");
    ASSERT_EQ(Play(kUp + 12, {"--click", "415,37@20", "--key", "return@30", "--dump-every", "1", "--dump-limit", "300"})
                  .exitCode,
              0)
        << log_;
    walls("loaded", kUp);
  }
}

// The karts sold from their panel take their track with them, and the park is paid for both. The
// karts are built as above and the park left shut; a click on their model, on a corner of their
// footprint away from the cell that holds the ride, brings up their panel; its erase button asks
// whether to remove them, and the box's OK does. The track's far side, laid in the track's colour,
// is grass again, and the bank holds more than in a run that keeps them. Both runs start from the
// kit's park: the game comes up on the player's latest save, and a second run on the first one's
// folder would buy a second set of karts somewhere else and sell the first. The run goes on a good
// while past the OK, and the park is left with one attraction fewer and no karts in it.
TEST_F(KartRoad, TheKartsAreSoldFromTheirPanelAndTheirTrackGoesWithThem) {
  constexpr int kClicked = 202, kSold = 214, kEnd = kSold + 40;
  std::vector<std::string> input = BuildTheKartsUnopened();
  // The park-left line's attractions and bank balance.
  auto left = [&](int* attractions, int* cash) {
    const size_t at = log_.find("park left on ");
    int visitors = 0;
    return at != std::string::npos &&
           std::sscanf(log_.c_str() + log_.find(" with ", at), " with %d attractions, %d visitors and %d in the bank",
                       attractions, &visitors, cash) == 3;
  };
  ASSERT_EQ(Play(kEnd, input).exitCode, 0);
  int attractions = 0, kept = 0;
  ASSERT_TRUE(left(&attractions, &kept)) << log_;
  ASSERT_NE(log_.find("taken (The Karts)"), std::string::npos) << log_;
  const std::string keptLog = log_;
  // The data folder written afresh: the first run's save must not be the park the second comes up on.
  fs::remove_all(Data());
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
  fs::remove_all(dir_ / "frames");

  input.insert(input.end(), {"--move", "440,190@200", "--click", "440,190@" + std::to_string(kClicked), "--move",
                             "118,274@206", "--click", "118,274@208", "--move", "444,176@212", "--click",
                             "444,176@" + std::to_string(kSold), "--dump-every", "2", "--dump-limit", "200"});
  const kvl::test::ChildResult r = Play(kEnd, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("message box up: Do you want to remove this attraction?"), std::string::npos) << log_;
  int remaining = 0, cash = 0;
  ASSERT_TRUE(left(&remaining, &cash)) << log_;
  EXPECT_EQ(remaining, attractions - 1) << log_;
  EXPECT_EQ(log_.find("(The Karts)"), std::string::npos) << log_;
  EXPECT_GT(cash, kept) << log_;
  fs::path before, after;
  for (const auto& [pass, frame] : Dumps(log_, dir_ / "frames")) {
    if (pass > kTrackEnded && pass < kClicked) before = frame;
    if (pass > kSold && after.empty()) after = frame;
  }
  ASSERT_FALSE(before.empty()) << log_;
  ASSERT_FALSE(after.empty()) << log_;
  EXPECT_GT(OfColour(kvl::test::LoadFrameShot(before), 200, 45, 500, 85, kvl::kit::KartTrackColour()), 300 * 40 * 7 / 10)
      << before;
  EXPECT_EQ(OfColour(kvl::test::LoadFrameShot(after), 200, 45, 500, 85, kvl::kit::KartTrackColour()), 0) << after;

  // The park fence the level lays round the park at its start stands in the track layer beside
  // them, every piece linked to its neighbours.
  int fence = 0, meshes = 0, joined = 0;  // the kit's fence pieces wear no mesh of their own
  const size_t at = log_.find("park fence: ");
  ASSERT_NE(at, std::string::npos) << log_;
  ASSERT_EQ(std::sscanf(log_.c_str() + at, "park fence: %d pieces in the track layer, %d with a mesh, %d linked", &fence,
                        &meshes, &joined),
            3)
      << log_;
  EXPECT_GT(fence, 0) << log_;
  EXPECT_EQ(joined, fence) << log_;

  // The track layer keeps nothing of the sold karts' track: no piece and no block at either of its
  // ends, where the run that keeps them has both.
  auto layer = [](const std::string& log, int* kart, int* blocks) {
    const size_t at = log.find("track layer: ");
    int water = 0;
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at, "track layer: %d kart track pieces, %d water track pieces, %d start blocks", kart,
                       &water, blocks) == 3;
  };
  int keptPieces = 0, keptBlocks = 0, pieces = -1, blocks = -1;
  ASSERT_TRUE(layer(keptLog, &keptPieces, &keptBlocks)) << keptLog;
  ASSERT_TRUE(layer(log_, &pieces, &blocks)) << log_;
  EXPECT_GT(keptPieces, 0) << keptLog;
  EXPECT_GT(keptBlocks, 0) << keptLog;
  EXPECT_EQ(pieces, 0) << log_;
  EXPECT_EQ(blocks, 0) << log_;
}

// The park-left line's attractions and bank balance; false when it is missing.
bool ParkLeft(const std::string& log, int* attractions, int* cash) {
  const size_t at = log.find("park left on ");
  int visitors = 0;
  return at != std::string::npos && log.find(" with ", at) != std::string::npos &&
         std::sscanf(log.c_str() + log.find(" with ", at), " with %d attractions, %d visitors and %d in the bank",
                     attractions, &visitors, cash) == 3;
}

// The park fence's pieces and the land they span, as the level-exit line gives them.
struct FenceSpan {
  int pieces = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool Fence(const std::string& log, FenceSpan* f) {
  const size_t at = log.find("park fence: ");
  int meshes = 0, joined = 0;
  return at != std::string::npos &&
         std::sscanf(log.c_str() + at, "park fence: %d pieces in the track layer, %d with a mesh, %d linked, from (%d,%d) to (%d,%d)",
                     &f->pieces, &meshes, &joined, &f->x0, &f->y0, &f->x1, &f->y1) == 7;
}

// Land bought beside the park's east fence, as a player buys it: the view moved ahead and right
// (keypad 8 and 6 held) over the fence's east side, column 67, and the land beyond it; Shift+G takes
// up the buy-land tool, a click at (65,31) inside the fence sets the rectangle's first corner and,
// while the pointer rests on the far corner (71,25) on bought-to-be land, the rectangle's outline
// shows along the fence's 2-cell grid in the legal preview's colour; a second click buys it. The
// fence then runs round the bought land, its east side out at column 71, and the bank is down by
// the price the purchase logged, against a run of the same view that buys nothing.
TEST_F(KartRoad, LandBoughtBesideTheFenceMovesItAndIsPaidFor) {
  constexpr int kTool = 142, kFirstCorner = 172, kResting = 180, kBought = 190, kEnd = 200;
  const std::vector<std::string> view = {"--click", "415,37@20", "--key", "return@30", "--move", "320,240@40",
                                         "--move", "300,220@80", "--move", "320,240@82", "--key", "home@84",
                                         "--move", "320,300@108", "--hold", "Keypad 8@112-118", "--hold",
                                         "Keypad 6@119-133"};
  ASSERT_EQ(Play(kEnd, view).exitCode, 0);
  int attractions = 0, kept = 0;
  FenceSpan before;
  ASSERT_TRUE(ParkLeft(log_, &attractions, &kept)) << log_;
  ASSERT_TRUE(Fence(log_, &before)) << log_;
  EXPECT_EQ(before.x1, 67) << log_;
  fs::remove_all(Data());
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
  fs::remove_all(dir_ / "frames");

  std::vector<std::string> input = view;
  input.insert(input.end(), {"--hold", "shift@140-144", "--key", "g@" + std::to_string(kTool), "--move",
                             "290,200@148", "--move", "300,200@156", "--move", "200,100@170", "--click",
                             "200,100@" + std::to_string(kFirstCorner), "--move", "440,300@" + std::to_string(kResting),
                             "--click", "440,300@" + std::to_string(kBought), "--move", "320,300@194", "--dump-every",
                             "2", "--dump-limit", "200"});
  const kvl::test::ChildResult r = Play(kEnd, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("land purchase: first corner at (65,31)"), std::string::npos) << log_;
  int price = 0;
  const size_t bought = log_.find("land purchase: (65,31) to (71,25) bought for ");
  ASSERT_NE(bought, std::string::npos) << log_;
  ASSERT_EQ(std::sscanf(log_.c_str() + bought, "land purchase: (65,31) to (71,25) bought for %d", &price), 1);
  EXPECT_GT(price, 0);
  int cash = 0;
  FenceSpan after;
  ASSERT_TRUE(ParkLeft(log_, &attractions, &cash)) << log_;
  ASSERT_TRUE(Fence(log_, &after)) << log_;
  EXPECT_EQ(cash, kept - price) << log_;
  EXPECT_EQ(after.x1, 71) << log_;
  EXPECT_EQ(after.x0, before.x0) << log_;
  // Two pieces of the old east side give way to six round the bought land.
  EXPECT_EQ(after.pieces, before.pieces + 4) << log_;

  // The outline's blocks in the legal preview's colour: none before the tool is taken up, a good many
  // while the pointer rests on the far corner, none once the land is bought and the pointer moved.
  const kvl::kit::Rgba legal = kvl::kit::DynamicTextureColour("blue.tga");
  const auto dumps = Dumps(log_, dir_ / "frames");
  auto outline = [&](int from, int to) {
    int most = 0, frames = 0;
    for (const auto& [pass, frame] : dumps)
      if (pass >= from && pass < to) {
        most = std::max(most, OfColour(kvl::test::LoadFrameShot(frame), 140, 0, 640, 480, legal));
        ++frames;
      }
    EXPECT_GT(frames, 0) << from << "-" << to << "\n" << log_;
    return most;
  };
  EXPECT_EQ(outline(kTool - 8, kTool), 0);
  EXPECT_GT(outline(kResting + 2, kBought), 5000);
  EXPECT_EQ(outline(kBought + 6, kEnd), 0);
}

// How many of the chunks the device pulled in passes from `from` up to (not including) `to` are of
// `sample`: the chunk's first bytes (up to 64) stand somewhere in it. The capture holds the chunks one
// after another; its log gives their sizes in order ("stream ... N" lines) and the passes they came
// in ("pass P" lines before them).
int ChunksOf(const fs::path& capture, const std::vector<uint8_t>& sample, int from, int to) {
  const std::string wave(sample.begin(), sample.end()), raw = kvl::test::ReadFile(capture);
  const std::string text = kvl::test::ReadFile(fs::path(capture.string() + ".log"));
  int found = 0, pass = 0;
  size_t offset = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("pass ", 0) == 0) pass = std::atoi(line.c_str() + 5);
    if (line.rfind("stream ", 0) != 0) continue;
    const size_t bytes = std::strtoul(line.c_str() + line.rfind(' ') + 1, nullptr, 10);
    if (bytes == 0 || offset + bytes > raw.size()) break;
    if (pass >= from && pass < to) found += wave.find(raw.substr(offset, std::min<size_t>(bytes, 64))) != std::string::npos;
    offset += bytes;
  }
  return found;
}

// The interface's refusal (event 175 of its sounds), heard where the listener is: half a second of a
// falling saw of its own.
kvl::kit::BankSample RefusalSample() {
  kvl::kit::BankSample sample;
  for (uint32_t i = 0; i < 11025; ++i) {
    const auto v = static_cast<int16_t>(8000 - static_cast<int>(i % 43) * 370);
    sample.data.push_back(static_cast<uint8_t>(v & 0xFF));
    sample.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return sample;
}

// Land the park already holds, asked for as a player asks for it: the view and the buy-land tool as
// above, the first corner at (65,31) inside the fence and the far corner resting further inside, so
// that the rectangle lies wholly inside the park, which no purchase may. The pointer shows the
// refusal there and the release sounds it, from the interface's sounds; the purchase is refused and
// the tool ends, a later click beginning no new rectangle.
TEST_F(KartRoad, ARefusedLandPurchaseSoundsItsRefusalAndEndsTheTool) {
  constexpr int kTool = 142, kFirstCorner = 172, kResting = 180, kRefused = 190, kAfter = 198, kEnd = 214;
  fs::remove_all(Data());
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::SoundBank sounds;
  sounds.Add(RefusalSample());
  kvl::kit::MapSound sound;
  sound.samples = {{1, 65535, 500, 1}};
  kvl::kit::MapRecord record;
  record.events.push_back({175, 10, 0x200, 0, {sound}});
  kvl::kit::SfxMap map;
  map.records.push_back(record);
  kit.Put("data:global:sound:cat_uiBANK.map", kvl::kit::BankMapBytes({{"sound\\ui"}}));
  kit.Put("data:global:sound:cat_uiSFX.map", map.Bytes());
  kit.Put("data:global:sound:uiHD.sdt", sounds.Bytes());
  kit.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
  kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);

  std::vector<std::string> input = {"--click", "415,37@20", "--key", "return@30", "--move", "320,240@40",
                                    "--move", "300,220@80", "--move", "320,240@82", "--key", "home@84",
                                    "--move", "320,300@108", "--hold", "Keypad 8@112-118", "--hold",
                                    "Keypad 6@119-133"};
  input.insert(input.end(), {"--hold", "shift@140-144", "--key", "g@" + std::to_string(kTool), "--move",
                             "290,200@148", "--move", "300,200@156", "--move", "200,100@170", "--click",
                             "200,100@" + std::to_string(kFirstCorner), "--move", "120,160@" + std::to_string(kResting),
                             "--click", "120,160@" + std::to_string(kRefused), "--move", "320,300@194", "--click",
                             "300,200@" + std::to_string(kAfter), "--capture-wait",
                             std::to_string(kRefused) + "-" + std::to_string(kRefused + 8)});
  const fs::path capture = dir_ / "capture";
  const kvl::test::ChildResult r = Play(kEnd, input, capture.string());
  ASSERT_EQ(r.exitCode, 0) << r.err << log_;
  EXPECT_NE(log_.find("land purchase: first corner at (65,31)"), std::string::npos) << log_;
  const size_t refused = log_.find("land purchase: (65,31) to (");
  ASSERT_NE(refused, std::string::npos) << log_;
  const std::string verdict = log_.substr(refused, log_.find('\n', refused) - refused);
  EXPECT_NE(verdict.find(") refused"), std::string::npos) << verdict;
  EXPECT_EQ(log_.find("land purchase: first corner at", refused), std::string::npos) << log_;
  EXPECT_EQ(log_.find("up to the game's clock within"), std::string::npos) << log_;  // no wait ran out
  const std::string chunks = kvl::test::ReadFile(fs::path(capture.string() + ".log"));
  // Heard between the release and the next click.
  const int heard = ChunksOf(capture, RefusalSample().data, kRefused, kAfter);
  std::printf("%s; %d chunks of the refusal came out of the device after the release\n", verdict.c_str(), heard);
  EXPECT_GE(heard, 1) << chunks;
}

// Stretches cut out of the karts' finished track from their panel, as a player cuts them: the karts
// built as above and the park left shut; a click on their model brings up their panel, its track
// button takes up the track-edit tool, a click on a piece of the far side picks it and a second
// click cuts the stretch from it to the piece clicked, both included: (38,32) to (44,32), or the
// piece (40,32) alone, which cuts its links to both neighbours first. Those pieces leave the track
// layer, the far side where they lay is grass again, and each piece is refunded alike, against a
// run that keeps the whole track.
TEST_F(KartRoad, AStretchIsCutOutOfTheTrackFromThePanel) {
  constexpr int kCut = 220, kEnd = kCut + 20;
  std::vector<std::string> karts = BuildTheKartsUnopened();
  auto layer = [&](int* kart, int* blocks) {
    const size_t at = log_.find("track layer: ");
    int water = 0;
    return at != std::string::npos &&
           std::sscanf(log_.c_str() + at, "track layer: %d kart track pieces, %d water track pieces, %d start blocks",
                       kart, &water, blocks) == 3;
  };
  ASSERT_EQ(Play(kEnd, karts).exitCode, 0);
  int attractions = 0, kept = 0, keptPieces = 0, keptBlocks = 0;
  ASSERT_TRUE(ParkLeft(log_, &attractions, &kept)) << log_;
  ASSERT_TRUE(layer(&keptPieces, &keptBlocks)) << log_;

  const struct {
    const char* what;
    const char *first, *second;
    int pieces;
    int x0, x1;  // the far side's pixels where the cut pieces lay
  } cuts[] = {
      {"from (38,32) to (44,32)", "255,70", "455,70", 4, 270, 430},
      {"the piece (40,32) alone", "320,70", "320,70", 1, 310, 360},
  };
  int refund = 0;
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.what);
    // The data folder written afresh each time: a run must not come up on the one before's save.
    fs::remove_all(Data());
    ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
    fs::remove_all(dir_ / "frames");
    std::vector<std::string> input = karts;
    input.insert(input.end(), {"--move", "440,190@200", "--click", "440,190@202", "--move", "219,274@206", "--click",
                               "219,274@208", "--move", std::string(cut.first) + "@212", "--click",
                               std::string(cut.first) + "@214", "--move", std::string(cut.second) + "@218", "--click",
                               std::string(cut.second) + "@" + std::to_string(kCut), "--dump-every", "2",
                               "--dump-limit", "200"});
    const kvl::test::ChildResult r = Play(kEnd, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int cash = 0, pieces = 0, blocks = 0;
    ASSERT_TRUE(ParkLeft(log_, &attractions, &cash)) << log_;
    ASSERT_TRUE(layer(&pieces, &blocks)) << log_;
    EXPECT_EQ(pieces, keptPieces - cut.pieces) << log_;
    EXPECT_EQ(blocks, keptBlocks) << log_;
    EXPECT_GT(cash, kept) << log_;
    EXPECT_EQ((cash - kept) % cut.pieces, 0) << log_;
    if (refund) {
      EXPECT_EQ((cash - kept) / cut.pieces, refund) << log_;
    }
    refund = (cash - kept) / cut.pieces;

    // The far side of row 32 where the cut pieces lay, before the click that cuts them and after.
    fs::path before, after;
    for (const auto& [pass, frame] : Dumps(log_, dir_ / "frames")) {
      if (pass > kTrackEnded && pass < kCut) before = frame;
      if (pass > kCut + 2 && after.empty()) after = frame;
    }
    ASSERT_FALSE(before.empty()) << log_;
    ASSERT_FALSE(after.empty()) << log_;
    const int area = (cut.x1 - cut.x0) * 30;
    EXPECT_GT(OfColour(kvl::test::LoadFrameShot(before), cut.x0, 50, cut.x1, 80, kvl::kit::KartTrackColour()),
              area * 7 / 10)
        << before;
    EXPECT_EQ(OfColour(kvl::test::LoadFrameShot(after), cut.x0, 50, cut.x1, 80, kvl::kit::KartTrackColour()), 0)
        << after;
  }
}

// The track-edit tool shows what it would cut before it cuts it. The karts built as above and the
// park left shut, their panel's track button takes up the tool; while the pointer rests on the far
// side's piece (38,32) that block shows the tool's pick mark (the kit's "m_break.tga", of a colour
// of its own), and once it is picked, while the pointer rests on (44,32), the stretch between them
// shows the cut mark ("m_erase.tga") along row 32. Neither shows over the far side before the
// panel is brought up, and the cut mark not before the first pick.
TEST_F(KartRoad, TheTrackEditToolPreviewsThePickedBlockAndTheStretchToCut) {
  constexpr int kPanel = 202, kTool = 208, kFirst = 222, kSecond = 236, kEnd = kSecond + 6;
  std::vector<std::string> input = BuildTheKartsUnopened();
  input.insert(input.end(), {"--move", "440,190@200", "--click", "440,190@" + std::to_string(kPanel), "--move",
                             "219,274@206", "--click", "219,274@" + std::to_string(kTool), "--move", "255,70@212",
                             "--click", "255,70@" + std::to_string(kFirst), "--move", "455,70@226", "--click",
                             "455,70@" + std::to_string(kSecond), "--dump-every", "2", "--dump-limit", "200"});
  const kvl::test::ChildResult r = Play(kEnd, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto dumps = Dumps(log_, dir_ / "frames");
  // The most pixels of a mark's colour over the far side, in the frames of passes [from, to).
  auto most = [&](const char* mark, int from, int to, int x0, int x1) {
    const kvl::kit::Rgba colour = kvl::kit::DynamicTextureColour(mark);
    int n = 0, frames = 0;
    for (const auto& [pass, frame] : dumps)
      if (pass >= from && pass < to) {
        n = std::max(n, OfColour(kvl::test::LoadFrameShot(frame), x0, 45, x1, 85, colour));
        ++frames;
      }
    EXPECT_GT(frames, 0) << from << "-" << to << "\n" << log_;
    return n;
  };
  EXPECT_EQ(most("m_break.tga", kTrackEnded + 2, kPanel, 200, 520), 0);
  EXPECT_EQ(most("m_erase.tga", kTrackEnded + 2, kPanel, 200, 520), 0);
  EXPECT_GT(most("m_break.tga", kTool + 6, kFirst, 230, 290), 500);
  EXPECT_EQ(most("m_erase.tga", kTool + 6, kFirst, 200, 520), 0);
  EXPECT_GT(most("m_erase.tga", kFirst + 6, kSecond, 250, 470), 2000);
}

}  // namespace


namespace {

// The karts' pit stop, an upgrade of theirs, put onto their station as a player puts it there. On a
// park whose ride list holds it (written afresh with it; sorted by name it is the third row, after
// the karts and the coaster), the karts are built as above; the ride list (B) and its row take the
// pit stop up, and a click on the karts' station (the pointer on (43,28), their model's corner)
// puts it onto the start block there, turned as the block runs, over the block's cells (42,28) and
// (42,29) that the karts' own footprint leaves open. It stands as the
// karts' upgrade, their track is judged afresh and is still whole, and the tool ends: a second
// click, on the track piece (40,28) west of the station, where the pit stop would fit, puts no
// second one there. Then the park is opened at top speed, and visitors race round the track under
// the pit stop's roof as before.
TEST_F(KartRoad, AnUpgradeIsPutOntoTheKartsStationAndTheyStillRace) {
  constexpr int kPut = 216, kAgain = 226, kOpen = 238, kEnd = kOpen + 720;
  fs::remove_all(Data());
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkKartsPit(kit);
  kit.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
  kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
  std::vector<std::string> input;
  const std::vector<std::string> script = BuildTheKarts();
  for (size_t i = 0; i + 1 < script.size(); i += 2) {
    const std::string& value = script[i + 1];
    if (std::atoi(value.c_str() + value.rfind('@') + 1) > kTrackEnded) continue;  // opened later
    input.insert(input.end(), {script[i], value});
  }
  const auto at = [](const char* what, int pass) { return std::string(what) + "@" + std::to_string(pass); };
  input.insert(input.end(), {"--key", at("b", 200), "--move", at("340,167", 204), "--click", at("340,167", 208),
                             "--move", at("440,190", 212), "--click", at("440,190", kPut), "--move",
                             at("320,300", 220), "--move", at("320,190", kAgain - 4), "--click", at("320,190", kAgain),
                             "--move", at("320,300", kAgain + 4), "--hold",
                             "ctrl@" + std::to_string(kOpen - 2) + "-" + std::to_string(kOpen + 4), "--key",
                             at("o", kOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", at("Keypad +", kOpen + 6 + 2 * step)});
  const kvl::test::ChildResult r = Play(kEnd, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // One pit stop, on the karts' station block.
  const std::string upgrade = "upgrade " + std::to_string(kvl::kit::kParkKartsPit) + " stands on attraction ";
  const size_t on = log_.find(upgrade);
  ASSERT_NE(on, std::string::npos) << log_;
  EXPECT_EQ(log_.find(upgrade, on + 1), std::string::npos) << log_;
  unsigned parent = 0;
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(log_.c_str() + on + upgrade.size(), "%u at (%d,%d)", &parent, &x, &y), 3) << log_;
  EXPECT_EQ(parent, static_cast<unsigned>(kvl::kit::kParkKarts));
  EXPECT_EQ(x, 42);
  EXPECT_EQ(y, 29);
  // The karts' track, judged afresh under it, is whole, with both its start blocks, and is raced on.
  EXPECT_NE(log_.find("attraction " + std::to_string(kvl::kit::kParkKarts) + "'s track ride: complete"),
            std::string::npos)
      << log_;
  int pieces = 0, water = 0, blocks = 0;
  const size_t layer = log_.find("track layer: ");
  ASSERT_NE(layer, std::string::npos) << log_;
  ASSERT_EQ(std::sscanf(log_.c_str() + layer, "track layer: %d kart track pieces, %d water track pieces, %d start blocks",
                        &pieces, &water, &blocks),
            3);
  EXPECT_GT(pieces, 0);
  EXPECT_EQ(blocks, 2);
  unsigned customers = 0, takings = 0;
  ASSERT_TRUE(KartsLine(log_, &customers, &takings)) << log_;
  std::printf("the karts under the pit stop: %u customers\n", customers);
  EXPECT_GT(customers, 0u) << log_;
}

// A path laid under a kart or water track raises the piece over it as a bridge: the kit's bridge
// piece stands its deck over the path with a lamp that its running animation lifts and lets down
// again. The karts are built as above and their track laid closed, or (a second click on its second
// corner) left open, and the boats' track is laid closed along the same lines; the path tool, still
// taken up, then lays a path from the avenue's west end west and north across the track's first
// line (its block at (38,28)), and Escape lets go of the line's end. Before the path no lamp shows;
// after it the lamp stands over the path, and on a closed circuit it rises and falls over one turn
// of its animation (ten passes).
TEST_F(KartRoad, APathLaidUnderTheTrackRaisesABridgeThatRuns) {
  constexpr int kLaid = 198, kSettled = kLaid + 10, kEnd = kSettled + 12;
  constexpr int kX0 = 230, kY0 = 60, kX1 = 300, kY1 = 220;
  const auto at = [](const char* what, int pass) { return std::string(what) + "@" + std::to_string(pass); };
  const std::vector<std::string> closed = {
      "--move", "560,190@162", "--click", "560,190@164", "--move", "160,190@168", "--click", "160,190@170", "--move",
      "180,70@173", "--click", "180,70@175", "--move", "520,70@178", "--click", "520,70@180", "--move", "560,190@183",
      "--click", "560,190@185"};
  const std::vector<std::string> open = {"--move",  "560,190@162", "--click", "560,190@164", "--move",
                                         "160,190@168", "--click", "160,190@170", "--move",  "180,70@173",
                                         "--click", "180,70@175", "--click", "180,70@180"};
  const struct {
    const char* track;
    bool boats;
    const std::vector<std::string>& laid;
  } cases[] = {{"karts closed", false, closed}, {"karts open", false, open}, {"boats closed", true, closed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    std::vector<std::string> input = FreshRideBeforeItsTrack(c.boats);
    input.insert(input.end(), c.laid.begin(), c.laid.end());
    input.insert(input.end(), {"--move", "320,300@186", "--move", at("365,342", 188), "--click", at("365,342", 190),
                               "--move", at("290,342", 192), "--click", at("290,342", 194), "--move",
                               at("290,110", 196), "--click", at("290,110", kLaid), "--move", at("320,420", 200),
                               "--key", at("esc", 202), "--dump-every", "1", "--dump-limit", "300"});
    ASSERT_EQ(Play(kEnd, input).exitCode, 0) << log_;
    const bool complete = &c.laid == &closed;
    EXPECT_NE(log_.find(std::string("'s track ride: ") + (complete ? "complete" : "open")), std::string::npos) << log_;
    // The lamp's pixels over the path's crossing, and the top row they reach, by pass.
    int before = 0, fewest = (kX1 - kX0) * (kY1 - kY0), highest = kY1, lowest = kY0;
    std::string tops;
    for (const auto& [pass, frame] : Dumps(log_, dir_ / "frames")) {
      const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
      const kvl::kit::Rgba lamp = kvl::kit::BridgeLampColour();
      int n = 0, top = kY1;
      for (int y = kY0; y < kY1; ++y)
        for (int x = kX0; x < kX1; ++x)
          if (kvl::test::OfHue(shot.At(x, y), lamp.r, lamp.g, lamp.b)) ++n, top = std::min(top, y);
      if (pass < kLaid) before = std::max(before, n);
      if (pass >= kSettled) {
        fewest = std::min(fewest, n);
        highest = std::min(highest, top);
        lowest = std::max(lowest, top);
        tops += " " + std::to_string(pass) + ":" + std::to_string(top);
      }
    }
    std::printf("%s: the lamp's pixels before the path at most %d, after it at least %d; its top by pass:%s\n", c.track,
                before, fewest, tops.c_str());
    EXPECT_EQ(before, 0);
    EXPECT_GT(fewest, 50);
    if (complete) {
      EXPECT_GE(lowest - highest, 12);
    }
  }
}

}  // namespace

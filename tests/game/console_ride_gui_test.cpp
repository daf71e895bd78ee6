// A park holding a ride converted from the console edition, played by kvl_launcher_kit under Xvfb
// with the mod "ps1-rides" on: the kit's park whose flat ride comes from the console rides'
// content folder. The player lays the park out through the interface (paths, the ride with its
// queue and exit path) and saves it; the rides are then converted anew, and the new conversion
// puts the ride's entrance on another cell of its front row. Loading the park through the load
// panel moves the doors where the type now puts them and names the ride on the standard error
// stream; the save the repaired park is left in loads with nothing to repair and shows the new
// queue. With the mod off the ride is not in the game: the park is held as saved, nothing repaired.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/console_ride_park.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/models.h"
#include "tests/kit/pictures.h"
#include "tests/kit/playable_park.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Places on the 640 x 480 game: the login panel's first row, the main menu's load and save items,
// the save panel's OK, the load panel's first row.
const std::string kFirstPlayer = "415,37", kMenuLoad = "320,11", kMenuSave = "320,32", kSaveOk = "531,241",
                  kFirstRow = "150,77";

// The player logs in (pass 20) and picks the jungle island (Return).
std::vector<std::string> IntoThePark() {
  return {"--click", kFirstPlayer + "@20", "--key", "return@30", "--move", "320,240@40"};
}

// The park laid out as a player's first hour lays it: Home brings the view to the gates, from
// where the cells lie on a fixed grid (the gate path's column 47 up the middle of the picture, rows
// 18, 20, 22 and 24 at heights 205, 140, 90 and 50). A path from the gates up to the avenue along
// row 24; the flat ride, third in the ride list (B), placed at (41,20) with its entrance and exit on
// its row 22 facing the avenue, its queue laid from its entrance to the avenue; the exit path from
// (42,23) to the avenue. The mod hands a console ride to the pointer turned half round; two presses
// of ',' turn it back. Escape puts the tool down, then the menu's save item, a typed name and OK
// save the park.
constexpr int kExitPathBegun = 132, kSaved = 170;
std::vector<std::string> BuildAndSave() {
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(),
               {"--move", "300,220@80", "--move", "320,240@82", "--key", "home@84",
                // The gate path and the avenue.
                "--move", "320,205@92", "--click", "320,205@94", "--move", "320,50@96", "--click", "320,50@98",
                "--move", "110,50@100", "--click", "110,50@102", "--move", "530,50@104", "--click", "530,50@106",
                // The ride and its queue.
                "--key", "b@110", "--move", "340,166@112", "--click", "340,166@114", "--key", ",@115", "--key",
                ",@116", "--move", "80,140@117", "--click", "80,140@120", "--move", "80,50@123", "--click",
                "80,50@126",
                // The exit path.
                "--move", "145,70@129", "--click", "145,70@" + std::to_string(kExitPathBegun), "--move",
                "145,50@135", "--click", "145,50@138",
                "--move", "320,300@140", "--key", "esc@142",
                // The save.
                "--key", "esc@146", "--click", kMenuSave + "@149", "--type", "1357@151", "--click",
                kSaveOk + "@161"});
  return input;
}

using kvl::test::FrameBefore;

// The lines of the door repair in a run's standard error stream.
std::vector<std::string> RepairLines(const std::string& err) {
  std::vector<std::string> lines;
  for (size_t at = err.find("port: ps1-rides: "); at != std::string::npos; at = err.find("port: ps1-rides: ", at + 1))
    lines.push_back(err.substr(at, err.find('\n', at) + 1 - at));
  return lines;
}

// Cells of the picture with the view at the gates: the ride's old queue cell in front of its left
// door (40,23) and the cell in front of its middle (41,23).
struct Box {
  int x0, y0, x1, y1;
};
constexpr Box kOldQueueCell{55, 78, 90, 95}, kMiddleFrontCell{95, 78, 125, 95};

int Count(const kvl::test::FrameShot& f, const Box& b, bool (*test)(const uint8_t*)) {
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += test(f.At(x, y));
  return n;
}
// The kit's queue ground is drawn black, its path ground in the kit's path colour.
bool Queue(const uint8_t* p) { return p[0] + p[1] + p[2] < 30; }
bool Path(const uint8_t* p) {
  const kvl::kit::Rgba c = kvl::kit::KitPathColour();
  return kvl::test::OfHue(p, c.r, c.g, c.b);
}

class ConsoleRideRun : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::ConsoleRidePark park = kvl::kit::PlayableParkWithConsoleRide();
    park.game.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
    park.content.WriteGameFolder(kvl::kit::ConsoleRidesFolder(Data()));
    fs::create_directories(dir_ / "home");
  }
  fs::path Data() const { return dir_ / "data"; }
  fs::path Saves() const { return Data() / "saves" / "eur" / "save" / "users" / "1Kit" / "jungle"; }
  // The launcher's setting of the mod, in place of any earlier one.
  void SwitchMod(bool on) {
    std::string kept, line;
    std::ifstream in(Data() / "launcher.ini");
    while (std::getline(in, line))
      if (line.rfind("mod.ps1-rides=", 0) != 0) kept += line + "\n";
    in.close();
    std::ofstream(Data() / "launcher.ini", std::ios::trunc) << kept << "mod.ps1-rides=" << (on ? 1 : 0) << "\n";
  }
  // One run of the program on the data folder; the log is kept in log_ and its file removed.
  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input, const std::string& frames = "") {
    std::vector<std::string> args = {"--data",     Data().string(),        "--play",       "eur",
                                     "--frames",   std::to_string(passes), "--renderer",   "opengl",
                                     "--resolution", "640x480",            "--windowed"};
    if (!frames.empty()) args.insert(args.end(), {"--dump-frames", (dir_ / frames).string()});
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         kvl::test::KitPlayEnvironment(dir_.path()),
                                                         180);
    log_ = kvl::test::TakeLauncherLog(Data());
    return r;
  }
  // Entering the island loads the park the player left there; then the menu's load item and the
  // load panel's first row load that save.
  kvl::test::ChildResult LoadFirstRow(const std::string& frames = "") {
    std::vector<std::string> input = IntoThePark();
    input.insert(input.end(), {"--key", "esc@80", "--click", kMenuLoad + "@83", "--click", kFirstRow + "@88", "--move",
                               "320,300@92"});
    return Play(100, input, frames);
  }

  kvl::test::TempDir dir_;
  std::string log_;
};

// The first conversion puts the ride's doors at the ends of its front row, as the kit's flat ride
// has them; the park is laid out on it and saved. The new conversion puts the entrance in the
// middle of that row. Loaded, the ride (unturned) gets its entrance there: the four cells of the
// old queue become path, the one cell between the new entrance and the avenue is laid as its queue,
// and the exit keeps its path. The park left after that load is saved on leaving, and loading that
// save finds the doors where the type puts them.
TEST_F(ConsoleRideRun, TheRidesDoorsAreRepairedOnLoadAndSavedRepaired) {
  SwitchMod(true);
  const kvl::test::ChildResult built = Play(kSaved, BuildAndSave(), "built");
  ASSERT_EQ(built.exitCode, 0) << built.err;
  const std::string builtLog = log_;
  ASSERT_TRUE(fs::exists(Saves() / "1357.KVLS")) << builtLog;
  EXPECT_NE(builtLog.find("mods: ps1_save_repair on for 1 rides\n"), std::string::npos) << builtLog;
  EXPECT_EQ(RepairLines(built.err), std::vector<std::string>{}) << built.err;
  const std::string unrepaired = kvl::test::ReadFile(Saves() / "1357.KVLS");

  kvl::kit::PlayableParkWithConsoleRide("*8S").content.WriteGameFolder(kvl::kit::ConsoleRidesFolder(Data()));
  const kvl::test::ChildResult loaded = LoadFirstRow();
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  // Once for the park left on the island, once for the save the panel loads.
  const std::string line =
      "port: ps1-rides: data/levels/jungle/rides/twister at rotation 0: doors moved, 4 queue cells now paths, 1 cells "
      "laid, queue joined, exit joined\n";
  EXPECT_EQ(RepairLines(loaded.err), std::vector<std::string>(2, line)) << loaded.err;
  const size_t click = loaded.err.find("scripted click: pointer to (150, 77)");
  ASSERT_NE(click, std::string::npos) << loaded.err;
  EXPECT_NE(loaded.err.find(line, click), std::string::npos) << loaded.err;
  EXPECT_NE(log_.find("debug: park left on 2000-01-02 with 3 attractions, 0 visitors and 97780 in the bank"),
            std::string::npos)
      << log_;

  // The save the park was left in, the panel's first row once the old save is gone: nothing to do.
  fs::remove(Saves() / "1357.KVLS");
  const kvl::test::ChildResult again = LoadFirstRow("again");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(RepairLines(again.err), std::vector<std::string>{}) << again.err;
  EXPECT_NE(log_.find("with 3 attractions, 0 visitors and 97780 in the bank"), std::string::npos) << log_;
  // The ground as built and as loaded from the repaired save: the old queue cell in front of the
  // left door is path now, the cell in front of the middle the new queue.
  // (Before the exit path is begun: the path tool's marks then lie over the ride's front.)
  const fs::path before = FrameBefore(builtLog, dir_ / "built", kExitPathBegun);
  ASSERT_FALSE(before.empty()) << builtLog;
  const kvl::test::FrameShot asBuilt = kvl::test::LoadFrameShot(before);
  const kvl::test::FrameShot repaired = kvl::test::LoadFrameShot(kvl::test::DumpedFrames(dir_ / "again").back());
  ASSERT_EQ(asBuilt.w, 640) << before;
  ASSERT_EQ(repaired.w, 640);
  const int area = (kOldQueueCell.x1 - kOldQueueCell.x0) * (kOldQueueCell.y1 - kOldQueueCell.y0);
  EXPECT_GT(Count(asBuilt, kOldQueueCell, Queue), area / 2) << before;
  EXPECT_EQ(Count(asBuilt, kMiddleFrontCell, Queue), 0) << before;
  EXPECT_GT(Count(repaired, kOldQueueCell, Path), area / 2);
  EXPECT_EQ(Count(repaired, kOldQueueCell, Queue), 0);
  EXPECT_GT(Count(repaired, kMiddleFrontCell, Queue), area / 2);

  // The unrepaired save with the mod off: its ride is not in the game, so the park is held as it
  // was saved, the message naming the ride as its settings do, and nothing of the repair runs.
  std::ofstream(Saves() / "1357.KVLS", std::ios::binary) << unrepaired;
  SwitchMod(false);
  const kvl::test::ChildResult off = LoadFirstRow();
  ASSERT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(log_.find("ps1_save_repair"), std::string::npos) << log_;
  EXPECT_NE(off.err.find("port: park held: This park needs rides this game hasn't got: Twister (PlayStation rides)."),
            std::string::npos)
      << off.err;
  EXPECT_NE(log_.find("interface: message box up: This park needs rides this game hasn't got: Twister"),
            std::string::npos)
      << log_;
  EXPECT_EQ(RepairLines(off.err), std::vector<std::string>{}) << off.err;
  EXPECT_EQ(kvl::test::ReadFile(Saves() / "1357.KVLS"), unrepaired);
}

// A blended ride base, as the console rides' ground mod makes it on the procedural ground: the
// converted ride's model marked as exported with a procedural base of console ground, with a height
// map whose nine cells all blend, their texture a fully transparent red laid on a thin slab over the
// roof. With the launcher's "Ground detail" High and the mod on, placing the ride gives each cell a
// ground texture of its own, the landscape's ground under the slab's picture: the roof shows the
// landscape's blue where the slab's own picture would show nothing but the roof's paint.
TEST_F(ConsoleRideRun, APlacedRidesBlendedBaseShowsTheGround) {
  SwitchMod(true);
  std::ofstream(Data() / "launcher.ini", std::ios::app) << "sam_procedural_texturing=2\n";
  fs::path model;
  for (const auto& entry : fs::recursive_directory_iterator(kvl::kit::ConsoleRidesFolder(Data())))
    if (entry.path().filename() == "Twister.md2") model = entry.path();
  ASSERT_FALSE(model.empty());
  kvl::kit::Mesh mesh("Twister");
  const uint16_t paint = mesh.Texture({"paint.tga"}), top = mesh.Texture({"top.tga"}), base = mesh.Texture({"base.tga"});
  mesh.Node("Twister").Node("body", "Twister").Box("body", {0, 0, 0}, {30, 3, 30}, 30, paint);
  mesh.Node("top", "Twister", {6, 3, 15}).Box("top", {-4, 0, -4}, {4, 2, 4}, 8, top);
  mesh.Node("slab", "Twister").Box("slab", {0, 3, 0}, {30, 3.2f, 30}, 30, base);
  kvl::kit::Terrain cells;
  cells.quadSize = 10;
  cells.across = cells.down = 3;
  cells.quadFlags.assign(9, 0x80);
  cells.quadTextures.assign(9, base);
  mesh.Land(cells, false).HeaderFlags(0x8 | 0x40000000);
  const std::vector<uint8_t> bytes = mesh.Bytes();
  std::ofstream(model, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::vector<uint8_t> clear = kvl::kit::Tga(8, 8, 32, true, std::vector<kvl::kit::Rgba>(64, {232, 24, 24, 0}));
  fs::create_directories(model.parent_path() / "textures");
  std::ofstream(model.parent_path() / "textures" / "base.tga", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(clear.data()), static_cast<std::streamsize>(clear.size()));

  std::vector<std::string> input = BuildAndSave();
  input.resize(input.size() - 8);  // up to the tool put down; no save
  const kvl::test::ChildResult r = Play(kExitPathBegun + 12, input, "base");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("debug: ride Twister: blended base made over 9 cells"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("Ride Twister has an invalid base"), std::string::npos) << log_;
  // The roof west of the top, as the view from the gates shows the placed ride at (41,20): the
  // landscape's flat blue (no red, well more blue than green) in nearly all of it.
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "base");
  ASSERT_FALSE(frames.empty());
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
  ASSERT_EQ(shot.w, 640) << frames.back();
  int roof = 0, ground = 0;
  for (int y = 105; y < 175; ++y)
    for (int x = 30; x < 70; ++x) {
      const uint8_t* p = shot.At(x, y);
      ++roof;
      ground += p[0] < 10 && p[2] > 60 && p[2] > p[1] * 3 / 2;
    }
  RecordProperty("blended_roof_pixels", ground);
  EXPECT_GT(ground * 10, roof * 9) << frames.back() << ": " << ground << " of " << roof;
}

}  // namespace

// The ride list where a player buys from it, played by kvl_launcher_kit under Xvfb on the kit's
// park: the pointer resting on a row turns that ride's model in the view box, a ride type whose
// folder brings no text file of its own is listed under the name its settings file gives, or its
// folder's when they give none, and a coaster whose own file makes no whole type is not offered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/game/first_hour_script.h"
#include "tests/game/kit_frame_text.h"
#include "tests/kit/park_items.h"
#include "tests/kit/playable_park.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kvl::test::first_hour;

class RideList : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::PlayablePark().WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
    fs::create_directories(dir_ / "home");
  }
  fs::path Data() const { return dir_ / "data"; }
  fs::path Rides() const { return Data() / "assets" / "eur" / "Korvo Data" / "data" / "levels" / "jungle" / "Rides"; }
  fs::path Twister() const { return Rides() / "Twister"; }
  // One run on the kit's park, its frames dumped every other pass into dir_ / frames.
  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input, const std::string& frames) {
    std::vector<std::string> args = {"--data",       Data().string(), "--play",     "eur",      "--frames",
                                     std::to_string(passes), "--renderer", "opengl", "--resolution", "640x480",
                                     "--windowed",   "--dump-frames", (dir_ / frames).string(), "--dump-every", "2"};
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         kvl::test::KitPlayEnvironment(dir_.path()),
                                                         180);
    log_ = kvl::test::ReadFile(Data() / "logs" / "launcher.log");
    return r;
  }
  // A run that brings the ride list up (B) once the park is, the pointer away from its rows: its
  // last dumped frame, or an empty path when the run failed or dumped none (the log says why).
  fs::path ListUp(const std::string& frames) {
    std::vector<std::string> input = IntoThePark();
    input.insert(input.end(), {"--move", "300,220@80", "--key", "b@90", "--move", "600,420@96"});
    const kvl::test::ChildResult r = Play(120, input, frames);
    if (r.exitCode != 0) log_ += r.err;
    const std::vector<fs::path> dumped = kvl::test::DumpedFrames(dir_ / frames);
    return r.exitCode != 0 || dumped.empty() ? fs::path() : dumped.back();
  }
  kvl::test::TempDir dir_;
  std::string log_;
};

// The view box's client area on the 640 x 480 game (interface units 437, 202 to 797, 565); the
// footprint picture in its lower left corner is drawn once and stays.
constexpr int kBoxLeft = 137, kBoxTop = 64, kBoxRight = 249, kBoxBottom = 176;
// The list's rows on the 640 x 480 game.
constexpr int kListLeft = 315, kListTop = 130, kListRight = 540, kListBottom = 280;

std::string BoxBytes(const kvl::test::FrameShot& f) {
  std::string bytes;
  for (int y = kBoxTop; y < kBoxBottom; ++y)
    for (int x = kBoxLeft; x < kBoxRight; ++x) bytes.append(reinterpret_cast<const char*>(f.At(x, y)), 3);
  return bytes;
}

TEST_F(RideList, ThePointerOnARowTurnsThatRidesModelInTheViewBox) {
  // B brings the list up once the park is; the pointer rests on the Twister's row (the third).
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "300,220@80", "--key", "b@90", "--move", "340,166@96"});
  const kvl::test::ChildResult r = Play(180, input, "turning");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "turning");
  ASSERT_GT(frames.size(), 60u) << log_;
  // The last 30 frames (60 passes, well after the preview was made): the box keeps changing, frame
  // after frame, as the model turns.
  std::set<std::string> seen;
  int changes = 0;
  std::string last;
  for (size_t i = frames.size() - 30; i < frames.size(); ++i) {
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames[i]);
    ASSERT_EQ(shot.w, 640) << frames[i];
    const std::string box = BoxBytes(shot);
    changes += !last.empty() && box != last;
    last = box;
    seen.insert(box);
  }
  EXPECT_GE(changes, 25) << "the preview stands still";
  EXPECT_GE(seen.size(), 20u);
}

// A ride whose folder brings no text file of its own is still listed by a name: the one its settings
// give, as the game's own rides do, or, when its settings give none either, its folder's, which the
// log names once. Either way the Twister's row reads "Twister", its price beside it.
TEST_F(RideList, ARideWithoutItsOwnTextsIsListedUnderItsSettingsOrFolderName) {
  const struct {
    const char* what;
    bool settingsName;  // the settings file keeps its "Info.Name" line
  } cases[] = {{"named by its settings", true}, {"named by its folder", false}};
  const std::string folderLine = "debug: ride type " + std::to_string(kvl::kit::kParkFlatRide) +
                                 " has no name of its own: it is called Twister after its folder\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Data());
    kvl::kit::PlayablePark().WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
    ASSERT_TRUE(fs::remove(Twister() / "English.txt"));
    if (!c.settingsName) {
      std::string sam = kvl::test::ReadFile(Twister() / "Twister.sam");
      if (const size_t line = sam.find("Info.Name"); line != std::string::npos)
        sam.erase(line, sam.find('\n', line) + 1 - line);
      ASSERT_EQ(sam.find("Info.Name"), std::string::npos) << sam;
      std::ofstream(Twister() / "Twister.sam", std::ios::binary | std::ios::trunc) << sam;
    }
    fs::remove_all(dir_ / "names");
    const fs::path last = ListUp("names");
    ASSERT_FALSE(last.empty()) << log_;
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(last);
    ASSERT_EQ(shot.w, 640);
    // The list shows the ride by name, its price beside it.
    EXPECT_EQ(kvl::test::TextAt(shot, u"Twister", kListLeft, kListTop, kListRight, kListBottom).size(), 1u) << last;
    EXPECT_FALSE(kvl::test::TextAt(shot, u"2000", kListLeft, kListTop, kListRight + 60, kListBottom).empty()) << last;
    const size_t named = log_.find(folderLine);
    if (c.settingsName) {
      EXPECT_EQ(named, std::string::npos) << log_;
    } else {
      ASSERT_NE(named, std::string::npos) << log_;
      EXPECT_EQ(log_.find(folderLine, named + 1), std::string::npos) << log_;
    }
  }
}

TEST_F(RideList, ACoasterWhoseTypeFailedIsNotOffered) {
  // The Looper's coaster file loses its track textures: the file still reads, but no track can be
  // made of it. The flat ride beside it in the list stays.
  const fs::path sam = Rides() / "Looper" / "coaster.sam";
  const std::string text = kvl::test::ReadFile(sam);
  std::string kept;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    if (line.find("asTextureData") == std::string::npos) kept += line;
    at = end;
  }
  ASSERT_NE(kept, text);
  std::ofstream(sam, std::ios::binary | std::ios::trunc) << kept;
  const fs::path last = ListUp("damaged");
  ASSERT_FALSE(last.empty()) << log_;
  EXPECT_NE(log_.find("Failed to setup track for coaster"), std::string::npos) << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(last);
  ASSERT_EQ(shot.w, 640);
  EXPECT_EQ(kvl::test::TextAt(shot, u"Twister", kListLeft, kListTop, kListRight, kListBottom).size(), 1u) << last;
  EXPECT_TRUE(kvl::test::TextAt(shot, u"Looper", kListLeft, kListTop, kListRight, kListBottom).empty()) << last;
}

}  // namespace

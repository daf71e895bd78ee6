// The park screen's frame read on the kit's level played by kvl_launcher_kit under Xvfb, at 640 x 480
// and at the wide 1280 x 720, with every picture of the frame in the kit (AddParkFrameMeshes): what
// a player sees of the small windows and what his clicks on them do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/playable_park.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A game size, and where on it the login panel's first row is (the lobby's screens are laid out
// on their own).
struct Size {
  const char* resolution;
  int w, h;
  const char* login;
  // Interface units (2048 x 1536 on a 4:3 screen; a wide screen is wider in units, not taller)
  // to pixels: the park screen's frame stands at the left, so no centring offset applies to it.
  int X(int units) const { return units * h / 1536; }
  int Y(int units) const { return units * h / 1536; }
  std::string At(int x, int y) const { return std::to_string(X(x)) + "," + std::to_string(Y(y)); }
};
const Size kSizes[] = {{"640x480", 640, 480, "415,37"}, {"1280x720", 1280, 720, "938,55"}};

class ParkFrame : public testing::Test {
 protected:
  void SetUp() override {
    kit_ = kvl::kit::PlayablePark();
    kvl::kit::AddParkFrameMeshes(kit_);
  }
  fs::path Data() const { return dir_ / "data"; }
  fs::path Frames() const { return dir_ / "frames"; }

  // One run into the park (the login panel's row at pass 24, the island's Return at 26; the park is
  // up near pass 96) with `input` after it, on a data folder written afresh (a run leaves its
  // park's autosave and master save behind); the log is kept in log_.
  int Play(const Size& size, int passes, const std::vector<std::string>& input) {
    fs::remove_all(Frames());
    fs::remove_all(Data());
    fs::remove_all(dir_ / "home");
    fs::remove_all(dir_ / "xdg");
    kit_.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
    fs::create_directories(dir_ / "home");
    std::vector<std::string> args = {"--data",
                                     Data().string(),
                                     "--play",
                                     "eur",
                                     "--frames",
                                     std::to_string(passes),
                                     "--renderer",
                                     "opengl",
                                     "--resolution",
                                     size.resolution,
                                     "--windowed",
                                     "--dump-frames",
                                     Frames().string(),
                                     "--dump-every",
                                     "1",
                                     "--dump-limit",
                                     "400",
                                     "--click",
                                     std::string(size.login) + "@24",
                                     "--key",
                                     "return@26"};
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         kvl::test::KitPlayEnvironment(dir_.path()),
                                                         180);
    log_ = kvl::test::TakeLauncherLog(Data());
    return r.exitCode;
  }
  // The last frame dumped before the pass.
  kvl::test::FrameShot Before(int pass) const {
    const fs::path frame = kvl::test::FrameBefore(log_, Frames(), pass);
    return frame.empty() ? kvl::test::FrameShot{} : kvl::test::LoadFrameShot(frame);
  }

  kvl::kit::GameData kit_;
  kvl::test::TempDir dir_;
  std::string log_;
};

bool Near(const uint8_t* p, const kvl::kit::Rgba& c) {
  return std::abs(p[0] - c.r) < 24 && std::abs(p[1] - c.g) < 24 && std::abs(p[2] - c.b) < 24;
}

int TagPixels(const kvl::test::FrameShot& shot) {
  const kvl::kit::Rgba c = kvl::kit::kMessageTagColour;
  int count = 0;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) count += kvl::test::OfHue(shot.At(x, y), c.r, c.g, c.b);
  return count;
}

// The welcome's tag clicked: the tag panel slides out with the tag's card, and its erase button
// stands in front of the card in its own picture; a click on it throws the tag away and the panel
// slides back. The slid-out panel stands 50 units right of the main
// panel (its right edge at 439) and is centred on the rails (1069 to 1495), so the erase button of
// the script's (486, 1325) to (589, 1428) lies round (568, 1387).
TEST_F(ParkFrame, TheTagPanelsEraseButtonStandsInFrontOfTheCardAndThrowsTheTagAway) {
  constexpr int kTag = 100, kOut = 122, kErase = 124, kGone = 150;
  const kvl::kit::Rgba eraseUp = kvl::kit::UiModelColour(kvl::kit::UiNameHash("mb_erase"), 0);
  const kvl::kit::Rgba card = kvl::kit::UiModelColour(0xba6dbd15u, 0);
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.resolution);
    ASSERT_EQ(Play(size, kGone + 2,
                   {"--move", size.At(1000, 600) + "@90", "--click", size.At(115, 938) + "@" + std::to_string(kTag),
                    "--move", size.At(1000, 200) + "@" + std::to_string(kTag + 2), "--click",
                    size.At(568, 1387) + "@" + std::to_string(kErase), "--move",
                    size.At(1000, 200) + "@" + std::to_string(kErase + 2)}),
              0)
        << log_;
    const kvl::test::FrameShot pinned = Before(kTag), out = Before(kOut), gone = Before(kGone);
    ASSERT_GT(pinned.w, 0) << log_;
    ASSERT_GT(out.w, 0) << log_;
    ASSERT_GT(gone.w, 0) << log_;
    const int tags = TagPixels(pinned);
    ASSERT_GT(tags, 100) << "no tag pinned";
    // The card's left part shows above and below the buttons; the erase button over it.
    EXPECT_TRUE(Near(out.At(size.X(500), size.Y(1440)), card)) << "no card at the erase button's foot";
    const uint8_t* erase = out.At(size.X(568), size.Y(1387));
    EXPECT_TRUE(Near(erase, eraseUp)) << "the erase button's place shows " << int(erase[0]) << "," << int(erase[1])
                                      << "," << int(erase[2]);
    // Thrown away: the welcome's tag is off the aerial, the card gone with the panel.
    EXPECT_LT(TagPixels(gone), tags) << "the tag is still pinned";
    EXPECT_FALSE(Near(gone.At(size.X(500), size.Y(1440)), card)) << "the tag panel is still out";
  }
}

}  // namespace

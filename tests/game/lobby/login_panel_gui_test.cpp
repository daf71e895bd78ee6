// The lobby's player login panel played by kvl_launcher_kit under Xvfb on a kit data folder with
// players laid in by hand: the rows read off the dumped frames at two window sizes (a filled slot's
// delete button, an easy player's mark, nothing on an empty slot), the delete question naming the
// player and its OK taking the folder, and a new player whose folder cannot be made refused with a
// word while the dialog stays up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/playable_park.h"
#include "tests/kit/player_profile.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The panel's rows in the interface's 2048 x 1536 units: slot i's row lies 199 units below slot 0's.
constexpr int kRowStep = 199;
constexpr int kNameX = 1328, kDeleteX = 1970, kMarkX = 1813, kFirstRowY = 119, kRowBackdropX = 1100;

class LoginPanel : public testing::Test {
 protected:
  void SetUp() override {
    // The kit's whole park, as kvl_kit_write lays it out (the message boxes and the login panel with
    // their pictures), with players of the test's own.
    kvl::kit::GameData kit = kvl::kit::PlayablePark();
    kvl::kit::AddParkFrameMeshes(kit);
    kvl::kit::AddLoginPanelMeshes(kit);
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    fs::create_directories(Users());
    fs::create_directories(dir_ / "home");
  }
  fs::path Users() const { return kvl::kit::UsersFolder(dir_ / "data", kvl::kit::Edition::Eur); }
  void AddPlayer(int slot, const std::string& name, bool easy) {
    kvl::kit::PlayerProfile p;
    p.slot = slot;
    p.name = name;
    p.easyMode = easy ? 1 : 0;
    kvl::kit::WritePlayerProfile(Users(), p);
  }
  // The run's own part of the log.
  std::string Play(const std::string& run, const std::string& size, int frames, const std::vector<std::string>& extra) {
    const size_t earlier = Log().size();
    std::vector<std::string> args = {"--data", (dir_ / "data").string(), "--play",     "eur",  "--frames",
                                     std::to_string(frames), "--resolution", size, "--windowed", "--dump-frames",
                                     (dir_ / run).string(), "--dump-every", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         kvl::test::KitPlayEnvironment(dir_.path()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Log().substr(earlier);
  }
  std::string Log() const { return kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log"); }
  kvl::test::FrameShot LastFrame(const std::string& run) const {
    const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / run);
    return frames.empty() ? kvl::test::FrameShot{} : kvl::test::LoadFrameShot(frames.back());
  }
  // The pixel of a point of the panel's right-hand windows (its rows), in the interface's units: on a
  // window wider than 4:3 the units widen and panels in the right third move right by the extra.
  static int PixelX(int w, int h, int x) {
    const int real = std::min(w, 4 * h / 3), units = w * 2048 / real;
    return (x + units - 2048) * real / 2048;
  }
  static const uint8_t* At(const kvl::test::FrameShot& shot, int x, int y) {
    return shot.At(PixelX(shot.w, shot.h, x), y * shot.h / 1536);
  }
  // A click at 640 x 480.
  static std::string Click(int x, int y, int pass) {
    return std::to_string(x * 640 / 2048) + "," + std::to_string(y * 480 / 1536) + "@" + std::to_string(pass);
  }
  kvl::test::TempDir dir_;
};

std::string Rgb(const uint8_t* p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

bool Shows(const uint8_t* p, uint32_t hash, int frame = 0) {
  const kvl::kit::Rgba c = kvl::kit::UiModelColour(hash, frame);
  return kvl::test::OfHue(p, c.r, c.g, c.b);
}

// Kit in slot 1, Eve (an easy player) in slot 3: each filled row has its delete button, only Eve's
// the easy-mode mark, and the empty rows neither; the rows stand where the layout puts them at 640 x
// 480 and at a wide window alike.
TEST_F(LoginPanel, EachFilledRowShowsItsDeleteButtonAndAnEasyPlayerItsMark) {
  AddPlayer(1, "Kit", false);
  AddPlayer(3, "Eve", true);
  for (const char* size : {"640x480", "1280x720"}) {
    // Read once the lobby has faded in.
    const std::string log = Play(std::string("rows-") + size, size, 30, {});
    const kvl::test::FrameShot shot = LastFrame(std::string("rows-") + size);
    ASSERT_GT(shot.w, 0) << log;
    for (int slot = 0; slot < 4; ++slot) {
      const int y = kFirstRowY + kRowStep * slot;
      const bool filled = slot == 0 || slot == 2, easy = slot == 2;
      EXPECT_TRUE(Shows(At(shot, kRowBackdropX, y), kvl::kit::kLoginRowHash))
          << size << " slot " << slot << ": " << Rgb(At(shot, kRowBackdropX, y));
      EXPECT_EQ(Shows(At(shot, kDeleteX, y), kvl::kit::kLoginDeleteHash), filled)
          << size << " slot " << slot << ": " << Rgb(At(shot, kDeleteX, y));
      EXPECT_EQ(Shows(At(shot, kMarkX, y), kvl::kit::kLoginEasyMarkHash), easy)
          << size << " slot " << slot << ": " << Rgb(At(shot, kMarkX, y));
    }
  }
}

// The delete button asks with the player's name; the question's OK takes the player's folder and
// the row shows an empty slot without its button.
TEST_F(LoginPanel, TheDeleteQuestionNamesThePlayerAndItsOkTakesTheFolder) {
  AddPlayer(1, "Kit", false);
  // The question box's OK button centres at (1420, 563).
  const std::string log = Play("delete", "640x480", 40,
                               {"--click", Click(kDeleteX, kFirstRowY, 10), "--click", Click(1420, 563, 20)});
  EXPECT_NE(log.find("interface: message box up: Do you want to delete the player Kit?"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(Users() / "1Kit")) << log;
  const kvl::test::FrameShot shot = LastFrame("delete");
  ASSERT_GT(shot.w, 0) << log;
  EXPECT_TRUE(Shows(At(shot, kDeleteX - 150, kFirstRowY), kvl::kit::kLoginRowHash)) << log;
  EXPECT_FALSE(Shows(At(shot, kDeleteX, kFirstRowY), kvl::kit::kLoginDeleteHash)) << log;
}

// A new easy player named in the empty second slot. With a file standing where the player's folder
// goes (copied in by hand), the player is refused with a word and the dialog stays up, the file as
// it was; else the folder holds the player's master save and the lobby takes over.
TEST_F(LoginPanel, ANewPlayerWhoseFolderCannotBeMadeIsRefusedWithAWord) {
  AddPlayer(1, "Kit", false);
  for (const bool inTheWay : {true, false}) {
    fs::remove_all(Users() / "2Anna");
    if (inTheWay) std::ofstream(Users() / "2Anna", std::ios::binary) << "mine";
    // The name's start text is all chosen: Backspace clears it. The easy button centres at (985, 440);
    // the word's box, over the dialog, closes with its exit button at (1428, 654).
    const std::string log = Play(inTheWay ? "refused" : "made", "640x480", 60,
                                 {"--click", Click(kNameX, kFirstRowY + kRowStep, 10), "--key", "backspace@16",
                                  "--type", "Anna@18", "--click", Click(985, 440, 28), "--key", "return@34",
                                  "--click", Click(1428, 654, 44)});
    const size_t refused = log.find("interface: message box up: The new player could not be made");
    EXPECT_EQ(refused != std::string::npos, inTheWay) << log;
    EXPECT_EQ(log.find("could not be saved"), std::string::npos) << log;
    EXPECT_EQ(log.find("lobby: islands screen, circling") == std::string::npos, inTheWay) << log;
    if (inTheWay) {
      EXPECT_EQ(kvl::test::ReadFile(Users() / "2Anna"), "mine");
      const kvl::test::FrameShot shot = LastFrame("refused");
      ASSERT_GT(shot.w, 0) << log;
      // The word's box gone, the dialog is still up: the easy button, chosen, shows down.
      EXPECT_TRUE(Shows(At(shot, 985, 420), kvl::kit::kLoginModeButtonHash, 5)) << log;
    } else {
      EXPECT_TRUE(fs::is_regular_file(Users() / "2Anna" / "gms.dat")) << log;
    }
  }
}

// Folders copied into the users folder by hand: one whose name holds a separator (":" or "\\") is no
// player, and nothing is made beside it; an empty folder is a player all the same.
TEST_F(LoginPanel, AFolderNamedWithASeparatorIsNoPlayerAndNothingIsMadeBesideIt) {
  fs::create_directories(Users() / "2An:na");
  fs::create_directories(Users() / "3Bo\\b");
  fs::create_directories(Users() / "4Eve");
  const std::string log = Play("copied", "640x480", 30, {});
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Users())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2An:na", "3Bo\\b", "4Eve"})) << log;
  EXPECT_TRUE(fs::is_empty(Users() / "2An:na")) << log;
  const kvl::test::FrameShot shot = LastFrame("copied");
  ASSERT_GT(shot.w, 0) << log;
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(Shows(At(shot, kDeleteX, kFirstRowY + kRowStep * slot), kvl::kit::kLoginDeleteHash), slot == 3)
        << "slot " << slot;
}

}  // namespace

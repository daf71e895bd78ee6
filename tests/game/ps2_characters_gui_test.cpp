// The park's children drawn as the console edition's 3D models, played by kvl_launcher_kit under
// Xvfb on the kit's park: the children's sprite sets are ones the model table maps, and the data
// folder holds their converted packs. A child let into the park (the cheat keys, at the pointer)
// is drawn as the lit model with the mod "ps2-characters" on and as its sprite with the mod off;
// either way a shift-click at its feet picks the child and opens its panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/playable_park.h"
#include "tests/kit/ps2_characters.h"
#include "tests/kit/text_fonts.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::Rgba;

// The children's sprite, and the model's body and head textures: the model's light masks each
// channel, so only full and empty channels keep their hue.
constexpr Rgba kSprite{255, 0, 255, 255}, kBody{0, 255, 255, 255}, kHead{255, 255, 0, 255};
// The visitor panel's label the test looks for.
constexpr char16_t kPanelLabel[] = u"Money";

// Passes of the run: the player logs in and takes the jungle island; in the park the pointer rests
// on the gate path's cell (47, 20), Ctrl+O opens the park, Shift+Ctrl+Alt+C turns the cheat keys on
// and Shift+1 lets a child in at the pointer. The child stands a few passes before it walks off:
// the pointer goes to its feet and a shift-click there picks it.
constexpr int kChildIn = 101, kClick = 105, kPasses = 130;
const std::vector<std::string> kInput = {
    "--click", "415,37@20", "--key", "return@30", "--move", "320,240@40", "--move", "320,140@80",
    "--hold", "ctrl@82-86", "--key", "o@84",
    "--hold", "ctrl@88-94", "--hold", "alt@88-94", "--hold", "shift@88-94", "--key", "c@91",
    "--hold", "shift@96-110", "--key", "1@100", "--move", "320,143@102", "--click", "320,143@105",
    // Every pass is dumped: the passes a frame falls on shift with what the level loads.
    "--dump-every", "1"};
// Where the child stands on screen before it walks off.
constexpr int kX0 = 280, kY0 = 70, kX1 = 380, kY1 = 170;

// Whether the text stands in the area, drawn pixel for pixel in the kit's letters in black (the
// panel's labels).
bool Written(const kvl::test::FrameShot& f, const std::u16string& text, int x0, int y0, int x1, int y1) {
  const auto lit = [](const uint8_t* p) { return p[0] + p[1] + p[2] < 30; };
  for (int y = y0; y + kvl::kit::kTextGlyphHeight <= y1; ++y)
    for (int x = x0; x + static_cast<int>(text.size()) * kvl::kit::kTextAdvance <= x1; ++x) {
      bool same = true;
      for (size_t i = 0; same && i < text.size(); ++i) {
        const kvl::kit::TextGlyphRows rows = kvl::kit::TextGlyph(text[i]);
        for (int gy = 0; same && gy < kvl::kit::kTextGlyphHeight; ++gy)
          for (int gx = 0; same && gx < kvl::kit::kTextGlyphWidth; ++gx)
            same = lit(f.At(x + static_cast<int>(i) * kvl::kit::kTextAdvance + gx, y + gy)) ==
                   ((rows[gy] & (0x10 >> gx)) != 0);
      }
      if (same) return true;
    }
  return false;
}

int CountOfHue(const kvl::test::FrameShot& f, const Rgba& c) {
  int n = 0;
  for (int y = kY0; y < kY1; ++y)
    for (int x = kX0; x < kX1; ++x) n += kvl::test::OfHue(f.At(x, y), c.r, c.g, c.b);
  return n;
}

class Ps2CharactersRun : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "home"); }
  fs::path Data() const { return dir_ / "data"; }
  // The kit's park with the mapped children's sets and their packs, the mod on or off.
  void Write(bool modOn) {
    fs::remove_all(Data());
    kvl::kit::GameData kit = kvl::kit::PlayablePark();
    kvl::kit::AddPs2ChildSprites(kit, kSprite);
    kit.Text(1006, 70, kPanelLabel);
    kit.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::WritePs2ChildPacks(Data(), kBody, kHead);
    std::ofstream(Data() / "launcher.ini", std::ios::app) << "mod.ps2-characters=" << (modOn ? "1" : "0") << "\n";
  }
  kvl::test::ChildResult Play(const std::string& frames) {
    std::vector<std::string> args = {"--data",     Data().string(), "--play",       "eur",    "--frames",
                                     std::to_string(kPasses), "--renderer", "opengl", "--resolution", "640x480",
                                     "--windowed", "--dump-frames", (dir_ / frames).string()};
    args.insert(args.end(), kInput.begin(), kInput.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         {{"KVL_FIXED_CLOCK", "100000"},
                                                          {"SDL_AUDIO_DRIVER", "dummy"},
                                                          {"HOME", (dir_ / "home").string()},
                                                          {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                          {"KVL_GAME_DIR", ""},
                                                          {"KVL_PS2_ROOT", ""},
                                                          {"KVL_PS2_DEBUG", "1"}},
                                                         180);
    log_ = kvl::test::ReadFile(Data() / "logs" / "launcher.log");
    return r;
  }
  // The frame dumped on the pass, as the log's "dumped frame-NNNN.bmp ... (pass P)" lines tell.
  kvl::test::FrameShot FrameOn(const std::string& frames, int pass) const {
    const std::string head = "dumped frame-", want = "(pass " + std::to_string(pass) + ")";
    for (size_t at = log_.find(head); at != std::string::npos; at = log_.find(head, at + 1))
      if (log_.compare(log_.find("(pass ", at), want.size(), want) == 0)
        return kvl::test::LoadFrameShot(dir_ / frames / log_.substr(at + 7, 14));
    return {};
  }
  kvl::test::TempDir dir_;
  std::string log_;
};

TEST_F(Ps2CharactersRun, AChildIsItsModelWithTheModOnItsSpriteWithItOffAndPickedEitherWay) {
  for (bool modOn : {true, false}) {
    SCOPED_TRACE(modOn ? "mod on" : "mod off");
    Write(modOn);
    const std::string frames = modOn ? "on" : "off";
    const kvl::test::ChildResult r = Play(frames);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(log_.find("with 2 attractions, 1 visitors"), std::string::npos) << log_;
    // The child's set is worked out to its pack only with the mod on.
    EXPECT_EQ(r.err.find("ps2: set generic:kids:SPR_BI -> boy2a") != std::string::npos, modOn) << r.err;

    const kvl::test::FrameShot before = FrameOn(frames, kChildIn), in = FrameOn(frames, kChildIn + 2),
                               picked = FrameOn(frames, kClick + 14);
    ASSERT_EQ(before.w, 640) << log_;
    ASSERT_EQ(in.w, 640) << log_;
    ASSERT_EQ(picked.w, 640) << log_;
    // Nothing of the child before it comes in; then its lit model (body and head) in place of the
    // sprite with the mod on, the sprite alone with it off.
    for (const Rgba& c : {kSprite, kBody, kHead}) EXPECT_EQ(CountOfHue(before, c), 0);
    const int sprite = CountOfHue(in, kSprite), body = CountOfHue(in, kBody), head = CountOfHue(in, kHead);
    if (modOn) {
      EXPECT_EQ(sprite, 0);
      EXPECT_GT(body, 300);
      EXPECT_GT(head, 60);
    } else {
      EXPECT_GT(sprite, 300);
      EXPECT_EQ(body + head, 0);
    }
    // The click picked the child: its panel is up.
    EXPECT_FALSE(Written(in, kPanelLabel, 0, 0, 640, 300));
    EXPECT_TRUE(Written(picked, kPanelLabel, 0, 0, 640, 300));
  }
}

}  // namespace

// The console characters: the pack reader's checks, the once-per-model analysis, the set-to-pack
// table, the tracking of sprite instances and the choice of clip, light and placement.
#include "tests/kit/ps2_characters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/mod_flags.h"
#include "content/Ps2Characters.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/sprite.h"
#include "engine/draw/texture_entry.h"
#include "engine/scene/sprite_manager.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "tests/engine/engine_module_scope.h"
#include "tests/engine/recording_frame.h"
#include "tests/host/fresh_process.h"

namespace fs = std::filesystem;
using namespace kvl;
using namespace kvl::ps2;

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A pack of one triangle over 3 vertices, one texture and one clip of one frame.
std::vector<uint8_t> SmallPack() {
  Ps2Pack pack;
  pack.vertexCount = 3;
  pack.textures = {"skin"};
  Ps2PackTriangle t;
  t.v0 = 0, t.v1 = 1, t.v2 = 2;
  pack.triangles = {t};
  pack.rest = std::vector<int16_t>(9, 0);
  Ps2PackClip clip;
  clip.frameCount = 1;
  clip.length = 1;
  pack.clips = {clip};
  pack.frameData = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  return WritePs2Pack(pack);
}

struct PackCase {
  const char* what;
  void (*edit)(std::vector<uint8_t>&);
  const char* error;  // empty: the count check passes
};

TEST(Ps2PackReader, RefusesWhatItCannotTrust) {
  const PackCase cases[] = {
      {"63 bytes", [](std::vector<uint8_t>& b) { b.resize(63); }, "not a PS2 model pack"},
      {"another magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "not a PS2 model pack"},
      {"version 2", [](std::vector<uint8_t>& b) { Put32(b, 4, 2); }, "a PS2 model pack of another version"},
      {"no vertices", [](std::vector<uint8_t>& b) { Put32(b, 8, 0); }, "a PS2 model pack with impossible counts"},
      {"65536 vertices", [](std::vector<uint8_t>& b) { Put32(b, 8, 65536); }, "a PS2 model pack with impossible counts"},
      {"65535 vertices", [](std::vector<uint8_t>& b) { Put32(b, 8, 65535); }, "a PS2 model pack cut short"},
      {"1025 names", [](std::vector<uint8_t>& b) { Put32(b, 16, 1025); }, "a PS2 model pack with impossible counts"},
      {"1024 names", [](std::vector<uint8_t>& b) { Put32(b, 16, 1024); }, "a PS2 model pack cut short"},
      {"1025 clips", [](std::vector<uint8_t>& b) { Put32(b, 20, 1025); }, "a PS2 model pack with impossible counts"},
      {"1024 clips", [](std::vector<uint8_t>& b) { Put32(b, 20, 1024); }, "a PS2 model pack cut short"},
      // The vertex data would begin inside the clip table, though the file is long enough.
      {"offset in the clips", [](std::vector<uint8_t>& b) { Put32(b, 52, 64 + 32 + 32 + 4); }, "a PS2 model pack cut short"},
      {"triangle past the vertices", [](std::vector<uint8_t>& b) { b[96 + 4] = 3; },
       "a PS2 model pack's triangle names a vertex or texture it does not have"},
      {"odd clip distance", [](std::vector<uint8_t>& b) { Put32(b, 128 + 8, 64 + 32 + 32 + 12 + 18 + 1); },
       "a PS2 model pack's clip is past its end"},
      {"no stored frames", [](std::vector<uint8_t>& b) { Put32(b, 128 + 4, 1); }, "a PS2 model pack's clip is past its end"},
  };
  for (const PackCase& c : cases) {
    std::vector<uint8_t> bytes = SmallPack();
    c.edit(bytes);
    Ps2Pack pack;
    std::string error;
    EXPECT_FALSE(ReadPs2Pack(bytes.data(), bytes.size(), pack, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  std::vector<uint8_t> bytes = SmallPack();
  Ps2Pack pack;
  std::string error;
  ASSERT_TRUE(ReadPs2Pack(bytes.data(), bytes.size(), pack, error)) << error;
  // A name filling its whole record is read as its first 31 characters.
  std::memset(bytes.data() + 64, 'n', 32);
  ASSERT_TRUE(ReadPs2Pack(bytes.data(), bytes.size(), pack, error));
  EXPECT_EQ(pack.textures[0], std::string(31, 'n'));
}

std::vector<Ps2PackTriangle> Triangles(std::initializer_list<std::array<uint16_t, 4>> list) {
  std::vector<Ps2PackTriangle> out;
  for (const auto& a : list) {
    Ps2PackTriangle t;
    t.v0 = a[0], t.v1 = a[1], t.v2 = a[2], t.textureIndex = a[3];
    out.push_back(t);
  }
  return out;
}

// A file in the data folder is read whole only up to its bound: one far larger (a sparse file here,
// which takes no room) is refused with the reason, before any of it is read into memory.
TEST(Ps2PackReader, AFileBeyondItsBoundIsNotRead) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kvl-ps2-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const struct {
    const char* name;
    uintmax_t size;
    bool read;
  } cases[] = {{"whole.p2m", 64u << 20, true}, {"beyond.p2m", (64u << 20) + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(dir / c.name, std::ios::binary); }
    std::filesystem::resize_file(dir / c.name, c.size);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(kvl::ps2::ReadFile((dir / c.name).string(), bytes, error), c.read) << error;
    EXPECT_EQ(bytes.size(), c.read ? c.size : 0u);
    EXPECT_EQ(error.empty(), c.read) << error;
  }
  std::filesystem::remove_all(dir);
}

TEST(Ps2Analysis, HeadByTextureInAnyCaseOrByNeckAndSignOnlyByItsExactName) {
  // Vertices 0-2 low, 3-5 high; the high triangle is textured "Big_HEAD_1".
  const float pose[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9, 1, 0, 10, 0, 1, 10};
  const auto tris = Triangles({{0, 1, 2, 0}, {3, 4, 5, 1}});
  HeadPart head = HeadPartOf(pose, 6, tris.data(), tris.size(), {"skin", "Big_HEAD_1"});
  ASSERT_EQ(head.triangles, (std::vector<uint32_t>{1}));
  EXPECT_FLOAT_EQ(head.baseZ, 9);
  EXPECT_FLOAT_EQ(head.height, 1);
  // Without a head texture the narrowest slice between 55 and 90 per cent is the neck.
  head = HeadPartOf(pose, 6, tris.data(), tris.size(), {"skin", "hair"});
  EXPECT_EQ(head.triangles, (std::vector<uint32_t>{1}));
  // A flat pose has no head.
  const float flat[] = {0, 0, 2, 1, 0, 2, 0, 1, 2};
  EXPECT_TRUE(HeadPartOf(flat, 3, tris.data(), 1, {"head"}).triangles.empty());

  // Sign: "plackard" exactly; the broom piece whose lowest corner follows the placard's highest.
  const auto sign = Triangles({{0, 1, 2, 0}, {3, 4, 5, 1}, {5, 6, 7, 1}, {8, 9, 10, 1}, {0, 1, 2, 2}});
  EXPECT_EQ(SignTriangles(sign.data(), sign.size(), {"plackard", "broom", "Plackard"}),
            (std::vector<uint8_t>{1, 1, 1, 0, 0}));
  EXPECT_EQ(SignTriangles(sign.data(), sign.size(), {"PLACKARD", "broom", "x"}), (std::vector<uint8_t>(5, 0)));
}

TEST(Ps2Tracking, PackForSetFollowsTheTableInOrder) {
  const struct {
    const char* file;
    const char* pack;  // null: none
    int kind;
  } cases[] = {
      {"data/sprites/kids/SPR_BE.esp", "boy1a", 0},
      {"DATA:SPRITES:KIDS:spr_be", "boy1a", 0},
      {"data\\sprites\\KidsHeads\\SPR_BE.ESP", "boy1a", 2},
      {"sprites/costumeheads/SPR_SP.esp", "spacekid", 2},
      {"sprites/costumeheads/SPR_SK.esp", "spacekid", 2},
      {"sprites/entertainers/SPR_SP.esp", "spaceman", 1},
      {"sprites/mechanics/SPR_OM.esp", "fatmechanic", 1},
      {"sprites/kids/SPR_BEX.esp", nullptr, 0},
      {"sprites/guards/SPR_BE.esp", nullptr, 0},
      {"SPR_BE.esp", nullptr, 0},
  };
  for (const auto& c : cases) {
    PackChoice choice;
    const bool found = PackForSet(c.file, choice);
    EXPECT_EQ(found, c.pack != nullptr) << c.file;
    if (!found || !c.pack) continue;
    EXPECT_EQ(choice.pack, c.pack) << c.file;
    EXPECT_EQ(choice.kind, c.kind) << c.file;
  }
}

// A model folder made by the kit, the mod switched on, and a sprite set of the kids.
class Ps2Characters : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kvl_ps2_" + std::to_string(::getpid()));
    fs::remove_all(root);
    kit::WritePs2Characters(root, "boy1a", kit::Ps2Figure(), {{"head", kit::Rgba{200, 150, 120, 255}}});
    gPs2CharactersRoot = root.string();
    gModPs2Characters = 1;
    ForgetModels();
    ForgetTracking();
  }
  void TearDown() override {
    ForgetTracking();
    ForgetModels();
    gModPs2Characters = 0;
    gPs2CharactersRoot.clear();
    fs::remove_all(root);
  }
  // A set with one walking sequence of 4 frames, pictures 100 high using 80 rows from 10 down.
  std::unique_ptr<ESP_CSprite> Set(const char* name, uint16_t usedHeight = 100) {
    auto set = std::make_unique<ESP_CSprite>();
    std::snprintf(set->name, sizeof set->name, "%s", name);
    set->spriteFile = new CSpriteFileIO;
    set->spriteFile->mFrameCount = 4;
    set->spriteFile->mFrames = new SSpriteEngineData[4];
    for (int i = 0; i < 4; ++i) {
      SSpriteEngineData& f = set->spriteFile->mFrames[i];
      f.mHeight = 80;
      f.mCanvasHeight = usedHeight;
      f.mYOffset = -90;
    }
    set->actions[1] = {0, 4, 0};
    return set;
  }
  fs::path root;
};

TEST_F(Ps2Characters, ModelsLoadOnceAndAFailedPackStaysFailed) {
  Model* model = LoadModel("boy1a");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(LoadModel("boy1a"), model);
  EXPECT_FLOAT_EQ(model->height, 10);
  EXPECT_FLOAT_EQ(model->baseZ, 0);
  EXPECT_EQ(model->winding, 1);
  EXPECT_EQ(model->head.triangles.size(), 12u);
  EXPECT_EQ(model->restClip, &model->pack.clips[0]);
  EXPECT_EQ(std::count(model->sign.begin(), model->sign.end(), 1), 24);
  ASSERT_EQ(model->textures.size(), 4u);
  EXPECT_NE(model->textures[1], nullptr);

  // A pack without clips is no model, and the failure is kept even once a good pack appears.
  Ps2Pack bare = kit::Ps2Figure();
  bare.clips.clear();
  bare.frameData.clear();
  kit::WritePs2Characters(root, "girl1a", bare);
  EXPECT_EQ(LoadModel("girl1a"), nullptr);
  kit::WritePs2Characters(root, "girl1a", kit::Ps2Figure());
  EXPECT_EQ(LoadModel("girl1a"), nullptr);
  EXPECT_EQ(LoadModel("nobody"), nullptr);
}

TEST_F(Ps2Characters, TexturesAreCheckedCappedFlippedAndKeptInsideTex) {
  Ps2Pack pack = kit::Ps2Figure();
  pack.textures = {"wide", "flipped", "../escape", "sub/dir"};
  kit::WritePs2Characters(root, "boy2a", pack);
  auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write(root / "tex" / "wide.tga", kit::Tga(512, 256, 24, false, std::vector<kit::Rgba>(512 * 256)));
  // Stored bottom row first: the top row (red) is stored last and must come out first.
  std::vector<kit::Rgba> pixels(256 * 256, kit::Rgba{0, 0, 255, 255});
  for (int x = 0; x < 256; ++x) pixels[x] = {255, 0, 0, 255};
  const std::vector<uint8_t> tga = kit::Tga(256, 256, 24, false, pixels);
  write(root / "tex" / "flipped.tga", tga);
  write(root / "escape.tga", tga);
  write(root / "tex" / "sub" / "dir.tga", tga);
  Model* model = LoadModel("boy2a");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->textures[0], nullptr);
  ASSERT_NE(model->textures[1], nullptr);
  EXPECT_EQ(model->textures[2], nullptr);
  EXPECT_EQ(model->textures[3], nullptr);
  // The first texel row is the picture's top row (red), unlike the second.
  const std::vector<uint8_t>& converted = model->pixels[1];
  const size_t bytes = static_cast<size_t>(TextureBytesPerPixel());
  ASSERT_EQ(converted.size(), 256 * 256 * bytes + 4);
  EXPECT_NE(std::vector<uint8_t>(converted.begin(), converted.begin() + bytes),
            std::vector<uint8_t>(converted.begin() + 256 * bytes, converted.begin() + 257 * bytes));
}

TEST_F(Ps2Characters, CaptureWorksOutTheSetAndFollowsTheInstance) {
  auto set = Set("sprites/kids/SPR_BE.esp");
  SSpriteGameData instance;
  tagSCRIPT script{};
  script.slot = 7;
  CaptureAt(&instance, script.slot, Ps2SpriteSetOf(*set, 1), 1, 0, 2, 10.0);
  const SetInfo* info = SetInfoOf(set.get());
  ASSERT_NE(info, nullptr);
  EXPECT_FLOAT_EQ(info->pictureLow, -0.9f);
  EXPECT_FLOAT_EQ(info->pictureHigh, -0.1f);
  Person* p = PersonOf(&instance);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->script, 7);
  EXPECT_EQ(p->frameCount, 4);
  EXPECT_EQ(p->actionChanges, 1);  // the first capture counts as a change
  // Standing with view 2 snaps to its heading at once: pi/2 - 2 pi/4 = 0.
  EXPECT_TRUE(p->headingKnown);
  EXPECT_FLOAT_EQ(p->heading, 0);

  // Walking along +x aims at heading 0; along +z at pi/2, turned at most 10 radians a second.
  instance.mZ = 1;
  CaptureAt(&instance, script.slot, Ps2SpriteSetOf(*set, 1), 1, 1, 0, 10.05);
  EXPECT_FLOAT_EQ(p->targetHeading, static_cast<float>(std::numbers::pi / 2));
  EXPECT_NEAR(p->heading, 0.5f, 1e-5);
  instance.mX = 1;
  CaptureAt(&instance, script.slot, Ps2SpriteSetOf(*set, 1), 1, 2, 0, 10.1);
  EXPECT_FLOAT_EQ(p->targetHeading, 0);
  // A jump of more than 5 units forgets the heading; standing over half a second then takes the view's.
  instance.mX = 50;
  CaptureAt(&instance, script.slot, Ps2SpriteSetOf(*set, 1), 1, 3, 2, 10.2);
  EXPECT_FALSE(p->headingKnown);
  CaptureAt(&instance, script.slot, Ps2SpriteSetOf(*set, 1), 1, 3, 4, 10.8);
  EXPECT_TRUE(p->headingKnown);
  EXPECT_FLOAT_EQ(p->heading, static_cast<float>(std::numbers::pi / 2 - std::numbers::pi));

  // A set whose pictures use no rows has no model.
  auto empty = Set("sprites/kids/SPR_BI.esp", 0);
  SSpriteGameData other;
  CaptureAt(&other, 0, Ps2SpriteSetOf(*empty, 1), 1, 0, 0, 10.0);
  EXPECT_EQ(PersonOf(&other), nullptr);
}

TEST_F(Ps2Characters, FramePeriodSmoothsOnlyPlausibleGaps) {
  auto set = Set("sprites/kids/SPR_BE.esp");
  SSpriteGameData instance;
  CaptureAt(&instance, 0, Ps2SpriteSetOf(*set, 1), 1, 0, 0, 1.0);
  Person* p = PersonOf(&instance);
  ASSERT_NE(p, nullptr);
  CaptureAt(&instance, 0, Ps2SpriteSetOf(*set, 1), 1, 1, 0, 1.8);  // 0.8 s: a pause, not a frame period
  EXPECT_DOUBLE_EQ(p->framePeriod, 0.1);
  CaptureAt(&instance, 0, Ps2SpriteSetOf(*set, 1), 1, 2, 0, 2.0);  // 0.2 s after an estimate of 0.1
  EXPECT_NEAR(p->framePeriod, 0.13, 1e-12);
}

TEST_F(Ps2Characters, ClipChoiceTimingAndFallbacks) {
  Model* model = LoadModel("boy1a");
  ASSERT_NE(model, nullptr);
  Person p;
  p.model = model;
  p.actionStart = 0;
  // A child's action 6 plays motion kind 4 once and holds its last frame.
  p.action = 6;
  Pose pose = ChoosePose(*model, p, 100.0);
  EXPECT_EQ(pose.clip->group, 4);
  EXPECT_EQ(pose.a, 3);
  EXPECT_EQ(pose.b, 3);
  // A staff member's action 5 shows the sign clip.
  p.kind = 1;
  p.action = 5;
  pose = ChoosePose(*model, p, 0.1);
  EXPECT_EQ(pose.clip->group, 7);
  EXPECT_TRUE(pose.showSign);
  // Staff action 4: motion kind 4 for its length, then motion kind 5 looping.
  p.action = 4;
  EXPECT_EQ(ChoosePose(*model, p, 0.1).clip->group, 4);
  EXPECT_EQ(ChoosePose(*model, p, 0.5).clip->group, 5);
  // Motion kind 1 missing falls back to kind 0 and keeps following the sprite.
  Ps2Pack lacking = kit::Ps2Figure();
  lacking.clips.erase(lacking.clips.begin() + 1);
  Model partial;
  partial.pack = lacking;
  partial.pack.clips[0].length = 0;  // a clip of length 0 plays as length 1
  p.kind = 0;
  p.action = 2;
  p.frame = 1;
  p.frameCount = 4;
  p.lastFrameTime = 5.0;
  pose = ChoosePose(partial, p, 5.0);
  EXPECT_EQ(pose.clip->group, 0);
  EXPECT_FLOAT_EQ(pose.fraction, 0.25f);
  EXPECT_FALSE(pose.showSign);
}

TEST(Ps2Drawing, LightGivesDarkFullAndMaskedColours) {
  const float away[3] = {-0.4f, -0.8f, 0.45f}, none[3] = {0, 0, 0}, toward[3] = {0.4f, 0.8f, -0.45f};
  const float side[3] = {1, 0, 0};
  EXPECT_EQ(LightColour(0xFFFFFF80u, away, 1, 1), 0x9E9E9E80u);
  EXPECT_EQ(LightColour(0xFFFFFF80u, none, 1, 1), 0x9E9E9E80u);
  EXPECT_EQ(LightColour(0xFFFFFF80u, toward, 1, 1), 0xFFFFFF80u);
  EXPECT_EQ(LightColour(0xFFFFFF80u, toward, 1, -1), 0x9E9E9E80u);  // wound the other way
  // d = 0.4 / 1.0012492: v = 0.62 + 0.45 d, k = 0xD8.
  const uint32_t k = static_cast<uint32_t>((0.62f + 0.45f * (0.4f / 1.0012492f)) * 255);
  EXPECT_EQ(LightColour(0xFFFFFF80u, side, 1, 1), (k << 24 | k << 16 | k << 8 | 0x80u));
}

TEST_F(Ps2Characters, DrawWithNothingPlacedLeavesTheBatcherAlone) {
  CDrawPrimitive* saved = gei_DrawPrimitive;
  gei_DrawPrimitive = nullptr;  // any use would crash
  SSpriteGameData instance;
  SSpriteGameData* list[] = {&instance};
  EXPECT_EQ(DrawAt(list, 1, 1.0), 1);
  EXPECT_FALSE(IsModel(&instance));
  gei_DrawPrimitive = saved;
}

// The sprite manager's frame with the hooks installed: a captured child is drawn as its model's
// lit triangles in place of the sprite's quad, and the pointer still picks it; with the mod off the
// same child is its sprite.
class Ps2SpriteFrame : public Ps2Characters {
 protected:
  EngineModuleScope modules_;
  void SetUp() override {
    Ps2Characters::SetUp();
    if (!gei_MathUnit) Matrix_Init();
    std::memcpy(saved_.m, gei_FinalMatrix->m, sizeof saved_.m);
    CMatrix m = {};  // clip x, y = world x, y; z half the depth; w the depth
    m.m[0] = m.m[5] = 1;
    m.m[10] = 0.5f;
    m.m[11] = 1;
    *gei_FinalMatrix = m;
    if (!gei_SpriteManager) SpriteManager_Init();
    gei_SpriteManager->Reset();
    gei_Display.md_Flags = DISPLAY_PICKING | DISPLAY_NO_SHADOWS;
    gei_Display.md_Aspect = 0.75f;
    gSpriteHotX = gSpriteHotY = 0;
    gHotSprite = nullptr;
    set_ = Set("sprites/kids/SPR_BE.esp");
    for (int i = 0; i < 4; ++i) {
      SSpriteEngineData& f = set_->spriteFile->mFrames[i];
      f.mWidth = f.mCanvasWidth = 40;
      f.mXOffset = 0;
    }
    Ps2InstallRuntime();
    // The play start installs this; a test run alone must not depend on another having done so.
    gPs2FirstPersonView = [] { return (gFirstPersonFlags & FP_ANY) != 0; };
  }
  void TearDown() override {
    gPs2FirstPersonView = saved_first_person_;
    gPs2Runtime = saved_hooks_;
    std::memcpy(gei_FinalMatrix->m, saved_.m, sizeof saved_.m);
    Ps2Characters::TearDown();
  }
  // One frame: the script's capture, the sprite handed in, the manager's prepare and sprite passes.
  std::vector<RecordingFrame::Record> Frame(SSpriteGameData& child) {
    window_.NewWindow(true);
    gei_SpriteManager->Reset();
    if (gModPs2Characters) gPs2Runtime.capture(&child, 0, Ps2SpriteSetOf(*set_, 1), 1, 0, 2);
    child.Prepare();
    gei_SpriteManager->Prepare();
    EXPECT_EQ(gei_SpriteManager->RenderSprites(), 1);
    return window_.Flush();
  }
  static size_t Triangles(const std::vector<RecordingFrame::Record>& records) {
    size_t n = 0;
    for (const auto& r : records) n += r.indices.size() / 3;
    return n;
  }
  Ps2Runtime saved_hooks_ = gPs2Runtime;
  bool (*saved_first_person_)() = gPs2FirstPersonView;
  CMatrix saved_;
  RecordingFrame window_;
  std::unique_ptr<ESP_CSprite> set_;
};

TEST_F(Ps2SpriteFrame, TheModelIsDrawnInPlaceOfTheSpriteAndStillPicked) {
  SSpriteGameData child;
  child.mX = 0, child.mY = 0, child.mZ = 40;
  child.mFlags = SPRITE_SHADOWED;
  child.mFrame = &set_->spriteFile->mFrames[0];
  const auto modelled = Frame(child);
  EXPECT_TRUE(IsModel(&child));
  // The body and head boxes, 24 triangles, some cut by the clipper; the sign is not shown.
  EXPECT_GE(Triangles(modelled), 24u);
  EXPECT_EQ(gHotSprite, &child);
  const Person* p = PersonOf(&child);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->height, 16 * 1.2f);  // the picture's span, 16 units, over |g| = 1

  gModPs2Characters = 0;
  gHotSprite = nullptr;
  const auto sprite = Frame(child);
  EXPECT_EQ(Triangles(sprite), 2u);  // the sprite's one quad
  EXPECT_EQ(gHotSprite, &child);
}

// Placement limits: a body whose picture spans under 0.02 of w stays a sprite unless the camera is
// in a first-person view (0.01 then); a rider's head needs a ride-head note at most two passes old.
TEST_F(Ps2SpriteFrame, SmallBodiesAndStaleHeadsStaySprites) {
  SSpriteGameData child;
  child.mZ = 900;  // the picture's 16 units over w = 900: 0.0178
  child.mFrame = &set_->spriteFile->mFrames[0];
  auto placed = [&](SSpriteGameData& s, ESP_CSprite* set, const tagSCRIPT* script) {
    gPs2Runtime.capture(&s, script ? script->slot : 0, Ps2SpriteSetOf(*set, 1), 1, 0, 2);
    gei_SpriteManager->Reset();
    s.Prepare();
    SSpriteGameData* one[] = {&s};
    PrepareAt(one, 1, 1.0);
    return IsModel(&s);
  };
  EXPECT_FALSE(placed(child, set_.get(), nullptr));
  gFirstPersonFlags = 0x04;
  EXPECT_TRUE(placed(child, set_.get(), nullptr));
  gFirstPersonFlags = 0;

  auto heads = Set("sprites/kidsheads/SPR_BE.esp");
  for (int i = 0; i < 4; ++i) heads->spriteFile->mFrames[i].mWidth = heads->spriteFile->mFrames[i].mCanvasWidth = 40;
  SSpriteGameData head;
  head.mZ = 40;
  head.mFrame = &heads->spriteFile->mFrames[0];
  tagSCRIPT script{};
  script.slot = 5;
  EXPECT_FALSE(placed(head, heads.get(), &script));  // no note yet
  const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 40, 1};
  NoteRideHead(5, matrix);
  EXPECT_TRUE(placed(head, heads.get(), &script));
  ASSERT_NE(PersonOf(&head), nullptr);
  EXPECT_EQ(PersonOf(&head)->kind, 2);
  EXPECT_TRUE(placed(head, heads.get(), &script));    // noted two passes ago
  EXPECT_FALSE(placed(head, heads.get(), &script));   // three
}


// The switches are read once a process, so each run of them is a child of its own: this test run
// again with KVL_PS2_SWITCHES_CHILD set. The child draws one walking child facing along +y (so a
// mirrored model is mirrored across the screen) and prints, for each record drawn, its triangles
// and horizontal extent, the screen x of the child's own place (from the frame with the mod off,
// the sprite's quad centred there) and the motion kinds a walking child and a walking staff member
// are posed with.
TEST_F(Ps2SpriteFrame, SwitchesChild) {
  if (!std::getenv("KVL_PS2_SWITCHES_CHILD")) GTEST_SKIP() << "run by Ps2SpriteFrame.SwitchesAreReadOnceAndChangeTheDrawing";
  std::printf("switches %d %d %d\n", Env().beside, Env().mirror, Env().action);
  SSpriteGameData child;
  child.mX = 0, child.mY = 0, child.mZ = 40;
  child.mFrame = &set_->spriteFile->mFrames[0];
  auto frame = [&] {
    window_.NewWindow(true);
    gei_SpriteManager->Reset();
    if (gModPs2Characters) {
      gPs2Runtime.capture(&child, 0, Ps2SpriteSetOf(*set_, 1), 1, 2, 2);
      Person* p = PersonOf(&child);
      ASSERT_NE(p, nullptr);
      p->heading = p->targetHeading = static_cast<float>(std::numbers::pi / 2);
      p->headingKnown = true;
    }
    child.Prepare();
    gei_SpriteManager->Prepare();
    ASSERT_EQ(gei_SpriteManager->RenderSprites(), 1);
    for (const auto& r : window_.Flush()) {
      float low = 1e30f, high = -1e30f;
      for (const SFVF_TLCTEX& v : r.vertices) low = std::min(low, v.x), high = std::max(high, v.x);
      std::printf("record %zu %.4f %.4f\n", r.indices.size() / 3, low, high);
    }
  };
  frame();
  // A model is drawn in place of its sprite unless it is drawn beside it.
  EXPECT_EQ(IsModel(&child), !Env().beside);
  gModPs2Characters = 0;
  std::printf("sprite\n");
  frame();
  Model* model = LoadModel("boy1a");
  ASSERT_NE(model, nullptr);
  Person walker;
  walker.model = model;
  walker.action = 1;
  walker.frameCount = 4;
  std::printf("poses %d", ChoosePose(*model, walker, 0.1).clip->group);
  walker.kind = 1;
  std::printf(" %d\n", ChoosePose(*model, walker, 0.1).clip->group);
}

struct DrawnRun {
  std::string switches;
  std::vector<std::pair<int, std::pair<float, float>>> records;  // triangles, low x, high x: the mod on
  float centre = 0;                                               // the sprite quad's middle: the mod off
  std::string poses;
};

DrawnRun RunSwitches(std::map<std::string, std::string> env) {
  env["KVL_PS2_SWITCHES_CHILD"] = "1";
  for (const char* name : {"KVL_PS2_BESIDE", "KVL_PS2_MIRROR", "KVL_PS2_ACTION", "KVL_PS2_DEBUG"})
    if (!env.count(name)) env[name] = "";
  const test::ChildResult r = test::RunFreshChild("Ps2SpriteFrame.SwitchesChild", env);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  DrawnRun run;
  std::istringstream in(r.out);
  std::string line;
  bool sprite = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string head;
    words >> head;
    if (head == "switches") {
      std::getline(words, run.switches);
    } else if (head == "sprite") {
      sprite = true;
    } else if (head == "record") {
      int triangles = 0;
      float low = 0, high = 0;
      words >> triangles >> low >> high;
      if (sprite)
        run.centre = (low + high) / 2;
      else
        run.records.push_back({triangles, {low, high}});
    } else if (head == "poses") {
      std::getline(words, run.poses);
    }
  }
  EXPECT_FALSE(run.records.empty()) << r.out;
  return run;
}

TEST(Ps2Switches, SwitchesAreReadOnceAndChangeTheDrawing) {
  const DrawnRun plain = RunSwitches({});
  EXPECT_EQ(plain.switches, " 0 0 -1");
  // A walking child and a walking staff member both walk (motion kind 0).
  EXPECT_EQ(plain.poses, " 0 0");
  int plainTriangles = 0;
  float plainLow = 1e30f, plainHigh = -1e30f;
  for (const auto& [n, x] : plain.records) {
    plainTriangles += n;
    plainLow = std::min(plainLow, x.first), plainHigh = std::max(plainHigh, x.second);
  }
  EXPECT_GE(plainTriangles, 24);

  // Beside: the sprite's quad as well, and the model moved aside by its height, to the right.
  const DrawnRun beside = RunSwitches({{"KVL_PS2_BESIDE", "1"}});
  EXPECT_EQ(beside.switches, " 1 0 -1");
  int besideTriangles = 0, quads = 0;
  float besideLow = 1e30f;
  for (const auto& [n, x] : beside.records) {
    besideTriangles += n;
    if (n == 2 && x.first < beside.centre && x.second > beside.centre)
      ++quads;
    else
      besideLow = std::min(besideLow, x.first);
  }
  EXPECT_EQ(besideTriangles, plainTriangles + 2);
  EXPECT_EQ(quads, 1);
  EXPECT_GT(besideLow, plainHigh);

  // Mirrored: the same triangles, reflected across one upright line, the child's place (left of the
  // sprite's middle: the sprite's picture hangs right of its place).
  const DrawnRun mirror = RunSwitches({{"KVL_PS2_MIRROR", "1"}});
  EXPECT_EQ(mirror.switches, " 0 1 -1");
  int mirrorTriangles = 0;
  float mirrorLow = 1e30f, mirrorHigh = -1e30f;
  for (const auto& [n, x] : mirror.records) {
    mirrorTriangles += n;
    mirrorLow = std::min(mirrorLow, x.first), mirrorHigh = std::max(mirrorHigh, x.second);
  }
  EXPECT_EQ(mirrorTriangles, plainTriangles);
  EXPECT_NEAR(plain.centre, mirror.centre, 1e-3);
  const float axis = (plainLow + mirrorHigh) / 2;
  EXPECT_NEAR((plainHigh + mirrorLow) / 2, axis, 0.05f);
  EXPECT_LT(axis, plain.centre);
  // The figure leans along its own x in this frame, so the reflection is not the picture itself.
  EXPECT_GT(std::fabs(mirrorLow - plainLow), 0.5f);

  // A forced staff pose: motion kind 4 for staff, children walk as before; a value that is not a
  // number forces nothing.
  const DrawnRun action = RunSwitches({{"KVL_PS2_ACTION", "4"}});
  EXPECT_EQ(action.switches, " 0 0 4");
  EXPECT_EQ(action.poses, " 0 4");
  const DrawnRun word = RunSwitches({{"KVL_PS2_ACTION", "four"}, {"KVL_PS2_BESIDE", "0"}});
  EXPECT_EQ(word.switches, " 0 0 -1");
  EXPECT_EQ(word.poses, " 0 0");
}

}  // namespace

// Ride name boards: splitting a name into two lines, taking over a model's sign textures, drawing
// into them again on a rename, and the regeneration calls.
#include "game/rides/ride_signs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/display.h"
#include "engine/scene/mesh.h"
#include "game/rides/ride_instances.h"
#include "game/save/file_paths.h"
#include "game/shell/player_settings.h"
#include "tests/game/rides/ride_support.h"
#include "tests/kit/sign_files.h"
#include "tests/sound/device/log_capture.h"

namespace kvl::test {
namespace {

// Checks how a ride's name is laid out on its two boards and how a model's own sign textures
// become drawable ones. The first test covers line splitting alone. The others load a small
// three-texture model through RideModels, call GenerateRideSign or RegenerateRideSign on it, then
// read the texture infos, states and name records back from the model. Regeneration goes by ride
// number, so those tests first put the set in gRideAnimSets through Number. Renderer type, texel
// format and local path are globals, which the fixture puts back or clears after each test.
TEST(RideSignLines, TheSpaceNearestTheMiddleSplitsAName) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    const char16_t* lineA;
    const char16_t* lineB;
  };
  // A null second line asks for a split and an empty one does not, which is why "Big Wheel Ride"
  // appears twice. Its 14 characters have spaces at 3 and 9. The middle is 7, so the space at 9
  // wins and gives "Big Wheel" and "Ride". Without a space the whole name stays on the first line.
  const Case cases[] = {
      {u"Big Wheel Ride", nullptr, u"Big Wheel", u"Ride"},
      {u"Carousel", nullptr, u"Carousel", u""},
      {u"Ghost Train", nullptr, u"Ghost", u"Train"},
      {u"A B", nullptr, u"A", u"B"},
      {u"Big Wheel Ride", u"", u"Big Wheel Ride", u""},
      {u"Top", u"Bottom", u"Top", u"Bottom"},
  };
  for (const Case& c : cases) {
    char16_t a[kSignLineSize], b[kSignLineSize];
    SplitSignLines(c.a, c.b, a, b);
    EXPECT_EQ(std::u16string(a), std::u16string(c.lineA));
    EXPECT_EQ(std::u16string(b), std::u16string(c.lineB));
  }
}

// Textures are numbered in the order they are added: 0 is the wood, 1 the first sign, 2 the second
// sign or a plain plank. The tests use these numbers directly, so the order must stay. The
// upper-case SIGN2.TGA makes sure the name is matched whatever its case.
kit::Mesh SignedMesh(bool second) {
  kit::Mesh mesh("board");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  const uint16_t one = mesh.Texture({"sign1.tga"});
  const uint16_t two = mesh.Texture({second ? "SIGN2.TGA" : "plank.tga"});
  mesh.Node("post").Box("post", {0, 0, 0}, {1, 4, 1}, 1, wood);
  mesh.Node("front", "post", {0, 3, 0}).Box("front", {0, 0, 0}, {4, 1, 0.2f}, 1, one);
  mesh.Node("back", "post", {0, 3, 1}).Box("back", {0, 0, 0}, {4, 1, 0.2f}, 1, two);
  return mesh;
}

class RideSigns : public RideModels {
 protected:
  void SetUp() override {
    RideModels::SetUp();
    savedFormat_ = gei_TextureSettings.mTexelFormat;
    savedRenderer_ = gPlayerSettings.mRendererType;
    gei_TextureSettings.mTexelFormat = 3;
    gKVFileInfo.SetLocalPath("KVL:Korvo Data:");
  }
  // The order matters: the ride numbers are emptied first so that none points at a destroyed set,
  // and the signs are released while their sets and models still exist, since RideModels::TearDown
  // destroys those.
  void TearDown() override {
    for (uint32_t e : instances_) gRideAnimSets[e] = nullptr;
    for (tag_sRideAnimSet* set : sets_) DestroyRideSign(set);
    RideModels::TearDown();
    gei_TextureSettings.mTexelFormat = savedFormat_;
    gPlayerSettings.mRendererType = savedRenderer_;
    gKVFileInfo.SetLocalPath("");
  }
  // The set under a free ride number, for the ride-number calls.
  uint32_t Number(tag_sRideAnimSet* set) {
    // Searches from the top slot down, keeping clear of low numbers such as 0, which a later test
    // uses as a ride that is not there. The loop has no lower bound, so at least one slot must be
    // free.
    uint32_t e = kRideSetSlots - 1;
    while (gRideAnimSets[e]) --e;
    gRideAnimSets[e] = set;
    instances_.push_back(e);
    return e;
  }
  static sTextureInfo* Infos(tag_sRideAnimSet* set) { return V3E2At<sTextureInfo>(set->mesh->model->p_TextureInfo); }
  static sTexture* States(tag_sRideAnimSet* set) { return V3E2At<sTexture>(set->mesh->model->p_Textures); }
  // Once a texture is taken over, p_Names leads to a sign record instead of a file name. The words
  // read here sit at bytes such as 6 and 18, which are not multiples of 4, hence the copy rather
  // than a direct read.
  static uint32_t RecordWord(tag_sRideAnimSet* set, uint32_t texture, uint32_t at) {
    uint32_t v = 0;
    std::memcpy(&v, V3E2At<uint8_t>(Infos(set)[texture].p_Names) + at, 4);
    return v;
  }
  // The word at byte 18 leads to the pixels, 128 by 128 of 32 bits. One pixel with a non-zero top
  // byte is enough to count as drawn.
  static bool AnyInk(tag_sRideAnimSet* set, uint32_t texture) {
    const auto* pixels = V3E2At<uint32_t>(RecordWord(set, texture, 18));
    for (uint32_t i = 0; i < 128 * 128; ++i)
      if (pixels[i] >> 24) return true;
    return false;
  }

  std::vector<uint32_t> instances_;
  int32_t savedFormat_ = 0, savedRenderer_ = 0;
};

TEST_F(RideSigns, NamedTexturesAreTakenOverAndRedrawnInPlace) {
  tag_sRideAnimSet* set = Load("board", {}, 1, 0x202, SignedMesh(true));
  ASSERT_NE(set, nullptr);
  kit::SignSettings look;
  look.background = true;
  look.backgroundPicture = kit::SolidSignPicture(256, 256, 255, 40, 80, 120);
  models_.Add("Rides:board:board.sgn", kit::SignFile(look));
  set->flags |= RSET_TYPE;
  ASSERT_TRUE(GenerateRideSign(set, "Rides:board:", nullptr, "KVL:Korvo Data:Data:Fonts", u"Big Wheel Ride", nullptr));
  EXPECT_TRUE(set->mesh->model->ul_Flags & MODEL_HAS_SIGNS);
  // The mask covers three bits. Both signs get 0x2, the first also 0x8 (together 0xA) and the
  // second 0x10 (together 0x12). The wood texture must keep all three clear.
  EXPECT_EQ(Infos(set)[1].ul_Flags & 0x1A, 0xAu);
  EXPECT_EQ(Infos(set)[2].ul_Flags & 0x1A, 0x12u);
  EXPECT_EQ(States(set)[1].us_TextureFlags & 0x480, 0x480);
  EXPECT_EQ(Infos(set)[0].ul_Flags & 0x1A, 0u);
  EXPECT_EQ(RecordWord(set, 1, 0) & SIGNTEX_GENERATED, SIGNTEX_GENERATED);
  EXPECT_EQ(RecordWord(set, 1, 6), 0x80008000u);
  ASSERT_NE(RecordWord(set, 1, 18), 0u);
  EXPECT_TRUE(AnyInk(set, 1));
  EXPECT_TRUE(AnyInk(set, 2));
  EXPECT_EQ(set->flags & 0x8000000, 0u);  // a type, not a placed ride

  // A rename draws into the same textures and the same pixel memory.
  const uint32_t pixels[2] = {RecordWord(set, 1, 18), RecordWord(set, 2, 18)};
  // Taken before the rename, so that a sign which was released and allocated again would show up
  // as a changed value.
  const uint32_t objects[2] = {States(set)[1].p_Texture, States(set)[2].p_Texture};
  const uint32_t ride = Number(set);
  // With the type flag gone the set counts as a placed ride, so this time the call must set
  // 0x8000000.
  set->flags &= ~RSET_TYPE;
  gPlayerSettings.mRendererType = 1;
  EXPECT_EQ(RegenerateRideSign(ride, "Rides:board", "board", u"Tea", u"Cups"), 1u);
  EXPECT_EQ(RecordWord(set, 1, 18), pixels[0]);
  EXPECT_EQ(RecordWord(set, 2, 18), pixels[1]);
  EXPECT_EQ(States(set)[1].p_Texture, objects[0]);
  EXPECT_EQ(States(set)[2].p_Texture, objects[1]);
  EXPECT_EQ(set->flags & 0x8000000, 0x8000000u);
}

// A settings file read only part way keeps nothing of what it gave (here a font far taller than the
// sign): the sign is drawn with the default look, and the log says so; fonts the file names but the
// font folder lacks are logged too.
TEST_F(RideSigns, ADamagedSettingsFileDrawsTheDefaultLookAndIsLogged) {
  tag_sRideAnimSet* set = Load("board", {}, 1, 0x202, SignedMesh(true));
  ASSERT_NE(set, nullptr);
  kit::SignSettings look;
  // A height this large would be carried into the drawing if the first font were kept from the cut
  // file.
  look.font1.height = 0x7FFFFFFF;
  look.font1.file = "Missing.ttf";
  std::vector<uint8_t> bytes = kit::SignFile(look);
  bytes.resize(17 + 392 + 20);  // the header, the first font and part of its shader
  models_.Add("Rides:board:board.sgn", bytes);
  set->flags |= RSET_TYPE;
  LogCapture log;
  ASSERT_TRUE(GenerateRideSign(set, "Rides:board:", nullptr, "KVL:Korvo Data:Data:Fonts", u"Big Wheel Ride", nullptr));
  EXPECT_TRUE(log.Has("ride sign: Rides:board:board.sgn cannot be read whole; the sign is drawn with the default look"))
      << log.Text();
  EXPECT_TRUE(set->mesh->model->ul_Flags & MODEL_HAS_SIGNS);

  // Whole, but its font file is not in the font folder.
  look.font1.height = -64;
  models_.Add("Rides:board:board.sgn", kit::SignFile(look));
  // A missing font is logged but does not make the call fail.
  ASSERT_TRUE(GenerateRideSign(set, "Rides:board:", nullptr, "KVL:Korvo Data:Data:Fonts", u"Tea Cups", nullptr));
  EXPECT_TRUE(log.Has("ride sign: the fonts Missing.ttf and  of Rides:board:board.sgn are not in")) << log.Text();
}

TEST_F(RideSigns, OneSignAloneIsRefusedAndLogged) {
  tag_sRideAnimSet* set = Load("half", {}, 1, 0x202, SignedMesh(false));
  ASSERT_NE(set, nullptr);
  LogCapture log;
  EXPECT_FALSE(GenerateRideSign(set, "Rides:half", "half", "KVL:Korvo Data:Data:Fonts", u"Swings", nullptr));
  // The log gives the mesh's own name, "board", not the "half" that was loaded and passed in.
  EXPECT_TRUE(log.Has("debug: Ride board does not have correctly set up signs")) << log.Text();
  // The first sign was found before the second proved missing, so its flags, state and name record
  // must all be as they were before the call.
  EXPECT_EQ(Infos(set)[1].ul_Flags & 0x1A, 0u);
  EXPECT_EQ(States(set)[1].us_TextureFlags & 0x480, 0);
  EXPECT_FALSE(set->mesh->model->ul_Flags & MODEL_HAS_SIGNS);
  // One byte longer than the 20 copied and zeroed, so the text is terminated even if the name
  // fills its field.
  char name[21] = {};
  std::memcpy(name, V3E2At<char>(Infos(set)[1].p_Names), 20);
  EXPECT_STREQ(name, "sign1.tga");  // the file name is back
  EXPECT_FALSE(GenerateRideSign(set, "Rides:half", "half", "KVL:Korvo Data:Data:Fonts", nullptr, nullptr));
}

TEST_F(RideSigns, RegenerationWithoutARendererOrANumberDrawsNothing) {
  tag_sRideAnimSet* set = Load("quiet", {}, 1, 0x202, SignedMesh(true));
  ASSERT_NE(set, nullptr);
  const uint32_t ride = Number(set);
  set->flags &= ~RSET_TYPE;
  // Without a renderer the call still returns 1 and marks the ride with 0x8000000, but leaves the
  // textures alone.
  gPlayerSettings.mRendererType = 0;
  EXPECT_EQ(RegenerateRideSign(ride, "Rides:quiet", "quiet", u"Big", u"Wheel"), 1u);
  EXPECT_EQ(Infos(set)[1].ul_Flags & 0x1A, 0u);  // nothing taken over, nothing drawn
  EXPECT_EQ(set->flags & 0x8000000, 0x8000000u);
  EXPECT_EQ(RegenerateRideSign(0u, "Rides:quiet", "quiet", u"Big", u"Wheel"), 0u);
  gKVFileInfo.SetLocalPath("");
  char font[kFontPathSize];
  EXPECT_EQ(GetFontPath(font), 0);
  // The same ride gave 1 above; with no font path to be had, regeneration now gives 0.
  EXPECT_EQ(RegenerateRideSign(ride, "Rides:quiet", "quiet", u"Big", u"Wheel"), 0u);
  gKVFileInfo.SetLocalPath("Korvo");
  ASSERT_EQ(GetFontPath(font), 1);
  // This local path has no colon at its end, unlike the one in SetUp, and the font path still gets
  // exactly one between the parts.
  EXPECT_STREQ(font, "Korvo:Data:Fonts");
}

}  // namespace
}  // namespace kvl::test

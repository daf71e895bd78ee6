// A wad's members made into what the game loads, over textures, lists, meshes and settings files the
// content kit writes.
#include "assets/bkw_worlds/bkw_members.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/kit/bkw_banks.h"
#include "tests/kit/bkw_boats.h"
#include "tests/kit/bkw_fsh.h"
#include "tests/kit/bkw_textures.h"

namespace kvl::assets {
namespace {

using Members = std::vector<BkwWadMember>;

std::vector<uint8_t> B(const std::string& s) { return {s.begin(), s.end()}; }
std::string S(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

std::vector<std::string> Names(const Members& members) {
  std::vector<std::string> names;
  for (const BkwWadMember& m : members) names.push_back(m.name);
  return names;
}

// Compares names exactly, case included, and answers null when there is none. The pointer leads
// into the list passed in, so that list must outlive it.
const BkwWadMember* Find(const Members& members, const std::string& name) {
  for (const BkwWadMember& m : members) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// Runs the conversion without tables or options, which leaves settings files as they are; the
// tests of filtering call ConvertMembers directly.
Members Convert(const Members& in, Log& log, bool lake = false) {
  return ConvertMembers(in, nullptr, nullptr, nullptr, "rides/Boat", log, lake);
}

// The TGA the kit's one-colour FSH becomes: opaque, so 24 bits.
std::vector<uint8_t> SolidTga24(uint16_t w, uint16_t h, uint32_t argb) {
  // The header is 18 bytes, with type 2 for uncompressed colour. Only the low byte of each size is
  // set, so the picture may be at most 255 on a side. Pixels are stored blue, green, red:
  // 0xFF112233 becomes 33 22 11.
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  tga[12] = static_cast<uint8_t>(w);
  tga[14] = static_cast<uint8_t>(h);
  tga[16] = 24;
  for (int i = 0; i < w * h; ++i) tga.insert(tga.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16)});
  return tga;
}

// A .fsh beats a .tga of the same name in any case, and it does so even when it cannot be
// converted: bad.fsh fails, BAD.tga is still dropped, and neither is in the result.
TEST(BkwMembers, TexturesBecomeTga) {
  Log log;
  std::vector<uint8_t> badFsh = {'S', 'H', 'P', 'I'};
  badFsh.resize(16, 0);
  const Members out = Convert({{"textures/Rock.fsh", kit::BkwFshSolid(1, 1, 0xFF112233)},
                               {"textures/rock.tga", kit::BkwTga32(1, 1, {0xFF000000})},
                               {"bad.fsh", badFsh},
                               {"BAD.tga", kit::BkwTga32(1, 1, {0xFF000000})},
                               {"grey.tga", kit::BkwGreyTga(2, 1, {10, 200}, 0x2F, "id", {1, 2})},
                               {"short.tga", kit::BkwGreyTga(2, 1, {10})},
                               {"glass.tga", kit::BkwTga32(1, 1, {0xFE010203})}},
                              log);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"textures/Rock.tga", "grey.tga", "short.tga", "glass.tga"}));
  EXPECT_EQ(out[0].bytes, SolidTga24(1, 1, 0xFF112233));
  // The grey picture becomes 24-bit colour by repeating each value three times. The id text and
  // the trailing bytes are gone and the last header byte is 0x20 instead of 0x2F.
  const std::vector<uint8_t> grey = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20,
                                     10, 10, 10, 200, 200, 200};
  EXPECT_EQ(out[1].bytes, grey);
  // One pixel where the size asks for two: the grey file is too short and passes through
  // unchanged, as does the glass texture, whose alpha 0xFE is not opaque.
  EXPECT_EQ(out[2].bytes, kit::BkwGreyTga(2, 1, {10}));
  EXPECT_EQ(out[3].bytes, kit::BkwTga32(1, 1, {0xFE010203}));
  EXPECT_EQ(log.texturesConverted, 2);
  EXPECT_EQ(log.text.str(),
            "    texture left out: rides/Boat/textures/rock.tga (a .fsh of the same name wins)\n"
            "    texture not converted: rides/Boat/bad.fsh: SHPI texture with no entry\n"
            "    texture left out: rides/Boat/BAD.tga (a .fsh of the same name wins)\n");
}

// A wad's members are the copy's and may be many: a cancel is taken before the next member, so none is
// converted once it was given.
TEST(BkwMembers, ACancelStopsBeforeTheNextMember) {
  const std::atomic<bool> cancel{true};
  Log log;
  // The log holds a pointer to the flag, so the flag has to live as long as the conversion runs.
  // It is set beforehand here, which is why not even the first texture is counted.
  log.cancel = &cancel;
  EXPECT_THROW(Convert({{"textures/Rock.fsh", kit::BkwFshSolid(1, 1, 0xFF112233)}}, log), BkwCancelled);
  EXPECT_EQ(log.texturesConverted, 0);
}

// The conversion works in place. The fourth byte of each pixel goes, the alpha bits in the last
// header byte are cleared (0x28 to 0x20), and the bytes after the picture, 7 and 8, are kept.
TEST(BkwMembers, OpaqueTgaLosesItsAlpha) {
  std::vector<uint8_t> opaque = kit::BkwTga32(2, 1, {0xFF010203, 0xFF040506}, 0x28, {7, 8});
  OpaqueTgaTo24(opaque);
  const std::vector<uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20,
                                         3, 2, 1, 6, 5, 4, 7, 8};
  EXPECT_EQ(opaque, expected);
  // Left alone are a picture with one pixel short of full alpha, one with fewer pixels than its
  // size needs, and a grey one.
  for (const std::vector<uint8_t>& unchanged :
       {kit::BkwTga32(2, 1, {0xFF010203, 0xFE040506}), kit::BkwTga32(2, 1, {0xFF010203}), kit::BkwGreyTga(1, 1, {5})}) {
    std::vector<uint8_t> bytes = unchanged;
    OpaqueTgaTo24(bytes);
    EXPECT_EQ(bytes, unchanged);
  }
}

// A list of frames is replaced by a still picture, a copy of the frame it names most often, added
// after the other members. The preload list of the same folder then names the new picture too.
TEST(BkwMembers, AnimatedTexturesAndPreloadLists) {
  const std::vector<uint8_t> w1 = kit::BkwFshSolid(1, 1, 0xFF000001);
  const std::vector<uint8_t> w2 = kit::BkwFshSolid(1, 1, 0xFF000002);
  struct Case {
    const char* what;
    Members in;
    std::vector<std::string> names;
    std::string report;
    uint32_t waterColour = 0;  // the frame anim/water.tga must hold, when it is written
    std::string qickload{};  // anim/qickload.txt afterwards
  };
  // Frame names are counted after .fsh has become .tga and without regard to case, so "w1.fsh
  // w2.fsh W1.FSH" gives w1.tga two uses. When the winner w9.tga is missing there is no second
  // choice, although w1.tga is present. An existing Water.tga blocks water.tga despite the
  // capital.
  const std::vector<Case> cases = {
      {"the most used frame",
       {{"anim/w1.fsh", w1}, {"anim/w2.fsh", w2}, {"anim/water.ifl", B("w1.fsh w2.fsh\n\tW1.FSH")},
        {"anim/qickload.txt", B(kit::BkwQickload({"w1.fsh", "w2.fsh"}))}},
       {"anim/w1.tga", "anim/w2.tga", "anim/qickload.txt", "anim/water.tga"},
       "    animated texture rides/Boat/anim/water.ifl written as water.tga, its most used frame (w1.tga)\n",
       0xFF000001, "w1.tga\nw2.tga\nwater.tga\n"},
      {"a tie goes to the earlier",
       {{"anim/w1.fsh", w1}, {"anim/w2.fsh", w2}, {"anim/water.ifl", B(kit::BkwIflList({"w2.tga", "w1.tga", "w1.tga", "w2.tga"}))}},
       {"anim/w1.tga", "anim/w2.tga", "anim/water.tga"},
       "    animated texture rides/Boat/anim/water.ifl written as water.tga, its most used frame (w2.tga)\n",
       0xFF000002, ""},
      {"the target is there",
       {{"anim/w1.fsh", w1}, {"anim/Water.tga", B("old")}, {"anim/water.ifl", B("w1.fsh")}},
       {"anim/w1.tga", "anim/Water.tga"},
       "    left out: rides/Boat/anim/water.ifl (water.tga is there already)\n"},
      {"the frame is missing",
       {{"anim/w1.fsh", w1}, {"anim/water.ifl", B("w9.fsh w9.fsh w1.fsh")}},
       {"anim/w1.tga"},
       "    left out: rides/Boat/anim/water.ifl (its frame w9.tga is not there)\n"},
      {"an empty list", {{"water.ifl", B(" \n")}}, {}, "    left out: rides/Boat/water.ifl (its frame  is not there)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    const Members out = Convert(c.in, log);
    EXPECT_EQ(Names(out), c.names);
    EXPECT_EQ(log.text.str(), c.report);
    // Zero marks the cases in which no picture is written, so there is nothing to look up.
    if (c.waterColour != 0) {
      ASSERT_NE(Find(out, "anim/water.tga"), nullptr);
      EXPECT_EQ(Find(out, "anim/water.tga")->bytes, SolidTga24(1, 1, c.waterColour));
    }
    if (const BkwWadMember* list = Find(out, "anim/qickload.txt")) {
      EXPECT_EQ(S(list->bytes), c.qickload);
    }
  }
}

TEST(BkwMembers, PreloadListsStayInStep) {
  // Holds trailing blanks, both kinds of line end, an empty line and a backslash path. The result
  // has plain line feeds and no trailing blanks, and keeps the empty line.
  const std::string list = "a.fsh  \r\n\nsub\\b.tga";
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    Members in = {{"set/a.fsh", kit::BkwFshSolid(1, 1, 0xFF000000)}, {"set/qickload.txt", B(list)},
                  {"empty/QICKLOAD.TXT", {}}};
    // The list's "sub\b.tga" has to find this member: it is looked up from the list's own folder,
    // with the backslash as a slash and case ignored. The name is still written back as the list
    // spelled it.
    if (present) in.push_back({"set/sub/B.TGA", kit::BkwTga32(1, 1, {0x80000000})});
    Log log;
    const Members out = Convert(in, log);
    EXPECT_EQ(S(Find(out, "set/qickload.txt")->bytes), present ? "a.tga\n\nsub\\b.tga\n" : "a.tga\n\n");
    EXPECT_EQ(log.text.str(),
              present ? "" : "    qickload name left out: rides/Boat/set/qickload.txt: sub\\b.tga (not in this wad)\n");
    EXPECT_TRUE(Find(out, "empty/QICKLOAD.TXT")->bytes.empty());
  }
}

// Meshes in the Textures and stexture folders are dropped whether or not the ride is the lake's.
// The flag affects just the remaining boat, whose wake is hidden away from the lake.
TEST(BkwMembers, MeshesAndOnlineFilesLeftOutOrWakesHidden) {
  const std::vector<uint8_t> boat = kit::BkwBoat().Bytes();
  const Members in = {{"Textures/ball.md2", boat}, {"stexture/x.MD2", boat}, {"rides/ball.md2", boat},
                      {"online_ride.sam", B("Info.Id 1\n")}, {"ride.sam", B("Info.Id 1\n")}};
  for (bool lake : {false, true}) {
    SCOPED_TRACE(lake);
    Log log;
    const Members out = Convert(in, log, lake);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"rides/ball.md2", "ride.sam"}));
    // Equal bytes are expected for the lake ride and changed bytes for the other, so one
    // comparison covers both passes.
    EXPECT_EQ(out[0].bytes == boat, lake);
    EXPECT_EQ(out[1].bytes, B("Info.Id 1\n"));
    EXPECT_EQ(log.text.str(), std::string("    left out: rides/Boat/Textures/ball.md2 (a mesh among the textures)\n"
                                          "    left out: rides/Boat/stexture/x.MD2 (a mesh among the textures)\n") +
                                  (lake ? "" : "    wake hidden: rides/Boat/rides/ball.md2 (Brackwell draws it on its lake)\n") +
                                  "    left out: rides/Boat/online_ride.sam (online)\n");
  }
  Log log;
  EXPECT_TRUE(Convert({}, log).empty());
  EXPECT_EQ(log.text.str(), "");
}

// The coaster file is adjusted before it is filtered. Section 7 covers pitches from -90 to 0, here
// the climbs, and section 4 the rest; the two are swapped and the lift's own section is left out.
TEST(BkwMembers, SettingsFilesAreFiltered) {
  const std::vector<SamRow> table = kit::BkwTestSamTable();
  BkwSamOptions options;
  options.idKeys = {"Info.Id"};
  // Id 9 is not in the map, so ride.sam is reported as not remapped. The same id in online_x.sam
  // gives no such line, because that member is dropped before its settings are read.
  const std::map<int32_t, int32_t> ids = {{3, 5003}};
  options.idMap = &ids;
  const std::string coaster =
      "sCoasterType.fMaxSpeedAtMaxSetting 30\nsCoasterType.fGravity 9.8\n"
      "sCoasterType.bSpecialIsTrough 1\nsCoasterType.uiWinchCrossSection 4\n"
      "asCrossSectionSelects[0].usCrossSectionIndex 4\nasCrossSectionSelects[1].usCrossSectionIndex 7\n"
      "asCrossSectionSelects[1].fPitchRangeMin -90\nasCrossSectionSelects[1].fPitchRangeMax 0\n";
  const Members in = {{"Coaster.sam", B(coaster)}, {"ride.sam", B("Info.Id 9\nInfo.Bogus 1\n")},
                      {"online_x.sam", B("Info.Id 9\n")}};
  Log log;
  const Members out = ConvertMembers(in, &table, &options, &table, "rides/Loop", log, false);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"Coaster.sam", "ride.sam"}));
  EXPECT_EQ(log.text.str(),
            "    coaster speed: rides/Loop/Coaster.sam: fMaxSpeedAtMaxSetting 30 left out, the game's own speed limits "
            "apply\n"
            "    trough belt: rides/Loop/Coaster.sam: climbs showed cross section 7 and the rest and the lift 4; swapped "
            "and the lift's left out, so the belt shows on climbs and the water on the rest\n"
            "    id not remapped: rides/Loop/ride.sam: Info.Id 9\n"
            "    left out: rides/Loop/online_x.sam (online)\n");
  EXPECT_TRUE(log.dropped.count("rides/Loop: sCoasterType.fGravity"));
  EXPECT_TRUE(log.dropped.count("rides/Loop: Info.Bogus"));
  // Statements the coaster step deals with have their own report lines and must not appear again
  // among the dropped ones, unlike fGravity, which the table does not know.
  for (const char* asked : {"sCoasterType.fMaxSpeedAtMaxSetting", "sCoasterType.uiWinchCrossSection",
                            "asCrossSectionSelects[0].usCrossSectionIndex"}) {
    EXPECT_FALSE(log.dropped.count(std::string("rides/Loop: ") + asked)) << asked;
  }

  // Without the coaster table the coaster file is filtered like any other.
  Log plain;
  ConvertMembers(in, &table, &options, nullptr, "rides/Loop", plain, false);
  EXPECT_TRUE(plain.dropped.count("rides/Loop: sCoasterType.fMaxSpeedAtMaxSetting"));

  Log refused;
  // An empty table is not the same as a null one. Null turns filtering off, while an empty table
  // means that nothing is registered for the file and stops at the first settings member,
  // Coaster.sam.
  const std::vector<SamRow> none;
  try {
    ConvertMembers(in, &none, &options, nullptr, "rides/Loop", refused, false);
    ADD_FAILURE() << "no error";
  } catch (const BkwConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "rides/Loop/Coaster.sam: no settings table registered for this .sam file");
  }
}

}  // namespace
}  // namespace kvl::assets

// The lobby descriptor and theme descriptors: the line reader as a table of cases, and the kit's
// files read back from a game folder by the lobby's own reader (line feeds and CR LF alike).
#include "game/lobby/lobby_descriptors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/lobby/lobby.h"
#include "game/lobby/lobby_flying.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_theme_islands.h"
#include "host/content_overlays.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/lobby_files.h"

namespace {

// Every line the theme reader understood, as text.
class DescriptorTrace : public ThemeDescriptorSink {
 public:
  // Writes one island as a line. The heading is cut to whole degrees and the height is multiplied
  // by ten to keep one decimal, so 90.0 and 2.5 read as 90 and 25.
  void Island(int index, const std::string& file, const std::string& isle, const std::string& gate,
              const std::u16string& name, float heading, float height) override {
    // Narrows the name one character at a time, which holds for the plain ASCII names used in
    // these tests.
    std::string display(name.begin(), name.end());
    seen.push_back("island " + std::to_string(index) + " " + file + " " + isle + " " + gate + " " + display + " " +
                   std::to_string(static_cast<int>(heading)) + " " + std::to_string(static_cast<int>(height * 10)));
  }
  // The position is folded into one sum and the speed multiplied by ten: 10, 20, 30 and 1.5 read
  // as 60 and 15.
  void FlyingMesh(const std::string& file, const std::string& mesh, int count, float x, float y, float z,
                  float speed) override {
    seen.push_back("flying " + file + " " + mesh + " " + std::to_string(count) + " " +
                   std::to_string(static_cast<int>(x + y + z)) + " " + std::to_string(static_cast<int>(speed * 10)));
  }
  void Lightning(int mask) override { seen.push_back("lightning " + std::to_string(mask)); }
  void Rainy(int rain) override { seen.push_back("rainy " + std::to_string(rain)); }
  void SkyColour(int r, int g, int b) override {
    seen.push_back("sky " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
  }
  // Kept in the order the reader reported them, so a comparison checks order as well as content.
  std::vector<std::string> seen;
};

// Hands the reader a pointer and a length, so it has to stop at the length given even when a line
// is cut off in the middle.
std::vector<std::string> ThemeLines(const std::string& text) {
  DescriptorTrace trace;
  ParseThemeDescriptorText(text.data(), text.size(), trace);
  return trace.seen;
}

TEST(LobbyDescriptorLines, ThemeLinesAsATable) {
  // An empty list means that the whole text was ignored, as with a leading space, a lower-case
  // keyword or a space before the parenthesis. A word that isn't a number counts as 0, and text
  // after the closing parenthesis does no harm.
  const struct {
    const char* text;
    std::vector<std::string> seen;
  } cases[] = {
      {"ISLAND(2, \"data\\lobby\\jungle\", \"j_isle\", \"j_gate\", \"Jungle\", 90.0, 2.5)\n",
       {"island 2 data\\lobby\\jungle j_isle j_gate Jungle 90 25"}},
      {" ISLAND(2, \"a\", \"b\", \"c\", \"d\", 0, 0)\nisland(2, \"a\", \"b\", \"c\", \"d\", 0, 0)\nISLAND (1)\n", {}},
      // A line without its closing parenthesis or a quote is ignored; nothing past it is read.
      {"ISLAND(1, \"a\", \"b\", \"c\", \"d\", 0, 0\nLIGHTNING(3)\n", {"lightning 3"}},
      {"ISLAND(1, \"a\", \"b\", \"c\", \"d", {}},
      {"SKYCOLOUR(1,2", {}},
      {"FLYINGMESH(\"data/lobby/birds\", \"gull\", 5, 10, 20, 30, 1.5)\r\nRAINY( 7 )junk\r\nSKYCOLOUR(1,2,3)\r\n",
       {"flying data/lobby/birds gull 5 60 15", "rainy 7", "sky 1 2 3"}},
      {"// a comment\n\nLIGHTNING(x)\n", {"lightning 0"}},
      // Numbers are bounded at load: a heading within one turn, decimals, counts and colours in range.
      {"ISLAND(1, \"a\", \"b\", \"c\", \"d\", 1e12, 1e30)\nISLAND(1, \"a\", \"b\", \"c\", \"d\", -725, nan)\n"
       "ISLAND(1, \"a\", \"b\", \"c\", \"d\", inf, -inf)\n",
       {"island 1 a b c d 280 1000000", "island 1 a b c d -5 0", "island 1 a b c d 0 -1000000"}},
      {"FLYINGMESH(\"f\", \"m\", 2147483647, 1e30, 0, 0, -1e30)\nFLYINGMESH(\"f\", \"m\", -4, 0, 0, 0, 0)\n"
       "SKYCOLOUR(-1,256,99999999999)\n",
       {"flying f m 1000 100000 -1000000", "flying f m 0 0 0", "sky 0 255 255"}},
  };
  // Some results worked out: a heading of -725 loses two turns and leaves -5, and 1e12 leaves 280
  // after whole turns of 360. A height of 1e30 is held to 100000, which the trace prints as
  // 1000000. Not-a-number becomes 0, counts stay within 0 to 1000, and a colour too large for an
  // integer still ends at 255.
  for (const auto& c : cases) EXPECT_EQ(ThemeLines(c.text), c.seen) << c.text;
}

TEST(LobbyDescriptorLines, TheLobbyDescriptorKeepsIndexesZeroToNine) {
  CLBLobbyGlobals globals;
  const std::string text =
      "ISLANDFOV(60.5)\r\nSPINRADIUS(40)\nSPINRADIUS(41)\n ISLANDFOV(1)\nISLANDCAMERAPOSITION(9, 900, 33.5)\n"
      "ISLANDCAMERAPOSITION(10, 1, 1)\nISLANDCAMERAPOSITION(-1, 1, 1)\nISLANDCAMERAPOSITION(3, 7\nGLOBERADIUSIN(";
  // The result has one bit for each kind of line that was accepted, three here. The unfinished
  // GLOBERADIUSIN line sets none.
  const uint32_t seen = globals.ParseLobbyDescriptorText(text.data(), text.size());
  // The second ISLANDFOV line begins with a space and is ignored, so the first value stands.
  EXPECT_FLOAT_EQ(globals.mIslandFov, 60.5f);
  EXPECT_FLOAT_EQ(globals.mSpinRadius, 41.0f);  // the later value
  // Nine is the highest index accepted; the lines for 10 and -1 are dropped rather than written
  // outside the arrays.
  EXPECT_FLOAT_EQ(globals.mIslandX[9], 900.0f);
  EXPECT_FLOAT_EQ(globals.mIslandZ[9], 33.5f);
  // The line for index 3 has no closing parenthesis, so not even its readable 7 is stored.
  EXPECT_FLOAT_EQ(globals.mIslandX[3], 0.0f);
  EXPECT_FLOAT_EQ(globals.mGlobeRadiusIn, 0.0f);
  EXPECT_EQ(seen, (1u << 0) | (1u << 2) | (1u << 6));
  // Parsed into the same object, so these values replace the earlier ones: the spin radius goes
  // from 41 to -100000. Decimals are held within 100000 either way, infinities included, and
  // not-a-number gives 0.
  const std::string huge = "SPINSPEED(1e38)\nSPINRADIUS(-inf)\nVERTICALOFFSET(nan)\nISLANDCAMERAPOSITION(1, 1e9, -1e9)\n";
  globals.ParseLobbyDescriptorText(huge.data(), huge.size());
  EXPECT_FLOAT_EQ(globals.mSpinSpeed, 100000.0f);
  EXPECT_FLOAT_EQ(globals.mSpinRadius, -100000.0f);
  EXPECT_FLOAT_EQ(globals.mVerticalOffset, 0.0f);
  EXPECT_FLOAT_EQ(globals.mIslandX[1], 100000.0f);
  EXPECT_FLOAT_EQ(globals.mIslandZ[1], -100000.0f);
  EXPECT_EQ(LobbyGamePath("data\\lobby/jungle"), "data:lobby:jungle");
}

// ---- The kit's files through the game's file calls ----

class LobbyDescriptorFiles : public kvl::test::RootsTest {
 protected:
  // The lobby here is a plain member that is never initialised; the tests fill in its globals
  // themselves, and the global pointer lets the screens find it.
  void SetUp() override {
    RootsTest::SetUp();
    gModBkwIslands = 0;
    gLobby = &lobby;
    gLobbyMeshes = new CLBLobbyMeshes;
  }
  void TearDown() override {
    delete gLobbyMeshes;
    gLobbyMeshes = nullptr;
    gLobby = nullptr;
    // The lobby member lives on past this function, so its pointer is cleared as well as freed.
    delete lobby.mGlobals;
    lobby.mGlobals = nullptr;
    gModBkwIslands = 0;
    RootsTest::TearDown();
  }
  void Write(bool crlf) {
    kvl::kit::GameData data;
    kvl::kit::ThemeDescriptor jungle, water;
    // An attribute line belongs to the island before it: the lightning goes to the first jungle
    // island, the rain and sky colour to the second. The two spell the same folder with different
    // slashes, and the third has an index just past the highest allowed.
    jungle.Island(1, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 90, 2.5f)
        .Lightning(5)
        .Island(2, "data/lobby/jungle", "jungle_isle", "jungle_gate", "Jungle", 0, 3)
        .Rainy(1)
        .SkyColour(10, 20, 255)
        .Island(10, "data/lobby/jungle", "x", "y", "Far", 0, 0);
    // Starts with an attribute line before any island, and gives index 0, which the online screen
    // overrides.
    water.Lightning(9).Island(0, "data\\lobby\\water", "water_isle", "water_gate", "Water", 0, 4.5f).Rainy(2);
    kvl::kit::ThemeDescriptor arabian;
    arabian.Island(3, "data\\lobby\\arabian", "arabian_isle", "arabian_gate", "Arabian", 0, 6.5f).SkyColour(1, 2, 3);
    kvl::kit::AddLobby(data, kvl::kit::StandardLobby(), {{"jungle", jungle}, {"water", water}, {"arabian", arabian}},
                       crlf);
    data.WriteGameFolder(game());
  }
  CLBLobby lobby;
};

TEST_F(LobbyDescriptorFiles, TheKitsFilesReadBackWithEitherLineEnd) {
  for (bool crlf : {false, true}) {
    Write(crlf);
    // On the first round the pointer is null, and deleting null does nothing.
    delete lobby.mGlobals;
    lobby.mGlobals = new CLBLobbyGlobals;
    // Has to come before any theme is read, since an island takes its x and z from the positions
    // parsed here.
    lobby.mGlobals->ParseLobbyDescriptor();
    EXPECT_FLOAT_EQ(lobby.mGlobals->mIslandFov, 60) << crlf;
    EXPECT_FLOAT_EQ(lobby.mGlobals->mSpinSpeed, 0.01f) << crlf;
    EXPECT_FLOAT_EQ(lobby.mGlobals->mGlobeRadiusOut, 90) << crlf;
    EXPECT_FLOAT_EQ(lobby.mGlobals->mIslandX[2], 200) << crlf;
    EXPECT_FLOAT_EQ(lobby.mGlobals->mIslandZ[9], 500) << crlf;

    CLBScreenComponentThemeIslands screen;
    // An index of -1 keeps the indexes written in the file.
    screen.ParseThemeDescriptor("jungle", nullptr, -1, nullptr, nullptr);
    ASSERT_EQ(screen.IslandCount(), 2) << crlf;  // index 10 is skipped
    const CLBIsland& first = *screen.IslandAt(0);
    const CLBIsland& second = *screen.IslandAt(1);
    EXPECT_STREQ(first.Name(), "jungle");
    EXPECT_STREQ(second.Name(), "jungle");
    // Both spellings of the folder name one game path, the models' file.
    ASSERT_NE(first.mIslandMesh, nullptr);
    EXPECT_STREQ(first.mIslandMesh->mFileName.m_text, "data:lobby:jungle");
    EXPECT_STREQ(second.mGateMesh->mFileName.m_text, "data:lobby:jungle");
    EXPECT_STREQ(first.mGateMesh->mMeshName.m_text, "jungle_gate");
    EXPECT_EQ(std::u16string(first.mDisplayName.m_text), u"Jungle");
    EXPECT_EQ(first.mLightning, 5);
    EXPECT_EQ(first.mRainy, 0);
    EXPECT_EQ(second.mRainy, 1);
    // Colour parts are stored shifted left by sixteen bits, so 255 is held as 16711680.
    EXPECT_EQ(second.mSkyColour[2], 255 << 16);
    // The file gives degrees and the island keeps radians: 90 becomes half of pi.
    EXPECT_NEAR(first.mHeading, 1.5707963f, 1e-6f);
    EXPECT_EQ(first.mShown, 1);
    // The x and z come from the lobby descriptor's place for index 1, while the y is the height
    // from the island's own line.
    EXPECT_FLOAT_EQ(first.mPosition.x, 100);
    EXPECT_FLOAT_EQ(first.mPosition.y, 2.5f);
    EXPECT_FLOAT_EQ(first.mPosition.z, 500);

    // The online screen's index replaces the file's; an attribute line before any island is ignored.
    CLBScreenComponentOnlineIslands online;
    online.ParseThemeDescriptor("water", nullptr, 7, nullptr, nullptr);
    ASSERT_EQ(online.IslandCount(), 1);
    EXPECT_EQ(online.IslandAt(0)->mOrder, 7);
    // Place 7 lies at x 700, so the index passed in decides the position as well as the order.
    EXPECT_FLOAT_EQ(online.IslandAt(0)->mPosition.x, 700);
    EXPECT_EQ(online.IslandAt(0)->mLightning, 0);
    EXPECT_EQ(online.IslandAt(0)->mRainy, 2);
  }
}

TEST_F(LobbyDescriptorFiles, ASiblingWorldTakesItsPlaceOnTheSecondRingAndKeepsItsHeight) {
  Write(true);
  lobby.mGlobals = new CLBLobbyGlobals;
  lobby.mGlobals->ParseLobbyDescriptor();
  for (uint8_t ring : {0, 1}) {
    // The flag is read while the theme is parsed, so it is set first and a new screen is made for
    // each ring. The same file line gives order 3 at (300, 500) without it and order 4 at (350,
    // 930) with it.
    gModBkwIslands = ring;
    CLBScreenComponentThemeIslands screen;
    // Asked for with a capital letter although the kit's theme is named in lower case; the island
    // is still found.
    screen.ParseThemeDescriptor("Arabian", nullptr, -1, nullptr, nullptr);
    ASSERT_EQ(screen.IslandCount(), 1);
    const CLBIsland& island = *screen.IslandAt(0);
    EXPECT_EQ(island.mOrder, ring ? 4 : 3);
    EXPECT_FLOAT_EQ(island.mPosition.x, ring ? 350 : 300);
    EXPECT_FLOAT_EQ(island.mPosition.y, 6.5f);
    EXPECT_FLOAT_EQ(island.mPosition.z, ring ? 930 : 500);
  }
}

// A descriptor larger than the format holds (its good lines first, then a long tail) is not read into
// memory, and a pipe in a descriptor's place is not waited for: each reads as missing.
TEST_F(LobbyDescriptorFiles, AnOversizedDescriptorOrAPipeReadsAsMissing) {
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe" : "an oversized file");
    // Written again for each case, because the round before ends by removing the descriptor.
    Write(false);
    const std::filesystem::path file = game() / "data" / "lobby" / "lobby.txt";
    ASSERT_TRUE(std::filesystem::exists(file));
    if (pipe) {
      std::filesystem::remove(file);
      // Opening a pipe for plain reading blocks until something opens it for writing, and nothing
      // here does, so a reader that just opened it would hang the test.
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else {
      // Adds 1 MiB of line feeds after the good lines. A reader that took just the start of the
      // file would still find the field of view of 60, so the zeroes below prove that the file was
      // refused whole.
      std::ofstream(file, std::ios::app) << std::string(1u << 20, '\n');
    }
    delete lobby.mGlobals;
    lobby.mGlobals = new CLBLobbyGlobals;
    lobby.mGlobals->ParseLobbyDescriptor();
    EXPECT_FLOAT_EQ(lobby.mGlobals->mIslandFov, 0);
    EXPECT_FLOAT_EQ(lobby.mGlobals->mIslandX[2], 0);
    std::filesystem::remove(file);
  }
}

// No kit files are written in this test, so both readers meet an absent file and have to leave
// zeroes and an empty screen behind.
TEST_F(LobbyDescriptorFiles, MissingFilesGiveZeroesAndNoIslands) {
  lobby.mGlobals = new CLBLobbyGlobals;
  lobby.mGlobals->ParseLobbyDescriptor();
  EXPECT_FLOAT_EQ(lobby.mGlobals->mSpinRadius, 0);
  EXPECT_FLOAT_EQ(lobby.mGlobals->mIslandX[0], 0);
  CLBScreenComponentThemeIslands screen;
  screen.ParseThemeDescriptor("jungle", nullptr, -1, nullptr, nullptr);
  EXPECT_EQ(screen.IslandCount(), 0);
}

}  // namespace

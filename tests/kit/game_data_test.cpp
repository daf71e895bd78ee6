// The builder: what Minimal() holds, the calls that change it, and that the same calls write the
// same tree.
#include "tests/kit/game_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/containers/sha256.h"
#include "host/game_paths.h"
#include "tests/kit/pictures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::test::TempDir;

// Every regular file under dir by its relative path, with its SHA-256.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  // Folders are entered with a trailing slash and no hash, so comparing two trees also catches a
  // missing empty folder. Generic paths use '/' on every platform, which keeps the keys in the
  // tests valid.
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    const std::string relative = fs::relative(item.path(), dir).generic_string();
    if (item.is_directory()) {
      tree[relative + "/"] = "";
    } else {
      const std::string bytes = kvl::test::ReadFile(item.path());
      tree[relative] = kvl::assets::Sha256::Of(bytes.data(), bytes.size()).Hex();
    }
  }
  return tree;
}

// Makes one change of each sort: a value replaced, a row set to what it already holds, a text, raw
// bytes with 0 and 255 among them, and a packed folder. It starts from a fresh Minimal() on each
// call, so two results share no state.
kvl::kit::GameData Changed() {
  kvl::kit::GameData data = kvl::kit::Minimal();
  data.Sam("data:levels:jungle:Standard.sam").Set("Costs.PathCell", 12);
  data.Sam("data:levels:jungle:hoardings.sam").Row("HoardingClicks", 4, {{"X", "512"}});
  data.Text(1006, 403, u"Restart?");
  data.Put("data:x.bin", std::vector<uint8_t>{0, 1, 255});
  data.Put("data:ui:menu.txt", "menu");
  data.Pack("data:ui");
  return data;
}

TEST(KitGameData, MinimalHoldsTheShellLanguageAndJungle) {
  const std::map<std::string, std::string> files = kvl::kit::Minimal().Files();
  std::vector<std::string> expected = {
      "data/high.sam",
      "data/levels/Standard.sam",
      "data/levels/jungle/Scape.omp",
      "data/levels/jungle/Standard.sam",
      "data/levels/jungle/Terrain/Base.map",
      "data/levels/jungle/Terrain/base.lnd",
      "data/levels/jungle/Terrain/base.md2",
      "data/levels/jungle/Terrain/textures/grass.tga",
      "data/levels/jungle/endhoardings.sam",
      "data/levels/jungle/hoardings.sam",
      "data/levels/jungle/sky/sky.tga",
      "data/levels/jungle/sky/sky_cyl.tga",
      "data/levels/jungle/sky/sky_rgb.tga",
      "data/low.sam",
      "data/med.sam",
      "data/online.sam",
      "data/sound.sam",
      "data/Language/English/MBToUni.dat",
      "data/Language/English/ResIdx.dat",
      "data/Language/English/UniToMB.dat",
  };
  // These loops repeat the id ranges from the builder as plain numbers, so that changing a range
  // there fails here until the list is changed too.
  for (int id = 1000; id <= 1020; ++id) expected.push_back("data/Language/English/Table" + std::to_string(id) + ".tab");
  for (int id = 1021; id <= 1052; ++id) expected.push_back("data/Language/English/Font" + std::to_string(id) + ".fnt");
  for (const kvl::kit::KitFeature& f : kvl::kit::kKitFeatures) {
    const std::string folder = std::string("data/levels/jungle/Features/") + f.entry + "/";
    expected.push_back(folder + f.entry + ".sam");
    expected.push_back(folder + "English.txt");
  }
  for (const auto& [path, bytes] : kvl::kit::DynamicTextures())
    expected.push_back("data/Generic/Dynamic/Textures/" + path.substr(path.rfind(':') + 1));
  for (const auto& [path, bytes] : kvl::kit::PostcardPictures())
    expected.push_back("data/postcard/" + path.substr(path.rfind(':') + 1));
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : files) paths.push_back(path);
  // Files() is ordered by the spelt path, byte by byte, which puts "data/Language" before
  // "data/high.sam". Sorting the expected names the same way lets the list above keep a readable
  // order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  // Features is listed although the gates, lights and bus have files in it: a folder asked for by
  // name stays in the list whether or not it is empty.
  EXPECT_EQ(kvl::kit::Minimal().Folders(),
            (std::vector<std::string>{"data/levels/jungle/Features", "data/levels/jungle/Rides", "data/levels/jungle/Shops",
                                      "data/levels/jungle/Sideshow", "data/levels/jungle/Upgrades"}));

  // Fragments, not whole files, so unrelated settings can change freely. They also fix how a long
  // field list is broken up: the six MapInfo fields come out as two lines of three.
  const struct {
    const char* file;
    std::vector<std::string> lines;
  } holds[] = {
      {"data/online.sam", {"OnlineInfo.MailPort\t0\n", "OnlineInfo.VoteServer\t\"127.0.0.1\"\n"}},
      {"data/low.sam", {".PARTICLEDENSITY\t1\t0\t500\n", "GameOptions.TOTALPARTICLES\t1000\n",
                        "GameOptions.NUMKIDS.WEATHER.WATER.LOBBYOBJECTS\t0\t0\t1\t0\n"}},
      {"data/levels/Standard.sam",
       {"MapInfo.HeightfieldXStart.HeightfieldYStart.HeightfieldWidth\t0\t0\t128\n",
        "MapInfo.HeightfieldHeight.FixedItemOriginX.FixedItemOriginY\t128\t0\t0\n", "PeepTypes[1].", "LightNormal.X.Y.Z\t-0.5\t-0.5\t-0.707\n", "NumSkyObjects.n\t0\n", "Seasons[3]."}},
      {"data/levels/jungle/Standard.sam", {"Costs.PathCell\t10\n"}},
      {"data/levels/jungle/hoardings.sam", {"HoardingClicks[3].X.Y\t-16\t32\n", "HoardingClicks[4].X\t512\n"}},
  };
  for (const auto& h : holds)
    for (const std::string& line : h.lines) EXPECT_NE(files.at(h.file).find(line), std::string::npos) << h.file << ": " << line;
  // A single line break means that the theme's file holds its one override and nothing copied from
  // the base level.
  EXPECT_EQ(std::count(files.at("data/levels/jungle/Standard.sam").begin(),
                       files.at("data/levels/jungle/Standard.sam").end(), '\n'), 1);
}

TEST(KitGameData, CallsChangeFilesInPlace) {
  const std::map<std::string, std::string> files = Changed().Files();
  EXPECT_EQ(files.at("data/levels/jungle/Standard.sam"), "Costs.PathCell\t12\n");
  // Setting row 4 to the X 512 it already has must neither add a second row nor alter the file.
  EXPECT_EQ(files.at("data/levels/jungle/hoardings.sam"), kvl::kit::Minimal().Files().at("data/levels/jungle/hoardings.sam"));
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(files.at("data/x.bin"), std::string("\0\1\xFF", 3));
  EXPECT_EQ(files.count("data/ui/menu.txt"), 0u);
  EXPECT_EQ(files.at("data/ui.wad").substr(0, 4), "DWMW");
  EXPECT_NE(files.at("data/Language/English/Table1006.tab").find("Restart?"), std::string::npos);

  // Letter case does not make another file; the first spelling stays.
  kvl::kit::GameData data;
  data.Sam("data:Levels:A.sam").Set("G.F", 1);
  // Lower-cased, this is the same key as the line before, so the value 2 replaces 1 and the path
  // keeps its first spelling, "data/Levels/A.sam".
  data.Sam("DATA/levels/a.SAM").Set("G.F", 2);
  EXPECT_EQ(data.Files(), (std::map<std::string, std::string>{{"data/Levels/A.sam", "G.F\t2\n"}}));
  data.Put("data:levels:a.sam", "raw");
  EXPECT_EQ(data.Files().at("data/Levels/A.sam"), "raw");
  // The Put above turned the entry into raw bytes, so asking for it as a settings text is refused;
  // the bytes are not parsed back.
  EXPECT_THROW(data.Sam("data:levels:a.sam"), std::invalid_argument);
  // Nor another folder: a file given under a folder spelt otherwise lands in the folder as first
  // spelt, and a folder new under it keeps its own spelling.
  data.Put("DATA:LEVELS:Weather:snow.tga", "s");
  // Only "rain" is new here. The folders above it take their noted spellings, giving
  // "data/Levels/Weather/rain/drop.tga".
  data.Put("Data:levels:WEATHER:rain:drop.tga", "d");
  data.Folder("data:Levels:weather:Empty");
  const std::map<std::string, std::string> respelt = data.Files();
  EXPECT_EQ(respelt.at("data/Levels/Weather/snow.tga"), "s");
  EXPECT_EQ(respelt.at("data/Levels/Weather/rain/drop.tga"), "d");
  // A.sam, snow.tga and drop.tga: a second spelling of any folder has added no extra file.
  EXPECT_EQ(respelt.size(), 3u);
  EXPECT_EQ(data.Folders(), std::vector<std::string>{"data/Levels/Weather/Empty"});
  EXPECT_THROW(data.Put("data:..:escape", ""), std::invalid_argument);
  // Only separators, so no part is left and the path counts as empty.
  EXPECT_THROW(data.Put("::", ""), std::invalid_argument);
}

TEST(KitGameData, TwoWritesGiveTheSameTree) {
  TempDir dir;
  // Each tree comes from its own builder, so equality covers building as well as writing.
  Changed().WriteGameFolder(dir / "one");
  Changed().WriteGameFolder(dir / "two");
  const std::map<std::string, std::string> one = Tree(dir / "one");
  EXPECT_EQ(one, Tree(dir / "two"));
  EXPECT_EQ(one.count("data/levels/jungle/Rides/"), 1u);
  EXPECT_EQ(one.count("data/ui.wad"), 1u);
  size_t files = 0;
  for (const auto& [path, hash] : one) files += path.ends_with("/") ? 0 : 1;
  // Folders end in a slash and are not counted, so this shows that writing leaves exactly the
  // listed files on disk, with none lost or added.
  EXPECT_EQ(files, Changed().Files().size());
}

// The weather's pictures and the dynamic meshes' textures, given in the game's own "Data" spelling
// into a tree the kit spells "data": the game's path lookup finds every one of them, which it
// cannot when the two spellings are two folders side by side (it walks into the first only).
TEST(KitGameData, FilesGivenInAnotherLetterCaseAreFoundByTheGame) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  // Minimal() already holds the dynamic textures; putting them again replaces those entries, while
  // the weather pictures are new.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures = kvl::kit::DynamicTextures();
  for (auto& picture : kvl::kit::WeatherPictures()) pictures.push_back(std::move(picture));
  for (const auto& [path, bytes] : pictures) data.Put(path, bytes);
  TempDir dir;
  data.WriteGameFolder(dir.path());
  size_t tops = 0;
  for (const auto& item : fs::directory_iterator(dir.path())) tops += item.is_directory() ? 1 : 0;
  // Had "Data" and "data" been kept apart, a disk that tells letter case apart would show two
  // folders here. On one that does not, this count alone would prove little.
  EXPECT_EQ(tops, 1u);
  for (const auto& [path, bytes] : pictures) {
    // The lookup gets the path as the picture list spells it, not as written, so it must match
    // letter case loosely to succeed.
    const fs::path found = kvl::FindHostPathUnder(dir.path(), kvl::SplitGamePath(path));
    // ASSERT ends the test here, since there would be no file to read for the comparison below.
    ASSERT_FALSE(found.empty()) << path;
    EXPECT_EQ(kvl::test::ReadFile(found), std::string(bytes.begin(), bytes.end())) << path;
  }
}

}  // namespace

// The converted worlds' lobby islands, gates, wave-band animations and widened sea, as the island
// builder writes them from the content kit's copy and lobby.wad, loaded by the engine's own loader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "assets/bkw_land/bkw_islands.h"
#include "assets/containers/folder_source.h"
#include "base/log.h"
#include "engine/models/v3e2.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/bkw_islands.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BkwIslandLoad, EveryMeshAndAnimationLoadsOk) {
  kvl::test::TempDir dir;
  kvl::kit::BkwIslandCopy().WriteFolder(dir / "copy");
  kvl::assets::BkwDisc disc;
  std::string error;
  disc.source = kvl::assets::OpenFolder((dir / "copy").string(), error);
  ASSERT_TRUE(disc.source) << error;
  const std::vector<kvl::assets::BkwWadMember> lobby = kvl::kit::BkwLobbyMembers();
  kvl::assets::BkwIslandFiles out;
  ASSERT_TRUE(kvl::assets::BuildBkwIslandFiles(disc, out, error, &lobby)) << error;

  const std::filesystem::path logPath = dir / "launcher.log";
  const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  kvl::gLogFileFd = fd;
  kvl::test::MemoryModels models;
  size_t loaded = 0;
  for (const auto& [key, bytes] : out.files) {
    if (key.size() < 4 || key.substr(key.size() - 4) != ".md2") continue;
    // The animations: the islands' and gates' "M1"/"M2" files and the sea's slides.
    const std::string name = key.substr(key.rfind('/') + 1);
    const bool animation = name.find("M1.md2") != std::string::npos || name.find("M2.md2") != std::string::npos ||
                           name == "basem1.md2";
    models.Add(key, bytes);
    tag_sV3E2Header* model = LoadV3E2Header(key.c_str(), animation ? 0 : 2);
    EXPECT_NE(model, nullptr) << key;
    EXPECT_NE(kvl::test::ReadFile(logPath).find("debug: " + key + " (Ok)"), std::string::npos) << key;
    if (model) FreeV3E2Header(model);
    ++loaded;
  }
  kvl::gLogFileFd = -1;
  close(fd);
  // Three islands with two animations each, three gates with two each, the sea and its slides.
  EXPECT_EQ(loaded, 3u * 3 + 3u * 3 + 2);
}

}  // namespace

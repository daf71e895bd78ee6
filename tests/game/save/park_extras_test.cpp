// The block a saved park ends with: the level's random word and the coasters' queues come back as
// they were saved, a stream that ends before the block (an older save) loads as it always did, and
// a damaged block is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/coasters/coaster_instances.h"
#include "game/save/save_extras.h"
#include "game/save/save_load.h"
#include "game/shell/level_setup.h"
#include "studio/FileSystem.h"

namespace kvl::test {
namespace {

using wml::FileSystem::CMemFile;

std::vector<uint8_t> Saved() {
  CMemFile file;
  EXPECT_EQ(file.Open(64), 0);
  EXPECT_TRUE(SaveParkExtras(&file));
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
  file.Seek(0, wml::FileSystem::kSeekStart);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

bool Loaded(const std::vector<uint8_t>& bytes) {
  CMemFile file;
  EXPECT_EQ(file.Open(64), 0);
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, wml::FileSystem::kSeekStart);
  const bool ok = LoadParkExtras(&file);
  if (ok) {
    EXPECT_EQ(file.GetPos(), static_cast<int32_t>(bytes.size()));
  }
  return ok;
}

TEST(ParkExtras, TheLevelRandomWordComesBackAndOlderStreamsLoadWithoutTheBlock) {
  DestroyCoasterInstances();  // no coaster: the block holds the word and a count of 0
  gLevelRandom = 0xC0FFEE01u;
  const std::vector<uint8_t> block = Saved();
  ASSERT_GE(block.size(), 16u);
  EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24, SaveTag("KVLX"));

  gLevelRandom = 7;
  EXPECT_TRUE(Loaded(block));
  EXPECT_EQ(gLevelRandom, 0xC0FFEE01u);

  // A save from before the block ends where the block would start: the running word is kept.
  gLevelRandom = 7;
  EXPECT_TRUE(Loaded({}));
  EXPECT_EQ(gLevelRandom, 7u);

  // What a later build adds at the end of the block is passed over.
  std::vector<uint8_t> longer = block;
  longer.insert(longer.end(), {1, 2, 3, 4});
  longer[4] += 4;
  EXPECT_TRUE(Loaded(longer));
  EXPECT_EQ(gLevelRandom, 0xC0FFEE01u);

  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  };
  for (const Damage& d : {Damage{"another tag", 0, 'Q'}, Damage{"a length past the end", 5, 0x10},
                          Damage{"a coaster count past the table", 15, 0x7F}}) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = block;
    bad[d.at] = d.value;
    EXPECT_FALSE(Loaded(bad));
  }
  // Cut short inside the block.
  EXPECT_FALSE(Loaded(std::vector<uint8_t>(block.begin(), block.end() - 1)));
}

}  // namespace
}  // namespace kvl::test

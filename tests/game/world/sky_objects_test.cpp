// The theme's sky objects in the engine's sky, from the kit's balance rows and pictures; and the
// kit's fence textures read back through the engine's texture loader.
#include "game/world/sky_objects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/file_callbacks.h"
#include "engine/draw/texture_entry.h"
#include "engine/draw/texture_load.h"
#include "engine/terrain/sky.h"
#include "game/shell/game_object.h"
#include "game/shell/shell_balance.h"
#include "game/world/ride_hoardings.h"
#include "tests/engine/file_callbacks_scope.h"
#include "tests/kit/park_weather.h"

namespace fs = std::filesystem;

namespace {

fs::path gRoot;

// Turns an engine path into one under the test's root, so "data:levels:space" becomes
// data/levels/space below gRoot.
std::string HostPath(const char* path) {
  std::string p = path;
  for (char& c : p)
    if (c == ':') c = '/';
  return (gRoot / p).string();
}
void* Open(const char* path, const char* mode) { return std::fopen(HostPath(path).c_str(), mode); }
// The string is static because the caller gets a pointer into it; the next call overwrites it. A
// file that does not exist gives null.
const char* Name(const char* path, int32_t) {
  static std::string name;
  name = HostPath(path);
  return fs::exists(name) ? name.c_str() : nullptr;
}

class SkyObjects : public testing::Test {
 protected:
  // As a member it is in place before SetUp runs and outlasts TearDown. The callbacks read gRoot
  // at each call, so SetUp can still choose the folder.
  FileCallbacksScope files_{Open, Name};
  void SetUp() override {
    // The process id keeps test runs side by side out of each other's folder.
    gRoot = fs::temp_directory_path() / ("sky-objects-" + std::to_string(::getpid()));
    theme_ = gRoot / "data" / "levels" / "space";
    kvl::kit::WriteSkyObjectPictures(theme_, {"moon.tga", "moon2.tga"});
    TextureLoadManager_Init();
    savedTheme_ = gGame.currentThemeName;
    gGame.currentThemeName = "space";
    savedSky_ = gei_Sky;
    gei_Sky = &sky_;
  }
  void TearDown() override {
    gei_Sky = savedSky_;
    gGame.currentThemeName = savedTheme_;
    while (sky_.mObjectCount) sky_.RemoveAdd(sky_.mObjects[sky_.mObjectCount - 1].texture);
    // The loader closes only after the loop above has taken the remaining objects, and their
    // textures, out of the sky.
    TextureLoadManager_Close();
    fs::remove_all(gRoot);
  }
  // Parse gets a writable buffer, hence the local copy of the text. A failed ASSERT here leaves
  // only this helper; the calling test runs on.
  static void Balance(const std::vector<kvl::kit::SkyObjectRow>& rows, int count) {
    kvl::kit::SamText s;
    kvl::kit::SkyObjectsSam(s, rows, count);
    std::string text = s.Render();
    ASSERT_EQ(gMainBalance.Parse("sky test balance", text.data(), LOAD_REPLACE), 1);
  }
  // Counts the slots that hold a texture, which can be fewer than mObjectCount.
  int Loaded() const {
    int n = 0;
    for (int i = 0; i < sky_.mObjectCount; ++i) n += sky_.mObjects[i].texture != nullptr;
    return n;
  }
  fs::path theme_;
  std::string savedTheme_;
  CSky* savedSky_ = nullptr;
  CSky sky_;
};

TEST_F(SkyObjects, NoObjectsAddNothing) {
  Balance({}, 0);
  CSkyObjects objects;
  objects.InitSkyObjects();
  EXPECT_EQ(sky_.mObjectCount, 0);
  objects.DestroySkyObjects();
  EXPECT_EQ(sky_.mObjectCount, 0);
}

TEST_F(SkyObjects, TheThemesMoonsHangInFrontOrBehind) {
  // With a count of -1 the two rows themselves give 2. In the first row 12 is the height, 5.5 the
  // size, and the 1 before the name gives pass mask 1; the 0 in the second row gives 2.
  Balance({{1, 12, 13, 5.5, 1, "moon.tga"}, {15, 13, 1, 3.5, 0, "moon2.tga"}}, -1);
  EXPECT_EQ(SkyObjectCount(), 2);
  CSkyObjects objects;
  objects.InitSkyObjects();
  ASSERT_EQ(sky_.mObjectCount, 2);
  EXPECT_NE(objects.mHandles[0], nullptr);
  EXPECT_EQ(sky_.mObjects[0].texture, objects.mHandles[0]);
  EXPECT_EQ(sky_.mObjects[0].passMask, 1u);
  EXPECT_EQ(sky_.mObjects[1].passMask, 2u);
  EXPECT_FLOAT_EQ(sky_.mObjects[0].position[1], 12.0f);
  EXPECT_FLOAT_EQ(sky_.mObjects[0].size, 5.5f);
  EXPECT_EQ(sky_.mObjects[0].texture->mSrcWidth, 16);
  objects.DestroySkyObjects();
  EXPECT_EQ(sky_.mObjectCount, 0);
}

TEST_F(SkyObjects, ACountAboveFourIsHeldAtFour) {
  std::vector<kvl::kit::SkyObjectRow> rows(4, {1, 10, 1, 2, 1, "moon.tga"});
  // The balance asks for 6 objects but has four rows, and the count is cut to 4 before anything is
  // loaded.
  Balance(rows, 6);
  EXPECT_EQ(SkyObjectCount(), 4);
  CSkyObjects objects;
  objects.InitSkyObjects();
  EXPECT_EQ(Loaded(), 4);
  objects.DestroySkyObjects();
  EXPECT_EQ(Loaded(), 0);
}

TEST_F(SkyObjects, AMissingPictureLeavesItsSlotEmptyAndSkipped) {
  // SetUp writes no "lost.tga", so the second load finds no file; the first moon must still load
  // and be removed.
  Balance({{1, 12, 13, 5.5, 1, "moon.tga"}, {2, 11, 15, 5, 0, "lost.tga"}}, -1);
  CSkyObjects objects;
  objects.InitSkyObjects();
  EXPECT_NE(objects.mHandles[0], nullptr);
  EXPECT_EQ(objects.mHandles[1], nullptr);
  EXPECT_EQ(Loaded(), 1);
  objects.DestroySkyObjects();
  EXPECT_EQ(Loaded(), 0);
  EXPECT_EQ(objects.mHandles[0], nullptr);
}

TEST_F(SkyObjects, TheKitsFenceTexturesLoad) {
  kvl::kit::WriteHoardingTextures(theme_);
  for (const char* name : kHoardingTextures) {
    // Resolves to MiscMesh/textures under theme_, where the kit has just written the pictures.
    const std::string path = std::string("data:levels:space:MiscMesh:textures:") + name;
    CTextureEntry* texture = gei_TLoadManager->LoadFile(path.c_str());
    ASSERT_NE(texture, nullptr) << name;
    EXPECT_EQ(texture->mSrcWidth, 16) << name;
    EXPECT_EQ(texture->mSrcHeight, 16) << name;
    // The test owns the loaded entry: Close comes first, while the object still exists, then the
    // array form of delete frees it.
    texture->Close();
    delete[] texture;
  }
}

}  // namespace

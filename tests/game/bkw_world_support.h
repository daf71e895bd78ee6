// A converted world as a level start leaves it for one test: a game folder holding the world's own
// visitor and umbrella sprites (and, when given, its five settings files), the converted-worlds
// switches on and the world as the current theme, the sprite sets loaded through the "Sprites"
// resource and the level's extras set up. Everything is put back when it goes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/config.h"
#include "game/resource_manager.h"
#include "game/shell/game_object.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/screen_sprites.h"
#include "game/view/engine_files.h"
#include "game/world/bkw_extras.h"
#include "host/bkw_content.h"
#include "host/content_overlays.h"
#include "host/game_paths.h"
#include "studio/QdFile.h"
#include "tests/kit/bkw_files.h"
#include "tests/kit/bkw_guest_sprites.h"
#include "tests/kit/game_data.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {

struct BkwWorldSetup {
  kit::BkwGuestSprites sprites;            // the world's own kids, heads and umbrellas
  std::vector<std::string> genericBodies;  // stems of the generic visitor set, loaded before them
  std::optional<kit::BkwWorldFiles> files;
};

class BkwLoadedWorld {
 public:
  explicit BkwLoadedWorld(const BkwWorldSetup& setup) {
    const std::filesystem::path game = dir_ / "game";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(dir_ / "user");
    config().gameFolder = game;
    config().userFolder = dir_ / "user";
    PackDirs().clear();
    kit::GameData data;
    kit::AddBkwGuestSprites(data, World(), setup.sprites);
    for (const std::string& stem : setup.genericBodies) {
      kit::BkwGuestSprites generic;
      generic.bodies = {stem};
      kit::AddBkwGuestSprites(data, "generic", generic);
    }
    if (setup.files) kit::BkwTheme(data, World(), *setup.files);
    data.WriteGameFolder(game);

    gModBkwWorlds = true;
    gBkwThemeIsMod = true;
    gGame.currentThemeName = World();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    InstallEngineFileCallbacks();
    gOptionsBalance.SetInt(OPTIONS_NUMKIDS, 3);  // room for eight generic visitors
    resource_ = new CKVSpriteResource("Sprites", "data:esprites");
    resource_->AddDiscStorage("data:esprites");
    gGame.resourceManager->RegisterResource(resource_);
    EXPECT_EQ(ESP_LoadSprites(false), 1);
    BkwSetupLevel(("data:levels:" + World()).c_str());
  }
  ~BkwLoadedWorld() {
    ESP_RemoveSprites();
    gGame.resourceManager->UnregisterResource(resource_);
    gOptionsBalance.SetInt(OPTIONS_NUMKIDS, savedKids_);
    gGame.currentThemeName = savedTheme_;
    config() = savedConfig_;
    PackDirs().clear();
  }
  BkwLoadedWorld(const BkwLoadedWorld&) = delete;
  BkwLoadedWorld& operator=(const BkwLoadedWorld&) = delete;

  static std::string World() { return kBkwWorlds[0].folder; }

 private:
  TempDir dir_;
  Config savedConfig_ = config();
  std::string savedTheme_ = gGame.currentThemeName;
  int32_t savedKids_ = gOptionsBalance.Int(OPTIONS_NUMKIDS);
  CKVBaseResource* resource_ = nullptr;
};

}  // namespace kvl::test

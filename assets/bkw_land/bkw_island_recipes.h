// The three lobby islands made for the converted worlds: what each is built from and how it shows on
// the island screen.
#pragma once

#include <array>
#include <cstdint>

namespace kvl::assets::bkw_island {

// One piece of the world's own rides and features: scaled to height, its ground centre at (x, z),
// turned by degrees about the vertical axis. A null name leaves the slot unused.
struct Pick {
  const char* name = nullptr;
  float height = 0;
  float x = 0;
  float z = 0;
  float turn = 0;
};

struct Recipe {
  const char* lobby;        // folder under data/lobby/ and descriptor name
  const char* levelFolder;  // the world's folder under data/levels/ in the copy
  const char* prefix;       // of the island's mesh and gate files
  const char* displayName;
  const char* topTexture;
  const char* cliffTexture;
  const char* rockTexture;
  const char* postTexture;
  const char* railTexture;
  std::array<Pick, 7> picks;  // the first always placed
  std::array<uint8_t, 3> sky;
  int32_t lightning;
  int32_t rainy;
  float lobbyHeight;
};

// A placed piece's ground rectangle on the island and the level it stands at (1 on the bare slab).
struct Footprint {
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  int32_t level = 1;
};

// Island numbers 4, 5 and 6 on the island screen, in this order.
inline constexpr std::array<Recipe, 3> kRecipes = {{
    {"arabian", "arabian", "ara", "Sultan Sands", "sanded01", "cliffblend", "rock1", "post1", "post1",
     {{{"kingtut", 22, 0, 6, 0},
       {"ltree", 12, -16, 10, 0},
       {"ltree", 12, 16, -4, 40},
       {"lrock", 4, 14, -22, 0},
       {"fountain", 6, -12, -20, 0},
       {},
       {}}},
     {236, 178, 120}, 0, 0, 15.0f},
    {"water", "water", "pol", "Frost Reach", "top1", "rock2", "rock1", "logs02", "logs02",
     {{{"yeti", 22, 0, 6, 0},
       {"penguins", 10, -12, -20, 0},
       {"ltree", 12, -16, 10, 0},
       {"ltree", 12, 16, -4, 40},
       {"sealout", 9, 14, -22, 20},
       {},
       {}}},
     {150, 190, 230}, 40, 1, 15.0f},
    {"science", "science", "inv", "Realm of Gears", "cobbles04", "cliffblend", "rock1", "fence01", "fence01",
     {{{"tesla", 24, 0, 6, 0},
       {"instal2", 8, -12, -20, 0},
       {"rock_l", 5, 14, -22, 0},
       {"fount", 6, 12, -10, 0},
       {"install1", 10, -16, 10, 0},
       {"wcumb", 5, 16, -4, 0},
       {}}},
     {90, 60, 110}, 0, 0, 15.0f},
}};

}  // namespace kvl::assets::bkw_island

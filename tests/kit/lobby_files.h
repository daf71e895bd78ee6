// The 3D lobby's files made by tests: the lobby descriptor "lobby.txt", theme descriptors (with
// line feeds, or with carriage return and line feed as the world converter writes them), the lobby
// models, the level "lobby" with its sea, the lobby's sound category and the islands' sounds. Test
// support only.
//
//   kvl::kit::LobbyDescriptor lobby;
//   lobby.Value("SPINRADIUS", 40).Place(0, 500, 300);
//   kvl::kit::ThemeDescriptor jungle;
//   jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 0, 2.5f).SkyColour(10, 20, 30);
//   kvl::kit::AddLobby(data, lobby, {{"jungle", jungle}});
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/pictures.h"

namespace kvl::kit {

class LobbyDescriptor {
 public:
  // KEYWORD(value) for one of ISLANDFOV, SPINSPEED, SPINRADIUS, VERTICALOFFSET, GLOBERADIUSOUT,
  // GLOBERADIUSIN.
  LobbyDescriptor& Value(const std::string& keyword, float value);
  // ISLANDCAMERAPOSITION(index, x, z).
  LobbyDescriptor& Place(int index, float x, float z);
  // Any line as it stands (comments, broken lines).
  LobbyDescriptor& Line(const std::string& line);
  std::string Text(bool crlf = false) const;

  std::vector<std::string> lines;
};

// The usual lobby: field of view 60, spin speed 0.01, radius 40, offset 12, globe radii 90 and 60,
// and ten places 100 apart along x at z 500.
LobbyDescriptor StandardLobby();

class ThemeDescriptor {
 public:
  ThemeDescriptor& Island(int index, const std::string& file, const std::string& islandMesh,
                          const std::string& gateMesh, const std::string& displayName, float heading, float height);
  ThemeDescriptor& FlyingMesh(const std::string& file, const std::string& mesh, int count, float sizeX, float sizeY,
                              float sizeZ, float speed);
  ThemeDescriptor& Lightning(int mask);
  ThemeDescriptor& Rainy(int rain);
  ThemeDescriptor& SkyColour(int red, int green, int blue);
  ThemeDescriptor& Line(const std::string& line);
  std::string Text(bool crlf = false) const;

  std::vector<std::string> lines;
};

// The sea's one colour: red over blue, which neither the lobby's fog nor its sky has.
Rgba KitSeaColour();

// A model of one triangle whose root node is named after the mesh.
Mesh LobbyModel(const std::string& name);

// data:lobby:lobby.txt, data:lobby:<theme>.txt for each theme, the models "globe" (meshes "globe",
// "hpin", "wendmoor") and "<theme>_isle" and "<theme>_gate" in data:lobby:<theme>, the level
// "lobby" with "Terrain:base.md2" (a flat sea of 128 x 128 quads of 10, painted
// KitSeaColour()), and the sound category "cat_globallobbysfx" in "data:global:sound"
// (EventKindsMap() over the bank "lobbyglobal" of four samples).
void AddLobby(GameData& data, const LobbyDescriptor& lobby,
              const std::vector<std::pair<std::string, ThemeDescriptor>>& themes, bool crlf = false);

// The island sounds of a theme in "data:levels:<theme>:sound": the categories
// "cat_locallobbysfx" and "cat_locallobbymusic" (each EventKindsMap() over the bank "lobbyisle" of
// four samples), as the game's "LocalSounds_<theme>" resource finds them.
void AddIslandSounds(GameData& data, const std::string& theme);

}  // namespace kvl::kit

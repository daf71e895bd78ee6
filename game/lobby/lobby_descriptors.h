// The lobby's descriptor files in the lobby folder: "lobby.txt" with the islands screens' camera
// constants, the online globe's radii and the ten island positions, and one descriptor per theme
// with its islands, flying meshes, weather and sky colour. Lines begin with their keyword and its
// opening parenthesis; every other line is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern const char gLobbyFolder[];          // "data:lobby:"
extern const char gLobbyDescriptorFile[];  // "lobby.txt"

inline constexpr int kLobbyIslandPlaces = 10;

class CLBLobbyGlobals {
 public:
  virtual ~CLBLobbyGlobals() = default;
  // Reads the lobby folder's "lobby.txt"; values it lacks stay 0 and are named in the log.
  void ParseLobbyDescriptor();
  // The same over the file's bytes; returns the keywords seen, one bit each in table order.
  uint32_t ParseLobbyDescriptorText(const char* bytes, size_t size);

  float mIslandFov = 0;
  float mSpinSpeed = 0;
  float mSpinRadius = 0;
  float mVerticalOffset = 0;
  float mGlobeRadiusOut = 0;
  float mGlobeRadiusIn = 0;
  float mIslandX[kLobbyIslandPlaces] = {};
  float mIslandZ[kLobbyIslandPlaces] = {};
};

// What a theme descriptor's lines say, in file order.
class ThemeDescriptorSink {
 public:
  virtual ~ThemeDescriptorSink() = default;
  virtual void Island(int index, const std::string& file, const std::string& islandMesh,
                      const std::string& gateMesh, const std::u16string& displayName, float heading,
                      float height) = 0;
  virtual void FlyingMesh(const std::string& file, const std::string& mesh, int count, float sizeX, float sizeY,
                          float sizeZ, float speed) = 0;
  virtual void Lightning(int mask) = 0;
  virtual void Rainy(int rain) = 0;
  virtual void SkyColour(int red, int green, int blue) = 0;
};
void ParseThemeDescriptorText(const char* bytes, size_t size, ThemeDescriptorSink& sink);
// Every '\' and '/' becomes ':'.
std::string LobbyGamePath(std::string path);
// The whole file at a game path; false when it cannot be opened or read, or is larger than a
// descriptor can be (64 KiB).
bool ReadLobbyFile(const char* path, std::string& out);

namespace kvl {
// The converted sibling-game worlds whose islands form the second ring, and their places on it.
inline constexpr const char* kBkwIslandWorlds[3] = {"arabian", "water", "science"};
struct BkwRingPlace {
  float x, z;
};
inline constexpr BkwRingPlace kBkwRingTwoPlaces[3] = {{350, 930}, {550, 930}, {750, 930}};
}  // namespace kvl

// Puts the module's globals into their start state before a game starts.
void __sinit_lobby_parser_cpp();

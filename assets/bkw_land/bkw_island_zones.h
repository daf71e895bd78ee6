// Reading one converted world's folder while its lobby island is built: its wads, the pictures its
// meshes name, and in the end the island's textures and quickload lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_island_recipes.h"
#include "assets/formats/bkw_md2.h"

namespace kvl::assets::bkw_island {

// The island build's output: relative path ('/' separators) to bytes, in byte order of the paths,
// and the build's remarks in the order they arose; with a lobby given whose sea could not be widened,
// why (the sea is then the original's).
struct BkwIslandFiles {
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> notes;
  std::string seaLeft;
};

std::string Lower(const std::string& text);
// The name after the last '/', cut before its last '.'.
std::string Stem(const std::string& path);
bool EndsWith(const std::string& text, const std::string& suffix);
// The first member whose lower-cased name equals name.
const BkwWadMember* FindMember(const std::vector<BkwWadMember>& members, const std::string& name);
// The same with back slashes in member names read as '/'.
const BkwWadMember* LobbyMember(const std::vector<BkwWadMember>& members, const std::string& name);
// A texture stem that is safe as a file name: control bytes, 127 and back slashes become '_', an
// empty or dot name "texture".
std::string SafeStem(const std::string& stem);

// Ordered search layers of pictures: stem (lower case) to the bytes of the member carrying it.
struct TextureLayers {
  std::vector<std::map<std::string, const std::vector<uint8_t>*>> maps;
  void Add(const std::vector<BkwWadMember>& members, const std::string& folder);
  // textures, the top level, stexture, pathtex and proc_tex.
  void AddWad(const std::vector<BkwWadMember>& members);
};

class Zone {
 public:
  Zone(const Recipe& recipe, std::vector<std::string>& notes, const std::atomic<bool>* cancel = nullptr)
      : recipe(recipe), notes(notes), cancel(cancel) {}
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

  // Lists the world's folder and reads its terrain and shared texture wads; false ends the build.
  bool Open(const BkwDisc& disc, std::string& error);
  const Entry* FindWad(const std::string& name) const;
  // Looks at the cancel flag first: a set one fails the read with "cancelled".
  bool ReadWad(const Entry& entry, std::vector<BkwWadMember>& members, std::string& error) const;
  // Whether the build's cancel flag is set (a cancel point).
  bool Cancelled() const;
  void Log(const std::string& message);
  // Binds an output stem, once per zone, to the picture carrying the wanted stem.
  void Resolve(const std::string& out, const std::string& wanted, const TextureLayers* extra);

  const Recipe& recipe;
  std::shared_ptr<Source> source;
  std::string root;
  std::map<std::string, const Entry*> files;
  std::vector<BkwWadMember> terrainMembers;
  std::vector<BkwWadMember> sharetexMembers;
  std::vector<BkwWadMember> gateMembers;
  // Their elements never move, so bindings into them hold while the zone lives.
  std::vector<std::vector<BkwWadMember>> pieceMembers;
  TextureLayers layers;
  std::map<std::string, const std::vector<uint8_t>*> textures;  // null: not found, grey stand-in
  std::vector<std::string>& notes;
  std::vector<Footprint> footprints;
  const std::atomic<bool>* cancel;  // the conversion's, or none
};

// Renames every frame of the model to the name the island's folder holds it under, binding it.
void RenameTextures(Zone& zone, bkw_island::Md2Model& model, const std::string& base, const TextureLayers* extra,
                    bool keepSigns);
// Stores every bound texture twice (textures/ and stexture/) and the folder's three quickload lists.
void WriteTextures(Zone& zone, BkwIslandFiles& out, const std::string& folder, const std::string& extraLines,
                   const std::string& meshLines);

}  // namespace kvl::assets::bkw_island

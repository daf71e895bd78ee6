// The kit's PlayStation 2 disc of the game: SYSTEM.CNF, an executable, and the link file DATA/DATA.WAD
// holding the 24 characters' models (".mps"), animation sets (".aps") and TGA textures; written as a
// folder or, through genisoimage, as an ISO image. Each file can also be written alone for the tests of
// its reader.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvl::kit {

// The product codes the kit's discs boot; the tests enter them in the recogniser's region table.
extern const char kPs2KitUsBoot[];
extern const char kPs2KitEuropeanBoot[];
void SetPs2KitRegions();

std::vector<uint8_t> Ps2SystemCnf(const std::string& text);
std::vector<uint8_t> Ps2Elf();

// A RefPack stream of literal runs that unpacks to the bytes.
std::vector<uint8_t> RefPackLiteral(const std::vector<uint8_t>& bytes);

struct Ps2WadMember {
  std::string path;  // "Chars/Boy1a/Boy1a.mps"; folders made as named
  std::vector<uint8_t> bytes;
  bool packed = false;
};
// An FKNL link file; members of one folder in the order given, folders in order of first mention.
std::vector<uint8_t> Ps2Wad(const std::vector<Ps2WadMember>& members);

// Model files.
struct Ps2KitStrip {
  int texture = 0;  // index into the model's textures; -1 for a key the texture table lacks
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 2>> uvs;
  std::vector<bool> noEnd;  // per vertex: no triangle ends here
  std::vector<bool> flip;   // per vertex: the triangle's winding flips
};
struct Ps2KitInfluence {
  uint8_t bone = 0;
  float weight = 1;
  std::array<float, 3> offset{};
};
struct Ps2KitMesh {
  std::vector<Ps2KitStrip> strips;
  std::vector<std::vector<Ps2KitInfluence>> skin;  // one list per skin vertex
  std::vector<uint16_t> deform;  // empty: strip vertex r (counted over the strips) is skin vertex r
};
struct Ps2KitBone {
  std::string name;
  int parent = -1;  // a bone index; -1 no node; -2 - m the mesh node m
};
struct Ps2KitModel {
  uint16_t declaredTriangles = 0;
  std::vector<std::string> textures;  // stored names; "" for an unnamed texture
  std::vector<Ps2KitMesh> meshes;
  std::vector<Ps2KitBone> bones;
};
std::vector<uint8_t> Ps2Mps(const Ps2KitModel& model);

// Animation sets.
struct Ps2KitRotKey {
  uint16_t time = 0;
  std::array<int16_t, 4> q{0, 0, 0, 32767};
};
struct Ps2KitPosKey {
  uint16_t time = 0;
  std::array<int16_t, 3> p{};
};
struct Ps2KitTrack {
  uint16_t bone = 0;
  std::vector<Ps2KitRotKey> rotations;
  std::vector<Ps2KitPosKey> positions;
};
struct Ps2KitVertexTrack {
  uint32_t mesh = 0;
  uint16_t vertices = 0;  // per frame
  std::vector<int16_t> values;
};
struct Ps2KitClip {
  uint32_t flags = 0x20;  // skeletal
  uint32_t length = 0;
  bool shared = false;  // skeletal, no track table
  uint16_t trackCount = 0xFFFF;  // 0xFFFF: the number of tracks given
  std::vector<Ps2KitTrack> tracks;
  std::vector<Ps2KitVertexTrack> vertexTracks;
};
std::vector<uint8_t> Ps2Aps(const std::vector<std::vector<Ps2KitClip>>& groups);

// An uncompressed true-colour TGA of one colour per row (R, G, B, A), 24 or 32 bits.
std::vector<uint8_t> Ps2Tga(int width, int height, int bits, bool topFirst,
                            const std::vector<std::array<uint8_t, 4>>& rowColours);

// The kit's character: two bones, one mesh of two strips (one texture of its own, one shared "Body"),
// its header declaring the given triangle count.
Ps2KitModel Ps2KitCharacter(const std::string& name, uint16_t declared);
// Its clips: a walk keyed on both bones, a shared clip (keyed in the first character), and a
// vertex-animation clip of two frames.
std::vector<std::vector<Ps2KitClip>> Ps2KitCharacterClips(bool lender);

// Every member of the kit disc's link file: the 24 characters, their textures under Chars/Textures,
// and a member outside "Chars/". Models stored plain, animation sets packed.
std::vector<Ps2WadMember> Ps2KitWadMembers();
// The same with the first character made large (a third strip of `extra` vertices, its walk `frames`
// long), so that posing it takes a while.
std::vector<Ps2WadMember> Ps2KitWadMembersWithLargeFirst(int extra = 1991, uint16_t frames = 2500);

// The disc's files by path: SYSTEM.CNF booting the given code, the executable, DATA/DATA.WAD.
std::map<std::string, std::vector<uint8_t>> Ps2KitDiscFiles(const std::string& boot = kPs2KitUsBoot);
void WritePs2KitDisc(const std::filesystem::path& folder, const std::map<std::string, std::vector<uint8_t>>& files);
// An ISO image of a folder, made by genisoimage; false when the tool fails.
bool Ps2KitIso(const std::filesystem::path& folder, const std::filesystem::path& iso);

}  // namespace kvl::kit

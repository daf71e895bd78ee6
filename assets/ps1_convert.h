// The PlayStation ride conversion's first half: the ride table, the ride record parsed into a model,
// its poses at any frame, the split of its triangles into still, rigid and blended parts, the rider and
// floor geometry, and the texture pages and palettes of its atlases.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvl::assets::ps1 {

using Vec3 = std::array<double, 3>;
using Quat = std::array<double, 4>;  // x, y, z, w
using Matrix = std::array<double, 16>;

// One row of the ride table: what the conversion knows of a ride that the disc does not say.
struct Spec {
  std::string name;
  std::string discKey;
  int32_t entry;
  int32_t faces;
  std::string world;
  int32_t rideNumber;  // 203 marks the feature
  int32_t id;
  std::string title;
  std::string signA;
  std::string signB;
  int32_t carrier;
  Vec3 viewDirection;
  bool seatsOnShells;
  bool bodyRiders;
};
extern const std::vector<Spec> specs;

// Checks and bounded reads of the ride conversion; each failure is an exception with a fixed message.
void need(bool condition, const char* message);
uint32_t u16(const std::vector<uint8_t>& bytes, uint64_t offset);
uint32_t u32(const std::vector<uint8_t>& bytes, uint64_t offset);

struct Tri {
  std::array<int, 3> v{};
  std::array<std::array<int, 2>, 3> uv{};
  int page = 0;
  int palette = 0;
  int attributes = 0;
  std::array<Vec3, 3> p{};
  Vec3 normal{};
  std::array<int, 3> index{};
};

struct Bone {
  int count = 0;
  int first = 0;
  int parent = -1;
  Quat rotation{0, 0, 0, 1};
  Vec3 offset{};
};

struct Pose {
  int frame = 0;
  Vec3 offset{};
  Quat rotation{0, 0, 0, 1};
};

struct KeyFrames {
  std::vector<int> frames;
  bool inherited = false;
};

// One ride record, parsed strictly; spec and record must outlive it.
struct MeshEntry {
  MeshEntry(const Spec& spec, const std::vector<uint8_t>& record);

  Pose world(int bone, double frame) const;
  Vec3 vertex(int v, double frame) const;
  KeyFrames keyframes(int bone) const;
  bool moving(int bone) const;

  const Spec& spec;
  const std::vector<uint8_t>& record;
  int frames = 0;
  int lastFrame = 0;
  int width = 0;
  int depth = 0;
  int camera = -1;
  std::vector<Vec3> vertices;
  std::vector<Tri> tris;
  std::vector<Bone> bones;
  std::map<int, std::pair<int, Vec3>> skin;
  std::map<int, std::vector<Pose>> keys;
  std::vector<int> seats;
  std::array<std::array<uint32_t, 13>, 3> upgrades{};
  uint32_t excitement = 0;
  uint32_t trailer = 0;  // where the trailer begins
};

// Vectors, quaternions and transforms.
Quat mul(const Quat& a, const Quat& b);
Quat conj(const Quat& q);
Vec3 rot(const Quat& q, const Vec3& v);
Matrix matrix(const Quat& rotation, const Vec3& translation);
Vec3 norm(const Vec3& v);
Quat qnorm(const Quat& q);
Quat slerp(const Quat& a, Quat b, double u);
std::array<double, 6> bounds(const std::vector<Vec3>& points);

// PlayStation units and axes to the game's: half a turn about y, the origin at the far corner.
Vec3 gamePosition(const MeshEntry& entry, const Vec3& p);
Vec3 gameDirection(const Vec3& d);
Quat gameRotation(const Quat& q);

std::vector<int> dense(const std::vector<int>& frames);
std::vector<int> refine(const MeshEntry& entry, int bone, const std::vector<int>& frames);

struct Parts {
  std::vector<int> still;
  std::map<int, std::vector<int>> rigid;
  std::vector<std::pair<std::set<int>, std::vector<int>>> blended;
};
Parts partition(const MeshEntry& entry);

// Rider seats, heads, the camera and the floor.
std::array<double, 4> body(const MeshEntry& entry, int bone, const Vec3& direction);
std::vector<Vec3> riderRing(const MeshEntry& entry, int carrier, int n);
Pose riderView(const MeshEntry& entry, int carrier, const Vec3& direction, bool byBody);
Vec3 shellHead(const MeshEntry& entry, int bone, double x, double z);
void twoSided(std::vector<Tri>& tris);
using Regions = std::map<std::pair<int, int>, std::array<int, 6>>;
std::vector<Tri> floorTris(const MeshEntry& entry, const std::vector<uint8_t>& themeAtlas, Regions& regions);

// Texture pages of video memory (page number: row x 16 + column) and 16-colour palettes as RGBA.
using Pages = std::map<int, std::vector<uint8_t>>;
void atlas(const std::vector<uint8_t>& record, Pages& pages);
std::array<std::array<int, 4>, 16> palette(const Pages& pages, int clut);

}  // namespace kvl::assets::ps1

// The PlayStation ride conversion: the ride table, the ride record parsed into a model, its poses at any
// frame, the split of its triangles into still, rigid and blended parts, the rider and floor geometry,
// the texture pages and palettes of its atlases; then the writers of the converted files (textures,
// models, animations, ride scripts, balance and sign-name files), the donors they are built over, the
// install of finished ride folders with the converter stamp, and the driver that runs it all.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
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

// A named point hung from a mesh node: a rider head, the camera, a smoke point.
struct Mini {
  std::string name;
  int node = 0;
  Matrix matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int kind = 0;
  int number = 0;
};

// A node moved by keyed poses (game units and axes).
struct Rigid {
  int node = 0;
  std::vector<Pose> keys;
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

// ---- writing the converted files

// Removes a tree without ever entering a symbolic link; reports nothing.
void clearStaging(const std::filesystem::path& path);
// Creates or truncates the file and writes the bytes; throws on failure.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);

// Ride textures: regions and triangles to TGA files in "textures" and "stexture"; fills textureIndex.
using TextureIndex = std::map<std::pair<int, int>, int>;
std::vector<std::pair<int, std::string>> writeTextures(const MeshEntry& entry, const Pages& pages,
                                                       const std::filesystem::path& folder,
                                                       const std::vector<Tri>& tris, const Regions& regions,
                                                       TextureIndex& textureIndex);
void KeyPs1Grass(std::vector<std::array<uint8_t, 4>>& pixels, int width, int height);
void KeyPs1Patch(std::vector<std::array<uint8_t, 4>>& pixels, int width, int height, const std::string& world);
void KeyPs1Ground(std::vector<std::array<uint8_t, 4>>& pixels, int width, int height, const std::vector<bool>& mask);
bool Ps1PlainGround(const std::string& world, const std::array<uint8_t, 4>& colour);

// One mesh node of a converted model, already encoded as the model file's blocks.
struct Node {
  std::string name;
  std::map<int, int> positionOf;
  std::vector<Vec3> positions;
  std::vector<uint8_t> positionBytes, normalBytes, uvBytes, faceBytes, positionIndexBytes, boundsBytes;
  std::vector<std::array<int, 5>> faceSets;
  int32_t positionCount = 0, faceSetCount = 0, faceCount = 0, vertexCount = 0;
  Matrix matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint64_t positionsAt = 0, normalsAt = 0, uvsAt = 0, faceSetsAt = 0, facesAt = 0, positionIndexesAt = 0;
};
Node buildNode(std::vector<Tri> tris, const TextureIndex& textureIndex, const std::string& name);
std::vector<uint8_t> mesh(const std::string& name, const std::vector<uint8_t>& donor, std::vector<Node>& nodes,
                          const std::vector<Mini>& minis, const std::vector<std::pair<int, std::string>>& textures,
                          const std::array<double, 6>& box);

// Byte writers shared by the model, animation and script writers.
void put(std::vector<uint8_t>& out, uint64_t offset, uint32_t value, int bits);
void word(std::vector<uint8_t>& out, uint32_t value);
void zeros(std::vector<uint8_t>& out, size_t count);
void putfloats(std::vector<uint8_t>& record, const Matrix& values);
void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more);

// One deforming part's animation: its positions at each key frame.
struct Morph {
  int node = 0;
  std::vector<int> frameNumbers;
  std::vector<std::vector<Vec3>> frames;
  std::vector<int> vertices;
};
uint32_t packPosition(const Vec3& value, const Vec3& centre, const Vec3& step);
std::vector<uint8_t> animation(const std::string& first, const std::string& second, const std::vector<uint8_t>& donor,
                               const std::vector<uint8_t>& meshBytes, int frameCount, const std::vector<Rigid>& rigids,
                               const std::vector<Morph>& morphs);

// Ride scripts.
struct Assembler {
  std::vector<uint32_t> code;
  std::map<std::string, int> labels;
  std::vector<std::pair<int, std::string>> fixups;
  void op(uint32_t opcode, std::initializer_list<uint32_t> operands = {});
  void jump(uint32_t opcode, const std::string& label);
  void label(const std::string& name);
  std::vector<uint32_t> finish();
};
std::vector<uint32_t> riderScript(bool seated);
std::vector<uint8_t> script(const std::vector<uint8_t>& donor, const std::string& name,
                            const std::vector<uint32_t>& code);

// Balance and sign-name texts.
std::string crlf(const std::vector<std::string>& lines);
void rideSam(const MeshEntry& entry, const std::filesystem::path& folder, const std::string& base, int places);
void featureSam(const MeshEntry& entry, const std::filesystem::path& folder, const std::string& base);
void names(const std::filesystem::path& folder, const Spec& spec);

// Donor files of an installed PC edition, keyed "prefix/member".
using Donors = std::map<std::string, std::vector<uint8_t>>;
bool loadDonors(const std::filesystem::path& dataFolder, Donors& donors);

// Where a bone rides: the mesh part that carries it rigidly and its pose there.
struct Attachment {
  Quat rotation{0, 0, 0, 1};
  Vec3 offset{};
  Matrix matrix{};
  int node = 0;
};
struct Placement {
  int node = 0;
  Matrix matrix{};
};
Attachment attachBone(const MeshEntry& entry, const std::map<int, int>& partNode, int bone);
Placement placeOnBone(const MeshEntry& entry, const std::map<int, int>& partNode, int bone, const Pose& pose);
void addRiderHead(const MeshEntry& entry, const std::map<int, int>& partNode, std::vector<Mini>& minis, int bone,
                  const Vec3& position);

// One ride into its staging folder.
void convertRide(const MeshEntry& entry, const Pages& pages, const std::vector<uint8_t>& themeAtlas,
                 const Donors& donors, const std::filesystem::path& folder);

}  // namespace kvl::assets::ps1

namespace kvl::assets {

struct Ps1Disc;

constexpr int kPs1ConverterStampVersion = 2;
std::filesystem::path Ps1ConverterStampPath(const std::string& dataFolder);
// The converted rides' version: 1 when the stamp is missing or malformed.
int ReadPs1ConverterStamp(const std::string& dataFolder);
bool WritePs1ConverterStamp(const std::string& dataFolder, std::string& error);
bool InstallPs1Ride(const std::filesystem::path& staged, const std::filesystem::path& target, std::string& error);
// What a conversion stopped by its cancel flag gives as its error.
inline constexpr char kPs1Cancelled[] = "the conversion was cancelled";
// Seven rides and the Tower from a recognised disc, built over the PC edition's donors and installed. A set
// cancel flag is seen before and between the rides: the conversion then stops with kPs1Cancelled before
// any ride is installed, its staging folder removed; the rides already in place stay.
bool ConvertPs1(const Ps1Disc& disc, const std::string& dataFolder, std::string& error,
                const std::atomic<bool>* cancel = nullptr);

}  // namespace kvl::assets

/*
 * Builds an island as one mesh: a rock slab with a fence, then the zone's own models set on top.
 * MakeSlab draws everything from SlabRing outlines and yields a single root node, to which
 * PlacePiece attaches one loaded model per call. PlacePiece fits each model to its pick's height
 * and lifts it above the pieces it overlaps, so the order of calls decides the levels. The zone
 * carries the shared state: footprints of placed pieces, texture bindings, and the wad members
 * those bindings point into.
 */
#include "assets/bkw_land/bkw_island_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvl::assets::bkw_island {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// Height of the slab's surface, on which pieces stand, and the z its outline is centred on.
constexpr float kTop = 9;
constexpr float kCentreZ = -9;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 At(Vec3 p, float y) { return {p.x, y, p.z}; }

// Whether the quad a, b, c, d faces away from the reference as given.
bool FacesAway(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& reference) {
  // The normal comes from a, b and c alone, so c and d may coincide, as in the slab's top. A dot
  // product of zero counts as facing away.
  const Vec3 n = Cross(Sub(b, a), Sub(c, a));
  const Vec3 centre = {(a.x + b.x + c.x + d.x) / 4, (a.y + b.y + c.y + d.y) / 4, (a.z + b.z + c.z + d.z) / 4};
  return Dot(n, Sub(centre, reference)) >= 0;
}

bool IsSignStem(const std::string& stem) { return stem == "sign" || stem == "sign1" || stem == "sign2"; }

// The format must take one string, four floats and two size_t values in exactly this order. Text
// beyond 511 characters is cut off.
std::string Format(const char* format, const std::string& name, float x, float y, float z, float scale, size_t nodes,
                   size_t textures) {
  char text[512];
  snprintf(text, sizeof text, format, name.c_str(), x, y, z, scale, nodes, textures);
  return text;
}

// Drops the plain sign textures and the faces that show them; a node left without faces becomes
// an empty transform node.
void PruneSigns(Md2Model& piece) {
  // Maps old texture numbers to new ones, with -1 for a dropped texture: rock, sign, wood becomes
  // 0, -1, 1.
  std::vector<int32_t> newIndex(piece.textures.size(), -1);
  std::vector<Md2Texture> kept;
  for (size_t t = 0; t < piece.textures.size(); ++t) {
    const Md2Texture& texture = piece.textures[t];
    // An animated sign is kept; RenameTextures later gives it a name of its own for the piece.
    const bool animated = (texture.infoWord0 & 1) != 0 && texture.frames.size() > 1;
    const std::string stem = texture.frames.empty() ? std::string() : Lower(Stem(texture.frames[0]));
    if (animated || !IsSignStem(stem)) {
      newIndex[t] = static_cast<int32_t>(kept.size());
      kept.push_back(texture);
    }
  }
  auto dropped = [&](int32_t texture) {
    return texture >= 0 && static_cast<size_t>(texture) < newIndex.size() && newIndex[static_cast<size_t>(texture)] < 0;
  };
  // Numbers outside the table pass through unchanged, and dropped() treats them as kept.
  auto renumber = [&](int32_t texture) {
    return texture >= 0 && static_cast<size_t>(texture) < newIndex.size() ? newIndex[static_cast<size_t>(texture)]
                                                                          : texture;
  };
  for (Md2Node& node : piece.nodes) {
    if (node.mini) continue;
    const bool touched = std::any_of(node.faceSets.begin(), node.faceSets.end(),
                                     [&](const Md2FaceSet& set) { return dropped(set.texture); });
    if (!touched) {
      // Nodes that lose no face still need the new numbers, because a texture dropped ahead of
      // theirs shifts the rest down.
      for (Md2FaceSet& set : node.faceSets) set.texture = renumber(set.texture);
      continue;
    }
    std::vector<uint8_t> remove(node.faces.size(), 0);
    for (const Md2FaceSet& set : node.faceSets) {
      if (!dropped(set.texture)) continue;
      // Clamped so that a set running past the face list cannot write beyond remove.
      const size_t end = std::min<size_t>(size_t{set.firstFace} + set.faceCount, node.faces.size());
      for (size_t f = set.firstFace; f < end; ++f) remove[f] = 1;
    }
    // before[f]: the faces kept ahead of old face f.
    std::vector<size_t> before(node.faces.size() + 1, 0);
    std::vector<Md2Face> faces;
    for (size_t f = 0; f < node.faces.size(); ++f) {
      before[f] = faces.size();
      if (!remove[f]) faces.push_back(node.faces[f]);
    }
    before[node.faces.size()] = faces.size();
    std::vector<Md2FaceSet> sets;
    for (Md2FaceSet set : node.faceSets) {
      if (dropped(set.texture)) continue;
      set.texture = renumber(set.texture);
      // With six faces and sets starting at 0, 2 and 4, dropping the middle one gives before = 0,
      // 1, 2, 2, 2, 3, 4, so the last set now starts at 2. Its faceCount stays as it was, which
      // relies on kept and dropped sets sharing no face.
      set.firstFace = static_cast<uint16_t>(before[std::min<size_t>(set.firstFace, node.faces.size())]);
      sets.push_back(set);
    }
    node.faces = std::move(faces);
    node.faceSets = std::move(sets);
    // The node is emptied, not erased, so the positions of the other nodes in the list hold, and
    // its matrix stays. A node that keeps a set keeps its whole vertex list, so its faces need no
    // renumbering.
    if (node.faceSets.empty()) {
      node.mini = true;
      node.flags = 512;
      node.vertices.clear();
      node.normals.clear();
      node.us.clear();
      node.vs.clear();
      node.uvVertex.clear();
      node.faces.clear();
      node.box = {0, 0, 0, 0, 0, 0};
    }
  }
  piece.textures = std::move(kept);
}

}  // namespace

// An ellipse with half-axes 25k and 31k whose radius wobbles by at most 0.16. The wobble depends
// on the angle alone, so rings of different k match point for point and can be joined by quads.
// Its waves run 3 and 5 whole times round, which closes the ring. For i = 0 and k = 1, r is about
// 1.152 and z about -44.7.
std::vector<Vec3> SlabRing(float k, float h) {
  std::vector<Vec3> ring;
  for (int i = 0; i <= 16; ++i) {
    const float t = static_cast<float>(i) * 2 * kPi / 16;
    const float r = 1 + 0.1f * std::sin(1.3f + 3 * t) + 0.06f * std::cos(5 * t + 0.4f);
    ring.push_back({25 * k * r * std::sin(t), h, kCentreZ - 31 * k * r * std::cos(t)});
  }
  return ring;
}

// Reverses the winding by swapping b and d together with their texture coordinates, so each corner
// keeps its own part of the picture.
void QuadOut(NodeBuilder& builder, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float u0, float u1,
             float u2, float u3, float v2, float v3, uint16_t texture, const Vec3& reference) {
  if (FacesAway(a, b, c, d, reference)) {
    builder.Quad(a, b, c, d, u0, 0, u1, 0, u2, v2, u3, v3, texture);
  } else {
    builder.Quad(a, d, c, b, u0, 0, u3, v3, u2, v2, u1, 0, texture);
  }
}

Md2Model MakeSlab(const Recipe& recipe) {
  Md2Model model;
  model.name = std::string(recipe.prefix) + "_isle.md2";
  model.flags = 1;
  std::array<uint16_t, 5> slot{};
  const char* stems[5] = {recipe.topTexture, recipe.cliffTexture, recipe.rockTexture, recipe.postTexture,
                          recipe.railTexture};
  for (int s = 0; s < 5; ++s) {
    const std::string frame = Lower(stems[s]) + ".tga";
    size_t found = 0;
    // Reuses an entry with the same frame: a recipe whose post and rail are both post1 gets four
    // textures and the slots 0, 1, 2, 3, 3.
    while (found < model.textures.size() &&
           (model.textures[found].frames.empty() || model.textures[found].frames[0] != frame)) {
      ++found;
    }
    if (found == model.textures.size()) {
      Md2Texture texture;
      texture.word0 = 49;
      texture.frames = {frame};
      model.textures.push_back(texture);
    }
    slot[s] = static_cast<uint16_t>(found);
  }

  NodeBuilder builder;
  // p is the top edge, q the cliff's foot, r the rock's foot, lip a ring 0.001 under q, and f the
  // fence line just inside the top edge.
  const std::vector<Vec3> p = SlabRing(1, kTop), q = SlabRing(0.96f, 5.5f), r = SlabRing(0.9f, 2),
                          lip = SlabRing(0.96f, 5.499f), f = SlabRing(0.93f, kTop);
  const Vec3 centre = {0, kTop, kCentreZ};
  const Vec3 below = {0, -100, kCentreZ};
  for (int i = 0; i < 16; ++i) {
    // The top is a fan round the centre; c and d are the same point, so each quad is really a
    // triangle. The reference far below makes it face up.
    const Vec3 &a = centre, &b = p[i], &c = p[i + 1], &d = p[i + 1];
    auto uv = [](const Vec3& v) { return std::array<float, 2>{v.x / 10, v.z / 10}; };
    const auto ta = uv(a), tb = uv(b), tc = uv(c), td = uv(d);
    if (FacesAway(a, b, c, d, below)) {
      builder.Quad(a, b, c, d, ta[0], ta[1], tb[0], tb[1], tc[0], tc[1], td[0], td[1], slot[0]);
    } else {
      builder.Quad(a, d, c, b, ta[0], ta[1], td[0], td[1], tc[0], tc[1], tb[0], tb[1], slot[0]);
    }
  }
  // Each band goes round whole before the next: cliff, rock, then the lip under the cliff's foot.
  struct Band {
    // The rings are held by reference, so a Band must not outlive the vectors above.
    const std::vector<Vec3>& upper;
    const std::vector<Vec3>& lower;
    float v;
    uint16_t texture;
    Vec3 reference;
  };
  // The cliff's and rock's references sit on the axis at half the band's height, (9 + 5.5) / 2 =
  // 7.25 and (5.5 + 2) / 2 = 3.75, which turns those faces outwards.
  const Band bands[] = {{p, q, 1, slot[1], {0, 7.25f, kCentreZ}},
                        {q, r, 1, slot[2], {0, 3.75f, kCentreZ}},
                        {q, lip, 0.3f, slot[1], below}};
  for (const Band& band : bands) {
    for (int i = 0; i < 16; ++i) {
      // Three repeats per segment make 48 round the ring, a whole number, so the picture meets
      // itself at the seam.
      const float u0 = 3.0f * i, u1 = 3.0f * (i + 1);
      QuadOut(builder, band.upper[i], band.upper[i + 1], band.lower[i + 1], band.lower[i], u0, u1, u1, u0, band.v,
              band.v, band.texture, band.reference);
    }
  }
  // Points 0 and 16 are the same spot and get no post, which leaves an opening between posts 15
  // and 1. Posts start at 8.7, sunk 0.3 into the slab.
  for (int i = 1; i <= 15; ++i) {
    builder.Box({f[i].x - 0.25f, 8.7f, f[i].z - 0.25f}, {f[i].x + 0.25f, 11.2f, f[i].z + 0.25f}, 2.5f, slot[3]);
  }
  // Rails run from post 1 to post 15 and keep that opening free.
  for (int j = 2; j <= 15; ++j) {
    const Vec3 &a = f[j - 1], &b = f[j];
    const float length = std::hypot(b.x - a.x, b.z - a.z);
    // The division by length below needs two distinct points.
    if (length < 0.000001f) continue;
    for (float h : {0.9f, 1.8f}) {
      const float y = kTop + h;
      // A horizontal vector of length 0.12 square to the rail, making it 0.24 thick. For a rail
      // along +x it is (0, 0, -0.12).
      const Vec3 n = {0.12f * (b.z - a.z) / length, 0, -0.12f * (b.x - a.x) / length};
      const Vec3 reference = {(a.x + b.x) / 2, y, (a.z + b.z) / 2};
      const float lo = y - 0.12f, hi = y + 0.12f;
      const float u = length / 4;
      // Two flat faces here and two sides below; the ends stay open because they lie inside the
      // posts.
      for (float level : {hi, lo}) {
        QuadOut(builder, At(Add(a, n), level), At(Add(b, n), level), At(Sub(b, n), level), At(Sub(a, n), level), 0, u,
                u, 0, 1, 1, slot[4], reference);
      }
      for (const Vec3& side : {n, Vec3{-n.x, 0, -n.z}}) {
        QuadOut(builder, At(Add(a, side), lo), At(Add(b, side), lo), At(Add(b, side), hi), At(Add(a, side), hi), 0, u,
                u, 0, 1, 1, slot[4], reference);
      }
    }
  }
  Md2Node node = builder.Build("Island");
  node.parent = -1;
  node.matrix = kIdentity;
  model.nodes.push_back(std::move(node));
  RecomputeBoxes(model);
  return model;
}

// Every exit before AttachPiece leaves the island and the footprints as they were, with a note
// saying why.
void PlacePiece(Zone& zone, Md2Model& island, const Pick& pick) {
  // A std::string cannot be built from a null pointer, so an unused slot is turned into empty
  // text.
  const std::string name = Lower(pick.name ? pick.name : "");
  const Entry* wad = zone.FindWad(name);
  if (!wad) {
    zone.Log("piece " + name + " not found in the zone, left out");
    return;
  }
  std::vector<BkwWadMember> members;
  std::string error;
  if (!zone.ReadWad(*wad, members, error)) {
    zone.Log("piece " + name + ": " + error + ", left out");
    return;
  }
  const BkwWadMember* mesh = nullptr;
  // The first pass wants the mesh named after the wad; the second takes the first other mesh that
  // does not end in m1 or m2, as animation files do. Members inside folders are ignored in both.
  for (int pass = 0; pass < 2 && !mesh; ++pass) {
    for (const BkwWadMember& member : members) {
      const std::string lower = Lower(member.name);
      if (lower.find('/') != std::string::npos || !EndsWith(lower, ".md2")) continue;
      const std::string stem = Stem(lower);
      if (pass == 0 ? stem == name : !EndsWith(stem, "m1") && !EndsWith(stem, "m2")) {
        mesh = &member;
        break;
      }
    }
  }
  if (!mesh) {
    zone.Log("piece " + name + ": no mesh in its wad, left out");
    return;
  }
  Md2Model piece;
  if (!ReadMd2(mesh->bytes, piece, error, false)) {
    zone.Log("piece " + name + ": " + error + ", left out");
    return;
  }
  if (piece.nodes.empty() || piece.nodes[0].mini) {
    zone.Log("piece " + name + ": its root is not a geometry node, left out");
    return;
  }
  BakeRoot(piece);
  Box box;
  if (!GeometryBox(piece, box) || box[4] - box[1] <= 0.01f) {
    zone.Log("piece " + name + ": no geometry, left out");
    return;
  }
  // A piece 11 tall with a pick height of 22 gets a scale of 2. The height test above keeps this
  // from dividing by nearly nothing.
  const float scale = pick.height / (box[4] - box[1]);
  BakeScale(piece, scale);
  // The move below needs the box of the scaled piece, so it is measured again.
  GeometryBox(piece, box);
  // Brings the ground centre to the origin first and turns second; the other way round, an
  // off-centre piece would swing away from its spot.
  const Matrix m = Multiply(Translation(-(box[0] + box[3]) / 2, -box[1], -(box[2] + box[5]) / 2),
                            RotationY(kPi * pick.turn / 180));
  Footprint print;
  bool first = true;
  // The footprint is the upright rectangle round the four turned corners: a 4 by 2 base turned by
  // 90 degrees covers 2 by 4, and slanted turns cover more than the base itself.
  for (float x : {box[0], box[3]}) {
    for (float z : {box[2], box[5]}) {
      const Vec3 c = Transform({x, 0, z}, m);
      const float px = c.x + pick.x, pz = c.z + pick.z;
      print.minX = first ? px : std::min(print.minX, px);
      print.maxX = first ? px : std::max(print.maxX, px);
      print.minZ = first ? pz : std::min(print.minZ, pz);
      print.maxZ = first ? pz : std::max(print.maxZ, pz);
      first = false;
    }
  }
  print.level = 1;
  for (const Footprint& other : zone.footprints) {
    // Strict comparisons, so pieces that merely touch edges stay on the same level.
    if (print.maxX > other.minX && other.maxX > print.minX && print.maxZ > other.minZ && other.maxZ > print.minZ) {
      print.level = std::max(print.level, other.level + 1);
    }
  }
  // Level 1 stands at 9.06 and level 2 at 9.12, which keeps the undersides of overlapping pieces
  // out of one plane.
  const float y = kTop + 0.06f * static_cast<float>(print.level);
  const Matrix placement = Multiply(m, Translation(pick.x, y, pick.z));

  TextureLayers own;
  own.AddWad(members);
  // Must come before RenameTextures: signs are recognised by their original names, and a dropped
  // texture must not be bound and written.
  PruneSigns(piece);
  RenameTextures(zone, piece, name, &own, false);
  const bool attached = AttachPiece(island, piece, placement, error);
  // The zone's bindings point into the member list, so it lives as long as the zone.
  zone.pieceMembers.push_back(std::move(members));
  if (!attached) {
    zone.Log("piece " + name + ": " + error + ", left out");
    return;
  }
  // Recorded only once the piece is attached, so one that was left out lifts nothing above it.
  zone.footprints.push_back(print);
  zone.Log(Format("%s placed at (%.0f, %.2f, %.0f), scale %.3f, %zu nodes, %zu textures", name, pick.x, y, pick.z,
                  scale, piece.nodes.size(), piece.textures.size()));
}

}  // namespace kvl::assets::bkw_island

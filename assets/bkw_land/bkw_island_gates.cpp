/*
 * Puts a zone's gate on its island and produces the lobby sea's files, collecting both in memory
 * as path and byte pairs. A gate mesh is parsed only to measure it; the edit itself happens in the
 * raw file bytes, where ScaleMeshBytes rewrites positions, matrices and texture names. BuildGate
 * derives one factor and one move from the measured box, and its animation files get the same
 * factor. It leaves the wad's members in the zone, because the texture bindings it makes point
 * into them until the textures are written. WriteSea works without a zone and takes its pictures
 * straight from the lobby members.
 */
#include "assets/bkw_land/bkw_island_gates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "assets/bkw_land/bkw_lobby_sea.h"
#include "assets/formats/bkw_mesh_ops.h"

namespace kvl::assets::bkw_island {
namespace {

// Byte sizes of a geometry record, of a mini record and of a vertex group (twelve floats).
constexpr size_t kGeometryRecord = 160;
constexpr size_t kMiniRecord = 88;
constexpr size_t kGroup = 48;

// Low byte first: 34 12 reads as 0x1234. There is no bounds check, so the range must be tested
// before the call.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }
float F32(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t bits = U32(b, at);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}
// Writes the low byte first, the mirror of U32, so the stored bytes do not depend on the host's
// byte order.
void SetF32(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}
void ScaleFloat(std::vector<uint8_t>& b, size_t at, float s) { SetF32(b, at, F32(b, at) * s); }

Matrix ReadMatrix(const std::vector<uint8_t>& b, size_t at) {
  Matrix m;
  for (int i = 0; i < 16; ++i) m[i] = F32(b, at + 4 * i);
  return m;
}
void WriteMatrix(std::vector<uint8_t>& b, size_t at, const Matrix& m) {
  for (int i = 0; i < 16; ++i) SetF32(b, at + 4 * i, m[i]);
}

// A group of four vertices: four x, four y, four z.
void TransformGroup(std::vector<uint8_t>& b, size_t at, const Matrix& m) {
  // Lane 1 of a group has its x at offset 4, its y at 20 and its z at 36. All three are read
  // before any is written back, since each result depends on all of them.
  for (int lane = 0; lane < 4; ++lane) {
    const size_t x = at + 4 * lane, y = at + 16 + 4 * lane, z = at + 32 + 4 * lane;
    const Vec3 p = Transform({F32(b, x), F32(b, y), F32(b, z)}, m);
    SetF32(b, x, p.x);
    SetF32(b, y, p.y);
    SetF32(b, z, p.z);
  }
}

// Subtracting instead of adding at and length keeps a huge offset from wrapping round. With size
// 100, at 90 and length 20, 20 <= 10 fails. A zero length fits even at the very end.
bool Fits(uint64_t size, uint64_t at, uint64_t length) { return at <= size && length <= size - at; }

// A run of values in the file: where it starts and how many there are.
struct Span {
  size_t at;
  size_t count;
};

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// Checks the vertex and node tables first, then edits node records, vertices, animation shapes and
// texture names in that order. The later tables are checked only when reached, which is why a
// failure can leave earlier edits behind. Callers work on a copy and drop it on false.
bool ScaleMeshBytes(std::vector<uint8_t>& b, float s, const Vec3& o) {
  const uint64_t size = b.size();
  if (size < kMd2HeaderSize || U32(b, 0) != kMd2Magic) return false;
  const uint32_t groups = U16(b, 56), vertexBlock = U32(b, 88);
  const uint32_t records = U16(b, 66), geometry = U16(b, 68);
  // Guards the unsigned subtraction: 3 records with 5 geometry records give 0 minis, not a number
  // near four billion.
  const uint32_t minis = records > geometry ? records - geometry : 0;
  const uint32_t nodeTable = U32(b, 112), miniTable = U32(b, 116), rootAt = U32(b, 120);
  // A zero offset or a zero count means the table is absent and is skipped, not refused. The
  // products are taken in 64 bits so that they cannot overflow before the test.
  if (vertexBlock && groups && !Fits(size, vertexBlock, uint64_t{groups} * kGroup)) return false;
  if (nodeTable && geometry && !Fits(size, nodeTable, uint64_t{geometry} * kGeometryRecord)) return false;
  if (minis && miniTable && !Fits(size, miniTable, uint64_t{minis} * kMiniRecord)) return false;

  // Without a usable root no record counts as root or child, so everything is scaled in place and
  // o has no effect.
  const bool rootFound = rootAt != 0 && Fits(size, rootAt, kMiniRecord);
  Matrix rotation = kIdentity;
  bool bake = false;
  if (rootFound) {
    // Keeps the root's turn and drops its translation (elements 12 to 14). The comparison is
    // exact, so an identity turn leaves bake false and skips the rotation work.
    rotation = ReadMatrix(b, rootAt + 16);
    rotation[12] = rotation[13] = rotation[14] = 0;
    rotation[15] = 1;
    for (int i = 0; i < 16; ++i) bake = bake || rotation[i] != kIdentity[i];
  }
  // Points are row vectors, so the move sits in the last row: with s = 2 and o.x = 3, x = 5
  // becomes 13.
  const Matrix scaleMove = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, o.x, o.y, o.z, 1};
  const Matrix scaleOnly = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};

  // The root geometry record's own vertex groups, when they fit.
  bool rootGeometry = false;
  uint64_t rootGroups = 0, rootVertices = 0;
  std::vector<uint64_t> records64;
  if (nodeTable && geometry) {
    // Geometry records go in first, so an index below geometryCount tells the larger kind of
    // record from a mini.
    for (uint32_t k = 0; k < geometry; ++k) records64.push_back(nodeTable + uint64_t{k} * kGeometryRecord);
  }
  const size_t geometryCount = records64.size();
  if (miniTable && minis) {
    for (uint32_t k = 0; k < minis; ++k) records64.push_back(miniTable + uint64_t{k} * kMiniRecord);
  }
  for (size_t k = 0; k < records64.size(); ++k) {
    const size_t at = static_cast<size_t>(records64[k]);
    const bool isGeometry = k < geometryCount;
    if (rootFound && at == rootAt) {
      if (isGeometry) {
        rootGeometry = true;
        rootVertices = U32(b, at + 96);
        // Rounds up to whole groups of four: 5 vertices take 2 groups.
        rootGroups = (uint64_t{U16(b, at + 88)} + 3) / 4;
        if (!Fits(size, rootVertices, rootGroups * kGroup)) rootGeometry = false;
        if (bake) {
          if (rootGeometry) {
            for (uint64_t g = 0; g < rootGroups; ++g) TransformGroup(b, rootVertices + g * kGroup, rotation);
          }
          const uint64_t normals = U32(b, at + 100);
          // Normals are three packed floats each, not grouped by lanes. They take the rotation but
          // neither scale nor move, which would spoil their length and direction.
          const uint64_t count = uint64_t{U16(b, at + 94)} + U16(b, at + 92);
          if (Fits(size, normals, count * 12)) {
            for (uint64_t n = 0; n < count; ++n) {
              const size_t p = static_cast<size_t>(normals + 12 * n);
              const Vec3 v = Transform({F32(b, p), F32(b, p + 4), F32(b, p + 8)}, rotation);
              SetF32(b, p, v.x);
              SetF32(b, p + 4, v.y);
              SetF32(b, p + 8, v.z);
            }
          }
        }
      }
      // The root's turn now lives in its vertices and its children's matrices, so leaving it here
      // as well would apply it twice.
      WriteMatrix(b, at + 16, kIdentity);
    } else if (rootFound && U32(b, at + 4) == rootAt) {
      // The root's turn must be multiplied in before the translation is scaled and moved, or o
      // would be turned too. Offsets 64, 68 and 72 are elements 12 to 14 of the matrix at 16. With
      // s = 2 and o.x = 10, a child at x = 3 goes to 16.
      if (bake) WriteMatrix(b, at + 16, Multiply(ReadMatrix(b, at + 16), rotation));
      SetF32(b, at + 64, s * F32(b, at + 64) + o.x);
      SetF32(b, at + 68, s * F32(b, at + 68) + o.y);
      SetF32(b, at + 72, s * F32(b, at + 72) + o.z);
    } else {
      // Deeper nodes stand relative to their parent and get o through it, so their translation is
      // only scaled.
      for (size_t t : {64, 68, 72}) ScaleFloat(b, at + t, s);
    }
    if (isGeometry) {
      // Must stay limited to geometry records: offset 120 lies beyond the 88 bytes of a mini
      // record.
      for (size_t f = 0; f < 6; ++f) ScaleFloat(b, at + 120 + 4 * f, s);
    }
  }
  if (rootGeometry) {
    for (uint64_t g = 0; g < rootGroups; ++g) TransformGroup(b, rootVertices + g * kGroup, scaleMove);
  }
  if (vertexBlock && groups) {
    for (uint64_t g = 0; g < groups; ++g) {
      const uint64_t at = vertexBlock + g * kGroup;
      // The root's groups were scaled and moved just above and may lie inside this block; without
      // the skip they would be scaled twice. A root at 1000 with 2 groups skips 1000 to 1095.
      if (rootGeometry && at >= rootVertices && at < rootVertices + rootGroups * kGroup) continue;
      TransformGroup(b, at, scaleOnly);
    }
  }

  const uint32_t anim = U32(b, 152);
  if (anim) {
    // 36 bytes reach just past the last field read, the four bytes at 32.
    if (!Fits(size, anim, 36)) return false;
    const uint32_t shapes = U16(b, anim + 12), shapeTable = U32(b, anim + 32);
    if (shapes) {
      if (!Fits(size, shapeTable, uint64_t{shapes} * 16)) return false;
      // Every table is read before any value changes: a file may lay values over a later record.
      std::vector<Span> spans;
      for (uint32_t k = 0; k < shapes; ++k) {
        const size_t rec = shapeTable + 16 * k;
        // Three floats per counted entry: a count of 10 gives 30 floats, or 120 bytes.
        const Span span{U32(b, rec + 8), size_t{U16(b, rec + 4)} * 3};
        if (!Fits(size, span.at, uint64_t{span.count} * 4)) return false;
        spans.push_back(span);
      }
      for (const Span& span : spans) {
        for (size_t v = 0; v < span.count; ++v) ScaleFloat(b, span.at + 4 * v, s);
      }
    }
  }

  const uint32_t textures = U16(b, 54), info = U32(b, 84);
  if (textures && info) {
    if (!Fits(size, info, uint64_t{textures} * 16)) return false;
    std::vector<Span> spans;
    for (uint32_t t = 0; t < textures; ++t) {
      const size_t rec = info + 16 * t;
      // Names take 20 bytes per frame, so 3 frames span 60 bytes. Only A to Z are changed below,
      // which leaves padding and other bytes alone and matches the lower-case names that
      // RenameTextures binds.
      const Span span{U32(b, rec + 12), size_t{U16(b, rec + 10)} * 20};
      if (!Fits(size, span.at, span.count)) return false;
      spans.push_back(span);
    }
    for (const Span& span : spans) {
      for (size_t i = 0; i < span.count; ++i) {
        uint8_t& c = b[span.at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
      }
    }
  }
  return true;
}

// A missing or unreadable gates.md2 fails before anything is stored in files. Missing animations
// or a missing sign description only leave a note.
bool BuildGate(Zone& zone, BkwIslandFiles& files, const std::string& folder, std::string& error) {
  const std::string level = zone.recipe.levelFolder;
  const std::string prefix = zone.recipe.prefix;
  const Entry* wad = zone.FindWad("gates");
  if (!wad) {
    error = "the " + level + " zone has no features/Gates.wad";
    return false;
  }
  std::string reason;
  // Read into the zone, not into a local: the texture bindings made below point into these
  // members' bytes.
  if (!zone.ReadWad(*wad, zone.gateMembers, reason)) {
    error = level + " features/Gates.wad: " + reason;
    return false;
  }
  const BkwWadMember* member = FindMember(zone.gateMembers, "gates.md2");
  if (!member) {
    error = level + " features/Gates.wad: no gates.md2";
    return false;
  }
  Md2Model gate;
  if (!ReadMd2(member->bytes, gate, reason, false)) {
    error = level + " features/Gates.wad: " + reason;
    return false;
  }
  // Bakes only the parsed model, so that the box is measured in the frame ScaleMeshBytes will
  // produce in the bytes.
  BakeRoot(gate);
  Box box;
  // Without width the factor 7 / width would give a mesh of infinities.
  if (!GeometryBox(gate, box) || box[4] - box[1] <= 0.01f || box[3] - box[0] <= 0.01f) {
    error = level + " gates.md2 has no geometry";
    return false;
  }
  const float height = box[4] - box[1], width = box[3] - box[0];
  // The larger factor makes the gate at least 6 tall and at least 7 wide. For a gate 3 tall and 2
  // wide, max(2, 3.5) gives 10.5 by 7.
  const float s = std::max(6 / height, 7 / width);
  // Centres the gate on x = 0 and z = -14 with its foot at y = 9, the slab's top. With box[1] = -1
  // and s = 2 the move is 11, and the foot lands at -2 + 11 = 9.
  const Vec3 o = {-(box[0] + box[3]) / 2 * s, 9 - box[1] * s, -14 - (box[2] + box[5]) / 2 * s};
  std::vector<uint8_t> scaled = member->bytes;
  if (!ScaleMeshBytes(scaled, s, o)) {
    error = level + " gates.md2 could not be scaled";
    return false;
  }
  Box shown = {box[0], box[1], box[2], box[3], box[4], box[5]};
  bool measured = false;
  Md2Model again;
  std::string ignored;
  // Measures the edited bytes afresh and stores that box in the header at 128. If they cannot be
  // read back, the header keeps its old values and the note falls back to the unscaled box.
  if (ReadMd2(scaled, again, ignored, false) && GeometryBox(again, shown)) {
    for (int i = 0; i < 6; ++i) SetF32(scaled, 128 + 4 * i, shown[i]);
    measured = true;
  }
  if (!measured) shown = box;
  files.files[folder + prefix + "_gate.md2"] = std::move(scaled);
  for (const char* suffix : {"m1", "m2"}) {
    const std::string name = std::string("gates") + suffix + ".md2";
    const BkwWadMember* anim = FindMember(zone.gateMembers, name);
    if (!anim) {
      zone.Log(name + " not in Gates.wad, the gate has no animation");
      continue;
    }
    std::vector<uint8_t> copy = anim->bytes;
    // Same factor as the gate but no move; the gate mesh alone carries the position.
    if (!ScaleMeshBytes(copy, s, {0, 0, 0})) {
      zone.Log(name + " could not be scaled, left out");
      continue;
    }
    files.files[folder + prefix + "_gate" + (suffix[1] == '1' ? "M1" : "M2") + ".md2"] = std::move(copy);
  }
  if (const BkwWadMember* sign = FindMember(zone.gateMembers, "gates.sgn")) {
    files.files[folder + prefix + "_gate.sgn"] = sign->bytes;
  } else {
    zone.Log("gates.sgn not in Gates.wad, the gate has no sign description");
  }
  TextureLayers layers;
  layers.AddWad(zone.gateMembers);
  // The renamed model is thrown away; the call is made for the bindings it leaves in the zone.
  // Signs keep their own names because the stored bytes still use them.
  RenameTextures(zone, gate, "gates", &layers, true);
  char note[256];
  snprintf(note, sizeof note, "gate scaled %.3f (%.1f wide, %.1f tall) at z %.0f, %zu textures", s, shown[3] - shown[0],
           shown[4] - shown[1], -14.0, gate.textures.size());
  zone.Log(note);
  return true;
}

// Base mesh, its animation and two pictures per texture are all required; the first one missing
// ends the work with an error.
bool WriteSea(const std::vector<BkwWadMember>& members, BkwIslandFiles& files, std::string& error) {
  const BkwWadMember* base = LobbyMember(members, "terrain/base.md2");
  const BkwWadMember* slides = LobbyMember(members, "terrain/basem1.md2");
  if (!base || !slides) {
    error = "lobby.wad has no terrain/Base.MD2 with its animation";
    return false;
  }
  Md2Model model;
  if (!ReadMd2(base->bytes, model, error, true)) return false;
  std::map<std::string, std::vector<uint8_t>> local;
  std::string list;
  for (const Md2Texture& texture : model.textures) {
    // A texture without frames has no name to look up; for the others the first frame alone
    // decides the picture.
    if (texture.frames.empty()) continue;
    const std::string& first = texture.frames[0];
    const size_t dot = first.rfind('.');
    const std::string stem = Lower(dot == std::string::npos ? first : first.substr(0, dot));
    for (const char* folder : {"textures/", "stexture/"}) {
      const std::string name = "terrain/" + std::string(folder) + stem + ".wct";
      const BkwWadMember* picture = LobbyMember(members, name);
      if (!picture) {
        error = "lobby.wad has no " + name;
        return false;
      }
      local["data/lobby/bkwsea/" + std::string(folder) + stem + ".wct"] = picture->bytes;
    }
    // Textures that share a first frame are listed once each, though their pictures share one key
    // in local.
    list += stem + ".wct\r\n";
  }
  std::vector<uint8_t> newBase, newSlides;
  if (!ExtendLobbySea(base->bytes, slides->bytes, newBase, newSlides, error)) return false;
  local["data/lobby/bkwsea/base.md2"] = std::move(newBase);
  local["data/lobby/bkwsea/basem1.md2"] = std::move(newSlides);
  local["data/lobby/bkwsea/qickload.txt"] = Text("base.md2\r\nbasem1.md2\r\n");
  local["data/lobby/bkwsea/textures/qickload.txt"] = Text(list);
  local["data/lobby/bkwsea/stexture/qickload.txt"] = Text(list);
  // Runs after the last step that can fail, so an early return leaves files untouched.
  for (auto& [key, bytes] : local) files.files[key] = std::move(bytes);
  return true;
}

}  // namespace kvl::assets::bkw_island

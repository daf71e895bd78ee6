/*
 * Enlarges each drawn node of the lobby's sea mesh and keeps its texture slides in step.
 * ExtendLobbySea parses mesh and animation, lets ExtendSeaNode add geometry out to LobbySeaRadius,
 * and has ExtendSlides give the new UV corners the motion of the old ones. The embedded records
 * travel separately as raw bytes: they are read from the old file and appended to the new one once
 * the animation has been written from it. Anything the code cannot carry over faithfully, such as
 * a tilted node or corners that slide differently, ends the work with an error.
 */
#include "assets/bkw_land/bkw_lobby_sea.h"

#include <algorithm>
#include <cmath>

#include "assets/bkw_land/bkw_sea_node.h"
#include "assets/formats/bkw_md2.h"
#include "assets/formats/bkw_mesh_ops.h"
#include "assets/formats/bkw_uv_anim.h"

namespace kvl::assets::bkw_island {
namespace {

constexpr size_t kRecordSize = 20;

// Reads low byte first without a bounds check, so callers must have made sure of the size; bytes
// 34 12 (hex) give 0x1234.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }
void Set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Set16(b, at, v & 0xffff);
  Set16(b, at + 2, v >> 16);
}

bool Near(float a, float b, float slack) { return std::fabs(a - b) <= slack; }

// Continues the node's slides onto the UV-vertices from first on, after checking that every old
// UV-vertex slides like the first one.
bool ExtendSlides(const Md2Node& node, uint32_t fileNode, size_t oldCount, size_t first, UvAnim& anim,
                  std::string& error) {
  for (UvNodeAnim& slide : anim.nodeAnims) {
    if ((slide.record[20] | (uint32_t{slide.record[21]} << 8)) != (fileNode & 0xFFFF)) continue;
    // Tracks are matched to UV corners by position, so the counts must agree before any track is
    // compared with a corner.
    if (slide.tracks.size() != oldCount) {
      error = "Basem1.MD2: node " + node.name + " has " + std::to_string(slide.tracks.size()) + " tracks for " +
              std::to_string(oldCount) + " corners";
      return false;
    }
    const std::string differ = "Basem1.MD2: node " + node.name + "'s corners slide differently";
    if (oldCount == 0) continue;
    // A copy, because the push_back below can move the tracks and would leave a reference into
    // them dangling.
    const std::vector<UvKey> reference = slide.tracks[0];
    if (reference.empty()) {
      error = differ;
      return false;
    }
    for (size_t t = 0; t < oldCount; ++t) {
      const std::vector<UvKey>& track = slide.tracks[t];
      // Each track must start at its corner's place in the mesh and then move like the first
      // track, measured from its own start: 0.5 to 1.5 agrees with 0 to 1. The size test comes
      // first, so track[0] exists when it is read.
      bool same = track.size() == reference.size() && Near(track[0].u, node.us[t], 0.01f) &&
                  Near(track[0].v, node.vs[t], 0.01f);
      for (size_t k = 0; same && k < track.size(); ++k) {
        same = track[k].time == reference[k].time &&
               Near(track[k].u - track[0].u, reference[k].u - reference[0].u, 0.001f) &&
               Near(track[k].v - track[0].v, reference[k].v - reference[0].v, 0.001f);
      }
      if (!same) {
        error = differ;
        return false;
      }
    }
    // A new corner takes the reference's movement from its own place: where the reference goes
    // from 0.2 to 1.2, a corner at 7 goes to 8.
    for (size_t c = first; c < node.us.size(); ++c) {
      std::vector<UvKey> track;
      for (const UvKey& key : reference) {
        track.push_back({key.time, node.us[c] + (key.u - reference[0].u), node.vs[c] + (key.v - reference[0].v)});
      }
      slide.tracks.push_back(std::move(track));
    }
  }
  return true;
}

}  // namespace

// The point of a rectangle farthest from any given place is one of its corners, so four distances
// suffice. Seen from (500, 550) each is about 602, and the margins of 3000 and 150 make the radius
// about 3752.
float LobbySeaRadius(float x, float z) {
  float far = 0;
  for (float cx : {100.0f, 900.0f}) {
    for (float cz : {100.0f, 1000.0f}) far = std::max(far, std::hypot(cx - x, cz - z));
  }
  far += 3000.0f;
  far += 150.0f;
  return far;
}

bool ReadEmbeddedRecords(const std::vector<uint8_t>& mesh, std::vector<uint8_t>& records, uint16_t& count,
                         std::string& error) {
  if (mesh.size() < kMd2HeaderSize) {
    error = "too short for a mesh";
    return false;
  }
  const uint32_t n = U16(mesh, 72), at = U32(mesh, 124);
  if (n == 0 || at == 0) {
    records.clear();
    count = 0;
    return true;
  }
  // Computed in 64 bits, so that a large offset plus the length cannot wrap round and pass the
  // size test.
  const uint64_t length = uint64_t{n} * kRecordSize;
  if (uint64_t{at} + length > mesh.size()) {
    error = "its embedded records run past its end";
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const size_t record = at + i * kRecordSize;
    // The records get a new place in the new file. A pointer in these eight bytes would keep its
    // old offset, so records that have one are refused.
    if (!std::all_of(mesh.begin() + record + 12, mesh.begin() + record + 20, [](uint8_t b) { return b == 0; })) {
      error = "an embedded record points to more data";
      return false;
    }
  }
  records.assign(mesh.begin() + at, mesh.begin() + at + length);
  count = static_cast<uint16_t>(n);
  return true;
}

void AppendEmbeddedRecords(std::vector<uint8_t>& mesh, const std::vector<uint8_t>& records, uint16_t count) {
  if (count == 0 || mesh.size() < kMd2HeaderSize) return;
  while (mesh.size() % 4) mesh.push_back(0);
  // Taken after the padding and before the insertion, so it is the aligned start of the table: a
  // mesh of 1001 bytes is padded to 1004.
  const uint32_t at = static_cast<uint32_t>(mesh.size());
  mesh.insert(mesh.end(), records.begin(), records.end());
  Set16(mesh, 72, count);
  Set32(mesh, 124, at);
  // Has to come after the insertion, as the word holds the final file size less 4.
  Set32(mesh, 44, static_cast<uint32_t>(mesh.size() - 4));
}

bool ExtendLobbySea(const std::vector<uint8_t>& base, const std::vector<uint8_t>& slides,
                    std::vector<uint8_t>& newBase, std::vector<uint8_t>& newSlides, std::string& error) {
  Md2Model model;
  std::string reason;
  if (!ReadMd2(base, model, reason, true)) {
    error = "Base.MD2: " + reason;
    return false;
  }
  // The widened sea takes the lobby sea's place as the lobby's terrain model, whose height grid the
  // lobby needs: without one the islands screen would have no terrain and draw nothing.
  if (model.heightField.empty()) {
    error = "Base.MD2 has no height grid for the lobby's terrain";
    return false;
  }
  // The game's engine draws a grid only when the header marks it as a height field.
  if (!(model.flags & kMd2HeightFieldFlag)) {
    error = "Base.MD2's height grid is not marked as a height field (header flag 0x2)";
    return false;
  }
  std::vector<uint8_t> records;
  uint16_t recordCount = 0;
  if (!ReadEmbeddedRecords(base, records, recordCount, reason)) {
    error = "Base.MD2: " + reason;
    return false;
  }
  UvAnim anim;
  if (!ReadUvAnim(slides, anim, reason)) {
    error = "Basem1.MD2: " + reason;
    return false;
  }
  if (anim.more) {
    error = "Basem1.MD2 holds more than texture slides";
    return false;
  }
  const std::vector<Matrix> world = WorldMatrices(model);
  if (model.nodes.empty()) {
    error = "Base.MD2 has no sea to extend";
    return false;
  }
  size_t widened = 0;
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    Md2Node& node = model.nodes[i];
    if (node.mini || node.faces.empty()) continue;
    const Matrix& m = world[i];
    // Accepts a node that is moved or turned about the vertical axis, where distances in the node
    // equal those in the world and the radius holds in both. A turn by 30 degrees gives 0.75 +
    // 0.25 = 1 and passes; a doubled size gives 4 and fails.
    const bool upright = std::fabs(m[1]) <= 1e-4f && std::fabs(m[4]) <= 1e-4f && std::fabs(m[6]) <= 1e-4f &&
                         std::fabs(m[9]) <= 1e-4f && std::fabs(m[5] - 1) <= 1e-4f &&
                         std::fabs(m[0] * m[0] + m[2] * m[2] - 1) <= 0.001f;
    if (!upright) {
      error = "Base.MD2 node " + node.name + " is tilted or scaled";
      return false;
    }
    const Vec3 origin = Transform({0, 0, 0}, m);
    // Counted before ExtendSeaNode adds corners, since the slides still have one track for each
    // old corner.
    const size_t oldCount = node.uvVertex.size();
    UvPlane plane;
    uint32_t first = 0;
    if (!ExtendSeaNode(node, LobbySeaRadius(origin.x, origin.z), plane, first, reason)) {
      error = "Base.MD2 " + reason;
      return false;
    }
    if (!ExtendSlides(node, FileNodeIndex(model, i), oldCount, first, anim, error)) return false;
    ++widened;
  }
  if (widened == 0) {
    error = "Base.MD2 has no sea to extend";
    return false;
  }
  Box box;
  if (GeometryBox(model, box)) model.box = box;
  std::vector<uint8_t> mesh = WriteMd2(model);
  if (mesh.empty()) {
    error = "Base.MD2: the widened sea does not fit a mesh file";
    return false;
  }
  std::string name;
  // The old animation's name is carried over: up to 19 characters from byte 24, ending early at a
  // zero byte or the end of the file.
  for (size_t k = 24; k < 24 + 19 && k < slides.size() && slides[k] != 0; ++k) name.push_back(static_cast<char>(slides[k]));
  // The animation takes its header from the mesh before the records are appended: it carries no
  // records, and a record count without their table makes the engine refuse the file as damaged.
  newSlides = WriteUvAnim(mesh, name, anim);
  AppendEmbeddedRecords(mesh, records, recordCount);
  newBase = std::move(mesh);
  return true;
}

}  // namespace kvl::assets::bkw_island

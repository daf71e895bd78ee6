/*
 * Measures an island's animated wave band and lays quads for a band along an outline.
 * MeasureRipple takes the texture name, quad size and texture drift from a mesh and its two
 * animations. RippleRing turns an outline, a width and a length into quads on the outward side,
 * and RippleNode gives those quads one winding and builds a node from them. The functions share no
 * state, so everything passes through their arguments and results.
 */
#include "assets/bkw_land/bkw_wave_bands.h"

#include <cmath>

#include "assets/formats/bkw_mesh_ops.h"

namespace kvl::assets::bkw_island {
namespace {

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

bool Near(double a, double b, double slack) { return std::fabs(a - b) <= slack; }

// Compares in plan only: two points one above the other count as the same.
bool Same(const Vec3& a, const Vec3& b) { return std::fabs(a.x - b.x) + std::fabs(a.z - b.z) <= 1e-6f; }

}  // namespace

bool MeasureRipple(const std::vector<uint8_t>& island, const std::vector<uint8_t>& anim1,
                   const std::vector<uint8_t>& anim2, RippleStyle& style, std::string& error) {
  // Filled in as the measuring goes on, so after a failure the style may be half set.
  style = RippleStyle();
  Md2Model model;
  if (!ReadMd2(island, model, error, false)) return false;
  if (model.nodes.empty() || model.nodes[0].mini) return Fail(error, "the island has no root geometry");
  const Md2Node& root = model.nodes[0];
  const Md2FaceSet* band = nullptr;
  for (const Md2FaceSet& set : root.faceSets) {
    if (set.texture < 0 || static_cast<size_t>(set.texture) >= model.textures.size()) continue;
    const Md2Texture& texture = model.textures[static_cast<size_t>(set.texture)];
    if (texture.word0 != 51 || texture.frames.empty()) continue;
    // The lower-cased copy serves only the prefix test; the style keeps the name as the mesh
    // spells it.
    std::string first = texture.frames[0];
    for (char& c : first) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (first.rfind("ripple", 0) != 0) continue;
    // The set with the most faces wins, and on a tie the earlier one stays.
    if (!band || set.faceCount > band->faceCount) band = &set;
  }
  if (!band) return Fail(error, "the island has no wave band");
  style.textureName = model.textures[static_cast<size_t>(band->texture)].frames[0];

  double lengthSum = 0, widthSum = 0;
  size_t counted = 0;
  // Clamped to the faces present, so a set that claims more than the node holds cannot read past
  // the end.
  const size_t end = std::min<size_t>(size_t{band->firstFace} + band->faceCount, root.faces.size());
  for (size_t f = band->firstFace; f < end; ++f) {
    const Md2Face& face = root.faces[f];
    bool inRange = true;
    for (uint16_t uv : face.uv) {
      inRange = inRange && uv < root.uvVertex.size() && uv < root.us.size() && uv < root.vs.size() &&
                root.uvVertex[uv] < root.vertices.size();
    }
    if (!inRange) continue;
    // The three rotations try each corner as the first without changing the winding, so the match
    // does not depend on where a face starts.
    static constexpr int kTurns[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    for (const auto& turn : kTurns) {
      const uint16_t a = face.uv[turn[0]], b = face.uv[turn[1]], c = face.uv[turn[2]];
      // Wanted is an edge along v = 0 that spans one unit of u, with the third corner at v = 1,
      // such as (0,0), (1,0), (1,1). The quad's other triangle has two corners at v = 1 and fits
      // no rotation, so each quad is measured once.
      if (!Near(root.vs[a], 0, 0.001) || !Near(root.vs[b], 0, 0.001) || !Near(root.vs[c], 1, 0.001) ||
          !Near(std::fabs(double(root.us[a]) - root.us[b]), 1, 0.001)) {
        continue;
      }
      const Vec3& pa = root.vertices[root.uvVertex[a]];
      const Vec3& pb = root.vertices[root.uvVertex[b]];
      const Vec3& pc = root.vertices[root.uvVertex[c]];
      const double base = std::hypot(double(pb.x) - pa.x, double(pb.z) - pa.z);
      // A face with almost no base is left out of the averages, which also avoids dividing by zero
      // below.
      if (base < 1e-6) break;
      lengthSum += base;
      // The cross product over the base is the third corner's distance from the base line. In x
      // and z, corners (0,0), (4,0), (4,3) give 12 / 4 = 3.
      widthSum += std::fabs((double(pc.z) - pa.z) * (double(pb.x) - pa.x) - (double(pc.x) - pa.x) * (double(pb.z) - pa.z)) /
                  base;
      ++counted;
      break;
    }
  }
  if (counted == 0) return Fail(error, "the wave band's quads are not mapped 0 to 1");
  style.width = static_cast<float>(widthSum / static_cast<double>(counted));
  style.length = static_cast<float>(lengthSum / static_cast<double>(counted));

  const std::vector<uint8_t>* files[2] = {&anim1, &anim2};
  const uint32_t rootNumber = FileNodeIndex(model, 0);
  for (int k = 0; k < 2; ++k) {
    const std::string label = "animation M" + std::to_string(k + 1);
    UvAnim anim;
    std::string reason;
    if (!ReadUvAnim(*files[k], anim, reason)) return Fail(error, label + ": " + reason);
    const UvNodeAnim* moving = nullptr;
    for (const UvNodeAnim& node : anim.nodeAnims) {
      // Bytes 20 and 21 of the record, low byte first, name the node it moves. If several records
      // match, the last is taken.
      if ((node.record[20] | (uint32_t{node.record[21]} << 8)) == rootNumber) moving = &node;
    }
    // Checking lastUv once covers each track the loop below reads.
    if (!moving || band->lastUv >= moving->tracks.size()) return Fail(error, label + " does not move the wave band");
    for (size_t j = band->firstUv; j <= band->lastUv; ++j) {
      const std::vector<UvKey>& track = moving->tracks[j];
      // A drift needs two keys, and the test also keeps front and back off an empty track.
      if (track.size() < 2) return Fail(error, "a wave band corner that does not move");
      // Only the first and last keys are compared; what happens between them is not examined.
      const float du = track.back().u - track.front().u, dv = track.back().v - track.front().v;
      // The first corner sets the reference. The others must match its drift to 0.001 and its end
      // time exactly, because the style stores one drift and one end time per animation.
      if (j == band->firstUv) {
        style.drifts[k] = {du, dv};
        style.endTimes[k] = track.back().time;
      } else if (track.back().time != style.endTimes[k] || !Near(du, style.drifts[k][0], 0.001) ||
                 !Near(dv, style.drifts[k][1], 0.001)) {
        return Fail(error, "the wave band's corners do not all drift alike");
      }
    }
    style.anims[k].animHeaderWords = anim.animHeaderWords;
    style.records[k] = moving->record;
  }
  return true;
}

std::vector<RippleQuad> RippleRing(const std::vector<Vec3>& outline, float width, float length) {
  std::vector<Vec3> p;
  for (const Vec3& point : outline) {
    // Repeated points, and a last point equal to the first, are dropped so that no edge has zero
    // length when the normals divide by it.
    if (p.empty() || !Same(point, p.back())) p.push_back(point);
  }
  while (p.size() > 1 && Same(p.back(), p.front())) p.pop_back();
  std::vector<RippleQuad> quads;
  // The negated comparisons also refuse a width or length that is not a number.
  if (p.size() < 3 || !(width > 0) || !(length > 0)) return quads;
  const size_t n = p.size();
  double area = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec3& a = p[i];
    const Vec3& b = p[(i + 1) % n];
    // Twice the signed area; its sign tells which way the outline runs and so which side is
    // outside.
    area += double(a.x) * b.z - double(b.x) * a.z;
  }
  if (std::fabs(area) < 1e-9) return quads;

  std::vector<std::array<double, 2>> normals(n);
  for (size_t i = 0; i < n; ++i) {
    const double dx = double(p[(i + 1) % n].x) - p[i].x, dz = double(p[(i + 1) % n].z) - p[i].z;
    const double len = std::hypot(dx, dz);
    // For the square (0,0), (1,0), (1,1), (0,1) in x and z the sum is 2, and the first edge gets
    // the normal (0, -1), pointing away from the square.
    normals[i] = area > 0 ? std::array<double, 2>{dz / len, -dx / len} : std::array<double, 2>{-dz / len, dx / len};
  }
  std::vector<std::array<double, 2>> offsets(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& in = normals[(i + n - 1) % n];
    const auto& out = normals[i];
    std::array<double, 2> m = {in[0] + out[0], in[1] + out[1]};
    const double size = std::hypot(m[0], m[1]);
    std::array<double, 2> direction;
    // Where the outline doubles back, the two normals cancel and there is no bisector, so the
    // outgoing edge's normal stands in.
    if (size >= 1e-4) {
      m = {m[0] / size, m[1] / size};
      // t is the cosine of half the turn. Dividing by it keeps the full width along both edges: at
      // a square corner t is 0.707, so a width of 3 moves the corner 4.24. At 0.5 and below the
      // reach is capped at twice the width, so sharp corners do not grow long spikes.
      const double t = out[0] * m[0] + out[1] * m[1];
      direction = t > 0.5 ? std::array<double, 2>{m[0] / t, m[1] / t} : std::array<double, 2>{m[0] * 2, m[1] * 2};
    } else {
      direction = out;
    }
    offsets[i] = {direction[0] * width, direction[1] * width};
  }
  // The quads of each edge, counted first: a length measured on a crafted mesh can be tiny.
  std::vector<long> counts(n);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec3& a = p[i];
    const Vec3& b = p[(i + 1) % n];
    const double quadsAlong = std::hypot(double(b.x) - a.x, double(b.z) - a.z) / length;
    total += std::max(1.0, std::round(quadsAlong));
    // Tested before lround, so no oversized quotient is converted to a long. Over the limit the
    // result is empty, not a partial ring.
    if (!(total <= double(kMostRippleQuads))) return quads;
    // Rounded to whole quads, which then stretch to fit: an edge of 10 at length 4 gives 2.5, so 3
    // quads of 3.33. An edge too short for half a quad still gets one.
    counts[i] = std::max(1L, std::lround(quadsAlong));
  }
  for (size_t i = 0; i < n; ++i) {
    const Vec3& a = p[i];
    const Vec3& b = p[(i + 1) % n];
    const auto& oa = offsets[i];
    const auto& ob = offsets[(i + 1) % n];
    const long count = counts[i];
    auto inner = [&](double f) {
      return Vec3{static_cast<float>(a.x + (double(b.x) - a.x) * f), static_cast<float>(a.y + (double(b.y) - a.y) * f),
                  static_cast<float>(a.z + (double(b.z) - a.z) * f)};
    };
    // Sliding from one corner's offset to the next makes neighbouring edges meet at the same outer
    // corner without a gap. The outer side keeps the height of the outline beside it.
    auto outer = [&](double f) {
      const Vec3 q = inner(f);
      return Vec3{static_cast<float>(q.x + oa[0] + (ob[0] - oa[0]) * f), q.y,
                  static_cast<float>(q.z + oa[1] + (ob[1] - oa[1]) * f)};
    };
    for (long j = 0; j < count; ++j) {
      // One quad's end is the same fraction as the next one's start: of 3 quads, the middle runs
      // from 1/3 to 2/3.
      const double s = static_cast<double>(j) / count, e = static_cast<double>(j + 1) / count;
      RippleQuad quad;
      // Corners 0 and 1 lie on the outline, 2 and 3 on the outer side. RippleNode pairs them by
      // index with the quad's us and vs, so this order must hold.
      quad.corners = {inner(s), inner(e), outer(e), outer(s)};
      quads.push_back(quad);
    }
  }
  return quads;
}

Md2Node RippleNode(const std::vector<RippleQuad>& quads, uint16_t texture, const std::string& name) {
  NodeBuilder builder;
  for (const RippleQuad& q : quads) {
    const Vec3 &p0 = q.corners[0], &p1 = q.corners[1], &p2 = q.corners[2], &p3 = q.corners[3];
    // The sign is the winding of the first three corners seen from above. A negative one is turned
    // by walking 0, 3, 2, 1, each corner taking its own texture coordinates along, so the quads
    // all face the same way.
    const float w = (p1.z - p0.z) * (p2.x - p0.x) - (p1.x - p0.x) * (p2.z - p0.z);
    if (w >= 0) {
      builder.Quad(p0, p1, p2, p3, q.us[0], q.vs[0], q.us[1], q.vs[1], q.us[2], q.vs[2], q.us[3], q.vs[3], texture);
    } else {
      builder.Quad(p0, p3, p2, p1, q.us[0], q.vs[0], q.us[3], q.vs[3], q.us[2], q.vs[2], q.us[1], q.vs[1], texture);
    }
  }
  return builder.Build(name);
}

}  // namespace kvl::assets::bkw_island

/*
 * Grows a level mesh node outwards to a given radius by adding rings of triangles round its edge,
 * with its texture continued across them. ExtendSeaNode traces the border into a single loop,
 * checks that it circles the origin at one height, fits the texture as a plane through Solve3 and
 * has SeaRingPlan lay out the rings. Everything is counted against the format's index limits
 * before a copy of the node is built up. The caller's node is replaced only at the very end, so a
 * refusal leaves it as it was.
 */
#include "assets/bkw_land/bkw_sea_node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace kvl::assets::bkw_island {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRingStep = 117.3;
constexpr double kLongestSide = 140;
constexpr double kSmallestTurn = 1e-6;
constexpr double kClosingSlack = 0.001;
// Serves two checks: how far an edge corner may lie from the mean height, and how far a texture
// coordinate may lie from the fitted plane.
constexpr double kFlatSlack = 0.01;
constexpr size_t kMostCorners = 65535;
// A face names its normal with 15 bits.
constexpr size_t kMostNormals = 32767;

bool Fail(std::string& error, const std::string& name, const char* what) {
  error = "node " + name + what;
  return false;
}

// The sign convention the node's faces follow in the x-z plane.
bool Clockwise(const Vec3& a, const Vec3& b, const Vec3& c) {
  // With a at (0,0), b at (1,0) and c at (0,1) in x-z, w is 0*0 - 1*1 = -1, so the answer is true.
  const double w = (double(b.z) - a.z) * (double(c.x) - a.x) - (double(b.x) - a.x) * (double(c.z) - a.z);
  return w < 0;
}

}  // namespace

// Radii grow by step until one reaches outer, so the last ring may lie beyond it by less than a
// step. From 1000 with 64 corners, step 117.3, longest side 140 and outer 1400, the rings are
// 1117.3, 1234.6 and 1351.9 with 64 corners, then 1469.2 with 128, since 64 sides would be about
// 144 long. A plan is empty when inner already reaches outer.
std::vector<SeaRing> SeaRingPlan(float inner, int32_t corners, float outer, float step, float longestSide) {
  std::vector<SeaRing> rings;
  if (!(corners > 2 && step > 0 && longestSide > 0 && inner > 0 && inner < outer)) return rings;
  double r = inner;
  int64_t c = corners;
  // Each ring adds at least step, so the loop is bounded by the distance to cover.
  while (r < outer) {
    r += step;
    // At most one doubling per ring: ExtendSeaNode can join rings of equal or doubled corner count
    // and no others.
    if (r * 2 * kPi / static_cast<double>(c) > longestSide) c *= 2;
    if (c > INT32_MAX) break;
    rings.push_back({static_cast<float>(r), static_cast<int32_t>(c)});
  }
  return rings;
}

// Gaussian elimination with row swaps, then back substitution. Both m and rhs are overwritten, so
// a caller that needs them again must pass copies. False means a pivot was too near zero for a
// unique answer.
bool Solve3(double m[3][3], double rhs[3], double out[3]) {
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 3; ++row) {
      if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
    }
    if (std::fabs(m[pivot][col]) < 1e-12) return false;
    if (pivot != col) {
      std::swap(m[pivot], m[col]);
      std::swap(rhs[pivot], rhs[col]);
    }
    for (int row = col + 1; row < 3; ++row) {
      const double f = m[row][col] / m[col][col];
      for (int k = col; k < 3; ++k) m[row][k] -= f * m[col][k];
      rhs[row] -= f * rhs[col];
    }
  }
  for (int row = 2; row >= 0; --row) {
    double sum = rhs[row];
    for (int k = row + 1; k < 3; ++k) sum -= m[row][k] * out[k];
    out[row] = sum / m[row][row];
  }
  return true;
}

bool ExtendSeaNode(Md2Node& node, float radius, UvPlane& plane, uint32_t& firstNew, std::string& error) {
  const std::string& name = node.name;
  const size_t n = node.uvVertex.size();
  // The first n normals belong to the UV-vertices and the rest to faces, so fewer than n cannot be
  // split that way.
  bool sound = !node.mini && !node.faces.empty() && !node.faceSets.empty() && node.us.size() == n &&
               node.vs.size() == n && node.normals.size() >= n;
  for (size_t j = 0; sound && j < n; ++j) sound = node.uvVertex[j] < node.vertices.size();
  for (size_t f = 0; sound && f < node.faces.size(); ++f) {
    for (uint16_t uv : node.faces[f].uv) sound = sound && uv < n;
  }
  if (!sound) {
    error = "node " + name + " has no geometry to extend";
    return false;
  }
  // Edges are compared by vertex and not by UV-vertex; otherwise a texture seam inside the mesh
  // would look like a border.
  auto vertexOf = [&](uint16_t uv) { return node.uvVertex[uv]; };

  // Border edges: those of exactly one face.
  std::map<std::pair<uint16_t, uint16_t>, int> uses;
  for (const Md2Face& face : node.faces) {
    for (int e = 0; e < 3; ++e) {
      uint16_t a = vertexOf(face.uv[e]), b = vertexOf(face.uv[(e + 1) % 3]);
      // Neighbouring faces may run along a shared edge in opposite directions; ordering the pair
      // makes both count under one key.
      if (a > b) std::swap(a, b);
      ++uses[{a, b}];
    }
  }
  std::map<uint16_t, std::vector<uint16_t>> next;
  size_t edges = 0;
  for (const auto& [edge, count] : uses) {
    if (count != 1) continue;
    ++edges;
    next[edge.first].push_back(edge.second);
    next[edge.second].push_back(edge.first);
  }
  // In closed loops each corner has two edges, so corners and edges are equal in number. This
  // alone does not prove a single loop, which is why the walk below follows.
  if (next.size() != edges || edges < 3) return Fail(error, name, ": its edge is not one loop");
  const uint16_t start = next.begin()->first;
  std::vector<uint16_t> loop = {start};
  uint16_t previous = start, at = next[start][0];
  while (at != start) {
    const std::vector<uint16_t>& around = next[at];
    if (around.size() != 2 || loop.size() > edges) return Fail(error, name, ": its edge is not one loop");
    loop.push_back(at);
    const uint16_t step = around[0] != previous ? around[0] : around[1];
    previous = at;
    at = step;
  }
  // A mesh with a hole passes the first count, say 8 outer and 4 inner edges with 12 corners, but
  // the walk closes after one of the loops.
  if (loop.size() < edges) return Fail(error, name, ": its edge is more than one loop");

  std::vector<double> angles;
  for (uint16_t v : loop) angles.push_back(std::atan2(double(node.vertices[v].z), double(node.vertices[v].x)));
  double turned = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    double d = angles[(i + 1) % loop.size()] - angles[i];
    // Wrapping takes the short way across the ±pi jump: from 3.0 to -3.0 the difference of -6
    // becomes about 0.28. The sum is then a full turn either way for a loop round the origin, and
    // near 0 for one beside it.
    if (d > kPi) d -= 2 * kPi;
    if (d < -kPi) d += 2 * kPi;
    // New corners are placed at these angles, so two neighbours on one ray would land on the same
    // point.
    if (std::fabs(d) < kSmallestTurn) return Fail(error, name, ": its edge doubles back");
    turned += d;
  }
  if (std::fabs(turned - 2 * kPi) > kClosingSlack && std::fabs(turned + 2 * kPi) > kClosingSlack) {
    return Fail(error, name, ": its edge does not go round its centre");
  }
  // Angles must increase round the loop, because the halving of gaps further down reads a negative
  // gap as the wrap past pi.
  if (turned < 0) {
    std::reverse(loop.begin(), loop.end());
    std::reverse(angles.begin(), angles.end());
  }

  double edgeRadius = 0;
  float heightSum = 0;
  for (uint16_t v : loop) {
    // The farthest corner counts, so even on an uneven edge the first new ring lies outside every
    // edge corner.
    edgeRadius = std::max(edgeRadius, std::hypot(double(node.vertices[v].x), double(node.vertices[v].z)));
    heightSum += node.vertices[v].y;
  }
  const float height = heightSum / static_cast<float>(loop.size());
  for (uint16_t v : loop) {
    if (std::fabs(node.vertices[v].y - height) > kFlatSlack) return Fail(error, name, ": its edge is not level");
  }

  // The texture as a plane, fitted by least squares over every UV-vertex.
  double sums[3][3] = {}, su[3] = {}, sv[3] = {};
  for (size_t j = 0; j < n; ++j) {
    const Vec3& p = node.vertices[vertexOf(static_cast<uint16_t>(j))];
    // Each row stands for u = u0 + ux*x + uz*z, and likewise for v; the sums collect the normal
    // equations, whose left side is the same for both.
    const double row[3] = {1, p.x, p.z};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) sums[a][b] += row[a] * row[b];
      su[a] += row[a] * node.us[j];
      sv[a] += row[a] * node.vs[j];
    }
  }
  double mu[3][3], mv[3][3], pu[3] = {}, pv[3] = {};
  std::copy(&sums[0][0], &sums[0][0] + 9, &mu[0][0]);
  std::copy(&sums[0][0], &sums[0][0] + 9, &mv[0][0]);
  const bool solved = Solve3(mu, su, pu) && Solve3(mv, sv, pv);
  // The caller's plane is written here, before the fit is judged, so it changes even when the node
  // is then refused.
  plane = {pu[0], pu[1], pu[2], pv[0], pv[1], pv[2]};
  double miss = 0;
  if (solved) {
    for (size_t j = 0; j < n; ++j) {
      const Vec3& p = node.vertices[vertexOf(static_cast<uint16_t>(j))];
      const float u = static_cast<float>(plane.u0 + plane.ux * p.x + plane.uz * p.z);
      const float v = static_cast<float>(plane.v0 + plane.vx * p.x + plane.vz * p.z);
      miss = std::max({miss, std::fabs(double(u) - node.us[j]), std::fabs(double(v) - node.vs[j])});
    }
  }
  if (!solved || miss > kFlatSlack) {
    char text[64];
    snprintf(text, sizeof text, "%f", solved ? miss : 0.0);
    error = "node " + name + ": its texture is not mapped flat (miss " + text + ")";
    return false;
  }

  const Md2Face& first = node.faces[0];
  // The first face sets the winding for all new faces, and its normal decides whether theirs point
  // up or down; a normal index out of range counts as up.
  const bool referenceClockwise = Clockwise(node.vertices[vertexOf(first.uv[0])], node.vertices[vertexOf(first.uv[1])],
                                            node.vertices[vertexOf(first.uv[2])]);
  const float normalSign = first.normal < node.normals.size() && node.normals[first.normal].y < 0 ? -1.0f : 1.0f;

  // Every ring reaches at least one step further and keeps at least the edge's corners: a radius
  // so far off that even that many corners overflow a node is refused before any ring is planned,
  // since a far-flung node would otherwise plan rings by the hundred million.
  const double fewestRings = (double(radius) - edgeRadius) / kRingStep;
  if (fewestRings * static_cast<double>(loop.size()) > static_cast<double>(kMostCorners)) {
    return Fail(error, name, ": too many corners for one node");
  }
  // A radius within the edge plans no rings; the node then goes through with no new geometry, its
  // box recomputed and firstNew equal to n.
  const std::vector<SeaRing> rings =
      SeaRingPlan(static_cast<float>(edgeRadius), static_cast<int32_t>(loop.size()), radius,
                  static_cast<float>(kRingStep), static_cast<float>(kLongestSide));

  // Counted before anything is built, so a refused node costs no memory.
  size_t newUvs = 0, newFaces = 0, ringSize = loop.size();
  for (const SeaRing& ring : rings) {
    newUvs += static_cast<size_t>(ring.corners);
    // Must match the triangles built below: from 64 corners to 128 takes 3*64 = 192 faces, from 64
    // to 64 takes 128.
    newFaces += (static_cast<size_t>(ring.corners) == 2 * ringSize ? 3 : 2) * ringSize;
    ringSize = static_cast<size_t>(ring.corners);
  }
  const size_t oldFaceNormals = node.normals.size() - n;
  // Each new face brings its own normal, so newFaces counts towards the normals as well. Vertices
  // may number one more than 65535 because their highest 16-bit index is 65535.
  if (n + newUvs > kMostCorners || node.faces.size() + newFaces > kMostCorners ||
      n + newUvs + oldFaceNormals + newFaces > kMostNormals ||
      node.vertices.size() + newUvs > kMostCorners + 1) {
    return Fail(error, name, ": too many corners for one node");
  }

  const Md2FaceSet& last = node.faceSets.back();
  // New faces and UV-vertices are appended at the end of the node, so they can join the last set
  // only if it ends exactly there.
  if (size_t(last.firstFace) + last.faceCount != node.faces.size() || last.lastUv != n - 1) {
    return Fail(error, name, ": its last face set does not end the node");
  }

  Md2Node grown = node;
  std::vector<uint16_t> firstUse(node.vertices.size(), 0xFFFF);
  // Running backwards leaves the lowest UV-vertex for each vertex. Any of them would do at a seam,
  // since the texture was found to be one plane.
  for (size_t j = n; j-- > 0;) firstUse[node.uvVertex[j]] = static_cast<uint16_t>(j);
  std::vector<uint16_t> ring;
  for (uint16_t v : loop) ring.push_back(firstUse[v]);
  std::vector<double> ringAngles = angles;
  std::vector<Vec3> newUvNormals;
  std::vector<Md2Face> added;
  for (const SeaRing& planned : rings) {
    std::vector<double> nextAngles;
    const bool doubled = static_cast<size_t>(planned.corners) == 2 * ring.size();
    if (doubled) {
      for (size_t i = 0; i < ringAngles.size(); ++i) {
        double gap = ringAngles[(i + 1) % ringAngles.size()] - ringAngles[i];
        // From 3.0 to -3.0 the gap of -6 becomes 0.28, which puts the new corner near pi and not
        // at 0.
        if (gap < 0) gap += 2 * kPi;
        nextAngles.push_back(ringAngles[i]);
        nextAngles.push_back(ringAngles[i] + gap / 2);
      }
    } else {
      nextAngles = ringAngles;
    }
    std::vector<uint16_t> fresh;
    for (double a : nextAngles) {
      const Vec3 p = {static_cast<float>(std::cos(a) * planned.radius), height,
                      static_cast<float>(std::sin(a) * planned.radius)};
      fresh.push_back(static_cast<uint16_t>(grown.uvVertex.size()));
      grown.uvVertex.push_back(static_cast<uint16_t>(grown.vertices.size()));
      grown.vertices.push_back(p);
      grown.us.push_back(static_cast<float>(plane.u0 + plane.ux * p.x + plane.uz * p.z));
      grown.vs.push_back(static_cast<float>(plane.v0 + plane.vx * p.x + plane.vz * p.z));
      newUvNormals.push_back({0, 1, 0});
    }
    auto position = [&](uint16_t uv) { return grown.vertices[grown.uvVertex[uv]]; };
    auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
      Md2Face face;
      // Swapping the last two corners reverses the winding, so callers may pass corners in either
      // order.
      if (Clockwise(position(a), position(b), position(c)) == referenceClockwise) {
        face.uv = {a, b, c};
      } else {
        face.uv = {a, c, b};
      }
      added.push_back(face);
    };
    const size_t pc = ring.size(), qc = fresh.size();
    for (size_t i = 0; i < pc; ++i) {
      const uint16_t p0 = ring[i], p1 = ring[(i + 1) % pc];
      if (doubled) {
        // fresh[2i] lies outwards from p0, fresh[2i+1] halfway and fresh[2i+2] outwards from p1.
        // The modulo closes the ring: with 4 inner corners, i = 3 uses fresh 6, 7 and 0.
        triangle(p0, p1, fresh[(2 * i + 1) % qc]);
        triangle(p0, fresh[(2 * i + 1) % qc], fresh[(2 * i) % qc]);
        triangle(p1, fresh[(2 * i + 2) % qc], fresh[(2 * i + 1) % qc]);
      } else {
        triangle(p0, p1, fresh[(i + 1) % qc]);
        triangle(p0, fresh[(i + 1) % qc], fresh[i % qc]);
      }
    }
    ring = std::move(fresh);
    ringAngles = std::move(nextAngles);
  }

  const size_t uvCount = grown.uvVertex.size();
  // The order becomes old UV normals, new UV normals, old face normals and, further down, new face
  // normals, so that each UV-vertex still shares its index with its normal.
  grown.normals.assign(node.normals.begin(), node.normals.begin() + static_cast<std::ptrdiff_t>(n));
  grown.normals.insert(grown.normals.end(), newUvNormals.begin(), newUvNormals.end());
  grown.normals.insert(grown.normals.end(), node.normals.begin() + static_cast<std::ptrdiff_t>(n), node.normals.end());
  // Old face normals moved up by newUvs: with n = 100 and 64 new UV-vertices, index 105 becomes
  // 169. This has to run before the added faces join, as their indices are already final.
  for (Md2Face& face : grown.faces) {
    if (face.normal >= n) face.normal = static_cast<uint16_t>(face.normal + newUvs);
  }
  for (Md2Face& face : added) {
    face.normal = static_cast<uint16_t>(grown.normals.size());
    grown.normals.push_back({0, normalSign, 0});
    grown.faces.push_back(face);
  }
  Md2FaceSet& set = grown.faceSets.back();
  set.faceCount = static_cast<uint16_t>(set.faceCount + added.size());
  set.lastUv = static_cast<uint16_t>(uvCount - 1);
  for (size_t k = 0; k < grown.vertices.size(); ++k) {
    const Vec3& p = grown.vertices[k];
    if (k == 0) {
      grown.box = {p.x, p.y, p.z, p.x, p.y, p.z};
      continue;
    }
    grown.box = {std::min(grown.box[0], p.x), std::min(grown.box[1], p.y), std::min(grown.box[2], p.z),
                 std::max(grown.box[3], p.x), std::max(grown.box[4], p.y), std::max(grown.box[5], p.z)};
  }
  // UV-vertices from this index on are the new ones; the old keep their indices.
  firstNew = static_cast<uint32_t>(n);
  node = std::move(grown);
  return true;
}

}  // namespace kvl::assets::bkw_island

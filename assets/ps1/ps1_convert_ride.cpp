// One PlayStation ride turned into a finished ride folder (model, animations, script, sign, balance and
// sign-name files), and the driver that converts the whole table into a staging folder and installs it.
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <system_error>

#include "assets/containers/cancel_point.h"
#include "assets/ps1/ps1_convert.h"
#include "assets/ps1/ps1_disc.h"

namespace kvl::assets::ps1 {

namespace fs = std::filesystem;

namespace {

Vec3 Plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Less(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Times(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double QDot(const Quat& a, const Quat& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Distance(const Vec3& a, const Vec3& b) { return std::sqrt(Dot(Less(a, b), Less(a, b))); }

constexpr int kFeature = 203;
constexpr int kHeadKind = 177;
constexpr int kCameraKind = 0x1031;
constexpr int kSmokeKind = 0x131;

// The bone's pose relative to another bone at one frame.
Pose Relative(const MeshEntry& entry, int carrier, int bone, double frame) {
  const Pose h = entry.world(carrier, frame);
  const Pose b = entry.world(bone, frame);
  Pose out;
  // The carrier's conjugate undoes its turn, so both results are in the carrier's own axes. If
  // carrier and bone move as one, the pose comes out the same at each frame, which is what
  // attachBone tests.
  out.rotation = qnorm(mul(conj(h.rotation), b.rotation));
  out.offset = rot(conj(h.rotation), Less(b.offset, h.offset));
  return out;
}

// Shortest turn that takes +Y onto n, which must have unit length. The half-way form has n x Y
// terms and 1 + cos, so n = (1, 0, 0) gives (0, 0, -1, 1) before scaling, a quarter turn about -Z.
// Near n = -Y the whole quaternion shrinks to zero and cannot be normalised, so a half turn about
// X is returned instead.
Quat TurnYOnto(const Vec3& n) {
  if (n[1] < -0.9999) return {1, 0, 0, 0};
  return qnorm({n[2], 0, -n[0], 1 + n[1]});
}

uint32_t Trailer16(const MeshEntry& entry, uint64_t at) { return u16(entry.record, uint64_t{entry.trailer} + at); }

}  // namespace

// Finds the part a bone can be fixed to: it climbs from the bone through its parents and takes the
// nearest one that has a node and keeps the bone at a constant relative pose. If none does, a bone
// that stands still gets a world matrix and the result's node is left at its default, which
// callers test as 0. In that case rotation and offset are not filled in either.
Attachment attachBone(const MeshEntry& entry, const std::map<int, int>& partNode, int bone) {
  std::vector<int> frames = entry.keyframes(bone).frames;
  // The bone's own keys are not enough, since a parent may move between them, so each fifth frame
  // is tested as well.
  for (int f = 0; f <= entry.lastFrame; f += 5) frames.push_back(f);
  for (int h = bone; h >= 0; h = entry.bones.at(size_t(h)).parent) {
    const auto node = partNode.find(h);
    if (node == partNode.end()) continue;
    const Pose first = Relative(entry, h, bone, 0);
    const bool rides = std::all_of(frames.begin(), frames.end(), [&](int f) {
      const Pose at = Relative(entry, h, bone, f);
      // The absolute value is taken because q and -q are the same turn. The dot product is the
      // cosine of half the angle, so 0.9999 allows a drift of about 1.6 degrees.
      if (std::fabs(QDot(at.rotation, first.rotation)) <= 0.9999) return false;
      for (size_t i = 0; i < 3; ++i) {
        if (std::fabs(at.offset[i] - first.offset[i]) >= 0.5) return false;
      }
      return true;
    });
    if (!rides) continue;
    Attachment a;
    a.rotation = first.rotation;
    a.offset = first.offset;
    // An offset from a moving part is converted with gameDirection; a place in the world, as in
    // the fallback below, goes through gamePosition.
    a.matrix = matrix(gameRotation(first.rotation), gameDirection(first.offset));
    a.node = node->second;
    return a;
  }
  // A world matrix is fixed, so a moving bone given one would be left behind by its ride.
  need(!entry.moving(bone), "PS1 attachment moves apart from every mesh part");
  const Pose w = entry.world(bone, 0);
  Attachment a;
  a.matrix = matrix(gameRotation(w.rotation), gamePosition(entry, w.offset));
  return a;
}

// Puts a pose given in a bone's axes onto the node that carries the bone. The pose is joined to
// the attachment in source units and converted once at the end, because a.matrix is already in
// game units.
Placement placeOnBone(const MeshEntry& entry, const std::map<int, int>& partNode, int bone, const Pose& pose) {
  const Attachment a = attachBone(entry, partNode, bone);
  Placement out;
  out.node = a.node;
  // Node 0 means no moving part: convertRide puts the stand there, so part numbers begin at 1.
  if (a.node != 0) {
    const Quat r = qnorm(mul(a.rotation, pose.rotation));
    const Vec3 t = Plus(rot(a.rotation, pose.offset), a.offset);
    out.matrix = matrix(gameRotation(r), gameDirection(t));
  } else {
    // The world pose is read again here since attachBone fills in just the matrix on its fallback
    // path.
    const Pose w = entry.world(bone, 0);
    const Quat r = qnorm(mul(w.rotation, pose.rotation));
    const Vec3 t = Plus(rot(w.rotation, pose.offset), w.offset);
    out.matrix = matrix(gameRotation(r), gamePosition(entry, t));
  }
  return out;
}

void addRiderHead(const MeshEntry& entry, const std::map<int, int>& partNode, std::vector<Mini>& minis, int bone,
                  const Vec3& position) {
  // World up seen from the bone at frame 0. The head stands upright in that frame and then turns
  // with the bone.
  const Vec3 up = rot(conj(entry.world(bone, 0).rotation), {0, 1, 0});
  Pose pose;
  pose.rotation = TurnYOnto(norm(up));
  pose.offset = Plus(position, Times(up, 25.6));
  const Placement p = placeOnBone(entry, partNode, bone, pose);
  // Heads are numbered from the size of the list, so they must go in before the camera and smoke
  // entries or the numbers would start too high.
  const int k = static_cast<int>(minis.size());
  minis.push_back({"head" + std::to_string(k + 1), p.node, p.matrix, kHeadKind, k + 1});
}

namespace {

// The motion of one deforming part with as few keys as keep every position within a tenth of a unit.
Morph MorphTrack(const MeshEntry& entry, const Node& node, int nodeNumber, const std::set<int>& owners) {
  // The first and last frames are always keys, so the walk over neighbouring keys below covers the
  // whole clip.
  std::set<int> start{0, entry.lastFrame};
  for (const int o : owners) {
    if (o < 0) continue;
    for (const int f : entry.keyframes(o).frames) start.insert(f);
  }
  const std::vector<int> initial = dense(std::vector<int>(start.begin(), start.end()));
  std::vector<int> sourceOf(node.positions.size());
  // Turns the vertex-to-position map round, so that samples are stored in the order of the node's
  // positions and can be written out as they are.
  for (const auto& [v, index] : node.positionOf) sourceOf[size_t(index)] = v;
  std::vector<std::vector<Vec3>> samples(size_t(entry.lastFrame) + 1);
  for (int f = 0; f <= entry.lastFrame; ++f) {
    for (const int v : sourceOf) samples[size_t(f)].push_back(gamePosition(entry, entry.vertex(v, f)));
  }
  std::set<int> keys(initial.begin(), initial.end());
  // Each pass measures how far the true motion strays from a straight line between neighbouring
  // keys and adds the worst frame of each gap that strays too far. It must end, because new keys
  // lie strictly between old ones and neighbouring frames have nothing between them.
  for (;;) {
    std::vector<int> added;
    for (auto it = keys.begin(); std::next(it) != keys.end(); ++it) {
      const int a = *it, b = *std::next(it);
      double worst = 0;
      int worstFrame = -1;
      for (int k = a + 1; k < b; ++k) {
        // Between keys 10 and 20, frame 15 gives u = 0.5, so it is compared with the midpoint of
        // the two key positions.
        const double u = double(k - a) / double(b - a);
        double error = 0;
        for (size_t p = 0; p < sourceOf.size(); ++p) {
          const Vec3& pa = samples[size_t(a)][p];
          const Vec3 line = Plus(pa, Times(Less(samples[size_t(b)][p], pa), u));
          error = std::max(error, Distance(samples[size_t(k)][p], line));
        }
        if (worstFrame < 0 || error > worst) {
          worst = error;
          worstFrame = k;
        }
      }
      if (worstFrame >= 0 && worst > 0.1) added.push_back(worstFrame);
    }
    if (added.empty()) break;
    // New keys are collected first and inserted after the walk, so a pass measures all its gaps
    // against the same set of keys.
    keys.insert(added.begin(), added.end());
  }
  Morph morph;
  morph.node = nodeNumber;
  morph.frameNumbers.assign(keys.begin(), keys.end());
  for (const int f : morph.frameNumbers) morph.frames.push_back(samples[size_t(f)]);
  for (size_t p = 0; p < sourceOf.size(); ++p) morph.vertices.push_back(static_cast<int>(p));
  return morph;
}

Rigid RigidTrack(const MeshEntry& entry, int bone, int node) {
  const KeyFrames k = entry.keyframes(bone);
  // Frames for a bone whose keys are inherited go through dense first, and both kinds then go
  // through refine, so the track may hold more keys than the source does.
  const std::vector<int> frames = refine(entry, bone, k.inherited ? dense(k.frames) : k.frames);
  Rigid rigid;
  rigid.node = node;
  for (const int f : frames) {
    const Pose w = entry.world(bone, f);
    Pose key;
    key.frame = f;
    key.offset = gamePosition(entry, w.offset);
    key.rotation = gameRotation(w.rotation);
    // A quaternion and its negative are the same turn, but blending between keys of opposite sign
    // goes the long way round. The comparison is with the key already stored, so one flip carries
    // on correctly down the track.
    if (!rigid.keys.empty() && QDot(key.rotation, rigid.keys.back().rotation) < 0) {
      for (double& c : key.rotation) c = -c;
    }
    rigid.keys.push_back(key);
  }
  return rigid;
}

// Returns a reference into the map, so the donors must outlive its use. An absent key throws
// rather than giving an empty file.
const std::vector<uint8_t>& Donor(const Donors& donors, const std::string& key) {
  const auto found = donors.find(key);
  need(found != donors.end(), "missing donor file");
  return found->second;
}

}  // namespace

// Builds one ride in order: triangles are sorted into still, rigid and blended groups, textures
// are written, nodes and attached points are made, and the model is written before the animations
// that take its bytes. The feature ride leaves early with one animation and no sign. Errors throw
// and can leave a half-filled folder, so the caller must pass one it can discard.
void convertRide(const MeshEntry& entry, const Pages& pages, const std::vector<uint8_t>& themeAtlas,
                 const Donors& donors, const fs::path& folder) {
  const Spec& spec = entry.spec;
  const bool feature = spec.rideNumber == kFeature;
  const std::string base = "_" + spec.name;
  fs::create_directories(folder / "textures");
  fs::create_directories(folder / "stexture");

  const Parts parts = partition(entry);
  std::vector<Vec3> positions;
  for (size_t v = 0; v < entry.vertices.size(); ++v) positions.push_back(gamePosition(entry, entry.vertex(int(v), 0)));

  // The game winds its faces the other way round when the turned model comes out inside out.
  std::vector<Tri> tris = entry.tris;
  // Six times the signed volume; the sign alone matters. Corners (1,0,0), (0,1,0), (0,0,1) add 1,
  // and swapping the last two adds -1, so a negative sum means the faces look inward.
  double volume = 0;
  for (const Tri& t : tris) {
    const Vec3& p0 = positions.at(size_t(t.v[0]));
    volume += Dot(p0, Cross(positions.at(size_t(t.v[1])), positions.at(size_t(t.v[2]))));
  }
  if (volume < 0) {
    for (Tri& t : tris) {
      std::swap(t.v[1], t.v[2]);
      // Texture corners are swapped with the vertices so that each vertex keeps its own texture
      // point.
      std::swap(t.uv[1], t.uv[2]);
    }
  }
  auto placed = [&](int index) {
    Tri t = tris.at(size_t(index));
    for (size_t k = 0; k < 3; ++k) t.p[k] = positions.at(size_t(t.v[k]));
    return t;
  };

  std::vector<Tri> still;
  for (const int i : parts.still) still.push_back(placed(i));
  twoSided(still);
  std::map<int, std::vector<Tri>> shells;
  for (const auto& [bone, members] : parts.rigid) {
    std::vector<Tri>& shell = shells[bone];
    for (const int i : members) {
      Tri t = tris.at(size_t(i));
      // Shell corners come from the skin data in the bone's own space, not from positions. The
      // node matrix and the animation add the bone's pose, and world positions would have it
      // applied twice.
      for (size_t k = 0; k < 3; ++k) t.p[k] = gameDirection(entry.skin.at(t.v[k]).second);
      shell.push_back(t);
    }
    twoSided(shell);
  }
  std::vector<std::pair<std::set<int>, std::vector<Tri>>> blended;
  for (const auto& [owners, members] : parts.blended) {
    std::vector<Tri> group;
    for (const int i : members) group.push_back(placed(i));
    twoSided(group);
    blended.emplace_back(owners, std::move(group));
  }

  // A carrier with no triangles of its own would have no node for riders and camera to hang on. It
  // gets one triangle 0.01 across, which borrows its texture from the first shell.
  if (spec.carrier >= 0 && !shells.count(spec.carrier)) {
    need(entry.moving(spec.carrier) && !shells.empty(), "PS1 rider carrier does not move");
    Tri tiny = shells.begin()->second.front();
    // Negative numbers keep these corners apart from the real vertices, which count up from zero.
    tiny.v = {-1, -2, -3};
    tiny.attributes = 0;
    tiny.p = {Vec3{0, 0, 0}, Vec3{0.01, 0, 0}, Vec3{0, 0, 0.01}};
    shells[spec.carrier] = {tiny};
  }

  const uint32_t exitColumn = Trailer16(entry, 12), exitRow = Trailer16(entry, 14);
  const uint32_t entranceColumn = Trailer16(entry, 16), entranceRow = Trailer16(entry, 18);
  if (!feature) {
    need(exitRow == 0, "PS1 exit is not on first row");
    // The entrance may share the first row with the exit if the columns differ, or be on the last
    // row: with a depth of 5, row 0 or row 4.
    need((entranceRow == 0 && entranceColumn != exitColumn) || entranceRow == uint32_t(entry.depth - 1),
         "PS1 entrance is not on first or last row");
  }
  need(std::max(exitColumn, entranceColumn) < uint32_t(entry.width), "invalid PS1 entrance or exit");

  Regions regions;
  const std::vector<Tri> floor = floorTris(entry, themeAtlas, regions);
  // Textures are written for all groups together, before any node is built, because each buildNode
  // call below uses the same textureIndex.
  std::vector<Tri> all = still;
  for (const auto& [bone, shell] : shells) all.insert(all.end(), shell.begin(), shell.end());
  for (const auto& group : blended) all.insert(all.end(), group.second.begin(), group.second.end());
  all.insert(all.end(), floor.begin(), floor.end());
  TextureIndex textureIndex;
  const auto textures = writeTextures(entry, pages, folder, all, regions, textureIndex);

  std::vector<Node> nodes;
  std::map<int, int> partNode;
  std::vector<std::pair<int, std::set<int>>> morphParts;
  std::vector<Mini> minis;
  int places = 0;
  std::array<double, 6> box{};
  if (feature) {
    // A feature is written as two fixed nodes, base and body, so a moving part or a seat would
    // have nowhere to go.
    need(parts.rigid.empty() && parts.blended.empty() && entry.seats.empty(), "moving PS1 feature");
    nodes.push_back(buildNode(floor, textureIndex, "base"));
    nodes.push_back(buildNode(still, textureIndex, spec.name));
    std::vector<Vec3> points = nodes[0].positions;
    points.insert(points.end(), nodes[1].positions.begin(), nodes[1].positions.end());
    box = bounds(points);
  } else {
    // Still triangles and floor share node 0, whose number also serves as "attached to no part".
    std::vector<Tri> stand = still;
    stand.insert(stand.end(), floor.begin(), floor.end());
    nodes.push_back(buildNode(stand, textureIndex, "stand"));
    for (const auto& [bone, shell] : shells) {
      Node node = buildNode(shell, textureIndex, "part" + std::to_string(bone));
      const Pose w = entry.world(bone, 0);
      node.matrix = matrix(gameRotation(w.rotation), gamePosition(entry, w.offset));
      // Taken just before the push, so the size is the index the node is about to get.
      partNode[bone] = static_cast<int>(nodes.size());
      nodes.push_back(std::move(node));
    }
    for (size_t i = 0; i < blended.size(); ++i) {
      morphParts.emplace_back(static_cast<int>(nodes.size()), blended[i].first);
      nodes.push_back(buildNode(blended[i].second, textureIndex, "morph" + std::to_string(i)));
    }

    // Rider heads.
    int64_t capacity = 0;
    // The largest rider count of any upgrade level, so the ride has heads enough once fully
    // upgraded.
    for (const auto& level : entry.upgrades) capacity = std::max<int64_t>(capacity, level[4]);
    if (entry.seats.empty()) {
      if (spec.carrier >= 0 && !spec.bodyRiders) {
        for (const Vec3& point : riderRing(entry, spec.carrier, int(capacity))) {
          addRiderHead(entry, partNode, minis, spec.carrier, point);
        }
      } else if (spec.carrier >= 0) {
        const Vec3 up = rot(conj(entry.world(spec.carrier, 0).rotation), {0, 1, 0});
        for (int64_t i = 0; i < capacity; ++i) {
          const auto b = body(entry, spec.carrier, up);
          // addRiderHead lifts its point by 25.6 along the same up direction, so that much is
          // taken off first and the head ends exactly where body puts it.
          addRiderHead(entry, partNode, minis, spec.carrier, Less({b[0], b[1], b[2]}, Times(up, 25.6)));
        }
      }
    } else {
      const size_t s = entry.seats.size();
      // Each seat gets at least one head even if the capacity is lower. With 4 seats and 10
      // riders, heads 0 to 3 are row 0, 4 to 7 row 1, and 8 and 9 row 2.
      const size_t n = std::max<size_t>(s, size_t(capacity));
      for (size_t i = 0; i < n; ++i) {
        const int seat = entry.seats[i % s];
        const int row = static_cast<int>(i / s);
        if (!spec.seatsOnShells) {
          // Further rows spread to alternate sides of the seat: rows 0 to 4 are at 0, 40, -40, 80
          // and -80.
          double x = double((row + 1) / 2) * 40;
          if (row % 2 == 0) x = -x;
          addRiderHead(entry, partNode, minis, seat, {x, 0, 0});
          continue;
        }
        const Attachment a = attachBone(entry, partNode, seat);
        int shell = -1;
        // Looks up the bone that owns the node found, because shellHead is asked by bone. Node 0
        // matches nothing and is refused below.
        for (const auto& [bone, number] : partNode) {
          if (number == a.node) shell = bone;
        }
        need(a.node != 0 && shell >= 0, "PS1 rider seat is on no moving shell");
        const Vec3 h = shellHead(entry, shell, a.offset[0], a.offset[2]);
        const int k = static_cast<int>(minis.size()) + 1;
        minis.push_back({"head" + std::to_string(k), a.node, matrix({0, 0, 0, 1}, gameDirection(h)), kHeadKind, k});
      }
    }
    // The list holds nothing but heads at this point, so its size is the number of places. The
    // camera and smoke must be added after this.
    places = static_cast<int>(minis.size());
    need(places >= capacity, "PS1 ride has no places for its riders");

    // The rider's camera, turned to the game's camera axes.
    need(entry.camera >= 0 || spec.carrier >= 0, "PS1 ride has neither a camera nor a rider carrier");
    Placement view;
    if (entry.camera >= 0) {
      const Attachment a = attachBone(entry, partNode, entry.camera);
      view = {a.node, a.matrix};
    } else {
      const Pose v = riderView(entry, spec.carrier, spec.viewDirection, spec.bodyRiders);
      view = placeOnBone(entry, partNode, spec.carrier, v);
    }
    const Matrix m = view.matrix;
    // The first axis is negated, and the other two are swapped and negated, so identity becomes
    // (-1,0,0), (0,0,-1), (0,-1,0). This is still a pure turn, not a mirror. It reads from m and
    // writes to c because swapping in place would overwrite a row still needed; the position row
    // is kept.
    Matrix c = m;
    for (size_t i = 0; i < 3; ++i) {
      c[i] = -m[i];
      c[4 + i] = -m[8 + i];
      c[8 + i] = -m[4 + i];
    }
    minis.push_back({"camera", view.node, c, kCameraKind, 1});

    double top = -1e300;
    for (const Vec3& p : nodes[0].positions) top = std::max(top, p[1]);
    const double smoke[3][2] = {{0.3, 0.5}, {0.7, 0.5}, {0.5, 0.3}};
    // Smoke sits at 0.6 of the stand's height, spread by fractions of the footprint: a 5 by 5 ride
    // gets x, z of (15, 25), (35, 25) and (25, 15).
    for (int i = 0; i < 3; ++i) {
      minis.push_back({"smoke" + std::to_string(i + 1), 0,
                       matrix({0, 0, 0, 1}, {entry.width * 10 * smoke[i][0], 0.6 * top, entry.depth * 10 * smoke[i][1]}),
                       kSmokeKind, i + 1});
    }

    std::vector<int> samples;
    // The box must hold the ride in motion, not just at rest. A last frame of 12 gives samples 0,
    // 5, 10 and 12.
    for (int f = 0; f <= entry.lastFrame; f += 5) samples.push_back(f);
    if (samples.back() != entry.lastFrame) samples.push_back(entry.lastFrame);
    std::vector<Vec3> points = nodes[0].positions;
    for (const int f : samples) {
      for (const auto& [v, skin] : entry.skin) points.push_back(gamePosition(entry, entry.vertex(v, f)));
    }
    points.insert(points.end(), positions.begin(), positions.end());
    box = bounds(points);
  }

  const std::vector<uint8_t> model = mesh(base, Donor(donors, "bouncy/bouncy.md2"), nodes, minis, textures, box);
  writeFile(folder / (base + ".md2"), model);
  const std::vector<uint8_t>& donorAnimation = Donor(donors, "bouncy/bouncym1.md2");

  if (feature) {
    Rigid rising;
    // Node 1 is the feature's body, so the base in node 0 stays put while the body comes up from
    // box[4] + 1 below over 90 frames.
    rising.node = 1;
    Pose low, high;
    low.frame = 0;
    low.offset = {0, -(box[4] + 1), 0};
    high.frame = 90;
    rising.keys = {low, high};
    writeFile(folder / (base + "c.md2"), animation(base, "c", donorAnimation, model, 90, {rising}, {}));
    Assembler a;
    a.op(37, {0x10000000});
    a.op(17, {0, 0});
    a.label("rest");
    a.op(6);
    a.jump(31, "rest");
    writeFile(folder / (base + ".RSE"), script(Donor(donors, "rock/5x5rck.rse"), spec.title, a.finish()));
    featureSam(entry, folder, base);
    names(folder, spec);
    return;
  }

  std::vector<Rigid> rigids;
  for (const auto& [bone, node] : partNode) rigids.push_back(RigidTrack(entry, bone, node));
  std::vector<Morph> morphs;
  for (const auto& [node, owners] : morphParts) morphs.push_back(MorphTrack(entry, nodes[size_t(node)], node, owners));
  writeFile(folder / (base + "m1.md2"), animation(base, "m1", donorAnimation, model, entry.lastFrame, rigids, morphs));
  // These clips hold the pose of the first key of m1 from frame 0 to their last frame, for example
  // 0 and 10 for "i". Two equal keys are written so that the clip has its full length without
  // motion.
  for (const auto& [suffix, frames] : {std::pair<const char*, int>{"i", 10}, {"c", 30}, {"b", 30}, {"r", 60}}) {
    std::vector<Rigid> stillRigids;
    for (const Rigid& r : rigids) {
      Pose last = r.keys.front();
      last.frame = frames;
      Pose first = r.keys.front();
      first.frame = 0;
      stillRigids.push_back({r.node, {first, last}});
    }
    std::vector<Morph> stillMorphs;
    for (const Morph& m : morphs) stillMorphs.push_back({m.node, {0, frames}, {m.frames.front(), m.frames.front()}, m.vertices});
    writeFile(folder / (base + suffix + ".md2"),
              animation(base, suffix, donorAnimation, model, frames, stillRigids, stillMorphs));
  }
  writeFile(folder / (base + ".RSE"),
            script(Donor(donors, "pumpkin/pumpkin.rse"), spec.title, riderScript(!entry.seats.empty())));
  // Worlds other than hallow and space share the plain bouncy sign.
  const char* sign = spec.world == "hallow" ? "pumpkin/pumpkin.sgn"
                     : spec.world == "space" ? "spbouncy/bouncy.sgn"
                                             : "bouncy/bouncy.sgn";
  writeFile(folder / (base + ".sgn"), Donor(donors, sign));
  rideSam(entry, folder, base, places);
  names(folder, spec);
}

}  // namespace kvl::assets::ps1

namespace kvl::assets {

namespace fs = std::filesystem;

namespace {

// Thrown when the cancel flag is seen, so that the staging folder goes as after any failure.
struct Ps1Cancelled : std::runtime_error {
  Ps1Cancelled() : std::runtime_error(kPs1Cancelled) {}
};

// Staging folders claimed by one run are numbered; the search for a free number is bounded.
constexpr int kStagingLimit = 100000;

std::string RideFolder(const ps1::Spec& spec) { return "_" + spec.name + "_" + std::to_string(spec.rideNumber); }

fs::path RideParent(const fs::path& assets, const ps1::Spec& spec) {
  // The number must agree with kFeature, by which convertRide chooses the feature path, or the
  // folder would not match its contents.
  return assets / "ps1" / "data" / "levels" / spec.world / (spec.rideNumber == 203 ? "features" : "rides");
}

}  // namespace

// Converts all rides into a private staging folder and then installs them, so a conversion that
// fails or is cancelled leaves the installed rides untouched. Returns false with a message in
// error; exceptions derived from std::exception thrown inside the try block do not reach the
// caller.
bool ConvertPs1(const Ps1Disc& disc, const std::string& dataFolder, std::string& error,
                const std::atomic<bool>* cancel) {
  const auto cancelled = [cancel] { return CancelRequested(cancel); };
  if (cancelled()) {
    error = kPs1Cancelled;
    return false;
  }
  ps1::Donors donors;
  if (!ps1::loadDonors(dataFolder, donors)) {
    error = "drop your US or European PC disc too, then drop the PlayStation disc again.";
    return false;
  }
  fs::path staging;
  try {
    const fs::path assets = fs::canonical(fs::path(dataFolder) / "assets");
    for (const ps1::Spec& spec : ps1::specs) {
      fs::path at = assets;
      const fs::path parent = RideParent(assets, spec);
      // Tests each step of the path below assets, such as ps1, ps1/data and ps1/data/levels,
      // because a link at any of them would send the ride elsewhere. The assets path itself was
      // already resolved by canonical. A step that does not exist yet is no link and passes.
      for (const fs::path& part : parent.lexically_relative(assets)) {
        at /= part;
        std::error_code ec;
        ps1::need(!fs::is_symlink(fs::symlink_status(at, ec)), "PlayStation output folder contains a symbolic link");
      }
    }
    const fs::path root = assets / ".staging";
    std::error_code ec;
    ps1::need(!fs::is_symlink(fs::symlink_status(root, ec)), "PlayStation staging folder contains a symbolic link");
    fs::create_directories(root);
    for (int n = 0; staging.empty(); ++n) {
      ps1::need(n < kStagingLimit, "cannot create PlayStation staging folder");
      const fs::path candidate = root / ("ps1-" + std::to_string(n));
      std::error_code made;
      // Creating the folder is also what claims it: for a name already taken the call returns
      // false, and the next number is tried.
      if (fs::create_directory(candidate, made)) {
        staging = candidate;
      } else if (made && !fs::exists(fs::symlink_status(candidate, ec))) {
        ps1::need(false, "cannot create PlayStation staging folder");
      }
    }

    // Pairs of staged folder and final place, kept until all rides have converted.
    std::vector<std::pair<fs::path, fs::path>> built;
    for (const ps1::Spec& spec : ps1::specs) {
      if (cancelled()) throw Ps1Cancelled();
      const auto found = disc.rides.find(spec.discKey);
      ps1::need(found != disc.rides.end(), "PlayStation ride is missing");
      const ps1::MeshEntry entry(spec, disc.folio.at(found->second.mesh));
      ps1::Pages pages;
      ps1::atlas(disc.folio.at(found->second.listAtlas), pages);
      ps1::atlas(disc.folio.at(found->second.themeAtlas), pages);
      const fs::path folder = staging / RideFolder(spec);
      ps1::convertRide(entry, pages, disc.folio.at(found->second.themeAtlas), donors, folder);
      built.emplace_back(folder, RideParent(assets, spec) / RideFolder(spec));
    }
    // The last point a cancel is taken: once the first ride is moved in, the rest and the stamp follow.
    if (cancelled()) throw Ps1Cancelled();
    for (const auto& [from, to] : built) {
      std::string installError;
      ps1::need(InstallPs1Ride(from, to, installError), installError.c_str());
    }
    std::string stampError;
    // Written after all rides are in place, so a run that stops during installation writes no
    // stamp.
    ps1::need(WritePs1ConverterStamp(dataFolder, stampError), stampError.c_str());
    ps1::clearStaging(staging);
    return true;
  } catch (const std::exception& e) {
    // An empty path means the failure came before a folder was claimed, so there is nothing to
    // remove.
    if (!staging.empty()) ps1::clearStaging(staging);
    // A cancel is told apart by its type so that the caller receives exactly kPs1Cancelled,
    // without the failure prefix.
    const bool stopped = dynamic_cast<const Ps1Cancelled*>(&e) != nullptr;
    error = stopped ? std::string(kPs1Cancelled) : std::string("PlayStation conversion failed: ") + e.what();
    return false;
  }
}

}  // namespace kvl::assets

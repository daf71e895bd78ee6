/*
 * Places obstacle meshes into a terrain archive and adapts the land around them. MergeBkwObstacles
 * hands the archive to a Merge, whose Run reads base.md2 and unpacks its quad flags, textures and
 * corner heights into arrays. Obstacle then runs once per obstacle in list order, appending nodes
 * to terrain_, importing textures and hiding quads, so later obstacles see what earlier ones did.
 * Skirt follows once the hidden cells are final, and Rewrite turns terrain_ and the arrays back
 * into bytes. Errors and cancellation travel as MergeFailure exceptions, and the caller's archive
 * is replaced only after Run reports a change.
 */
#include "assets/bkw_land/bkw_obstacle_merge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "assets/bkw_copy/bkw_paths.h"
#include "assets/bkw_copy/bkw_sam.h"
#include "assets/bkw_land/bkw_node_poses.h"
#include "assets/bkw_land/bkw_obstacle_names.h"
#include "assets/bkw_land/bkw_terrain_grid.h"
#include "assets/bkw_land/bkw_terrain_repair.h"
#include "assets/containers/cancel_point.h"
#include "assets/formats/bkw_md2.h"
#include "assets/formats/bkw_mesh_ops.h"

namespace kvl::assets {
namespace {

using bkw_island::Md2Model;
using bkw_island::Md2Node;
using bkw_island::Md2Texture;
using bkw_island::Vec3;

// The game's map is 128 x 128 cells, and the names it reads hold no larger land.
constexpr uint32_t kLargestLand = 128;
// The largest value an unsigned 16-bit field holds; Rewrite measures each kind of mesh record
// against it before writing.
constexpr uint32_t kRecordLimit = 65535;

// Carries an error, or a cancellation, from any depth of Merge to MergeBkwObstacles, which turns
// the message into its error text.
struct MergeFailure {
  std::string message;
};

std::string Text(const BkwWadMember& member) { return std::string(member.bytes.begin(), member.bytes.end()); }

// Accepts only names without a folder part. The length test refuses a bare ".sam", so SettingsStem
// cannot return an empty stem for an accepted member.
bool IsSettingsMember(const BkwWadMember& m) {
  if (!bkw::Dir(m.name).empty()) return false;
  const std::string lower = bkw::Lower(m.name);
  return lower.size() > 4 && bkw::EndsWith(lower, ".sam");
}

// Call this only for names IsSettingsMember accepted: on a name shorter than four characters the
// subtraction would wrap.
std::string SettingsStem(const BkwWadMember& m) { return bkw::Lower(m.name.substr(0, m.name.size() - 4)); }

// The pointers borrow from the obstacle's member list, so a MeshFind is valid only while that list
// stays alive and unmoved.
struct MeshFind {
  const BkwWadMember* mesh = nullptr;
  std::vector<const BkwWadMember*> animations;
};

// Matches by name, ignoring case. For the stem "gate", "gate.md2" is the mesh, while "gatem.md2"
// and "gatem12.md2" are animations 0 and 12. The mesh stays null if there is none.
MeshFind FindObstacleMesh(const BkwObstacle& obstacle, const std::string& stem) {
  MeshFind found;
  // Keyed by number so that the animations come out in numeric order, 2 before 10; a plain name
  // sort would put "m10" first.
  std::map<int, const BkwWadMember*> numbered;
  const std::string meshName = stem + ".md2", animationHead = stem + "m";
  for (const BkwWadMember& m : obstacle.members) {
    if (!bkw::Dir(m.name).empty()) continue;
    const std::string lower = bkw::Lower(m.name);
    if (lower == meshName) found.mesh = &m;
    // The extra 4 is the length of ".md2", which keeps the substr length below from wrapping on
    // short names.
    if (lower.size() < animationHead.size() + 4 || lower.compare(0, animationHead.size(), animationHead) != 0 ||
        !bkw::EndsWith(lower, ".md2")) {
      continue;
    }
    const std::string digits = lower.substr(animationHead.size(), lower.size() - animationHead.size() - 4);
    if (digits.empty()) {
      numbered[0] = &m;
    } else if (digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string::npos) {
      numbered[std::stoi(digits)] = &m;
    }
  }
  // Entry 0 counts only when it is alone: as soon as another number exists, the unnumbered
  // animation is dropped.
  if (numbered.size() > 1) numbered.erase(0);
  for (const auto& [number, member] : numbered) found.animations.push_back(member);
  return found;
}

// Shape rows may differ in length, so the widest one sets the shape's width and shorter rows
// simply end early.
size_t Longest(const std::vector<std::string>& rows) {
  size_t width = 0;
  for (const std::string& row : rows) width = std::max(width, row.size());
  return width;
}

bool HasWalkway(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) {
    if (row.find_first_of(",@") != std::string::npos) return true;
  }
  return false;
}

bool IsWalkwayChar(char c) { return c == ',' || c == '@'; }

// Two textures are the same when their words agree and their frame names match in order, ignoring
// case. ImportTextures uses this to share entries instead of adding duplicates.
bool SameTexture(const Md2Texture& a, const Md2Texture& b) {
  if (a.word0 != b.word0 || a.word1 != b.word1 || a.infoWord0 != b.infoWord0 || a.infoWord8 != b.infoWord8 ||
      a.frames.size() != b.frames.size()) {
    return false;
  }
  for (size_t i = 0; i < a.frames.size(); ++i) {
    if (bkw::Lower(a.frames[i]) != bkw::Lower(b.frames[i])) return false;
  }
  return true;
}

// Writes the low byte first. Both at and at + 1 must lie inside b.
void Put16(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Builds the value from single bytes, low byte first, so neither alignment nor the host's byte
// order matters: 01 02 00 00 gives 513. The caller makes sure four bytes are there.
uint32_t Get32(const std::vector<uint8_t>& b, uint64_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

// Copying the bits with memcpy avoids reading an integer through a float pointer, which C++ leaves
// undefined.
float GetF32(const std::vector<uint8_t>& b, uint64_t at) {
  const uint32_t bits = Get32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Good for one Run, which moves members_ out when it succeeds with changes. It keeps references to
// the constructor's arguments, so they must outlive it.
class Merge {
 public:
  Merge(const std::vector<BkwObstacle>& obstacles, const BkwSharedLookup& lookup, BkwObstacleReport& report,
        const std::atomic<bool>* cancel)
      : obstacles_(obstacles), lookup_(lookup), report_(report), cancel_(cancel) {}

  // Throws MergeFailure; fills out with the new members when the terrain changed.
  bool Run(const std::vector<BkwWadMember>& terrain, std::vector<BkwWadMember>& out);

 private:
  // A flat rectangle of map cells: x0 and z0 are its low corner, w and d its size in cells, t the
  // height at which it is drawn. eastLevel says the cell just east of its first row lies level
  // with it and may join.
  struct TunnelTop {
    bool taken = false;
    int64_t x0 = 0, z0 = 0, w = 0, d = 0;
    float t = 0;
    bool eastLevel = false;
  };

  // Row-major index: with W_ = 128, cell (3, 2) is 3 + 2 * 128 = 259. Test cells that may lie off
  // the land with Inside first.
  uint64_t Quad(int64_t x, int64_t y) const { return static_cast<uint64_t>(x + y * int64_t{W_}); }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < int64_t{W_} && y < int64_t{H_}; }
  // Heights belong to corners, not cells, so a row has W_ + 1 of them; cell (x, y) touches corners
  // x to x + 1 and y to y + 1.
  float Height(int64_t c, int64_t r) const { return heights_[static_cast<uint64_t>(r * (int64_t{W_} + 1) + c)]; }
  // Bit 0 of a quad's flags hides it; the other bits are carried through to the output unchanged.
  bool Hidden(uint64_t q) const { return (flags_[q] & 1) != 0; }
  bool TextureValid(uint64_t q) const { return textures_[q] < terrain_.textures.size(); }

  // With no lookup given, each shared path counts as not found.
  std::optional<std::vector<uint8_t>> Lookup(const std::string& path) const {
    if (!lookup_) return std::nullopt;
    return lookup_(path);
  }
  std::optional<std::vector<uint8_t>> TerrainTexture(size_t f, const std::string& name) const;
  void AddTerrainTexture(size_t f, const std::string& name, const std::vector<uint8_t>& bytes);
  std::vector<int32_t> ImportTextures(const BkwObstacle& owner, const Md2Model& model);
  void Obstacle(size_t index);
  void Skirt();
  bool Changed() const;
  std::vector<uint8_t> Rewrite();

  const std::vector<BkwObstacle>& obstacles_;
  const BkwSharedLookup& lookup_;
  BkwObstacleReport& report_;
  const std::atomic<bool>* cancel_;

  // Throws, so a cancelled merge unwinds like a failed one and leaves the caller's terrain as it
  // was.
  void StopIfCancelled() const {
    if (CancelRequested(cancel_)) throw MergeFailure{"cancelled"};
  }

  // Working copy of the archive. Added textures can reallocate it, so baseIndex_ and index_ keep
  // positions, not pointers.
  std::vector<BkwWadMember> members_;
  size_t baseIndex_ = 0;
  Md2Model terrain_;
  Grid grid_;
  uint32_t W_ = 0, H_ = 0;
  // One entry per quad, indexed by Quad. They are the authority on the land until Rewrite writes
  // them back.
  std::vector<uint16_t> flags_, textures_;
  std::vector<float> heights_;
  // Per quad: hidden here under an obstacle's shape, hidden here as part of a shut walkway, and
  // hidden over a pit. The first two differ from Hidden, which also holds for quads the terrain
  // itself hides.
  std::vector<bool> obstacleHidden_, walkwayHidden_, pit_;
  TextureFolderIndex index_;
  std::array<std::vector<std::string>, 2> added_;
  // Texture changes held back until Rewrite, so that Skirt and later obstacles still see the
  // quads' own textures.
  std::vector<std::pair<uint64_t, uint16_t>> fills_;
  // Quads whose cells Run marks in base.map at the end.
  std::vector<uint64_t> walkways_;
};

// Expects a lower-case name, as index_ is keyed that way. The archive's own picture, including any
// added by an earlier obstacle, wins over the shared lookup.
std::optional<std::vector<uint8_t>> Merge::TerrainTexture(size_t f, const std::string& name) const {
  const auto found = index_[f].find(name);
  if (found != index_[f].end()) return members_[found->second].bytes;
  return Lookup(kFolders[f] + "/" + name);
}

// Keeps four records in step: the member, its index entry for later searches, the name for the
// folder's load list, and the report.
void Merge::AddTerrainTexture(size_t f, const std::string& name, const std::vector<uint8_t>& bytes) {
  members_.push_back({kFolders[f] + "/" + name, bytes});
  index_[f].emplace(bkw::Lower(name), members_.size() - 1);
  added_[f].push_back(name);
  report_.texturesAdded.push_back(kFolders[f] + "/" + name);
}

// Returns, for each texture of the model, its index in terrain_.textures. Pictures come from the
// owner's members first and then from the shared lookup; where a name already stands for another
// picture, the obstacle's picture gets a new name.
std::vector<int32_t> Merge::ImportTextures(const BkwObstacle& owner, const Md2Model& model) {
  const TextureFolderIndex own = TextureFolders(owner.members);
  // Remembers the answer per name. Without it, a renamed picture used by a second texture would
  // find its first new name taken and be copied again under another.
  std::map<std::string, std::string> cache;
  auto resolve = [&](const std::string& name) {
    const std::string key = bkw::Lower(name);
    const auto cached = cache.find(key);
    if (cached != cache.end()) return cached->second;
    // P holds the obstacle's picture and O the terrain's, one slot for each of the two texture
    // folders.
    std::array<std::optional<std::vector<uint8_t>>, 2> P, O;
    for (size_t f = 0; f < 2; ++f) {
      const auto mine = own[f].find(key);
      P[f] = mine != own[f].end() ? std::optional<std::vector<uint8_t>>(owner.members[mine->second].bytes)
                                  : Lookup(kFolders[f] + "/" + key);
      O[f] = TerrainTexture(f, key);
    }
    const bool found = P[0] || P[1];
    bool differs = false;
    for (size_t f = 0; f < 2 && !differs; ++f) {
      // A picture the terrain lacks is no conflict; only two present pictures with different bytes
      // are.
      if (P[f]) differs = O[f] && *O[f] != *P[f];
    }
    std::string answer = name;
    if (!found) {
      report_.texturesMissing.push_back(owner.name + ": " + name);
    } else if (differs) {
      const size_t dot = name.rfind('.');
      const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
      const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
      // A world lookup that answers every name would never leave a free one; give up far past any real list.
      bool renamed = false;
      for (int k = 1; k < 100000 && !renamed; ++k) {
        const std::string suffix = "_" + std::to_string(k);
        // The new name is kept to 19 characters by cutting the stem. For
        // "longtexturename_grass.tga" and "_1", keep is 19 - 2 - 4 = 13, which gives
        // "longtexturena_1.tga". If suffix and extension leave no room, the stem stays whole.
        const int64_t keep = 19 - static_cast<int64_t>(suffix.size()) - static_cast<int64_t>(extension.size());
        const std::string cut =
            keep < 0 || static_cast<int64_t>(stem.size()) <= keep ? stem : stem.substr(0, static_cast<size_t>(keep));
        const std::string candidate = cut + suffix + extension;
        const std::string lower = bkw::Lower(candidate);
        // The name has to be free in both folders, since one answer serves both pictures.
        if (TerrainTexture(0, lower) || TerrainTexture(1, lower)) continue;
        report_.texturesRenamed.push_back(owner.name + ": " + name + " -> " + candidate);
        for (size_t f = 0; f < 2; ++f) {
          if (P[f]) AddTerrainTexture(f, candidate, *P[f]);
        }
        answer = candidate;
        renamed = true;
      }
      if (!renamed) report_.texturesMissing.push_back(owner.name + ": " + name);
    } else {
      for (size_t f = 0; f < 2; ++f) {
        // Copies only what the terrain cannot already reach; a picture that the shared lookup
        // supplies is not added to the archive.
        if (P[f] && !TerrainTexture(f, key)) AddTerrainTexture(f, name, *P[f]);
      }
    }
    cache[key] = answer;
    return answer;
  };

  std::vector<int32_t> remap(model.textures.size(), -1);
  for (size_t i = 0; i < model.textures.size(); ++i) {
    Md2Texture copy = model.textures[i];
    for (std::string& frame : copy.frames) frame = resolve(frame);
    // Searches the textures already in the terrain, including those just imported, and appends
    // only when none is equal. This keeps the list short of the record limit.
    size_t t = 0;
    while (t < terrain_.textures.size() && !SameTexture(terrain_.textures[t], copy)) ++t;
    if (t == terrain_.textures.size()) terrain_.textures.push_back(std::move(copy));
    remap[i] = static_cast<int32_t>(t);
  }
  return remap;
}

// Works in stages: read the settings, choose the mesh, pose and shape, place the nodes, hide
// blocked cells, then handle walkways and the tunnel top. An unsuitable obstacle is left out with
// a reason, whereas an unreadable mesh throws and ends the whole merge. New nodes collect in
// placed and shutList and reach terrain_ only in the last lines.
void Merge::Obstacle(size_t obstacleIndex) {
  const BkwObstacle& obstacle = obstacles_[obstacleIndex];
  BkwObstacleResult result;
  result.name = obstacle.name;
  // Used only before textures are imported or flags changed, so an obstacle left out has no effect
  // on the terrain.
  auto leaveOut = [&](const char* reason) {
    result.leftOut = reason;
    report_.results.push_back(result);
  };

  const BkwWadMember* settings = nullptr;
  for (const BkwWadMember& m : obstacle.members) {
    if (IsSettingsMember(m)) settings = &m;
  }
  if (!settings) return leaveOut("no .sam");
  const std::string text = Text(*settings);
  int32_t value = 0;
  if (!BkwSamInteger(text, "Info", "IsObstacle", value) || value != 1) return leaveOut("not an obstacle");
  std::vector<std::string> infoShape;
  int32_t offX = 0, offY = 0;
  if (!ShapeRows(text, "Info.Shape", infoShape) || !BkwSamInteger(text, "Obstacle", "ShapeOffsetX", offX) ||
      !BkwSamInteger(text, "Obstacle", "ShapeOffsetY", offY)) {
    return leaveOut("no shape");
  }
  MeshFind found = FindObstacleMesh(obstacle, SettingsStem(*settings));
  if (!found.mesh) return leaveOut("no mesh");
  const BkwObstacle* owner = &obstacle;
  // The lowest-numbered animation gives the default pose; the branches below may choose another.
  const BkwWadMember* pose = found.animations.empty() ? nullptr : found.animations.front();

  // The message is taken by reference on purpose: the readers fill error while the arguments are
  // being evaluated, and check reads it afterwards. found is captured by reference too, so after a
  // replacement the text names the replacing mesh.
  auto check = [&](bool ok, const std::string& message) {
    if (!ok) throw MergeFailure{obstacle.name + "/" + found.mesh->name + ": " + message};
  };

  // cleared leaves out props and moving nodes, posed places the mesh at its animations' end, opens
  // forces blocked cells to be hidden, and special gives each placed node the shut name.
  bool cleared = false, posed = false, opens = false, replaced = false, special = false;
  std::vector<bool> moved;  // C, only when cleared by the analysis
  int32_t wanted = 0;
  // An absent key and the value 0 both mean that nothing replaces this obstacle.
  if (BkwSamInteger(text, "Obstacle", "ReplaceWithID", wanted) && wanted != 0) {
    for (size_t k = 0; k < obstacles_.size() && !replaced; ++k) {
      if (k == obstacleIndex) continue;
      for (const BkwWadMember& m : obstacles_[k].members) {
        int32_t id = 0;
        if (!IsSettingsMember(m) || !BkwSamInteger(Text(m), "Info", "Id", id) || id != wanted) continue;
        MeshFind candidate = FindObstacleMesh(obstacles_[k], SettingsStem(m));
        if (!candidate.mesh) continue;
        found = candidate;
        // Textures must now come from the replacing obstacle, while shape, offsets and Id are
        // still read from the original's settings.
        owner = &obstacles_[k];
        pose = found.animations.empty() ? nullptr : found.animations.front();
        result.state = "replaced by " + obstacles_[k].name;
        replaced = true;
      }
    }
    if (replaced) cleared = true;
  }

  std::vector<std::string> afterShape;
  const bool afterRead = ShapeRows(text, "Obstacle.AfterShape", afterShape);
  int32_t openWidth = 0, openHeight = 0;
  bool decided = replaced;
  // With two or more animations, the share of visible faces that move decides whether the obstacle
  // can be shown already cleared.
  if (!decided && found.animations.size() >= 2) {
    Md2Model model;
    std::string error;
    check(bkw_island::ReadMd2(found.mesh->bytes, model, error, false), error);
    std::vector<bool> shown;
    check(ShownAtStart(found.mesh->bytes, &found.animations.back()->bytes, shown, error, false), error);
    std::vector<bool> isMoved(model.nodes.size(), false);
    std::vector<int32_t> mapped;
    std::string ignored;
    // If the nodes cannot be mapped, the obstacle is not refused; no node then counts as moving.
    if (RecordNodes(found.mesh->bytes, mapped, ignored)) {
      for (const BkwWadMember* animation : found.animations) {
        const std::vector<uint8_t>& a = animation->bytes;
        // The block offset takes up bytes 152 to 155, so a shorter file has none to read.
        if (a.size() < 156) continue;
        const uint64_t block = Get32(a, 152);
        if (block == 0 || a.size() < block + 72) continue;
        const uint64_t count = a[block + 18] | (uint32_t{a[block + 19]} << 8);
        const uint64_t records = Get32(a, block + 44);
        // Each record takes 64 bytes, so the whole table must fit in the file before any of it is
        // read.
        if (a.size() < records + 64 * count) continue;
        for (uint64_t n = 0; n < count; ++n) {
          const uint64_t r = records + 64 * n;
          const uint64_t fileNode = a[r + 20] | (uint32_t{a[r + 21]} << 8);
          if (fileNode >= mapped.size()) continue;
          bool moves = false;
          // One nonzero word among the five at record offsets 24 to 40 is enough to make the node
          // a moving one, in whichever animation it occurs.
          for (uint64_t w = 24; w <= 40; w += 4) moves = moves || Get32(a, r + w) != 0;
          // A negative model index turns into a huge size_t here and fails the range test below.
          const size_t index = static_cast<size_t>(mapped[fileNode]);
          if (moves && index < isMoved.size()) isMoved[index] = true;
        }
      }
    }
    int64_t total = 0, moving = 0;
    for (size_t i = 0; i < model.nodes.size(); ++i) {
      const Md2Node& node = model.nodes[i];
      // Crew, site props, markers, mini nodes and nodes not shown are kept out of the count, so
      // they cannot tip the decision.
      if (node.mini || i >= shown.size() || !shown[i] || IsCrew(node.name) || IsSiteProp(node.name) ||
          IsMarker(node.name)) {
        continue;
      }
      total += static_cast<int64_t>(node.faces.size());
      if (isMoved[i]) moving += static_cast<int64_t>(node.faces.size());
    }
    const bool posedCandidate = afterRead && HasWalkway(afterShape);
    // Cleared when at most a tenth of the counted faces move: with 500 faces, 50 moving ones pass
    // and 51 do not. With no counted faces the test fails.
    if (total > 0 && total >= 10 * moving) {
      result.state = "cleared";
      moved = isMoved;
      pose = found.animations.back();
      cleared = true;
      decided = true;
    } else if (posedCandidate) {
      // Too much moves to leave it out, but the after shape has a walkway, so the mesh is kept and
      // moved to its final position instead.
      result.state = "cleared, posed";
      pose = found.animations.back();
      cleared = posed = true;
      decided = true;
    }
  }
  if (!decided) {
    result.state = "before clearing";
    int32_t automatic = 0;
    bool gap = false;
    if (!found.animations.empty() && BkwSamInteger(text, "Obstacle", "OpenedAutomaticly", automatic) &&
        automatic == 1 && afterRead) {
      openWidth = static_cast<int32_t>(Longest(afterShape));
      openHeight = static_cast<int32_t>(afterShape.size());
      // A gap is a '.' between the first and last blocked cell of one row: "XX..XX" has one,
      // "..XX.." has none.
      for (const std::string& row : afterShape) {
        const size_t first = row.find_first_of("XH"), last = row.find_last_of("XH");
        if (first == std::string::npos) continue;
        for (size_t j = first; j <= last; ++j) gap = gap || row[j] == '.';
      }
    }
    if (gap) {
      result.state = "before clearing, opens";
      opens = true;
    } else {
      int32_t id = 0;
      special = BkwSamInteger(text, "Info", "Id", id) && (id == 2700 || id == 3700 || id == 3702);
    }
  }

  // The after shape replaces the normal one only when the obstacle is drawn cleared or opens by
  // itself. All cell work below uses the shape chosen here.
  const bool afterUsed = afterRead && (cleared || opens);
  const std::vector<std::string>& shape = afterUsed ? afterShape : infoShape;
  const int32_t shapeWidth = static_cast<int32_t>(Longest(shape)), shapeHeight = static_cast<int32_t>(shape.size());
  // Holds only for the plain "cleared" state with a walkway in its after shape. Such an obstacle
  // also gets its shut look, as nodes and land carrying the shut name.
  const bool shut = cleared && !replaced && !posed && afterUsed && found.animations.size() >= 2 && !shape.empty() &&
                    HasWalkway(shape);

  Md2Model model;
  std::string error;
  check(bkw_island::ReadMd2(found.mesh->bytes, model, error, false), error);
  std::vector<bool> S, F;
  // S tells which nodes the chosen pose shows: at its last frame when posed, otherwise at its
  // first.
  check(ShownAtStart(found.mesh->bytes, pose ? &pose->bytes : nullptr, S, error, posed), error);
  if (posed) {
    // Applied in number order to the same model, so each animation works on what the earlier ones
    // left.
    for (const BkwWadMember* animation : found.animations) PoseAtEnd(found.mesh->bytes, animation->bytes, model);
  }
  if (shut) check(ShownAtStart(found.mesh->bytes, &found.animations.front()->bytes, F, error, false), error);
  const std::map<int32_t, Turn> turns =
      opens ? Turns(found.mesh->bytes, found.animations.front()->bytes) : std::map<int32_t, Turn>();
  // Has to run before nodes are placed, because their face sets are renumbered through remap.
  const std::vector<int32_t> remap = ImportTextures(*owner, model);

  Md2Model working = model;
  if (!working.nodes.empty()) {
    // Drops the root's own offset before the world matrices are computed, so it does not shift the
    // nodes below it.
    for (int k = 12; k < 15; ++k) working.nodes[0].matrix[k] = 0;
  }
  const std::vector<bkw_island::Matrix> world = bkw_island::WorldMatrices(working);
  const std::string shutName = shut ? BkwShutName(offX, offY, shapeWidth, shapeHeight) : std::string();
  // Reads past the end as false. moved and F stay empty in most states, and this lets the loop ask
  // them anyway.
  auto bit = [](const std::vector<bool>& bits, size_t i) { return i < bits.size() && bits[i]; };
  auto remapped = [&](Md2Node& node) {
    for (bkw_island::Md2FaceSet& set : node.faceSets) {
      if (set.texture < 0) continue;
      // Negative texture numbers mean no texture and stay as they are; numbers beyond the model's
      // list become -1.
      set.texture = static_cast<size_t>(set.texture) < remap.size() ? remap[static_cast<size_t>(set.texture)] : -1;
    }
  };

  Md2Model placed;
  placed.nodes.emplace_back();
  std::vector<Md2Node> shutList;
  TunnelTop top;
  int32_t id = 0;
  const bool tunnelId = BkwSamInteger(text, "Info", "Id", id) && id == 3703;

  for (size_t i = 0; i < working.nodes.size(); ++i) {
    StopIfCancelled();
    const Md2Node& node = working.nodes[i];
    if (node.mini || node.faces.empty()) continue;
    // Despite its name, this is true for nodes that are neither crew, site prop nor marker.
    const bool rejected = !IsCrew(node.name) && !IsSiteProp(node.name) && !IsMarker(node.name);
    // Nodes the first animation shows but the cleared pose hides or moves belong to the shut look.
    // They go to shutList, outside placed, so they do not count as cover when cells are hidden.
    if (!shutName.empty() && bit(F, i) && (!bit(S, i) || bit(moved, i)) && rejected) {
      Md2Node copy = node;
      // The world matrix is stored in the node itself, which can then hang directly under the root
      // without its old parents.
      copy.matrix = world[i];
      copy.parent = 0;
      copy.name = shutName;
      remapped(copy);
      ++result.nodes;
      result.faces += static_cast<int32_t>(copy.faces.size());
      ++result.shutNodes;
      shutList.push_back(std::move(copy));
      continue;
    }
    if (!bit(S, i)) continue;
    // Leaves out crew in each state, props and moving nodes once cleared, and markers when the
    // after shape is in use.
    if (IsCrew(node.name) || (cleared && (IsSiteProp(node.name) || bit(moved, i))) ||
        (afterUsed && IsMarker(node.name))) {
      result.leftOutNodes.push_back(node.name);
      continue;
    }
    Md2Node copy = node;
    copy.matrix = world[i];
    copy.parent = 0;
    if (shut && !copy.vertices.empty() && bkw::Lower(copy.name) == "tunneltop" && tunnelId) {
      float lo[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::infinity()};
      float hi[3] = {-lo[0], -lo[1], -lo[2]};
      for (const Vec3& v : copy.vertices) {
        const Vec3 p = bkw_island::Transform(v, world[i]);
        const float c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
      }
      // Cells far outside any map never make a top; the bound also keeps lround defined.
      auto cell = [](float at, float origin, float size, int64_t& out) {
        const double u = (static_cast<double>(at) - origin) / size;
        // Written as a negation so that NaN is refused too, since any comparison with NaN is
        // false.
        if (!(std::fabs(u) < 1e9)) return false;
        // Rounds to the nearest grid line, so an edge at 4.98 cells counts as 5.
        out = std::lround(u);
        return true;
      };
      int64_t x0, x1, z0, z1;
      const bool cells = cell(lo[0], grid_.originX, grid_.quadSizeX, x0) &&
                         cell(hi[0], grid_.originX, grid_.quadSizeX, x1) &&
                         cell(lo[2], grid_.originZ, grid_.quadSizeZ, z0) && cell(hi[2], grid_.originZ, grid_.quadSizeZ, z1);
      // The node must be flat, lie within both shape and map, and cover at most 64 cells, because
      // the top's masks are single 64-bit values.
      if (cells && hi[1] - lo[1] < 0.5f && x0 >= 0 && z0 >= 0 && int64_t{offX} <= x0 && x0 < x1 &&
          x1 <= int64_t{offX} + shapeWidth && int64_t{offY} <= z0 && z0 < z1 && z1 <= int64_t{offY} + shapeHeight &&
          x1 <= int64_t{W_} && z1 <= int64_t{H_} && (x1 - x0) * (z1 - z0) <= 64) {
        top = TunnelTop();
        top.taken = true;
        // Lifted slightly above the node's highest point, so the drawn top does not coincide with
        // the node's own faces.
        top.t = hi[1] + 0.05f;
        top.x0 = x0, top.z0 = z0, top.w = x1 - x0, top.d = z1 - z0;
        copy.name = shutName;
        ++result.shutNodes;
        // Widening adds one column of d cells, so the wider rectangle must also stay within 64: 8
        // by 8 cannot grow, 7 by 8 can.
        if (x1 < int64_t{W_} && x1 < int64_t{offX} + shapeWidth && top.w * top.d + top.d <= 64) {
          top.eastLevel = !Hidden(Quad(x1, z0)) && std::fabs(Height(x1, z0) - lo[1]) < 0.5f &&
                          std::fabs(Height(x1 + 1, z0) - lo[1]) < 0.5f;
        }
      }
    }
    const auto turn = turns.find(static_cast<int32_t>(i));
    // Only direct children of the root become gate leaves; an empty leaf name leaves the node's
    // own name in place.
    if (turn != turns.end() && model.nodes[i].parent == 0) {
      const std::string leaf = BkwGateLeafName(offX, offY, openWidth, openHeight, turn->second.from, turn->second.to);
      if (!leaf.empty()) {
        copy.name = leaf;
        ++result.gateLeaves;
      }
    }
    // rfind from position 0 is a prefix test, so "GeoSphere01" matches and a name with the word
    // further in does not.
    if (!shutName.empty() && bkw::Lower(copy.name).rfind("geosphere", 0) == 0) {
      copy.name = shutName;
      ++result.shutNodes;
    }
    remapped(copy);
    ++result.nodes;
    result.faces += static_cast<int32_t>(copy.faces.size());
    placed.nodes.push_back(std::move(copy));
  }

  // Blocked cells: the land under the obstacle's own faces gives way to them.
  const size_t n = shape.size(), w = static_cast<size_t>(shapeWidth);
  std::vector<bool> shapeBits(w * n, false);
  std::vector<int32_t> cover, pit;
  bool anyShapeBit = false;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < shape[i].size(); ++j) {
      if (shape[i][j] != 'X' && shape[i][j] != 'H') continue;
      const int64_t x = int64_t{offX} + static_cast<int64_t>(j);
      // Shape rows run from the highest y down, so the row index is flipped: with offY = 10 and
      // three rows, row 0 is y = 12 and row 2 is y = 10.
      const int64_t y = int64_t{offY} + static_cast<int64_t>(n - 1 - i);
      if (!Inside(x, y)) continue;
      const uint64_t q = Quad(x, y);
      result.blockedCells.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
      // Hidden by the terrain or by an earlier obstacle. The cell still counts as blocked for the
      // ground level, but it is not claimed as this obstacle's.
      if (Hidden(q)) {
        ++result.hiddenAlready;
        continue;
      }
      // The coverage maps are computed once per obstacle, and only when a visible blocked cell
      // needs them.
      if (cover.empty()) {
        cover = Coverage(placed, grid_, &heights_);
        pit = PitCoverage(placed, grid_, heights_);
      }
      // A quad is hidden when enough of it is covered that no hole would show: 5 covered samples
      // and 3 over a pit make 8 and pass. An obstacle that opens by itself hides its blocked cells
      // regardless.
      if (opens || cover[q] > 7 || cover[q] + pit[q] > 7) {
        flags_[q] |= 1;
        obstacleHidden_[q] = true;
        pit_[q] = pit[q] >= 1;
        // Stored from the lowest row up, following y rather than the order of the text rows.
        shapeBits[(n - 1 - i) * w + j] = true;
        anyShapeBit = true;
        ++result.madeHidden;
      } else {
        ++result.leftOpen;
      }
    }
  }

  // Ground level and the highest node lying wholly below it.
  if (!result.blockedCells.empty()) {
    std::vector<float> corners;
    for (const auto& [x, y] : result.blockedCells) {
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) corners.push_back(Height(x + dx, y + dy));
      }
    }
    std::sort(corners.begin(), corners.end());
    // The median corner height, so a few steep corners do not move the ground level. Corners
    // shared by neighbouring cells count once for each cell.
    const float ground = corners[corners.size() / 2];
    float best = -std::numeric_limits<float>::max();
    for (size_t k = 1; k < placed.nodes.size(); ++k) {
      const Md2Node& node = placed.nodes[k];
      if (node.vertices.empty()) continue;
      std::vector<float> ys;
      for (const Vec3& v : node.vertices) ys.push_back(bkw_island::Transform(v, node.matrix).y);
      const float highest = *std::max_element(ys.begin(), ys.end());
      // Only a node whose highest vertex is below ground qualifies, and the highest such node
      // wins. The level reported is its median vertex height, not its top.
      if (highest < ground && highest > best) {
        best = highest;
        std::sort(ys.begin(), ys.end());
        result.hasSunkenPart = true;
        result.sunkenLevel = ys[ys.size() / 2];
      }
    }
  }

  if (special) {
    // The bit mask goes along only when this obstacle hid a cell itself; an empty name leaves the
    // nodes as they are.
    const std::string name = BkwShutName(offX, offY, shapeWidth, shapeHeight, anyShapeBit ? &shapeBits : nullptr);
    if (!name.empty()) {
      for (size_t k = 1; k < placed.nodes.size(); ++k) {
        placed.nodes[k].name = name;
        ++result.shutNodes;
      }
    }
  }

  // Walkways the player can use once the obstacle is cleared away.
  auto at = [&](size_t i, size_t j) { return j < shape[i].size() ? shape[i][j] : '\0'; };
  if (posed && n > 0) {
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < shape[i].size(); ++j) {
        const char c = shape[i][j];
        bool walkway = IsWalkwayChar(c);
        if (!walkway && c == '.') {
          // A '.' cell directly beside a walkway counts as walkway too. j > 0 is tested first
          // because j is unsigned and would wrap, while the right-hand neighbour may pass the
          // row's end, where at returns a null character.
          walkway = (j > 0 && IsWalkwayChar(at(i, j - 1))) || IsWalkwayChar(at(i, j + 1)) ||
                    (i > 0 && IsWalkwayChar(at(i - 1, j))) || (i + 1 < n && IsWalkwayChar(at(i + 1, j)));
        }
        const int64_t x = int64_t{offX} + static_cast<int64_t>(j);
        const int64_t y = int64_t{offY} + static_cast<int64_t>(n - 1 - i);
        if (!walkway || !Inside(x, y)) continue;
        const uint64_t q = Quad(x, y);
        // Looks only at quads the terrain itself had hidden, not at those hidden under an
        // obstacle.
        if (!Hidden(q) || obstacleHidden_[q] || !TextureValid(q) || terrain_.textures[textures_[q]].frames.empty()) {
          continue;
        }
        const std::string picture = bkw::Lower(bkw::Base(terrain_.textures[textures_[q]].frames.front()));
        const std::optional<std::vector<uint8_t>> bytes = TerrainTexture(0, picture);
        // The quad's first picture must be fully transparent. The cell is then marked in base.map,
        // but its hidden flag stays set.
        if (bytes && BkwTgaFullyTransparent(*bytes)) {
          walkways_.push_back(q);
          ++result.walkwayShown;
        }
      }
    }
  }
  if (shut && n > 0) {
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < shape[i].size(); ++j) {
        const int64_t x = int64_t{offX} + static_cast<int64_t>(j);
        const int64_t y = int64_t{offY} + static_cast<int64_t>(n - 1 - i);
        if (!IsWalkwayChar(shape[i][j]) || !Inside(x, y)) continue;
        const uint64_t q = Quad(x, y);
        // Skips quads without a valid texture, since Skirt could not draw a replacement and a hole
        // would remain.
        if (Hidden(q) || !TextureValid(q)) continue;
        flags_[q] |= 1;
        // Skirt redraws these quads as mesh faces at their original height, so the walkway stays
        // visible although its land quad is hidden.
        walkwayHidden_[q] = true;
        walkways_.push_back(q);
        ++result.walkwayShown;
      }
    }
  }

  // The tunnel's top, grown over the hidden cells its faces cover at its level.
  if (top.taken && top.w >= 1) {
    std::vector<bool> T(flags_.size(), false);
    for (int64_t r = top.z0; r < top.z0 + top.d; ++r) {
      for (int64_t c = top.x0; c < top.x0 + top.w; ++c) T[Quad(c, r)] = true;
    }
    if (top.eastLevel) {
      // Only the first row's cell joins. The rectangle gets wider, but the other cells of the new
      // column stay unset in T.
      T[Quad(top.x0 + top.w, top.z0)] = true;
      ++top.w;
    }
    Md2Model topModel;
    topModel.nodes.emplace_back();
    for (size_t k = 1; k < placed.nodes.size(); ++k) {
      // Nodes with the shut name are kept out, so the tunnel top does not count as cover for
      // itself.
      if (placed.nodes[k].name != shutName) topModel.nodes.push_back(placed.nodes[k]);
    }
    std::vector<uint8_t> marks(uint64_t{16} * W_ * H_, 0);
    const float t = top.t;
    RasterFaces(topModel, grid_, [&](uint64_t i, float, float, float h) {
      // Counts surfaces from 0.3 below t up to t, which is 0.25 below the tunnel top's highest
      // point to 0.05 above it.
      if (t - 0.05f - 0.25f <= h && h <= t) marks[i] = 1;
    });
    const std::vector<int32_t> topCount = PerQuad(marks, grid_);
    int64_t x0 = top.x0, z0 = top.z0, x1 = top.x0 + top.w, z1 = top.z0 + top.d;
    // Sweeps until a pass adds nothing, because a cell added late can connect one already passed
    // over. It ends because each further pass needs at least one new cell.
    for (bool grew = true; grew;) {
      grew = false;
      for (int64_t y = std::max<int64_t>(offY, 0); y < int64_t{offY} + shapeHeight && y < int64_t{H_}; ++y) {
        for (int64_t x = std::max<int64_t>(offX, 0); x < int64_t{offX} + shapeWidth && x < int64_t{W_}; ++x) {
          const uint64_t q = Quad(x, y);
          // A cell can join if it is hidden for a reason other than a shut walkway and at least 8
          // of its 16 samples lie at the top's level.
          if (T[q] || walkwayHidden_[q] || !Hidden(q) || topCount[q] < 8) continue;
          const bool touches = (Inside(x - 1, y) && T[Quad(x - 1, y)]) || (Inside(x + 1, y) && T[Quad(x + 1, y)]) ||
                               (Inside(x, y - 1) && T[Quad(x, y - 1)]) || (Inside(x, y + 1) && T[Quad(x, y + 1)]);
          if (!touches) continue;
          const int64_t nx0 = std::min(x0, x), nz0 = std::min(z0, y), nx1 = std::max(x1, x + 1),
                        nz1 = std::max(z1, y + 1);
          // The bounding rectangle, not just the set cells, must stay within 64, since both masks
          // have one bit per cell of it.
          if ((nx1 - nx0) * (nz1 - nz0) > 64) continue;
          T[q] = true;
          x0 = nx0, z0 = nz0, x1 = nx1, z1 = nz1;
          grew = true;
        }
      }
    }
    const int64_t tw = x1 - x0, td = z1 - z0;
    uint64_t topMask = 0;
    std::map<uint16_t, int64_t> counts;
    for (int64_t r = z0; r < z1; ++r) {
      for (int64_t c = x0; c < x1; ++c) {
        const uint64_t q = Quad(c, r);
        if (!T[q]) continue;
        // Bits run row by row: with tw = 4, the cell one column and two rows in from the corner is
        // bit 2 * 4 + 1 = 9.
        topMask |= uint64_t{1} << ((r - z0) * tw + (c - x0));
        if (!Hidden(q) && TextureValid(q)) ++counts[textures_[q]];
      }
    }
    uint16_t winner = 0;
    int64_t most = 0;
    for (const auto& [texture, count] : counts) {
      // The map is in ascending order and the test is strict, so the lowest texture index wins a
      // tie.
      if (count > most) most = count, winner = texture;
    }
    if (most > 0) {
      for (int64_t r = z0; r < z1; ++r) {
        for (int64_t c = x0; c < x1; ++c) {
          const uint64_t q = Quad(c, r);
          // Hidden cells of the top take the texture most common among its visible cells, applied
          // later by Rewrite.
          if (T[q] && !walkwayHidden_[q] && Hidden(q)) fills_.emplace_back(q, winner);
        }
      }
    }
    bkw_island::NodeBuilder builder;
    for (int64_t r = z0; r < z1; ++r) {
      for (int64_t c = x0; c < x1; ++c) {
        const uint64_t q = Quad(c, r);
        // Faces are built only for the shut walkway's cells, flat at height t; the other cells
        // reach the node through the masks in its name.
        if (!walkwayHidden_[q] || !T[q] || !TextureValid(q)) continue;
        auto corner = [&](int64_t cc, int64_t rr) {
          return Vec3{grid_.originX + static_cast<float>(cc) * grid_.quadSizeX, t,
                      grid_.originZ + static_cast<float>(rr) * grid_.quadSizeZ};
        };
        builder.Quad(corner(c, r), corner(c, r + 1), corner(c + 1, r + 1), corner(c + 1, r), 0, 0, 0, 1, 1, 1, 1, 0,
                     textures_[q]);
      }
    }
    if (!builder.Tris().empty()) {
      uint64_t hiddenMask = 0;
      for (int64_t r = z0; r < z1; ++r) {
        for (int64_t c = x0; c < x1; ++c) {
          // Covers the whole rectangle, including cells that are not part of the top, unlike
          // topMask.
          if (Hidden(Quad(c, r))) hiddenMask |= uint64_t{1} << ((r - z0) * tw + (c - x0));
        }
      }
      const std::string name =
          BkwTopName(offX, offY, shapeWidth, shapeHeight, static_cast<int32_t>(x0), static_cast<int32_t>(z0),
                     static_cast<int32_t>(tw), static_cast<int32_t>(td), t, hiddenMask, topMask);
      if (!name.empty()) {
        Md2Node node = builder.Build(name);
        node.parent = 0;
        ++result.nodes;
        result.faces += static_cast<int32_t>(node.faces.size());
        placed.nodes.push_back(std::move(node));
      }
    }
  }

  for (size_t k = 1; k < placed.nodes.size(); ++k) terrain_.nodes.push_back(std::move(placed.nodes[k]));
  for (Md2Node& node : shutList) terrain_.nodes.push_back(std::move(node));
  report_.results.push_back(std::move(result));
}

// Builds one node of land copies from the hidden cells of all obstacles together, so it must run
// after the last of them. Shut walkways are redrawn at their own height, and land within one cell
// of an obstacle gets a copy 0.6 lower, which closes gaps along the obstacle's edges.
void Merge::Skirt() {
  bkw_island::NodeBuilder builder;
  for (int64_t r = 0; r < int64_t{H_}; ++r) {
    for (int64_t c = 0; c < int64_t{W_}; ++c) {
      const uint64_t q = Quad(c, r);
      bool near = false;
      for (int64_t y = std::max<int64_t>(r - 1, 0); y <= std::min<int64_t>(r + 1, H_ - 1); ++y) {
        for (int64_t x = std::max<int64_t>(c - 1, 0); x <= std::min<int64_t>(c + 1, W_ - 1); ++x) {
          // Looks at the cell and its eight neighbours, clipped at the map's border.
          near = near || obstacleHidden_[Quad(x, y)];
        }
      }
      float drop;
      if (walkwayHidden_[q]) {
        drop = 0;
      } else if (near && !Hidden(q) && !pit_[q]) {
        drop = 0.6f;
      } else if (near && Hidden(q) && obstacleHidden_[q] && !pit_[q]) {
        drop = 0.6f;
      } else {
        continue;
      }
      if (!TextureValid(q)) continue;
      auto corner = [&](int64_t cc, int64_t rr) {
        return Vec3{grid_.originX + static_cast<float>(cc) * grid_.quadSizeX, Height(cc, rr) - drop,
                    grid_.originZ + static_cast<float>(rr) * grid_.quadSizeZ};
      };
      builder.Quad(corner(c, r), corner(c, r + 1), corner(c + 1, r + 1), corner(c + 1, r), 0, 0, 0, 1, 1, 1, 1, 0,
                   textures_[q]);
    }
  }
  if (builder.Tris().empty()) return;
  Md2Node node = builder.Build("bkw underground");
  node.parent = 0;
  terrain_.nodes.push_back(std::move(node));
}

// A result that only records blocked or open cells is no change, and the archive then stays
// untouched.
bool Merge::Changed() const {
  if (!report_.texturesAdded.empty()) return true;
  for (const BkwObstacleResult& r : report_.results) {
    if (r.nodes || r.madeHidden || r.walkwayShown || r.shutNodes) return true;
  }
  return false;
}

// Writes the mesh first and then puts the merged quads and heights into the new bytes. The record
// counts are checked beforehand, so an overfull terrain fails with a clear message.
std::vector<uint8_t> Merge::Rewrite() {
  const char* tooMany = "the terrain with its obstacles has more than 65535 of a kind of mesh record";
  uint64_t faces = 0, sets = 0, vertexGroups = 0, uvGroups = 0;
  for (const Md2Node& node : terrain_.nodes) {
    faces += node.faces.size();
    sets += node.faceSets.size();
    // Vertices and texture coordinates are counted in groups of four, rounded up: 5 vertices make
    // 2 groups.
    vertexGroups += (node.vertices.size() + 3) / 4;
    uvGroups += (node.us.size() + 3) / 4;
  }
  if (terrain_.nodes.size() > kRecordLimit || terrain_.textures.size() > kRecordLimit || faces > kRecordLimit ||
      sets > kRecordLimit || vertexGroups > kRecordLimit || uvGroups > kRecordLimit) {
    throw MergeFailure{tooMany};
  }
  bkw_island::Box box;
  if (bkw_island::GeometryBox(terrain_, box)) {
    for (int a = 0; a < 3; ++a) {
      // The terrain's box only grows, so it still encloses the land when the nodes are smaller.
      terrain_.box[a] = std::min(terrain_.box[a], box[a]);
      terrain_.box[3 + a] = std::max(terrain_.box[3 + a], box[3 + a]);
    }
  }
  std::vector<uint8_t> bytes = bkw_island::WriteMd2(terrain_);
  if (bytes.empty()) throw MergeFailure{tooMany};
  Grid written;
  std::string error;
  // The added nodes and textures move the height field within the file, so its offsets are read
  // again from the new bytes instead of being taken from grid_.
  if (!ReadGrid(bytes, written, error)) throw MergeFailure{error};
  if (written.quadsAcross != W_ || written.quadsDown != H_) throw MergeFailure{"height field quads past the end of the file"};
  for (const auto& [q, texture] : fills_) textures_[q] = texture;
  for (uint64_t q = 0; q < flags_.size(); ++q) {
    // Each quad takes four bytes, two for the flags and two for the texture index.
    Put16(bytes, written.quadsOffset + 4 * q, flags_[q]);
    Put16(bytes, written.quadsOffset + 4 * q + 2, textures_[q]);
  }
  for (uint64_t k = 0; k < heights_.size(); ++k) {
    uint32_t v;
    std::memcpy(&v, &heights_[k], 4);
    Put16(bytes, written.heightsOffset + 4 * k, v & 0xffff);
    Put16(bytes, written.heightsOffset + 4 * k + 2, v >> 16);
  }
  return bytes;
}

// Returns false and leaves out alone when nothing changed. On true, members_ has been moved into
// out.
bool Merge::Run(const std::vector<BkwWadMember>& terrain, std::vector<BkwWadMember>& out) {
  members_ = terrain;
  bool haveBase = false;
  for (size_t i = 0; i < members_.size(); ++i) {
    if (bkw::Dir(members_[i].name).empty() && bkw::Lower(members_[i].name) == "base.md2") {
      baseIndex_ = i;
      haveBase = true;
    }
  }
  if (!haveBase) throw MergeFailure{"terrain without base.MD2"};
  const std::vector<uint8_t> base = members_[baseIndex_].bytes;
  std::string error;
  if (!bkw_island::ReadMd2(base, terrain_, error, true)) throw MergeFailure{error};
  if ((terrain_.flags & 2) == 0 || terrain_.heightField.empty()) throw MergeFailure{"base.MD2 has no height field"};
  bool origin = !terrain_.nodes.empty();
  // Obstacle nodes hang under this root with world matrices, so any shift or turn in it would
  // displace them all.
  for (int k = 0; k < 16 && origin; ++k) origin = terrain_.nodes[0].matrix[k] == bkw_island::kIdentity[k];
  if (!origin) throw MergeFailure{"base.MD2's root is not at the world's origin"};
  if (!ReadGrid(base, grid_, error)) throw MergeFailure{error};
  if (grid_.quadsAcross > kLargestLand || grid_.quadsDown > kLargestLand) {
    throw MergeFailure{"base.MD2's land is larger than the game's 128 x 128 map"};
  }
  W_ = grid_.quadsAcross;
  H_ = grid_.quadsDown;
  const uint64_t quads = uint64_t{W_} * H_;
  flags_.resize(quads);
  textures_.resize(quads);
  for (uint64_t q = 0; q < quads; ++q) {
    const uint64_t at = grid_.quadsOffset + 4 * q;
    flags_[q] = static_cast<uint16_t>(base[at] | (base[at + 1] << 8));
    textures_[q] = static_cast<uint16_t>(base[at + 2] | (base[at + 3] << 8));
  }
  heights_.resize((uint64_t{W_} + 1) * (H_ + 1));
  for (uint64_t k = 0; k < heights_.size(); ++k) heights_[k] = GetF32(base, grid_.heightsOffset + 4 * k);
  obstacleHidden_.assign(quads, false);
  walkwayHidden_.assign(quads, false);
  pit_.assign(quads, false);
  index_ = TextureFolders(members_);

  // Order matters: a cell one obstacle hides counts as already hidden for the next, and imported
  // textures are shared.
  for (size_t i = 0; i < obstacles_.size(); ++i) {
    StopIfCancelled();
    Obstacle(i);
  }
  StopIfCancelled();
  Skirt();

  if (!Changed()) {
    report_.clearHiddenQuads = StillClear(terrain_, grid_, flags_);
    return false;
  }
  std::vector<uint8_t> bytes = Rewrite();
  report_.clearHiddenQuads = StillClear(terrain_, grid_, flags_);

  for (BkwWadMember& member : members_) {
    if (!bkw::Dir(member.name).empty() || bkw::Lower(member.name) != "base.map") continue;
    std::vector<uint8_t>& map = member.bytes;
    // The first chunk starts at byte 36 and its tag and size take 8 bytes, so a shorter map has no
    // chunk to read.
    if (map.size() < 44) break;
    for (uint64_t chunk = 36; chunk + 8 <= map.size();) {
      const uint64_t size = Get32(map, chunk + 4);
      if (std::memcmp(&map[chunk], "END ", 4) == 0) break;
      if (std::memcmp(&map[chunk], "MAP ", 4) == 0 && chunk + 36 <= map.size()) {
        const uint64_t R = Get32(map, chunk + 8), C = Get32(map, chunk + 12);
        const uint64_t next = chunk + 8 + size;
        for (uint64_t i : walkways_) {
          const uint64_t x = i % W_, y = i / W_;
          if (x >= C || y >= R) continue;
          // Cells are stored column by column, unlike the quads: with R = 128, cell (2, 5) is at 5
          // + 2 * 128 = 261 past the header.
          const uint64_t at = chunk + 36 + y + x * R;
          // Stays within both the file and this chunk, so a size that disagrees with R and C
          // cannot cause writes into the next chunk.
          if (at < map.size() && at < next) map[at] = 128;
        }
        break;
      }
      if (size == 0) break;
      chunk += size + 8;
    }
    break;
  }

  // Adds each new picture to its folder's list, if the archive has one; no list is created.
  for (size_t f = 0; f < kFolders.size(); ++f) {
    if (added_[f].empty()) continue;
    BkwWadMember* list = nullptr;
    for (BkwWadMember& member : members_) {
      if (bkw::Lower(bkw::Dir(member.name)) == kFolders[f] && bkw::Lower(bkw::Base(member.name)) == "qickload.txt") {
        list = &member;
      }
    }
    if (!list) continue;
    // Ends an unfinished last line first, or the first new name would be glued to it.
    if (!list->bytes.empty() && list->bytes.back() != '\n') list->bytes.push_back('\n');
    for (const std::string& name : added_[f]) {
      list->bytes.insert(list->bytes.end(), name.begin(), name.end());
      list->bytes.push_back('\n');
    }
  }

  members_[baseIndex_].bytes = std::move(bytes);
  out = std::move(members_);
  return true;
}

}  // namespace

// Returns true also when there was nothing to change. On failure terrain is untouched, but report
// may already hold results from the obstacles handled before it.
bool MergeBkwObstacles(std::vector<BkwWadMember>& terrain, const std::vector<BkwObstacle>& obstacles,
                       const BkwSharedLookup& lookup, BkwObstacleReport& report, std::string& error,
                       const std::atomic<bool>* cancel) {
  report = BkwObstacleReport();
  try {
    Merge merge(obstacles, lookup, report, cancel);
    std::vector<BkwWadMember> rewritten;
    if (merge.Run(terrain, rewritten)) terrain = std::move(rewritten);
    return true;
  } catch (const MergeFailure& failure) {
    error = failure.message;
    return false;
  }
}

}  // namespace kvl::assets

// Loading ride types: the model and its animation files by slot letter and number, the flag
// corrections a fresh model needs, the ride type table, the scratch geometry buffer, and freeing.
#include "game/rides/ride_types.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "engine/models/mesh_load.h"
#include "engine/models/mesh_paths.h"
#include "engine/scene/mesh.h"
#include "engine/terrain/hfield.h"
#include "game/coasters/skirt_deform.h"
#include "game/file_names.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_placement.h"
#include "game/rides/ride_signs.h"
#include "game/save/quickload.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "game/world/height_field.h"
#include "game/world/ride_hoardings.h"
#include "host/arena.h"
#include "platform/gamework.h"


// Turns a ride model on disc into an entry of the ride type table, and takes it down again.
// LoadRideType sets up the folder, has LoadRideAnimSet build the mesh with its animations, runs
// the steps that need a finished set (skirt, blending, hoardings, heads, height map, signs) and
// enters the set in the table last. The folder has to be set up first, because model and animation
// paths are built from the mesh path. Loading also raises shared size marks, which
// CreateScratchGeomBuffer reads later. DestroyRideType undoes the type's steps and frees the set
// itself at the end.
const char kRideSlotLetters[kRideSlots] = {'C', 'D', 'I', 'L', 'S', 'M', 'E', 'U', 'W', 'B', 'R', 'O'};
const char* const kRideSlotNames[kRideSlots] = {"Create", "Destroy", "Idle",  "Load",   "Start",  "Main",
                                                "End",    "Unload",  "Worn",  "Break",  "Repair", "Other"};

// Entry 0 stays empty: the first type loaded goes to index 1, so that 0 can mean failure.
tag_sRideAnimSet* gRideTypes[kMaxRideTypes];
// Also the highest index given out. DestroyRideType does not lower it, so an index below it may
// lead to a null entry.
uint32_t gRideTypeCount = 0;
float* gScratchGeomBuffer = nullptr;
// High marks over the meshes loaded so far: loading raises them and nothing here lowers them, not
// even freeing the types.
uint32_t gScratchGeomVertices = 0, gMaxMeshFaces4 = 0, gMaxMeshF3E = 0, gMaxMeshNodes = 0, gPolySearchCount = 0;
char gThemeTextureFolder[9] = "textures";
char gSharedTextureFolder[9] = "sharetex";

namespace {

// Zero while there is no buffer, which makes GetNodeWorldVertPosnsIntoGeomBuffer write nothing for
// a node with vertices.
uint32_t gScratchCapacity = 0;  // vertices the buffer holds

enum Probe { kProbeLoadRideType = 28, kProbeFailed = 30 };

void Count(int which, uint32_t n) { kvl_probe::gCounters[which] += n; }

// "No extension": no '.', a '.' in first place, or a '.' followed by ':'.
bool HasExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && dot != name && dot[1] != ':';
}

// With quickload on, the question goes to DoesFileExist, where the folder's own file list can
// answer it.
bool FileExists(const char* path) {
  return gQuickloadEnabled ? DoesFileExist(path, 2) != 0 : CheckFileExists(path) != 0;
}

// A node without a name gives an empty string, so the result can go straight into a string
// comparison.
const char* NodeName(const tag_sMiniNode* node) { return node->p_Name ? V3E2At<char>(node->p_Name) : ""; }

// The root is cast without a test that it is a full node. That is enough for its flags and matrix,
// which small nodes have too; code that reads its geometry has to go through FullRootNode.
tag_sNode* RootNode(const tag_sV3E2Header* model) {
  return model->p_Root && ModelHasGeometry(model) ? V3E2At<tag_sNode>(model->p_Root) : nullptr;
}

// The headers in anims and in the slot entries point into the files held by animModels, so they
// end with those files and must not be used afterwards.
void FreeAnimations(tag_sRideAnimSet* set) {
  for (uint32_t i = 0; set->animModels && i < set->numAnims; ++i) FreeV3E2Header(set->animModels[i]);
  delete[] set->animModels;
  delete[] set->anims;
  delete[] set->animEntries;
  set->animModels = nullptr;
  set->anims = nullptr;
  set->animEntries = nullptr;
  set->numAnims = 0;
}

}  // namespace

// The root counts as full when it lies inside the model's array of full nodes. A root outside it
// has no position, face or texture fields to read, and gives null, as a null model does.
tag_sNode* FullRootNode(const tag_sV3E2Header* model) {
  tag_sNode* root = model ? RootNode(model) : nullptr;
  tag_sNode* nodes = root ? ModelNodes(model) : nullptr;
  return nodes && root >= nodes && root < nodes + model->us_NumFullNodes ? root : nullptr;
}

// Null for index 0, for one past the last type loaded and for a type already destroyed, so callers
// have to test the result.
tag_sRideAnimSet* GetRideType(uint32_t index) {
  return index >= 1 && index <= gRideTypeCount && index < kMaxRideTypes ? gRideTypes[index] : nullptr;
}

// Each name is eight letters, so nine bytes carry the end mark too and fill the array exactly.
// SetupDirectoryForMeshLoad reads the theme name when it builds the texture path, so a change
// counts for models set up after it.
void SetThemeTextureDirectories(int small) {
  std::memcpy(gThemeTextureFolder, small ? "stexture" : "textures", 9);
  std::memcpy(gSharedTextureFolder, small ? "ssharete" : "sharetex", 9);
}

// ---- Scratch geometry buffer ----

void CreateScratchGeomBuffer(int small) {
  // An earlier buffer goes first, so calling this again resizes it. Its old contents are lost.
  DestroyScratchGeomBuffer();
  // A vertex takes three floats, 12 bytes. The small buffer is fixed at 0x3000 bytes, room for
  // 1024 vertices, whatever the high mark says; the other follows the mark and holds at least one
  // vertex.
  const uint32_t bytes = small ? 0x3000 : 12 * (gScratchGeomVertices ? gScratchGeomVertices : 1);
  gScratchGeomBuffer = static_cast<float*>(kvl::ArenaAllocZeroed(bytes));
  // A failed allocation leaves the capacity at 0.
  gScratchCapacity = gScratchGeomBuffer ? bytes / 12 : 0;
}

void DestroyScratchGeomBuffer() {
  if (gScratchGeomBuffer) kvl::ArenaFree(gScratchGeomBuffer);
  gScratchGeomBuffer = nullptr;
  gScratchCapacity = 0;
}

// Raises the marks without touching the buffer, so meshes have to be measured before
// CreateScratchGeomBuffer for their size to count.
void UpdateScratchGeomBufferSize(const tag_sMesh* mesh) {
  if (!mesh || !mesh->model) return;
  const tag_sV3E2Header* model = mesh->model;
  uint32_t total = 0;
  const tag_sNode* nodes = ModelNodes(model);
  for (uint32_t n = 0; nodes && n < model->us_NumFullNodes; ++n) {
    const uint32_t counts[3] = {nodes[n].us_NumPositions, nodes[n].us_NumVertices, V3E2NodeNormalCount(&nodes[n])};
    for (uint32_t c : counts)
      if (c > gScratchGeomVertices) gScratchGeomVertices = c;
    // The sum lets one buffer take the positions of a whole model: two nodes with 300 and 500
    // positions ask for 800, though neither needs more than 500 alone.
    total += nodes[n].us_NumPositions;
  }
  if (total > gScratchGeomVertices) gScratchGeomVertices = total;
  if (model->us_NumNodes > gScratchGeomVertices) gScratchGeomVertices = model->us_NumNodes;
  if (4u * model->us_NumFaces > gMaxMeshFaces4) gMaxMeshFaces4 = 4u * model->us_NumFaces;
  if (model->us_NumFaceSets > gMaxMeshF3E) gMaxMeshF3E = model->us_NumFaceSets;
  if (model->us_NumNodes > gMaxMeshNodes) gMaxMeshNodes = model->us_NumNodes;
}

// Starts from a copy of the node's own matrix and combines it with each parent's up to the root,
// so the node stays unchanged and the result includes where the root stands.
void GetNodeWorldVertPosnsIntoGeomBuffer(const tag_sNode* node) {
  sMatrix world = node->s_Matrix;
  for (const tag_sMiniNode* p = node->p_Parent ? V3E2At<tag_sMiniNode>(node->p_Parent) : nullptr; p;
       p = p->p_Parent ? V3E2At<tag_sMiniNode>(p->p_Parent) : nullptr)
    CombineMatricesNoWDest1st(&world, &p->s_Matrix);
  GetNodeWorldVertPosnsIntoGeomBuffer(node, &world);
}

void GetNodeWorldVertPosnsIntoGeomBuffer(const tag_sNode* node, const sMatrix* matrix) {
  const float* positions = V3E2At<float>(node->p_Positions);
  const uint32_t count = node->us_NumPositions;
  // Positions lie in blocks of four, and a block begun needs its full room: 5 vertices take the
  // space of 8. When they do not fit, the buffer keeps what it held before.
  if (!positions || !gScratchGeomBuffer || (count + 3) / 4 * 4 > gScratchCapacity) return;
  for (uint32_t v = 0; v < count; ++v) {
    // Vertex 5 is the second of block 1: its x is at 12 + 1 = 13, its y at 17 and its z at 21. The
    // result is written in the same layout, so readers of the buffer have to use this indexing
    // too.
    const uint32_t at = (v / 4) * 12 + v % 4;
    s3DPoint p{positions[at], positions[at + 4], positions[at + 8]};
    VectorThroughLMatrixNoW(matrix, &p);
    gScratchGeomBuffer[at] = p.x;
    gScratchGeomBuffer[at + 4] = p.y;
    gScratchGeomBuffer[at + 8] = p.z;
  }
}

// ---- Flag corrections ----

void CorrectNodeFlags1(tag_sRideAnimSet* set) {
  // Carries over to the model what its animations will change, so it has to run once the animation
  // files are in the set.
  tag_sV3E2Header* model = set->mesh->model;
  tag_sNode* nodes = ModelNodes(model);
  for (uint32_t a = 0; a < set->numAnims; ++a) {
    const tag_sAnimHeader* h = set->anims[a];
    const auto* anims = V3E2At<tag_sNodeAnim>(h->p_NodeAnims);
    for (uint32_t i = 0; anims && i < h->us_NumNodeAnims; ++i) {
      const uint32_t f = anims[i].ul_Flags;
      if (f & NA_MORPH) model->ul_Flags |= 0x2000;
      // Face sets exist on full nodes, so an animation of a later node number has no textures to
      // mark.
      if (!(f & NA_UV) || !nodes || anims[i].us_Carried2 >= model->us_NumFullNodes) continue;
      tag_sNode& node = nodes[anims[i].us_Carried2];
      node.ul_Flags |= 0x80;
      auto* sets = V3E2At<sFaceSet>(node.p_FaceSets);
      // The mark goes on the texture, not on the face set, so other nodes that use the same
      // texture are affected as well.
      for (uint32_t s = 0; sets && s < node.us_NumFaceSets; ++s)
        if (auto* texture = V3E2At<sTexture>(sets[s].p_Texture)) texture->us_TextureFlags |= 0x8030;
    }
  }
}

void CorrectNodeFlags2(tag_sRideAnimSet* set) {
  tag_sV3E2Header* model = set->mesh->model;
  for (uint32_t n = 0; n < model->us_NumNodes; ++n) {
    tag_sMiniNode* node = ModelNode(model, n);
    if (!node) continue;
    // From here to the end of the loop 0x200 is the hidden bit: such a node gets further flags and
    // its face sets are left alone.
    if (node->ul_Flags & 0x200) node->ul_Flags |= 0x80000010;
    if (node->ul_Flags & 0x20040) model->ul_Flags |= 0x80;
    // The first us_NumFullNodes nodes are the full ones; the cast below holds for no others.
    if (n < model->us_NumFullNodes && !(node->ul_Flags & 0x200)) {
      auto* full = static_cast<tag_sNode*>(node);
      auto* sets = V3E2At<sFaceSet>(full->p_FaceSets);
      for (uint32_t s = 0; sets && s < full->us_NumFaceSets; ++s)
        if (const auto* texture = V3E2At<sTexture>(sets[s].p_Texture); texture && (texture->us_TextureFlags & 0x80))
          sets[s].uc_Flags |= 0x2;
    }
    if (node->p_Child) {
      // One child that is visible, or that has children of its own, is enough to clear this. A
      // node whose two children are both hidden and childless gets 0x20.
      bool allHidden = true;
      for (const tag_sMiniNode* c = V3E2At<tag_sMiniNode>(node->p_Child); c && allHidden;
           c = c->p_Sibling ? V3E2At<tag_sMiniNode>(c->p_Sibling) : nullptr)
        allHidden = (c->ul_Flags & 0x200) && !c->p_Child;
      if (allHidden) node->ul_Flags |= 0x20;
    }
  }
  // Textures and texture information run in parallel: entry t of both describes the same texture.
  auto* textures = ModelTextures(model);
  const auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  for (uint32_t t = 0; textures && t < model->us_NumTextures; ++t) {
    if (textures[t].us_TextureFlags & 0xC0) model->ul_Flags |= 0x1000;
    if (infos && (infos[t].ul_Flags & 0x1)) textures[t].us_TextureFlags |= 0x40;
  }
}

void CorrectFaceFlags1(tag_sMesh* mesh, int headFlag) {
  tag_sV3E2Header* model = mesh->model;
  const tag_sNode* root = FullRootNode(model);
  // Adds up the positions of the root and of the nodes whose record says walkable. A root with 120
  // and two walkable nodes with 40 each give 200, and the shared mark rises to that if it was
  // lower.
  uint32_t count = root ? root->us_NumPositions : 0;
  auto* embedded = ModelHasGeometry(model) ? V3E2At<sEmbeddedData>(model->p_Embedded) : nullptr;
  const tag_sNode* nodes = ModelNodes(model);
  // Record i belongs to node number (first data node + i), as everywhere else the records are read;
  // what the record says of its node (walkable, its kind) is in the record's own flags.
  const uint32_t first = model->us_Carried2;
  for (uint32_t i = 0; embedded && i < model->us_NumEmbedded; ++i) {
    const uint32_t flags = embedded[i].ul_Flags, n = first + i;
    if ((flags & 0x2) && nodes && n < model->us_NumFullNodes) count += nodes[n].us_NumPositions;
    // With headFlag each record gets 0x8; without it, those that carry one of the bits in
    // 0x580F00. The test uses the flags as read above.
    if (headFlag || (flags & 0x580F00)) embedded[i].ul_Flags |= 0x8;
  }
  if (count > gPolySearchCount) gPolySearchCount = count;
}

// Works out face normals just to judge their slope; the stored normals stay as they are. A face
// that slopes and points upward gets the low bit of us_Normal, the bit AddWalkable looks for when
// it gathers walkable faces. Returns how many faces passed, including those that had the bit
// already.
uint32_t CalculateRootNodeFaceNormals(tag_sNode* root) {
  uint32_t count = 0;
  const auto* positions = root ? V3E2At<float>(root->p_Positions) : nullptr;
  const auto* sets = root ? V3E2At<sFaceSet>(root->p_FaceSets) : nullptr;
  auto* faces = root ? V3E2At<sFace>(root->p_Faces) : nullptr;
  const auto* index = root ? V3E2At<uint16_t>(root->p_VertexPositions) : nullptr;
  if (!positions || !sets || !faces || !index) return 0;
  for (uint32_t s = 0; s < root->us_NumFaceSets; ++s)
    for (uint32_t k = 0; k < sets[s].us_NumFaces; ++k) {
      const uint32_t f = uint32_t{sets[s].us_FirstFace} + k;
      // Face numbers rise within a set, so the rest of the set would be out of range too.
      if (f >= root->us_NumFaces) break;
      double v[3][3];
      bool inside = true;
      for (int i = 0; i < 3 && inside; ++i) {
        const uint16_t ref = faces[f].us_Vertex[i];
        // A vertex number out of range is turned into a position number out of range, so the one
        // test below catches both.
        const uint16_t p = ref < root->us_NumVertices ? index[ref] : root->us_NumPositions;
        inside = p < root->us_NumPositions;
        if (!inside) break;
        const uint32_t at = (p / 4u) * 12u + p % 4u;
        v[i][0] = positions[at], v[i][1] = positions[at + 4], v[i][2] = positions[at + 8];
      }
      if (!inside) continue;
      // Two edges from the first corner, whose cross product is the normal. Corners (0,0,0),
      // (0,0,1), (1,1,0) give (-1,1,0), so the height part is 1 / 1.414 = 0.707 and the face is
      // marked.
      const double a[3] = {v[0][0] - v[1][0], v[0][1] - v[1][1], v[0][2] - v[1][2]};
      const double b[3] = {v[0][0] - v[2][0], v[0][1] - v[2][1], v[0][2] - v[2][2]};
      const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // A face without area has no direction and would divide by zero. Written this way round, the
      // test also drops a length that is not a number.
      if (!(length > 0)) continue;
      // Turning about the vertical leaves the height of the normal as it is. Faces that point straight
      // up are left to the file's own flag; faces turned down are left out too, as the search takes a
      // face from either side in plan and a face turned down would answer for the deck above it.
      const double y = n[1] / length;
      if (!(y > 0 && y < 0.999)) continue;
      // The bits above the lowest hold the index of the face's normal, so the bit is added and the
      // rest kept.
      faces[f].us_Normal = static_cast<uint16_t>(faces[f].us_Normal | 1u);
      ++count;
    }
  return count;
}

// Gives a loaded set the flags that load flag 0x20 sets for the model and its root. Without
// geometry or a root, the model flag alone is set.
void SetRideMobile(tag_sRideAnimSet* set) {
  if (!set || !set->mesh) return;
  tag_sV3E2Header* model = set->mesh->model;
  model->ul_Flags |= 0x20;
  if (tag_sNode* root = RootNode(model)) {
    root->ul_Flags |= 0x80800;
    set->flags |= RSET_ACTIVE_OVERRIDDEN;
  }
}

// ---- Loading ----

int SetupDirectoryForMeshLoad(const char* fileName, const char* folder, const char* sharedTexturePath) {
  // The indexes describe one folder: those of the folder set up before must not answer for this one.
  FreeQuickloadIndexes();
  char path[1100];
  const size_t folderLength = folder ? std::strlen(folder) : 0;
  // The colon is added just where the folder does not end in one: "rides" and "rides:" both lead
  // to "rides:tower.md2".
  if (folder)
    std::snprintf(path, sizeof path, "%s%s%s", folder, folderLength && folder[folderLength - 1] == ':' ? "" : ":",
                  fileName);
  else
    std::snprintf(path, sizeof path, "%s", fileName);
  // Stays negative unless the search names the root in which it found the file.
  int32_t entry = -1;
  const char* found = FindFilePath(path, 0, &entry);
  if (entry < 0) return 0;  // found without a root when the game has no path table
  // The folder's own list of its files, when it carries one, answers the loader's probes for
  // animation files and textures without a look at the disc.
  if (folder) LoadQuickloadIndexes(folder, entry);
  SetFileAccessIndex(entry);
  char textures[1100];
  const char* f = folder ? folder : "";
  const size_t length = std::strlen(f);
  // The theme textures lie in a folder below the model's own, such as "rides:textures".
  std::snprintf(textures, sizeof textures, "%s%s%s", f, length && f[length - 1] == ':' ? "" : ":", gThemeTextureFolder);
  return SetNewMeshPaths(found ? found : "", folder ? folder : "", textures, sharedTexturePath) ? 1 : 0;
}

// Returns 1 and hands the new set to the caller, who frees it with DestroyRideAnimSet; on failure
// returns 0 with out set to null. modelPath, when given, has to hold kRideModelPathSize bytes.
// Missing animation files are no failure: the set then has no animations.
int LoadRideAnimSet(const char* fileName, uint32_t setFlags, tag_sRideAnimSet** out, char* modelPath,
                    uint32_t channels) {
  if (out) *out = nullptr;
  if (!fileName) return 0;
  // With 0x200 the name is used as the path as it stands, without the mesh path in front.
  const char* meshPath = (setFlags & 0x200) ? nullptr : GetMeshPath();
  if (!meshPath) meshPath = "";
  char path[kRideModelPathSize];
  std::snprintf(path, sizeof path, "%s%s%s", meshPath, fileName, HasExtension(fileName) ? "" : ".md2");
  // The name without its extension, from which the animation file names are made.
  char base[kRideModelPathSize];
  std::snprintf(base, sizeof base, "%s", fileName);
  if (HasExtension(base)) *std::strrchr(base, '.') = 0;

  tag_sMesh* mesh = LoadMesh(path, nullptr, 1, gKVGlobals.mAnimationDetail & 0x8, 0);
  if (!mesh) return 0;
  UpdateScratchGeomBufferSize(mesh);
  tag_sV3E2Header* model = mesh->model;
  uint32_t flags = 0;
  // Relative animation has to be asked for with 0x20000. A model that carries the flag unasked
  // loses it and is reported, but still loads.
  if (!(setFlags & 0x20000) && (model->ul_Flags & MODEL_RELATIVE)) {
    model->ul_Flags = (model->ul_Flags & ~MODEL_RELATIVE) | 0x1000000;
    ERRORBox("Ride %s has relative animation incorrectly set\nStripping flag, animation will not work!\n", path);
  }
  if (modelPath) std::snprintf(modelPath, kRideModelPathSize, "%s", path);
  if (setFlags & 0x8)
    for (uint32_t n = 0; n < model->us_NumNodes; ++n)
      if (tag_sMiniNode* node = ModelNode(model, n); node && strcasecmp(NodeName(node), "Sky") == 0)
        node->ul_Flags |= 0x4000000;
  // Set flags are gathered in a local, because the set is allocated after the animation files are
  // counted.
  if (setFlags & 0x100) flags |= RSET_SHOW_WHILE_ANIMATING;
  if (setFlags & 0x10) model->ul_Flags |= 0x800;
  if (setFlags & 0x80) model->ul_Flags |= 0x100;
  if (setFlags & 0x800) model->ul_Flags |= 0x20000;
  if (setFlags & 0x1000) flags |= RSET_NO_RESTORE;
  if (setFlags & 0x2000) flags |= RSET_FLASH;
  if (setFlags & 0x4000) model->ul_Flags |= 0x200000;
  if (setFlags & 0x8000) flags |= 0x10000000;
  if (setFlags & 0x800000) flags |= RSET_NO_EMBEDDED;

  // The animation files, slot by slot: numbered while they exist, else the single unnumbered one.
  struct Found {
    uint32_t slot;
    char path[kRideModelPathSize];
  };
  // Files are listed before any is loaded, since their number sizes the arrays of the set.
  std::vector<Found> files;
  uint32_t slotFlags[kRideSlots] = {};
  for (uint32_t s = 0; s < kRideSlots; ++s) {
    Found f{s, {}};
    // A name too long for the path stops the probe: cut short, every number would name one file.
    for (uint32_t n = 1;; ++n) {
      // For the model "tower" and the slot Main this tries "towerM1.md2", "towerM2.md2" and so on.
      // The first number missing ends the search, so a file after a gap is not found.
      const int written =
          std::snprintf(f.path, sizeof f.path, "%s%s%c%u.md2", meshPath, base, kRideSlotLetters[s], n);
      if (written < 0 || size_t(written) >= sizeof f.path || !FileExists(f.path)) break;
      files.push_back(f);
      slotFlags[s] |= 0x2;
    }
    // The plain name, such as "towerM.md2", is tried when no numbered file was found. In the slot
    // flags 0x2 stands for numbered files and 0x1 for the single one.
    if (!(slotFlags[s] & 0x2)) {
      const int written = std::snprintf(f.path, sizeof f.path, "%s%s%c.md2", meshPath, base, kRideSlotLetters[s]);
      if (written >= 0 && size_t(written) < sizeof f.path && FileExists(f.path)) {
        files.push_back(f);
        slotFlags[s] |= 0x1;
      }
    }
  }

  if (channels == 0) channels = 1;
  // The channels lie right behind the set in one block, so freeing the set frees them too. The
  // block starts zeroed, and fields not named below rely on that.
  auto* set = static_cast<tag_sRideAnimSet*>(
      kvl::ArenaAllocZeroed(sizeof(tag_sRideAnimSet) + channels * sizeof(sAnimTimeControl)));
  if (!set) {
    // No set owns the mesh yet, so it has to be freed here.
    DestroyMesh(mesh);
    return 0;
  }
  set->flags = flags;
  set->mesh = mesh;
  set->numChannels = static_cast<uint16_t>(channels);
  set->channels = reinterpret_cast<sAnimTimeControl*>(set + 1);
  // A zeroed channel would read as slot 0, which is Create, so idle channels are marked by hand.
  for (uint32_t c = 0; c < channels; ++c) set->channels[c].slot = set->channels[c].deferredSlot = ANIM_NONE;
  set->self = set;
  if (!files.empty()) {
    set->anims = new tag_sAnimHeader*[files.size()]();
    set->animModels = new tag_sV3E2Header*[files.size()]();
    set->animEntries = new sRideAnimEntry[files.size()]();
  }
  uint32_t entriesUsed = 0;
  for (uint32_t s = 0; s < kRideSlots; ++s) {
    sRideAnimSlot& slot = set->slots[s];
    slot.flags = slotFlags[s];
    // Each slot gets its own stretch of one shared array, starting where the slot before it ended.
    // With two Create files and one Idle file, Create starts at entry 0 and Idle at entry 2.
    slot.entries = set->animEntries ? set->animEntries + entriesUsed : nullptr;
    bool ended = false;
    for (const Found& f : files) {
      if (f.slot != s || ended) continue;
      tag_sV3E2Header* file = LoadV3E2Header(f.path, 0);
      auto* header = file && file->p_Anim ? V3E2At<tag_sAnimHeader>(file->p_Anim) : nullptr;
      if (!header) {
        FreeV3E2Header(file);
        ended = true;  // ends this slot's numbered sequence
        continue;
      }
      set->anims[set->numAnims] = header;
      set->animModels[set->numAnims] = file;
      // An entry ties the place within its slot to the animation's number in the whole set, which
      // is what GetAnimStats searches for.
      slot.entries[slot.count++] = {set->numAnims, header};
      ++set->numAnims;
      ++entriesUsed;
    }
    // Files were perhaps found but none could be used, so the slot must look as if it had none.
    if (slot.count == 0) {
      slot.flags = 0;
      slot.entries = nullptr;
    }
  }
  for (uint32_t a = 0; a < set->numAnims; ++a) RAInitType(mesh, set->anims[a]);
  if (setFlags & 0x20) {
    model->ul_Flags |= 0x20;
    if (tag_sNode* root = RootNode(model)) root->ul_Flags |= 0x80800;
    set->flags |= RSET_ACTIVE_OVERRIDDEN;
    OverrideActiveChannels(set);
  }
  if (setFlags & 0x40) {
    model->ul_Flags |= 0x80;
    for (uint32_t n = 0; n < model->us_NumNodes; ++n)
      if (tag_sMiniNode* node = ModelNode(model, n)) node->ul_Flags |= 0x20000;
  }
  if (setFlags & 0x400) StripRideWrapping(set, nullptr, 0.02f, nullptr, nullptr);
  CorrectNodeFlags1(set);
  if (!(setFlags & 0x8)) CreateEngineMesh(mesh);
  // A set with 0x2 or 0x8 is started and becomes its own master.
  if (setFlags & (0x2 | 0x8)) {
    InitRideAnimSet(set, 1, (setFlags & 0x40000) ? 1 : 0, 0);
    if ((setFlags & 0x2) && (setFlags & 0x4)) set->flags |= RSET_NO_AUTOSTART;
    if (!(setFlags & 0x8)) {
      CreateEngineMesh(mesh);
    } else if (const auto* field = ModelHasGeometry(model) ? V3E2At<sHField>(model->p_HField) : nullptr) {
      model->ul_Flags |= 0x400;
      model->c_FirstColumn = model->c_FirstRow = 0;
      // The last column and row are counted from 0: a field 16 across runs from column 0 to 15. An
      // empty field gives 0 rather than -1.
      model->c_LastColumn = static_cast<int8_t>(field->across ? field->across - 1 : 0);
      model->c_LastRow = static_cast<int8_t>(field->down ? field->down - 1 : 0);
    }
    // Instances turn to their master for what they lack; RidePlacementOfInstance takes the height
    // map from there.
    set->master = set;
  }
  // Every set's data nodes, animated or not: a ride's script finds where its nodes stand (a tour's
  // landing point, an effect's or a sound's node) through them.
  KVInitialiseEmbeddedData(mesh);
  if (out) *out = set;
  return 1;
}

// Returns the index of the new type, or 0 when the table is full, no name is given, the folder
// cannot be set up or the model does not load. A missing preview, height map or sign font does not
// stop the type from loading.
uint32_t LoadRideType(const char* folder, const char* fileName, const RideShape* footprint, const RideShape* fences,
                      uint32_t loadFlags, int32_t typeId, uint32_t channels, const char16_t* signA,
                      const char16_t* signB, int32_t width, int32_t height) {
  Count(kProbeLoadRideType, 1);
  if (gRideTypeCount + 1 >= kMaxRideTypes || !fileName) {
    Count(kProbeFailed, 1000);
    return 0;
  }
  if (footprint) {
    // A size of 0 means the caller leaves it to the footprint.
    if (width == 0) width = footprint->width;
    if (height == 0) height = footprint->height;
  }
  // The extension is added already here, because the folder setup searches for the file by its
  // full name.
  char name[kRideModelPathSize];
  std::snprintf(name, sizeof name, "%s%s", fileName, HasExtension(fileName) ? "" : ".md2");
  char shared[1100];
  if (!BuildSharedTexturePath(shared, sizeof shared)) shared[0] = 0;
  if (!SetupDirectoryForMeshLoad(name, folder, shared)) {
    Count(kProbeFailed, 1000);
    return 0;
  }
  // Pairs of load flag and set flag, whose bits are numbered differently: load flags 0x110 become
  // 0x1 from 0x100 and 0x2 from 0x10, so 0x3. Bits not in the table are not passed on.
  static const uint32_t kTranslate[][2] = {
      {0x100, 0x1},      {0x200, 0x100},    {0x4, 0x80},       {0x4000, 0x400},   {0x10, 0x2},
      {0x20, 0x10},      {0x40, 0x20},      {0x2, 0x40},       {0x10000, 0x800},  {0x40000, 0x1000},
      {0x100000, 0x2000}, {0x200000, 0x4000}, {0x400000, 0x8000}, {0x1000000, 0x20000},
  };
  uint32_t setFlags = 0;
  for (const auto& t : kTranslate)
    if (loadFlags & t[0]) setFlags |= t[1];
  tag_sRideAnimSet* set = nullptr;
  char modelPath[kRideModelPathSize];
  if (!LoadRideAnimSet(name, setFlags, &set, modelPath, channels ? channels : 1)) {
    Count(kProbeFailed, 1000);
    return 0;
  }
  set->flags |= RSET_TYPE;
  if (loadFlags & RLOAD_PREVIEW) {
    char preview[kRideModelPathSize];
    // The preview model has the same name with a "p" in front, as in "ptower.md2". If it does not
    // load, previewSet stays null and the later steps pass over it.
    const int written = std::snprintf(preview, sizeof preview, "p%s", name);
    if (written >= 0 && size_t(written) < sizeof preview) LoadRideAnimSet(preview, 0, &set->previewSet, nullptr, 1);
  }
  set->typeId = typeId;
  set->footprintWidth = width;
  set->footprintHeight = height;
  if (loadFlags & RLOAD_SKIRT) CalculateSkirtVertices(set, gHeightfieldHeader, footprint, width, height);
  if (loadFlags & RLOAD_BLEND) {
    SetBaseBlendFlags(set->mesh, V3E2At<tag_sMiniNode>(set->mesh->model->p_Root), 1);
    if (set->previewSet && set->previewSet->mesh)
      SetBaseBlendFlags(set->previewSet->mesh, V3E2At<tag_sMiniNode>(set->previewSet->mesh->model->p_Root), 1);
  }
  CorrectFaceFlags1(set->mesh, (loadFlags & RLOAD_HEAD_FACES) ? 1 : 0);
  if ((loadFlags & RLOAD_FENCES) && fences) GenerateHoardingMeshes(get_theme_path(), set, fences);
  if (loadFlags & RLOAD_HEADS) SetupRideHeads(set->mesh);
  if (loadFlags & RLOAD_HEIGHTMAP) {
    char hmp[kRideModelPathSize];
    // The height map is kept beside the model under the same name, "tower.md2" giving "tower.hmp".
    std::snprintf(hmp, sizeof hmp, "%s", modelPath);
    if (char* dot = std::strrchr(hmp, '.'); dot && dot != hmp && dot[1] != ':') *dot = 0;
    std::strncat(hmp, ".hmp", sizeof hmp - std::strlen(hmp) - 1);
    GetRideHeightMap(set, width, height, hmp, footprint, loadFlags & 0x800);
    // The preview borrows the map; the type's own set is the one that frees it.
    if (set->previewSet) set->previewSet->heightMap = set->heightMap;
  }
  if (char font[kFontPathSize]; GetFontPath(font)) {
    // Given sign texts win, even if there is just one. Otherwise the type's name goes in as the
    // first line with no second.
    if (signA || signB)
      GenerateRideSign(set, folder, fileName, font, signA, signB);
    else
      GenerateRideSign(set, folder, fileName, font, gRideDatabase.GetTypeName(static_cast<uint16_t>(typeId)), nullptr);
  } else {
    ERRORBox("Ridename texture generator: Could not find local path\n");
  }
  CorrectNodeFlags2(set);
  // Counted up before use, so the first type gets index 1. Nothing after this can fail, so the
  // table holds no half-made type.
  gRideTypes[++gRideTypeCount] = set;
  return gRideTypeCount;
}

// ---- Freeing ----

void GetBlendedBaseTextures(tag_sRideAnimSet* set) {
  // Writes the ground textures the ride brings with it into the terrain cells below it, turned
  // with the ride, and then has the engine make the base. If either height field, its cells, the
  // root or a cell size is missing, the terrain is left unchanged.
  tag_sMesh* mesh = set ? set->mesh : nullptr;
  tag_sV3E2Header* model = mesh ? mesh->model : nullptr;
  const sHField* own = model ? HFieldOf(model) : nullptr;
  sHField* terrain = gHeightfieldHeader ? HFieldOf(gHeightfieldHeader) : nullptr;
  const tag_sMiniNode* root = model ? V3E2At<tag_sMiniNode>(model->p_Root) : nullptr;
  if (!own || !terrain || !root || terrain->cellX == 0 || terrain->cellZ == 0) return;
  const auto* cells = V3E2At<sHFieldQuad>(own->cells);
  auto* ground = V3E2At<sHFieldQuad>(terrain->cells);
  if (!cells || !ground) return;
  const int32_t rotation = mesh->rotation;
  int32_t x0 = static_cast<int32_t>(root->s_Matrix.m[12] / terrain->cellX);
  int32_t z0 = static_cast<int32_t>(root->s_Matrix.m[14] / terrain->cellZ);
  // Turned this way the ride reaches towards lower x from its root, so its first cell is the one
  // before. With cells 10 wide and the root at 100, that cell spans 90 to 100 and is number 9, not
  // 10. The next line does the same for z.
  if (rotation == 180 || rotation == 270) --x0;
  if (rotation == 90 || rotation == 180) --z0;
  // The quarter turns of the ride advance a cell's orientation code through 0, 8, 16, 32.
  static const uint16_t kTurns[4] = {0, 0x8, 0x10, 0x20};
  // Quarter turns from 0 to 3: 90 gives 1 and 270 gives 3. Adding 4 keeps the result from going
  // negative, as it indexes kTurns.
  const int steps = ((rotation / 90) % 4 + 4) % 4;
  for (uint32_t z = 0; z < own->down; ++z)
    for (uint32_t x = 0; x < own->across; ++x) {
      const sHFieldQuad& from = cells[z * own->across + x];
      // Cells without 0x80 leave the terrain below them as it is.
      if (!(from.flags & 0x80)) continue;
      const int32_t dx = static_cast<int32_t>(x), dz = static_cast<int32_t>(z);
      int32_t tx = x0 + dx, tz = z0 + dz;
      // Turns the cell's place about the root. With x0 = 10, z0 = 20 and a rotation of 90, the
      // ride's cell x = 2, z = 3 lands on terrain cell x = 13, z = 18.
      switch (rotation) {
        case 90: tx = x0 + dz, tz = z0 - dx; break;
        case 180: tx = x0 - dx, tz = z0 - dz; break;
        case 270: tx = x0 - dz, tz = z0 + dx; break;
        default: break;
      }
      // A ride may reach past the terrain's edge; those cells are dropped before they can index
      // the array.
      if (tx < 0 || tz < 0 || tx >= static_cast<int32_t>(terrain->across) || tz >= static_cast<int32_t>(terrain->down))
        continue;
      // A code that is not in kTurns counts as unturned.
      int turn = 0;
      for (int k = 0; k < 4; ++k)
        if ((from.flags & 0x38) == kTurns[k]) turn = k;
      sHFieldQuad& to = ground[static_cast<uint32_t>(tz) * terrain->across + static_cast<uint32_t>(tx)];
      // Keeps bits 0x6 of the terrain cell and 0x40 of the ride's cell, and replaces the
      // orientation. A cell with code 0x10, turn 2, on a ride rotated by 270 gets turn (2 + 3) % 4
      // = 1, code 0x8.
      to.flags = static_cast<uint16_t>((to.flags & 0x6) | 0x281 | (from.flags & 0x40) | kTurns[(turn + steps) % 4]);
      to.texture = from.texture;
    }
  // Without an engine mesh the terrain cells above are still changed, but no base is made and
  // nothing is reported.
  if (mesh->engineMesh && !mesh->engineMesh->GenerateRideBase(set->cellMin.x, set->cellMin.z, set->cellMax.x,
                                                              set->cellMax.z, 0))
    ERRORBox("Could not blend base for ride %.20s, engine function returned 0\n", model->ac_Name);
  else if (mesh->engineMesh)
    // The runs read this line to see how many of the footprint's cells got a ground texture of their own.
    KellsUtilities::UDebug("ride %.20s: blended base made over %d cells\n", model->ac_Name,
                           mesh->engineMesh->md_RideBaseCount);
}

// Frees one set with its mesh and animations; null is accepted. It does not follow previewSet, so
// the owner has to free that first. With keepHeightMap the map is let go without being freed, for
// a set that borrowed it.
void DestroyRideAnimSet(tag_sRideAnimSet* set, int keepHeightMap) {
  if (!set) return;
  FreeAnimations(set);
  if (keepHeightMap)
    set->heightMap = nullptr;
  else
    DestroyRideHeightMap(set);
  DestroyMesh(set->mesh);
  kvl::ArenaFree(set);
}

// The preview goes first and without the height map, which it shares with the type. Skirt,
// hoardings and sign are undone through the set, so they have to come before the set is freed. The
// entry becomes null, but the index is not given out again while other types stay loaded.
void DestroyRideType(uint32_t index) {
  tag_sRideAnimSet* set = index < kMaxRideTypes ? gRideTypes[index] : nullptr;
  if (!set) return;
  DestroyRideAnimSet(set->previewSet, 1);
  set->previewSet = nullptr;
  DestroySkirtVertices(set);
  DestroyHoardingMeshes(set);
  DestroyRideSign(set);
  DestroyRideAnimSet(set, 0);
  gRideTypes[index] = nullptr;
}

void DestroyAllRideTypes() {
  // Goes from the newest type to the oldest and passes over entries already null. With the count
  // back at 0, the next type loaded gets index 1 again.
  for (uint32_t i = gRideTypeCount; i >= 1 && i < kMaxRideTypes; --i) DestroyRideType(i);
  gRideTypeCount = 0;
}

// Finds the slot that holds an animation, given its number in the whole set. With two Create files
// and one Idle file, animation 2 is slot 2, Idle, at place 0 of 1. The outputs may be null and are
// left alone when 0 is returned.
int GetAnimStats(const tag_sRideAnimSet* set, uint32_t anim, uint32_t* slot, uint32_t* index, uint32_t* count) {
  for (uint32_t s = 0; set && s < kRideSlots; ++s)
    for (uint32_t e = 0; e < set->slots[s].count; ++e)
      if (set->slots[s].entries[e].index == anim) {
        if (slot) *slot = s;
        if (index) *index = e;
        if (count) *count = set->slots[s].count;
        return 1;
      }
  return 0;
}

const char* GetAnimStatsName(const tag_sRideAnimSet* set, uint32_t anim, uint32_t* slot, uint32_t* index,
                             uint32_t* count) {
  // A local takes the slot, as the name is needed even when the caller passes null for it.
  uint32_t s = 0;
  if (!GetAnimStats(set, anim, &s, index, count)) return "Failure";
  if (slot) *slot = s;
  return kRideSlotNames[s];
}

void __sinit_KVRide_cpp() {
  // The module's fixed texts are constants here.
}

/*
 * Turns a loaded model into something the renderer can draw, and queues its visible nodes each
 * frame. Init loads the textures and allocates one block for the lit vertex colours. Prepare,
 * called while the scene's lists are walked, runs at most once per window pass and hands the node
 * tree to Preprocess, which culls, lights and queues each node and requests its textures. Meshes
 * marked to be drawn late are held by CMeshDelay and prepared a second time after the others.
 * Close releases what Init made and must run while the model data still exists.
 */
#include "engine/scene/mesh.h"

#include <cstring>

#include "base/game_switches.h"
#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_entry.h"
#include "engine/scene/render_list.h"
#include "engine/scene/splash.h"
#include "engine/terrain/gamut.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/map_who.h"
#include "host/arena.h"
#include "host/msl.h"

CMeshDelay gMeshDelay;

namespace {

// The first bit asks for deferred loading; the second is up only while Init goes through one
// model's textures.
constexpr uint32_t kTextureDeferred = 0x100, kTextureDeferOpen = 0x40000000, kTextureFrameIndex = 0x40,
                   kTextureBumpNormals = 0x20;

void Identity(CMatrix& m) {
  for (int i = 0; i < 16; ++i) m.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
}

void Multiply(const CMatrix& a, const CMatrix& b, CMatrix& out) {
  if (!gei_MathUnit) msl_assertion_failed("gei_MathUnit", "xn_matrix", 140);
  gei_MathUnit->MultMatrix(&a, &b, &out);
}

// Flips the y axis. SetLocalMatrix and CenterMatrix both multiply it in, so callers pass their
// matrices unflipped.
CMatrix YMirror() {
  CMatrix m;
  Identity(m);
  m.m[5] = -1;
  return m;
}

tag_sNode* FullNodes(const tag_sV3E2Header* model) { return V3E2At<tag_sNode>(model->p_Nodes); }
sTexture* Textures(const tag_sV3E2Header* model) { return V3E2At<sTexture>(model->p_Textures); }

}  // namespace

// The stamps start at -1 so that the first Prepare is not taken for a repeat within the same pass.
CMesh::CMesh()
    : md_Flags(0),
      mps_data(nullptr),
      md_Stamp{-1, -1},
      mps_Lights{},
      mps_OldRideBases(nullptr),
      mps_NewRideBases(nullptr),
      md_RideBaseCount(0),
      mps_OldRideSign(nullptr),
      mps_NewRideSign(nullptr),
      md_RideSignCount(0),
      mps_Lighting(nullptr),
      mps_LightingCursor(nullptr),
      md_ExtraEntryFlags(0),
      mp_FrameCallback(nullptr),
      mps_RideAnimSet(nullptr) {
  Identity(ms_Local);
  Identity(ms_Second);
  RegisterLinkBase(this);
}

CMesh::~CMesh() {
  FreeLinkBase(this);
  Close();
}

// True only for nodes inside the model's array of full nodes. Init gives lighting blocks to these
// alone, so Preprocess has to ask before it lights or queues a node.
bool CMesh::IsFullNode(const tag_sNode* node) const {
  const tag_sNode* nodes = FullNodes(mps_data);
  return nodes && node >= nodes && node < nodes + mps_data->us_NumFullNodes;
}

int CMesh::Init(tag_sV3E2Header* model) {
  if (!model) return 0;
  mps_data = model;
  md_Flags = 0;
  if (model->ul_Flags & MODEL_HFIELD) {
    if (!gei_HField || !model->p_HField) {
      gei_ErrorHandler.Push(3, kErrMeshInit);
      return 0;
    }
    gei_HField->Init(model);
  }
  // The comparison is limited to the field's size, so a name that fills it without a terminator is
  // not read past its end.
  if (std::strncmp(model->ac_Name, "BlueprintMesh", sizeof model->ac_Name) == 0) {
    sFaceSet* sets = V3E2At<sFaceSet>(model->p_FaceSets);
    for (uint32_t i = 0; sets && i < model->us_NumFaceSets; ++i) sets[i].uc_Flags |= 2;
  }
  bool small = false;
  if ((model->ul_Flags & MODEL_INTERFACE) && !(gei_Display.md_Flags & 2)) {
    const bool answer = gUseSmallTextures && gUseSmallTextures();
    // At width 512 the game's answer is used as it is, at 640 it is reversed, and at other widths
    // the textures are not marked.
    if (gei_Display.md_ScreenWidth == 512) small = answer;
    else if (gei_Display.md_ScreenWidth == 640) small = !answer;
  }
  const bool deferred = gei_TextureSettings.mFlags & kTextureDeferred;
  if (deferred) gei_TextureSettings.mFlags |= kTextureDeferOpen;
  sTexture* textures = Textures(model);
  sTextureInfo* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  for (uint32_t t = 0; textures && t < model->us_NumTextures; ++t) {
    sTexture& record = textures[t];
    // A record that already has a texture object keeps it; only an empty one gets a new object.
    if (!record.p_Texture) {
      CsTexture* object = new CsTexture;
      if (!object) continue;
      object->Reset();
      record.p_Texture = kvl::ArenaOffset(object);
    }
    CsTexture* object = V3E2At<CsTexture>(record.p_Texture);
    object->Load(&record, infos ? &infos[t] : nullptr);
    if (small && object->mpps_TEntry)
      for (int32_t f = 0; f < object->mFrameCount; ++f)
        if (object->mpps_TEntry[f]) object->mpps_TEntry[f]->md_Flags |= 0x4100000;
  }
  // The deferred loads are carried out in one call for the whole model, and the bit is lowered
  // again so that later loads are not caught by it.
  if (gei_TextureSettings.mFlags & kTextureDeferOpen) {
    DelayedLoad_LoadTextures();
    gei_TextureSettings.mFlags &= ~kTextureDeferOpen;
  }
  // One stamp word and the lit colours of each full node: the block is sized by what is written.
  tag_sNode* nodes = FullNodes(model);
  // Nodes with 3, 0 and 4 vertices need 4 + 1 + 5 = 10 words, or 40 bytes. A model without full
  // nodes still gets one word, so a null result can only mean that memory ran out.
  uint32_t words = 0;
  for (uint32_t i = 0; nodes && i < model->us_NumFullNodes; ++i) words += 1u + nodes[i].us_NumVertices;
  mps_Lighting = static_cast<uint32_t*>(kvl::ArenaAllocZeroed(4u * (words ? words : 1)));
  if (!mps_Lighting) {
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    Close();
    return 0;
  }
  mps_LightingCursor = mps_Lighting;
  for (uint32_t i = 0; nodes && i < model->us_NumFullNodes; ++i) {
    if (nodes[i].us_NumVertices) {
      nodes[i].pv_UserData = kvl::ArenaOffset(mps_LightingCursor);
      // The first word records the light frame its colours were computed for. It starts at -129,
      // and StaticCalculateLights computes the colours as soon as it finds a different light
      // frame.
      mps_LightingCursor[0] = static_cast<uint32_t>(-129);
    }
    // Nodes without vertices move the cursor by one word too, in step with the count above.
    mps_LightingCursor += 1 + nodes[i].us_NumVertices;
  }
  if ((gei_System.ms_Flags & SYSTEM_SPLASH) && gei_Splash) gei_Splash->InterpolateSplash();
  md_Flags |= CMESHFLAGS__INTERNAL__INITIALIZED;
  return 1;
}

int CMesh::Close() {
  if (tag_sV3E2Header* model = mps_data) {
    // This and the two ride steps come first because they still need the model;
    // DestroyBumpmappingNormals, for one, reads the texture records and does nothing once mps_data
    // is null.
    if (gei_TextureSettings.mFlags & kTextureBumpNormals) DestroyBumpmappingNormals();
    if (md_Flags & CMESHFLAGS__RIDESIGN) DeleteRideSign();
    DeleteRideBase();
    sTexture* textures = Textures(model);
    for (uint32_t t = 0; textures && t < model->us_NumTextures; ++t) {
      CsTexture* object = V3E2At<CsTexture>(textures[t].p_Texture);
      // The object is deleted only if its own Close gives nonzero; otherwise the record keeps
      // pointing to it.
      if (object && object->mpps_TEntry && object->Close()) {
        // GCC takes every operator delete for a heap's and so flags a pointer made of the arena's
        // base and an offset; CsTexture's own operator delete gives the block back to the arena.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
        delete object;
#pragma GCC diagnostic pop
        textures[t].p_Texture = 0;
      }
    }
    if (mps_Lighting) kvl::ArenaFree(mps_Lighting);
    mps_Lighting = mps_LightingCursor = nullptr;
    tag_sNode* nodes = FullNodes(model);
    // The nodes pointed into the lighting block just freed, and the model may live on after the
    // mesh.
    for (uint32_t i = 0; nodes && i < model->us_NumFullNodes; ++i) nodes[i].pv_UserData = 0;
    if ((model->ul_Flags & MODEL_HFIELD) && gei_HField) gei_HField->Close();
  }
  md_Flags &= ~CMESHFLAGS__INTERNAL__INITIALIZED;
  mps_data = nullptr;
  return 1;
}

// Bit 1 of which sets the first matrix, bit 2 the second, so 3 sets both. The flags tell Prepare
// that a matrix has been given.
void CMesh::SetLocalMatrix(int which, const CMatrix& matrix) {
  const CMatrix mirror = YMirror();
  if (which & 1) {
    Multiply(matrix, mirror, ms_Local);
    md_Flags |= CMESHFLAGS__LOCALMATRIX;
  }
  if (which & 2) {
    Multiply(matrix, mirror, ms_Second);
    md_Flags |= CMESHFLAGS__SECONDMATRIX;
  }
}

void CMesh::SetLocalMatrix(int which, const sMatrix& matrix) {
  CMatrix m;
  std::memcpy(m.m, matrix.m, sizeof m.m);
  SetLocalMatrix(which, m);
}

// Scales and moves the model's box so that its maximum corner lands on 1 on each axis. With s = 1,
// x and y run from -1 to 1 and z from 0 to 1: a box from x 10 to 30 gets scale 0.1 and offset -2.
// A smaller s shrinks it towards the maximum corner. The box needs some extent on every axis.
void CMesh::CenterMatrix(int, float s) {
  if (!mps_data) return;
  const sAlignedBox& b = mps_data->s_Box;
  const float sx = 2 / (b.maximum.x - b.minimum.x) * s, sy = 2 / (b.maximum.y - b.minimum.y) * s,
              sz = 1 / (b.maximum.z - b.minimum.z) * s;
  CMatrix centre;
  Identity(centre);
  centre.m[0] = sx, centre.m[5] = sy, centre.m[10] = sz;
  centre.m[12] = 1 - b.maximum.x * sx;
  centre.m[13] = 1 - b.maximum.y * sy;
  centre.m[14] = 1 - b.maximum.z * sz;
  Multiply(centre, YMirror(), ms_Local);
  md_Flags |= CMESHFLAGS__LOCALMATRIX;
}

int32_t CMesh::Prepare() {
  const int32_t now[2] = {static_cast<int32_t>(gei_Display.md_FrameCounter),
                          static_cast<int32_t>(gei_Display.md_PerFrameCounter)};
  // A mesh can hang in several cells; the pair of counters lets it through once per window pass.
  if (md_Stamp[0] == now[0] && md_Stamp[1] == now[1]) return 1;
  if (!mps_data) return 1;
  // Returns without stamping, so the second call from CMeshDelay::Prepare is not rejected as a
  // repeat. The delayed flag marks that second call and is cleared right after.
  if ((mps_data->ul_Flags & MODEL_DRAWLATE) && !(md_Flags & CMESHFLAGS__DELAYED)) {
    gMeshDelay.Add(this);
    return 1;
  }
  md_Flags &= ~CMESHFLAGS__DELAYED;
  // Only the frame half of the stamp is compared, so the callback runs once per frame and not once
  // per window; this must happen before the stamp is renewed. Frame 5 and pass 2 are handed over
  // as 0x0000000500000002. Hidden meshes get the callback too.
  if (md_Stamp[0] != now[0] && mp_FrameCallback)
    mp_FrameCallback(mps_data, uint64_t{static_cast<uint32_t>(now[0])} << 32 | static_cast<uint32_t>(now[1]));
  md_ExtraEntryFlags = 0;
  md_Stamp[0] = now[0], md_Stamp[1] = now[1];
  if (md_Flags & CMESHFLAGS__HIDDEN) return 1;
  tag_sNode* root = V3E2At<tag_sNode>(mps_data->p_Root);
  if (!root) return 1;
  if (mps_data->ul_Flags & MODEL_INTERFACE) {
    // Interface models use their own two matrices and bypass the camera. The flag is set or
    // cleared for each mesh, since the word is shared by all of them.
    gRenderEntryFlags |= RENDERENTRY_INTERFACE;
    return Preprocess(root, ms_Local, ms_Second);
  }
  gRenderEntryFlags &= ~RENDERENTRY_INTERFACE;
  CMatrix camera = *gei_FinalMatrix;
  if (md_Flags & CMESHFLAGS__LOCALMATRIX) Multiply(ms_Local, *gei_FinalMatrix, camera);
  return Preprocess(root, camera, gei_LightMatrix);
}

// Siblings are taken in the loop and children by recursion, so the stack grows with the depth of
// the tree and not with its width. Gives 0 only when the render list refuses an entry.
int CMesh::Preprocess(tag_sNode* node, const CMatrix& parent, const CMatrix& parentLight) {
  for (; node; node = V3E2At<tag_sNode>(node->p_Sibling)) {
    CMatrix local, world, light;
    std::memcpy(local.m, node->s_Matrix.m, sizeof local.m);
    Multiply(local, parent, world);
    Multiply(local, parentLight, light);
    const uint32_t f = node->ul_Flags;
    // Nodes without MESHNODE_ALWAYS are queued only when the scene has changed; on other frames
    // RenderWindow resets the render memory with 2 instead of 3.
    bool candidate = IsFullNode(node) && !(f & (MESHNODE_HIDDEN | MESHNODE_KEEPBUMP | MESHNODE_NOTDRAWN)) &&
                     ((f & MESHNODE_ALWAYS) || gei_System.ms_Flags >= 0x40000000u);
    if (candidate && (f & MESHNODE_AREA)) {
      const int8_t* a = node->c_Area;
      if (f & MESHNODE_WINDOWAREA) {
        const float* v = gei_Display.md_Visibility;
        // The node's area must lie wholly inside the visible range on both axes; a partial overlap
        // is not enough. The wide camera views below let such nodes through all the same, except
        // in first person.
        const bool inside = a[2] >= v[0] && a[3] <= v[1] && a[0] >= v[2] && a[1] <= v[3];
        if (!inside) {
          const bool wide = (gPortFreeCamera && !gPortExternalView) || gPortFarZoom;
          candidate = wide && !(gIsFirstPerson && gIsFirstPerson());
        }
      } else {
        candidate = gei_HField && gei_HField->CheckGamutArea(a);
      }
    }
    if (candidate && gei_Clipping) {
      const uint32_t clip = gei_Clipping->CheckBoundingBox(node->s_Box, world);
      if (clip & CLIP_VISIBLE) {
        StaticCalculateLights(node, light, mps_Lights, (clip & 0xFF) | gRenderEntryFlags);
        if (gei_RenderList && !gei_RenderList->AddEntry(world, light, mps_Lights, node,
                                                        static_cast<int>(md_ExtraEntryFlags | gRenderEntryFlags |
                                                                         (clip & 0xFF))))
          return 0;
        // Must follow this node's own box check directly, because it takes the priority from the
        // clipping object, which the children's checks use next.
        PreprocessTextures(node);
      }
    }
    // Children are visited even when the parent is hidden or culled; only MESHNODE_NOCHILDREN cuts
    // off the branch.
    if (!(f & MESHNODE_NOCHILDREN)) {
      tag_sNode* child = V3E2At<tag_sNode>(node->p_Child);
      if (child && !Preprocess(child, world, light)) return 0;
    }
  }
  return 1;
}

int CMesh::StaticCalculateLights(tag_sNode* node, CMatrix& light, CLight** lights, uint32_t entryFlags) {
  if (!node->us_NumVertices || (node->ul_Flags & MESHNODE_NOLIGHT)) return 1;
  if (!node->pv_UserData) msl_assertion_failed("node->pv_UserData", "xn_mesh", 0);
  uint32_t* block = V3E2At<uint32_t>(node->pv_UserData);
  const uint32_t stamp = static_cast<uint32_t>(gei_System.ms_LightsFrame);
  // The stored colours are reused while the light frame is the same, no light change is flagged
  // and the node is not drawn every frame.
  if (block[0] == stamp && !(gei_System.ms_Flags & SYSTEM_LIGHTSCHANGED) && !(node->ul_Flags & MESHNODE_ALWAYS)) return 1;
  block[0] = stamp;
  if (!gei_LightManager) return 1;
  if (!(gei_Display.md_Flags & DISPLAY__FLATLIGHT)) {
    // The chain is rebuilt for each node from the current cell's list, front list 7 and the mesh's
    // own lights; lights left from the node before would be added again.
    gev_LightChain = nullptr;
    if (gei_MapWho) {
      if (gei_MapWho->mps_CurrentList) gei_MapWho->mps_CurrentList->PrepareLights();
      if (!(entryFlags & 0x3000000) && gei_MapWho->FrontList(7)) gei_MapWho->FrontList(7)->PrepareLights();
    }
    if (!(gei_Display.md_Flags & 0x1000)) gei_LightManager->AddLights(lights);
    gei_LightManager->PrepareLighting(&light, &node->s_Box);
  }
  // Word 0 of the block is the stamp, so the colours start one word in.
  gei_LightManager->CalcNodeVertexColors(block + 1, node);
  return 1;
}

void CMesh::PreprocessTextures(tag_sNode* node) {
  float priority = gei_Clipping ? gei_Clipping->mNearestDepth : 0;
  // Written this way round so that a depth that is not a number also becomes 0.
  if (!(priority >= 0)) priority = 0;
  sFaceSet* sets = V3E2At<sFaceSet>(node->p_FaceSets);
  for (uint32_t i = 0; sets && i < node->us_NumFaceSets; ++i) {
    sTexture* record = V3E2At<sTexture>(sets[i].p_Texture);
    CsTexture* object = record ? V3E2At<CsTexture>(record->p_Texture) : nullptr;
    if (!object || !object->mpps_TEntry) continue;
    const int32_t frame = (gei_TextureSettings.mFlags & kTextureFrameIndex) ? record->us_Frame : 0;
    // A frame beyond the texture's count is skipped, except that frame 0 is let through when the
    // count is -32768.
    if (frame >= object->mFrameCount && !(frame == 0 && object->mFrameCount == -32768)) continue;
    CTextureEntry* image = object->mpps_TEntry[frame];
    if (!image) continue;
    if (!(node->ul_Flags & MESHNODE_ALWAYS)) image->Lock();
    // With both bits set, the cached copy is dropped so that Prepare brings the image in anew.
    // Clearing 0x400 makes this happen once per request.
    if ((record->us_TextureFlags & 0x480) == 0x480) {
      if (gei_TCache) gei_TCache->Remove(image);
      record->us_TextureFlags &= ~0x400;
    }
    if (gei_TCache) gei_TCache->Prepare(image, priority);
  }
  if (node->ul_Flags & NODE_SECONDTEXTURE) {
    sTexture* record = V3E2At<sTexture>(node->p_NodeTexture);
    CsTexture* object = record ? V3E2At<CsTexture>(record->p_Texture) : nullptr;
    CTextureEntry* image = object && object->mpps_TEntry ? object->mpps_TEntry[0] : nullptr;
    if (image && gei_TCache) gei_TCache->Prepare(image, priority);
  }
}

// A node's normals are freed if any of its face sets uses a texture with flag 0x1000; the search
// runs from the last set and stops at the first match, as there is one block per node. The offset
// is zeroed, so a second call does not free it again. MESHNODE_KEEPBUMP nodes are left alone.
int CMesh::DestroyBumpmappingNormals() {
  if (!(gei_TextureSettings.mFlags & kTextureBumpNormals) || !mps_data) return 1;
  tag_sNode* nodes = FullNodes(mps_data);
  for (uint32_t i = 0; nodes && i < mps_data->us_NumFullNodes; ++i) {
    tag_sNode& node = nodes[i];
    if (node.ul_Flags & MESHNODE_KEEPBUMP) continue;
    sFaceSet* sets = V3E2At<sFaceSet>(node.p_FaceSets);
    for (int32_t s = static_cast<int32_t>(node.us_NumFaceSets) - 1; sets && s >= 0; --s) {
      const sTexture* record = V3E2At<sTexture>(sets[s].p_Texture);
      if (!record || !(record->us_TextureFlags & 0x1000)) continue;
      if (node.p_BumpNormals) {
        void* block = V3E2At<void>(node.p_BumpNormals);
        gFree(block);
        node.p_BumpNormals = 0;
      }
      break;
    }
  }
  return 1;
}

// Stores the bare pointer without taking ownership; a full list refuses the mesh and gives false.
bool CMeshDelay::Add(CMesh* mesh) {
  if (md_Count >= kCapacity) return false;
  mps_Meshes[md_Count++] = mesh;
  return true;
}

int CMeshDelay::Prepare() {
  for (int32_t i = 0; i < md_Count; ++i) {
    // Without this flag CMesh::Prepare would queue the mesh again instead of drawing it.
    mps_Meshes[i]->md_Flags |= CMESHFLAGS__DELAYED;
    mps_Meshes[i]->Prepare();
  }
  return 1;
}

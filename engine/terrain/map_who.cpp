/*
 * Keeps linked lists of scene objects, one per map cell plus front lists picked by flag bits, all
 * built from one fixed pool of nodes. MapWho_Init must create the instance and pool before
 * CMapWho::Init allocates the grid. Link_Add takes nodes from the free list and keeps lights ahead
 * of other objects, an order the light preparation relies on. Removed nodes pass through Release,
 * which holds them back during a walk until EndWalk returns them to the free list.
 */
#include "engine/terrain/map_who.h"

#include <new>

#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/core/module_instance.h"
#include "engine/core/system.h"
#include "engine/models/v3e2.h"
#include "platform/gamework.h"

namespace {

// Probe counters of the scene links.
constexpr int kProbeLinkRequests = 31, kProbeNoNode = 32, kProbeDuplicate = 33;

void SceneChanged() { gei_System.ms_Flags |= SYSTEM_SCENECHANGED; }

// Can stop at the first object that is not a light, because Link_Add keeps all lights at the head.
void PrepareLightList(SMapLinkType* node) {
  for (; node; node = node->mps_Next) {
    if (!node->mp_Object) continue;  // taken off during this walk
    if (node->mp_Object->GetLinkType() != MAPLINK_LIGHT) break;
    node->mp_Object->Prepare();
  }
}

}  // namespace

CMapLinkBase* gLinkBases[kMaxLinkBases] = {};
int32_t gLinkBaseCount = 0;
CMapWho* gei_MapWho = nullptr;

int RegisterLinkBase(CMapLinkBase* object) {
  if (gLinkBaseCount < kMaxLinkBases) gLinkBases[gLinkBaseCount++] = object;
  return 1;
}

int FreeLinkBase(CMapLinkBase* object) {
  for (int32_t i = gLinkBaseCount - 1; i >= 0; --i) {
    if (gLinkBases[i] != object) continue;
    // The last entry fills the gap, so order is not kept: removing the first of three moves the
    // third to index 0 and clears index 2.
    gLinkBases[i] = gLinkBases[--gLinkBaseCount];
    gLinkBases[gLinkBaseCount] = nullptr;
    return 1;
  }
  return 0;
}

void SMapLinkType::PrepareLights() { PrepareLightList(this); }

CMapWho::CMapWho()
    : mps_LinkPool(nullptr),
      mps_FreeLinks(nullptr),
      mps_Cells(nullptr),
      mps_FrontLists{},
      mps_CurrentList(nullptr),
      md_Width(0),
      md_Height(0),
      mps_VisibleSpans(nullptr),
      ms_DefaultWindow{},
      mps_Windows{},
      md_NumWindows(0),
      md_CallbackFrame(-1),
      mp_FinalCallback(nullptr) {}

// Still returns 1 when the pool cannot be allocated; the free list is then empty and Link_Add
// returns 0.
int MapWho_Init() {
  if (gei_MapWho) return 0;
  if (!MakeInstance(gei_MapWho)) return 0;
  CMapWho& who = *gei_MapWho;
  who.mps_LinkPool = static_cast<SMapLinkType*>(gMalloc(kMapLinkPoolSize * sizeof(SMapLinkType)));
  if (who.mps_LinkPool) {
    // The free list starts at the pool's last node and runs downwards.
    for (int32_t i = 0; i < kMapLinkPoolSize; ++i) {
      who.mps_LinkPool[i].mp_Object = nullptr;
      who.mps_LinkPool[i].mps_Next = i > 0 ? &who.mps_LinkPool[i - 1] : nullptr;
    }
    who.mps_FreeLinks = &who.mps_LinkPool[kMapLinkPoolSize - 1];
  }
  return 1;
}

int MapWho_Close() {
  if (!gei_MapWho) return 0;
  // Close puts nodes back on the free list and so writes into the pool, which must still exist
  // here.
  gei_MapWho->Close();
  EngineFree(gei_MapWho->mps_LinkPool);
  return FreeInstance(gei_MapWho);
}

void CMapWho::SetDefaultWindow() {
  ms_DefaultWindow.md_Flags = kDefaultWindowFlags;
  ms_DefaultWindow.mf_X = -1;
  ms_DefaultWindow.mf_Y = -1;
  ms_DefaultWindow.mf_Width = 2;
  ms_DefaultWindow.mf_Height = 2;
  ms_DefaultWindow.mps_Matrix = gei_ViewMatrix;
}

int CMapWho::Init(int32_t width, int32_t height) {
  Close();
  // The visible spans hold 128 rows of signed-byte columns: a larger grid cannot be shown.
  if (width < 0 || height < 0 || width > kMaxMapCells || height > kMaxMapCells) return 0;
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The trailing parentheses zero the array, so each cell starts as an empty list. A map of no
  // cells still gets one entry, which keeps a null mps_Cells meaning that there is no grid.
  mps_Cells = new (std::nothrow) SMapLinkType*[cells ? cells : 1]();
  if (!mps_Cells) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  md_Width = width;
  md_Height = height;
  QSetup_Game();
  return 1;
}

int CMapWho::QSetup_Game() {
  const int previous = md_NumWindows;
  SetDefaultWindow();
  mps_Windows[0] = &ms_DefaultWindow;
  md_NumWindows = 1;
  return previous;
}

int CMapWho::Close() {
  // Nodes still in the cells go back to the pool with the array.
  if (mps_Cells) {
    for (int32_t i = 0; i < md_Width * md_Height; ++i) Empty(mps_Cells[i]);
  }
  delete[] mps_Cells;
  mps_Cells = nullptr;
  md_Width = md_Height = 0;
  return 1;
}

int32_t CMapWho::FreeNodeCount() const {
  int32_t count = 0;
  for (const SMapLinkType* node = mps_FreeLinks; node; node = node->mps_Next) ++count;
  return count;
}

// The pool is tested first, so without a free node even an object already in the list gets 0. A
// new light goes to the very front, anything else right behind the last light: light A, mesh B
// plus mesh C becomes A, C, B.
int CMapWho::Link_Add(SMapLinkType** list, CMapLinkBase* object) {
  ++kvl_probe::gCounters[kProbeLinkRequests];
  if (!mps_FreeLinks) {
    ++kvl_probe::gCounters[kProbeNoNode];
    return 0;
  }
  for (const SMapLinkType* node = *list; node; node = node->mps_Next) {
    if (node->mp_Object == object) {
      ++kvl_probe::gCounters[kProbeDuplicate];
      return 1;
    }
  }
  SMapLinkType* node = mps_FreeLinks;
  mps_FreeLinks = node->mps_Next;
  node->mp_Object = object;
  SMapLinkType** at = list;
  if (object->GetLinkType() != MAPLINK_LIGHT) {
    while (*at && (*at)->mp_Object->GetLinkType() == MAPLINK_LIGHT) at = &(*at)->mps_Next;
  }
  node->mps_Next = *at;
  *at = node;
  SceneChanged();
  return 1;
}

// Corners are inclusive and trimmed in place: on a map 100 wide, columns -3 to 120 become 0 to 99.
bool CMapWho::Clip(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
  if (x1 < 0 || x0 >= md_Width || y1 < 0 || y0 >= md_Height) return false;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 >= md_Width) x1 = md_Width - 1;
  if (y1 >= md_Height) y1 = md_Height - 1;
  return true;
}

int CMapWho::Link(int32_t x0, int32_t y0, int32_t x1, int32_t y1, CMapLinkBase* object, int32_t) {
  if (!mps_Cells || !Clip(x0, y0, x1, y1)) return 0;
  for (int32_t x = x0; x <= x1; ++x) {
    // If the pool runs dry midway, the cells already visited keep the object.
    for (int32_t y = y0; y <= y1; ++y)
      if (!Link_Add(&mps_Cells[x + y * md_Width], object)) return 0;
  }
  return 1;
}

SMapLinkType** CMapWho::Selected(int32_t flags) {
  // Bits 4 to 6 hold a list number counted from 1: 0x30 picks index 2, and 0 means no front list.
  const int32_t list = (flags & 0x70) >> 4;
  return list ? &mps_FrontLists[list - 1] : nullptr;
}

int CMapWho::Link(CMapLinkBase* object, int32_t flags) {
  if (SMapLinkType** list = Selected(flags)) return Link_Add(list, object);
  if ((flags & 1) && object->GetLinkType() == MAPLINK_MESH) {
    const auto* model = static_cast<const tag_sV3E2Header*>(object->GetData());
    if (!model) return 0;
    return Link(model->c_FirstColumn, model->c_FirstRow, model->c_LastColumn, model->c_LastRow, object, 0);
  }
  return 0;
}

bool CMapWho::Remove(SMapLinkType*& list, CMapLinkBase* object) {
  // One match is enough, since Link_Add refuses duplicates. The list must be joined up before
  // Release, which may overwrite mps_Next.
  for (SMapLinkType** at = &list; *at; at = &(*at)->mps_Next) {
    if ((*at)->mp_Object != object) continue;
    SMapLinkType* node = *at;
    *at = node->mps_Next;
    Release(node);
    return true;
  }
  return false;
}

int CMapWho::Unlink(CMapLinkBase* object, int32_t flags) {
  SMapLinkType** list = Selected(flags);
  if (!list) return 0;
  if (Remove(*list, object)) return 1;
  SceneChanged();
  return 0;
}

int CMapWho::Unlink(int32_t x0, int32_t y0, int32_t x1, int32_t y1, CMapLinkBase* object) {
  if (!mps_Cells) return 1;
  if (!Clip(x0, y0, x1, y1)) return 0;
  int result = 1;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      // A cell without the object turns the result to 0, but the remaining cells are still
      // processed.
      if (Remove(mps_Cells[x + y * md_Width], object)) continue;
      SceneChanged();
      result = 0;
    }
  }
  return result;
}

void CMapWho::Empty(SMapLinkType*& list) {
  while (list) {
    SMapLinkType* node = list;
    list = node->mps_Next;
    Release(node);
  }
}

void CMapWho::Release(SMapLinkType* node) {
  node->mp_Object = nullptr;
  // During a walk mps_Next stays as it was, so a walker standing on this node can go on; putting
  // it on the free list now would lead the walker there.
  if (md_Walks > 0) {
    ms_Retired.push_back(node);
    return;
  }
  node->mps_Next = mps_FreeLinks;
  mps_FreeLinks = node;
}

void CMapWho::EndWalk() {
  // Walks may nest: going from 2 to 1 returns here, and the last one out frees the retired nodes.
  if (md_Walks > 0 && --md_Walks > 0) return;
  for (SMapLinkType* node : ms_Retired) {
    node->mps_Next = mps_FreeLinks;
    mps_FreeLinks = node;
  }
  ms_Retired.clear();
}

int CMapWho::Reset(int32_t flags) {
  SMapLinkType** list = Selected(flags);
  if (!list) return 0;
  Empty(*list);
  SceneChanged();
  return 1;
}

int CMapWho::Reset(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!mps_Cells || !Clip(x0, y0, x1, y1)) return 0;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) Empty(mps_Cells[x + y * md_Width]);
  }
  SceneChanged();
  return 1;
}

// Empties the cells and front lists but keeps the grid, whereas Close drops the grid and leaves
// the front lists alone.
int CMapWho::ResetAll() {
  if (mps_Cells) {
    for (int32_t i = 0; i < md_Width * md_Height; ++i) Empty(mps_Cells[i]);
  }
  for (SMapLinkType*& list : mps_FrontLists) Empty(list);
  SceneChanged();
  return 1;
}

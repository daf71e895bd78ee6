// The scene index: per map cell a list of the scene objects standing in it, and seven front lists
// of objects that belong to no cell. Lights stand at the head of every list, so an object finds
// its lights by reading the head of its cell's list. Nodes come from one fixed pool.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/light.h"
#include "engine/core/matrix.h"
#include "engine/core/spans.h"

// Link objects register on construction and free their slot on destruction.
inline constexpr int32_t kMaxLinkBases = 512;
extern CMapLinkBase* gLinkBases[kMaxLinkBases];
extern int32_t gLinkBaseCount;
int RegisterLinkBase(CMapLinkBase* object);
int FreeLinkBase(CMapLinkBase* object);

struct SMapLinkType {
  CMapLinkBase* mp_Object;
  SMapLinkType* mps_Next;

  // Prepares the lights at the head of the list that starts here.
  void PrepareLights();
};

inline constexpr uint32_t WINDOW__CLEAR = 0x1, WINDOW__WORLD = 0x10, WINDOW__FRONTLISTS = 0x20, WINDOW__RAIN = 0x100,
                          WINDOW__PARTICLES = 0x200, WINDOW__SKY = 0x400, WINDOW__SHADOWS = 0x800,
                          WINDOW__BACKGROUND = 0x1000, WINDOW__MAPZOOM = 0x2000, WINDOW__STARFIELD = 0x4000;
inline constexpr uint32_t kDefaultWindowFlags = 0x1F31;

struct SWindow {
  uint32_t md_Flags;
  float mf_X, mf_Y;  // lower-left corner, normalised device coordinates
  float mf_Width, mf_Height;
  CMatrix* mps_Matrix;
};


inline constexpr int32_t kMapLinkPoolSize = 18432;
inline constexpr int32_t kMaxMapCells = 128;  // a side: the visible spans hold 128 rows

class CMapWho {
 public:
  CMapWho();

  int Init(int32_t width, int32_t height);
  int QSetup_Game();
  int Close();

  int Link_Add(SMapLinkType** list, CMapLinkBase* object);
  int Link(int32_t x0, int32_t y0, int32_t x1, int32_t y1, CMapLinkBase* object, int32_t unused);
  int Link(CMapLinkBase* object, int32_t flags);
  int Unlink(CMapLinkBase* object, int32_t flags);
  int Unlink(int32_t x0, int32_t y0, int32_t x1, int32_t y1, CMapLinkBase* object);
  int Reset(int32_t flags);
  int Reset(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  int ResetAll();

  void SetRenderOptions(int32_t options) { ms_DefaultWindow.md_Flags = static_cast<uint32_t>(options); }
  int32_t GetRenderOptions() const { return static_cast<int32_t>(ms_DefaultWindow.md_Flags); }
  void SetFinalCallback(void (*callback)()) { mp_FinalCallback = callback; }

  // The frame's 3D render: every window, mono or stereo; a lost device is rebuilt first.
  int Render();
  int RenderWindow(SWindow* window);
  int PrepareWorldspace();
  int ALTTAB_RestoreState();

  SMapLinkType* CellList(int32_t x, int32_t y) const { return mps_Cells[x + y * md_Width]; }
  // Front list 1 to 7.
  SMapLinkType* FrontList(int32_t list) const { return mps_FrontLists[list - 1]; }
  int32_t FreeNodeCount() const;
  // A walk over the lists (a frame's prepare, where a mesh's frame callback may take meshes off
  // the grid, its own included). Until the last walk ends, a removed node keeps its link onward so
  // a walk standing on it goes on; its object is cleared at once, walks step over such nodes, and
  // it returns to the pool when the walks are over.
  void BeginWalk() { ++md_Walks; }
  void EndWalk();

  SMapLinkType* mps_LinkPool;
  SMapLinkType* mps_FreeLinks;
  SMapLinkType** mps_Cells;
  SMapLinkType* mps_FrontLists[7];
  SMapLinkType* mps_CurrentList;
  int32_t md_Width;
  int32_t md_Height;
  SSpans* mps_VisibleSpans;  // the current window's cells: rows first to last - 1, columns first to last - 1
  SWindow ms_DefaultWindow;
  SWindow* mps_Windows[4];
  int32_t md_NumWindows;
  int32_t md_CallbackFrame;
  void (*mp_FinalCallback)();

 private:
  int32_t md_Walks = 0;
  std::vector<SMapLinkType*> ms_Retired;
  // Gives a node taken out of its list back to the pool, or keeps it aside while a walk is on.
  void Release(SMapLinkType* node);
  SMapLinkType** Selected(int32_t flags);
  // Clips the inclusive rectangle to the grid; false when it lies wholly outside.
  bool Clip(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
  void Empty(SMapLinkType*& list);
  // Removes the first node holding the object; false when none does.
  bool Remove(SMapLinkType*& list, CMapLinkBase* object);
  void SetDefaultWindow();
};

extern CMapWho* gei_MapWho;

// The frame render's state: the stereo mode of the last frame (-1 none yet, 1 mono, 2 side by
// side, 3 colour filter) and the view of the last one-window mono frame.
extern int32_t gRenderFrameMode;
extern CMatrix gRenderLastView;
extern bool gRenderLastViewMade;
// The park's extent that the whole-park draw distance reaches: 700 at least, rounded up to 100.
double RenderParkExtent();
int MapWho_Init();
int MapWho_Close();

// What the world pass reads of the ride animation set a coaster pylon mesh carries, answered by
// the rides, which install it: whether the set is in use (its owner present, the pylon not linked
// in its cells) and its cell rectangle (first row, first column, last row, last column). Null: no
// mesh carries one.
struct tag_sRideAnimSet;
using RideAnimSetPylonCells = bool (*)(const tag_sRideAnimSet* set, uint16_t rect[4]);
extern RideAnimSetPylonCells gRideAnimSetPylonCells;

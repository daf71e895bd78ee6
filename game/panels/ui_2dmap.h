// The park map: the world's overview picture with every cell of the park painted over it by what
// stands there, borders round attractions and coaster tracks, shown scaled through the engine's
// zoomed map with sprites for the people, litter and ranges; and its full-screen panel.
#pragma once

#include <cstdint>

#include "studio/XnTList.h"
#include "studio/draw/XnPixFormat.h"
#include "studio/draw/XnRenderArea.h"

class CThing;
class InterfaceWindow;
struct SSpriteEngineData;
struct SSpriteGameData;
namespace wml::draw {
class CRenderClass;
}

// What a grid cell shows.
enum EUI2DMapGridKind : int32_t {
  MAPGRID_NONE = 0,
  MAPGRID_RIDE = 1,
  MAPGRID_SHOP = 2,
  MAPGRID_SIDESHOW = 3,
  MAPGRID_FEATURE = 4,
  MAPGRID_TOILET = 5,
  MAPGRID_SECURITY = 6,
  MAPGRID_STAFFROOM = 7,
  MAPGRID_TRACK = 8,
  MAPGRID_FENCE = 9,
  MAPGRID_PATH = 10,
  MAPGRID_QUEUE = 11,
  MAPGRID_UNBOUGHT = 12,
};

struct TUI2DMapMapGridCell {
  int32_t kind;
  uint16_t thing;
};

struct TUI2DMapIndividualShowStatus {
  int32_t kind;  // 1 layer bits, 2 staff layer, 3 map mode
  int32_t value;
};

enum EUI2DMapSpriteID : int32_t {
  MAPSPRITE_MOOD = 0,
  MAPSPRITE_VISITOR = 1,
  MAPSPRITE_STAFF = 2,
  MAPSPRITE_LITTER = 3,
  MAPSPRITE_ENTERTAINER_RANGE = 4,
  MAPSPRITE_SECURITY_RANGE = 5,
};
enum EUI2DMapMoveDirection : int32_t { MAPMOVE_LEFT = 0, MAPMOVE_RIGHT = 1, MAPMOVE_UP = 2, MAPMOVE_DOWN = 3 };
enum EUI2DMapZoom : int32_t { MAPZOOM_IN = 0, MAPZOOM_OUT = 1 };

class CUI2DMapSprite {
 public:
  CUI2DMapSprite(int32_t image, EUI2DMapSpriteID id, TUI2DMapIndividualShowStatus status, float scale);
  ~CUI2DMapSprite();
  CUI2DMapSprite(const CUI2DMapSprite&) = delete;
  CUI2DMapSprite& operator=(const CUI2DMapSprite&) = delete;

  void SetVisibility(int32_t visible);
  void SetPosition(float x, float y, float z);
  void SetScale(float factor);
  void SetTint(uint32_t rgba);
  bool Shown(int32_t layers, int32_t staffLayer, int32_t mode) const;
  void UpdateVisibilityAndColour(int32_t layers, int32_t staffLayer, int32_t mode);

  float mMapX = 0, mMapY = 0;
  float mScreenX = 0, mScreenY = 0;
  CThing* mThing = nullptr;
  float mScale = 1;
  EUI2DMapSpriteID mId = MAPSPRITE_MOOD;
  TUI2DMapIndividualShowStatus mShowStatus{};
  ::SSpriteGameData* mInstance = nullptr;
  int32_t mVisible = 0;
  int32_t mImage = 0;
  uint32_t mTint = 0xFFFFFFFFu;
};

class CUI2DMap {
 public:
  static constexpr int32_t kGrid = 128;
  static constexpr int32_t kFieldLeft = 15, kFieldTop = 42, kFieldWidth = 480, kFieldHeight = 425;
  static constexpr int32_t kColours = 23;
  static constexpr int32_t kImages = 6;

  CUI2DMap();
  ~CUI2DMap();

  // The panel.
  static void CreateMapPanel();
  int32_t MapCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
  int32_t MapAreaCallbackResult(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
  int32_t MapAreaCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
    return MapAreaCallbackResult(window, message, first, second);
  }

  // The picture and its painting.
  void StoreMapGridDetails();
  void InitSprites();
  void CreateMapSprites();
  // 0 when the picture could not be read (the map then shows nothing under its cells).
  int32_t LoadMap(int32_t flag);
  void UpdateAllDrawRelated();
  void DrawCoasterTracks();
  void UpdateMapZoom();
  void UpdateSpritePosition(CUI2DMapSprite* sprite);
  void UpdateAllSpritePositions();
  void MoveCentre(EUI2DMapMoveDirection direction, float amount);
  void Zoom(EUI2DMapZoom which, float amount);
  void UpdateMap();
  void CloseSprites();
  void DeleteSpriteListEntries();
  void Register(CUI2DMapSprite* sprite);
  void UnRegister(CUI2DMapSprite* sprite);
  TUI2DMapMapGridCell* GetMapGridCell(int32_t x, int32_t y);
  // Reads the park's size, each taken as 1 to 128.
  void ReadParkSize();
  void ClampCentre();
  // Screen pixels per picture pixel.
  float PixelScale() const;
  // The ramp colour between three table entries for a value of 0 to 100.
  wml::draw::CColour RampColour(float value, int32_t low) const;
  // The pixel rectangle of a cell (right and bottom exclusive).
  XnRect CellRect(int32_t x, int32_t y) const;
  void FreePicture();

  uint32_t mPanelWindow = 0;
  uint32_t mSavedFogColour = 0;
  int32_t mSavedRenderOptions = 0;
  int32_t mPointerX = 0, mPointerY = 0;
  int32_t mLayerFlags = 0x1;
  int32_t mStaffLayer = 1;
  int32_t mMapMode = 1;
  int32_t mWidth = 128, mHeight = 128;
  XnPixFormat mPictureFormat{};
  int32_t mPictureWidth = 0, mPictureHeight = 0;
  float mCentreX = 0, mCentreY = 0;
  float mZoom = 1.0f;
  TUI2DMapMapGridCell mGrid[kGrid][kGrid];
  XnTList<CUI2DMapSprite*, CUI2DMapSprite*>* mSprites = nullptr;
  CUI2DMapSprite* mHoverSprite = nullptr;
  uint16_t mHoverThing = 0;
  int32_t mDragging = 0;
  ::SSpriteEngineData* mImages[kImages] = {};
  XnRenderArea mPicture;
  wml::draw::CColour mColourTable[kColours];
  const char* mPictureName = "2dmap.tga";
};

extern CUI2DMap gUI2DMap;

// The grid kinds painted and the draw context of the picture's depth (null: none).
const wml::draw::CRenderClass* UI2DMapDrawContext(uint32_t bitsPerPixel);
// The rating ramp rule on its own: a value of 0 to 100 between low, middle and high.
wml::draw::CColour UI2DMReturnScaleColour(float value, const wml::draw::CColour& low, const wml::draw::CColour& middle,
                                          const wml::draw::CColour& high);
int32_t UI_2DMap_CallbackFn(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UI_2DMap_MapAreaCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void CreateMapPanel();
// The names of the six sprite images and the colour table's words (blue, green, red, alpha bytes).
extern const char* const kImageNames[CUI2DMap::kImages];
extern const uint32_t kColours[CUI2DMap::kColours];

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_2dmap_cpp();

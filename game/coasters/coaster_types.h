// Coaster types: what a coaster item's "coaster.sam" makes of it: track textures and the master
// track mesh, cross-sections and their selects, the normal and special pylon controls with their
// models, car types and the train layout, the collision outline and the physics, excitement and
// scream constants. Types live for the level.
#pragma once

#include <cstdint>

#include "engine/models/dynamic_mesh_set.h"
#include "game/coasters/coaster_records.h"
#include "game/shell/balance.h"

// ---- The balance file ----
inline constexpr int kCoasterBalanceRows = 384;
extern const BalanceDescription gCoasterBalanceDescription[kCoasterBalanceRows];
inline constexpr int kCoasterBalanceSlots = 4096;

class CCoasterBalance : public CBalanceTableOf<kCoasterBalanceSlots> {
 public:
  CCoasterBalance() : CBalanceTableOf(gCoasterBalanceDescription) {}
  // The slot of a group or table field (a table's row), or null for a key the table lacks.
  const BalanceSlot* Value(const char* group, const char* field, int row = 0) const;
  int32_t Int(const char* group, const char* field, int row = 0) const;
  float Float(const char* group, const char* field, int row = 0) const;
  const char* Text(const char* group, const char* field, int row = 0) const;
  // The rows a table's file gave; 0 for a table that was not loaded.
  int32_t Rows(const char* table) const;
};

// ---- Type records ----
struct sCrossSectionPoint {
  float x, y, u, nx, ny;
};
inline constexpr uint32_t EDGE_RENUMBERED = 0x1;
struct sCrossSectionEdge {
  uint32_t uiEdgeFlags;
  uint16_t usTexture, usPoint1, usPoint2;
};
struct sCoasterRecord {
  uint32_t uiNumPoints, uiNumEdges;
  sCrossSectionPoint* pasPoints;
  sCrossSectionEdge* pasEdges;
  sCrossSectionPoint* pasBlendPoints;
  float fBlendLength;
};
struct tag_sCrossSectionSelect {
  float afRanges[4][2];  // speed, direction, pitch, bank: minimum, maximum
  sCoasterRecord* psCrossSection;
  sCoasterRecord* psBlendFrom;
  sCoasterRecord* psBlendTo;
};

// The most cars a train and seats a car may have: a saved game keeps both counts in one byte.
inline constexpr uint32_t kMaxCarsPerTrain = 255, kMaxSeatsPerCar = 255;

struct sCarType {
  uint32_t uiFlags;  // bit 0 bends
  uint32_t uiCarTypeUniqueID;
  char* pcMeshFilename;
  float fFrontDistanceAdd, fRearDistanceAdd, fYOffset, fAnimSpeedMultiplier;
  uint32_t* puiSeatNodes;
  uint32_t uiModelRideType;
  uint32_t uiBendNode;
  float fFrontDistance, fRearDistance;
  uint32_t uiNumSeats;
};

struct sBraceControl {
  uint32_t uiFixedControls;
  int32_t iTrackNode;
  int32_t iExtraNode;
  uint32_t uiNumControlNodes;
  uint32_t uiFirstControlNode;
};

// Pylon control flags.
inline constexpr uint32_t PCTRL_MODEL = 0x1, PCTRL_DEFAULT = 0x4, PCTRL_LOOP = 0x8, PCTRL_KEEP_BASE = 0x10,
                          PCTRL_ANIM_LOFT = 0x20, PCTRL_ANIM_ROTATE = 0x40, PCTRL_ANIM_INCLINE = 0x80,
                          PCTRL_ANIM_BANK = 0x100, PCTRL_ANIM_LOOP = 0x200, PCTRL_SPECIAL_NODE1 = 0x400,
                          PCTRL_SPECIAL = 0x4000, PCTRL_TROUGH = 0x8000;

// The four values of one animation rule: StartCap, EndCap, Multiplier, Add.
struct sPylonAnimRule {
  float fStartCap, fEndCap, fMultiplier, fAdd;
};
enum PylonAnim : int { PANIM_LOFT = 0, PANIM_ROTATE, PANIM_INCLINE, PANIM_BANK, PANIM_LOOP_ROTATE, PANIM_COUNT };

struct sPylonControl {
  uint32_t uiFlags;
  uint32_t uiPylonTypeUniqueID;
  char* pcMeshFilename;
  int32_t iTopNode;
  int32_t aiSpecialNodes[4];
  int32_t iEndNode;
  sBraceControl sNormal;
  sBraceControl sLoop;
  float fCollisionPossibleRadius;
  float fCostPerUnit, fCostPer2DLength, fCostPerHeight;
  float fMinHeight, fMaxHeight, fMaxHeightDiffPerGSquareDist;
  float afAngles[10];  // entrance min/max at min/max distance, then the same four, then the two deviances
  uint32_t uiMinPlaceDistSq, uiMaxPlaceDistSq;
  float fMinPlaceDist, fMaxPlaceDist;
  float fMaxLoopHeightDifference;
  float fPylonStraightDotThreshold;
  uint32_t uiPylonWidthCells, uiPylonLengthCells;
  float fBaseLoftHeight, fFullLoftHeight, fTopNodeRise;
  uint32_t uiMaxStackedPylons;
  sPylonAnimRule asAnim[PANIM_COUNT];
  uint32_t uiModelRideType;
};

// Track texture flags, as the type's texture set names them.
inline constexpr uint32_t TEXTURE_SELF_ILLUMINATING = 0x4, TEXTURE_SCROLLS = 0x20;
// The master track mesh's creation record, and the sub-mesh descriptor made from it.
struct sTrackMeshParams {
  uint32_t uiFaces, uiVerts, uiVerts2, uiTextures, uiSpare;
  s3DPoint sBoundsMin, sBoundsMax;
  sMatrix sTransform;
  sDSubMesh sSubMesh;
};

// Type flags.
inline constexpr uint32_t CTYPE_NORMAL_PYLON = 0x1, CTYPE_SPECIAL_PYLON = 0x2, CTYPE_SCROLLS = 0x4,
                          CTYPE_SUSPENDED = 0x8, CTYPE_AUTO_BANK = 0x10, CTYPE_STATION_THREE = 0x20,
                          CTYPE_WINCH = 0x40, CTYPE_ALWAYS = 0x80, CTYPE_TROUGH = 0x100;

struct tag_sCoasterType {
  uint32_t uiFlags;
  float fCurviness, fStraightDivisor, fAutoBankDivisor;
  sTrackMeshParams* psMeshParams;
  tag_sDMeshSet* psMasterMesh;  // "TrackMaster", built while DMESH_BUILT is set
  sDTextureSet* psTextures;      // the file's textures, then the three shared ones
  uint32_t uiNumTextures;  // the file's, without the shared ones
  float fAccelerationPerHeight, fUphillAccelModifier, fDownhillAccelModifier;
  uint32_t uiSectionVerts, uiSectionVerts2, uiMeshParam;
  float fTrackHeightAdjust, fWinchSpeed, fMinSpeed, fMaxSpeedAtMinSetting, fMaxSpeedAtMaxSetting,
      fFrictionMultiplier, fBendElevationLow, fBendElevationHigh, fGravityX, fGravityY, fGravityZ, fForceMultiplier,
      fSpare;
  tag_sCrossSectionSelect* pasSelects;
  sCoasterRecord* pasCrossSections;
  uint32_t uiNumCrossSections;
  sCrossSectionPoint* pasPoints;
  sCrossSectionEdge* pasEdges;
  sCrossSectionPoint* pasOptimisedPoints;
  float* pasCollisionPoints;  // x, y pairs
  uint32_t uiNumCollisionPoints;
  float fInitialPylonLoftHeight;
  sCarType* psFrontCarType;
  sCarType* psCentreCarType;
  sCarType* psRearCarType;
  sCarType* pasCarTypes;
  uint32_t uiSectionFaces;
  sPylonControl sNormalControl;
  sPylonControl sSpecialControl;
  uint32_t uiMaxTrains, uiTrainReleaseRate;
  uint32_t uiCarKinds;
  uint32_t uiCarsPerTrain;
  uint32_t uiSeatsPerTrain;
  float fFrontCarSpacing, fStdCarSpacing, fEndCarSpacing;
  uint32_t uiTotalSeats;
  float fEntranceSizeInterval;
  float afExcitement[15];  // fInitialSickness to fTerrorScreamSustainExcitement
  uint32_t uiRideTypeID;
  uint32_t uiFlags2;  // bit 0 some cross-section blends
  uint32_t uiNumSelects;
  sCoasterRecord* psInvalidCrossSection;
  sCoasterRecord* psWinchCrossSection;
  // Set when every setup step succeeded; a type without it is never offered for building.
  int32_t iUsable;
  uint32_t uiNumCarTypes;
  int32_t iOwnCollisionPoints;
};

// The shared textures that follow the file's in every type.
inline constexpr const char* kCoasterSharedTextureFolder = "Data:Generic:Dynamic:Textures";

// The level's largest face and texture counts seen while loading types.
extern uint32_t gCoasterMaxSectionFaces;
extern uint32_t gCoasterMaxTextures;
// The message of the last failed setup step, or empty.
extern const char* gCoasterSetupError;

// Builds and registers the type of a coaster ride type; null when refused (a 51st type).
tag_sCoasterType* LoadCoasterType(uint32_t rideType, const char* itemFolder, CCoasterBalance* balance);
tag_sCoasterType* LoadCoasterTypeDataFile(uint32_t rideType, const char* itemFolder, const char* textureFolder,
                                          CCoasterBalance* balance);
int CreateCoasterFromSamFile(tag_sCoasterType* type, const char* textureFolder, CCoasterBalance* balance);
void SetCoasterTypeDefaults(tag_sCoasterType* type);
void SetupTrainType(tag_sCoasterType* type, const char* itemFolder);
void LoadCoasterPylons(tag_sCoasterType* type, const char* itemFolder);
void DestroyCoasterTypes();
void SetCurrentEditCoaster(tag_sCoasterInstance* coaster);
// The type of a ride type index, or null.
tag_sCoasterType* FindCoasterType(uint32_t rideType);
// 1 when the type's setup succeeded, so a coaster of it may be built.
int IsCoasterTypeBuildable(uint32_t rideType);

// The pylon control a brace's model answers to, and its active control group.
inline const sBraceControl* BraceGroup(const sPylonControl* control, int loop) {
  return control ? (loop ? &control->sLoop : &control->sNormal) : nullptr;
}

// Puts the module's globals into their start state before a game starts.
void __sinit_KVCoaster_cpp();

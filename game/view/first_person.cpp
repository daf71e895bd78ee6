// The first-person views: walking the park at eye height and riding an attraction on its camera
// node, the switches between them and the orbit view, and the walker's wall collisions.
#include <cmath>

#include "base/bkw_theme.h"
#include "base/log.h"
#include "base/mod_flags.h"
#include "engine/models/v3e2.h"
#include "game/coasters/coaster_instances.h"
#include "game/economy/object.h"
#include "game/interface/UIInterface.h"
#include "game/people/bkw_walkers.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/save/file_paths.h"
#include "game/sprites/screen_sprites.h"
#include "game/view/camera.h"
#include "game/view/data_nodes.h"
#include "game/view/level_lights.h"
#include "game/view/mesh_instancing.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/map_directions.h"

// Moves the player between the orbit view, walking and riding, and places the eye for the two
// first-person views. The mode is kept as bits in gFirstPersonFlags, changed mainly through
// SetCameraMode and ToggleFirstPersonWalkAround. A ride also needs a link to a node of its mesh,
// which SetupRideRideMatrixAndSuch makes and ClearRideLink drops, and which must exist before the
// riding mode is set. While walking, FirstPersonWalk carries the position over the map cell by
// cell and may start a ride at an entrance; FirstPersonEye then builds the camera matrix from the
// ground or from the linked node.
int32_t gFirstPersonFlags = 0;
float gFirstPersonTurn = 0, gFirstPersonPitch = 0;
s3DPoint gCameraSavedPosition = {};
float gCameraSavedYaw = 0;
uint32_t gFirstPersonRideInstance = 0;
tag_sRideAnimSet* gFirstPersonRideSet = nullptr;
// This and the matrix below point into the data node state of the ridden mesh and are not owned
// here, so they must be dropped before that mesh goes.
uint32_t* gFirstPersonRideFlagWord = nullptr;
sMatrix* gFirstPersonRideMatrix = nullptr;
namespace kvl {
// 1 puts the walker on the upper level of a tunnel top; other values count as the lower one.
int32_t gBkwFirstPersonRoof = 0;
}

namespace {

constexpr uint32_t kCameraNodeType = 0x1000;
constexpr uint32_t kSeatNodeType = 0x80;
constexpr uint32_t kCarriesCamera = 0x4;
constexpr uint32_t kRidden = 0x2000;
constexpr uint32_t kHideNode = 0x8000;
constexpr int32_t kLowByteKept = 0x41;
constexpr float kPi = 3.14159265f;

bool AnyFirstPerson() { return (gFirstPersonFlags & FP_ANY) != 0; }

// Texturing is switched off only if it was on, and FP_TEXTURING remembers that, so Leaving does
// not switch on what was off before.
void Entering() {
  DisableRideHighlight(1);
  gUIInterface.ShowFirstPersonWindow(true);
  if (IsProceduralTexturingActive()) {
    gFirstPersonFlags |= FP_TEXTURING;
    DisableProceduralTexturing();
  }
}

void Leaving() {
  DisableRideHighlight(0);
  gUIInterface.ShowFirstPersonWindow(false);
  if (gFirstPersonFlags & FP_TEXTURING) {
    gFirstPersonFlags &= ~FP_TEXTURING;
    EnableProceduralTexturing();
  }
}

// Replaces the mode bits in the low byte and leaves the higher bits alone. Flags of 0x8C7 with
// nothing to add become 0x841.
void KeepLowByte(int32_t add) { gFirstPersonFlags = (gFirstPersonFlags & ~0xFF) | (gFirstPersonFlags & kLowByteKept) | add; }

// A cell coordinate of a world position: truncated, NaN and negatives 0, clamped to the terrain.
int32_t CellOf(float v, int32_t size) {
  // Cells are 10 units wide, so 37.5 lies in cell 3. The upper test comes before the cast because
  // converting a float too large for an int is undefined.
  int32_t c = v / 10 > 0 ? (v / 10 >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(v / 10)) : 0;
  const int32_t last = size > 0 ? size - 1 : 0;
  return c > last ? last : c;
}

tag_sRideAnimSet* RideSet(uint32_t instance) {
  // Instance 0 stands for no ride, so slot 0 is never handed out.
  if (instance == 0 || instance >= static_cast<uint32_t>(kRideSetSlots)) return nullptr;
  return gRideAnimSets[instance];
}

tag_sV3E2Header* SetModel(const tag_sRideAnimSet* set) { return set && set->mesh ? set->mesh->model : nullptr; }

// The camera node's record with the identifier, 0xFFFFFFFF when none.
uint32_t CameraNode(const tag_sRideAnimSet* set, uint32_t identifier) {
  const tag_sV3E2Header* model = SetModel(set);
  return model ? FindDataNodeIndexByID(model, kCameraNodeType, identifier) : 0xFFFFFFFFu;
}

// A ride of a converted sibling-game world may carry no camera node; its rider then sits at its
// first seat (the seat node with identifier 1, else the first seat node). 0xFFFFFFFF when none.
uint32_t ConvertedSeatNode(const tag_sRideAnimSet* set) {
  if (!gModBkwWorlds || !kvl::gBkwThemeIsMod) return 0xFFFFFFFFu;
  const tag_sV3E2Header* model = SetModel(set);
  if (!model) return 0xFFFFFFFFu;
  const uint32_t first = FindDataNodeIndexByID(model, kSeatNodeType, 1);
  return first != 0xFFFFFFFFu ? first : FindNthDataNodeIndex(model, kSeatNodeType, 1);
}

// Leaves gFirstPersonRideSet alone, because the callers that end a ride still need it afterwards
// to take kRidden off the set.
void ClearRideLink() {
  if (gFirstPersonRideFlagWord) *gFirstPersonRideFlagWord &= ~kCarriesCamera;
  gFirstPersonRideInstance = 0;
  gFirstPersonRideFlagWord = nullptr;
  gFirstPersonRideMatrix = nullptr;
}

void ShowNode(tag_sMiniNode* node, bool show) {
  if (!node) return;
  if (show)
    node->ul_Flags &= ~kHideNode;
  else
    node->ul_Flags |= kHideNode;
}

float Frac(float v) { return v - std::floor(v); }
// Unlike CellOf, this has no upper clamp, so a position past the terrain gives a cell past it.
int32_t CellIndex(float v) { return v / 10 > 0 ? static_cast<int32_t>(v / 10) : 0; }

// Keeps a coordinate inside the cell it started in: its last point moving up, its start moving down.
float HoldInCell(float v, int32_t cell, float step) {
  // Guards against rounding at the edge: in cell 3, a value that slips past 40 moving up becomes
  // 39.999, and one that slips below 30 moving down becomes 30.
  if (CellIndex(v) == cell) return v;
  return step > 0 ? static_cast<float>(cell) * 10 + 9.999f : static_cast<float>(cell) * 10;
}

uint8_t MapByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 127 ? 127 : v)); }

// Under a converted world's open tunnel top the same cells exist twice, on the top and on the
// floor below it, and the walker's level says which walls a step meets: on the upper level the
// plain walking rules, below it those of the route under the top (which may be entered from the
// ground round the top and left the same way).
NavMode WalkerNavMode(int32_t x, int32_t z) {
  constexpr NavMode kWalking = 2;
  if (!kvl::BkwTunnelTopActive()) return kWalking;
  const bool upper = kvl::BkwUpperLevel(x, z, kvl::gBkwFirstPersonRoof == 1 ? 1 : 0);
  return upper ? kWalking : kWalking | kNavUnderTunnelTop;
}

// The walker's eyes stand 5 over the ground it walks on: the tunnel's floor on a covered cell
// below the top, else the terrain.
float WalkerEyeHeight(float x, float z) {
  if (kvl::BkwTunnelTopActive() && kvl::gBkwFirstPersonRoof != 1 && kvl::BkwCoveredCell(CellIndex(x), CellIndex(z)))
    return BkwTunnelFloorHeightQuick(x, z) + 5;
  return DetermineHFieldHeightQuick(x, z) + 5;
}

}  // namespace

int CameraInFirstPerson() { return AnyFirstPerson() ? 1 : 0; }

// Kind 2 is walking, 4 is riding and 64 drops both. Returns 1 when the mode was set, or for kind
// 64, and 0 when a toggle switched it off or the request was refused. A refused call still clears
// the seat view and the staff-following bit and sets the ride meshes up again.
int SetCameraMode(int kind, int toggle, int rideInstance, int force, int* backToWalking, int seatView) {
  gFirstPersonFlags &= ~FP_SEAT_VIEW;
  if (backToWalking) *backToWalking = 0;
  // Read before the flags change, so that Entering and Leaving run only on the passage between the
  // orbit view and first person, not between walking and riding.
  const bool wasOn = AnyFirstPerson();
  int result = 0;
  if (kind == 2) {
    // Without force, walking can't replace an external view or a ride.
    if (!(gFirstPersonFlags & (FP_EXTERNAL | FP_RIDING)) || force) {
      if (toggle && (gFirstPersonFlags & FP_WALKING)) {
        KeepLowByte(0);
        if (wasOn) Leaving();
      } else {
        KeepLowByte(FP_WALKING);
        if (!wasOn) Entering();
        result = 1;
      }
    }
  } else if (kind == 4) {
    if (!(gFirstPersonFlags & (FP_EXTERNAL | 0x10 | FP_WALKING)) || force) {
      if (toggle && (gFirstPersonFlags & FP_RIDING)) {
        KeepLowByte(0);
        if (wasOn) {
          // A ride begun from another first-person view falls back to walking. Leaving is skipped
          // then, because the first-person window and the texturing state have to stay as they
          // are.
          if (!(gFirstPersonFlags & FP_BACK_TO_WALKING)) {
            Leaving();
          } else {
            gFirstPersonFlags = (gFirstPersonFlags & ~0x4be) | FP_WALKING;
            if (backToWalking) *backToWalking = 1;
          }
        }
      } else {
        KeepLowByte(FP_RIDING);
        // First person is already on, so Entering must not run again; the extra bit records where
        // the ride's end has to lead.
        if (wasOn) {
          gFirstPersonFlags |= FP_BACK_TO_WALKING;
        } else {
          Entering();
          if (seatView) {
            gFirstPersonFlags |= FP_SEAT_VIEW;
            gFirstPersonTurn = 0;
            gFirstPersonPitch = 0;
          }
        }
        result = 1;
      }
    }
  } else if (kind == 64) {
    gFirstPersonFlags &= ~0xbe;
    if (wasOn) Leaving();
    result = 1;
  }
  // Must follow the flag changes, since the node visibility is worked out from the new mode.
  Setup1stPersonRideMeshes(rideInstance);
  gFirstPersonFlags &= ~FP_FOLLOWING_STAFF;
  return result;
}

// Going in needs the pointer over a walkable, path, queue or grass cell; going out has no such
// condition.
void ToggleFirstPersonWalkAround() {
  const bool wasOn = AnyFirstPerson();
  if (!wasOn) {
    CMap* map = MAP_World();
    const CMapCell* cell = map ? map->GetMapCell(CellOf(gPointerWorldPosn.x, gHeightfieldWidth),
                                                 CellOf(gPointerWorldPosn.z, gHeightfieldHeight))
                               : nullptr;
    if (!cell || !(cell->IsWalkable() || cell->IsPath() || cell->IsQueue() || cell->IsGrass())) return;
  }
  // During a ride or an external view the mode itself is not toggled; only the seat view is
  // dropped.
  if (gFirstPersonFlags & (FP_EXTERNAL | FP_RIDING)) {
    gFirstPersonFlags &= ~FP_SEAT_VIEW;
  } else if (gFirstPersonFlags & FP_WALKING) {
    gFirstPersonFlags &= ~0x8be;
    if (wasOn) Leaving();
  } else {
    gFirstPersonFlags = (gFirstPersonFlags & ~0x8be) | FP_WALKING;
    if (!wasOn) Entering();
  }
  Setup1stPersonRideMeshes(0);
  gFirstPersonFlags &= ~FP_FOLLOWING_STAFF;
  if (AnyFirstPerson()) {
    // A walk starts on the upper level, and BkwRoofAfterStep changes that as cells are crossed.
    kvl::gBkwFirstPersonRoof = 1;
    // Keeps the park view for the way back, then drops the walker where the pointer is. The height
    // is saved as 0.
    gCameraSavedPosition = {gCameraPosition.x, 0, gCameraPosition.z};
    gCameraSavedYaw = gCameraF5BF4;
    gCameraPosition.x = gPointerWorldPosn.x;
    gCameraPosition.z = gPointerWorldPosn.z;
    ESP_SwitchToFirstPersonSprites();
  } else {
    gCameraPosition = gCameraSavedPosition;
    gCameraF5BF4 = gCameraSavedYaw;
    ESP_SwitchToThirdPersonSprites();
  }
}

// Links the camera to a node of the ride's mesh. During a ride it only drops the link and still
// returns 1, which lets the caller go on to SetCameraMode and toggle the ride off.
int SetupRideRideMatrixAndSuch(int rideInstance, int seat) {
  if (rideInstance == 0) return 0;
  if (gFirstPersonFlags & FP_RIDING) {
    ClearRideLink();
    return 1;
  }
  tag_sRideAnimSet* set = RideSet(static_cast<uint32_t>(rideInstance));
  if (!set || !set->mesh) return 0;
  // Tries the wanted seat's camera node, then camera node 1, then the seat of a converted ride.
  uint32_t record = CameraNode(set, static_cast<uint32_t>(seat));
  if (record == 0xFFFFFFFFu) record = CameraNode(set, 1);
  if (record == 0xFFFFFFFFu) record = ConvertedSeatNode(set);
  sDataNodeState* state = set->mesh->dataNodes;
  if (record == 0xFFFFFFFFu || !state || !state->entries) return 0;
  sDataNodeEntry& entry = state->entries[record];
  // Every refusal comes before the first global is written, so a failed link changes nothing.
  if (!entry.world) return 0;
  gFirstPersonRideInstance = static_cast<uint32_t>(rideInstance);
  gFirstPersonRideSet = set;
  gFirstPersonRideFlagWord = &entry.flags;
  entry.flags |= kCarriesCamera;
  gFirstPersonRideMatrix = entry.world;
  // FirstPersonEye blends with the matrix of the frame before, so it starts out equal to the
  // current one and the first frame shows no jolt.
  gCameraMatrixA = *entry.world;
  return 1;
}

// Starts a ride, or ends the one in progress: with FP_RIDING set, the link step passes and
// SetCameraMode toggles the mode off, giving 0. Only a ride that starts returns 1.
int ToggleRideRideIn1stPerson(int rideInstance, int spriteMode, int force, int* backToWalking, int seat,
                              int seatView) {
  ClearRideLink();
  if ((gFirstPersonFlags & FP_RIDING) && gFirstPersonRideSet) gFirstPersonRideSet->flags &= ~kRidden;
  // A coaster is ridden on one of its cars, so from here on the instance is that of the car.
  if (IsCoaster(static_cast<uint32_t>(rideInstance)))
    rideInstance = static_cast<int>(GetCoaster1stPersonCar(static_cast<uint32_t>(rideInstance)));
  int result = 0;
  // The link is tried first: when no usable node is found, the mode is not touched.
  if (SetupRideRideMatrixAndSuch(rideInstance, seat) &&
      SetCameraMode(4, 1, rideInstance, force, backToWalking, seatView)) {
    tag_sRideAnimSet* set = RideSet(static_cast<uint32_t>(rideInstance));
    if (set && set->mesh) {
      KVProcessEmbeddedData(set->mesh);
      set->flags |= kRidden;
    }
    result = 1;
    // The park view the rider leaves behind, which the runs compare with where it is later.
    KellsUtilities::UDebug("riding ride %d, the park view looking at %.2f, %.2f\n", rideInstance, gCameraPosition.x,
                           gCameraPosition.z);
  }
  // A ride that ended in walking keeps the first-person sprites, whatever spriteMode says.
  if (spriteMode == 1 || (gFirstPersonFlags & FP_WALKING))
    ESP_SwitchToFirstPersonSprites();
  else
    ESP_SwitchToThirdPersonSprites();
  return result;
}

// Returns 0 when no ride is on. The instance is copied out first because ClearRideLink sets it to
// 0.
int StopRidingRideIn1stPerson() {
  if (!(gFirstPersonFlags & FP_RIDING)) return 0;
  int instance = static_cast<int>(gFirstPersonRideInstance);
  ClearRideLink();
  if (gFirstPersonRideSet) gFirstPersonRideSet->flags &= ~kRidden;
  gFirstPersonRideSet = nullptr;
  if (IsCoaster(static_cast<uint32_t>(instance)))
    instance = static_cast<int>(GetCoaster1stPersonCar(static_cast<uint32_t>(instance)));
  int backToWalking = 0;
  // The link is already cleared, so this only ends the ride.
  SetupRideRideMatrixAndSuch(instance, 1);
  // With toggle set and FP_RIDING still on, this call takes the branch that ends the ride, and it
  // reports whether walking resumes.
  SetCameraMode(4, 1, instance, 0, &backToWalking, 0);
  if (gFirstPersonFlags & FP_WALKING)
    ESP_SwitchToFirstPersonSprites();
  else
    ESP_SwitchToThirdPersonSprites();
  // The walker still stands on the entrance cell stepped onto before the ride, and that cell is
  // how the ride and its exit are found.
  if (backToWalking) MoveCameraOverRideExit();
  return 1;
}

// Shows or hides the nodes of every ride mesh by the flag bits of its embedded records. Outside
// first person all nodes are shown. In first person 0x4000000 hides and 0x8000000 shows on every
// ride; 0x10000000 and 0x20000000 do the same on the ridden one only.
void Setup1stPersonRideMeshes(int rideInstance) {
  const int32_t count = gRideCountA + gRideCountB;
  const bool firstPerson = AnyFirstPerson();
  for (int32_t i = 1; i <= count && i < kRideSetSlots; ++i) {
    tag_sV3E2Header* model = SetModel(gRideAnimSets[i]);
    const auto* records = model ? V3E2At<sEmbeddedData>(model->p_Embedded) : nullptr;
    for (uint32_t r = 0; records && r < model->us_NumEmbedded; ++r) {
      tag_sMiniNode* node = DataNodeOfRecord(model, r);
      const uint32_t flags = records[r].ul_Flags;
      if (!firstPerson) {
        ShowNode(node, true);
        continue;
      }
      if (flags & 0x4000000) ShowNode(node, false);
      if (flags & 0x8000000) ShowNode(node, true);
      // Comes last so that it overrides the general pair: a record with 0x8000000 and 0x10000000
      // is visible to a walker but hidden from its own rider. Where both bits of a pair are set,
      // showing wins.
      if ((gFirstPersonFlags & FP_RIDING) && i == rideInstance) {
        if (flags & 0x10000000) ShowNode(node, false);
        if (flags & 0x20000000) ShowNode(node, true);
      }
    }
  }
}

// Goes from an entrance cell to its parent cell and on to the object standing there. Gives null
// for other cells, for things that are not objects and for rides marked CannotRide; an object
// without database info passes.
CObject* GetThingAtPosnIfEntrance(int x, int y) {
  CMap* map = MAP_World();
  const CMapCell* cell = map ? map->GetMapCell(x, y) : nullptr;
  if (!cell || !cell->IsEntrance()) return nullptr;
  const CMapCell* parent = map->GetMapCell(cell->mParentID);
  CThing* thing = parent ? GetThing(parent->GetObjectThingId()) : nullptr;
  if (!thing || thing->mModel != CThing::MODEL_OBJECT) return nullptr;
  auto* object = static_cast<CObject*>(thing);
  const RideInfo* info = object->GetDBInfo();
  if (info && info->mBalance.Int("UsageInfo", "CannotRide") != 0) return nullptr;
  return object;
}

CObject* GetThingAtPosnIfEntrance(float x, float z) {
  return GetThingAtPosnIfEntrance(CellOf(x, gHeightfieldWidth), CellOf(z, gHeightfieldHeight));
}

// Returns 1 once the ride has been asked to start, which tells FirstPersonWalk to stop the step.
int RideRideIfRequired(s3DPoint* position) {
  CObject* object = GetThingAtPosnIfEntrance(position->x, position->z);
  if (!object || !IsRideRideable(object, static_cast<int>(object->MeshInstanceID))) return 0;
  object->GoFirstPerson(1);
  return 1;
}

void MoveCameraOverRideExit() {
  CObject* object = GetThingAtPosnIfEntrance(gCameraPosition.x, gCameraPosition.z);
  CMap* map = MAP_World();
  if (!object || !map || object->mExitPos == 0) return;
  // The exit position counts from 1, with 0 for none, in rows of 128 cells. An mExitPos of 1293
  // gives id 1292, cell (12, 10), whose centre is at x 125, z 105.
  const int32_t id = object->mExitPos - 1;
  gCameraPosition.x = static_cast<float>(id % 128 * 10 + 5);
  gCameraPosition.z = static_cast<float>(id / 128 * 10 + 5);
  KellsUtilities::UDebug("first-person walker off the ride at its exit (%d, %d)\n", id % 128, id / 128);
  const CMapCell* exit = map->GetMapCell(object->mExitPos);
  // Faces the walker by the exit's direction bit: 1 looks towards lower z, 4 towards higher x, 16
  // towards higher z and 64 towards lower x. With no cell, or more than one of these bits, the yaw
  // stays.
  switch (exit ? exit->GetDirection() & 0x55 : 0) {
    case 1: gCameraF5BF4 = kPi; break;
    case 4: gCameraF5BF4 = kPi / 2; break;
    case 16: gCameraF5BF4 = 0; break;
    case 64: gCameraF5BF4 = 3 * kPi / 2; break;
    default: break;
  }
}

// One source of a camera is enough: the mesh of a track ride, a tour, a coaster car, or camera
// node 1 of the ride's own mesh.
int IsRideRideable(CObject* object, int rideInstance) {
  if (!object) return 0;
  if (object->mTrackRideHandle && BMP_GetCameraMesh(object->mTrackRideHandle)) return 1;
  if (const int32_t base = static_cast<int32_t>(RSSE_GetTourBaseID(object->Script())))
    if (FLY_GetCameraMesh(base)) return 1;
  if (IsCoaster(static_cast<uint32_t>(rideInstance)) && GetCoaster1stPersonCar(static_cast<uint32_t>(rideInstance)))
    return 1;
  return CameraNode(RideSet(static_cast<uint32_t>(rideInstance)), 1) != 0xFFFFFFFFu ? 1 : 0;
}

// For a coaster the linked instance is the car's, so the coaster's own number need not match.
int IsRideFirstPersonRide(int rideInstance) {
  return (gFirstPersonFlags & FP_RIDING) && static_cast<uint32_t>(rideInstance) == gFirstPersonRideInstance ? 1 : 0;
}

int GetFirstPersonRideID() {
  return (gFirstPersonFlags & FP_RIDING) ? static_cast<int>(gFirstPersonRideInstance) : 0;
}

// Moves position along step to the first cell boundary, puts the result in next and leaves the
// unused part in step. Returns 1 while something is left, so the caller repeats. From x 34 with a
// step of 12, the boundary at 40 is half the step away: next is 40 and 6 remains.
int GetNextGridsquare(s3DPoint* position, s3DPoint* step, s3DPoint* next) {
  const int32_t cx = CellIndex(position->x), cz = CellIndex(position->z);
  auto fraction = [](float v, float s) {
    // Any value from 1 up means no boundary within this step, so an axis without movement is never
    // the one crossed.
    if (s == 0) return 2.0f;
    const float f = Frac(v / 10);
    return s > 0 ? (1 - f) / (s / 10) : f / (-s / 10);
  };
  float fx = fraction(position->x, step->x), fz = fraction(position->z, step->z);
  if (fx == fz) {
    // Through a corner: the z boundary first.
    step->x /= 1.01f;
    // Scaled with the step above, so the z boundary is now strictly nearer and a corner is passed
    // as two plain crossings, each with its own wall test.
    fx *= 1.01f;
  }
  const float nearer = fx < fz ? fx : fz;
  if (nearer >= 1) {
    *next = {position->x + step->x, position->y, position->z + step->z};
    next->x = HoldInCell(next->x, cx, step->x);
    next->z = HoldInCell(next->z, cz, step->z);
    return 0;
  }
  // The references let one piece of code serve both axes: a is the one being crossed, b the other.
  const bool alongX = fx < fz;
  float& a = alongX ? next->x : next->z;
  float& b = alongX ? next->z : next->x;
  float& stepA = alongX ? step->x : step->z;
  float& stepB = alongX ? step->z : step->x;
  const float fromA = alongX ? position->x : position->z, fromB = alongX ? position->z : position->x;
  const int32_t cellA = alongX ? cx : cz, cellB = alongX ? cz : cx;
  next->y = position->y;
  // Directions are 0 for lower z, 1 for higher x, 2 for higher z and 3 for lower x.
  const uint8_t direction = alongX ? (stepA > 0 ? 1 : 3) : (stepA > 0 ? 2 : 0);
  if (MAP_wall_in_way(MapByte(cx), MapByte(cz), direction, WalkerNavMode(cx, cz))) {
    // Stops just inside the cell and drops this axis's movement. The other axis keeps its share,
    // so the walker slides along the wall.
    a = stepA > 0 ? static_cast<float>(cellA) * 10 + 9.999f : static_cast<float>(cellA) * 10;
    stepA = 0;
  } else {
    a = fromA + stepA * nearer;
    stepA *= 1 - nearer;
    // Moving down, the boundary itself still belongs to the old cell: 30 is in cell 3 and becomes
    // 29.999. Without the nudge the next pass would meet the same boundary again.
    if (CellIndex(a) == cellA) a += stepA > 0 ? 0.001f : -0.001f;
  }
  b = HoldInCell(fromB + stepB * nearer, cellB, stepB);
  stepB *= 1 - nearer;
  return stepA != 0 || stepB != 0 ? 1 : 0;
}

// Returns the walking speed, 0 on a ride. A ride takes nx as a turn held relative to the seat, so
// 0.6 gives 1.4; walking takes it as a turning rate, so 0.9 gives 0.0012 a millisecond.
float FirstPersonSteer(float dt, float nx, float ny) {
  float speed = 0;
  if (gFirstPersonFlags & FP_RIDING_MASK) {
    gFirstPersonTurn = nx < -0.2f ? 3.5f * (nx + 0.2f) : (nx > 0.2f ? 3.5f * (nx - 0.2f) : 0.0f);
  } else if (gFirstPersonFlags & FP_WALKING) {
    const float turn = nx < -0.4f ? 2 * (nx + 0.4f) : (nx > 0.4f ? 2 * (nx - 0.4f) : 0.0f);
    if (gCameraModeA & CAM_TURN_LEFT) gCameraF5BF4 -= 0.0012f * dt;
    if (gCameraModeA & CAM_TURN_RIGHT) gCameraF5BF4 += 0.0012f * dt;
    const bool in = (gCameraModeA & CAM_ZOOM_IN) != 0, out = (gCameraModeA & CAM_ZOOM_OUT) != 0;
    if (in != out) speed = in ? 0.1f : -0.1f;
    // Adds to the keys: with zoom-in the speed doubles to 0.2, with zoom-out the two cancel.
    if (gCameraModeA & CAM_RIGHT_BUTTON) speed += 0.1f;
    gCameraF5BF4 += 0.0012f * dt * turn;
  }
  gFirstPersonPitch = ny < -0.4f ? -ny - 0.4f : (ny > 0.2f ? 1.2f * (0.2f - ny) : 0.0f);
  return speed;
}

void FirstPersonWalk(float dt) {
  s3DPoint step{dt * gCameraF5BB4.x, 0, dt * gCameraF5BB4.z};
  // Drops tiny remains of movement, so a walker almost at rest skips the map work.
  if (std::fabs(step.x) < 0.0001f) step.x = 0;
  if (std::fabs(step.z) < 0.0001f) step.z = 0;
  if (step.x == 0 && step.z == 0) return;
  s3DPoint next{};
  // Each pass crosses at most one boundary; a frame's step crosses only a few.
  for (int pass = 0; pass < 64; ++pass) {
    const int more = GetNextGridsquare(&gCameraPosition, &step, &next);
    const int32_t fromX = CellIndex(gCameraPosition.x), fromZ = CellIndex(gCameraPosition.z);
    const int32_t toX = CellIndex(next.x), toZ = CellIndex(next.z);
    const bool moved = toX != fromX || toZ != fromZ;
    gCameraPosition.x = next.x;
    gCameraPosition.z = next.z;
    // The new level depends on the cell left, the level held there and the cell entered, so it has
    // to be worked out at each crossing and not once for the whole step.
    if (moved && kvl::BkwTunnelTopActive()) {
      kvl::gBkwFirstPersonRoof = kvl::BkwRoofAfterStep(fromX, fromZ, kvl::gBkwFirstPersonRoof == 1 ? 1 : 0, toX, toZ);
      // Which level the walker took, where the runs can see it; only round the top, so that a walk
      // elsewhere in the world adds nothing to the log.
      if (kvl::BkwInTunnel(fromX, fromZ) || kvl::BkwInTunnel(toX, toZ))
        KellsUtilities::UDebug("first-person walker into cell (%d, %d) at %.2f, %.2f: roof %d, eyes at %.2f\n", toX,
                               toZ, gCameraPosition.x, gCameraPosition.z, static_cast<int>(kvl::gBkwFirstPersonRoof),
                               WalkerEyeHeight(gCameraPosition.x, gCameraPosition.z));
    }
    // The rest of the step is given up, which leaves the walker on the entrance cell.
    if (moved && RideRideIfRequired(&gCameraPosition)) return;
    if (!more) return;
  }
}

// Softens a ride's shaking by mixing in the previous frame's rotation, less the longer the frame
// took: 100 ms weighs it 0.45, and beyond 1000 ms it is ignored. The position is taken from the
// current matrix unmixed.
void ApplyHeadsOnRidesBumpage(const sMatrix* current, const sMatrix* previous, float dt, sMatrix* out) {
  float a, b;
  if (dt > 1000) {
    a = 1, b = 0;
  } else if (dt >= 1) {
    b = 0.5f * (1000 - dt) / 1000;
    a = 1 - b;
  } else {
    a = 0.50049996f, b = 0.4995f;
  }
  *out = *current;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out->m[4 * r + c] = current->m[4 * r + c] * a + previous->m[4 * r + c] * b;
}

void FirstPersonEye(float dt) {
  sMatrix m;
  SetMatrixIdentity(&m);
  if (gFirstPersonFlags & FP_RIDING_MASK) {
    // Without a linked matrix the camera stays as the last frame left it.
    if (!gFirstPersonRideMatrix) return;
    ApplyHeadsOnRidesBumpage(gFirstPersonRideMatrix, &gCameraMatrixA, dt, &m);
    // Stores the node's own matrix, not the mixed one, so the smoothing reaches back one frame
    // only.
    gCameraMatrixA = *gFirstPersonRideMatrix;
    const float angles[2] = {gFirstPersonPitch, gFirstPersonTurn};
    RotateLMatrixXYZNoTrans(&m, ROTATE_XY, angles);
    gCameraViewPoint = {m.m[12], m.m[13], m.m[14]};
  } else {
    gCameraViewPoint = {gCameraPosition.x, WalkerEyeHeight(gCameraPosition.x, gCameraPosition.z), gCameraPosition.z};
    SetLMatrixOrientationHi(&m, gFirstPersonPitch, gCameraYaw);
    m.m[12] = gCameraViewPoint.x;
    m.m[13] = gCameraViewPoint.y;
    m.m[14] = gCameraViewPoint.z;
  }
  gCameraTarget = gCameraPosition;
  CameraUseMatrix(m);
}

void Load1stPersonMesh() {}

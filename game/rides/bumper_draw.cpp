// Track rides: placing each ride's cars on the ground for a drawn frame (tilted to the slope,
// bobbing on water, leaning into bends, with a driver or wake mesh), the particle effects at a car,
// and its engine and one-shot sounds.
#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "game/economy/object.h"
#include "game/media/sound_layer.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/sprites/particles.h"
#include "game/view/data_nodes.h"
#include "game/world/park_sounds.h"
#include "game/world/ride_height_maps.h"

uint32_t (*gBumpGroundAt)(int32_t cellX, int32_t cellZ) = [](int32_t x, int32_t z) { return GetRideIDAtCell(x, z); };
// May be null, in which case no probe gets a surface height; gBumpGroundAt is called unchecked and
// must stay set.
const RideSurface* (*gBumpSurfaceOf)(uint32_t instance) = RideSurfaceOfInstance;

namespace {

constexpr float kPi = 3.14159265f;
// Map units per sound unit and per world unit: a 3072-unit cell is 10 world units wide, hence the
// divisions by 10 below, but about 10.15 sound units, so the two kinds of position do not mix.
constexpr double kSoundUnit = 302.7, kWorldUnit = 307.2;

// One probe point of a car.
struct Probe {
  tagBUMP* car;
  uint32_t ground;
  int32_t facing;
  float cx, cz;
  float x, z;
  float height;
};
// Scratch space that each BMP_DrawCarsForRide call refills from the start; four probes a car make
// room for 256 cars.
Probe gProbes[1024];

int32_t SoundX(const tagBUMP* car) { return BumpToInt(car->x / kSoundUnit); }
int32_t SoundZ(const tagBUMP* car) { return BumpToInt(car->z / kSoundUnit); }

tag_sNode* RootOf(int32_t instance) {
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(instance));
  if (!set || !set->mesh || !set->mesh->model || !set->mesh->model->p_Root) return nullptr;
  return V3E2At<tag_sNode>(set->mesh->model->p_Root);
}

const sDataNodeEntry* NodeEntry(const tagBUMP* car, int32_t node) {
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(car->mesh));
  tag_sMesh* mesh = set ? set->mesh : nullptr;
  if (!GetDataNodeWorldMatrix(mesh, node)) return nullptr;
  return &mesh->dataNodes->entries[node];
}

// Particle positions are in 1/1024 units: 1.5 becomes 1536.
int32_t P(float v) { return BumpToInt(static_cast<double>(v) * 1024.0); }

int32_t ScriptOf(const tagBUMPRIDE* ride) {
  uint32_t thing = 0;
  TrackRideIdToThingId(BumpRideId(ride), &thing);
  const CThing* t = GetThing(thing);
  return t && t->mModel == CThing::MODEL_OBJECT ? static_cast<const CObject*>(t)->mRideScriptHandle : 0;
}

int32_t SineEntry(int32_t k) { return gHostSineTable[static_cast<uint32_t>(k) & 511]; }

// The bob of a wave k steps per age, moved on by t.
float Wave(int32_t k, int32_t age, float t) {
  // Only the step in the sine table's turn counts: the product wraps.
  const uint32_t at = static_cast<uint32_t>(k) * static_cast<uint32_t>(age);
  const float now = static_cast<float>(SineEntry(static_cast<int32_t>(at)));
  // Carries on the change of the last age step. With k 6, age 10 and t 0.5 this is entry 60 plus
  // half the difference between entries 60 and 54.
  return now + t * (now - static_cast<float>(SineEntry(static_cast<int32_t>(at - static_cast<uint32_t>(k)))));
}

void PlaceMesh(int32_t instance, float x, float y, float z, float ax, float ay, float az) {
  tag_sNode* root = RootOf(instance);
  if (!root) return;
  SetLMatrixIdentityNoTrans(&root->s_Matrix);
  root->s_Matrix.m[12] = x, root->s_Matrix.m[13] = y, root->s_Matrix.m[14] = z;
  const float angles[3] = {ax, ay, az};
  RotateLMatrixXYZNoTrans(&root->s_Matrix, ROTATE_ZXY, angles);
}

}  // namespace

// ---- Effects ----

void EmitterAt(tagBUMP* car, int32_t kind) {
  float x = static_cast<float>(car->x / kWorldUnit), y = car->height, z = static_cast<float>(car->z / kWorldUnit);
  // The mesh's matrix holds the position last drawn, hover and bob included, so it wins over the
  // car's own coordinates.
  if (const tag_sNode* root = RootOf(car->mesh)) x = root->s_Matrix.m[12], y = root->s_Matrix.m[13], z = root->s_Matrix.m[14];
  PAR_InitEmitter(kind, P(x), P(y), P(z));
}

void LaunchFromHead(tagBUMP* car, int32_t kind, int32_t node) {
  float pos[3] = {0, 0, 0}, dir[3] = {0, 0, 1024};
  if (const sDataNodeEntry* e = NodeEntry(car, node)) {
    pos[0] = e->world->m[12], pos[1] = e->world->m[13], pos[2] = e->world->m[14];
    s3DPoint v{e->world->m[8], e->world->m[9], e->world->m[10]};
    // An axis of no length keeps the default direction along z. The direction is already scaled to
    // 1024, so it goes through BumpToInt below and not through P.
    if (NormaliseVector(&v) > 0) {
      const float sign = (e->flags & DNODE_MIRRORED) ? -1024.0f : 1024.0f;
      dir[0] = v.x * sign, dir[1] = v.y * sign, dir[2] = v.z * sign;
    }
  }
  PAR_InitEmitterLaunch(kind, P(pos[0]), P(pos[1]), P(pos[2]), BumpToInt(dir[0]), BumpToInt(dir[1]),
                        BumpToInt(dir[2]));
}

void FollowHead(tagBUMP* car) {
  if (car->smokeEmitter == -1) return;
  if (const sDataNodeEntry* e = NodeEntry(car, car->emitNodeA))
    PAR_SetEmitterPos(car->smokeEmitter, P(e->world->m[12]), P(e->world->m[13]), P(e->world->m[14]));
}

// ---- Sound ----

int32_t BumpAttractionSound(const tagBUMPRIDE* ride, int32_t event, const tagBUMP* car) {
  // Only event 1 passes on the running engine sound; other events send handle 0. The returned
  // handle is the one the move gives back, and it may be 0.
  const int32_t handle = car->engineSound && event == 1 ? car->engineSound : 0;
  int32_t h = SND_SendIndirectedEvent(ScriptOf(ride), handle, gSoundBanks[7], event, SoundX(car), 0, SoundZ(car));
  if (h) h = static_cast<int32_t>(SOUND_MoveSoundEffect(static_cast<uint32_t>(h), SoundX(car), 0, SoundZ(car)));
  return h;
}

void BumpStartEngine(tagBUMPRIDE* ride, tagBUMP* car) { car->engineSound = BumpAttractionSound(ride, 0, car); }

void BumpFadeEngine(tagBUMP* car) {
  if (car->engineSound) SOUND_FadeSoundEffect(static_cast<uint32_t>(car->engineSound));
  // A zero handle makes PossitionSound1 and UpdateSound skip the car from here on.
  car->engineSound = 0;
}

void PossitionSound1(tagBUMP* car) {
  if (car->engineSound)
    car->engineSound = static_cast<int32_t>(
        SOUND_MoveSoundEffect(static_cast<uint32_t>(car->engineSound), SoundX(car), 0, SoundZ(car)));
}

void UpdateSound(tagBUMP* car, tagBUMPRIDE* ride) {
  if (!car->engineSound) return;
  PossitionSound1(car);
  // The move can hand back 0, and then there is no sound left to set a parameter on.
  if (!car->engineSound) return;
  const int32_t code = RSSE_GetSoundEventCode(static_cast<uint32_t>(ScriptOf(ride)), 10);
  car->engineSound = static_cast<int32_t>(SOUND_SetParamValue(static_cast<uint32_t>(car->engineSound), code,
                                                              static_cast<uint32_t>(car->speed / 3)));
}

void SingleSoundAtBump(tagBUMP* car, int32_t event) {
  SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[2]), static_cast<uint32_t>(event), SoundX(car), 0, SoundZ(car));
}

void BMP_ControlSound(tagBUMP* car) {
  if (car->soundRequest) {
    // The higher number wins: a request of 2 against a pending 4 is dropped.
    if (car->soundRequest > car->soundPending) car->soundPending = car->soundRequest;
    car->soundRequest = 0;
  }
  const tagBUMPRIDE* ride = BumpRideOf(car);
  switch (car->soundPending) {
    case 1: SingleSoundAtBump(car, 24); break;
    case 2:
      if (((BumpDraw() >> 16) & 7) == 0 && ride) BumpAttractionSound(ride, 3, car);
      break;
    case 3:
    case 5: SingleSoundAtBump(car, 12); break;
    case 4:
      if (ride) BumpAttractionSound(ride, 4, car);
      break;
    default: return;
  }
  car->soundPending = 0;
}

// ---- Drawing ----

void BMP_DrawCarsForRide(int32_t id, float t) {
  // Works in passes: four probes per car, their heights, the lake's water level, then the meshes.
  // t carries each car on from its last position along its velocity and turn.
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return;
  t = std::clamp(t, gDrawCarsClampLo, gDrawCarsClampHi);
  const float r = static_cast<float>(ride->carRadius / kWorldUnit);
  int32_t probes = 0;
  tagBUMP* cars = BumpCars();
  for (int i = 0; i < kBumpMaxCars && probes + 4 <= 1024; ++i) {
    tagBUMP* car = cars + i;
    if (!(car->flags & BUMP_INUSE) || BumpRideOf(car) != ride) continue;
    const float cx = static_cast<float>((car->x + t * static_cast<float>(car->vx)) / kWorldUnit);
    const float cz = static_cast<float>((car->z + t * static_cast<float>(car->vz)) / kWorldUnit);
    const uint32_t turned = static_cast<uint32_t>(BumpToInt(t * static_cast<float>(car->turnStep)));
    // Facings run 512 to a turn and the mask wraps them: 510 turned by 5 gives 3, and 2 turned by
    // -5 gives 509.
    const int32_t e = static_cast<int32_t>((static_cast<uint32_t>(car->facing) + turned) & 511);
    const float s = static_cast<float>(HOST_Sin(e)) * r / 1024.0f, c = static_cast<float>(HOST_Cos(e)) * r / 1024.0f;
    // Front, back, left, right: the order the last pass reads. At facing 0 the sine is 0, so the
    // front lies r along +z and the left r along -x.
    const float px[4] = {cx + s, cx - s, cx - c, cx + c}, pz[4] = {cz + c, cz - c, cz + s, cz - s};
    for (int k = 0; k < 4; ++k) {
      Probe& p = gProbes[probes++];
      p = {car, gBumpGroundAt(BumpToInt(px[k] / 10.0f), BumpToInt(pz[k] / 10.0f)), e, cx, cz, px[k], pz[k], car->height};
    }
  }
  // Heights, one mesh at a time as the height context.
  for (int a = 0; a < probes; ++a) {
    const uint32_t ground = gProbes[a].ground;
    if (!ground) continue;
    bool earlier = false;
    // Each ground is handled at its first probe, which serves all later probes on it, so the focus
    // is set once per mesh.
    for (int b = 0; b < a && !earlier; ++b) earlier = gProbes[b].ground == ground;
    if (earlier) continue;
    const RideSurface* surface = gBumpSurfaceOf ? gBumpSurfaceOf(ground) : nullptr;
    if (!surface) continue;
    SetRideSpritePosnFocus(surface);
    for (int b = a; b < probes; ++b) {
      if (gProbes[b].ground != ground) continue;
      const float h = GetRideHeightAtPoint(gProbes[b].x, gProbes[b].z, nullptr);
      // -100 means the surface has no height here; the probe then keeps the car's height from the
      // last draw.
      if (h != -100.0f) gProbes[b].height = h;
    }
    SetRideSpritePosnFocus(nullptr);
  }
  // The lake ride floats on the water.
  if (BumpLakeModsOn() && kvl::gBkwLake.present && ride->typeId == kvl::gBkwLake.rideTypeId && ride->kind == -11) {
    const bool net = BumpLakeSlotOf(ride) != nullptr;
    for (int a = 0; a < probes; ++a) {
      if (net) {
        // Floor, not truncation: a probe at -5 must give column -1 and fail the range test, not
        // fall into column 0.
        const int32_t col = static_cast<int32_t>(std::floor(gProbes[a].x / 10.0f));
        const int32_t row = static_cast<int32_t>(std::floor(gProbes[a].z / 10.0f));
        if (col >= 0 && col < 128 && row >= 0 && row < 128 && kvl::gBkwLake.water[row * 128 + col])
          gProbes[a].height = kvl::gBkwLake.waterLevel;
      }
      gProbes[a].height += 0.3f;
    }
  }
  for (int a = 0; a + 3 < probes; a += 4) {
    tagBUMP* car = gProbes[a].car;
    float hf = gProbes[a].height, hb = gProbes[a + 1].height, hl = gProbes[a + 2].height, hr = gProbes[a + 3].height;
    const float cx = gProbes[a].cx, cz = gProbes[a].cz;
    const int32_t e = gProbes[a].facing;
    const int32_t age = car->age;
    // The four points bob at different rates, so the car rocks as well as rises.
    if (car->flags & BUMP_BOBS) {
      hf += Wave(6, age, t) / 800.0f;
      hb += Wave(4, age, t) / 800.0f;
      hl += Wave(3, age, t) / 800.0f;
      hr += Wave(5, age, t) / 800.0f;
    }
    // Level ground gives a quarter turn, which is subtracted again when the mesh is placed. With
    // the front 2r above the back the angle is 135 degrees, leaving a pitch of 45.
    const float pitch = std::atan2(2 * r, hb - hf);
    const float groundRoll = std::atan2(2 * r, hr - hl);
    const float mean = (hf + hb + hl + hr) / 4.0f;
    float roll = groundRoll, height = mean;
    if (car->flags & BUMP_LEVEL) {
      roll = kPi / 2;
      height = (hf + hb) / 2.0f;
    }
    // Stored before the hover offset: the next draw starts its probes from this height, and an
    // offset kept in it would add up wherever no surface is found.
    car->height = height;
    if (car->flags & BUMP_HOVER) height += Wave(6, age, t) / 600.0f + 1.6f;
    // A turn step of 13 leans the car by a quarter turn.
    if (car->flags & BUMP_LEAN)
      roll += (static_cast<float>(car->turnStep) + t * static_cast<float>(car->turnChange)) / 13.0f * kPi / 2;
    const float yaw = static_cast<float>((e + 256) % 512) / 512.0f * 2 * kPi;
    if (!RootOf(car->mesh)) continue;
    PlaceMesh(car->mesh, cx, height, cz, roll - kPi / 2, pitch - kPi / 2, yaw);
    if (car->flags & BUMP_SPLASH) {
      car->flags &= ~BUMP_SPLASH;
      PAR_InitEmitter(15, P(cx), P(height), P(cz));
    }
    // The driver mesh follows the ground's slope and mean height, without the hover, lean or
    // levelling of the car.
    if (car->flags & BUMP_DRIVER) PlaceMesh(car->extraMesh, cx, mean, cz, groundRoll - kPi / 2, pitch - kPi / 2, yaw);
    if (car->flags & BUMP_WAKE) {
      // The wake lies behind the car by its speed over gDrawCarsScale, and turns with it but does
      // not tilt. It shares extraMesh with the driver, so with both flags set this later placement
      // stands.
      const float back = static_cast<float>(car->speed) / gDrawCarsScale;
      PlaceMesh(car->extraMesh, cx - static_cast<float>(HOST_Sin(e)) * back, height + 0.7f,
                cz - static_cast<float>(HOST_Cos(e)) * back, 0, 0, yaw);
    }
  }
}

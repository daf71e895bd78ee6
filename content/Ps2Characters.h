// The console characters the game can draw in place of its children, staff and entertainers: the real
// hooks of the sprite code's table, the reader of the converted model packs (".p2m"), the model cache with
// the analysis done once per model, the per-sprite tracking of what each character does and where it
// faces, and the posing, lighting and drawing of the models each frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/ps2/ps2_pack.h"
#include "engine/scene/sprite_models.h"

struct SSpriteGameData;
struct SSpriteEngineData;
class CTextureEntry;

// Whether the park is seen through a walker's or a rider's eyes (the game's first-person camera),
// installed by the play start with the runtime; without it the characters face the park camera.
extern bool (*gPs2FirstPersonView)();

// The model folder, set once at play start: the mod's content folder while the mod is on, else empty.
extern std::string gPs2CharactersRoot;

// Puts the real hooks into gPs2Runtime (engine/scene/sprite_models.h).
void Ps2InstallRuntime();

namespace kvl {

// Parses and checks one pack held in memory. A clip's offset comes back as the index of its first value
// in frameData.
bool ReadPs2Pack(const uint8_t* data, size_t size, Ps2Pack& pack, std::string& error);

namespace ps2 {

struct HeadPart {
  float baseZ = 0, centreX = 0, centreY = 0, centreZ = 0, height = 0;
  std::vector<uint32_t> triangles;
};

// The triangles above the neck (or textured as the head) of a pose given as x, y, z per vertex.
HeadPart HeadPartOf(const float* positions, uint32_t vertexCount, const Ps2PackTriangle* triangles,
                    size_t triangleCount, const std::vector<std::string>& textures);
// One flag per triangle: 1 for the carried sign's board and the pole built right after it.
std::vector<uint8_t> SignTriangles(const Ps2PackTriangle* triangles, size_t triangleCount,
                                   const std::vector<std::string>& textures);

struct PackChoice {
  std::string pack;
  uint8_t kind = 0;  // 0 child body, 1 staff or entertainer body, 2 head
};
// The pack drawn for a sprite set's file; false when the set has none.
bool PackForSet(const char* fileName, PackChoice& choice);

// The environment switches, each read once at first use and kept for the run.
struct Switches {
  bool debug = false;
  int action = -1;  // staff pose forced by KVL_PS2_ACTION, -1 none
  bool beside = false;
  bool mirror = false;
  int headFace = 0;
};
const Switches& Env();

struct Model {
  std::string name;
  Ps2Pack pack;
  float centreX = 0, centreY = 0, baseZ = 0, height = 1;
  const Ps2PackClip* restClip = nullptr;
  HeadPart head;
  std::vector<uint8_t> sign;
  float winding = 1;
  std::vector<CTextureEntry*> textures;
  std::vector<std::vector<uint8_t>> pixels;
  ~Model();
};

// The cached model of a pack, loading it on first use; none when it cannot be had (never retried).
Model* LoadModel(const std::string& pack);
// Reads a whole file of at most 64 MiB; false when it cannot be opened, and with `error` said when it
// is larger or cannot be read.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Empties the model cache (tests; the program keeps its models until exit).
void ForgetModels();

struct SetInfo {
  std::string name;
  Model* model = nullptr;
  uint8_t kind = 0;
  float pictureLow = 0, pictureHigh = 0;
};

struct Person {
  Model* model = nullptr;
  uint8_t kind = 0;
  float pictureLow = 0, pictureHigh = 0;
  const SSpriteEngineData* frameRecord = nullptr;
  int script = 0;
  int action = 0;
  int frame = 0;
  int frameCount = 1;
  int view = 0;
  int64_t captured = 0;
  int64_t placed = 0;
  float x = 0, y = 0, z = 0;
  float height = 0;
  float headUp[3] = {0, 1, 0}, headForward[3] = {1, 0, 0}, headSide[3] = {0, 0, -1};
  float lastX = 0, lastZ = 0;
  bool hasPosition = false;
  double lastMoveTime = -1.0;
  float heading = 0;
  float targetHeading = 0;
  bool headingKnown = false;
  double lastTurnTime = 0;
  int lastAction = -1;
  int lastView = -1;
  int actionChanges = 0;
  double actionStart = 0;
  int lastFrame = -1;
  double lastFrameTime = 0;
  double framePeriod = 0.1;
  uint64_t identity = 0;  // fixed for the record's life, feeds the idle variant's hash
};

// The render-pass counter: moved once by every Prepare.
extern int64_t gFrame;

// The capture hook with the time given (Capture reads the host clock).
void CaptureAt(SSpriteGameData* instance, int scriptSlot, const Ps2SpriteSet& set, int action, int frame, int view,
               double now);
void Capture(SSpriteGameData* instance, int scriptSlot, const Ps2SpriteSet& set, int action, int frame, int view);
// The tracking record of an instance, none before its first capture with a model.
Person* PersonOf(const SSpriteGameData* instance);
// The set's record by its key (Ps2SpriteSet::key), none before its first capture.
const SetInfo* SetInfoOf(const void* key);
// Forgets every set and person (tests).
void ForgetTracking();

// What a body shows: the clip, the two stored frames and the blend between them, and the sign.
struct Pose {
  const Ps2PackClip* clip = nullptr;
  int a = 0, b = 0;
  float fraction = 0;
  bool showSign = false;
};
Pose ChoosePose(const Model& model, const Person& person, double now);

// A lit vertex colour: the instance colour darkened by how far the normal turns from the light.
uint32_t LightColour(uint32_t colour, const float* normal, float mirror, float winding);

void Prepare(SSpriteGameData** instances, int count);
bool IsModel(const SSpriteGameData* instance);
int PickOnly(SSpriteGameData* instance);
int Draw(SSpriteGameData** instances, int count);
void NoteRideHead(int script, const float* matrix);
// The draw step with the time given.
int DrawAt(SSpriteGameData** instances, int count, double now);
void PrepareAt(SSpriteGameData** instances, int count, double now);

// The host clock in seconds.
double Now();

}  // namespace ps2
}  // namespace kvl

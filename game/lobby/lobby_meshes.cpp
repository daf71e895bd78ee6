/*
 * Lobby models are ordinary ride types and ride instances here. InstanceMeshType finds or loads
 * the type for a file and mesh name, then makes a hidden instance of it, which the caller poses
 * through the model's root matrix and then shows. Types and instances enter the lists of
 * gLobbyMeshes in their constructors and leave them in their destructors, so the lists can be
 * emptied by deleting their members. The same owner loads the sea's height field and keeps it
 * undrawn until a screen asks for it.
 */
#include "game/lobby/lobby_meshes.h"

#include <cmath>

#include "engine/models/v3e2.h"
#include "game/lobby/lobby_vectors.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_signs.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "game/view/mesh_instancing.h"
#include "game/world/height_field.h"
#include "host/tessel_system.h"

namespace {

constexpr uint32_t kLobbyLoadFlags = 0xC0, kGlobeLoadFlags = 0x40C0;
constexpr uint32_t kLobbyInstanceFlags = 257;
constexpr uint32_t kHeightfieldSet = 0x40;
constexpr uint32_t kLobbyAnimSlot = 5;

const char* Text(const XnDynamicStringTemplate<char>& s) { return s.m_text ? s.m_text : ""; }

using lobby_vectors::Cross;
using lobby_vectors::Unit;

}  // namespace

void LobbyMeshDraw(tag_sRideAnimSet* set, bool on) {
  if (!set || !set->mesh) return;
  // A mesh already in the wanted state is left alone, so the engine gets no second enable or
  // disable for it.
  if (on == (IsMeshDrawEnabled(set->mesh) != 0)) return;
  if (set->flags & kHeightfieldSet) {
    // The extents are passed as (z, x) pairs, not (x, z).
    const int16_t low[2] = {set->cellMin.z, set->cellMin.x}, high[2] = {set->cellMax.z, set->cellMax.x};
    if (on)
      EnableMeshDraw(set->mesh, low, high);
    else
      DisableMeshDraw(set->mesh, low, high);
  } else if (on) {
    EnableMeshDraw(set->mesh);
  } else {
    DisableMeshDraw(set->mesh);
  }
}

// ---- Types ----

CLBMeshType::CLBMeshType(const char* file, const char* mesh, int flag, uint32_t kind, const char16_t* signA,
                         const char16_t* signB, int32_t loadedBefore) {
  mFileName = file ? file : "";
  mMeshName = mesh ? mesh : "";
  // A nonzero flag loads with 0x40C0 instead of 0xC0, which adds the single bit 0x4000.
  mRideType = LoadRideType(Text(mFileName), Text(mMeshName), nullptr, nullptr, flag ? kGlobeLoadFlags : kLobbyLoadFlags,
                           GetUniqueID(kLobbyMeshIdClass, loadedBefore), kind, signA, signB, 0, 0);
  if (gLobbyMeshes) gLobbyMeshes->Register(this);
}

CLBMeshType::~CLBMeshType() {
  if (gLobbyMeshes) gLobbyMeshes->UnRegister(this);
}

// ---- Instances ----

CLBMeshInstance::CLBMeshInstance(const CLBMeshType& type) {
  // A type without a ride type gives set 0; Set() is then null, and showing, posing, scaling and
  // animating have no effect on a model.
  mAnimSet = type.mRideType ? InstanceRide(type.mRideType, kLobbyInstanceFlags, nullptr, 0, 0, nullptr, 0, 0, -1, 0)
                            : 0;
  // The mesh leaves the draw lists at once to agree with mShown = 0; otherwise it would be drawn
  // before Show is called.
  LobbyMeshDraw(Set(), false);
  mFileName = Text(type.mFileName);
  mMeshName = Text(type.mMeshName);
  if (gLobbyMeshes) gLobbyMeshes->Register(this);
}

CLBMeshInstance::~CLBMeshInstance() {
  if (gLobbyMeshes) gLobbyMeshes->UnRegister(this);
  if (mAnimSet) DestroyRideInstance(mAnimSet);
}

// The set is looked up by number on each call instead of being kept as a pointer; 0 and numbers
// past the table give null.
tag_sRideAnimSet* CLBMeshInstance::Set() const {
  return mAnimSet && mAnimSet < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[mAnimSet] : nullptr;
}

// The result points into the model itself, so writing through it moves or turns the model
// directly.
sMatrix* CLBMeshInstance::RootMatrix() const {
  tag_sRideAnimSet* set = Set();
  tag_sMesh* mesh = set ? set->mesh : nullptr;
  auto* root = mesh && mesh->model ? V3E2At<tag_sMiniNode>(mesh->model->p_Root) : nullptr;
  return root ? &root->s_Matrix : nullptr;
}

void CLBMeshInstance::Show() {
  if (mShown) return;
  LobbyMeshDraw(Set(), true);
  mShown = 1;
}

void CLBMeshInstance::SetPosition(const s3DPoint& position) {
  if (sMatrix* m = RootMatrix()) {
    // Elements 12 to 14 hold the translation, and the rotation stays as it is. Call this after
    // SetDirection, which resets the whole matrix and would lose the position.
    m->m[12] = position.x;
    m->m[13] = position.y;
    m->m[14] = position.z;
  }
}

void CLBMeshInstance::SetDirection(const s3DPoint& d) {
  if (sMatrix* m = RootMatrix()) LobbyFaceMatrix(m, d);
}

void LobbyFaceMatrix(sMatrix* m, const s3DPoint& d) {
  // Straight up or down the right axis has no length: it is taken as (1, 0, 0).
  s3DPoint right{d.z, 0, -d.x};
  if (!Unit(right)) right = {1, 0, 0};
  // For d = (0, 0, 1), right is (1, 0, 0) and up is (0, 1, 0), which is the identity. A vertical d
  // = (0, 1, 0) takes the fallback right and gives up = (0, 0, -1).
  s3DPoint up = Cross(d, right);
  // Only a zero d gets here without a length, since right is a unit vector at a right angle to any
  // other d.
  if (!Unit(up)) up = {0, 1, 0};
  // The loop below writes only the nine rotation cells, so the translation and the fourth column
  // must be reset first. Since d is copied unscaled, a d that is not of unit length stretches the
  // model along its forward axis.
  SetMatrixIdentity(m);
  const s3DPoint rows[3] = {right, up, d};
  for (int r = 0; r < 3; ++r) {
    m->m[r * 4 + 0] = rows[r].x;
    m->m[r * 4 + 1] = rows[r].y;
    m->m[r * 4 + 2] = rows[r].z;
  }
}

void CLBMeshInstance::RotateY(float radians) {
  if (sMatrix* m = RootMatrix()) RotateLMatrixXYZNoTrans(m, ROTATE_Y, &radians);
}

void CLBMeshInstance::Scale(float x, float y, float z) {
  if (tag_sRideAnimSet* set = Set()) ScaleMesh(set->mesh, s3DPoint{x, y, z});
}

void CLBMeshInstance::PlayAnim(int animation, int loop) {
  if (tag_sRideAnimSet* set = Set())
    SetCurRideAnim(set, kLobbyAnimSlot, static_cast<uint32_t>(animation), loop ? 1 : 0, 1.0f, 0);
}

int CLBMeshInstance::GetAnimTimeRemaining() {
  tag_sRideAnimSet* set = Set();
  return set ? static_cast<int>(GetCurrentAnimStats(set, nullptr, nullptr, nullptr, 0)) : 0;
}

void CLBMeshInstance::SetRideSigns(const char16_t* signA, const char16_t* signB) {
  // Null lines are remembered as empty strings, but the sign call still receives the null itself.
  mSignA = signA ? signA : u"";
  mSignB = signB ? signB : u"";
  RegenerateRideSign(mAnimSet, Text(mFileName), Text(mMeshName), signA, signB);
}

// ---- The lobby meshes ----

CLBLobbyMeshes::CLBLobbyMeshes()
    : mMeshTypes(new XnPtrList<CLBMeshType>), mMeshInstances(new XnPtrList<CLBMeshInstance>) {
  // The path must change before the height field loads, so that it comes from the lobby's level;
  // the destructor sets the path back to "levels".
  gKVFileInfo.SetLevelPath("lobby");
  LoadLevelHeightfield(1, 0);
  // The sea is drawn only once a screen shows it.
  if (gHeightfieldRideSet) DisableMeshDraw(gHeightfieldRideSet->mesh);
  mHeightfieldShown = 0;
}

CLBLobbyMeshes::~CLBLobbyMeshes() {
  // Instances go before the types they were made from.
  DeleteMeshInstanceListEntries();
  delete mMeshInstances;
  mMeshInstances = nullptr;
  DeleteMeshTypes();
  DestroyLevelHeightfield();
  gKVFileInfo.SetLevelPath("levels");
}

void CLBLobbyMeshes::Register(CLBMeshType* type) {
  if (mMeshTypes && type) mMeshTypes->AddTail(type);
}
void CLBLobbyMeshes::UnRegister(CLBMeshType* type) { LobbyRemoveFirst(mMeshTypes, type); }
void CLBLobbyMeshes::Register(CLBMeshInstance* instance) {
  if (mMeshInstances && instance) mMeshInstances->AddTail(instance);
}
void CLBLobbyMeshes::UnRegister(CLBMeshInstance* instance) { LobbyRemoveFirst(mMeshInstances, instance); }

// Only the two names, compared without case, decide whether a type is shared: "Gate" and "GATE"
// give one type and two instances. The flag, kind and sign lines count only when the type is first
// loaded; a later call with other signs gets the existing type, and SetRideSigns changes the signs
// of one instance.
CLBMeshInstance* CLBLobbyMeshes::InstanceMeshType(const char* file, const char* mesh, int flag, uint32_t kind,
                                                  const char16_t* signA, const char16_t* signB) {
  if (!file) file = "";
  if (!mesh) mesh = "";
  CLBMeshType* found = nullptr;
  LobbyWalk(mMeshTypes, [&](CLBMeshType* type) {
    // The walk goes through the whole list, so the test on found keeps the first match.
    if (!found && NS_Tessel::_stricmp(Text(type->mFileName), file) == 0 &&
        NS_Tessel::_stricmp(Text(type->mMeshName), mesh) == 0)
      found = type;
  });
  if (!found) {
    // Counted before the new type registers itself, so the first type gets 0 and the second 1.
    const int32_t before = mMeshTypes ? static_cast<int32_t>(mMeshTypes->GetCount()) : 0;
    found = new CLBMeshType(file, mesh, flag, kind, signA, signB, before);
  }
  // The new instance is already in mMeshInstances, so DeleteMeshInstanceListEntries will delete it
  // unless its holder does so first.
  return new CLBMeshInstance(*found);
}

void CLBLobbyMeshes::ShowHeightfield() {
  if (mHeightfieldShown) return;
  mHeightfieldShown = 1;
  if (gHeightfieldRideSet) EnableMeshDraw(gHeightfieldRideSet->mesh);
}

void CLBLobbyMeshes::HideHeightfield() {
  if (!mHeightfieldShown) return;
  mHeightfieldShown = 0;
  if (gHeightfieldRideSet) DisableMeshDraw(gHeightfieldRideSet->mesh);
}

// Pointers to instances kept elsewhere are dead after this. The empty list stays, ready for the
// next screen's instances.
void CLBLobbyMeshes::DeleteMeshInstanceListEntries() {
  if (!mMeshInstances) return;
  while (mMeshInstances->GetCount() > 0) delete mMeshInstances->RemoveHead();
}

void CLBLobbyMeshes::DeleteMeshTypes() {
  if (!mMeshTypes) return;
  while (mMeshTypes->GetCount() > 0) delete mMeshTypes->RemoveHead();
  delete mMeshTypes;
  mMeshTypes = nullptr;
  // Deleting a CLBMeshType only unregisters it and leaves its ride type loaded; this call removes
  // the ride types. With the list gone too, Register takes no further types.
  DestroyAllRideTypes();
}

/*
 * Moves small models about inside a box and lets them appear in bursts. The system owns the groups
 * and a group owns its flyers; both enter their owner's list in the constructor and leave it in
 * the destructor, so they are made with new and not stored by their maker. The system's Tick runs
 * the groups, which first make new flyers and then move the ones they have. Random numbers come
 * from the lobby's seed, so an added or reordered draw changes the ones that follow.
 */
#include "game/lobby/lobby_flying.h"

#include <algorithm>
#include <cmath>

#include "game/lobby/lobby_meshes.h"
#include "game/shell/shell_balance.h"
#include "host/kells_core.h"

namespace {

const char* Text(const XnDynamicStringTemplate<char>& s) { return s.m_text ? s.m_text : ""; }

// Scales v to unit length; false (v untouched) when it has no length.
bool Unit(s3DPoint& v) {
  // Worked in double so that the squares of large floats don't overflow. The negated test below
  // also turns away NaN.
  const double length = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
  if (!(length > 0) || !std::isfinite(length)) return false;
  v = {static_cast<float>(v.x / length), static_cast<float>(v.y / length), static_cast<float>(v.z / length)};
  return true;
}

// The lobby's seed when there is no lobby (tests of a lone group).
uint32_t gLooseSeed = 0;

uint32_t NextSeed() {
  if (gLobby) return static_cast<uint32_t>(gLobby->GetRand());
  gLooseSeed = gLooseSeed * 1664525u + 1013904223u;
  return gLooseSeed;
}

float Coordinate(float centre, float size) { return centre + size * (LobbyRandomFraction() - 0.5f); }

s3DPoint RandomPoint(const s3DPoint& centre, const s3DPoint& size) {
  // Every draw moves the seed on; the separate statements fix their order as x, y, z.
  const float x = Coordinate(centre.x, size.x);
  const float y = Coordinate(centre.y, size.y);
  const float z = Coordinate(centre.z, size.z);
  return {x, y, z};
}

// Without a lobby the step is 0 and flyers stand still.
float FrameStep() { return gLobby ? gLobby->mFrameStep : 0.0f; }

}  // namespace

int PortFramePace::Steps() { return Steps(KellsUtilities::UTimer::GetAbsolute()); }

// Turns elapsed timer units into whole steps of 31000 and carries the rest. With calls 46500
// apart, 1.5 gives 1 step and carries 0.5, then 1.5 + 0.5 gives 2.
int PortFramePace::Steps(uint64_t now) {
  const uint64_t previous = last;
  const bool first = !started;
  started = true;
  last = now;
  // The first call, a clock that went backwards and a gap above 250000 count as one step, so a
  // long pause doesn't release a flood of flyers. Other gaps give 9 steps at most, as 250000 /
  // 31000 is about 8.06 plus a carried part below 1.
  if (first || now < previous || now - previous > 250000) {
    fraction = 0;
    return 1;
  }
  const double x = static_cast<double>(now - previous) / 31000.0 + fraction;
  const double whole = std::floor(x);
  fraction = x - whole;
  return static_cast<int>(whole);
}

float LobbyRandomFraction() {
  // Takes the low 30 bits of the seed times 2^-30: 0x20000000 gives 0.5.
  return static_cast<float>(static_cast<double>(NextSeed() & 0x3FFFFFFFu) * (1.0 / 1073741824.0));
}

int32_t LobbyFlyingMaximum(int32_t count, int32_t percent) {
  // Formed in 64 bits so that it can't overflow. 30 at 50 percent gives 15; 3 at 20 percent is 60,
  // less than one whole flyer, and gives 1, as does a count of 0. Above 100 percent the result is
  // held to count.
  const int64_t share = int64_t{percent} * count;
  if (share < 100) return 1;
  return static_cast<int32_t>(std::min<int64_t>(count, share / 100));
}

// ---- Flying meshes ----

CLBFlyingMeshInstance::CLBFlyingMeshInstance(CLBFlyingMeshGroup* group, const char* file, const char* mesh,
                                             const s3DPoint& centre, const s3DPoint& size, float speed,
                                             float arrival2)
    : mGroup(group), mCentre(centre), mSize(size), mSpeed(speed), mArrival2(arrival2) {
  if (gLobbyMeshes) mMesh = gLobbyMeshes->InstanceMeshType(file, mesh, 0, 1, nullptr, nullptr);
  if (mMesh) mMesh->PlayAnim(0, 1);
  mPosition = RandomPoint(mCentre, mSize);
  mTarget = RandomPoint(mCentre, mSize);
  s3DPoint heading{mTarget.x - mPosition.x, mTarget.y - mPosition.y, mTarget.z - mPosition.z};
  // Should start and target coincide, the heading keeps its default (1, 0, 0).
  if (Unit(heading)) mHeading = heading;
  mWanted = mHeading;
  if (mMesh) mMesh->SetPosition(mPosition);
  if (mGroup) mGroup->Register(this);
}

CLBFlyingMeshInstance::~CLBFlyingMeshInstance() {
  if (mGroup) mGroup->UnRegister(this);
}

void CLBFlyingMeshInstance::Tick() {
  const float dt = FrameStep();
  // On its target a flyer keeps the heading it had.
  s3DPoint wanted{mTarget.x - mPosition.x, mTarget.y - mPosition.y, mTarget.z - mPosition.z};
  if (Unit(wanted)) mWanted = wanted;
  // Closes a tenth of the gap to the wanted heading per unit of frame step, which bends the path
  // into a curve. The blend is scaled back to unit length, as it would otherwise slow the flyer in
  // a turn.
  const float turn = 0.1f * dt;
  s3DPoint heading{mHeading.x + (mWanted.x - mHeading.x) * turn, mHeading.y + (mWanted.y - mHeading.y) * turn,
                   mHeading.z + (mWanted.z - mHeading.z) * turn};
  if (Unit(heading)) mHeading = heading;
  mPosition.x += mHeading.x * dt * mSpeed;
  mPosition.y += mHeading.y * dt * mSpeed;
  mPosition.z += mHeading.z * dt * mSpeed;
  const float dx = mPosition.x - mTarget.x, dy = mPosition.y - mTarget.y, dz = mPosition.z - mTarget.z;
  if (dx * dx + dy * dy + dz * dz < mArrival2) mTarget = RandomPoint(mCentre, mSize);
  if (mMesh) {
    mMesh->SetDirection(mHeading);
    mMesh->SetPosition(mPosition);
  }
}

// ---- Groups ----

CLBFlyingMeshGroup::CLBFlyingMeshGroup(int count, const char* file, const char* mesh, const s3DPoint& centre,
                                       const s3DPoint& size, float speed, float arrival2)
    : mMaximum(LobbyFlyingMaximum(count, gOptionsBalance.Int(OPTIONS_LOBBYOBJECTS))),
      mCentre(centre),
      mSize(size),
      mSpeed(speed),
      mArrival2(arrival2),
      mFlyers(new XnPtrList<CLBFlyingMeshInstance>) {
  // mMaximum was worked out from the setting as it stood at this moment; a later change of the
  // option leaves this group as it is.
  mFileName = file ? file : "";
  mMeshName = mesh ? mesh : "";
  if (gLobbyFlyingMeshes) gLobbyFlyingMeshes->Register(this);
}

CLBFlyingMeshGroup::~CLBFlyingMeshGroup() {
  if (gLobbyFlyingMeshes) gLobbyFlyingMeshes->UnRegister(this);
  // Has to come before the list is deleted, as a flyer's destructor calls UnRegister on it.
  DeleteFlyingMeshInstanceListEntries();
  delete mFlyers;
}

void CLBFlyingMeshGroup::Register(CLBFlyingMeshInstance* flyer) {
  if (mFlyers && flyer) mFlyers->AddTail(flyer);
}

void CLBFlyingMeshGroup::UnRegister(CLBFlyingMeshInstance* flyer) { LobbyRemoveFirst(mFlyers, flyer); }

void CLBFlyingMeshGroup::DeleteFlyingMeshInstanceListEntries() {
  // RemoveHead takes the flyer off before the delete, so its destructor finds no entry of its own
  // left to remove.
  if (!mFlyers) return;
  while (mFlyers->GetCount() > 0) delete mFlyers->RemoveHead();
}

void CLBFlyingMeshGroup::Show() {
  if (mShown) return;
  LobbyWalk(mFlyers, [](CLBFlyingMeshInstance* f) {
    if (f->mShown) return;
    if (f->mMesh) f->mMesh->Show();
    f->mShown = 1;
  });
  mShown = 1;
}

void CLBFlyingMeshGroup::Tick() {
  // mMade counts flyers made and doesn't fall when one goes, so a lost flyer is not replaced.
  if (mMade < mMaximum) {
    const int steps = mPace.Steps();
    for (int step = 0; step < steps && mMade < mMaximum; ++step) {
      // One burst per step: at least one flyer, and on until a draw has 1 in its low three bits or
      // the maximum is reached.
      for (;;) {
        auto* flyer = new CLBFlyingMeshInstance(this, Text(mFileName), Text(mMeshName), mCentre, mSize, mSpeed,
                                                mArrival2);
        if (mShown && !flyer->mShown) {
          if (flyer->mMesh) flyer->mMesh->Show();
          flyer->mShown = 1;
        }
        ++mMade;
        if (mMade >= mMaximum || (NextSeed() & 7u) == 1) break;
      }
    }
  }
  LobbyWalk(mFlyers, [](CLBFlyingMeshInstance* f) { f->Tick(); });
}

// ---- The system ----

CLBFlyingMeshSystem::CLBFlyingMeshSystem() : mGroups(new XnPtrList<CLBFlyingMeshGroup>) {}

CLBFlyingMeshSystem::~CLBFlyingMeshSystem() {
  // The groups go while mGroups still exists, because their destructors call UnRegister through
  // gLobbyFlyingMeshes.
  DeleteFlyingMeshGroupListEntries();
  delete mGroups;
}

void CLBFlyingMeshSystem::Register(CLBFlyingMeshGroup* group) {
  if (mGroups && group) mGroups->AddTail(group);
}

void CLBFlyingMeshSystem::UnRegister(CLBFlyingMeshGroup* group) { LobbyRemoveFirst(mGroups, group); }

void CLBFlyingMeshSystem::Tick() {
  LobbyWalk(mGroups, [](CLBFlyingMeshGroup* g) { g->Tick(); });
}

void CLBFlyingMeshSystem::DeleteFlyingMeshGroupListEntries() {
  if (!mGroups) return;
  while (mGroups->GetCount() > 0) delete mGroups->RemoveHead();
}

/*
 * Runs the lobby's islands: building them, keeping them in order, playing their sounds, and moving
 * the camera and weather around them. Each island registers itself with its screen, whose sorted
 * list owns it. On each tick the screen either circles the current island, when the player is
 * logged in, or drifts and picks the nearest one as current. Circling can turn towards the
 * island's heading, fly in and enter it once the view has faded fully. The weather then follows
 * from the camera's place and the current island, drawing its chances from the lobby's shared
 * seed.
 */
#include "game/lobby/lobby_islands.h"

#include <cmath>

#include "base/log.h"
#include "engine/terrain/rain.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/lobby/lobby_vectors.h"
#include "game/lobby/lobby_view.h"
#include "game/media/sound_layer.h"
#include "game/online/online_system.h"
#include "game/save/user_info.h"
#include "game/world/park_sounds.h"
#include "host/content_overlays.h"
#include "host/game_paths.h"
#include "host/kells_core.h"
#include "host/msl.h"

// Waypoints that CalcCamera steers through, front first. They count only while gBkwFlightIsland is
// the current island and the screen is circling.
BkwFlight gBkwFlight;
// Borrowed, not owned: the island's destructor clears it, and CalcCamera clears it when the flight
// ends or no longer applies.
CLBIsland* gBkwFlightIsland = nullptr;
PortFramePace gIslandWeatherPace;
PortFramePace gIslandLookPace;

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr uint32_t kAmbientLight = 0x40404000, kIslandLight = 0xEEEEEE00, kIslandFog = 0x44DDFFFF;
constexpr int32_t kFadeFull = 0x10000;
// With gModBkwIslands on, GotoIsland searches only this many islands from the head of the list.
constexpr int32_t kRingIslands = 16;
constexpr int32_t kMusicEvent = 1, kEffectsEvent = 2, kThunderEvent = 1;

// A linear congruential step; the unsigned arithmetic wraps modulo 2^32, which the sequence relies
// on.
uint32_t NextSeed(uint32_t s) { return s * 1664525u + 1013904223u; }
// Scales the low 30 bits to between 0 and 1: 0x20000000 gives 0.5. The largest values round up to
// exactly 1 as a float, so the upper end can be reached.
float Fraction(uint32_t s) { return static_cast<float>(static_cast<double>(s & 0x3FFFFFFFu) * (1.0 / 1073741824.0)); }

// Squared, to spare the root; whatever it is compared with must be squared too, such as the 625 in
// CalcCamera for 25 units.
float Distance2(const s3DPoint& a, const s3DPoint& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Zero without a lobby, which leaves every movement scaled by it standing still.
float FrameStep() { return gLobby ? gLobby->mFrameStep : 0.0f; }

const CLBLobbyGlobals* Globals() { return gLobby ? gLobby->mGlobals : nullptr; }

// Turns the drifter's heading a tenth of the frame step towards its target and moves it on.
void Steer(LobbyDrifter& d, float dt, float speed) {
  s3DPoint wanted{d.target.x - d.position.x, d.target.y - d.position.y, d.target.z - d.position.z};
  if (!lobby_vectors::Unit(wanted)) wanted = {1, 0, 0};
  d.wanted = wanted;
  const float turn = 0.1f * dt;
  s3DPoint heading{d.heading.x + (wanted.x - d.heading.x) * turn, d.heading.y + (wanted.y - d.heading.y) * turn,
                   d.heading.z + (wanted.z - d.heading.z) * turn};
  // The old heading stays if the blend has no direction: with a target straight behind and dt at
  // 5, the turn is a half and the two headings cancel out.
  if (lobby_vectors::Unit(heading)) d.heading = heading;
  d.position.x += d.heading.x * dt * speed;
  d.position.y += d.heading.y * dt * speed;
  d.position.z += d.heading.z * dt * speed;
}

// Points the drifter straight at its target at once, so that Steer starts from a usable unit
// heading instead of turning into one.
void FaceTarget(LobbyDrifter& d) {
  s3DPoint heading{d.target.x - d.position.x, d.target.y - d.position.y, d.target.z - d.position.z};
  if (!lobby_vectors::Unit(heading)) heading = {1, 0, 0};
  d.heading = d.wanted = heading;
}

// The look's pace: a twentieth for every 31 ms since the last call, not carried; a twentieth on
// the first call, after the clock went back or after a quarter of a second.
double LookPace() {
  static uint64_t last = 0;
  static bool started = false;
  const uint64_t now = KellsUtilities::UTimer::GetAbsolute();
  double pace = 0.05;
  // 62000 microseconds give 0.1, twice the usual twentieth. The order test must come before the
  // subtraction, which is unsigned and would wrap if the clock went back.
  if (started && now >= last && now - last <= 250000) pace = 0.05 * static_cast<double>(now - last) / 31000.0;
  last = now;
  started = true;
  return pace;
}

}  // namespace

// Returns 1 for an island named in kBkwIslandWorlds. With gModBkwIslands off every island gives 0,
// so the callers that skip or match rings treat them all alike.
int BkwRing(const char* name) {
  if (!gModBkwIslands || !name || !*name) return 0;
  for (const char* world : kvl::kBkwIslandWorlds)
    if (kvl::EqualNoCase(name, world)) return 1;
  return 0;
}

// Rain falls off with the fourth power of the mean squared distance. A mean of 8000 gives 24
// drops, 4000 gives 390, 3000 is capped at 400, and 10000 works out at 10, which is below 20 and
// so gives none.
int32_t LobbyRainDrops(double meanSquared) {
  const double drops = 1e17 / (meanSquared * meanSquared * meanSquared * meanSquared);
  // Written as a negation so that a NaN also gives no rain. A mean of zero divides to infinity and
  // is caught by the cap before the conversion to an integer.
  if (!(drops >= 20)) return 0;
  if (drops > 400) return 400;
  return static_cast<int32_t>(drops);
}

// Brings an angle into 0 up to but not including a whole turn: minus a quarter turn becomes three
// quarters. CirclingCamera's comparisons depend on that range.
float LobbyWrapAngle(float angle) {
  if (!std::isfinite(angle)) return 0;
  // One division whatever the size: subtracting turns from a float too large to change never ends.
  angle = std::fmod(angle, kLobbyTwoPi);
  if (angle < 0) angle += kLobbyTwoPi;
  // A tiny negative angle plus a turn rounds up to a whole turn.
  if (angle >= kLobbyTwoPi) angle = 0;
  return angle;
}

// Works out one weather step without touching any state; the caller must store the returned seed,
// or the next step repeats this one.
LobbyWeatherStep LobbyWeather(uint32_t seed, int32_t lightningMask, float x, float z) {
  LobbyWeatherStep out;
  uint32_t start = seed;
  if (lightningMask > 0) {
    const uint32_t s1 = NextSeed(seed);
    start = s1;
    // Strikes when the masked bits are exactly 1: a mask of 15 matches one value in sixteen, and a
    // mask with its lowest bit clear never matches.
    if ((static_cast<uint32_t>(lightningMask) & s1) == 1) {
      const uint32_t s2 = NextSeed(s1), s3 = NextSeed(s2), s4 = NextSeed(s3), s5 = NextSeed(s4);
      // The bolt's upper end lies within 50 units of the island on each axis, and its lower end
      // within 10 units of the upper one. Fractions of 0.5 throughout put both directly over the
      // island's position.
      const float bx = x + 100 * Fraction(s2) - 50;
      const float bz = z + 100 * Fraction(s3) - 50;
      const float fx = bx + 20 * Fraction(s4);
      const float fz = bz + 20 * Fraction(s5);
      out.bolt = true;
      out.boltFrom = {fx - 10, 0, fz - 10};
      out.boltTo = {bx, 500, bz};
      start = s5;
    }
  }
  const uint32_t t = NextSeed(start);
  // One value in sixteen brings an ambient sound. A further draw then picks event 3, 4 or 5, and
  // that draw is also the seed handed back.
  if ((t & 0xF) == 1) {
    out.seed = NextSeed(t);
    out.ambientEvent = 3 + static_cast<int32_t>(out.seed % 3);
  } else {
    out.seed = t;
  }
  return out;
}

// ---- Islands ----

CLBIsland::CLBIsland(CLBScreenComponentIslands* owner, int order, const char* name, const char* file,
                     const char* islandMesh, const char* gateMesh, float headingDegrees, const s3DPoint& position,
                     const char16_t* displayName, const CFSOnlinePark* park, const char16_t* signA,
                     const char16_t* signB)
    : mOwner(owner), mHeading(headingDegrees * kDegrees), mOrder(order), mPosition(position), mPark(park) {
  if (gLobbyMeshes) {
    mIslandMesh = gLobbyMeshes->InstanceMeshType(file, islandMesh, 0, 2, signA, signB);
    mGateMesh = gLobbyMeshes->InstanceMeshType(file, gateMesh, 0, 1, signA, signB);
  }
  mName = name ? name : "";
  mDisplayName = displayName ? displayName : u"";
  // Each channel is a random 0 to 255 held in the upper 16 bits, so 128 is stored as 0x800000.
  // Weather passes these on as the view's sky target.
  for (int32_t& channel : mSkyColour) channel = static_cast<int32_t>(static_cast<uint32_t>(msl_rand() & 0xFF) << 16);
  for (CLBMeshInstance* mesh : {mIslandMesh, mGateMesh}) {
    if (!mesh) continue;
    mesh->RotateY(mHeading);
    // The meshes stand at height 0 whatever the island's own height; mPosition keeps that height
    // for the camera.
    mesh->SetPosition({position.x, 0, position.z});
  }
  mSoundCategory = SND_RegisterLocalLobbySounds(Name());
  // Registering comes last because the list is sorted by mOrder and the screen may use the island
  // from here on.
  if (mOwner) mOwner->Register(this);
}

// Clears the borrowed pointers to this island, in the flight, the ring memory and the owner's
// list, so that none is left dangling. The meshes are not deleted here.
CLBIsland::~CLBIsland() {
  if (gBkwFlightIsland == this) gBkwFlightIsland = nullptr;
  for (CLBIsland*& last : gBkwRingLast)
    if (last == this) last = nullptr;
  if (mOwner) mOwner->UnRegister(this);
}

void CLBIsland::Show() {
  if (mShown) return;
  if (mIslandMesh) mIslandMesh->Show();
  if (mGateMesh) mGateMesh->Show();
  mShown = 1;
}

// The table holds a pair for each category, effects first and then music: category 3 uses entries
// 6 and 7. A category outside the table gives 0.
int32_t CLBIsland::EffectsCategory() const {
  if (mSoundCategory < 0 || mSoundCategory >= gLobbyIslandSoundCount || !gLobbyIslandSounds) return 0;
  return gLobbyIslandSounds[2 * mSoundCategory];
}

int32_t CLBIsland::MusicCategory() const {
  if (mSoundCategory < 0 || mSoundCategory >= gLobbyIslandSoundCount || !gLobbyIslandSounds) return 0;
  return gLobbyIslandSounds[2 * mSoundCategory + 1];
}

void CLBIsland::StartLoopingSounds() {
  // An island whose sounds did not register stays silent.
  if (mSoundCategory < 0) return;
  mMusicHandle = static_cast<int32_t>(SOUND_SendEvent(static_cast<uint32_t>(mMusicHandle),
                                                      static_cast<uint32_t>(MusicCategory()), kMusicEvent, 0, 0, 0));
  mEffectsHandle = static_cast<int32_t>(SOUND_SendEvent(
      static_cast<uint32_t>(mEffectsHandle), static_cast<uint32_t>(EffectsCategory()), kEffectsEvent, 0, 0, 0));
  SOUND_Tick();
}

// Zeroing each handle makes a second stop harmless and lets the next start begin with no old
// sound.
void CLBIsland::StopLoopingSounds() {
  for (int32_t* handle : {&mMusicHandle, &mEffectsHandle}) {
    if (*handle) SOUND_FadeSoundEffect(static_cast<uint32_t>(*handle));
    *handle = 0;
  }
}

// ---- The islands screen ----

CLBScreenComponentIslands::CLBScreenComponentIslands() : mIslands(new XnPtrList<CLBIsland>) {
  // Starts from where the view already is, so that the camera does not jump when this screen takes
  // over.
  if (gLobbyView) {
    mCameraPosition = mCameraTarget = gLobbyView->mCamera;
    mLookAt = mLookAtTarget = gLobbyView->mLookAt;
  }
  mCameraDrifter.position = RandomInDriftBox();
  mCameraDrifter.target = RandomInDriftBox();
  mLookDrifter.position = RandomInDriftBox();
  mLookDrifter.target = RandomInDriftBox();
  FaceTarget(mCameraDrifter);
  FaceTarget(mLookDrifter);
}

CLBScreenComponentIslands::~CLBScreenComponentIslands() {
  DeleteIslandListEntries();
  delete mIslands;
  mIslands = nullptr;
}

// Picks a point within half the box's size of its centre on each axis: centre 100, size 40 and a
// fraction of 0.75 give 110. Without a lobby the result is the box's lowest corner.
s3DPoint CLBScreenComponentIslands::RandomInDriftBox() {
  float c[3] = {};
  const float centre[3] = {mDriftCentre.x, mDriftCentre.y, mDriftCentre.z};
  const float size[3] = {mDriftSize.x, mDriftSize.y, mDriftSize.z};
  for (int i = 0; i < 3; ++i) {
    const uint32_t r = gLobby ? static_cast<uint32_t>(gLobby->GetRand()) : 0;
    c[i] = centre[i] + size[i] * (Fraction(r) - 0.5f);
  }
  return {c[0], c[1], c[2]};
}

// Counts along the list, so the cost grows with the index. An index out of range gives null,
// including the -1 that GotoIsland asks for on an empty list.
CLBIsland* CLBScreenComponentIslands::IslandAt(int32_t index) const {
  int32_t i = 0;
  CLBIsland* found = nullptr;
  LobbyWalk(mIslands, [&](CLBIsland* island) {
    if (i++ == index) found = island;
  });
  return found;
}

void CLBScreenComponentIslands::Init() {
  if (gei_Rain) gei_Rain->GameLoad();
}

void CLBScreenComponentIslands::Close() {
  // The loops are faded before the local sounds they were started from are freed.
  if (mCurrentIsland) mCurrentIsland->StopLoopingSounds();
  SND_FreeLocalLobbySounds();
  if (gei_Rain) {
    // The park's weather is its own: the lobby's rain stops with the lobby.
    gei_Rain->SetRaindrops(0);
    gei_Rain->Close();
  }
}

void CLBScreenComponentIslands::Show() {
  if (mVisible) return;
  mVisible = 1;
  if (gLobbyMeshes) gLobbyMeshes->ShowHeightfield();
  if (CLBLobbyView* view = gLobbyView) {
    view->SetGlobalAmbientLight(1, kAmbientLight);
    const uint32_t colour = kIslandLight;
    view->SetGlobalDirectionalLight(1, &colour, nullptr, 1);
    view->mLightUpOffset = 2.0f;
    view->mLightRightOffset = 8.0f;
    view->mLightFlattened = 1;
    if (const CLBLobbyGlobals* g = Globals()) view->mFov = g->mIslandFov;
    view->SetFogOn();
    view->SetFogSettings(kIslandFog, 50, 250);
  }
  // Clearing the current island makes the first tick a drifting one, which then chooses the
  // nearest island.
  mCurrentIsland = mLastRegistered = nullptr;
  mCirclingTold = nullptr;
  mZoomState = kIslandZoomCircling;
  CFSOnlineSystem::Instance()->StopProcessing();
}

void CLBScreenComponentIslands::Hide() {
  if (!mVisible) return;
  mVisible = 0;
  if (mCurrentIsland) mCurrentIsland->StopLoopingSounds();
}

// Keeps the list in rising mOrder, the order in which GotoIsland steps. An island goes in front of
// those with an equal order: adding a 3 to 1, 3, 5 places it right after the 1.
void CLBScreenComponentIslands::Register(CLBIsland* island) {
  if (!mIslands || !island) return;
  void* position = mIslands->GetHeadPosition();
  while (position) {
    // GetNext moves position on, so the place of the island being compared must be kept for
    // InsertBefore.
    void* at = position;
    CLBIsland* other = mIslands->GetNext(position);
    if (other->mOrder >= island->mOrder) {
      mIslands->InsertBefore(island, at);
      mLastRegistered = island;
      return;
    }
  }
  mIslands->AddTail(island);
  mLastRegistered = island;
}

// Only forgets the island; it does not delete it, since this is called from the island's own
// destructor.
void CLBScreenComponentIslands::UnRegister(CLBIsland* island) {
  LobbyRemoveFirst(mIslands, island);
  if (mCurrentIsland == island) mCurrentIsland = nullptr;
  if (mLastRegistered == island) mLastRegistered = nullptr;
}

void CLBScreenComponentIslands::DeleteIslandListEntries() {
  if (!mIslands) return;
  while (mIslands->GetCount() > 0) {
    CLBIsland* island = mIslands->RemoveHead();
    // Cutting the owner link stops the destructor from calling UnRegister on an island already
    // taken off the list.
    island->mOwner = nullptr;
    if (mCurrentIsland == island) mCurrentIsland = nullptr;
    delete island;
  }
  mCurrentIsland = mLastRegistered = nullptr;
}

void CLBScreenComponentIslands::ResetIslandLoopingSounds() {
  if (mCurrentIsland) mCurrentIsland->StopLoopingSounds();
  if (CLBIsland* first = IslandAt(0)) first->StartLoopingSounds();
}

// Steps forward for a nonzero direction and back for zero, wrapping at the ends: of five islands,
// forward from index 4 gives 0 and back from 0 gives 4. The old island's loops stop before the new
// one's start.
void CLBScreenComponentIslands::GotoIsland(int direction) {
  if (mCurrentIsland) mCurrentIsland->StopLoopingSounds();
  const int32_t count = IslandCount();
  if (!mCurrentIsland) {
    mCurrentIsland = direction ? IslandAt(0) : IslandAt(count - 1);
  } else if (!gModBkwIslands) {
    int32_t index = 0;
    for (int32_t i = 0; i < count; ++i)
      if (IslandAt(i) == mCurrentIsland) index = i;
    mCurrentIsland = IslandAt(direction ? (index + 1) % count : (index + count - 1) % count);
  } else {
    const int32_t n = count < kRingIslands ? count : kRingIslands;
    int32_t index = -1;
    for (int32_t i = 0; i < n; ++i)
      if (IslandAt(i) == mCurrentIsland) index = i;
    if (index >= 0) {
      const int ring = BkwRing(mCurrentIsland->Name());
      // Tries the neighbours in turn until one is on the same ring as the current island. If there
      // is none, the current island stays.
      for (int32_t step = 1; step < n; ++step) {
        CLBIsland* candidate = IslandAt(direction ? (index + step) % n : (index - step + n) % n);
        if (BkwRing(candidate->Name()) == ring) {
          mCurrentIsland = candidate;
          break;
        }
      }
    }
  }
  // Any turn or flight under way is dropped, so the new island is circled from the normal orbit.
  mZoomState = kIslandZoomCircling;
  if (mCurrentIsland) mCurrentIsland->StartLoopingSounds();
}

// A drifting tick sets mCurrentIsland to the nearest island, so a logged-in player goes over to
// circling on the next tick. With no islands the weather is skipped as well.
void CLBScreenComponentIslands::TickIslands() {
  const float dt = FrameStep();
  if (IslandCount() > 0 && UserInfo()->LoggedIn() && mCurrentIsland) {
    // Once an island: a scripted run (and the lobby frame benchmark) reads from the log that the
    // player reached the islands screen.
    if (mCirclingTold != mCurrentIsland) {
      mCirclingTold = mCurrentIsland;
      KellsUtilities::UDebug("lobby: islands screen, circling the %s island", mCurrentIsland->Name());
    }
    CirclingCamera(dt);
  } else {
    DriftingCamera(dt);
    if (IslandCount() == 0) return;
  }
  Weather();
}

// Works out the angle, radius and height for the current zoom state, then lets CalcCamera move the
// camera. Turning needs a current island, which TickIslands has checked.
void CLBScreenComponentIslands::CirclingCamera(float dt) {
  CLBLobbyView* view = gLobbyView;
  const CLBLobbyGlobals* g = Globals();
  // Read afresh on every circling or turning tick, but not while flying, where the radius and
  // height must keep shrinking from their last values.
  auto copyGlobals = [&] {
    mSpinSpeed = g ? g->mSpinSpeed : 0;
    mOrbitRadius = g ? g->mSpinRadius : 0;
    mVerticalOffset = g ? g->mVerticalOffset : 0;
  };
  switch (mZoomState) {
    case kIslandZoomCircling:
      if (view) view->mFadeTarget = 0;
      copyGlobals();
      mAngle = LobbyWrapAngle(mAngle + dt * mSpinSpeed);
      break;
    case kIslandZoomTurning: {
      if (view) view->mFadeTarget = 0;
      copyGlobals();
      const float f = LobbyWrapAngle(mCurrentIsland->mHeading + kLobbyPi);
      // How far the camera is past the angle it must reach, from 0 to a whole turn. Below half a
      // turn it goes back, otherwise on: with dt at 1, 1.0 becomes 0.95 and 6.0 becomes 6.05.
      const float e = LobbyWrapAngle(mAngle - f);
      const float d = 0.05f * dt;
      // The window is half a step to either side, one whole step wide, so that the camera does not
      // keep stepping over its goal.
      if (e < d / 2 || e > kLobbyTwoPi - d / 2) {
        if (mCurrentIsland->mGateMesh) mCurrentIsland->mGateMesh->PlayAnim(0, 0);
        mZoomState = kIslandZoomFlying;
      } else {
        mAngle = e < kLobbyPi ? f + e - d : f + e + d;
      }
      break;
    }
    case kIslandZoomFlying: {
      mAngle = mCurrentIsland->mHeading + kLobbyPi;
      // Closes in by a share of what is left: with dt at 1, a radius of 100 becomes 93 and a
      // height of 10 becomes 4.
      mOrbitRadius = mOrbitRadius - dt * 0.07f * mOrbitRadius;
      mVerticalOffset = mVerticalOffset - dt * 0.6f * mVerticalOffset;
      if (mOrbitRadius < 8) {
        if (view) view->mFadeTarget = kFadeFull;
        // The island is entered only once the view has really reached the full fade, so the change
        // of scene happens unseen.
        if (view && view->mFadeLevel == kFadeFull) EnterCurrentIsland();
      } else if (view) {
        float divisor = (g ? g->mSpinRadius : 0) - 8;
        // Avoids a division by zero when the orbit's radius is itself 8.
        if (divisor == 0) divisor = 1;
        // The fade grows as the radius shrinks to 8: from an orbit of 108, a radius of 58 gives
        // 32768, half of the full fade.
        float fade = (1 - (mOrbitRadius - 8) / divisor) * 65536.0f;
        if (!(fade >= 0)) fade = 0;
        // Stays one short of kFadeFull, which is asked for only inside a radius of 8.
        if (fade > 65535) fade = 65535;
        view->mFadeTarget = static_cast<int32_t>(fade);
      }
      break;
    }
    default:
      break;
  }
  CalcCamera();
  // Keeps the drifters where the camera is, so that a later change to drifting carries on from
  // here without a jump.
  mCameraDrifter.position = mCameraPosition;
  mLookDrifter.position = mLookAt;
}

void CLBScreenComponentIslands::DriftingCamera(float dt) {
  CLBLobbyView* view = gLobbyView;
  if (view) view->mFadeTarget = 0;
  Steer(mCameraDrifter, dt, mCameraDriftSpeed);
  if (Distance2(mCameraDrifter.position, mCameraDrifter.target) < mArrival2) mCameraDrifter.target = RandomInDriftBox();
  if (view) view->mCamera = mCameraDrifter.position;
  // The nearest island is judged from the previous tick's camera, since mCameraPosition is updated
  // only at the end.
  const s3DPoint before = mCameraPosition;
  mCurrentIsland = nullptr;
  if (IslandCount() == 0) {
    mLookAtTarget = {500, 10, 500};
  } else {
    // A squared distance, so islands more than about 3162 units away are never chosen. If none is
    // chosen, the last look target stays.
    float best = 9999999.0f;
    LobbyWalk(mIslands, [&](CLBIsland* island) {
      if (BkwRing(island->Name())) return;
      const float d = Distance2(island->mPosition, before);
      if (d < best) {
        best = d;
        mCurrentIsland = island;
      }
    });
    if (mCurrentIsland) mLookAtTarget = mCurrentIsland->mPosition;
  }
  mLookDrifter.target = mLookAtTarget;
  const float speed = mLookSpeed;
  Steer(mLookDrifter, dt, speed);
  const double pace = LookPace();
  // Near its target the look slows, elsewhere it speeds up, by mLookTopSpeed times the pace; at
  // the usual twentieth, standstill to top speed takes about twenty steps. The new speed first
  // moves the look on the next tick.
  if (Distance2(mLookDrifter.position, mLookDrifter.target) < mLookNear2) {
    if (mLookSpeed > 0)
      mLookSpeed -= static_cast<float>(mLookTopSpeed * pace);
    else
      mLookSpeed = 0;
  } else if (mLookSpeed < mLookTopSpeed) {
    mLookSpeed += static_cast<float>(mLookTopSpeed * pace);
  } else {
    mLookSpeed = mLookTopSpeed;
  }
  if (view) view->mLookAt = mLookDrifter.position;
  mCameraPosition = mCameraDrifter.position;
  mLookAt = mLookDrifter.position;
}

// Sets the target on the orbit, or at a flight's next waypoint, and eases the camera towards it.
void CLBScreenComponentIslands::CalcCamera() {
  if (!mCurrentIsland) return;
  const s3DPoint& at = mCurrentIsland->mPosition;
  mLookAtTarget = at;
  // Angle 0 puts the target on the island's +z side and a quarter turn puts it on +x, at the
  // orbit's radius.
  mCameraTarget = {at.x + mOrbitRadius * std::sin(mAngle), at.y + mVerticalOffset,
                   at.z + mOrbitRadius * std::cos(mAngle)};
  if (gModBkwIslands && gBkwFlightIsland) {
    if (gBkwFlightIsland != mCurrentIsland || mZoomState != kIslandZoomCircling || gBkwFlight.count <= 0) {
      gBkwFlightIsland = nullptr;
    } else {
      // A waypoint counts as reached within 25 units. The count is tested first, so a used-up
      // waypoint is never measured.
      while (gBkwFlight.count > 0 && Distance2(mCameraPosition, gBkwFlight.waypoints[0]) < 625) {
        gBkwFlight.waypoints[0] = gBkwFlight.waypoints[1];
        --gBkwFlight.count;
      }
      if (gBkwFlight.count <= 0)
        gBkwFlightIsland = nullptr;
      else
        mCameraTarget = gBkwFlight.waypoints[0];
    }
  }
  const float dt = FrameStep();
  // With dt at 1 the camera covers a tenth of the remaining gap and the look a fifth, so the view
  // settles on the island before the camera arrives.
  const float toCamera = 0.1f * dt, toLook = 0.2f * dt;
  mCameraPosition.x += (mCameraTarget.x - mCameraPosition.x) * toCamera;
  mCameraPosition.y += (mCameraTarget.y - mCameraPosition.y) * toCamera;
  mCameraPosition.z += (mCameraTarget.z - mCameraPosition.z) * toCamera;
  mLookAt.x += (mLookAtTarget.x - mLookAt.x) * toLook;
  mLookAt.y += (mLookAtTarget.y - mLookAt.y) * toLook;
  mLookAt.z += (mLookAtTarget.z - mLookAt.z) * toLook;
  if (gLobbyView) {
    gLobbyView->mCamera = mCameraPosition;
    gLobbyView->mLookAt = mLookAt;
  }
}

void CLBScreenComponentIslands::Weather() {
  if (gei_Rain) gei_Rain->SetRainType(1);
  const s3DPoint camera = gLobbyView ? gLobbyView->mCamera : mCameraPosition;
  double sum = 0;
  int rainy = 0;
  // Averages the squared distance over the ground to the rainy islands off the ring; height plays
  // no part.
  LobbyWalk(mIslands, [&](CLBIsland* island) {
    if (!island->mRainy || BkwRing(island->Name())) return;
    const double dx = island->mPosition.x - camera.x, dz = island->mPosition.z - camera.z;
    sum += dx * dx + dz * dz;
    ++rainy;
  });
  // The test also keeps the division away from a count of zero.
  const int32_t drops = rainy ? LobbyRainDrops(sum / rainy) : 0;
  if (gei_Rain) gei_Rain->SetRaindrops(drops);
  // Rain depends on all the islands, but lightning, ambient sounds and the sky need a current one.
  if (!mCurrentIsland) return;
  CLBIsland& island = *mCurrentIsland;
  for (int steps = gIslandWeatherPace.Steps(); steps > 0 && gLobby; --steps) {
    const LobbyWeatherStep step = LobbyWeather(gLobby->mSeed, island.mLightning, island.mPosition.x, island.mPosition.z);
    // Stored at once, so that each further step in this loop draws new chances.
    gLobby->mSeed = step.seed;
    if (step.bolt) {
      if (gei_Rain) {
        gei_Rain->AddLightning({step.boltFrom.x, step.boltFrom.y, step.boltFrom.z},
                               {step.boltTo.x, step.boltTo.y, step.boltTo.z}, 500, 1);
        gei_Rain->LightningFlash();
      }
      SOUND_SendEvent(0, static_cast<uint32_t>(gLobbyThunderBank), kThunderEvent, 0, 0, 0);
    }
    if (step.ambientEvent && island.mSoundCategory >= 0)
      SOUND_SendEvent(0, static_cast<uint32_t>(island.EffectsCategory()), static_cast<uint32_t>(step.ambientEvent), 0,
                      0, 0);
  }
  if (gLobbyView)
    for (int c = 0; c < 3; ++c) gLobbyView->mSkyTarget[c] = island.mSkyColour[c];
  // An island mesh whose animation has run out starts animation 0 or 1 at random, so the islands
  // keep moving and do not all move alike.
  LobbyWalk(mIslands, [](CLBIsland* each) {
    if (each->mIslandMesh && each->mIslandMesh->GetAnimTimeRemaining() <= 0)
      each->mIslandMesh->PlayAnim(msl_rand() & 1, 0);
  });
}

void __sinit_lobby_globe_cpp() {
  // The module's fixed texts are constants here.
}

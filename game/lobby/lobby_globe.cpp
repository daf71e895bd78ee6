/*
 * Runs the world globe on which a player picks a city, for downloading and for publishing. Show
 * resets the view, makes the globe and asks the online system for the cities;
 * PostGetCityListCallbackFunction takes the answer and makes the flags or backs out. From then on
 * Tick finds the flag under the pointer, turns and zooms the view and places the camera. A press
 * copies the hovered city into gOnlineParkSelection, and the download and publish classes decide
 * what follows. Hide deletes the globe and flags again, and mHoveredFlag is dropped when its flag
 * goes.
 */
#include "game/lobby/lobby_globe.h"

#include <cmath>

#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/terrain/rain.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_controllers.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/lobby/lobby_view.h"
#include "game/media/sound_layer.h"
#include "game/online/online_city_panels.h"
#include "game/online/online_system.h"
#include "game/shell/player_settings.h"
#include "game/view/camera.h"
#include "game/world/park_sounds.h"
#include "host/kells_core.h"

CFSOnlineCity gOnlineParkSelection;
GlobeSpinPace gGlobeSpinPace;

namespace {

constexpr char kGlobeFile[] = "data:lobby:globe";
constexpr uint32_t kGlobeAmbient = 0x202020FF, kGlobeLight = 0xFFFFFFFF;
constexpr int32_t kSkyTarget[3] = {243 << 16, 203 << 16, 191 << 16};
constexpr uint32_t kAmbientEvents[2] = {2, 3};
constexpr float kPointingScale = 0.3862f;
constexpr float kUnitHeight = 1536.0f;

// The fallback covers a missing lobby or missing globals, not a field that is 0.
float Globals(float CLBLobbyGlobals::*field, float fallback) {
  return gLobby && gLobby->mGlobals ? gLobby->mGlobals->*field : fallback;
}

float FrameStep() { return gLobby ? gLobby->mFrameStep : 0.0f; }

void PointLight(float lightDistance) {
  if (CLBLobbyView* view = gLobbyView) {
    view->mLightUpOffset = lightDistance;
    view->mLightRightOffset = -lightDistance;
    view->mLightFlattened = 0;
  }
}

}  // namespace

// Makes a selection that can outlast the flag it came from. The text pointers are set anew to the
// global's own strings, since copied ones would still point at the source's; a null string becomes
// an empty one.
void SetOnlineParkSelection(const CFSOnlineCity& city) {
  gOnlineParkSelection = city;
  gOnlineParkSelection.list = nullptr;
  gOnlineParkSelection.nameText = gOnlineParkSelection.name.m_text ? gOnlineParkSelection.name.m_text : u"";
  gOnlineParkSelection.folderText = gOnlineParkSelection.folder.m_text ? gOnlineParkSelection.folder.m_text : u"";
}

// ---- Arithmetic ----

float GlobeHitDistance(const s3DPoint& c, const s3DPoint& d) {
  // The ball is centred on the origin, c is the ray's start and d must have unit length. t is the
  // distance along the ray to the point nearest the centre, and off is the gap that remains there.
  const s3DPoint v{-c.x, -c.y, -c.z};
  const float t = d.x * v.x + d.y * v.y + d.z * v.z;
  const s3DPoint off{v.x - t * d.x, v.y - t * d.y, v.z - t * d.z};
  const float d2 = off.x * off.x + off.y * off.y + off.z * off.z;
  // A miss or a ray that just grazes the ball gives -1; the negated test sends NaN the same way.
  if (!(d2 < kGlobeRadiusSquared)) return -1;
  const float s = std::sqrt(kGlobeRadiusSquared - d2);
  // s is half the chord the ray cuts, so t - s is the near hit and t + s the far one. From inside
  // the ball the near hit lies behind the start and the far one is used.
  float distance = t - s;
  if (distance < 0.001f) distance = t + s;
  return distance > 0.001f ? distance : -1;
}

int GlobeNearestFlag(const std::vector<s3DPoint>& positions, const s3DPoint& hit) {
  int best = -1;
  // Starting from the hover limit means that a flag has to be closer than that to count; with
  // none, -1 comes back. Of two flags at the same distance the earlier wins.
  float bestSquared = kGlobeHoverSquared;
  for (size_t i = 0; i < positions.size(); ++i) {
    const float dx = positions[i].x - hit.x, dy = positions[i].y - hit.y, dz = positions[i].z - hit.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    if (squared < bestSquared) {
      bestSquared = squared;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// In drag mode button1 must be held, and the push grows with the distance from the middle: x at
// 2048 in a width of 2048 gives (2048 - 1024) / 1024 = 1 times the gain. Otherwise the outer
// hundredth along an edge pushes, up to 50 * 0.01 = 0.5 times the gain right at the edge. Screen y
// grows downwards, so pushY has its sign turned.
void GlobePush(float x, float y, float width, float height, bool dragMode, bool button1, float gain, float* pushX,
               float* pushY) {
  *pushX = *pushY = 0;
  if (dragMode) {
    if (!button1) return;
    *pushX = (x - width / 2) / 1024.0f * gain;
    *pushY = -((y - height / 2) / 768.0f) * gain;
    return;
  }
  const float f = 50.0f * gain;
  float u = width > 0 ? x / width : 0, v = height > 0 ? y / height : 0;
  // Held to 0..1, so a pointer outside the view pushes no harder than one on its edge.
  u = u < 0 ? 0 : (u > 1 ? 1 : u);
  v = v < 0 ? 0 : (v > 1 ? 1 : v);
  if (u < 0.01f)
    *pushX = -f * (0.01f - u);
  else if (u > 0.99f)
    *pushX = f * (u - 0.99f);
  if (v < 0.01f)
    *pushY = f * (0.01f - v);
  else if (v > 0.99f)
    *pushY = -f * (v - 0.99f);
}

double GlobeSpinPace::Steps(uint64_t now) {
  // Unlike PortFramePace this gives fractions: a gap of 62000 is 2 steps and one of 15500 is 0.5.
  // The first call, a clock that went backwards or a gap above 250000 gives 1.
  double steps = 1;
  if (started && now >= last && now - last <= 250000) steps = static_cast<double>(now - last) / 31000.0;
  started = true;
  last = now;
  return steps;
}

// Finds k and e so that one update, speed = (push * e + speed) * k, equals that many single steps
// of speed = (push + speed) * base. With base 0.5 and 2 steps, k is 0.25 and e is 0.75 * 0.5 /
// (0.5 * 0.25) = 3, giving 0.75 * push + 0.25 * speed, the same as two single steps. At 1 step e
// is 1. A base outside 0..1 would break the division, so e is 0 there and the push is ignored.
void GlobeDamping(float base, double steps, float* k, float* e) {
  *k = static_cast<float>(std::pow(static_cast<double>(base), steps));
  *e = (base > 0 && base < 1 && *k != 0) ? (1 - *k) * base / ((1 - base) * *k) : 0;
}

float GlobeFlagSize(int32_t parks) {
  // Grows with the number of parks between two stops: up to 60 parks give 0.05, 100 give 0.07, and
  // 160 or more give 0.1.
  const float s = 0.02f + 0.0005f * static_cast<float>(parks);
  return s < 0.05f ? 0.05f : (s > 0.1f ? 0.1f : s);
}

const char* GlobeFlagMesh(const char16_t* name) {
  static const char16_t kPole[] = u"north pole";
  size_t i = 0;
  // Stops at the end of the shorter text; the return below then accepts a name that ended together
  // with kPole. "North Pole" gives wendmoor, while "north", a longer name or null gives hpin.
  for (; name && name[i] && kPole[i]; ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != kPole[i]) return "hpin";
  }
  return name && !name[i] && !kPole[i] ? "wendmoor" : "hpin";
}

// The speed is zeroed at the limit so that the view turns back at once, without first using up
// speed gathered against the stop.
void GlobeHoldPitch(float limit, float* pitch, float* speed) {
  if (*pitch > limit) {
    *pitch = limit;
    *speed = 0;
  } else if (*pitch < -limit) {
    *pitch = -limit;
    *speed = 0;
  }
}

// ---- Globe and flags ----

CLBGlobe::CLBGlobe(CLBScreenComponentOnlineGlobe* owner, CLBMeshInstance* mesh) : mMesh(mesh), mOwner(owner) {}

CLBGlobe::~CLBGlobe() {
  if (mOwner) mOwner->UnRegisterGlobe(this);
}

// Keeps its own copy of the city, with the text pointers set to that copy's strings. The flag
// doesn't register itself: CreateCities does that, while the destructor takes it off the list.
CLBGlobeCityFlag::CLBGlobeCityFlag(CLBScreenComponentOnlineGlobe* owner, const CFSOnlineCity& city) : mOwner(owner) {
  mCity = city;
  mCity.list = nullptr;
  mCity.nameText = mCity.name.m_text ? mCity.name.m_text : u"";
  mCity.folderText = mCity.folder.m_text ? mCity.folder.m_text : u"";
  mPosition = {city.x, city.y, city.z};
  mSize = GlobeFlagSize(city.parks);
  // Has to follow the setting of nameText, which picks the mesh.
  if (gLobbyMeshes) mMesh = gLobbyMeshes->InstanceMeshType(kGlobeFile, GlobeFlagMesh(mCity.nameText), 0, 1, nullptr, nullptr);
  if (mMesh) {
    mMesh->Show();
    // Seen from the globe's centre, the city's position is also the outward direction the mesh is
    // turned to. A city at the origin has no direction, and the division is skipped.
    const double length = std::sqrt(static_cast<double>(city.x) * city.x + static_cast<double>(city.y) * city.y +
                                    static_cast<double>(city.z) * city.z);
    if (length > 0) {
      mMesh->SetDirection({static_cast<float>(city.x / length), static_cast<float>(city.y / length),
                           static_cast<float>(city.z / length)});
    }
    mMesh->SetPosition(mPosition);
    // The width grows more slowly than the height: size 0.05 gives 0.045 across, size 0.1 gives
    // 0.055.
    const float across = 0.035f + 0.2f * mSize;
    mMesh->Scale(across, across, mSize);
  }
}

CLBGlobeCityFlag::~CLBGlobeCityFlag() {
  if (mOwner) mOwner->UnRegister(this);
}

// ---- The globe component ----

CLBScreenComponentOnlineGlobe::CLBScreenComponentOnlineGlobe()
    : mGlobes(new XnPtrList<CLBGlobe>), mCityFlags(new XnPtrList<CLBGlobeCityFlag>) {
  // Of the three gains, [0] scales the pointer's push, [1] is the kick of a key press and [2] is
  // the base of the damping.
  for (int i = 0; i < 3; ++i) mGains[i] = mNormalGains[i];
}

CLBScreenComponentOnlineGlobe::~CLBScreenComponentOnlineGlobe() {
  // The lists have to outlive their entries, whose destructors call back into UnRegisterGlobe and
  // UnRegister.
  DeleteGlobeListEntries();
  DeleteCityListEntries();
  delete mGlobes;
  delete mCityFlags;
}

void CLBScreenComponentOnlineGlobe::Init() { mHoveredFlag = nullptr; }

void CLBScreenComponentOnlineGlobe::RegisterGlobe(CLBGlobe* globe) {
  if (globe) mGlobes->AddTail(globe);
}
void CLBScreenComponentOnlineGlobe::UnRegisterGlobe(CLBGlobe* globe) {
  LobbyRemoveFirst(mGlobes, globe);
  if (mGlobe == globe) mGlobe = nullptr;
}
void CLBScreenComponentOnlineGlobe::Register(CLBGlobeCityFlag* flag) {
  if (flag) mCityFlags->AddTail(flag);
}
void CLBScreenComponentOnlineGlobe::UnRegister(CLBGlobeCityFlag* flag) {
  LobbyRemoveFirst(mCityFlags, flag);
  // Tick and ChooseHoveredCity work through this pointer, so it must not outlast the flag.
  if (mHoveredFlag == flag) mHoveredFlag = nullptr;
}

void CLBScreenComponentOnlineGlobe::DeleteGlobeListEntries() {
  while (mGlobes->GetCount() > 0) delete mGlobes->RemoveHead();
  mGlobe = nullptr;
}

void CLBScreenComponentOnlineGlobe::DeleteCityListEntries() {
  while (mCityFlags->GetCount() > 0) delete mCityFlags->RemoveHead();
  mHoveredFlag = nullptr;
}

// Counts in the order in which Tick collects the positions, so an index from GlobeNearestFlag
// leads back to its flag. An index outside the list gives null.
CLBGlobeCityFlag* CLBScreenComponentOnlineGlobe::FlagAt(int32_t index) const {
  int32_t i = 0;
  CLBGlobeCityFlag* found = nullptr;
  LobbyWalk(mCityFlags, [&](CLBGlobeCityFlag* flag) {
    if (i++ == index) found = flag;
  });
  return found;
}

void CLBScreenComponentOnlineGlobe::Show() {
  if (mVisible) return;
  // Set before the request at the end, because the callback ignores a globe that isn't visible,
  // even if the answer comes while GetList is still running.
  mVisible = 1;
  mYaw = mYawSpeed = mPitch = mPitchSpeed = 0;
  // Camera and light start at their zoomed-out targets, so the globe opens without a zoom
  // movement.
  mCameraDistance = Globals(&CLBLobbyGlobals::mGlobeRadiusOut, 300);
  mZoomed = 0;
  SortOutZoomConstants();
  mLightDistance = mLightDistanceOut;
  mHoveredFlag = nullptr;
  if (CLBLobbyView* view = gLobbyView) {
    view->mFov = 60;
    view->SetFogOff();
    view->SetGlobalAmbientLight(1, kGlobeAmbient);
    const uint32_t white = kGlobeLight;
    view->SetGlobalDirectionalLight(1, &white, nullptr, 1);
    view->mLightUpOffset = mLightDistance;
    view->mLightRightOffset = -mLightDistance;
    view->mLightFlattened = 0;
    for (int c = 0; c < 3; ++c) view->mSkyTarget[c] = kSkyTarget[c];
  }
  if (gei_Rain) gei_Rain->SetRaindrops(0);
  gei_Display.md_Flags |= kDisplayGlobe;
  if (gLobbyScreens && gLobbyScreens->mAdvisor) gLobbyScreens->mAdvisor->mTimeoutOn = 0;
  for (int i = 0; i < 2; ++i)
    mAmbientSounds[i] = SOUND_SendEvent(0, static_cast<uint32_t>(gLobbyThunderBank), kAmbientEvents[i], 0, 0, 0);
  if (gLobbyMeshes) {
    if (CLBMeshInstance* mesh = gLobbyMeshes->InstanceMeshType(kGlobeFile, "globe", 1, 1, nullptr, nullptr)) {
      mesh->Show();
      mGlobe = new CLBGlobe(this, mesh);
      RegisterGlobe(mGlobe);
    }
  }
  // Keeps Tick from pointing until CreateCities has run. It is cleared before the request, so that
  // an early answer isn't undone.
  mCitiesCreated = 0;
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  online->StopProcessing();
  online->mCityList->GetList(PostGetCityListCallbackFunction, this);
}

void CLBScreenComponentOnlineGlobe::Hide() {
  if (!mVisible) return;
  mVisible = 0;
  RemoveWorldLobbyController();
  // Globe and flags go before the call on gLobbyMeshes, as they hold pointers to meshes it made.
  DeleteGlobeListEntries();
  DeleteCityListEntries();
  if (gLobbyMeshes) gLobbyMeshes->DeleteMeshInstanceListEntries();
  gei_Display.md_Flags &= ~kDisplayGlobe;
  for (uint32_t& sound : mAmbientSounds) {
    if (sound) SOUND_FadeSoundEffect(sound);
    sound = 0;
  }
}

void CLBScreenComponentOnlineGlobe::CreateCities(const std::vector<CFSOnlineCity*>& cities) {
  for (const CFSOnlineCity* city : cities) {
    // Null records and cities that IsCityWanted turns down get no flag. Pointing is switched on
    // below even if no flag was made.
    if (!city || !IsCityWanted(city)) continue;
    Register(new CLBGlobeCityFlag(this, *city));
  }
  mCitiesCreated = 1;
}

void CLBScreenComponentOnlineGlobe::SortOutZoomConstants() {
  for (int i = 0; i < 3; ++i) mGains[i] = mZoomed ? mZoomedGains[i] : mNormalGains[i];
}

void CLBScreenComponentOnlineGlobe::GlobeZoomIn() {
  mZoomed = 1;
  HideWorldLobbySats();
  SortOutZoomConstants();
}

void CLBScreenComponentOnlineGlobe::GlobeZoomOut() {
  mZoomed = 0;
  ShowWorldLobbySats();
  SortOutZoomConstants();
}

// The steps build on one another: pointing uses the camera as it stood before this tick, then the
// push changes the speeds, the speeds change the angles, and the camera is placed last from the
// new angles and distance.
void CLBScreenComponentOnlineGlobe::Tick() {
  if (!mVisible) return;
  const float width = static_cast<float>(UI_UnitWidth() > 0 ? UI_UnitWidth() : 2048);
  const float height = kUnitHeight;
  const float x = gLobby ? static_cast<float>(gLobby->mPointerX) : width / 2;
  const float y = gLobby ? static_cast<float>(gLobby->mPointerY) : height / 2;
  CLBLobbyView* view = gLobbyView;

  // Pointing.
  if (mCitiesCreated && view) {
    // a is 4 * 1536 / 3 = 2048, the width of a 4:3 view of this height, and wa is the real width
    // as a multiple of it. At width 2048 the point runs from -0.3862 to 0.3862 across and, with an
    // aspect of 0.75, from -0.28965 at the bottom to 0.28965 at the top.
    const int32_t a = (4 * static_cast<int32_t>(height)) / 3;
    const float wa = width / static_cast<float>(a);
    const float aspect = gei_Display.md_Aspect != 0 ? gei_Display.md_Aspect : 0.75f;
    const float local[3] = {kPointingScale * (2 * x / static_cast<float>(a) - wa),
                            kPointingScale * (2 * (height - y) / height - 1) * wa * aspect, 1};
    CMatrix camera;
    camera.Load(gExternalCameraMatrix);
    // The camera matrix takes the point at depth 1 into the world; the ray then runs from the
    // camera through it and is scaled to the unit length GlobeHitDistance needs.
    float world[3];
    camera.TransformVertex(world, local, 2);
    const s3DPoint c = view->mCamera;
    s3DPoint d{world[0] - c.x, world[1] - c.y, world[2] - c.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    CLBGlobeCityFlag* hovered = nullptr;
    if (length > 0) {
      d = {d.x / length, d.y / length, d.z / length};
      const float distance = GlobeHitDistance(c, d);
      if (distance > 0) {
        mPointerHit = {c.x + d.x * distance, c.y + d.y * distance, c.z + d.z * distance};
        std::vector<s3DPoint> positions;
        LobbyWalk(mCityFlags, [&](CLBGlobeCityFlag* flag) { positions.push_back(flag->mPosition); });
        const int nearest = GlobeNearestFlag(positions, mPointerHit);
        if (nearest >= 0) hovered = FlagAt(nearest);
      }
    }
    // Runs on a miss as well, so that moving off a flag clears both the hover and the overlay.
    mHoveredFlag = hovered;
    UpdateOnlineCityInfoOverlay(hovered ? &hovered->mCity : nullptr);
  }

  // Push and damping.
  float pushX = 0, pushY = 0;
  const bool dragMode = gPlayerSettings.mCurrent.RMBScrollOn != 0;
  GlobePush(x, y, width, height, dragMode, gLobby && gLobby->IsKeyDown(2), mGains[0], &pushX, &pushY);
  // The pace is shared by the globe screens and isn't reset by Show; a gap above 250000 since the
  // last visible tick simply counts as one step.
  const double steps = gGlobeSpinPace.Steps(KellsUtilities::UTimer::GetAbsolute());
  float k = 1, e = 0;
  GlobeDamping(mGains[2], steps, &k, &e);
  const float step = FrameStep();
  mYawSpeed = (pushX * e + mYawSpeed) * k;
  mPitchSpeed = (pushY * e + mPitchSpeed) * k;
  mYaw += mYawSpeed * step;
  mPitch += mPitchSpeed * step;
  GlobeHoldPitch(mPitchLimit, &mPitch, &mPitchSpeed);

  // Zoom and light.
  const float target = mZoomed ? Globals(&CLBLobbyGlobals::mGlobeRadiusIn, 200)
                               : Globals(&CLBLobbyGlobals::mGlobeRadiusOut, 300);
  const float lightTarget = mZoomed ? mLightDistanceIn : mLightDistanceOut;
  // Closes 0.3 of the remaining distance per unit of frame step: from 300 towards 200 it goes to
  // 270, then to 249.
  mCameraDistance += (target - mCameraDistance) * 0.3f * step;
  mLightDistance += (lightTarget - mLightDistance) * 0.3f * step;
  PointLight(mLightDistance);

  // Camera.
  if (view) {
    // The globe stays at the origin and the camera goes round it. Yaw and pitch of 0 put it at
    // (mCameraDistance, 0, 0), and a positive pitch raises it along y.
    const double yaw = mYaw, pitch = mPitch;
    view->mCamera = {static_cast<float>(std::cos(yaw) * std::cos(pitch) * mCameraDistance),
                     static_cast<float>(std::sin(pitch) * mCameraDistance),
                     static_cast<float>(std::sin(yaw) * std::cos(pitch) * mCameraDistance)};
    view->mLookAt = {0, 0, 0};
  }
}

void CLBScreenComponentOnlineGlobe::WindowMessagesFn(int message, int a, int) {
  if (message == kGlobeKeyPressed) {
    // A key adds to the speed and not to the angle, so the damping in Tick lets the movement run
    // out smoothly.
    if (a == kLobbyKeyLeft) mYawSpeed -= mGains[1];
    if (a == kLobbyKeyRight) mYawSpeed += mGains[1];
    if (a == 9728) mPitchSpeed += mGains[1];
    if (a == 10240) mPitchSpeed -= mGains[1];
  } else if (message == kGlobeClick && a == 2) {
    // Does the work of GlobeZoomIn or GlobeZoomOut and also passes the new state to the zoom
    // button.
    if (mZoomed == 1) {
      mZoomed = 0;
      ShowWorldLobbySats();
    } else {
      mZoomed = 1;
      HideWorldLobbySats();
    }
    SortOutZoomConstants();
    WorldLobbySetZoomButton(mZoomed);
  }
}

// With no flag hovered the earlier selection stays as it was.
bool CLBScreenComponentOnlineGlobe::ChooseHoveredCity() {
  if (!mHoveredFlag) return false;
  SetOnlineParkSelection(mHoveredFlag->mCity);
  return true;
}

void PostGetCityListCallbackFunction(int32_t status, const void* context, void* records) {
  // The context is the globe that Show gave to GetList, so it has to exist when the answer comes,
  // even if it is hidden by then.
  auto* globe = static_cast<CLBScreenComponentOnlineGlobe*>(const_cast<void*>(context));
  // A globe the player has left since it asked takes no answer.
  if (!globe || !globe->IsVisible()) return;
  if (status == 0 && records) {
    globe->CreateCities(*static_cast<std::vector<CFSOnlineCity*>*>(records));
  } else {
    globe->HandleOnlineBacktrack();
  }
}

// ---- The download globe ----

void CLBScreenComponentDownloadGlobe::Show() {
  // Tested here as well as in the base class, whose own test would come after the controller and
  // overlay had been made a second time.
  if (mVisible) return;
  CreateWorldLobbyController(false);
  CreateOnlineCityInfoOverlay();
  CLBScreenComponentOnlineGlobe::Show();
  if (gLobbyScreens && gLobbyScreens->mAdvisor) gLobbyScreens->mAdvisor->ClearAll();
}

void CLBScreenComponentDownloadGlobe::Hide() {
  // Has to come before the base Hide, which clears mVisible. The base also removes the controller,
  // so the overlay is what remains for this class.
  if (!mVisible) return;
  CLBScreenComponentOnlineGlobe::Hide();
  RemoveOnlineCityInfoOverlay();
}

void CLBScreenComponentDownloadGlobe::CreateCities(const std::vector<CFSOnlineCity*>& cities) {
  if (gLobbyScreens && gLobbyScreens->mAdvisor) gLobbyScreens->mAdvisor->Add(kAdvisorDownloadGlobe, 1);
  CLBScreenComponentOnlineGlobe::CreateCities(cities);
}

void CLBScreenComponentDownloadGlobe::WindowMessagesFn(int message, int a, int b) {
  CLBScreenComponentOnlineGlobe::WindowMessagesFn(message, a, b);
  if (message != kGlobePress || a != 0 || !ChooseHoveredCity()) return;
  // ChooseHoveredCity has copied the city by now; Hide deletes the flag it came from.
  Hide();
  if (gLobbyScreens && gLobbyScreens->mOnlineIslands) gLobbyScreens->mOnlineIslands->Show();
}

// Gives 1 when a requested download was stopped and the panels brought back, and 0 when there was
// none to stop.
int CLBScreenComponentDownloadGlobe::ProcessCancel() {
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  if (!online->mDownloadRequested) return 0;
  online->StopProcessing();
  ShowPanels();
  return 1;
}

void CLBScreenComponentDownloadGlobe::HandleOnlineBacktrack() {
  Hide();
  if (gLobbyScreens && gLobbyScreens->mThemeIslands) gLobbyScreens->mThemeIslands->Show();
}

void CLBScreenComponentDownloadGlobe::ShowPanels() {
  ShowWorldLobbyController();
  ShowOnlineCityInfoOverlay();
  ShowWorldLobbySats();
}

void CLBScreenComponentDownloadGlobe::HidePanels() {
  HideWorldLobbyController();
  HideOnlineCityInfoOverlay();
  HideWorldLobbySats();
}

// ---- The publish globe ----

void CLBScreenComponentPublishGlobe::Show() {
  if (mVisible) return;
  CreateWorldLobbyController(true);
  CreateOnlineCityInfoOverlay();
  CLBScreenComponentOnlineGlobe::Show();
  if (gLobbyScreens && gLobbyScreens->mAdvisor) gLobbyScreens->mAdvisor->ClearAll();
}

void CLBScreenComponentPublishGlobe::Hide() {
  if (!mVisible) return;
  CLBScreenComponentOnlineGlobe::Hide();
  RemoveOnlineCityInfoOverlay();
  // Done here so that leaving the globe also resets the publishing state, the way back through
  // HandleOnlineBacktrack included.
  CFSOnlineSystem::Instance()->SetPublishing(0, nullptr, nullptr);
}

void CLBScreenComponentPublishGlobe::WindowMessagesFn(int message, int a, int b) {
  CLBScreenComponentOnlineGlobe::WindowMessagesFn(message, a, b);
  if (message != kGlobePress || a != 0 || !ChooseHoveredCity()) return;
  // The globe stays visible while the panel is up, unlike the download globe, which hides on a
  // press.
  CreatePublishParkPanel();
}

void CLBScreenComponentPublishGlobe::HandleOnlineBacktrack() {
  Hide();
  if (!gLobbyScreens || !gLobbyScreens->mThemeIslands) return;
  gLobbyScreens->mThemeIslands->Show();
  // Goes one step further than the download globe, which stops at the theme islands; the islands
  // screen has to be shown first.
  gLobbyScreens->mThemeIslands->EnterCurrentIsland();
}

void CLBScreenComponentPublishGlobe::ShowPanels() {
  ShowWorldLobbyController();
  ShowOnlineCityInfoOverlay();
}

void CLBScreenComponentPublishGlobe::HidePanels() {
  HideWorldLobbyController();
  HideOnlineCityInfoOverlay();
}

#include "game/people/peep.h"

#include <cmath>
#include <limits>

#include "engine/scene/sprite_manager.h"
#include "game/interface/MessageCentre.h"
#include "game/media/sound_layer.h"
#include "game/people/bkw_visitors.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/walker_registry.h"
#include "game/save/save_load.h"
#include "game/save/save_vars.h"
#include "game/shell/exit_error.h"
#include "game/sprites/particles.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"
#include "studio/QdMaths.h"

namespace {

constexpr int kRideDeleted = 10;
// The global sound categories of the visitors' voices and of the staff (slots of gSoundBanks).
constexpr int kVisitorSoundSlot = 1, kStaffSoundSlot = 4;

int32_t Rand() { return gWorld ? gWorld->GetRand() : 0; }

int32_t SaturateToInt(float v) {
  if (std::isnan(v) || v <= -2147483649.0f) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// A MapPos word read as signed 16 bits, widened to 16.16.
int32_t Widen(uint16_t word) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(word)) << 8); }

MapPos PosOf(int32_t v) {
  return MapPos{static_cast<uint8_t>(static_cast<uint32_t>(v) >> 16), static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8)};
}

}  // namespace

CPeep::CPeep(MapId cell, uint8_t model) : CThing(cell, model) {
  mBaseSpeed = kSpeedTable[Rand() % 5];
  mPurposeSpeed = kNoSpeedBonus;
  // Made while the thing table was full: its maker frees it at once.
  if (mId == 0) return;
  CMessageCentre::Get()->Subscribe(mId, kRideDeleted);
  mLastRecordedMapId = cell;
  const int32_t x = CMap::XOf(cell) * 65536 + 32768, y = CMap::YOf(cell) * 65536 + 32768;
  pilot.reset(x, y, 0, 0);
  mPreviousX = x;
  mPreviousY = y;
  PEOPLE_RegisterPeep(this, nullptr);
}

void CPeep::UpdateTurn() {
  float a = static_cast<float>(mBaseSpeed + mPurposeSpeed + mAdjustorSpeed) / 100.0f;
  // A converted world's visitor type walks at its own pace.
  if (mModel == MODEL_PERSON && kvl::BkwConvertedWorld())
    if (const CPerson* person = PERSON_Of(mId))
      if (kvl::BkwVisitorType(*person) >= 0)
        a = static_cast<float>(mBaseSpeed + mPurposeSpeed + mAdjustorSpeed) * kvl::BkwSpeedFactor(*person) / 100.0f;
  mPreviousSpeed = std::fmaf(mPreviousSpeed, 3.0f, a) * 0.25f;
  pilot.set_speed(mPreviousSpeed);
  mAdjustorSpeed = static_cast<uint16_t>((uint32_t{mAdjustorSpeed} * 99u % 65536u) / 100u);
  mPreviousX = pilot.pos.x;
  mPreviousY = pilot.pos.y;
  mSpriteScript.ProcessSpriteScripts();
}

int CPeep::PeepWalks() {
  const Vector2d p0 = pilot.pos;
  pilot.move();
  const Vector2d p1 = pilot.pos;
  Move(PosOf(p1.x), PosOf(p1.y));
  mStrandedTime = 0;
  if (pilot.mCantReachDest) return 2;
  // The step just taken worked out the progress last, from the position and route it left.
  if (pilot.path_last_progress == gVehOne) return 0;
  mSpriteAngle = static_cast<uint32_t>(wml::maths::QdMaths_ArcTan(WrapSub(p0.x, p1.x), WrapSub(p1.y, p0.y))) & 0xFFFF;
  const bool running = mPurposeSpeed > kNoSpeedBonus && (mModel == MODEL_PERSON || mModel == MODEL_GUARD);
  int32_t script = running ? 2 : 1;
  if (mModel == MODEL_GUARD && CGuard_IsCarrying(*this)) script = running ? 2 : 23;
  if (!mSpriteScript.IsRunningThisScript(script)) mSpriteScript.SetSpriteScript(script);
  const uint32_t dx = static_cast<uint32_t>(WrapSub(p1.x, p0.x)), dy = static_cast<uint32_t>(WrapSub(p1.y, p0.y));
  const double d = std::sqrt(static_cast<double>(static_cast<int32_t>(dx * dx + dy * dy)));
  float v = static_cast<float>(d / 26112.0);
  if (!running) v *= 2.0f;
  mSpriteScript.SetServiceInterval(v);
  return 1;
}

int CPeep::PlanTo(uint16_t x, uint16_t y) {
  mStrandedTime = 0;
  mAccurateDestX = x;
  mAccurateDestY = y;
  return pilot.recalc_path(Vector2d{Widen(x), Widen(y)}, Vehicle::RECALC_NEW);
}

int CPeep::SetDest(MapPos x, MapPos y) {
  if (IsStillStranded()) return 0;
  return PlanTo(x.Word(), y.Word());
}

int CPeep::SetDest(MapId cell) {
  return SetDest(MapPos{static_cast<uint8_t>(CMap::XOf(cell)), 128}, MapPos{static_cast<uint8_t>(CMap::YOf(cell)), 128});
}

void CPeep::Teleport(MapPos x, MapPos y) {
  pilot.reset(Widen(x.Word()), Widen(y.Word()), 0, 0);
  mPreviousX = pilot.pos.x;
  mPreviousY = pilot.pos.y;
  Move(x, y);
}

MapId CPeep::LastCellVisited() {
  const MapId last = mLastRecordedMapId;
  mLastRecordedMapId = GetMapId();
  return last;
}

bool CPeep::IsInsidePark() const {
  CMap* map = MAP_World();
  const CMapCell* cell = map ? map->GetMapCell(CellX(), CellY()) : nullptr;
  return cell && (cell->IsPath() || cell->IsQueue() || cell->IsEntrance() || cell->IsExit() || cell->IsGrass());
}

void CPeep::PlaySound(int32_t event, int32_t) {
  float x = 0, y = 0, z = 0;
  int32_t n = 0;
  SCR_GetScriptPosition(mSpriteScript.mSpriteScript, &x, &y, &z, &n);
  // The number is an event of the walker's own sound category: the staff's sounds for staff, the
  // visitors' for everyone else. Sent as the category with no event, it played nothing at all.
  const int32_t category = gSoundBanks[CThing::IsStaff(mModel) ? kStaffSoundSlot : kVisitorSoundSlot];
  SOUND_SendEvent(0, static_cast<uint32_t>(category), static_cast<uint32_t>(event), SaturateToInt(x), SaturateToInt(y),
                  SaturateToInt(z));
}

void CPeep::SpawnParticleEffect(int32_t effect) {
  float x = 0, y = 0, z = 0;
  int32_t n = 0;
  SCR_GetScriptPosition(mSpriteScript.mSpriteScript, &x, &y, &z, &n);
  x += 10.0f * static_cast<float>(CWorld::GetHeightfieldXStart());
  z += 10.0f * static_cast<float>(CWorld::GetHeightfieldYStart());
  y = DetermineHFieldHeightQuick(x, z);
  PAR_InitEmitter(effect, SaturateToInt(x * 1024.0f), SaturateToInt(y * 1024.0f), SaturateToInt(z * 1024.0f));
}

void CPeep::FinalDestroy() {
  if (mSpriteScript.mSpriteScript) mSpriteScript.KillSpriteScript();
  ReportAllEvents();
  thoughts.FinalDestroy();
  PEOPLE_UnregisterPeep(mId);
  CThing::FinalDestroy();
}

void CPeep::ReportAllEvents() const { CTRACE(0, "%s", thoughts.Report().c_str()); }

int CPeep::Serialise(void* s, int saving, int kind, int version) {
  if (CThing::Serialise(s, saving, kind, version) || mSpriteScript.Serialise(s, saving, kind, version)) return 1;
  if (kind <= 1) {
    if (MOVEVAR(s, mAccurateDestX, "mAccurateDestX", saving) || MOVEVAR(s, mAccurateDestY, "mAccurateDestY", saving) ||
        MOVEVAR(s, mAdjustorSpeed, "mAdjustorSpeed", saving) || MOVEVAR(s, mBaseSpeed, "mBaseSpeed", saving) ||
        MOVEVAR(s, mCount, "mCount", saving) || MOVEVAR(s, mESPSprite, "mESPSprite", saving) ||
        MOVEVAR(s, mLastRecordedMapId, "mLastRecordedMapId", saving) || pilot.Serialise(s, saving, kind, version) ||
        MOVEVAR(s, mPreviousSpeed, "mPreviousSpeed", saving) || MOVEVAR(s, mPreviousX, "mPreviousX", saving) ||
        MOVEVAR(s, mPreviousY, "mPreviousY", saving) || MOVEVAR(s, mStrandedTime, "mStrandedTime", saving) ||
        MOVEVAR(s, mPurposeSpeed, "mPurposeSpeed", saving) ||
        MOVEVAR(s, mSetDestSuccessfully, "mSetDestSuccessfully", saving) ||
        MOVEVAR(s, mSpriteAngle, "mSpriteAngle", saving) || MOVEVAR(s, mSpriteID, "mSpriteID", saving))
      return 1;
    if (!saving) {
      // The early builds wrote the sprite set big-endian; their other walker values are as now.
      if (gPortEarlySave) mESPSprite = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(mESPSprite)));
      // A set without sprites keeps sprite 0.
      const int32_t sprites = ESP_GetNumberOfSprites(mESPSprite);
      mSpriteID = sprites > 0 ? mSpriteID % static_cast<uint32_t>(sprites) : 0;
    }
    if (MOVEVAR(s, mSpriteUnderRideCtrl, "mSpriteUnderRideCtrl", saving) || thoughts.Serialise(s, saving, kind, version))
      return 1;
  }
  // The record is moved as it stands: the world has all its walkers plan afresh around a save and
  // after a load (CWorld::Save, CWorld::Load), so a save never changes one walker alone.
  return 0;
}

void CPeep::PlanAfresh() {
  mStrandedTime = 0;
  pilot.recalc_path(Vector2d{Widen(mAccurateDestX), Widen(mAccurateDestY)}, Vehicle::RECALC_NEW);
}

void __sinit_Peep_cpp() {
  // The neighbour steps of a cell are a constant table here.
}

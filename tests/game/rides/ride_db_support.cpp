/*
 * Fills the global ride database with records made by tests, and the separate table of ride types
 * with bare animation sets. Values reach a record's balance as SAM text or from a file; the
 * finished record is then appended to gRideDatabase, which holds it until RemoveRideRecord or
 * ClearRideRecords frees it. Changes to the list also drop the cached lookup, which could
 * otherwise point at a freed record. Entries in gTestRideTypes have no effect until PutRideTypes
 * turns them into records.
 */
#include "tests/game/rides/ride_db_support.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/rides/ride_db.h"
#include "game/rides/ride_types.h"
#include "host/arena.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/sam_text.h"

namespace kvl::test {

namespace {

// The database takes over the record. Duplicate ids are not looked for, so a caller that replaces
// a record, as PutRideType does, removes the old one first.
void Append(RideInfo* info) {
  gRideDatabase.mRides[gRideDatabase.mNumRides++] = info;
  gRideDatabase.mCachedInfo = nullptr;
  gRideDatabase.mCachedId = 0;
}

// The fixed mName field gets the name cut to kRideNameSize - 1 characters, while the string entry
// keeps it whole. A null name becomes an empty one. Neither copy() call writes a terminator, so
// both are set by hand.
void Name(RideInfo& info, const char16_t* name) {
  const std::u16string text = name ? name : u"";
  const size_t n = text.size() < kRideNameSize - 1 ? text.size() : kRideNameSize - 1;
  text.copy(info.mName, n);
  info.mName[n] = 0;
  auto* copy = new char16_t[text.size() + 1];
  text.copy(copy, text.size());
  copy[text.size()] = 0;
  info.mStrings[RIDE_STRING_NAME] = copy;
}

void Free(RideInfo* info) {
  info->mBalance.UnInit();
  delete info;
}

}  // namespace

void AddRideRecord(uint16_t id, uint32_t emitter3, uint32_t soundBank) {
  auto* info = new RideInfo;
  info->mId = id;
  info->mCustomEffects[3] = emitter3;
  info->mSoundBank = soundBank;
  Append(info);
}

RideInfo* AddNamedRideRecord(uint16_t id, const char16_t* name, const char* samText) {
  auto* info = new RideInfo;
  if (samText) {
    // Parse is handed a writable buffer, so the caller's text is copied first.
    std::string text = samText;
    info->mBalance.Init();
    // A record that does not parse is freed before it reaches the database, and the caller gets
    // null.
    if (!info->mBalance.Parse("test ride record", text.data(), LOAD_REPLACE)) {
      Free(info);
      return nullptr;
    }
  }
  info->mId = id;
  Name(*info, name);
  Append(info);
  return info;
}

int LoadRideRecord(uint16_t id, const char16_t* name, const char* samPath) {
  auto* info = new RideInfo;
  info->mBalance.Init();
  if (!info->mBalance.Load(samPath, LOAD_REPLACE)) {
    Free(info);
    return 0;
  }
  // Works on the values just loaded, so it has to come after Load.
  gRideDatabase.ProcessShape(*info);
  info->mId = id;
  Name(*info, name);
  Append(info);
  return 1;
}

std::map<uint16_t, RideTypeValues> gTestRideTypes;

namespace {

// "Group.Field" or "Table[n].Field" into the group, the row (none outside tables) and the field.
void AddKey(kit::SamText& sam, const std::string& key, const std::string& value) {
  const size_t dot = key.rfind('.');
  std::string group = key.substr(0, dot);
  const std::string field = key.substr(dot + 1);
  const size_t open = group.find('[');
  if (open == std::string::npos) {
    sam.Line(group, std::nullopt, {{field, value}});
    return;
  }
  // The number conversion stops at the closing bracket: "Upgrades[2].Cost" gives the table
  // Upgrades, row 2 and the field Cost.
  const uint32_t row = static_cast<uint32_t>(std::stoul(group.substr(open + 1)));
  sam.Row(group.substr(0, open), row, {{field, value}});
}

char16_t* Copy(const std::u16string& text) {
  auto* copy = new char16_t[text.size() + 1];
  text.copy(copy, text.size());
  copy[text.size()] = 0;
  return copy;
}

}  // namespace

// Replaces any record with this id. The values are rendered to SAM text and parsed back, so the
// record's balance is filled by the parser; what the text does not carry is then set directly.
RideInfo* PutRideType(uint16_t id, const RideTypeValues& values) {
  RemoveRideRecord(id);
  kit::SamText sam;
  for (const auto& [key, value] : values.ints) AddKey(sam, key, std::to_string(value));
  for (const auto& [key, value] : values.floats) AddKey(sam, key, kit::SamText::Decimal(value));
  const std::string text = sam.Render();
  RideInfo* info = AddNamedRideRecord(id, u"", text.c_str());
  if (!info) {
    std::fprintf(stderr, "ride type %u does not parse:\n%s", static_cast<unsigned>(id), text.c_str());
    return nullptr;
  }
  info->mUIType = info->mBalance.Int("Info", "WhichUIType");
  // Records made from text do not pass through ProcessShape, so the offsets and the entrance and
  // exit come straight from the test's values.
  info->mMapOffsetX = values.footprintDx, info->mMapOffsetY = values.footprintDy;
  info->mEntranceX = values.entryDx, info->mEntranceY = values.entryDy;
  info->mExitX = values.exitDx, info->mExitY = values.exitDy;
  // The two signs go in as a pair: when only one has text the other becomes an empty string, and
  // when neither has, both entries are left alone.
  if (!values.signA.empty() || !values.signB.empty()) {
    info->mStrings[RIDE_STRING_SIGNA] = Copy(values.signA);
    info->mStrings[RIDE_STRING_SIGNB] = Copy(values.signB);
  }
  const size_t n = std::min<size_t>(values.fileName.size(), kRideNameSize - 1);
  values.fileName.copy(info->mFileName, n);
  info->mFileName[n] = 0;
  std::snprintf(info->mFolder, sizeof info->mFolder, "%s", values.folder.c_str());
  return info;
}

void PutRideTypes() {
  for (const auto& [id, values] : gTestRideTypes) PutRideType(id, values);
}

void ResetRideTypes() {
  gTestRideTypes.clear();
  ResetRideRecords();
}

RideTypeValues RideTypeValuesOf(const kit::RideTypeSam& sam) {
  RideTypeValues v;
  auto put = [&v](const std::string& key, const std::string& value) {
    // The decimal point decides the kind: "2.5" becomes a float and "3" an integer. Text that is
    // not a number makes the conversion throw.
    if (value.find('.') != std::string::npos)
      v.floats[key] = std::stof(value);
    else
      v.ints[key] = std::stoi(value);
  };
  for (const auto& [f, value] : sam.info) put("Info." + f, value);
  for (const auto& [f, value] : sam.usage) put("UsageInfo." + f, value);
  for (size_t n = 0; n < sam.upgrades.size(); ++n)
    for (const auto& [f, value] : sam.upgrades[n]) put("Upgrades[" + std::to_string(n) + "]." + f, value);
  return v;
}

void RemoveRideRecord(uint16_t id) {
  // Closes the gaps in place, keeping the order. Removing id 5 from 5, 7, 5, 9 leaves 7, 9, and
  // the two slots behind them are set to null.
  int32_t kept = 0;
  for (int32_t i = 0; i < gRideDatabase.mNumRides; ++i) {
    RideInfo* info = gRideDatabase.mRides[i];
    if (info->mId == id)
      Free(info);
    else
      gRideDatabase.mRides[kept++] = info;
  }
  for (int32_t i = kept; i < gRideDatabase.mNumRides; ++i) gRideDatabase.mRides[i] = nullptr;
  gRideDatabase.mNumRides = kept;
  gRideDatabase.mCachedInfo = nullptr;
  gRideDatabase.mCachedId = 0;
}

void ClearRideRecords() {
  for (int32_t i = 0; i < gRideDatabase.mNumRides; ++i) {
    Free(gRideDatabase.mRides[i]);
    gRideDatabase.mRides[i] = nullptr;
  }
  gRideDatabase.mNumRides = 0;
  gRideDatabase.mCachedInfo = nullptr;
  gRideDatabase.mCachedId = 0;
}

void ResetRideRecords() {
  ClearRideRecords();
  // The position in this list sets the id, counted up from kFirstFeatureRecord, so reordering the
  // names would renumber the records.
  const char16_t* const names[kFeatureRecords] = {u"gates", u"lights", u"bus", u"seaplane", u"Ferry", u"End"};
  for (int i = 0; i < kFeatureRecords; ++i) AddNamedRideRecord(static_cast<uint16_t>(kFirstFeatureRecord + i), names[i]);
}

uint32_t AddBareRideType(int32_t typeId, uint16_t channels) {
  // The set and its channels share one arena block, the channels right behind the header, so
  // freeing the set releases both.
  const size_t bytes = sizeof(tag_sRideAnimSet) + channels * sizeof(sAnimTimeControl);
  auto* set = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(bytes));
  set->flags = RSET_TYPE;
  set->typeId = typeId;
  set->numChannels = channels;
  set->channels = reinterpret_cast<sAnimTimeControl*>(set + 1);
  // Zeroed memory would mean animation slot 0, a real slot, so idle channels have to be marked
  // explicitly.
  for (uint16_t c = 0; c < channels; ++c) set->channels[c].slot = set->channels[c].deferredSlot = ANIM_NONE;
  // The count goes up before it is used as an index, so types are numbered from 1 and entry 0
  // stays unused.
  gRideTypes[++gRideTypeCount] = set;
  return gRideTypeCount;
}

void ClearRideTypes() {
  for (uint32_t i = 1; i <= gRideTypeCount && i < kMaxRideTypes; ++i) {
    kvl::ArenaFree(gRideTypes[i]);
    gRideTypes[i] = nullptr;
  }
  gRideTypeCount = 0;
}

}  // namespace kvl::test

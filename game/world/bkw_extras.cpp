// The converted worlds' five files read into their tables, the daily weather update of visitor
// generations, the umbrella sprite and the features standing outside the park.
#include "game/world/bkw_extras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "game/economy/object.h"
#include "game/people/person.h"
#include "game/rides/bkw_lake.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/sprites/bkw_guest_sprites.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/world/weather.h"
#include "game/world/world.h"
#include "host/content_overlays.h"
#include "studio/QdFile.h"

namespace kvl {

// These tables are emptied and refilled by BkwSetupLevel, apart from the outside list, which it
// only empties and BkwSetupOutside fills. Their loaded marks tell whether a file gave enough to
// use.
BkwPeeps gBkwPeeps;
BkwBins gBkwBins;
BkwUmbrellaTable gBkwUmbrellas;
BkwOutsideTable gBkwOutside;
// Null until BkwSetupLevel has run, as are the two addresses below. Those point at the live view
// values, not at copies, so a reader sees the current ones.
int32_t (*gBkwUmbrellaSpawn)(CThing* visitor) = nullptr;
const int32_t* gBkwThirdPersonAt = nullptr;
const s3DPoint* gBkwCameraAt = nullptr;

namespace detail {
// The text is a slice of a file buffer with no terminator of its own, so the lengths are compared
// first and memcmp then stays inside both.
bool PeepEqual(const char* text, size_t length, const char* literal) {
  return std::strlen(literal) == length && std::memcmp(text, literal, length) == 0;
}
}  // namespace detail

namespace {

using Tokens = std::vector<std::string_view>;

// Counting the carriage return as a separator lets files with CR LF line ends parse like those
// with LF alone.
bool Separator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Calls `line` with each line's tokens, comments cut off.
template <typename Line>
void ForEachLine(const char* text, size_t length, Line line) {
  // The tokens are views into the caller's text, so that text must outlive the call. Lines left
  // empty once the comment is cut are not passed on, so a callback may read tokens[0] without a
  // check.
  size_t start = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && text[end] != '\n') ++end;
    std::string_view whole(text + start, end - start);
    if (size_t hash = whole.find('#'); hash != std::string_view::npos) whole = whole.substr(0, hash);
    Tokens tokens;
    size_t i = 0;
    while (i < whole.size()) {
      while (i < whole.size() && Separator(whole[i])) ++i;
      size_t j = i;
      while (j < whole.size() && !Separator(whole[j])) ++j;
      if (j > i) tokens.push_back(whole.substr(i, j - i));
      i = j;
    }
    if (!tokens.empty()) line(tokens, whole);
    start = end + 1;
  }
}

// An optional sign, digits and an optional fraction; whole when it has no fraction.
bool Number(std::string_view t, double* value, bool* whole = nullptr) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const size_t digits = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  // At least one digit must stand before the point and, if there is a point, one after it: "-2"
  // and "+1.5" pass, ".5" and "5." fail.
  if (i == digits) return false;
  bool fraction = false;
  if (i < t.size() && t[i] == '.') {
    const size_t after = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == after) return false;
    fraction = true;
  }
  // The whole token must be used up, so "12abc" and "1e3" are refused here. The copy into a string
  // gives strtod the terminator that a view lacks.
  if (i != t.size()) return false;
  *value = std::strtod(std::string(t).c_str(), nullptr);
  if (whole) *whole = !fraction;
  return true;
}

bool WholeIn(std::string_view t, double lo, double hi, int32_t* out) {
  double v;
  bool whole;
  // "3.0" is refused too, since it is written with a fraction. The range is tested on the double
  // before the cast, so bounds within 32 bits keep the cast from overflowing.
  if (!Number(t, &v, &whole) || !whole || v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// "Group[index].a.b" into its parts; index -1 when none.
bool SplitKey(std::string_view key, std::string_view* group, int* index, std::vector<std::string_view>* fields) {
  // For example "PeepTypes[3].Generation.StartingCash" gives the group "PeepTypes", index 3 and
  // the fields "Generation" and "StartingCash". The parts are views into the key. After a false
  // result the outputs may be partly written and must not be used.
  size_t i = key.find_first_of("[.");
  if (i == std::string_view::npos || i == 0) return false;
  *group = key.substr(0, i);
  *index = -1;
  if (key[i] == '[') {
    const size_t close = key.find(']', i);
    if (close == std::string_view::npos) return false;
    int32_t n;
    if (!WholeIn(key.substr(i + 1, close - i - 1), -1e9, 1e9, &n)) return false;
    *index = n;
    i = close + 1;
    // A closing bracket must be followed by a point, because the fields start one character after
    // i.
    if (i >= key.size() || key[i] != '.') return false;
  }
  fields->clear();
  std::string_view rest = key.substr(i + 1);
  while (true) {
    const size_t dot = rest.find('.');
    std::string_view f = rest.substr(0, dot);
    // An empty field, as in "A..b" or after a trailing point, spoils the whole key.
    if (f.empty()) return false;
    fields->push_back(f);
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  return fields->size() >= 1 && fields->size() <= 8;
}

// The result is the column of the effect tables that BkwGenerationsNewDay later reads with a BKW_
// weather constant, so the order of these names has to agree with those constants.
int WeatherIndex(std::string_view f) {
  const char* names[4] = {"Heatwave", "Rain", "Storm", "Snow"};
  for (int i = 0; i < 4; ++i)
    if (detail::PeepEqual(f.data(), f.size(), names[i])) return i;
  return -1;
}

bool Is(std::string_view t, const char* literal) { return detail::PeepEqual(t.data(), t.size(), literal); }

}  // namespace

// One line can set several fields: the key lists them and the values follow in the same order.
// "PeepTypes[3].Generation.StartingCash 1 200" gives type 3 generation 1 and starting cash 200.
void BkwParsePeeps(const char* text, size_t length, BkwPeeps& peeps) {
  peeps = BkwPeeps{};
  ForEachLine(text, length, [&](const Tokens& tokens, std::string_view) {
    std::string_view group;
    int index;
    std::vector<std::string_view> fields;
    // Fewer values than fields drops the line; surplus values are ignored.
    if (!SplitKey(tokens[0], &group, &index, &fields) || tokens.size() < fields.size() + 1) return;
    std::vector<double> values(fields.size());
    // All values are read before any is stored, so one bad number drops the line with nothing half
    // set.
    for (size_t i = 0; i < fields.size(); ++i)
      if (!Number(tokens[i + 1], &values[i])) return;
    const bool types = Is(group, "PeepTypes");
    float(*effects)[4] = Is(group, "PeepHappinessWeatherEffects") ? peeps.happiness
                         : Is(group, "PeepThirstWeatherEffects")  ? peeps.thirst
                         : Is(group, "PeepHungerWeatherEffects")  ? peeps.hunger
                                                                  : nullptr;
    // The bounds keep the index inside the tables: 32 visitor types, and three generations for
    // each kind of weather effect. A missing index arrives as -1 and is refused as well.
    if (types && (index < 0 || index > 31)) return;
    if (effects && (index < 0 || index > 2)) return;
    if ((Is(group, "PeepInfo") || Is(group, "WeatherEffects")) && index != -1) return;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string_view f = fields[i];
      const double v = values[i];
      if (Is(group, "PeepInfo")) {
        if (Is(f, "StartingCashVarPc") && v >= 0 && v < 100) peeps.startingCashSpread = static_cast<int32_t>(v);
        if (Is(f, "WeatherModifierFrequency") && v >= 1) peeps.weatherPeriod = static_cast<int32_t>(v);
      } else if (Is(group, "WeatherEffects")) {
        if (Is(f, "QualityForHeatWaveLow")) peeps.heatwaveThreshold = static_cast<int32_t>(v);
      } else if (types) {
        BkwPeepType& t = peeps.types[index];
        // Bit 1 records that a generation was given and bit 2 that a speed was given. Both are
        // needed for the type to be listed below.
        if (Is(f, "Generation")) t.generation = static_cast<int32_t>(v), t.flags |= 1;
        else if (Is(f, "StartingCash")) t.startingCash = static_cast<int32_t>(v);
        else if (Is(f, "BoredomThreshold")) t.boredomThreshold = static_cast<int32_t>(v);
        else if (Is(f, "PreferredExcitement")) t.preferredExcitement = static_cast<int32_t>(v);
        else if (Is(f, "SpeedMultiplier")) t.speedMultiplier = static_cast<float>(v), t.flags |= 2;
      } else if (effects) {
        if (const int w = WeatherIndex(f); w >= 0) effects[index][w] = static_cast<float>(v);
      }
    }
    // The count follows the highest index seen, not the number of lines. A file with types 0 and 2
    // gives a count of 3, and the untouched type 1 then stops the listing.
    if (types && peeps.typeCount < index + 1) peeps.typeCount = index + 1;
  });
  int listed = 0;
  // Sorts the type numbers into one list for each generation and stops at the first type without
  // both flags or with a generation outside 0 to 2.
  for (; listed < peeps.typeCount; ++listed) {
    const BkwPeepType& t = peeps.types[listed];
    if (t.flags != 3 || t.generation < 0 || t.generation > 2) break;
    peeps.generationLists[t.generation][peeps.generationCounts[t.generation]++] = listed;
  }
  // The table counts as loaded only when the listing reached the last type and each of the three
  // generations has at least one.
  peeps.loaded = listed == peeps.typeCount && peeps.generationCounts[0] > 0 && peeps.generationCounts[1] > 0 &&
                 peeps.generationCounts[2] > 0;
}

void BkwParseBins(const char* text, size_t length, BkwBins& bins) {
  bins = BkwBins{};
  ForEachLine(text, length, [&](const Tokens& tokens, std::string_view) {
    if (tokens.size() != 2) return;
    int32_t v;
    // Five characters are enough for the upper limit of 10000. WholeIn would accept a sign, so
    // signs are refused separately.
    if (tokens[1].size() > 5 || !WholeIn(tokens[1], 1, 10000, &v) || tokens[1][0] == '+' || tokens[1][0] == '-') return;
    if (Is(tokens[0], "LitterBin.Capacity")) bins.capacity = v;
    else if (Is(tokens[0], "LitterBin.FireRisk")) bins.fireRisk = v;
    else if (Is(tokens[0], "LitterBin.Dirty")) bins.dirty = v, bins.loaded = 1;
  });
}

void BkwParseUmbrellas(const char* text, size_t length, BkwUmbrellaTable& u) {
  u = BkwUmbrellaTable{};
  ForEachLine(text, length, [&](const Tokens& tokens, std::string_view) {
    if (tokens.size() < 2) return;
    const std::string_view key = tokens[0];
    double v;
    bool whole;
    // The value is read before the key is looked at, so each kind of line needs a number as its
    // second token. A value outside its key's range leaves the default in place.
    if (!Number(tokens[1], &v, &whole)) return;
    auto in = [&](double lo, double hi) { return v >= lo && v <= hi; };
    if (Is(key, "UmbrellaShop")) {
      // Shop ids must be whole, and at most 16 are kept. A repeated id is dropped so that it takes
      // no second place.
      if (!whole || !in(1, 65534) || u.shopCount >= 16) return;
      for (int i = 0; i < u.shopCount; ++i)
        if (u.shops[i] == static_cast<int32_t>(v)) return;
      u.shops[u.shopCount++] = static_cast<int32_t>(v);
    } else if (Is(key, "PeepInfo.UmbrellaModifier")) {
      if (in(0, 100)) u.umbrellaModifier = static_cast<int32_t>(v);
    } else if (Is(key, "PeepInfo.DiscardBalloonPctModifier")) {
      if (in(0, 100)) u.balloonDiscardModifier = static_cast<int32_t>(v);
    } else if (Is(key, "GenericUmbrellaModifiers.ScalingFactor")) {
      if (v > 0 && v <= 10) u.scalingFactor = static_cast<float>(v);
    } else if (Is(key, "GenericUmbrellaModifiers.XAdjustCamera") || Is(key, "GenericUmbrellaModifiers.YAdjustCamera") ||
               Is(key, "GenericUmbrellaModifiers.ZAdjustCamera")) {
      // Character 25 is the one just after "GenericUmbrellaModifiers.", so X, Y and Z give the
      // places 0, 1 and 2.
      if (in(-10, 10)) u.cameraAdjust[key[25] - 'X'] = static_cast<float>(v);
    } else {
      constexpr std::string_view prefix = "PersonSpriteUmbrellaModifiers[";
      if (key.substr(0, prefix.size()) != prefix) return;
      const size_t close = key.find("].", prefix.size());
      int32_t i;
      // The sprite index must be 0 to 9, which keeps it inside the ten-entry tables and the shift
      // below within the mask.
      if (close == std::string_view::npos || !WholeIn(key.substr(prefix.size(), close - prefix.size()), 0, 9, &i)) return;
      const std::string_view f = key.substr(close + 2);
      const float fv = static_cast<float>(v);
      if (Is(f, "Y")) {
        if (v > 0 && v <= 100) u.spriteHeights[i] = fv, u.spriteHeightMask |= 1u << i;
      } else if (Is(f, "FPY")) {
        // Each of the five first-person values sets its own bit, 1, 2, 4, 8 or 16, so a sprite
        // with all of them has 31.
        if (in(-100, 100)) u.firstPersonHeights[i] = fv, u.spriteFlags[i] |= 1;
      } else if (Is(f, "FPCentreOffsetX")) {
        if (in(-100, 100)) u.firstPersonCentres[i][0] = fv, u.spriteFlags[i] |= 2;
      } else if (Is(f, "FPCentreOffsetZ")) {
        if (in(-100, 100)) u.firstPersonCentres[i][1] = fv, u.spriteFlags[i] |= 4;
      } else if (Is(f, "FPHandPosAngle")) {
        if (in(-3600, 3600)) u.handAngles[i] = fv, u.spriteFlags[i] |= 8;
      } else if (Is(f, "FPHandPosDistance")) {
        if (in(0, 100)) u.handDistances[i] = fv, u.spriteFlags[i] |= 16;
      }
    }
  });
  for (int i = 0; i < 10; ++i) {
    // The hand ring needs the centre, angle and distance together, so a sprite lacking any
    // first-person value keeps its default ring.
    if (u.spriteFlags[i] != 31) continue;
    for (int k = 0; k < 8; ++k) {
      // Eight hand places around the centre, 45 degrees apart. With angle 0, distance 2 and centre
      // (0, 0), step k = 2 is 90 degrees and gives (2, 0). fmod keeps the sign of its input, so a
      // negative angle is lifted by 360: -30 becomes 330.
      double a = std::fmod(static_cast<double>(u.handAngles[i]) + 45.0 * k, 360.0);
      if (a < 0) a += 360.0;
      const double r = a * M_PI / 180.0;
      u.handRing[i][k][0] = static_cast<float>(u.firstPersonCentres[i][0] + u.handDistances[i] * std::sin(r));
      u.handRing[i][k][1] = static_cast<float>(u.firstPersonCentres[i][1] + u.handDistances[i] * std::cos(r));
    }
  }
  u.loaded = u.shopCount > 0;
}

namespace {
// The file's numbers are tenths of a 3072-unit span, rounded to the nearest unit: 5 gives 1536,
// and 1 gives 307 from 307.2.
int32_t MapUnits(double cells) { return static_cast<int32_t>(std::round(3072.0 * cells / 10.0)); }
}  // namespace

void BkwParseLake(const char* text, size_t length, BkwLake& lake) {
  // The fields are cleared before parsing, so a call with length 0 serves as a plain reset;
  // BkwSetupLevel uses it that way.
  lake.present = 0;
  lake.rideTypeId = -1;
  lake.waterLevel = 0;
  std::memset(lake.water, 0, sizeof lake.water);
  lake.circles.clear();
  lake.buoys.clear();
  bool anyWater = false;
  ForEachLine(text, length, [&](const Tokens& t, std::string_view) {
    // ForEachLine passes no empty token list, so the size less one cannot wrap below zero.
    std::vector<double> v(t.size() - 1);
    for (size_t i = 1; i < t.size(); ++i)
      if (!Number(t[i], &v[i - 1])) return;
    if (Is(t[0], "Lake.RideId") && v.size() >= 1) {
      lake.rideTypeId = static_cast<int32_t>(v[0]);
    } else if (Is(t[0], "Lake.Circle") && v.size() >= 3) {
      lake.circles.push_back({MapUnits(v[0]), MapUnits(v[1]), MapUnits(v[2])});
    } else if (Is(t[0], "Lake.Buoy") && v.size() >= 2) {
      lake.buoys.push_back({MapUnits(v[0]), MapUnits(v[1])});
    } else if (Is(t[0], "Lake.WaterLevel") && v.size() >= 1) {
      lake.waterLevel = static_cast<float>(v[0]);
    } else if (Is(t[0], "Lake.Water") && v.size() >= 3) {
      // Clamped to the map first: a range of any size costs at most one row.
      const double y = v[0];
      if (y < 0 || y > 127) return;
      const int x0 = static_cast<int>(std::max(0.0, std::min(127.0, v[1])));
      const int x1 = static_cast<int>(std::max(0.0, std::min(127.0, v[2])));
      // A range wholly off the map must be dropped here, because clamping has already moved it to
      // the edge: 130 to 140 became 127 to 127 and would flood the last column.
      if (v[1] > 127 || v[2] < 0) return;
      for (int x = x0; x <= x1; ++x) {
        // Rows are 128 cells long, so row 2, column 5 is entry 261. A row with a fraction is cut
        // to its whole part.
        lake.water[static_cast<int>(y) * 128 + x] = 1;
        anyWater = true;
      }
    }
  });
  // Both a ride id of 0 or more and at least one water cell are needed; circles, buoys and a level
  // alone make no lake.
  lake.present = lake.rideTypeId >= 0 && anyWater ? 1 : 0;
}

void BkwParseOutside(const char* text, size_t length, BkwOutsideTable& table) {
  table = BkwOutsideTable{};
  ForEachLine(text, length, [&](const Tokens& t, std::string_view) {
    if (t.size() != 2 || !Is(t[0], "Outside") || t[1].size() > 15) return;
    // Only plain digits pass, which shuts out the signs that WholeIn would accept.
    for (char c : t[1])
      if (c < '0' || c > '9') return;
    int32_t id;
    if (!WholeIn(t[1], 1, 65534, &id) || table.count >= 16) return;
    for (int i = 0; i < table.count; ++i)
      if (table.ids[i] == id) return;
    table.ids[table.count++] = static_cast<uint16_t>(id);
  });
}

int BkwPlaceOutside(const uint16_t* ids, int count) {
  int placed = 0;
  for (int i = 0; i < count; ++i) {
    // A feature the ride database does not know is logged and passed over, and the rest are still
    // placed. The result counts only the things really made.
    if (!gRideDatabase.GetRideInfo(ids[i])) {
      KellsUtilities::UDebug("port: bkw-worlds: outside feature %d is not in the ride database", ids[i]);
      continue;
    }
    CObject* object = MakeThing<CObject>(MapId{1}, static_cast<ObjectId>(ids[i]), int32_t{0}, int32_t{0});
    if (!object) continue;
    ++placed;
    KellsUtilities::UDebug("port: bkw-worlds: outside feature %d placed as thing %d", ids[i], object->GetThingId());
  }
  return placed;
}

// Counts days from 1 January of year 1, which is day 0, with months from 0. For 1 March 2000 the
// years before give 730119, January and February 59 and the leap day 1, so 730179.
int32_t BkwParkDayNumber(int day, int month, int yearsSince1900) {
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int32_t y = yearsSince1900 + 1900, p = y - 1;
  int32_t n = 365 * p + p / 4 - p / 100 + p / 400 + day - 1;
  // A month outside 0 to 11 adds no month days, which also keeps the table lookup in bounds.
  if (month >= 0 && month <= 11) {
    n += kBefore[month];
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (leap && month > 1) ++n;
  }
  return n;
}

namespace {
// The mixing step the three hashes share.
uint32_t Mix(uint32_t x) {
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}
}  // namespace

uint32_t BkwHash(uint32_t id, uint32_t k) { return Mix(id ^ k); }

uint32_t BkwHash2(uint32_t h) {
  uint32_t x = h ^ 0x68e31da4u;
  x ^= x >> 16;
  return Mix(x);
}

uint32_t BkwHash3(uint32_t v) {
  uint32_t x = Mix(v ^ 0xc2b26c87u);
  x ^= 0x165667b1u;
  x ^= x >> 16;
  return Mix(x);
}

namespace {

// The sprite program's umbrella and balloon entry: one picture, the action the caller gave.
constexpr int32_t kBkwUmbrellaCode = 719;

bool Converted() { return gModBkwWorlds && gBkwThemeIsMod; }

// Needs the umbrella table with at least one shop as well as umbrella sprites, so the mood relief
// and the spawning are both off if either is absent.
bool UmbrellasInUse() { return Converted() && gBkwUmbrellas.loaded && gBkwUmbrellaSprites > 0; }

// -1 when the visitor's values stay as they are.
int GenerationOf(const CPerson& visitor) {
  int32_t look;
  if (gBkwExtraGuests[ESP_KIDS] > 0) {
    if (gBkwLookCount <= 0) return 0;
    // The draw depends only on the visitor's id, so the wanted kind is the same each time it is
    // asked. Of 100 remainders, 0 to 69 want kind 0, 70 to 89 kind 1 and 90 to 99 kind 2.
    const uint32_t h = BkwHash(visitor.mId, 0x9e37e78eu);
    const int wanted = h % 100 < 70 ? 0 : h % 100 < 90 ? 1 : 2;
    const int looks = std::min<int32_t>(gBkwLookCount, kBkwMaxLooks);
    auto count = [&](int kind) {
      int n = 0;
      for (int i = 0; i < looks; ++i) n += gBkwLookPick[i] == kind;
      return n;
    };
    int kind = wanted, n = count(kind);
    // When no look of the wanted kind exists, kind 0 stands in. The second test also keeps the
    // remainder below from dividing by zero.
    if (n == 0) kind = 0, n = count(0);
    if (n == 0) return 0;
    // Hashing h again gives a fresh number for choosing among the n looks. With nth = 1 the loop
    // passes the first match and takes the second, as nth falls only on a match.
    int nth = static_cast<int>(BkwHash2(h) % static_cast<uint32_t>(n));
    look = 0;
    for (int i = 0; i < looks; ++i)
      if (gBkwLookPick[i] == kind && nth-- == 0) {
        look = i;
        break;
      }
  } else {
    // Without extra guests a visitor's own sprite of the visitor set is its look; a costume
    // overrides it.
    const int32_t sprite = static_cast<int32_t>(visitor.mSpriteID);
    if (visitor.mESPSprite != ESP_KIDS || sprite < 0) return 0;
    look = sprite;
  }
  // Looks past the loaded count or the table's size are treated as generation 0.
  if (look >= gBkwLookCount || look >= kBkwMaxLooks) return 0;
  const int32_t kind = gBkwLookKind[look];
  return kind <= 2 ? kind : -1;
}

float Clamp100(float v) { return std::max(0.0f, std::min(100.0f, v)); }

// The weather kind of today, -1 for none.
int WeatherKindNow() {
  const CWeather* weather = CurrentWeather();
  if (!weather) return -1;
  // The order decides when several hold: lightning makes a storm even while drops fall, and
  // falling drops rule out a heatwave whatever the quality.
  if (weather->mLightning) return BKW_STORM;
  if (weather->mCurrentDrops > 0) return WeatherEngineSnows() ? BKW_SNOW : BKW_RAIN;
  if (weather->GetQuality() >= gBkwPeeps.heatwaveThreshold) return BKW_HEATWAVE;
  return -1;
}

}  // namespace

void (*gBkwNewDay)() = nullptr;

void BkwGenerationsNewDay() {
  if (!Converted() || !gBkwPeeps.loaded || !gWorld) return;
  const int weather = WeatherKindNow();
  // Weather of no special kind ends the update; the value also serves as a column below, so it
  // must not be negative.
  if (weather < 0) return;
  int32_t year = 2000, month = 1, dayOfMonth = 1;
  gWorld->mMacroAI.mParkTime.GetFunnyTime(&year, &month, &dayOfMonth);
  // The park's month counts from 1 and the day number wants it from 0. Since the number runs on
  // across months and years, a period of 3 fires every third day without a jump at a month's end.
  const int32_t day = BkwParkDayNumber(dayOfMonth, month - 1, year - 1900);
  if (gBkwPeeps.weatherPeriod <= 0 || day % gBkwPeeps.weatherPeriod != 0) return;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (!e->thing || e->thing->mModel != CThing::MODEL_PERSON) continue;
    CPerson& v = *static_cast<CPerson*>(e->thing);
    const int g = GenerationOf(v);
    if (g < 0) continue;
    const float before = v.mHappiness;
    v.mHappiness = Clamp100(v.mHappiness + gBkwPeeps.happiness[g][weather]);
    v.mThirst = Clamp100(v.mThirst + gBkwPeeps.thirst[g][weather]);
    v.mHunger = Clamp100(v.mHunger + gBkwPeeps.hunger[g][weather]);
    // An umbrella carrier is known by the special balloon life value. The relief applies to
    // happiness alone, and not in a heatwave.
    if (UmbrellasInUse() && v.mRemainingBalloonLife == CPerson::kUmbrellaLife && weather != BKW_HEATWAVE) {
      // The loss is measured after the clamp and can shrink to 0 but never turn into a gain. A
      // change of -10 with a modifier of 4 becomes -6; with a modifier of 20 it becomes 0.
      const float change = v.mHappiness - before;
      if (change < 0) v.mHappiness = before + std::min(0.0f, change + static_cast<float>(gBkwUmbrellas.umbrellaModifier));
    }
  }
}

int32_t BkwSpawnUmbrella(CThing* visitor) {
  if (!visitor || !UmbrellasInUse() || !gScriptInitialised) return 0;
  // The umbrella is the first sprite after the balloons of set 10; its actions are its variants.
  const int32_t sprite = ESP_GetNumberOfSprites(ESP_BALLOONS);
  const ESP_CSprite* umbrella = ESP_GetSprite(ESP_BALLOONS, sprite);
  if (!umbrella) return 0;
  const int32_t variants = umbrella->actionCount;
  // The variant comes from the thing's id, so a visitor gets the same umbrella at each spawn while
  // the number of variants stays the same. With no variants, 0 is used and the remainder is not
  // taken.
  const int32_t variant = variants > 0 ? static_cast<int32_t>(BkwHash3(visitor->GetThingId()) % variants) : 0;
  const int32_t slot = ESP_SpawnScript(ScriptCodeAddress(kBkwUmbrellaCode), ESP_BALLOONS, sprite, variant, 0, 0, 0);
  // The scale can be set only once the script has its slot; slot 0 means that nothing was spawned.
  if (slot) SCR_SetFloatVariable(slot, 8, gBkwUmbrellas.scalingFactor);
  return slot;
}

namespace {

std::string ReadLevelFile(const char* levelFolder, const char* name) {
  char path[512];
  std::snprintf(path, sizeof path, "%s:%s", levelFolder, name);
  std::vector<char> buffer(1 << 20);
  int32_t length = 0;
  // A failed load or an empty file gives empty text, from which the parsers produce their reset
  // tables, so a level may lack any of the files.
  if (QdFile_Load(path, buffer.data(), static_cast<int32_t>(buffer.size()), &length) != 0 || length <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace

void BkwSetupLevel(const char* levelFolder) {
  // The hooks are set even when the mod is off; the functions behind them test Converted() and
  // then do nothing.
  gBkwNewDay = BkwGenerationsNewDay;
  gBkwUmbrellaSpawn = BkwSpawnUmbrella;
  gBkwThirdPersonAt = &gESPThirdPerson;
  gBkwCameraAt = &gCameraViewPoint;
  // Everything is cleared before the mod test, so no values of the level before remain when the
  // new one has no such files or the mod is off.
  gBkwPeeps = BkwPeeps{};
  gBkwBins = BkwBins{};
  gBkwUmbrellas = BkwUmbrellaTable{};
  gBkwOutside = BkwOutsideTable{};
  BkwParseLake("", 0, gBkwLake);
  if (!gModBkwWorlds) return;
  std::string text = ReadLevelFile(levelFolder, "BkwPeeps.sam");
  BkwParsePeeps(text.data(), text.size(), gBkwPeeps);
  text = ReadLevelFile(levelFolder, "BkwBins.sam");
  BkwParseBins(text.data(), text.size(), gBkwBins);
  text = ReadLevelFile(levelFolder, "BkwUmbrellas.sam");
  BkwParseUmbrellas(text.data(), text.size(), gBkwUmbrellas);
  text = ReadLevelFile(levelFolder, "BkwLake.sam");
  BkwParseLake(text.data(), text.size(), gBkwLake);
}

// Call this after BkwSetupLevel, which empties the outside table, and once the ride database holds
// the level's types, since unknown ids are skipped and not tried again.
void BkwSetupOutside(const char* levelFolder) {
  if (!gModBkwWorlds) return;
  const std::string text = ReadLevelFile(levelFolder, "BkwOutside.sam");
  BkwParseOutside(text.data(), text.size(), gBkwOutside);
  const int placed = BkwPlaceOutside(gBkwOutside.ids, gBkwOutside.count);
  KellsUtilities::UDebug("port: bkw-worlds: %d of %d outside features placed", placed, gBkwOutside.count);
}

}  // namespace kvl

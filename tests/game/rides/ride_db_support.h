// Records of the ride database and ride types made by tests without loading an item folder: bare
// records, the fixed features every park looks up by name, and records read from a ride type's
// ".sam" as the world's placing tools and the attractions read them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct RideInfo;
struct tag_sRideAnimSet;

namespace kvl::kit {
struct RideTypeSam;
}

namespace kvl::test {

// A database record of the id with one of its own emitters (slot 3) and its own sound category.
void AddRideRecord(uint16_t id, uint32_t emitter3, uint32_t soundBank);
// A record of the id whose display name and "NAME" text are the name, with the balance values of a
// ".sam" text when one is given (none otherwise). Null when the text does not parse.
RideInfo* AddNamedRideRecord(uint16_t id, const char16_t* name, const char* samText = nullptr);
// Reads a ride type's ".sam" (game path) into a new record of the id and name. 1 on success.
int LoadRideRecord(uint16_t id, const char16_t* name, const char* samPath);
// Takes the records of the id out of the database.
void RemoveRideRecord(uint16_t id);
void ClearRideRecords();
// The database holding only the fixed features of every park, named "gates", "lights", "bus",
// "seaplane", "Ferry" and "End", ids 1601 to 1606.
void ResetRideRecords();
inline constexpr uint16_t kFirstFeatureRecord = 1601;
inline constexpr int kFeatureRecords = 6;

// A ride type as a test sets it up: its balance keys ("Info.HasQueue", "Upgrades[0].InitSpeed",
// "Attraction[1].NewBonus") with their values, and what the database takes from the item's shape and
// files: the footprint offset, the entrance and exit cells, the sign lines, file name and folder.
struct RideTypeValues {
  std::map<std::string, int32_t> ints;
  std::map<std::string, float> floats;
  int footprintDx = 0, footprintDy = 0;
  int entryDx = 0, entryDy = 0;
  int exitDx = 0, exitDy = 0;
  std::u16string signA, signB, fileName;
  std::string folder;
};
// The ride types a test sets up, by id; PutRideTypes makes each a record of the ride database,
// its balance values read by the game's own parser (a record of the id already there is replaced).
extern std::map<uint16_t, RideTypeValues> gTestRideTypes;
void PutRideTypes();
RideInfo* PutRideType(uint16_t id, const RideTypeValues& values);
// Forgets the test's ride types and leaves the database with the fixed features only.
void ResetRideTypes();
// A kit ride type's balance keys as a test's ride type (floats where the value has a point).
RideTypeValues RideTypeValuesOf(const kit::RideTypeSam& sam);

// A loaded ride type without a model: its type id and channels, at the next type index.
uint32_t AddBareRideType(int32_t typeId, uint16_t channels);
void ClearRideTypes();

}  // namespace kvl::test

// The save-game file: an uncompressed head (version, language and its legal notice, the downloaded
// rides the park needs, the program's identity word, an optional published-park record) and one
// compressed block holding the module stream, in which every game subsystem's saved state follows
// the action recording in one fixed order, each module closed by its tag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "studio/FileSystem.h"

// The published-park record, 570 bytes in the file.
struct CSaveLoadHeader {
  char16_t strCityName[16] = {};
  char16_t strCityDescription[128] = {};
  float fCityX = 0, fCityY = 0, fCityZ = 0;
  char16_t strParkName[16] = {};
  char16_t strAuthorPlayerName[16] = {};
  char16_t strAuthorEmail[50] = {};
  char16_t strParkDescription[50] = {};
  uint16_t wParkDatePublished_d = 0;
  uint16_t wParkDatePublished_m = 0;
  uint16_t wParkDatePublished_y = 0;

  // 0 on success, 1 at the first value that did not move (those before it have moved); a detail
  // above 1 moves nothing.
  int Serialise(void* file, int saving, uint32_t detail, uint32_t version);

  // The text fields are fixed-width and need not end in 0: a field is read no further than its
  // width and handed out terminated. Copies at most outUnits - 1 units; answers the count copied.
  static uint32_t CopyText(const char16_t* field, uint32_t width, char16_t* out, uint32_t outUnits);
  template <uint32_t N>
  static uint32_t CopyText(const char16_t (&field)[N], char16_t* out, uint32_t outUnits) {
    return CopyText(field, N, out, outUnits);
  }
};

// One module of the stream: its tag (0 for none) and its save and load, each answering true when
// the module counts as saved or loaded.
struct SaveModule {
  uint32_t tag;
  const char* name;
  bool (*save)(void* file);
  bool (*load)(void* file);
};

class CSaveLoad {
 public:
  enum LoadType : int32_t { eLoadHeaderOnly = 0, eLoadLayout = 1, eLoadFullGame = 2 };

  // 1 when the file is complete, 0 with the error code set.
  int Save(const char* path, CSaveLoadHeader* record, LoadType type);
  int Load(const char* path, CSaveLoadHeader* record, LoadType type);
  bool SaveHeader(void* file, CSaveLoadHeader* record);
  bool LoadHeader(wml::FileSystem::CFile& file, LoadType type, CSaveLoadHeader* record);
  int SaveModules(void* file, LoadType type);
  int LoadModules(wml::FileSystem::CFile& file, LoadType type);
  void PreLoadOperations();
  void PreSaveOperations();
  void PostLoadOperations();

  void OpenLogfile() {}
  void CloseLogfile() {}
  void WriteSerialiseLog(uint32_t, const char*, int) {}

  int32_t GetLastError() const { return mLastError; }

  int32_t mLastError = 0;

  // The module order; tests put fakes in its place (null restores the game's own).
  static void UseModules(const SaveModule* modules, size_t count);
};

extern CSaveLoad gSaveLoad;

constexpr uint32_t kSaveVersion = 500;
constexpr uint32_t kSaveHeadSize = 1549;
constexpr uint32_t kSaveRecordSize = 570;
// The program's identity word, stored big-endian after the required rides.
extern const uint32_t gSaveFileKey;

// The missing-rides record of the last load and the early-build flag of the stream being read.
extern uint32_t gPortMissingRideType;
extern uint8_t gPortMissingRides[32];
extern bool gPortEarlySave;

bool PortIsEarlySave(const uint8_t* stream, uint32_t length);
// A four-character tag as the number its characters read big-endian ('WRLD' is 0x57524C44).
constexpr uint32_t SaveTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}
bool WriteTag(void* file, uint32_t tag);
bool ReadModuleTag(void* file, uint32_t tag, const char* module);

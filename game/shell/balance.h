// Balance tables: typed, named values described by a static array of 60-byte entries and filled
// from ".sam" text files, a base file replacing (mode 0) and overlays laid over it (mode 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/formats/sam_check.h"

namespace wml::FileSystem {
class CFile;
}

// The importer checks ".sam" files against these very arrays, so the row is its record.
using BalanceDescription = kvl::assets::SamRow;

enum BalanceKind : int32_t {
  BALANCE_GROUP_START = 0,
  BALANCE_GROUP_END = 1,
  BALANCE_TABLE_START = 2,
  BALANCE_TABLE_END = 3,
  BALANCE_INT = 4,
  BALANCE_UINT = 5,
  BALANCE_INT_RANGE = 6,
  BALANCE_FLOAT = 7,
  BALANCE_UFLOAT = 8,
  BALANCE_FLOAT_RANGE = 9,
  BALANCE_STRING = 10,
  BALANCE_MAP = 11,
  BALANCE_END = 12,
};

enum LoadMode : int32_t { LOAD_REPLACE = 0, LOAD_OVERLAY = 1 };
enum InitType : int32_t { INIT_RELEASE = 0, INIT_FRESH = 1 };

constexpr int kRideShapeEdge = 20;

struct RideShapeCell {
  uint32_t value;
  uint8_t edges;  // 1 north, 4 east, 16 south, 64 west
};

// A map value; row 0 is the last row of the text.
struct RideShape {
  int32_t width;
  int32_t height;
  RideShapeCell cells[kRideShapeEdge][kRideShapeEdge];
};

struct SymbolKey {
  char symbol;
  uint32_t value;
  uint8_t edges;
};
extern const SymbolKey kSymbolKeysA[19];
extern const SymbolKey kSymbolKeysB[16];

// One value slot: wide enough for a pointer; numbers use the first four bytes.
union BalanceSlot {
  int32_t i;
  float f;
  char* text;
  RideShape* map;
  uint64_t raw;
};
static_assert(sizeof(BalanceSlot) == 8);

struct BalanceValueRef {
  BalanceSlot* value;  // row 0's slot; none for block entries
  int32_t stride;  // slots from one row to the next
  BalanceSlot* rowCount;  // the table's row-count slot, none outside tables
};

struct BalanceIndex;

class CBalanceTable {
 public:
  virtual const BalanceDescription* GetBalanceDescription(int index) const = 0;
  virtual BalanceSlot* GetBalanceValuesStart() = 0;

  void Init();
  void InitialiseBalanceValues(InitType type);
  void UnInit();
  void FreeStrings();
  int CountBalanceDescriptionRows() const;
  int LocateBalanceTableRow(const char* group, const char* field, int* entry, int hasRow, int row) const;
  int AssignValue(int32_t* slot, int entry, int32_t value);
  int AssignValue(float* slot, int entry, float value);

  int Load(const char* path, LoadMode mode);
  int Load(const char* name, wml::FileSystem::CFile& file, LoadMode mode);
  int Parse(const char* name, char* text, LoadMode mode);

  bool Initialised() const { return mRefs != nullptr; }
  const BalanceValueRef* Refs() const { return mRefs; }

 protected:
  CBalanceTable() = default;
  ~CBalanceTable() = default;
  // Values a table holds before any file names them (each start, and each replacing load); every
  // other value starts at 0 or its range's low end.
  virtual void SetBuiltInDefaults() {}

 private:
  BalanceValueRef* mRefs = nullptr;
  // Name lookups answered from a map built at Init: the game asks for values by name every turn.
  BalanceIndex* mIndex = nullptr;
};

// The last diagnostic a parse composed (the game shows none; tests and the log read it).
const char* BalanceLastDiagnostic();

// A table over one static description array with its value area of Slots slots.
template <int Slots>
class CBalanceTableOf : public CBalanceTable {
 public:
  explicit CBalanceTableOf(const BalanceDescription* rows) : mRows(rows) {}
  ~CBalanceTableOf() { UnInit(); }
  CBalanceTableOf(const CBalanceTableOf&) = delete;
  CBalanceTableOf& operator=(const CBalanceTableOf&) = delete;

  const BalanceDescription* GetBalanceDescription(int index) const override { return &mRows[index]; }
  BalanceSlot* GetBalanceValuesStart() override { return mValues; }

  int32_t Int(int slot) const { return mValues[slot].i; }
  float Float(int slot) const { return mValues[slot].f; }
  const char* Text(int slot) const { return mValues[slot].text; }
  void SetInt(int slot, int32_t v) { mValues[slot].i = v; }

 private:
  const BalanceDescription* mRows;
  BalanceSlot mValues[Slots] = {};
};

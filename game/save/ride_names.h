// The built-in names of the game's own ride types: each known type id names two rows of the
// language's object-names text table, the first and second line of its sign.
#pragma once

#include <cstdint>

class CRideNameDB {
 public:
  // The display name: the two lines joined by a space, or without one after a first line ending in a
  // hyphen (the hyphen dropped); empty for an id not in the table. Always 1.
  int GetName(uint32_t id, char16_t* buffer, uint32_t size);
  // The first line (its final hyphen dropped when asked) or the second; 0 for an id not in the
  // table (the buffer is left alone).
  int GetNameA(uint32_t id, char16_t* buffer, uint32_t size, int dropHyphen);
  int GetNameB(uint32_t id, char16_t* buffer, uint32_t size);

 private:
  static constexpr uint32_t kPart = 64;
  char16_t mFirst[kPart] = {};
  char16_t mSecond[kPart] = {};
  char16_t mJoined[kPart] = {};
};

// One row of the built-in table: a ride-type id and the text rows of its two lines.
struct RideNameRow {
  uint32_t id, first, second;
};
// The rows, ended by a row of zeros.
extern const RideNameRow gRideNameTable[];

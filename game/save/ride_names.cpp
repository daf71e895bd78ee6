/*
 * Turns a ride-type id into display text: the id picks a row of a small built-in table, and that
 * row's two numbers pick the lines to format from the language's text table. GetName builds the
 * joined name in the object's own buffers, so one object cannot serve two calls at the same time;
 * GetNameA and GetNameB write straight to the caller's buffer.
 */
#include "game/save/ride_names.h"

#include "game/game_text.h"
#include "studio/XnITable.h"

// The rows known to this build. Single-line names take row 1 (empty) as their second line.
const RideNameRow gRideNameTable[] = {
    {1150, 2, 3}, {1190, 4, 5}, {1180, 6, 7}, {1170, 8, 9}, {1501, 38, 1}, {1500, 39, 1},
    {1605, 0, 1}, {2605, 0, 1}, {3605, 0, 1}, {4605, 0, 1}, {0, 0, 0},
};

namespace {

// The scan ends at the row whose id is 0, so that row must stay last and id 0 is never found.
const RideNameRow* RowOf(uint32_t id) {
  for (const RideNameRow* r = gRideNameTable; r->id; ++r)
    if (r->id == id) return r;
  return nullptr;
}

// The object-names table of the language.
XnITable* NamesTable() { return gText.mTables[18]; }

void Format(uint32_t row, char16_t* out, uint32_t size) {
  if (!out || size == 0) return;
  // Emptied first, so a missing table or a row past its end leaves an empty string.
  out[0] = 0;
  if (XnITable* table = NamesTable(); table && row < table->GetRowCount())
    table->FormatString(out, size, row, static_cast<XnVTag*>(nullptr));
}

uint32_t Length(const char16_t* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Continues at "at" and moves it on, so calls chain. It stops one unit short of size to leave room
// for the terminator.
void Append(char16_t* out, uint32_t size, uint32_t& at, const char16_t* text, uint32_t count) {
  for (uint32_t i = 0; i < count && at + 1 < size; ++i) out[at++] = text[i];
  out[at] = 0;
}

}  // namespace

int CRideNameDB::GetName(uint32_t id, char16_t* buffer, uint32_t size) {
  const RideNameRow* row = RowOf(id);
  mFirst[0] = mSecond[0] = mJoined[0] = 0;
  if (row) {
    Format(row->first, mFirst, kPart);
    Format(row->second, mSecond, kPart);
  }
  uint32_t first = Length(mFirst), at = 0;
  // "Sky-" and "rider" give "Skyrider"; "Sky" and "rider" give "Sky rider". An empty second line
  // adds no space.
  const bool hyphen = first > 0 && mFirst[first - 1] == u'-';
  if (hyphen) --first;
  Append(mJoined, kPart, at, mFirst, first);
  if (!hyphen && mSecond[0]) Append(mJoined, kPart, at, u" ", 1);
  Append(mJoined, kPart, at, mSecond, Length(mSecond));
  if (buffer && size) {
    const uint32_t room = size < 128 ? size : 128;
    uint32_t n = 0;
    for (; n + 1 < room && mJoined[n]; ++n) buffer[n] = mJoined[n];
    buffer[n] = 0;
  }
  return 1;
}

int CRideNameDB::GetNameA(uint32_t id, char16_t* buffer, uint32_t size, int dropHyphen) {
  const RideNameRow* row = RowOf(id);
  if (!row) return 0;
  Format(row->first, buffer, size);
  if (dropHyphen && buffer && size) {
    const uint32_t n = Length(buffer);
    if (n > 0 && buffer[n - 1] == u'-') buffer[n - 1] = 0;
  }
  return 1;
}

int CRideNameDB::GetNameB(uint32_t id, char16_t* buffer, uint32_t size) {
  const RideNameRow* row = RowOf(id);
  if (!row) return 0;
  Format(row->second, buffer, size);
  return 1;
}

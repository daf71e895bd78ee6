// Stand-in of the importer's ".sam" table registry until it lands (same declarations as its header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kvl::assets {

// One row of the game's description table, in the game's 60-byte layout.
struct SamRow {
  int32_t kind;
  char name[32];
  int32_t minimum;
  int32_t maximum;
  float lowest;
  float highest;
  int32_t count;
  int32_t mapKind;
};
static_assert(sizeof(SamRow) == 60, "SamRow must keep the game's 60-byte layout");

// The text of a settings file as an edition ships it; the array belongs to the caller.
struct SamDefault {
  const char* edition;
  const char* path;
  const char* text;
  uint64_t length;
};

// Tables are stored under the file's lower-case base name; registering again replaces.
void SetSamTable(std::string_view fileName, const SamRow* rows, size_t count);
std::vector<SamRow> SamTableFor(std::string_view fileName);

void SetSamDefaults(const SamDefault* defaults, size_t count);
const SamDefault* SamDefaults();
size_t SamDefaultCount();
const SamDefault* FindSamDefault(std::string_view edition, std::string_view path);

}  // namespace kvl::assets

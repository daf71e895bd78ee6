/*
 * Searches a mesh's node records for a leaf named "wake" and moves its vertices onto its first
 * one, so that no surface between them has any area. Records come in two tables, large and small;
 * both are searched for children, but only a large record is collapsed. Edits go to a copy, while
 * names, links and source positions are read from the unchanged input.
 */
#include "assets/bkw_copy/bkw_wake.h"

#include <cstring>
#include <string>

#include "assets/formats/bkw_md2.h"

namespace kvl::assets {

namespace {

constexpr uint64_t kLargeRecord = 160;
constexpr uint64_t kSmallRecord = 88;

uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

bool Fits(uint64_t offset, uint64_t count, uint64_t size) { return offset <= size && count <= size - offset; }

// Offset 0 counts as no name, and the search for the closing NUL stops at the end of the file. The
// length must be exactly 4, so "wake2" does not match.
bool NamedWake(const std::vector<uint8_t>& bytes, uint64_t nameOffset) {
  if (nameOffset == 0 || nameOffset >= bytes.size()) return false;
  const char* name = reinterpret_cast<const char*>(bytes.data() + nameOffset);
  const size_t length = strnlen(name, bytes.size() - nameOffset);
  if (length != 4) return false;
  std::string lower(name, 4);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "wake";
}

}  // namespace

bool HideWake(const std::vector<uint8_t>& mesh, std::vector<uint8_t>& out) {
  // ReadMd2 serves only as a gate here: its model is dropped, and the fields needed are read from
  // the raw bytes.
  bkw_island::Md2Model model;
  std::string error;
  if (!bkw_island::ReadMd2(mesh, model, error, false)) return false;
  const uint64_t size = mesh.size();
  if (size < 120) return false;

  const uint32_t records = Le16(mesh.data() + 66);
  const uint32_t large = Le16(mesh.data() + 68);
  const uint64_t largeTable = Le32(mesh.data() + 112);
  const uint64_t smallTable = Le32(mesh.data() + 116);
  std::vector<uint64_t> offsets;  // of the records that lie wholly inside the file
  std::vector<bool> isLarge;
  for (uint32_t i = 0; i < records; ++i) {
    const bool big = i < large;
    const uint64_t at = big ? largeTable + kLargeRecord * i : smallTable + kSmallRecord * (i - large);
    if (!Fits(at, big ? kLargeRecord : kSmallRecord, size)) continue;
    offsets.push_back(at);
    isLarge.push_back(big);
  }

  std::vector<uint8_t> copy = mesh;
  bool hidden = false;
  for (size_t r = 0; r < offsets.size(); ++r) {
    if (!isLarge[r]) continue;
    const uint8_t* record = mesh.data() + offsets[r];
    if (!NamedWake(mesh, Le32(record + 84))) continue;
    bool parent = false;
    for (uint64_t other : offsets) parent = parent || Le32(mesh.data() + other + 4) == offsets[r];
    if (parent) continue;
    const uint32_t vertices = Le16(record + 88);
    if (vertices < 2) continue;
    const uint64_t table = Le32(record + 96);
    // The last vertex's z ends the table's last block that is used.
    const uint64_t last = vertices - 1;
    if (!Fits(table, 48 * (last / 4) + 4 * (last % 4) + 36, size)) continue;
    for (uint32_t v = 1; v < vertices; ++v) {
      // Positions lie in 48-byte blocks of four vertices: four x, four y, then four z. Vertex 5
      // has its x at 48 + 4 = 52, y at 68 and z at 84, so a table of six vertices needs 88 bytes.
      const uint64_t at = table + 48 * (v / 4) + 4 * (v % 4);
      for (uint64_t axis = 0; axis < 3; ++axis) std::memcpy(&copy[at + 16 * axis], &mesh[table + 16 * axis], 4);
    }
    hidden = true;
  }
  // A wake that was already collapsed gives an identical copy and counts as no change.
  if (!hidden || copy == mesh) return false;
  out = std::move(copy);
  return true;
}

}  // namespace kvl::assets

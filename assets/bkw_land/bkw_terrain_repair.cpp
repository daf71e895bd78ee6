/*
 * Hides terrain quads that would draw nothing, by setting a flag bit directly in the mesh's bytes.
 * RepairBkwTerrain parses the mesh, settles once per texture whether its first frame is fully
 * transparent, then scans the quad records against those answers. The other functions keep no
 * state: name tests and a texture index that ignore case, and a reader of dash-framed text blocks
 * that does not.
 */
#include "assets/bkw_land/bkw_terrain_repair.h"

#include "assets/bkw_copy/bkw_paths.h"
#include "assets/bkw_land/bkw_terrain_grid.h"
#include "assets/containers/cancel_point.h"
#include "assets/formats/bkw_md2.h"

namespace kvl::assets {
namespace {

bool StartsWith(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }

// An empty line does not count as dashes, so a blank line inside a block is kept as a row and does
// not close it.
bool OnlyDashes(const std::string& s) { return !s.empty() && s.find_first_not_of('-') == std::string::npos; }

}  // namespace

bool RepairBkwTerrain(std::vector<uint8_t>& bytes, const BkwPictureLookup& lookup, BkwTerrainReport& report,
                      std::string& error, const std::atomic<bool>* cancel) {
  report = BkwTerrainReport();
  auto cancelled = [&] {
    if (!CancelRequested(cancel)) return false;
    error = "cancelled";
    return true;
  };
  bkw_island::Md2Model model;
  if (!bkw_island::ReadMd2(bytes, model, error, false)) return false;
  // Without this flag there is no height field to read, so the call succeeds with an empty report.
  if ((model.flags & 2) == 0) return true;
  Grid grid;
  if (!ReadGrid(bytes, grid, error)) return false;

  std::vector<uint8_t> clear(model.textures.size(), 0);
  for (size_t t = 0; t < model.textures.size(); ++t) {
    if (cancelled()) return false;
    // A texture without frames is never marked clear, which is what makes frames.front() valid in
    // the quad loop.
    if (model.textures[t].frames.empty() || !lookup) continue;
    const std::optional<std::vector<uint8_t>> picture = lookup(model.textures[t].frames.front());
    // A picture that cannot be found counts as visible, so its quads are not hidden.
    clear[t] = picture && BkwTgaFullyTransparent(*picture) ? 1 : 0;
  }
  std::vector<uint8_t> listed(model.textures.size(), 0);
  const uint64_t quads = uint64_t{grid.quadsAcross} * grid.quadsDown;
  for (uint64_t q = 0; q < quads; ++q) {
    // A height field can hold millions of quads: the flag is looked at once every 4096.
    if (q % 4096 == 0 && cancelled()) return false;
    // A quad record is four bytes, flags first and the texture index in the last two, low byte
    // first. ReadGrid has already checked that the whole table fits in the file.
    const uint64_t at = grid.quadsOffset + 4 * q;
    const uint32_t texture = bytes[at + 2] | (uint32_t{bytes[at + 3]} << 8);
    if (texture >= model.textures.size() || !clear[texture]) continue;
    // Listed even if its quads were hidden before: a second run names the same textures but
    // reports 0 hidden quads.
    if (!listed[texture]) {
      listed[texture] = 1;
      report.clearTextures.push_back(model.textures[texture].frames.front());
    }
    if ((bytes[at] & 1) == 0) {
      bytes[at] |= 1;
      ++report.hiddenQuads;
    }
  }
  return true;
}

bool BkwTgaFullyTransparent(const std::vector<uint8_t>& b) {
  // Requires no colour map, image type 2 (uncompressed true colour) and 32 bits per pixel. Any
  // other picture is reported as not transparent, which leaves its quads visible.
  if (b.size() < 18 || b[1] != 0 || b[2] != 2 || b[16] != 32) return false;
  const uint64_t width = b[12] | (uint32_t{b[13]} << 8), height = b[14] | (uint32_t{b[15]} << 8);
  if (width == 0 || height == 0) return false;
  // Byte 0 is the length of the ID field between header and pixels. With no ID, a 64 x 64 picture
  // needs 18 + 16,384 = 16,402 bytes.
  const uint64_t start = 18 + uint64_t{b[0]}, pixels = width * height;
  if (b.size() < start + pixels * 4) return false;
  for (uint64_t p = 0; p < pixels; ++p) {
    if (b[start + 4 * p + 3] != 0) return false;
  }
  return true;
}

bool IsSiteProp(const std::string& name) {
  const std::string n = bkw::Lower(name);
  return StartsWith(n, "hoard") || StartsWith(n, "plank") || StartsWith(n, "shovel") ||
         n.find("camera") != std::string::npos || n.find("sprk") != std::string::npos;
}

bool IsCrew(const std::string& name) {
  const std::string n = bkw::Lower(name);
  // The space after the word matters: "Boy 1" matches and "boyish" does not. The tent names must
  // match whole.
  return StartsWith(n, "boy ") || StartsWith(n, "girl ") || n == "tent" || n == "tentbase";
}

bool IsMarker(const std::string& name) {
  const std::string n = bkw::Lower(name);
  return StartsWith(n, "unbuildable") || StartsWith(n, "nonbuildable");
}

TextureFolderIndex TextureFolders(const std::vector<BkwWadMember>& members) {
  TextureFolderIndex index;
  for (size_t i = 0; i < members.size(); ++i) {
    const std::string d = bkw::Lower(bkw::Dir(members[i].name));
    const std::string b = bkw::Lower(bkw::Base(members[i].name));
    for (size_t f = 0; f < kFolders.size(); ++f) {
      // emplace leaves an existing key alone, so the first member of a name wins over later
      // duplicates.
      if (d == kFolders[f] && b != "qickload.txt") index[f].emplace(b, i);
    }
  }
  return index;
}

bool ShapeRows(const std::string& text, const std::string& blockName, std::vector<std::string>& rows) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && (line.back() == '\t' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Lines are stored without trailing blanks or carriage returns, so CRLF text still matches the
    // name and dash tests.
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const size_t first = lines[i].find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    // Leading blanks are skipped, but the rest must equal blockName exactly, case included. A
    // matching line with no dashes beneath it is passed over and the search goes on.
    if (lines[i].compare(first, std::string::npos, blockName) != 0 || !OnlyDashes(lines[i + 1])) continue;
    rows.clear();
    for (size_t k = i + 2; k < lines.size(); ++k) {
      // A block closed without any rows counts as a failure.
      if (OnlyDashes(lines[k])) return !rows.empty();
      rows.push_back(lines[k]);
    }
    // The closing dashes never came; rows still holds what was gathered, so use it only when the
    // result is true.
    return false;
  }
  return false;
}

}  // namespace kvl::assets

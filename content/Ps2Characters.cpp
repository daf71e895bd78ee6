/*
 * Turns converted model packs into checked memory structures and analyses their geometry for the
 * head and the carried sign. ReadPs2Pack comes first: it copies everything out of the byte buffer
 * and rejects bad indices, so a triangle it accepts can be used against the same pack's vertices
 * and names without another check. HeadPartOf and SignTriangles then pick triangles by texture
 * name and by height or vertex order. PackForSet stands apart from these and chooses a pack from a
 * sprite file's path alone, while Env reads the environment switches once.
 */
#include "content/Ps2Characters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

// Null until something installs it, so it has to be tested before each call.
bool (*gPs2FirstPersonView)() = nullptr;
std::string gPs2CharactersRoot;

namespace kvl {

namespace {

// Builds the value byte by byte, lowest first, so the packs read the same on either byte order and
// at odd addresses.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
float GetFloat(const uint8_t* p) {
  const uint32_t bits = Get32(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Gives back false so that a check can set the message and leave in a single return.
bool Fail(std::string& error, const char* message) {
  error = message;
  return false;
}

}  // namespace

// Reads the pack in file order: header, names, triangles, clips, the resting vertices and then the
// frames. The pack is emptied first and filled as the checks pass, so after a false return it may
// hold part of a model and must not be used.
bool ReadPs2Pack(const uint8_t* data, size_t size, Ps2Pack& pack, std::string& error) {
  pack = Ps2Pack{};
  if (size < kPs2PackHeader || std::memcmp(data, "KV2M", 4) != 0) return Fail(error, "not a PS2 model pack");
  if (Get32(data + 4) != 1) return Fail(error, "a PS2 model pack of another version");
  const uint32_t vertices = Get32(data + 8), triangles = Get32(data + 12), names = Get32(data + 16),
                 clips = Get32(data + 20);
  // Corner and texture indices are stored in 16 bits, and these limits keep the counts within that
  // reach. A pack without triangles or clips passes, but one without vertices does not.
  if (vertices == 0 || vertices > 65535 || triangles > 65535 || names > 1024 || clips > 1024)
    return Fail(error, "a PS2 model pack with impossible counts");
  pack.vertexCount = vertices;
  pack.scale = GetFloat(data + 24);
  for (int c = 0; c < 3; ++c) {
    pack.boundsMin[c] = GetFloat(data + 28 + 4 * c);
    pack.boundsMax[c] = GetFloat(data + 40 + 4 * c);
  }
  const uint64_t vertexData = Get32(data + 52);
  // Summed in 64 bits, so large counts cannot wrap round to a small total and slip past the size
  // check below.
  const uint64_t tables = kPs2PackHeader + uint64_t{kPs2PackNameBytes} * names +
                          uint64_t{kPs2PackTriangleBytes} * triangles + uint64_t{kPs2PackClipBytes} * clips;
  const uint64_t vertexEnd = vertexData + 6ull * vertices;
  // Taking the smaller of the two tests both at once: the tables must end before the vertex data
  // begins and also lie inside the buffer. A gap between the tables and the vertex data is
  // accepted.
  if (std::min<uint64_t>(vertexData, size) < tables || size < vertexEnd)
    return Fail(error, "a PS2 model pack cut short");

  const uint8_t* at = data + kPs2PackHeader;
  for (uint32_t i = 0; i < names; ++i, at += kPs2PackNameBytes) {
    // The last byte of a name field is never searched or copied, so a name that fills its field
    // without a zero still ends one byte short of the next entry.
    const void* end = std::memchr(at, 0, kPs2PackNameBytes - 1);
    pack.textures.emplace_back(reinterpret_cast<const char*>(at),
                               end ? static_cast<const uint8_t*>(end) - at : kPs2PackNameBytes - 1);
  }
  for (uint32_t i = 0; i < triangles; ++i, at += kPs2PackTriangleBytes) {
    Ps2PackTriangle triangle;
    triangle.v0 = Get16(at);
    triangle.v1 = Get16(at + 2);
    triangle.v2 = Get16(at + 4);
    triangle.textureIndex = Get16(at + 6);
    for (int k = 0; k < 6; ++k) triangle.uv[k] = GetFloat(at + 8 + 4 * k);
    if (triangle.v0 >= vertices || triangle.v1 >= vertices || triangle.v2 >= vertices || triangle.textureIndex >= names)
      return Fail(error, "a PS2 model pack's triangle names a vertex or texture it does not have");
    pack.triangles.push_back(triangle);
  }
  for (uint32_t i = 0; i < clips; ++i, at += kPs2PackClipBytes) {
    Ps2PackClip clip;
    clip.group = at[0];
    clip.clip = at[1];
    clip.flags = at[2];
    // One word holds two numbers: 0x00080014 gives a length of 20 and 8 stored frames.
    const uint32_t counts = Get32(at + 4);
    clip.length = static_cast<uint16_t>(counts & 0xFFFF);
    clip.frameCount = static_cast<uint16_t>(counts >> 16);
    const uint64_t offset = Get32(at + 8);
    // A clip must start at or after the resting vertices, on a whole 16-bit value, and have room
    // for every frame at 6 bytes a vertex. The order matters: the first test keeps the subtraction
    // in the third from wrapping.
    if (offset < vertexEnd || clip.frameCount == 0 || (offset - vertexEnd) % 2 != 0 ||
        size < offset + uint64_t{clip.frameCount} * 6 * vertices)
      return Fail(error, "a PS2 model pack's clip is past its end");
    // The file counts bytes from its start, while frameData counts 16-bit values from vertexEnd.
    // With vertexEnd at 1000, an offset of 1240 becomes index 120.
    clip.offset = static_cast<uint32_t>((offset - vertexEnd) / 2);
    pack.clips.push_back(clip);
  }
  pack.rest.resize(3ull * vertices);
  for (uint64_t i = 0; i < pack.rest.size(); ++i) pack.rest[i] = static_cast<int16_t>(Get16(data + vertexData + 2 * i));
  // Takes everything after the resting vertices, including values no clip refers to; an odd last
  // byte is dropped.
  pack.frameData.resize((size - vertexEnd) / 2);
  for (uint64_t i = 0; i < pack.frameData.size(); ++i)
    pack.frameData[i] = static_cast<int16_t>(Get16(data + vertexEnd + 2 * i));
  return true;
}

namespace ps2 {

// Finds a neck height first, then gathers the triangles and measures their box. When no head can
// be found the result has no triangles and all its measures stay 0, so callers should test the
// triangle list.
HeadPart HeadPartOf(const float* p, uint32_t vertexCount, const Ps2PackTriangle* triangles, size_t triangleCount,
                    const std::vector<std::string>& textures) {
  HeadPart head;
  if (vertexCount == 0) return head;
  float minZ = 1e30f, maxZ = -1e30f;
  for (uint32_t i = 0; i < vertexCount; ++i) minZ = std::min(minZ, p[3 * i + 2]), maxZ = std::max(maxZ, p[3 * i + 2]);
  const float range = maxZ - minZ;
  // Written as a negation so that a NaN range leaves here too, along with a flat pose.
  if (!(range > 1e-6f)) return head;
  auto inside = [&](const Ps2PackTriangle& t) { return t.v0 < vertexCount && t.v1 < vertexCount && t.v2 < vertexCount; };
  // Looks for "head" anywhere in the name in any letter case, and refuses triangles whose corners
  // or texture are out of range.
  auto headTextured = [&](const Ps2PackTriangle& t) {
    if (!inside(t) || t.textureIndex >= textures.size()) return false;
    std::string name = textures[t.textureIndex];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("head") != std::string::npos;
  };
  std::vector<float> neckValues;
  for (size_t i = 0; i < triangleCount; ++i)
    if (headTextured(triangles[i]))
      for (uint16_t v : {triangles[i].v0, triangles[i].v1, triangles[i].v2}) neckValues.push_back(p[3 * v + 2]);
  float neck;
  if (!neckValues.empty()) {
    std::sort(neckValues.begin(), neckValues.end());
    // The median corner height keeps a few stray corners from moving the neck. Corners shared by
    // several triangles count once for each: heights 1.2, 1.3 and 1.5 give 1.3.
    neck = neckValues[neckValues.size() / 2];
  } else {
    neck = minZ + 0.75f * range;
    float best = 1e30f;
    // With no head texture, the neck is sought as the narrowest band between 55 and 90 percent of
    // the height. For a pose from 0 to 2, the step at 75 percent looks at the vertices from 1.44
    // to 1.56.
    for (int percent = 55; percent <= 90; ++percent) {
      const float level = minZ + range * static_cast<float>(percent) / 100.0f;
      float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f, low = 1e30f;
      bool any = false;
      for (uint32_t i = 0; i < vertexCount; ++i) {
        const float z = p[3 * i + 2];
        if (std::fabs(z - level) > 0.03f * range) continue;
        any = true;
        x0 = std::min(x0, p[3 * i]), x1 = std::max(x1, p[3 * i]);
        y0 = std::min(y0, p[3 * i + 1]), y1 = std::max(y1, p[3 * i + 1]);
        low = std::min(low, z);
      }
      if (!any) continue;
      const float width = std::max(x1 - x0, y1 - y0);
      // Equal widths go to the higher band. The neck is set to the band's lowest vertex, not its
      // middle, so triangles standing on that ring still count as above it.
      if (width <= best) best = width, neck = low;
    }
    if (triangleCount == 0) return head;
  }
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (size_t i = 0; i < triangleCount; ++i) {
    const Ps2PackTriangle& t = triangles[i];
    if (!inside(t)) continue;
    const bool above = p[3 * t.v0 + 2] >= neck && p[3 * t.v1 + 2] >= neck && p[3 * t.v2 + 2] >= neck;
    // A head-textured triangle is kept even when it reaches below the neck, so baseZ can be lower
    // than the neck height.
    if (!above && !headTextured(t)) continue;
    head.triangles.push_back(static_cast<uint32_t>(i));
    for (uint16_t v : {t.v0, t.v1, t.v2})
      for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], p[3 * v + c]), hi[c] = std::max(hi[c], p[3 * v + c]);
  }
  if (head.triangles.empty()) return head;
  head.baseZ = lo[2];
  head.centreX = (lo[0] + hi[0]) / 2;
  head.centreY = (lo[1] + hi[1]) / 2;
  head.centreZ = (lo[2] + hi[2]) / 2;
  head.height = hi[2] - lo[2];
  return head;
}

// Flags the board by its texture, then the one or more broom pieces whose lowest vertex index
// comes straight after the board's highest. If the board ends at vertex 47, a piece starting at 48
// is flagged and one starting at 100 is left alone. Names must match exactly here, letter case
// included.
std::vector<uint8_t> SignTriangles(const Ps2PackTriangle* triangles, size_t count, const std::vector<std::string>& textures) {
  std::vector<uint8_t> flags(count, 0);
  auto named = [&](const Ps2PackTriangle& t, const char* name) {
    return t.textureIndex < textures.size() && textures[t.textureIndex] == name;
  };
  int64_t highest = -1;
  for (size_t i = 0; i < count; ++i)
    if (named(triangles[i], "plackard")) {
      flags[i] = 1;
      highest = std::max<int64_t>({highest, triangles[i].v0, triangles[i].v1, triangles[i].v2});
    }
  // Without a board there is no sign, and broom triangles stay unflagged.
  if (highest < 0) return flags;
  // Broom triangles sharing a corner form one piece (union and find over the triangles).
  std::vector<size_t> parent(count);
  std::iota(parent.begin(), parent.end(), size_t{0});
  auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  // Remembers the first broom triangle seen at each vertex; a later one at the same vertex has its
  // group joined to that one's.
  std::map<uint16_t, size_t> owner;
  for (size_t i = 0; i < count; ++i) {
    if (!named(triangles[i], "broom")) continue;
    for (uint16_t v : {triangles[i].v0, triangles[i].v1, triangles[i].v2}) {
      auto [at, fresh] = owner.emplace(v, i);
      if (!fresh) parent[find(i)] = find(at->second);
    }
  }
  // The lowest vertex index of each piece, kept under the piece's root triangle. It needs the
  // joining above to be finished, since roots can change until then.
  std::map<size_t, int64_t> lowest;
  for (size_t i = 0; i < count; ++i) {
    if (!named(triangles[i], "broom")) continue;
    const int64_t low = std::min<int64_t>({triangles[i].v0, triangles[i].v1, triangles[i].v2});
    auto [at, fresh] = lowest.emplace(find(i), low);
    if (!fresh) at->second = std::min(at->second, low);
  }
  for (size_t i = 0; i < count; ++i)
    if (named(triangles[i], "broom") && lowest[find(i)] == highest + 1) flags[i] = 1;
  return flags;
}

namespace {

struct SetRow {
  const char* folder;
  const char* set;
  const char* pack;
  uint8_t kind;
};
// The folder is part of the key, because a set name can occur twice: SPR_SP is an alien-free
// spaceman among the entertainers but a head from spacekid under costumeheads. Several sets may
// share one pack.
constexpr SetRow kSetRows[] = {
    {"kids", "SPR_BE", "boy1a", 0},          {"kids", "SPR_BI", "boy2a", 0},
    {"kids", "SPR_FR", "boy3a", 0},          {"kids", "SPR_SA", "boy4a", 0},
    {"kids", "SPR_CH", "girl1a", 0},         {"kids", "SPR_KI", "girl2a", 0},
    {"kids", "SPR_SU", "girl3a", 0},         {"kids", "SPR_TA", "girl4a", 0},
    {"costumes", "SPR_BK", "fantasykid", 0}, {"costumes", "SPR_HK", "hallowkid", 0},
    {"costumes", "SPR_TI", "junglekid", 0},  {"costumes", "SPR_SK", "spacekid", 0},
    {"guards", "SPR_GU", "guard", 1},        {"handymen", "SPR_HA", "handyman", 1},
    {"mechanics", "SPR_FA", "fatmechanic", 1}, {"mechanics", "SPR_OM", "fatmechanic", 1},
    {"researchers", "SPR_RE", "researcher", 1}, {"entertainers", "SPR_FL", "flower", 1},
    {"entertainers", "SPR_GN", "gnome", 1},  {"entertainers", "SPR_LA", "flower", 1},
    {"entertainers", "SPR_DR", "vampire", 1}, {"entertainers", "SPR_FK", "franky", 1},
    {"entertainers", "SPR_HU", "franky", 1}, {"entertainers", "SPR_DI", "dino", 1},
    {"entertainers", "SPR_EX", "hunter", 1}, {"entertainers", "SPR_NA", "hunter", 1},
    {"entertainers", "SPR_SM", "alien", 1},  {"entertainers", "SPR_SP", "spaceman", 1},
    {"entertainers", "SPR_MO", "alien", 1},  {"costumeheads", "SPR_SP", "spacekid", 2},
};

// Equal ignoring letter case, or the word goes on with '.' right after the table text.
bool Matches(const std::string& word, const char* text) {
  const size_t n = std::strlen(text);
  if (word.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(text[i])))
      return false;
  return word.size() == n || word[n] == '.';
}

bool FirstIsOne(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '1';
}

}  // namespace

// Works on the last two parts of the path: "data/kids/spr_be.x" gives the folder "kids" and the
// file "spr_be.x", hence boy1a with kind 0. The choice is left untouched when false is returned.
bool PackForSet(const char* fileName, PackChoice& choice) {
  if (!fileName) return false;
  const std::string path = fileName;
  const size_t last = path.find_last_of("/:\\");
  const std::string file = last == std::string::npos ? path : path.substr(last + 1);
  std::string parent;
  if (last != std::string::npos) {
    // A separator at position 0 has nothing before it; last - 1 would then wrap round and search
    // the whole path.
    const size_t before = last == 0 ? std::string::npos : path.find_last_of("/:\\", last - 1);
    parent = path.substr(before == std::string::npos ? 0 : before + 1, last - (before == std::string::npos ? 0 : before + 1));
  }
  const bool kidHeads = Matches(parent, "kidsheads"), costumeHeads = Matches(parent, "costumeheads");
  for (const SetRow& row : kSetRows) {
    if (!Matches(file, row.set)) continue;
    if (Matches(parent, row.folder)) {
      choice = {row.pack, row.kind};
      return true;
    }
    // The head folders reuse the body rows, so "kidsheads/SPR_BE" gives boy1a again but with kind
    // 2.
    if ((kidHeads && std::strcmp(row.folder, "kids") == 0) || (costumeHeads && std::strcmp(row.folder, "costumes") == 0)) {
      choice = {row.pack, 2};
      return true;
    }
  }
  return false;
}

const Switches& Env() {
  // Built on the first call only, so changing the environment later has no effect.
  static const Switches switches = [] {
    Switches s;
    s.debug = FirstIsOne("KVL_PS2_DEBUG");
    // Only text starting with a digit is taken, so an empty or negative value leaves the action at
    // -1.
    if (const char* v = std::getenv("KVL_PS2_ACTION"); v && std::isdigit(static_cast<unsigned char>(v[0])))
      s.action = static_cast<int>(std::strtol(v, nullptr, 10));
    s.beside = FirstIsOne("KVL_PS2_BESIDE");
    s.mirror = FirstIsOne("KVL_PS2_MIRROR");
    if (const char* v = std::getenv("KVL_PS2_HEADFACE"); v && v[0] >= '0' && v[0] <= '3') s.headFace = v[0] - '0';
    return s;
  }();
  return switches;
}

}  // namespace ps2
}  // namespace kvl

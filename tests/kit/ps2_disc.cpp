/*
 * Assembles a small PlayStation 2 disc: boot files, a WAD archive, and the models, animations and
 * textures inside it. The format writers share one method: reserve zeroed space with Grow, append
 * what it refers to, then patch the offsets in. Ps2KitWadMembers runs the model, clip and picture
 * builders for each character the program lists, Ps2Wad packs the result, and Ps2KitDiscFiles adds
 * the boot files. WritePs2KitDisc lays these out in a folder, which Ps2KitIso can then turn into
 * an image.
 */
#include "tests/kit/ps2_disc.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

#include "assets/ps2/ps2_disc.h"

namespace kvl::kit {

namespace {

// Writes little-endian over bytes that must already exist; it never grows the buffer.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Copies the float's bit pattern, so it can be stored as an integer and its lowest bit used as a
// flag.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Appends room for count bytes and returns where it starts.
size_t Grow(std::vector<uint8_t>& out, size_t count) {
  // Callers keep offsets rather than pointers, because any later growth may move the buffer. The
  // new bytes are zero, so a field nobody fills in reads as zero.
  const size_t at = out.size();
  out.resize(at + count, 0);
  return at;
}

// Appends the text with its closing zero and returns its offset. Nothing is padded, so what
// follows may start at an odd offset.
size_t Text(std::vector<uint8_t>& out, const std::string& text) {
  const size_t at = out.size();
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return at;
}

// One directory of the archive while it is being sorted out. The member pointers refer to the
// caller's list, which must outlive the tree.
struct Folder {
  std::vector<std::pair<std::string, const Ps2WadMember*>> files;
  // Names beside their folders: a pair would need Folder whole where it is still being declared,
  // which only a vector of its own allows.
  std::vector<std::string> folderNames;
  std::vector<Folder> folders;
  // Finds or adds a subfolder. The names and folders vectors grow together, so the same index
  // serves both. Adding a folder may move its siblings and make earlier references to them stale.
  Folder& Sub(const std::string& name) {
    for (size_t i = 0; i < folderNames.size(); ++i)
      if (folderNames[i] == name) return folders[i];
    folderNames.push_back(name);
    return folders.emplace_back();
  }
};

// Writes one folder and everything under it, and returns the offset of its record. The record and
// both tables are reserved before any content, because a table's rows must lie side by side while
// names, data and subfolders are appended behind them.
uint32_t Emit(std::vector<uint8_t>& out, const Folder& folder) {
  const size_t record = Grow(out, 16);
  const size_t fileTable = Grow(out, 16 * folder.files.size());
  const size_t folderTable = Grow(out, 8 * folder.folders.size());
  Put32(out, record, static_cast<uint32_t>(fileTable));
  Put32(out, record + 4, static_cast<uint32_t>(folderTable));
  Put32(out, record + 8, static_cast<uint32_t>(folder.files.size()));
  Put32(out, record + 12, static_cast<uint32_t>(folder.folders.size()));
  for (size_t i = 0; i < folder.files.size(); ++i) {
    const Ps2WadMember& member = *folder.files[i].second;
    const size_t name = Text(out, folder.files[i].first);
    // The row keeps both sizes. Ten packed bytes are stored as 17 (5 of header, 1 + 8 for a run, 1
    // + 2 for the rest), so it holds 17 and then 10. For an unpacked member the two are equal.
    const std::vector<uint8_t> stored = member.packed ? RefPackLiteral(member.bytes) : member.bytes;
    const size_t data = out.size();
    out.insert(out.end(), stored.begin(), stored.end());
    Put32(out, fileTable + 16 * i, static_cast<uint32_t>(name));
    Put32(out, fileTable + 16 * i + 4, static_cast<uint32_t>(data));
    Put32(out, fileTable + 16 * i + 8, static_cast<uint32_t>(stored.size()));
    Put32(out, fileTable + 16 * i + 12, static_cast<uint32_t>(member.bytes.size()));
  }
  for (size_t i = 0; i < folder.folders.size(); ++i) {
    const size_t name = Text(out, folder.folderNames[i]);
    const uint32_t child = Emit(out, folder.folders[i]);
    Put32(out, folderTable + 8 * i, static_cast<uint32_t>(name));
    Put32(out, folderTable + 8 * i + 4, child);
  }
  return static_cast<uint32_t>(record);
}

}  // namespace

const char kPs2KitUsBoot[] = "KVLU_201.01";
const char kPs2KitEuropeanBoot[] = "KVLE_201.02";

// Replaces the program's own region table, so tests that rely on the kit's boot names must call
// this before the disc is examined.
void SetPs2KitRegions() {
  assets::Ps2Regions() = {{kPs2KitUsBoot, "US"}, {kPs2KitEuropeanBoot, "European"}, {"KVLJ_201.03", "Japanese"}};
}

std::vector<uint8_t> Ps2SystemCnf(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Ps2Elf() {
  std::vector<uint8_t> elf(64, 0);
  // The literal is split because a hex escape takes every hex digit after it and would swallow the
  // E.
  std::memcpy(elf.data(), "\x7F" "ELF", 4);
  elf[4] = 1;  // 32-bit
  elf[5] = 1;  // little-endian
  elf[18] = 8;  // MIPS
  return elf;
}

// Wraps the bytes in valid RefPack framing without compressing anything. The size is stored in
// three bytes, high byte first, so input must stay below 16 MB. Empty input gives just the header
// and the closing 0xFC.
std::vector<uint8_t> RefPackLiteral(const std::vector<uint8_t>& bytes) {
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  std::vector<uint8_t> out = {0x10, 0xFB, static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size)};
  size_t at = 0;
  while (bytes.size() - at >= 4) {
    // A literal run is a multiple of 4 bytes, at most 112. The longest gets code 0xE0 + 28 - 1 =
    // 0xFB, just below the closing codes.
    const size_t run = std::min<size_t>(112, (bytes.size() - at) & ~size_t{3});
    out.push_back(static_cast<uint8_t>(0xE0 + run / 4 - 1));
    out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + run);
    at += run;
  }
  // The closing code carries the last 0 to 3 bytes: 0xFC for none, 0xFF for three.
  out.push_back(static_cast<uint8_t>(0xFC + (bytes.size() - at)));
  out.insert(out.end(), bytes.begin() + at, bytes.end());
  return out;
}

// Sorts the members into a folder tree by their paths, then writes the tree behind a 24-byte
// header. Two members with the same path both get a row.
std::vector<uint8_t> Ps2Wad(const std::vector<Ps2WadMember>& members) {
  Folder root;
  for (const Ps2WadMember& member : members) {
    Folder* folder = &root;
    size_t start = 0;
    // Each turn steps down one folder; what remains after the last slash is the file name. The
    // pointer stays good because only the folder it points at is changed.
    for (size_t slash; (slash = member.path.find('/', start)) != std::string::npos; start = slash + 1)
      folder = &folder->Sub(member.path.substr(start, slash - start));
    folder->files.emplace_back(member.path.substr(start), &member);
  }
  std::vector<uint8_t> out(24, 0);
  std::memcpy(out.data(), "FKNL", 4);
  const uint32_t record = Emit(out, root);
  // The root's offset is known only after the tree has been written.
  Put32(out, 20, record);
  return out;
}

// Writes a model file: header, nodes, texture records, then for each mesh its strips, skin and
// deform list. Nodes and texture records are reserved first, so their addresses can be worked out
// by index before their contents exist.
std::vector<uint8_t> Ps2Mps(const Ps2KitModel& model) {
  constexpr uint32_t kFirstKey = 0x100;
  const size_t meshes = model.meshes.size();
  std::vector<uint8_t> out(80, 0);
  Put16(out, 34, static_cast<uint16_t>(model.textures.size()));
  Put16(out, 42, model.declaredTriangles);
  Put16(out, 46, static_cast<uint16_t>(meshes + model.bones.size()));
  Put16(out, 48, static_cast<uint16_t>(meshes));
  Put32(out, 60, kFirstKey);
  // Mesh nodes of 160 bytes come first and bone nodes of 96 bytes after them, so bone b starts at
  // nodes + 160 * meshes + 96 * b.
  const size_t nodes = Grow(out, 160 * meshes + 96 * model.bones.size());
  Put32(out, 72, static_cast<uint32_t>(nodes));
  const size_t textures = Grow(out, 16 * model.textures.size());
  Put32(out, 64, static_cast<uint32_t>(textures));
  for (size_t i = 0; i < model.textures.size(); ++i) {
    // A texture without a name keeps an all-zero record but still takes its place, so later keys
    // do not shift.
    if (model.textures[i].empty()) continue;
    Put16(out, textures + 16 * i + 10, 1);
    Put32(out, textures + 16 * i + 12, static_cast<uint32_t>(Text(out, model.textures[i])));
  }
  for (size_t b = 0; b < model.bones.size(); ++b) {
    const size_t node = nodes + 160 * meshes + 96 * b;
    // The parent number has three cases: 0 and up is a bone, -1 is no parent and leaves the offset
    // zero, and -2 downwards is a mesh, with -2 for mesh 0 and -3 for mesh 1.
    const int parent = model.bones[b].parent;
    uint32_t parentAt = 0;
    if (parent >= 0) parentAt = static_cast<uint32_t>(nodes + 160 * meshes + 96 * parent);
    if (parent <= -2) parentAt = static_cast<uint32_t>(nodes + 160 * (-2 - parent));
    Put32(out, node + 4, parentAt);
    Put32(out, node + 84, static_cast<uint32_t>(Text(out, model.bones[b].name)));
  }
  for (size_t m = 0; m < meshes; ++m) {
    const Ps2KitMesh& mesh = model.meshes[m];
    const size_t node = nodes + 160 * m;
    const size_t groups = Grow(out, 32 * mesh.strips.size());
    Put16(out, node + 100, static_cast<uint16_t>(mesh.strips.size()));
    Put32(out, node + 104, static_cast<uint32_t>(groups));
    size_t total = 0;
    for (size_t s = 0; s < mesh.strips.size(); ++s) {
      const Ps2KitStrip& strip = mesh.strips[s];
      const size_t count = strip.positions.size();
      total += count;
      const size_t record = Grow(out, 16);
      const size_t positions = Grow(out, 12 * count);
      const size_t uvs = Grow(out, 4 * count);
      // Strips name textures by key, not index: texture 1 has key 0x100 + 8 = 0x108. 0xDEAD is no
      // such key, as it is not a multiple of 8, so a negative index gives a strip whose texture
      // cannot be found.
      Put32(out, groups + 32 * s, strip.texture < 0 ? 0xDEAD : kFirstKey + 8 * strip.texture);
      Put32(out, groups + 32 * s + 4, static_cast<uint32_t>(record));
      out[groups + 32 * s + 8] = 1;
      Put32(out, record, static_cast<uint32_t>(positions));
      Put32(out, record + 4, static_cast<uint32_t>(uvs));
      Put16(out, record + 12, static_cast<uint16_t>(count));
      for (size_t v = 0; v < count; ++v) {
        const auto& p = strip.positions[v];
        // The file keeps y and z the other way round; bit 0 of x and y carry the strip's flags.
        const bool noEnd = v < strip.noEnd.size() && strip.noEnd[v];
        // The flag lists may be shorter than the strip; vertices past their end count as
        // unflagged.
        const bool flip = v < strip.flip.size() && strip.flip[v];
        // The lowest bit of the float is cleared before the flag goes in, so the coordinate itself
        // can never set it. That shifts the value by one last place at most.
        Put32(out, positions + 12 * v, (Bits(p[0]) & ~1u) | (noEnd ? 1u : 0u));
        Put32(out, positions + 12 * v + 4, (Bits(p[2]) & ~1u) | (flip ? 1u : 0u));
        Put32(out, positions + 12 * v + 8, Bits(p[1]));
        const auto uv = v < strip.uvs.size() ? strip.uvs[v] : std::array<float, 2>{0, 0};
        // Texture coordinates are fixed-point with 4096 to the unit: 1.5 becomes 6144. The signed
        // 16-bit range holds values from -8 to just under 8.
        Put16(out, uvs + 4 * v, static_cast<uint16_t>(static_cast<int16_t>(std::lround(uv[0] * 4096))));
        Put16(out, uvs + 4 * v + 2, static_cast<uint16_t>(static_cast<int16_t>(std::lround(uv[1] * 4096))));
      }
    }
    // The influences are counted first, because bones, weights and offsets are three parallel
    // arrays whose sizes must be known before they are reserved.
    size_t influences = 0;
    for (const auto& vertex : mesh.skin) influences += vertex.size();
    const size_t header = Grow(out, 20);
    const size_t table = Grow(out, 4 * mesh.skin.size());
    const size_t bones = Grow(out, influences);
    // The weights follow the one-byte bone numbers without padding and may be unaligned, which
    // does no harm here as Put32 writes single bytes.
    const size_t weights = Grow(out, 4 * influences);
    const size_t offsets = Grow(out, 12 * influences);
    Put16(out, header, static_cast<uint16_t>(mesh.skin.size()));
    Put32(out, header + 4, static_cast<uint32_t>(table));
    Put32(out, header + 8, static_cast<uint32_t>(bones));
    Put32(out, header + 12, static_cast<uint32_t>(weights));
    Put32(out, header + 16, static_cast<uint32_t>(offsets));
    size_t j = 0;
    for (size_t k = 0; k < mesh.skin.size(); ++k) {
      // Each skin entry holds the index of its first influence and their number, so j must run on
      // across vertices and not restart.
      Put16(out, table + 4 * k, static_cast<uint16_t>(j));
      out[table + 4 * k + 2] = static_cast<uint8_t>(mesh.skin[k].size());
      for (const Ps2KitInfluence& influence : mesh.skin[k]) {
        out[bones + j] = influence.bone;
        Put32(out, weights + 4 * j, Bits(influence.weight));
        for (int c = 0; c < 3; ++c) Put32(out, offsets + 12 * j + 4 * c, Bits(influence.offset[c]));
        ++j;
      }
    }
    std::vector<uint16_t> deform = mesh.deform;
    // Without a list of its own, a mesh gets one row per strip vertex in order, with the index
    // above two zero bits: row 3 is stored as 12. The 16-bit value holds indices up to 16383.
    if (deform.empty())
      for (size_t r = 0; r < total; ++r) deform.push_back(static_cast<uint16_t>(r << 2));
    const size_t list = Grow(out, 2 * deform.size());
    for (size_t r = 0; r < deform.size(); ++r) Put16(out, list + 2 * r, deform[r]);
    Put32(out, node + 144, static_cast<uint32_t>(header));
    Put32(out, node + 152, static_cast<uint32_t>(list));
  }
  return out;
}

// Writes an animation file: a header, a table of groups, then for each group its 28-byte clip
// records followed by the tracks and keys they point to.
std::vector<uint8_t> Ps2Aps(const std::vector<std::vector<Ps2KitClip>>& groups) {
  std::vector<uint8_t> out(36, 0);
  out[28] = static_cast<uint8_t>(groups.size());
  const size_t table = Grow(out, 8 * groups.size());
  Put32(out, 32, static_cast<uint32_t>(table));
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t clips = Grow(out, 28 * groups[g].size());
    Put32(out, table + 8 * g, static_cast<uint32_t>(groups[g].size()));
    Put32(out, table + 8 * g + 4, static_cast<uint32_t>(clips));
    for (size_t c = 0; c < groups[g].size(); ++c) {
      const Ps2KitClip& clip = groups[g][c];
      const size_t record = clips + 28 * c;
      // Flag 0x20 chooses between bone tracks and vertex tracks; only the chosen list is written,
      // even if both are filled.
      const bool skeletal = (clip.flags & 0x20) != 0;
      const size_t given = skeletal ? clip.tracks.size() : clip.vertexTracks.size();
      Put32(out, record, clip.flags);
      Put32(out, record + 4, clip.length);
      // 0xFFFF means the real number of tracks; any other value is written as it stands, so a test
      // can declare a wrong count.
      Put16(out, record + 8, static_cast<uint16_t>(clip.trackCount == 0xFFFF ? given : clip.trackCount));
      // A shared clip keeps its flags, length and count, but its track offset stays zero.
      if (clip.shared) continue;
      if (skeletal) {
        // Four zero bytes follow the last track, so even a clip with no tracks points at bytes of
        // its own.
        const size_t tracks = Grow(out, 20 * clip.tracks.size() + 4);
        Put32(out, record + 16, static_cast<uint32_t>(tracks));
        for (size_t t = 0; t < clip.tracks.size(); ++t) {
          const Ps2KitTrack& track = clip.tracks[t];
          const size_t r = tracks + 20 * t;
          Put16(out, r, track.bone);
          // Key counts are single bytes, so a track holds at most 255 rotations and 255 positions.
          out[r + 8] = static_cast<uint8_t>(track.rotations.size());
          out[r + 9] = static_cast<uint8_t>(track.positions.size());
          // A track without rotations keeps a zero key offset, and the same goes for positions
          // below.
          if (!track.rotations.empty()) {
            const size_t keys = Grow(out, 10 * track.rotations.size());
            Put32(out, r + 12, static_cast<uint32_t>(keys));
            for (size_t k = 0; k < track.rotations.size(); ++k) {
              Put16(out, keys + 10 * k, track.rotations[k].time);
              for (int i = 0; i < 4; ++i)
                Put16(out, keys + 10 * k + 2 + 2 * i, static_cast<uint16_t>(track.rotations[k].q[i]));
            }
          }
          if (!track.positions.empty()) {
            const size_t keys = Grow(out, 8 * track.positions.size());
            Put32(out, r + 16, static_cast<uint32_t>(keys));
            for (size_t k = 0; k < track.positions.size(); ++k) {
              Put16(out, keys + 8 * k, track.positions[k].time);
              for (int i = 0; i < 3; ++i)
                Put16(out, keys + 8 * k + 2 + 2 * i, static_cast<uint16_t>(track.positions[k].p[i]));
            }
          }
        }
      } else {
        const size_t tracks = Grow(out, 48 * clip.vertexTracks.size() + 4);
        Put32(out, record + 16, static_cast<uint32_t>(tracks));
        for (size_t t = 0; t < clip.vertexTracks.size(); ++t) {
          const Ps2KitVertexTrack& track = clip.vertexTracks[t];
          const size_t header = Grow(out, 8);
          const size_t samples = Grow(out, 2 * track.values.size());
          Put32(out, tracks + 48 * t, track.mesh);
          Put32(out, tracks + 48 * t + 32, static_cast<uint32_t>(header));
          Put32(out, header, static_cast<uint32_t>(samples));
          // This counts vertex samples over all frames and the next field the vertices of one
          // frame: 54 values with 9 vertices give 18 and 9, hence two frames.
          Put16(out, header + 4, static_cast<uint16_t>(track.values.size() / 3));
          Put16(out, header + 6, track.vertices);
          for (size_t i = 0; i < track.values.size(); ++i)
            Put16(out, samples + 2 * i, static_cast<uint16_t>(track.values[i]));
        }
      }
    }
  }
  return out;
}

// Paints each row in one colour. Colours are given from the top of the picture whatever the
// storage order, and repeat when there are more rows than colours.
std::vector<uint8_t> Ps2Tga(int width, int height, int bits, bool topFirst,
                            const std::vector<std::array<uint8_t, 4>>& rowColours) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  Put16(out, 12, static_cast<uint16_t>(width));
  Put16(out, 14, static_cast<uint16_t>(height));
  out[16] = static_cast<uint8_t>(bits);
  // The low bits give the number of alpha bits, and 0x20 marks the top row as stored first.
  out[17] = static_cast<uint8_t>((bits == 32 ? 8 : 0) | (topFirst ? 0x20 : 0));
  for (int stored = 0; stored < height; ++stored) {
    // Stored bottom first, a picture 4 rows high begins with row 3.
    const int row = topFirst ? stored : height - 1 - stored;
    const auto& c = rowColours.empty() ? std::array<uint8_t, 4>{0x80, 0x40, 0x20, 0xFF}
                                       : rowColours[static_cast<size_t>(row) % rowColours.size()];
    for (int x = 0; x < width; ++x) {
      // Targa keeps pixels as blue, green, red.
      out.insert(out.end(), {c[2], c[1], c[0]});
      if (bits == 32) out.push_back(c[3]);
    }
  }
  return out;
}

// Builds a two-bone model of a head strip with 4 vertices and a body strip with 5. The declared
// triangle count is stored as given and not checked against the strips.
Ps2KitModel Ps2KitCharacter(const std::string& name, uint16_t declared) {
  Ps2KitModel model;
  model.declaredTriangles = declared;
  model.textures = {name + ".TGA", "Body.tga"};
  model.bones = {{"Root", -1}, {"Arm", 0}};
  Ps2KitMesh mesh;
  Ps2KitStrip head;
  head.texture = 0;
  head.positions = {{{0, 0, 1.5f}}, {{0.5f, 0, 1.5f}}, {{0, 0, 2}}, {{0.5f, 0, 2}}};
  head.uvs = {{{0, 0}}, {{1, 0}}, {{0, 1}}, {{1, 1}}};
  Ps2KitStrip body;
  body.texture = 1;
  body.positions = {{{0, 0, 0}}, {{0.5f, 0, 0}}, {{0, 0, 1}}, {{0.5f, 0, 1}}, {{1, 0, 1}}};
  body.uvs = {{{0, 0}}, {{2, 0}}, {{0, 1}}, {{2, 1}}, {{1.5f, 1}}};  // the body's texture repeats twice across
  body.flip = {false, false, false, true, false};
  mesh.strips = {head, body};
  // Skin entries must follow the strips' vertex order, head first, since the default deform list
  // pairs them by position. Each vertex has one full-weight bone, and its offset is simply its own
  // position.
  for (const Ps2KitStrip* strip : {&head, &body})
    for (size_t v = 0; v < strip->positions.size(); ++v) {
      // The head strip and the body's top follow the arm; the body's feet the root.
      const uint8_t bone = strip == &head || strip->positions[v][2] > 0.5f ? 1 : 0;
      const auto& p = strip->positions[v];
      mesh.skin.push_back({{bone, 1.0f, {p[0], p[1], p[2]}}});
    }
  model.meshes = {mesh};
  return model;
}

// Gives group 0 a walk and a wave, and group 1 a vertex-animated blink. The lender's wave has its
// own tracks; any other character's is marked shared and has none.
std::vector<std::vector<Ps2KitClip>> Ps2KitCharacterClips(bool lender) {
  Ps2KitClip walk;
  walk.length = 4;
  walk.tracks = {{0, {{0, {0, 0, 0, 32767}}}, {{0, {0, 0, 0}}, {4, {1, 0, 0}}}},
                 {1, {{0, {0, 0, 0, 32767}}, {4, {0, 0, 23170, 23170}}}, {}}};
  Ps2KitClip wave;
  wave.length = 2;
  if (lender) {
    // The first bone's track is there but has no keys at all, so an empty track is covered too.
    wave.tracks = {{0, {}, {}}, {1, {{0, {0, 0, 0, 32767}}, {2, {23170, 0, 0, 23170}}}, {}}};
  } else {
    wave.shared = true;
  }
  Ps2KitClip blink;
  // Clearing the flags drops 0x20, which makes Ps2Aps write the vertex tracks.
  blink.flags = 0;
  blink.length = 1;
  Ps2KitVertexTrack track;
  track.mesh = 0;
  track.vertices = 9;
  // The samples come from the kit character itself, so their number and order match its 4 + 5
  // vertices. The second frame is the first moved by one along each axis.
  const Ps2KitModel model = Ps2KitCharacter("x", 0);
  for (int frame = 0; frame < 2; ++frame)
    for (const Ps2KitStrip& strip : model.meshes[0].strips)
      for (const auto& p : strip.positions)
        for (int c = 0; c < 3; ++c) track.values.push_back(static_cast<int16_t>(std::lround(p[c] + frame)));
  blink.vertexTracks = {track};
  return {{walk, wave}, {blink}};
}

// Lists two members and a texture for every character, plus a shared body texture and a file
// outside Chars. The first character lends its wave and is the only one with a packed texture.
std::vector<Ps2WadMember> Ps2KitWadMembers() {
  std::vector<Ps2WadMember> members;
  bool first = true;
  for (const assets::Ps2Character& row : assets::Ps2Characters()) {
    const std::string name = row.name;
    members.push_back({"Chars/" + name + "/" + name + ".mps",
                       Ps2Mps(Ps2KitCharacter(name, static_cast<uint16_t>(row.triangles))), false});
    members.push_back({"Chars/" + name + "/" + name + ".aps", Ps2Aps(Ps2KitCharacterClips(first)), true});
    std::string lower = name;
    // The texture is stored in lower case while the model names it with the character's own
    // spelling and .TGA, so only a search that ignores case finds it.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    members.push_back({"Chars/Textures/" + lower + ".tga",
                       Ps2Tga(4, 4, 32, false, {{200, 30, 30, 255}, {30, 200, 30, 128}}), first});
    first = false;
  }
  members.push_back({"Chars/Textures/Body.tga", Ps2Tga(8, 4, 24, true, {{90, 60, 30, 255}}), false});
  members.push_back({"Sound/readme.txt", {'k', 'i', 't'}, false});
  return members;
}

// Rebuilds the first character with one more strip of extra vertices and a walk of the given
// length, leaving the other members alone.
std::vector<Ps2WadMember> Ps2KitWadMembersWithLargeFirst(int extra, uint16_t frames) {
  std::vector<Ps2WadMember> members = Ps2KitWadMembers();
  const assets::Ps2Character& first = assets::Ps2Characters()[0];
  const std::string name = first.name;
  Ps2KitModel model = Ps2KitCharacter(name, static_cast<uint16_t>(first.triangles));
  Ps2KitStrip strip;
  for (int v = 0; v < extra; ++v) {
    const std::array<float, 3> at{0.5f * static_cast<float>(v % 2), 0, 0.001f * static_cast<float>(v)};
    strip.positions.push_back(at);
    strip.uvs.push_back({{static_cast<float>(v % 2), 0.5f}});
    // Every added vertex gets its skin entry here, and the strip is appended last, so skin and
    // strip order still agree.
    model.meshes[0].skin.push_back({{1, 1.0f, at}});
  }
  model.meshes[0].strips.push_back(strip);
  std::vector<std::vector<Ps2KitClip>> clips = Ps2KitCharacterClips(true);
  // Only the declared length changes; the walk's keys stay at times 0 and 4.
  clips[0][0].length = frames;
  for (Ps2WadMember& member : members) {
    // The members are swapped by path, so the paths built here must match those of
    // Ps2KitWadMembers.
    if (member.path == "Chars/" + name + "/" + name + ".mps") member.bytes = Ps2Mps(model);
    if (member.path == "Chars/" + name + "/" + name + ".aps") member.bytes = Ps2Aps(clips);
  }
  return members;
}

std::map<std::string, std::vector<uint8_t>> Ps2KitDiscFiles(const std::string& boot) {
  // The boot name appears both in SYSTEM.CNF and as the executable's file name, so the two always
  // agree.
  return {{"SYSTEM.CNF", Ps2SystemCnf("BOOT2 = cdrom0:\\" + boot + ";1\r\nVER = 1.00\r\nVMODE = NTSC\r\n")},
          {boot, Ps2Elf()},
          {"DATA/DATA.WAD", Ps2Wad(Ps2KitWadMembers())}};
}

void WritePs2KitDisc(const std::filesystem::path& folder, const std::map<std::string, std::vector<uint8_t>>& files) {
  for (const auto& [path, bytes] : files) {
    const std::filesystem::path file = folder / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

// Runs genisoimage as a child process and waits for it. The result is true only for a normal exit
// with status 0.
bool Ps2KitIso(const std::filesystem::path& folder, const std::filesystem::path& iso) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The typed null ends the variable argument list. execl returns only on failure, so a machine
    // without the tool reaches the exit below and the caller gets false.
    execl("/usr/bin/genisoimage", "genisoimage", "-quiet", "-R", "-J", "-V", "KVL_PS2", "-o", iso.c_str(),
          folder.c_str(), static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kvl::kit

/*
 * Builds a simple box figure as a character pack and writes it with its textures where the mod
 * looks for them. Ps2Figure collects boxes in a Builder, then samples every vertex into
 * fixed-point frames for each clip. WritePs2Characters turns any pack into files, and
 * WritePs2ChildPacks uses both for the children's packs and finishes with the converter's stamp.
 */
#include "tests/kit/ps2_characters.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

#include "tests/kit/visitor_sprites.h"

namespace kvl::kit {

namespace {

// Gathers geometry in model units; the rest pose and frames are converted from points once all
// boxes are in, so triangle indices and vertex order stay fixed from then on.
struct Builder {
  Ps2Pack pack;
  std::vector<float> points;  // x, y, z per vertex, model units

  // Returns the index of a name already listed, so boxes that share a texture share one entry.
  uint16_t Texture(const std::string& name) {
    for (size_t i = 0; i < pack.textures.size(); ++i)
      if (pack.textures[i] == name) return static_cast<uint16_t>(i);
    pack.textures.push_back(name);
    return static_cast<uint16_t>(pack.textures.size() - 1);
  }
  // An axis box from lo to hi: 8 corners, 12 triangles facing out.
  void Box(const float lo[3], const float hi[3], const std::string& texture) {
    // The base is taken before the corners are added, so it is the index of this box's first
    // corner.
    const uint16_t t = Texture(texture), base = static_cast<uint16_t>(points.size() / 3);
    // Bits 0, 1 and 2 of k choose the high side in x, y and z: corner 5 is high x, low y, high z.
    for (int k = 0; k < 8; ++k) {
      points.push_back(k & 1 ? hi[0] : lo[0]);
      points.push_back(k & 2 ? hi[1] : lo[1]);
      points.push_back(k & 4 ? hi[2] : lo[2]);
    }
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
      for (const auto& tri : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
        Ps2PackTriangle triangle;
        triangle.v0 = static_cast<uint16_t>(base + tri[0]);
        triangle.v1 = static_cast<uint16_t>(base + tri[1]);
        triangle.v2 = static_cast<uint16_t>(base + tri[2]);
        triangle.textureIndex = t;
        // Both triangles of a face get the same three corners of the picture.
        const float uv[6] = {0, 0, 1, 0, 1, 1};
        std::copy(uv, uv + 6, triangle.uv);
        pack.triangles.push_back(triangle);
      }
    }
  }
};

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

Ps2Pack Ps2Figure(int frames) {
  Builder b;
  const float bodyLo[3] = {-1, -0.5f, 0}, bodyHi[3] = {1, 0.5f, 7.5f};
  const float headLo[3] = {-0.7f, -0.6f, 7.5f}, headHi[3] = {0.7f, 0.6f, 10};
  b.Box(bodyLo, bodyHi, "body");
  b.Box(headLo, headHi, "head");
  // The first 16 vertices are body and head; whatever is added after this point counts as sign or
  // pole. This is why the build order matters.
  const size_t plain = b.points.size() / 3;
  const float signLo[3] = {1.2f, -0.1f, 8}, signHi[3] = {3.2f, 0.1f, 10};
  const float poleLo[3] = {2.1f, -0.05f, 2}, poleHi[3] = {2.3f, 0.05f, 8};
  b.Box(signLo, signHi, "plackard");
  b.Box(poleLo, poleHi, "broom");
  const size_t all = b.points.size() / 3;
  b.pack.vertexCount = static_cast<uint32_t>(all);
  b.pack.scale = 0.01f;  // stored steps of a hundredth of a unit
  // The rest pose keeps sign and pole at their real height, unlike most clips. A height of 7.5 is
  // stored as 750.
  for (float v : b.points) b.pack.rest.push_back(static_cast<int16_t>(v * 100));
  const std::pair<int, int> kinds[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {4, 0}, {5, 0}, {7, 0}};
  for (const auto& [kind, variant] : kinds) {
    Ps2PackClip clip;
    clip.group = static_cast<uint8_t>(kind);
    clip.clip = static_cast<uint8_t>(variant);
    clip.length = static_cast<uint16_t>(frames * 3);
    clip.frameCount = static_cast<uint16_t>(frames);
    // The offset counts 16-bit values, not bytes or frames, and must be read before this clip's
    // frames are appended. With 4 frames of 32 vertices a clip takes 384 values, so the second
    // starts at 384.
    clip.offset = static_cast<uint32_t>(b.pack.frameData.size());
    b.pack.clips.push_back(clip);
    for (int f = 0; f < frames; ++f)
      for (size_t v = 0; v < all; ++v) {
        // Sign and pole sit at the feet, out of sight, except in the sign's clip.
        const bool hidden = v >= plain && kind != 7;
        const float z = hidden ? 0 : b.points[3 * v + 2];
        // The lean grows with frame and height: at frame 3 the head's top, z = 10, moves 0.6
        // units, or 60 steps. Clip 0/0 stands still.
        const float lean = kind == 0 && variant == 0 ? 0 : 0.02f * f * z;
        b.pack.frameData.push_back(static_cast<int16_t>((b.points[3 * v] + lean) * 100));
        b.pack.frameData.push_back(static_cast<int16_t>(b.points[3 * v + 1] * 100));
        b.pack.frameData.push_back(static_cast<int16_t>(z * 100));
      }
  }
  return b.pack;
}

void WritePs2Characters(const std::filesystem::path& root, const std::string& name, const Ps2Pack& pack,
                        const std::map<std::string, Rgba>& colours) {
  WriteFile(root / (name + ".p2m"), WritePs2Pack(pack));
  for (const std::string& texture : pack.textures) {
    // A pack texture without a colour falls back to grey, as the sign and pole do in the
    // children's packs.
    auto at = colours.find(texture);
    const Rgba colour = at == colours.end() ? Rgba{128, 128, 128, 255} : at->second;
    WriteFile(root / "tex" / (texture + ".tga"), Tga(8, 8, 24, false, std::vector<Rgba>(64, colour)));
  }
}

void AddPs2ChildSprites(GameData& data, const Rgba& sprite) {
  for (const char* set : kPs2ChildSets) AddWalkerSprites(data, std::string("data:esprites:generic:kids:") + set, sprite);
}

void WritePs2ChildPacks(const std::filesystem::path& dataFolder, const Rgba& body, const Rgba& head) {
  const std::filesystem::path root = dataFolder / "assets" / "ps2";
  for (const char* pack : kPs2ChildPacks) WritePs2Characters(root, pack, Ps2Figure(), {{"body", body}, {"head", head}});
  // The stamp the converter writes last, which unlocks the mod.
  std::ofstream(root / "converter.txt") << "1\n";
}

}  // namespace kvl::kit

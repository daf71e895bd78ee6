// The converted ride's pictures and models: TGA textures cut from the video-memory pages (with plain
// ground keyed away), mesh nodes and the V3E2 model and animation files written over a donor's header.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>
#include <stdexcept>
#include <tuple>

#include "assets/formats/tga_head.h"
#include "assets/ps1/ps1_convert.h"

namespace kvl::assets::ps1 {

namespace fs = std::filesystem;
using Pixel = std::array<uint8_t, 4>;

// ---- colour keys

bool Ps1PlainGround(const std::string& world, const Pixel& colour) {
  const int r = colour[0], g = colour[1], b = colour[2];
  if (world == "hallow") {
    // Halloween ground comes in two tints. This one is near grey: green from 70 to 110, red at
    // most 20 above it, blue from 10 below it to 40 above. (90, 80, 75) passes.
    if (g >= 70 && g <= 110 && g <= r && r <= g + 20 && b + 10 >= g) return b - g <= 40;
    // The other tint is a dark yellow-brown with hardly any blue. (100, 70, 5) passes, while (60,
    // 70, 5) fails because green may not exceed red.
    return b <= 8 && g > 56 && g <= std::min(r, 90) && r <= 131;
  }
  // A purple test: green must be under half of blue and under two thirds of red. (60, 30, 80)
  // passes with 60 < 80 and 90 < 120; pure black fails because both comparisons are strict.
  if (world == "space") return 2 * g < b && 3 * g < 2 * r;
  return false;
}

// A set mask bit marks ground to remove. The opaque unmasked pixels spread outward ring by ring,
// in eight directions, through the masked ones, which leaves a soft two-pixel edge around the
// subject before the ground turns see-through. Works in place, and the mask needs one entry per
// pixel.
void KeyPs1Ground(std::vector<Pixel>& pixels, int width, int height, const std::vector<bool>& mask) {
  const size_t count = size_t(width) * size_t(height);
  std::vector<bool> reached(count);
  std::vector<size_t> frontier;
  for (size_t i = 0; i < count; ++i) {
    if (mask[i]) continue;
    // Unmasked pixels count as reached whatever their alpha, so the spread cannot overwrite them.
    // Those that are not fully opaque keep their alpha but start no ring.
    reached[i] = true;
    if (pixels[i][3] == 255) frontier.push_back(i);
  }
  for (int layer = 1; !frontier.empty(); ++layer) {
    std::vector<size_t> next;
    for (const size_t at : frontier) {
      const int x = int(at % size_t(width)), y = int(at / size_t(width));
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const size_t n = size_t(ny) * size_t(width) + size_t(nx);
          if (reached[n]) continue;
          reached[n] = true;
          next.push_back(n);
          if (layer <= 2) {
            // The edge takes the colour of the pixel it was reached from, so no ground colour
            // shines through the half-clear rings. Beside (200, 40, 40, 255) the first ring
            // becomes (200, 40, 40, 170) and the second, copying from the first, (200, 40, 40,
            // 85).
            pixels[n] = {pixels[at][0], pixels[at][1], pixels[at][2], uint8_t(layer == 1 ? 170 : 85)};
          } else {
            pixels[n][3] = 0;
          }
        }
      }
    }
    frontier = std::move(next);
  }
  for (size_t i = 0; i < count; ++i) {
    // Masked pixels the spread could not get to, for instance in a picture that is ground from
    // edge to edge, would otherwise stay opaque.
    if (!reached[i]) pixels[i][3] = 0;
  }
}

// Chooses ground by colour alone, wherever it lies in the picture; unlike KeyPs1Patch it does not
// ask for a connection to the border.
void KeyPs1Grass(std::vector<Pixel>& pixels, int width, int height) {
  std::vector<bool> mask(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int r = pixels[i][0], g = pixels[i][1], b = pixels[i][2];
    // The ratios are scaled by ten to stay in integers: red at most 0.7 and blue at most 0.4 of
    // green. (70, 100, 40) just passes, with 700 <= 700 and 400 <= 400.
    mask[i] = pixels[i][3] == 255 && g >= 96 && g <= 184 && 10 * r <= 7 * g && 10 * b <= 4 * g;
  }
  KeyPs1Ground(pixels, width, height, mask);
}

// Floods inward from the four borders through plain ground, so ground-coloured areas enclosed by
// the ride are kept. The finished mask goes to KeyPs1Ground, which does the actual clearing.
void KeyPs1Patch(std::vector<Pixel>& pixels, int width, int height, const std::string& world) {
  std::vector<bool> mask(pixels.size());
  std::deque<std::pair<int, int>> queue;
  auto tryJoin = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    if (mask[i] || pixels[i][3] != 255 || !Ps1PlainGround(world, pixels[i])) return;
    // Marking before queueing puts a pixel in the queue at most once, which is what ends the
    // flood.
    mask[i] = true;
    queue.emplace_back(x, y);
  };
  for (int x = 0; x < width; ++x) {
    tryJoin(x, 0);
    tryJoin(x, height - 1);
  }
  for (int y = 0; y < height; ++y) {
    tryJoin(0, y);
    tryJoin(width - 1, y);
  }
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    // The flood moves in four directions, so it cannot slip diagonally through a one-pixel outline
    // of the ride.
    tryJoin(x - 1, y);
    tryJoin(x + 1, y);
    tryJoin(x, y - 1);
    tryJoin(x, y + 1);
  }
  // Specks of up to four pixels left inside the ground are keyed away with it.
  std::vector<bool> seen(pixels.size());
  for (size_t start = 0; start < pixels.size(); ++start) {
    if (mask[start] || seen[start]) continue;
    // The vector is both the group and its work list: it grows while k walks it. Groups join
    // diagonally too, the counterpart of the four-way flood, so a thin slanted line counts as one
    // long group and not as many specks.
    std::vector<size_t> group{start};
    seen[start] = true;
    for (size_t k = 0; k < group.size(); ++k) {
      const int x = int(group[k] % size_t(width)), y = int(group[k] / size_t(width));
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const size_t n = size_t(ny) * size_t(width) + size_t(nx);
          if (mask[n] || seen[n]) continue;
          seen[n] = true;
          group.push_back(n);
        }
      }
    }
    if (group.size() > 4) continue;
    for (const size_t i : group) {
      // Specks that are already partly or fully see-through stay unmasked and so keep their alpha.
      if (pixels[i][3] == 255) mask[i] = true;
    }
  }
  KeyPs1Ground(pixels, width, height, mask);
}

// ---- textures

namespace {

// One region's pixels, row by row from the top, width * height of them.
struct Picture {
  std::vector<Pixel> pixels;
  int width = 0, height = 0;
};

// Reads one 4-bit palette index. A page row is 128 bytes with two texels to the byte, the even one
// in the low half: u = 5, v = 2 is the high half of byte 2 * 128 + 2 = 258. A page that is not
// loaded gives index 0 with present false, so callers must look at present before trusting the 0.
int Texel(const Pages& pages, int page, int u, int v, bool& present) {
  const auto found = pages.find(page & 31);
  present = found != pages.end();
  if (!present) return 0;
  const uint8_t b = found->second.at(size_t(v) * 128 + size_t(u) / 2);
  return (u & 1) ? b >> 4 : b & 15;
}

// TGA stores colours as blue, green, red, hence the swapped order. Without alpha the fourth byte
// is dropped and the pixel takes 24 bits.
std::vector<uint8_t> Tga(const std::vector<Pixel>& pixels, int width, int height, bool alpha) {
  std::vector<uint8_t> out = TgaHead(uint32_t(width), uint32_t(height), alpha ? 32 : 24, alpha ? 0x28 : 0x20);
  for (const Pixel& p : pixels) {
    out.push_back(p[2]);
    out.push_back(p[1]);
    out.push_back(p[0]);
    if (alpha) out.push_back(p[3]);
  }
  return out;
}

using Rect = std::array<int, 4>;

// Builds a 256 by 256 picture of a page in one palette, filling just the texels that triangles
// use. Rectangle bounds are inclusive and must lie within 0 to 255, since they index the picture
// directly.
std::vector<uint8_t> PagePicture(const Pages& pages, std::pair<int, int> key, const std::set<Rect>& rects) {
  const auto colours = palette(pages, key.second);
  std::vector<Pixel> pixels(256 * 256, Pixel{0, 0, 0, 0});
  std::vector<bool> set(256 * 256);
  bool transparent = false;
  for (const Rect& r : rects) {
    for (int v = r[1]; v <= r[3]; ++v) {
      for (int u = r[0]; u <= r[2]; ++u) {
        const size_t i = size_t(v) * 256 + size_t(u);
        // Rectangles of neighbouring triangles often overlap; a texel is decoded for the first one
        // that covers it.
        if (set[i]) continue;
        set[i] = true;
        bool present = false;
        const int nibble = Texel(pages, key.first, u % 256, v % 256, present);
        if (present) {
          const auto& c = colours[size_t(nibble)];
          pixels[i] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
        } else {
          pixels[i] = {0, 0, 0, 0};
        }
        // A single see-through texel inside the used rectangles makes the file 32-bit. The unused
        // surroundings do not count, so a fully solid texture stays at 24 bits.
        if (pixels[i][3] == 0) transparent = true;
      }
    }
  }
  // Bleed the neighbours' colours into see-through texels so filtering never pulls in a foreign colour.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<Pixel> before = pixels;
    const std::vector<bool> wasSet = set;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const size_t i = size_t(y) * 256 + size_t(x);
        if (wasSet[i] && before[i][3] != 0) continue;
        const int around[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : around) {
          if (n[0] < 0 || n[1] < 0 || n[0] > 255 || n[1] > 255) continue;
          const size_t j = size_t(n[1]) * 256 + size_t(n[0]);
          if (!wasSet[j] || before[j][3] == 0) continue;
          pixels[i] = {before[j][0], before[j][1], before[j][2], 0};
          set[i] = true;
          break;
        }
      }
    }
  }
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Texels no triangle uses and no colour reached become mid grey. In a 24-bit file their zero
    // alpha is dropped and they are plain grey.
    if (!set[i]) pixels[i] = {128, 128, 128, 0};
  }
  return Tga(pixels, 256, 256, transparent);
}

}  // namespace

// Cuts the region pictures, keys out their ground, writes one TGA per page and palette pair in
// use, and fills textureIndex with that pair's place in the returned list. It must run before
// buildNode, which looks its triangles' pairs up there and throws on a missing one.
std::vector<std::pair<int, std::string>> writeTextures(const MeshEntry& entry, const Pages& pages,
                                                       const fs::path& folder, const std::vector<Tri>& tris,
                                                       const Regions& regions, TextureIndex& textureIndex) {
  // 1. Region pictures.
  std::map<std::pair<int, int>, Picture> pictures;
  // A region holds page, palette, left column, top row, width and height, in that order. If its
  // page is not loaded the picture stays fully see-through.
  for (const auto& [key, r] : regions) {
    Picture pic;
    pic.width = r[4];
    pic.height = r[5];
    pic.pixels.assign(size_t(pic.width) * size_t(pic.height), Pixel{0, 0, 0, 0});
    if (pages.count(r[0] & 31)) {
      const auto colours = palette(pages, r[1]);
      for (int row = r[3]; row < r[3] + r[5]; ++row) {
        for (int column = r[2]; column < r[2] + r[4]; ++column) {
          bool present = false;
          const auto& c = colours[size_t(Texel(pages, r[0], column % 256, row % 256, present))];
          pic.pixels[size_t(row - r[3]) * size_t(pic.width) + size_t(column - r[2])] = {
              uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
        }
      }
    }
    pictures[key] = std::move(pic);
  }

  // 2. Keys: the ground under a Halloween or space ride as one patch, any other picture by its grass.
  const std::string& world = entry.spec.world;
  // The patch route needs one picture per ground tile, all square and of one size, under the keys
  // (-1, 0), (-2, 0) and so on. If any of this fails, the pictures are keyed one by one as grass.
  bool patch = (world == "hallow" || world == "space") && !pictures.empty() &&
               pictures.size() == size_t(entry.width) * size_t(entry.depth);
  const int side = pictures.empty() ? 0 : pictures.begin()->second.width;
  for (const auto& [key, pic] : pictures) patch = patch && pic.width == side && pic.height == side;
  for (int k = 0; patch && k < entry.width * entry.depth; ++k) patch = pictures.count({-1 - k, 0}) != 0;
  if (patch) {
    // The tile table has four bytes per tile; its length is checked here because the loops below
    // read it by computed offset.
    const uint64_t table = uint64_t{u32(entry.record, 20)} + 192;
    need(table + 4 * uint64_t(entry.width) * uint64_t(entry.depth) <= entry.record.size(), "short PS1 record");
    const int w = entry.width * side, h = entry.depth * side, m = side - 1;
    std::vector<Pixel> whole(size_t(w) * size_t(h));
    // Remembers which picture pixel each patch pixel came from, so the keyed result can be copied
    // back. The pointers stay valid because nothing is added to or removed from the map meanwhile.
    struct Source {
      Picture* pic;
      size_t at;
    };
    std::vector<Source> from(whole.size());
    for (int row = 0; row < entry.depth; ++row) {
      for (int column = 0; column < entry.width; ++column) {
        Picture& pic = pictures.at({-1 - (row * entry.width + column), 0});
        // The table runs opposite to the picture keys: picture k belongs to entry width * depth -
        // 1 - k. On a patch 3 wide and 2 deep, row 0, column 0 uses entry 5 and row 1, column 2
        // uses entry 0.
        const uint64_t e = table + 4 * uint64_t((entry.depth - 1 - row) * entry.width + (entry.width - 1 - column));
        const uint32_t flags = u16(entry.record, e + 2);
        for (int i = 0; i < side; ++i) {
          for (int j = 0; j < side; ++j) {
            int tr = 0, tc = 0;
            // The low two bits turn the tile in quarter steps, with 2 meaning as stored. With side
            // 64, the tile's top-left patch pixel comes from texel row and column (63, 63), (0,
            // 63), (0, 0) or (63, 0) for values 0 to 3.
            switch (flags & 3) {
              case 0: tr = m - i, tc = m - j; break;
              case 1: tr = j, tc = m - i; break;
              case 2: tr = i, tc = j; break;
              default: tr = m - j, tc = i; break;
            }
            // The mirror applies to the texel column after the turn, so swapping the two steps
            // would give a different picture for the quarter turns.
            if (flags & 8) tc = m - tc;
            const size_t out = size_t(row * side + i) * size_t(w) + size_t(column * side + j);
            from[out] = {&pic, size_t(tr) * size_t(side) + size_t(tc)};
            whole[out] = pic.pixels[from[out].at];
          }
        }
      }
    }
    // Keying the joined patch lets the flood start from the outer border alone and the soft edges
    // run across tile seams. Tile by tile, each seam would count as a border.
    KeyPs1Patch(whole, w, h, world);
    // Turns and mirrors map a tile's pixels one to one, so each picture pixel gets exactly one
    // result back.
    for (size_t i = 0; i < whole.size(); ++i) from[i].pic->pixels[from[i].at] = whole[i];
  } else {
    for (auto& [key, pic] : pictures) KeyPs1Grass(pic.pixels, pic.width, pic.height);
  }

  // 3. The texel rectangles each texture key is used with.
  std::map<std::pair<int, int>, std::set<Rect>> used;
  for (const Tri& t : tris) {
    Rect r = {std::min({t.uv[0][0], t.uv[1][0], t.uv[2][0]}), std::min({t.uv[0][1], t.uv[1][1], t.uv[2][1]}),
         std::max({t.uv[0][0], t.uv[1][0], t.uv[2][0]}), std::max({t.uv[0][1], t.uv[1][1], t.uv[2][1]})};
    // Identical rectangles collapse in the set, and the ordered map fixes the numbering of the
    // files below.
    used[{t.page, t.palette}].insert(r);
  }

  // 4. One file per key, named after the ride.
  std::vector<std::pair<int, std::string>> textures;
  const std::string stem = entry.spec.name.substr(0, 4);
  for (const auto& [key, rects] : used) {
    const int n = static_cast<int>(textures.size());
    std::string number = std::to_string(n);
    // Numbers have at least two digits: a ride named "abcdef" gets abcd00.tga, abcd01.tga and
    // later abcd10.tga.
    if (number.size() < 2) number = "0" + number;
    const std::string file = stem + number + ".tga";
    std::vector<uint8_t> bytes;
    const auto region = pictures.find(key);
    if (region != pictures.end()) {
      const Picture& pic = region->second;
      std::vector<Pixel> scaled(64 * 64);
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
          // Nearest-texel scaling to 64 by 64. For a picture 32 wide, x = 63 reads column 63 * 32
          // / 64 = 31, so the index stays inside.
          scaled[size_t(y) * 64 + size_t(x)] = pic.pixels[size_t(y * pic.height / 64) * size_t(pic.width) + size_t(x * pic.width / 64)];
        }
      }
      bytes = Tga(scaled, 64, 64, true);
    } else {
      bytes = PagePicture(pages, key, rects);
    }
    for (const char* sub : {"textures", "stexture"}) writeFile(folder / sub / file, bytes);
    textures.emplace_back(1, file);
    // n equals the position just added to textures; mesh() relies on that when it turns the index
    // into an offset.
    textureIndex[key] = n;
  }
  return textures;
}

// ---- mesh nodes

namespace {

double Dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 CrossOf(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Coordinates become whole thousandths so that they can serve as exact map keys: 0.64279 gives
// 643, and tiny rounding differences mostly vanish.
int64_t Thousandths(double c) { return static_cast<int64_t>(std::nearbyint(1000 * c)); }
using Rounded = std::array<int64_t, 3>;
Rounded Round3(const Vec3& v) { return {Thousandths(v[0]), Thousandths(v[1]), Thousandths(v[2])}; }

void Float(std::vector<uint8_t>& out, double value) {
  const float f = static_cast<float>(value);
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  word(out, bits);
}

void Half(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void PadTo4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

// Overwrites four bytes already in the buffer, where Float appends new ones.
void PutFloat(std::vector<uint8_t>& out, uint64_t offset, double value) {
  const float f = static_cast<float>(value);
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  put(out, offset, bits, 32);
}

uint32_t U(uint64_t value) { return static_cast<uint32_t>(value); }

}  // namespace

// The matrix fills bytes 16 to 79, a place the node and mini records of mesh() share.
void putfloats(std::vector<uint8_t>& record, const Matrix& values) {
  for (size_t i = 0; i < 16; ++i) PutFloat(record, 16 + 4 * i, values[i]);
}

// Turns triangles into the byte blocks mesh() later joins. The first pass numbers positions and
// computes flat normals, the second builds smoothed vertices per texture, and the rest packs them.
// The triangles are taken by value because normals and indexes are written into them.
Node buildNode(std::vector<Tri> tris, const TextureIndex& textureIndex, const std::string& name) {
  Node node;
  node.name = name;
  std::map<Rounded, std::vector<int>> atCorner;
  std::map<std::pair<int, int>, std::vector<int>> groups;
  for (size_t t = 0; t < tris.size(); ++t) {
    Tri& tri = tris[t];
    tri.normal = norm(CrossOf(Minus(tri.p[1], tri.p[0]), Minus(tri.p[2], tri.p[0])));
    for (int k = 0; k < 3; ++k) {
      // Positions are numbered in order of first use, and positionOf keeps the way back from the
      // source vertex number.
      const auto [it, fresh] = node.positionOf.emplace(tri.v[k], static_cast<int>(node.positions.size()));
      if (fresh) node.positions.push_back(tri.p[k]);
      tri.index[k] = it->second;
      // Corners are gathered by place and not by vertex number, so shading also runs smoothly
      // across source vertices that merely coincide.
      atCorner[Round3(tri.p[k])].push_back(static_cast<int>(t));
    }
    groups[{tri.page, tri.palette}].push_back(static_cast<int>(t));
  }

  struct Vertex {
    Vec3 normal;
    double u, v;
    int position;
  };
  std::vector<Vertex> vertices;
  std::vector<std::array<int, 3>> faces;
  std::vector<Vec3> faceNormals;
  // The cosine of 50 degrees: faces bent further apart than that keep a hard edge between them.
  constexpr double kSmooth = 0.6427876096865394;
  for (const auto& [key, members] : groups) {
    const int firstFace = static_cast<int>(faces.size());
    const int firstVertex = static_cast<int>(vertices.size());
    // Starting afresh for each texture keeps a group's vertices in one unbroken run, which the
    // first and last vertex in its face set depend on.
    std::map<std::tuple<int, int, int, Rounded>, int> seen;
    for (const int t : members) {
      const Tri& tri = tris[size_t(t)];
      std::array<int, 3> face{};
      for (int k = 0; k < 3; ++k) {
        Vec3 sum{0, 0, 0};
        // All triangles at the corner take part, those of other textures included, so no shading
        // seam appears where the texture changes.
        for (const int other : atCorner[Round3(tri.p[k])]) {
          const Vec3& n = tris[size_t(other)].normal;
          if (Dot3(n, tri.normal) >= kSmooth) sum = {sum[0] + n[0], sum[1] + n[1], sum[2] + n[2]};
        }
        const Vec3 smooth = norm(sum);
        // A vertex is shared only if position, texture coordinates and rounded normal all agree; a
        // corner on a hard edge therefore yields several vertices with one position.
        const auto vkey = std::make_tuple(tri.index[k], tri.uv[k][0], tri.uv[k][1], Round3(smooth));
        const auto [it, fresh] = seen.emplace(vkey, static_cast<int>(vertices.size()));
        if (fresh) vertices.push_back({smooth, tri.uv[k][0] / 256.0, tri.uv[k][1] / 256.0, tri.index[k]});
        face[size_t(k)] = it->second;
      }
      faces.push_back(face);
      faceNormals.push_back(tri.normal);
    }
    // A face set is texture index, first face, face count, first vertex and last vertex, the last
    // being inclusive.
    node.faceSets.push_back({textureIndex.at(key), firstFace, static_cast<int>(faces.size()) - firstFace, firstVertex,
                             static_cast<int>(vertices.size()) - 1});
  }
  need(!node.positions.empty() && !vertices.empty(), "empty converted node");

  node.positionCount = static_cast<int32_t>(node.positions.size());
  node.vertexCount = static_cast<int32_t>(vertices.size());
  node.faceCount = static_cast<int32_t>(faces.size());
  node.faceSetCount = static_cast<int32_t>(node.faceSets.size());
  // Positions are stored in blocks of four: four x, four y, four z. The last one is repeated to
  // fill the final block, so 5 positions make 2 blocks, the second holding position 4 four times.
  for (size_t block = 0; block < node.positions.size(); block += 4) {
    for (int axis = 0; axis < 3; ++axis) {
      for (size_t i = 0; i < 4; ++i) Float(node.positionBytes, node.positions[std::min(block + i, node.positions.size() - 1)][size_t(axis)]);
    }
  }
  for (const Vertex& v : vertices) {
    for (const double c : v.normal) Float(node.normalBytes, c);
  }
  for (const Vec3& n : faceNormals) {
    for (const double c : n) Float(node.normalBytes, c);
  }
  for (size_t block = 0; block < vertices.size(); block += 4) {
    for (size_t i = 0; i < 4; ++i) Float(node.uvBytes, vertices[std::min(block + i, vertices.size() - 1)].u);
    for (size_t i = 0; i < 4; ++i) Float(node.uvBytes, vertices[std::min(block + i, vertices.size() - 1)].v);
  }
  for (size_t f = 0; f < faces.size(); ++f) {
    // A face starts with the index of its own normal. Face normals follow the vertex normals in
    // normalBytes, so with 30 vertices face 2 refers to normal 32.
    Half(node.faceBytes, U(vertices.size() + f));
    for (const int v : faces[f]) Half(node.faceBytes, U(uint64_t(v)));
  }
  for (const Vertex& v : vertices) Half(node.positionIndexBytes, U(uint64_t(v.position)));
  for (const double c : bounds(node.positions)) Float(node.boundsBytes, c);
  return node;
}

// Lays out the whole model file behind the donor's first 184 bytes. Data blocks go first and leave
// their offsets in the nodes, which is why nodes is not const; the records that point to them
// follow, and the header's counts and offsets are filled in last.
std::vector<uint8_t> mesh(const std::string& name, const std::vector<uint8_t>& donor, std::vector<Node>& nodes,
                          const std::vector<Mini>& minis, const std::vector<std::pair<int, std::string>>& textures,
                          const std::array<double, 6>& box) {
  need(donor.size() > 184, "short donor mesh");
  std::vector<uint8_t> out(donor.begin(), donor.begin() + 184);
  std::fill(out.begin() + 24, out.begin() + 44, 0);
  // At most 19 characters are copied into the cleared 20-byte field, so a closing zero remains.
  std::memcpy(out.data() + 24, name.data(), std::min<size_t>(name.size(), 19));
  put(out, 48, u32(out, 48) | (1u << 30), 32);

  for (const auto& texture : textures) {
    Half(out, U(uint64_t(texture.first)));
    zeros(out, 6);
  }
  const uint64_t infoAt = out.size();
  zeros(out, 16 * textures.size());
  for (size_t t = 0; t < textures.size(); ++t) {
    put(out, infoAt + 16 * t + 10, 1, 16);
    // The size at this moment is where the name field appended just below will start.
    put(out, infoAt + 16 * t + 12, U(out.size()), 32);
    std::string field = textures[t].second.substr(0, 19);
    field.resize(20, '\0');
    out.insert(out.end(), field.begin(), field.end());
  }

  const uint64_t positionsAt = out.size();
  for (Node& n : nodes) {
    n.positionsAt = out.size();
    append(out, n.positionBytes);
  }
  const uint64_t normalsAt = out.size();
  for (Node& n : nodes) {
    n.normalsAt = out.size();
    append(out, n.normalBytes);
  }
  const uint64_t faceSetsAt = out.size();
  for (Node& n : nodes) {
    n.faceSetsAt = out.size();
    for (const auto& set : n.faceSets) {
      // Points at the texture's entry in the list that starts at byte 184 with 8 bytes each; index
      // 3 gives 184 + 24 = 208.
      word(out, U(184 + 8 * uint64_t(set[0])));
      for (int i = 1; i < 5; ++i) Half(out, U(uint64_t(set[size_t(i)])));
      zeros(out, 4);
    }
  }
  const uint64_t facesAt = out.size();
  for (Node& n : nodes) {
    n.facesAt = out.size();
    append(out, n.faceBytes);
  }
  for (Node& n : nodes) {
    n.positionIndexesAt = out.size();
    append(out, n.positionIndexBytes);
    // An odd number of 16-bit indexes would leave the next node's block, or the floats after it,
    // off a 4-byte boundary.
    PadTo4(out);
  }
  const uint64_t uvsAt = out.size();
  for (Node& n : nodes) {
    n.uvsAt = out.size();
    append(out, n.uvBytes);
  }

  // The tree: node 0 holds the other nodes, then its own minis; every other node holds its minis.
  const size_t nodeCount = nodes.size();
  std::vector<std::vector<size_t>> children(nodeCount);  // indexes: nodes 0.., minis nodeCount + m
  for (size_t i = 1; i < nodeCount; ++i) children[0].push_back(i);
  for (size_t m = 0; m < minis.size(); ++m) {
    need(minis[m].node >= 0 && size_t(minis[m].node) < nodeCount, "mini node outside the node list");
    children.at(size_t(minis[m].node)).push_back(nodeCount + m);
  }
  const uint64_t nodesAt = out.size();
  const uint64_t minisAt = nodesAt + 160 * nodeCount;
  // Gives a record's offset before it is written, so links can point forward. This holds while
  // node records are exactly 160 bytes and mini records 88: with two nodes, mini 0 sits at nodesAt
  // + 320.
  auto recordAt = [&](size_t i) { return i < nodeCount ? nodesAt + 160 * i : minisAt + 88 * (i - nodeCount); };
  std::vector<uint64_t> nextSibling(nodeCount + minis.size(), 0);
  for (const auto& list : children) {
    // The last child in a list keeps 0, meaning no further sibling.
    for (size_t k = 0; k + 1 < list.size(); ++k) nextSibling[list[k]] = recordAt(list[k + 1]);
  }
  const uint64_t namesAt = minisAt + 88 * minis.size();
  std::vector<uint8_t> pool;
  // Filled with nodes first and then minis, so the tree's indexes work here as well.
  std::vector<uint64_t> nameAt;
  for (const Node& n : nodes) {
    nameAt.push_back(namesAt + pool.size());
    pool.insert(pool.end(), n.name.begin(), n.name.end());
    pool.push_back(0);
  }
  for (const Mini& m : minis) {
    nameAt.push_back(namesAt + pool.size());
    pool.insert(pool.end(), m.name.begin(), m.name.end());
    pool.push_back(0);
  }
  while ((namesAt + pool.size()) % 4) pool.push_back(0);

  for (size_t i = 0; i < nodeCount; ++i) {
    const Node& n = nodes[i];
    std::vector<uint8_t> r(160, 0);
    put(r, 0, 1, 32);
    // All nodes but the first name node 0 as their parent; node 0 has none.
    put(r, 4, i == 0 ? 0 : U(nodesAt), 32);
    put(r, 8, U(nextSibling[i]), 32);
    put(r, 12, children[i].empty() ? 0 : U(recordAt(children[i].front())), 32);
    putfloats(r, n.matrix);
    put(r, 80, U(i), 16);
    put(r, 84, U(nameAt[i]), 32);
    put(r, 88, U(uint64_t(n.positionCount)), 16);
    put(r, 90, U(uint64_t(n.faceSetCount)), 16);
    put(r, 92, U(uint64_t(n.faceCount)), 16);
    put(r, 94, U(uint64_t(n.vertexCount)), 16);
    put(r, 96, U(n.positionsAt), 32);
    put(r, 100, U(n.normalsAt), 32);
    put(r, 104, U(n.uvsAt), 32);
    put(r, 108, U(n.faceSetsAt), 32);
    put(r, 112, U(n.facesAt), 32);
    std::copy(n.boundsBytes.begin(), n.boundsBytes.end(), r.begin() + 120);
    put(r, 148, U(n.positionIndexesAt), 32);
    append(out, r);
  }
  for (size_t m = 0; m < minis.size(); ++m) {
    std::vector<uint8_t> r(88, 0);
    put(r, 0, 0x200, 32);
    put(r, 4, U(recordAt(size_t(minis[m].node))), 32);
    put(r, 8, U(nextSibling[nodeCount + m]), 32);
    putfloats(r, minis[m].matrix);
    put(r, 80, U(nodeCount + m), 16);
    put(r, 84, U(nameAt[nodeCount + m]), 32);
    append(out, r);
  }
  append(out, pool);
  const uint64_t embeddedAt = out.size();
  for (const Mini& m : minis) {
    word(out, U(uint64_t(m.kind)));
    word(out, U(uint64_t(m.number)));
    zeros(out, 12);
  }

  uint64_t positionBlocks = 0, uvBlocks = 0, faceSets = 0, faces = 0, normals = 0;
  for (const Node& n : nodes) {
    // Blocks are rounded up per node because each node was padded on its own: nodes of 5 and 6
    // positions take 2 + 2 = 4 blocks, not 3.
    positionBlocks += (uint64_t(n.positionCount) + 3) / 4;
    uvBlocks += (uint64_t(n.vertexCount) + 3) / 4;
    faceSets += uint64_t(n.faceSetCount);
    faces += uint64_t(n.faceCount);
    normals += uint64_t(n.vertexCount) + uint64_t(n.faceCount);
  }
  // animation() copies bytes 54 to 75 and the box at 128 to 151 from the finished model, so a
  // moved field here must move there too.
  put(out, 54, U(textures.size()), 16);
  put(out, 56, U(positionBlocks), 16);
  put(out, 58, U(uvBlocks), 16);
  put(out, 60, U(faceSets), 16);
  put(out, 62, U(faces), 16);
  put(out, 64, 0, 16);
  put(out, 66, U(nodeCount + minis.size()), 16);
  put(out, 68, U(nodeCount), 16);
  put(out, 70, U(nodeCount), 16);
  put(out, 72, U(minis.size()), 16);
  put(out, 74, U(normals), 16);
  put(out, 76, 0, 32);
  put(out, 80, 184, 32);
  put(out, 84, U(infoAt), 32);
  put(out, 88, U(positionsAt), 32);
  put(out, 92, U(normalsAt), 32);
  put(out, 96, U(uvsAt), 32);
  put(out, 100, U(faceSetsAt), 32);
  put(out, 104, U(facesAt), 32);
  put(out, 108, 0, 32);
  put(out, 112, U(nodesAt), 32);
  put(out, 116, U(minisAt), 32);
  put(out, 120, U(nodesAt), 32);
  put(out, 124, U(embeddedAt), 32);
  for (size_t i = 0; i < 6; ++i) PutFloat(out, 128 + 4 * i, box[i]);
  // Has to come after the last append, since it depends on the final length.
  put(out, 44, U(out.size() - 4), 32);
  return out;
}

// ---- animations

uint32_t packPosition(const Vec3& value, const Vec3& centre, const Vec3& step) {
  // Packs three signed 10-bit steps from the centre, x in the lowest bits. With centre 5.1 and
  // step 0.01, 10.2 becomes 510 and 0 becomes -510, stored as 514.
  uint32_t packed = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const double q = std::nearbyint((value[size_t(axis)] - centre[size_t(axis)]) / step[size_t(axis)]);
    uint32_t field = 0;
    if (q > 510) {
      field = 511;
    } else if (q < -510) {
      // 513 is -511 in ten bits, the mirror of the 511 above; without the limits a far value would
      // wrap round to the other side.
      field = 513;
    } else {
      field = static_cast<uint32_t>(static_cast<int32_t>(q)) & 0x3FF;
    }
    packed |= field << (10 * axis);
  }
  return packed;
}

// Writes the animation file for a finished model: offset tracks, rotation keys, morph data, then
// 64-byte records per animated node and a closing record that ties them together. The model bytes
// must come from mesh(), because counts and box are taken from them.
std::vector<uint8_t> animation(const std::string& first, const std::string& second, const std::vector<uint8_t>& donor,
                               const std::vector<uint8_t>& meshBytes, int frameCount, const std::vector<Rigid>& rigids,
                               const std::vector<Morph>& morphs) {
  need(donor.size() > 184, "short donor animation");
  need(meshBytes.size() >= 152, "short output record");
  std::vector<uint8_t> out(donor.begin(), donor.begin() + 184);
  const std::string name = (first + second + ".md2").substr(0, 19);
  std::fill(out.begin() + 24, out.begin() + 44, 0);
  std::memcpy(out.data() + 24, name.data(), name.size());
  std::copy(meshBytes.begin() + 54, meshBytes.begin() + 76, out.begin() + 54);
  std::fill(out.begin() + 76, out.begin() + 128, 0);
  std::copy(meshBytes.begin() + 128, meshBytes.begin() + 152, out.begin() + 128);
  std::fill(out.begin() + 152, out.begin() + 184, 0);

  // The 16-byte tracks are reserved first so that they sit at 184 + 16 * i, the address the node
  // records below compute again.
  zeros(out, 16 * rigids.size());
  uint64_t keyTotal = 0;
  for (size_t i = 0; i < rigids.size(); ++i) {
    const std::vector<Pose>& keys = rigids[i].keys;
    need(!keys.empty(), "empty mesh bounds");
    keyTotal += keys.size();
    const uint64_t track = 184 + 16 * i;
    put(out, track, 8, 32);
    // The track holds one more offset than it has frames, so the last offset is written twice: 3
    // keys give 4 offsets and 3 frame entries.
    put(out, track + 4, U(keys.size() + 1), 16);
    put(out, track + 6, U(keys.size()), 16);
    put(out, track + 8, U(out.size()), 32);
    for (const Pose& k : keys) {
      for (const double c : k.offset) Float(out, c);
    }
    for (const double c : keys.back().offset) Float(out, c);
    put(out, track + 12, U(out.size()), 32);
    for (const Pose& k : keys) {
      Half(out, static_cast<uint32_t>(k.frame) & 0xFFFF);
      zeros(out, 2);
    }
  }
  PadTo4(out);
  const uint64_t rotationsAt = out.size();
  std::vector<uint64_t> rotationAt;
  for (const Rigid& rigid : rigids) {
    rotationAt.push_back(out.size());
    for (const Pose& k : rigid.keys) {
      Half(out, static_cast<uint32_t>(k.frame) & 0xFFFF);
      Half(out, 0xFFFF);
      for (const double c : k.rotation) Float(out, c);
    }
  }
  PadTo4(out);

  std::vector<uint64_t> morphAt;
  for (const Morph& morph : morphs) {
    std::vector<Vec3> all;
    for (const auto& frame : morph.frames) all.insert(all.end(), frame.begin(), frame.end());
    // One box over all frames gives the morph a single centre and step, so positions of different
    // frames share the same scale.
    const auto b = bounds(all);
    const Vec3 centre{(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
    // Dividing the extent by 1020 places its ends at -510 and 510, inside packPosition's limits.
    // The small minimum avoids a division by zero on a flat axis.
    const Vec3 step{std::max((b[3] - b[0]) / 1020, 0.00001), std::max((b[4] - b[1]) / 1020, 0.00001),
                    std::max((b[5] - b[2]) / 1020, 0.00001)};
    PadTo4(out);
    const uint64_t s = out.size();
    for (const int f : morph.frameNumbers) Half(out, static_cast<uint32_t>(f) & 0xFFFF);
    PadTo4(out);
    const uint64_t a = out.size();
    zeros(out, 4);
    const uint64_t bAt = out.size();
    for (const int v : morph.vertices) Half(out, static_cast<uint32_t>(v) & 0xFFFF);
    PadTo4(out);
    const uint64_t c = out.size();
    for (const auto& frame : morph.frames) {
      const auto box = bounds(frame);
      // Two corners per frame, smallest then largest, matching the point count of 2 in the first
      // table entry below.
      word(out, packPosition({box[0], box[1], box[2]}, centre, step));
      word(out, packPosition({box[3], box[4], box[5]}, centre, step));
    }
    const uint64_t d = out.size();
    for (const auto& frame : morph.frames) {
      // The points must be in the order of morph.vertices, and there must be as many frames as
      // frameNumbers, since the table stores just those two counts.
      for (const Vec3& p : frame) word(out, packPosition(p, centre, step));
    }
    const uint64_t e = out.size();
    // Two 20-byte entries of the same shape, first for the box corners and then for the moving
    // vertices. Both use the frame list at s, but have their own index list and packed points.
    Half(out, U(morph.frameNumbers.size()));
    Half(out, 2);
    word(out, U(a));
    word(out, U(s));
    word(out, U(c));
    word(out, 0);
    Half(out, U(morph.frameNumbers.size()));
    Half(out, U(morph.vertices.size()));
    word(out, U(bAt));
    word(out, U(s));
    word(out, U(d));
    word(out, 0);
    morphAt.push_back(out.size());
    for (const uint32_t h : {1u, 2u, 0u, 0u, 0u, 0u}) Half(out, h);
    word(out, U(e));
    word(out, 0);
    // Centre and step are stored beside the data because a packed field only turns back into a
    // coordinate as centre + field * step.
    for (const double x : centre) Float(out, x);
    for (const double x : step) Float(out, x);
  }

  const uint64_t nodeAnimsAt = out.size();
  for (size_t i = 0; i < rigids.size(); ++i) {
    std::vector<uint8_t> r(64, 0);
    put(r, 0, U(i), 32);
    put(r, 4, 9, 32);
    put(r, 16, U(rigids[i].keys.size()), 16);
    put(r, 20, U(uint64_t(rigids[i].node)), 16);
    put(r, 24, U(184 + 16 * i), 32);
    put(r, 28, U(rotationAt[i]), 32);
    append(out, r);
  }
  for (size_t j = 0; j < morphs.size(); ++j) {
    std::vector<uint8_t> r(64, 0);
    // Morph records continue the numbering after the rigid ones.
    put(r, 0, U(rigids.size() + j), 32);
    put(r, 4, 4096, 32);
    put(r, 20, U(uint64_t(morphs[j].node)), 16);
    put(r, 40, U(morphAt[j]), 32);
    append(out, r);
  }
  const uint64_t animAt = out.size();
  std::vector<uint8_t> r(72, 0);
  put(r, 0, 5, 32);
  put(r, 8, static_cast<uint32_t>(frameCount), 32);
  put(r, 12, U(rigids.size()), 16);
  put(r, 16, U(keyTotal), 16);
  put(r, 18, U(rigids.size() + morphs.size()), 16);
  // Without rigid parts, byte 184 begins other data, so the offset is 0 instead.
  put(r, 32, rigids.empty() ? 0 : 184, 32);
  put(r, 40, rigids.empty() ? 0 : U(rotationsAt), 32);
  put(r, 44, rigids.empty() && morphs.empty() ? 0 : U(nodeAnimsAt), 32);
  append(out, r);
  // This record is reached through the header at byte 152, which was cleared at the start.
  put(out, 152, U(animAt), 32);
  put(out, 44, U(out.size() - 4), 32);
  return out;
}

}  // namespace kvl::assets::ps1

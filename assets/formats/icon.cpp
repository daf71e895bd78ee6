// Which files can hold the game's icon, the choice between pictures, and the Mac resource forks that
// keep the icons of the game's Mac programs (classic icon families, 32-bit elements and 'icns').
#include "assets/formats/icon.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "assets/formats/icon_budget.h"
#include "assets/formats/icon_windows.h"

namespace kvl::assets {

namespace {

bool Usable(const IconImage& image) { return image.width > 0 && image.height > 0 && !image.pixels.empty(); }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// ---- resource forks (all numbers big-endian) ----

constexpr uint32_t Code(const char (&s)[5]) {
  // Packs the characters in the order Be32 reads them, so a code compares directly with a type
  // from the file: "icns" is 0x69636E73.
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// One icon resource of a fork; data points into the caller's bytes, past the length word in front
// of the contents.
struct Found {
  int32_t id;
  uint32_t type;
  const uint8_t* data;
  size_t length;
};

struct IconElement {
  uint32_t type;
  const uint8_t* data;
  size_t length;
};

// mask names the element that carries the 1-bit mask. The '#' types name themselves, as they hold
// a picture plane followed by a mask plane.
struct ClassicKind {
  uint32_t type;
  uint32_t mask;
  int edge;
  int depth;
};

constexpr ClassicKind kClassic[] = {
    {Code("ich8"), Code("ich#"), 48, 8}, {Code("ich4"), Code("ich#"), 48, 4}, {Code("ich#"), Code("ich#"), 48, 1},
    {Code("icl8"), Code("ICN#"), 32, 8}, {Code("icl4"), Code("ICN#"), 32, 4}, {Code("ICN#"), Code("ICN#"), 32, 1},
    {Code("ics8"), Code("ics#"), 16, 8}, {Code("ics4"), Code("ics#"), 16, 4}, {Code("ics#"), Code("ics#"), 16, 1},
};

// mask8 has a byte per pixel; mask1 is the classic element whose second plane serves when mask8 is
// absent.
struct DeepKind {
  uint32_t type;
  uint32_t mask8;
  uint32_t mask1;  // 0: none
  int edge;
};

constexpr DeepKind kDeep[] = {
    {Code("it32"), Code("t8mk"), 0, 128},
    {Code("ih32"), Code("h8mk"), Code("ich#"), 48},
    {Code("il32"), Code("l8mk"), Code("ICN#"), 32},
    {Code("is32"), Code("s8mk"), Code("ics#"), 16},
};

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kClut4[16] = {
    {255, 255, 255}, {252, 243, 5}, {255, 100, 2}, {221, 8, 6},      {242, 8, 132},   {70, 0, 165},
    {0, 0, 212},     {2, 171, 234}, {31, 183, 20}, {0, 100, 17},     {86, 44, 5},     {144, 113, 58},
    {192, 192, 192}, {128, 128, 128}, {64, 64, 64}, {0, 0, 0},
};

// The Mac system palette: a 6 x 6 x 6 cube without black, four ramps of ten, then black.
const std::array<Rgb, 256>& Clut8() {
  static const std::array<Rgb, 256> table = [] {
    std::array<Rgb, 256> t{};
    constexpr uint8_t kLevels[6] = {255, 204, 153, 102, 51, 0};
    constexpr uint8_t kRamp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
    int i = 0;
    // Blue changes fastest, so entry 1 is (255, 255, 204). The test drops the last combination,
    // black: 215 cube colours and 4 x 10 ramp colours fill entries 0 to 254 and leave 255 for
    // black.
    for (uint8_t r : kLevels)
      for (uint8_t g : kLevels)
        for (uint8_t b : kLevels)
          if (i < 215) t[i++] = {r, g, b};
    for (int ramp = 0; ramp < 4; ++ramp)
      for (uint8_t v : kRamp) {
        Rgb c{0, 0, 0};
        if (ramp == 0 || ramp == 3) c.r = v;
        if (ramp == 1 || ramp == 3) c.g = v;
        if (ramp == 2 || ramp == 3) c.b = v;
        t[i++] = c;
      }
    t[255] = {0, 0, 0};
    return t;
  }();
  return table;
}

// An element that is too short counts as absent, and a later one of the same type can still match.
// The pointer goes into family, which must not grow while it is used.
const IconElement* FirstOf(const std::vector<IconElement>& family, uint32_t type, size_t atLeast) {
  for (const IconElement& e : family)
    if (e.type == type && e.length >= atLeast) return &e;
  return nullptr;
}

// The top bit comes first: pixel 10 is bit 5 of byte 1.
bool Bit(const uint8_t* bits, size_t i) { return (bits[i / 8] >> (7 - i % 8)) & 1; }

// Reads edge x edge x depth / 8 bytes of data and, when given, edge x edge / 8 of mask without
// checking; BestOfFamily picks only elements long enough. Without a mask every pixel is opaque.
IconImage Classic(const ClassicKind& kind, const uint8_t* data, const uint8_t* maskBits) {
  const int e = kind.edge;
  const size_t count = static_cast<size_t>(e) * e;
  IconImage image;
  image.width = image.height = e;
  image.depth = kind.depth;
  image.pixels.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    Rgb c{};
    if (kind.depth == 8) {
      c = Clut8()[data[i]];
    } else if (kind.depth == 4) {
      const uint8_t byte = data[i / 2];
      c = kClut4[i % 2 == 0 ? byte >> 4 : byte & 15];
    } else {
      c = Bit(data, i) ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    }
    uint8_t* p = &image.pixels[i * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = maskBits == nullptr || Bit(maskBits, i) ? 255 : 0;
  }
  return image;
}

// The length picks the layout: at edge 32, 4096 bytes are pixels of four bytes whose first is
// skipped, 3072 are red, green, blue triples, and any other length is packed and unpacks to a
// whole red plane, then green, then blue. Returns the empty picture when the packed data ends
// early.
IconImage Deep(int edge, const uint8_t* data, size_t n, const uint8_t* mask8, const uint8_t* mask1) {
  const size_t count = static_cast<size_t>(edge) * edge;
  // The four zeros have to go before the length is compared. Taken as packed data they would also
  // unpack to two stray bytes and shift the planes.
  if (edge == 128 && n > 3 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0) {
    data += 4;
    n -= 4;
  }
  IconImage image;
  std::vector<uint8_t> planes;
  auto colour = [&](size_t i, int channel) -> uint8_t {
    if (n == 4 * count) return data[i * 4 + 1 + channel];
    if (n == 3 * count) return data[i * 3 + channel];
    return planes[channel * count + i];
  };
  if (n != 4 * count && n != 3 * count) {
    // Packed: runs of literal bytes (control below 128) and of one repeated byte (128 and above).
    planes.reserve(3 * count);
    size_t at = 0;
    while (planes.size() < 3 * count && at < n) {
      const uint8_t c = data[at++];
      // Control 5 copies the 6 bytes after it, cut at the end of the data; control 130 repeats the
      // next byte 130 - 125 = 5 times.
      if (c < 128) {
        const size_t take = std::min<size_t>(c + 1u, n - at);
        planes.insert(planes.end(), data + at, data + at + take);
        at += take;
      } else {
        if (at >= n) break;
        planes.insert(planes.end(), static_cast<size_t>(c) - 125, data[at++]);
      }
    }
    // Size and pixels are still unset here, so BetterIcon refuses the result. A last run may
    // overshoot the planes, and the resize cuts the surplus.
    if (planes.size() < 3 * count) return image;
    planes.resize(3 * count);
  }
  image.width = image.height = edge;
  image.depth = 32;
  image.pixels.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = &image.pixels[i * 4];
    for (int ch = 0; ch < 3; ++ch) p[ch] = colour(i, ch);
    // An 8-bit mask wins over a 1-bit one; with neither the pixel is opaque.
    p[3] = mask8 != nullptr ? mask8[i] : mask1 != nullptr ? (Bit(mask1, i) ? 255 : 0) : 255;
  }
  return image;
}

// Each element decoded is charged to the source's budget, its bytes read and the picture made.
IconImage BestOfFamily(const std::vector<IconElement>& family, IconSourceBudget& budget) {
  IconImage best;
  auto consider = [&](IconImage&& picture) {
    budget.Made(picture);
    Consider(best, std::move(picture));
  };
  for (const ClassicKind& kind : kClassic) {
    // One bit per pixel: 128 bytes at edge 32, so "icl8" needs 1024 bytes, "icl4" 512 and "ICN#"
    // 128. A mask needs two planes because it is the second one; an "ICN#" of a single plane is
    // drawn opaque.
    const size_t plane = static_cast<size_t>(kind.edge) * kind.edge / 8;
    const IconElement* element = FirstOf(family, kind.type, plane * kind.depth);
    if (element == nullptr) continue;
    // When the budget refuses an element, the best picture so far is still returned.
    if (!budget.AdmitElement(element->length)) return best;
    const IconElement* mask = FirstOf(family, kind.mask, 2 * plane);
    consider(Classic(kind, element->data, mask ? mask->data + plane : nullptr));
  }
  for (const DeepKind& kind : kDeep) {
    // Packed elements have no fixed length, so one byte is enough here and Deep turns down what is
    // too short.
    const IconElement* element = FirstOf(family, kind.type, 1);
    if (element == nullptr) continue;
    if (!budget.AdmitElement(element->length)) return best;
    const size_t count = static_cast<size_t>(kind.edge) * kind.edge;
    const IconElement* mask8 = FirstOf(family, kind.mask8, count);
    const IconElement* mask1 = kind.mask1 != 0 ? FirstOf(family, kind.mask1, 2 * (count / 8)) : nullptr;
    consider(Deep(kind.edge, element->data, element->length, mask8 ? mask8->data : nullptr,
                  mask1 ? mask1->data + count / 8 : nullptr));
  }
  return best;
}

// Each element split off is an entry of the source's budget.
void SplitIcns(const uint8_t* data, size_t length, std::vector<IconElement>& family, IconSourceBudget& budget) {
  if (length < 8 || data[0] != 'i' || data[1] != 'c' || data[2] != 'n' || data[3] != 's') return;
  const size_t total = std::min<size_t>(length, Be32(data + 4));
  if (total < 16) return;
  size_t at = 8;
  while (at + 8 <= total && budget.Visit()) {
    const uint32_t type = Be32(data + at);
    const uint32_t elementLength = Be32(data + at + 4);
    // The length includes the 8-byte element header. Below 8 the walk could stay in place or land
    // inside that header, so it ends; elements already split off are kept.
    if (elementLength < 8 || elementLength > total - at) break;
    family.push_back({type, data + at + 8, elementLength - 8u});
    at += elementLength;
  }
}

// Every icon reference looked at and every element decoded is charged to the budget, however many of
// the fork's type entries name one list of references.
bool DecodeResourceFork(const uint8_t* bytes, size_t size, IconImage& image, IconBudget& importBudget) {
  if (size < 16) return false;
  // Sums of these 32-bit fields are made in 64 bits so that they cannot wrap past the checks. The
  // map must reach past the type-list offset at +24.
  const uint64_t dataAt = Be32(bytes), mapAt = Be32(bytes + 4), dataLength = Be32(bytes + 8),
                 mapLength = Be32(bytes + 12);
  if (dataAt > size || dataAt + dataLength > size || mapAt > size || mapAt + mapLength > size || mapLength < 30)
    return false;
  const uint8_t* data = bytes + dataAt;
  const uint64_t mapEnd = mapAt + mapLength;
  const uint64_t typeList = mapAt + Be16(bytes + mapAt + 24);
  if (typeList + 2 > mapEnd) return false;
  // The file stores the count less one; 0xFFFF wraps to 0, which the next test refuses.
  const uint16_t types = static_cast<uint16_t>(Be16(bytes + typeList) + 1);
  if (types == 0 || typeList + 2 + 8ull * types > mapEnd) return false;

  IconSourceBudget budget(importBudget, size);
  std::vector<Found> found;
  for (uint16_t t = 0; t < types && budget.Visit(); ++t) {
    const uint8_t* entry = bytes + typeList + 2 + 8ull * t;
    const uint32_t type = Be32(entry);
    const uint32_t references = Be16(entry + 4) + 1u;
    const uint64_t list = typeList + Be16(entry + 6);
    // A reference list outside the map fails the whole fork, even for a type that is no icon,
    // while a resource outside the data is only skipped below.
    if (list + 12ull * references > mapEnd) return false;
    // The types in kDeep and their 8-bit masks do not pass this test; they arrive through the
    // elements of an "icns" resource.
    const bool icon = (entry[0] == 'i' && entry[1] == 'c') || (entry[0] == 'I' && entry[1] == 'C' && entry[2] == 'N');
    if (!icon) continue;
    for (uint32_t r = 0; r < references && budget.Visit(); ++r) {
      const uint8_t* ref = bytes + list + 12ull * r;
      const int32_t id = static_cast<int16_t>(Be16(ref));
      const uint64_t at = static_cast<uint64_t>(ref[5]) << 16 | static_cast<uint64_t>(ref[6]) << 8 | ref[7];
      if (at + 4 > dataLength) continue;
      const uint64_t length = Be32(data + at);
      if (at + 4 + length > dataLength) continue;
      found.push_back({id, type, data + at + 4, static_cast<size_t>(length)});
    }
  }
  if (found.empty()) return false;
  // Equal ids form one family below and must be neighbours. A stable sort keeps the fork's order
  // within an id, which decides between duplicates in FirstOf.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.id < b.id; });

  IconImage best;
  for (size_t first = 0; first < found.size() && !budget.Stopped();) {
    size_t end = first;
    std::vector<IconElement> family;
    for (; end < found.size() && found[end].id == found[first].id; ++end) {
      if (found[end].type == Code("icns"))
        SplitIcns(found[end].data, found[end].length, family, budget);
      else
        family.push_back({found[end].type, found[end].data, found[end].length});
    }
    Consider(best, BestOfFamily(family, budget));
    first = end;
  }
  if (!Usable(best)) return false;
  image = std::move(best);
  return true;
}

}  // namespace

IconFile IconFileKind(const std::string& path, bool resourceFork) {
  const size_t slash = path.rfind('/');
  const std::string name = LowerAscii(slash == std::string::npos ? path : path.substr(slash + 1));
  if (name.empty()) return IconFile::None;
  // A title in the name is enough for a resource fork or an .ico file, but a program must match a
  // listed stem: "Korvo Setup.ico" passes and "Korvo Setup.exe" does not.
  const bool titled = name.find("korvo") != std::string::npos || name.find("velloria") != std::string::npos;
  if (resourceFork) return titled ? IconFile::ResourceFork : IconFile::None;
  const IconFile fallback = titled ? IconFile::Ico : IconFile::None;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return IconFile::None;
  const std::string stem = name.substr(0, dot), extension = name.substr(dot + 1);
  if (extension.size() != 3) return IconFile::None;
  if (extension == "ico") return stem == "kv" || stem == "kvl" ? IconFile::Ico : fallback;
  if (extension == "exe") {
    for (const char* program : {"kv", "kvl", "kvworld", "velloria", "korvoland"})
      if (stem == program) return IconFile::Exe;
  }
  return IconFile::None;
}

bool BetterIcon(const IconImage& candidate, const IconImage& best) {
  if (!Usable(candidate)) return false;
  if (!Usable(best)) return true;
  // Widened first, as a product of two 32-bit sides can overflow. 48 x 48 at depth 1 beats 32 x 32
  // at depth 32, since depth only breaks ties.
  const int64_t a = int64_t{candidate.width} * candidate.height;
  const int64_t b = int64_t{best.width} * best.height;
  if (a != b) return a > b;
  return candidate.depth > best.depth;
}

void Consider(IconImage& best, IconImage&& candidate) {
  if (BetterIcon(candidate, best)) best = std::move(candidate);
}

bool DecodeIcon(IconFile kind, const uint8_t* bytes, size_t size, IconImage& image, IconBudget& budget) {
  // A source is decoded within its floor however much the sources before it spent: only a cancel
  // stops it before it starts.
  if (bytes == nullptr || size == 0 || budget.Cancelled()) return false;
  switch (kind) {
    case IconFile::ResourceFork: return DecodeResourceFork(bytes, size, image, budget);
    case IconFile::Ico: return DecodeIcoFile(bytes, size, image, budget);
    case IconFile::Exe: return DecodeProgramIcons(bytes, size, image, budget);
    case IconFile::None: break;
  }
  return false;
}

bool DecodeIcon(IconFile kind, const uint8_t* bytes, size_t size, IconImage& image, const std::atomic<bool>* cancel) {
  // The budget lives for this call only, so nothing spent here counts against another source.
  IconBudget budget(cancel);
  return DecodeIcon(kind, bytes, size, image, budget);
}

}  // namespace kvl::assets

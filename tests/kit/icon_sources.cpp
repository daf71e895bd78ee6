/*
 * Builds icon containers byte by byte, so that tests need no real game files. IconPicture makes a
 * repeatable picture; PackedIcon32, AlphaMask and Icns turn it into big-endian Mac data, while
 * DibOf, Dib::Bytes, IcoFile and WindowsProgram wrap it in little-endian Windows data. The
 * builders return byte vectors, which WriteIconSources combines into a disc folder.
 * ForkOfSharedReferences stands apart and lays out its resource fork by hand, since its type
 * entries share one reference list.
 */
#include "tests/kit/icon_sources.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace kvl::kit {

namespace {

void Le16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(std::vector<uint8_t>& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}
// Overwrites bytes that are already there, unlike Le16, which appends. The buffer must reach at
// least at + 2, so callers resize first and patch afterwards.
void SetLe16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void SetLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  SetLe16(out, at, v & 0xFFFF);
  SetLe16(out, at + 2, v >> 16);
}
void Be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Runs of one byte (three or more) and runs of literal bytes, as the packed 32-bit elements keep them.
void PackPlane(const uint8_t* plane, size_t count, std::vector<uint8_t>& out) {
  // Bytes 5 5 5 7 8 become 128 5 for the run, then 1 7 8 for two literals.
  size_t at = 0;
  while (at < count) {
    size_t same = 1;
    while (at + same < count && same < 130 && plane[at + same] == plane[at]) ++same;
    if (same >= 3) {
      // A run of 3 gives 128 and the longest, 130, gives 255. Run headers thus fill the upper half
      // of the byte and literal headers, 0 to 127, the lower half.
      out.push_back(static_cast<uint8_t>(same + 125));
      out.push_back(plane[at]);
      at += same;
      continue;
    }
    size_t literal = 0;
    while (at + literal < count && literal < 128) {
      // A literal stretch ends where three equal bytes begin, leaving them to the run branch of
      // the next round. This cannot happen at the first byte, because a run there was already
      // taken above; `literal` is therefore at least 1 and literal - 1 does not wrap.
      if (at + literal + 2 < count && plane[at + literal] == plane[at + literal + 1] &&
          plane[at + literal] == plane[at + literal + 2])
        break;
      ++literal;
    }
    out.push_back(static_cast<uint8_t>(literal - 1));
    out.insert(out.end(), plane + at, plane + at + literal);
    at += literal;
  }
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing pushes the buffered bytes out before the check. Otherwise a failed write would only
  // show up in the destructor, where nobody sees it.
  if (!out.flush()) throw std::runtime_error("kit: cannot write " + path.string());
}

}  // namespace

assets::IconImage IconPicture(int width, int height, uint8_t seed, bool (*clear)(int x, int y)) {
  assets::IconImage image;
  image.width = width;
  image.height = height;
  image.depth = 32;
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 4];
      // The max keeps a picture one pixel wide from dividing by zero. The seed shifts each channel
      // by a different amount and the sum wraps: with width 128 and seed 7, x = 127 gives 262,
      // stored as 6.
      p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1) + seed);
      p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1) + 3 * seed);
      p[2] = static_cast<uint8_t>((x + y) * 7 + 5 * seed);
      p[3] = clear != nullptr && clear(x, y) ? 0 : 255;
    }
  return image;
}

std::vector<uint8_t> IconBits(const std::vector<bool>& bits) {
  // Rounds up to whole bytes, so 10 bits take 2. The bits form one unbroken stream without padding
  // between rows, so rows start on a byte only when the width is a multiple of 8.
  std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

std::vector<uint8_t> IconWithMask(const std::vector<bool>& icon, const std::vector<bool>& mask) {
  std::vector<uint8_t> out = IconBits(icon);
  const std::vector<uint8_t> m = IconBits(mask);
  out.insert(out.end(), m.begin(), m.end());
  return out;
}

std::vector<uint8_t> PackedIcon32(const assets::IconImage& picture) {
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  std::vector<uint8_t> out;
  // The planes are packed one at a time, so no run crosses from one channel into the next even
  // where the bytes on both sides are equal.
  for (int channel = 0; channel < 3; ++channel) {
    std::vector<uint8_t> plane(count);
    for (size_t i = 0; i < count; ++i) plane[i] = picture.pixels[i * 4 + channel];
    PackPlane(plane.data(), count, out);
  }
  return out;
}

std::vector<uint8_t> AlphaMask(const assets::IconImage& picture) {
  std::vector<uint8_t> out;
  for (size_t i = 3; i < picture.pixels.size(); i += 4) out.push_back(picture.pixels[i]);
  return out;
}

std::vector<uint8_t> Icns(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& elements) {
  std::vector<uint8_t> out = {'i', 'c', 'n', 's', 0, 0, 0, 0};
  for (const auto& [type, bytes] : elements) {
    Be32(out, type);
    // The stored length counts the 8 bytes of type and length as well as the data.
    Be32(out, static_cast<uint32_t>(bytes.size() + 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  const uint32_t total = static_cast<uint32_t>(out.size());
  // The total includes the 8-byte header and is known only now, so it goes into the four zero
  // bytes reserved at the start, highest byte first.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (24 - 8 * i));
  return out;
}

std::vector<uint8_t> ForkOfSharedReferences(uint32_t types, uint32_t references) {
  constexpr uint32_t kDataAt = 256, kElement = 256;
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
  };
  const uint32_t dataLength = 4 + kElement;
  const uint32_t mapAt = kDataAt + dataLength;
  // listAt is counted from the type list and stored in 16 bits, so `types` can be at most 8191.
  // With 2 types and 3 references it is 18, and the map takes 28 + 18 + 36 = 82 bytes.
  const uint32_t typeList = 28, listAt = 2 + 8 * types;
  const uint32_t mapLength = typeList + listAt + 12 * references;
  std::vector<uint8_t> fork(mapAt + mapLength, 0);
  put(fork, 0, kDataAt, 4);
  put(fork, 4, mapAt, 4);
  put(fork, 8, dataLength, 4);
  put(fork, 12, mapLength, 4);
  put(fork, kDataAt, kElement, 4);
  // The icon's bits, then a mask that shows every pixel.
  for (uint32_t i = 0; i < kElement; ++i) fork[kDataAt + 4 + i] = i < 128 ? static_cast<uint8_t>(0xA5 ^ i) : 0xFF;
  put(fork, mapAt + 24, typeList, 2);
  const size_t list = mapAt + typeList;
  // Type and reference counts are stored as one less than their value, so both arguments must be
  // at least 1; a 0 would be written as 65,535.
  put(fork, list, types - 1, 2);
  for (uint32_t t = 0; t < types; ++t) {
    const size_t entry = list + 2 + 8 * t;
    put(fork, entry, test::FourCC("ICN#"), 4);
    put(fork, entry + 4, references - 1, 2);
    // The same offset in each type entry is what makes the list shared: the fork grows with types
    // plus references, while the entries to follow grow with their product.
    put(fork, entry + 6, listAt, 2);
  }
  for (uint32_t r = 0; r < references; ++r) {
    const size_t reference = list + listAt + 12 * r;
    put(fork, reference, r, 2);  // the id; the data offset (bytes 5 to 7) stays 0
    // The name offset 0xFFFF means that the resource has no name.
    put(fork, reference + 2, 0xFFFF, 2);
  }
  return fork;
}

std::vector<uint8_t> Dib::Bytes() const {
  std::vector<uint8_t> out;
  // Rows are padded to a multiple of 4 bytes: 16 pixels of 4 bits take 8 bytes, and the 16 mask
  // bits of such a row take 4.
  const uint32_t rowBytes = (width * bits + 31) / 32 * 4;
  const uint32_t maskRow = (width + 31) / 32 * 4;
  Le32(out, 40);
  Le32(out, width);
  // The header's height covers the colour rows and the mask rows together, hence the doubling.
  Le32(out, 2 * height);
  Le16(out, 1);
  Le16(out, bits);
  Le32(out, 0);
  Le32(out, height * (rowBytes + maskRow));
  Le32(out, 0);
  Le32(out, 0);
  Le32(out, coloursUsed);
  Le32(out, 0);
  for (const auto& c : palette) out.insert(out.end(), {c[2], c[1], c[0], 0});
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      // `values` must hold width x height entries; there is no check here.
      const uint32_t v = values[static_cast<size_t>(y) * width + x];
      if (bits == 32 || bits == 24) {
        uint8_t* p = &row[static_cast<size_t>(x) * (bits / 8)];
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        if (bits == 32) p[3] = static_cast<uint8_t>(v >> 24);
      } else {
        const int perByte = 8 / bits;
        // The leftmost pixel takes the highest bits: with 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0. Masking the value first keeps too large an index from spilling into its neighbour.
        const int shift = 8 - bits * (x % perByte + 1);
        row[x / perByte] |= static_cast<uint8_t>((v & ((1u << bits) - 1)) << shift);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = height - 1; y >= 0; --y) {
    // Mask rows are written even when `masked` is empty, because the image size in the header
    // already counts them.
    std::vector<uint8_t> row(maskRow, 0);
    for (int x = 0; x < width; ++x)
      if (!masked.empty() && masked[static_cast<size_t>(y) * width + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Dib DibOf(const assets::IconImage& picture) {
  Dib dib;
  dib.width = picture.width;
  dib.height = picture.height;
  dib.bits = 32;
  for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    const uint8_t* p = &picture.pixels[i];
    // Turns the picture's red, green, blue, alpha bytes into 0xAARRGGBB, which Bytes then writes
    // lowest byte first as blue, green, red, alpha.
    dib.values.push_back(static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                         static_cast<uint32_t>(p[1]) << 8 | p[2]);
    dib.masked.push_back(p[3] == 0);
  }
  return dib;
}

std::vector<uint8_t> IcoFile(const std::vector<std::vector<uint8_t>>& images) {
  std::vector<uint8_t> out;
  Le16(out, 0);
  Le16(out, 1);
  Le16(out, static_cast<uint32_t>(images.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per image, so with two images
  // at 38. The offset then advances by each size, which holds only while the last loop appends the
  // images in the same order.
  uint32_t at = static_cast<uint32_t>(6 + 16 * images.size());
  for (const std::vector<uint8_t>& image : images) {
    // The directory's size bytes are not read by the program; a bitmap's own header tells its size.
    const uint8_t edge = image.size() >= 8 && image[0] == 40 ? image[4] : 0;
    out.insert(out.end(), {edge, edge, 0, 0});
    Le16(out, 1);
    Le16(out, 32);
    Le32(out, static_cast<uint32_t>(image.size()));
    Le32(out, at);
    at += static_cast<uint32_t>(image.size());
  }
  for (const std::vector<uint8_t>& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

std::vector<uint8_t> WindowsProgram(const std::vector<std::vector<uint8_t>>& iconImages, ProgramShape shape) {
  constexpr uint32_t kSectionAddress = 0x1000, kSectionAt = 0x200;
  const uint32_t optionalSize = shape.wide ? 240 : 224;
  // The headers fill exactly the bytes before kSectionAt, so appending the table at the end puts
  // it at the section's file position. Even the wide form needs only 88 + 240 + 40 = 368 of the
  // 512.
  std::vector<uint8_t> out(kSectionAt, 0);
  out[0] = 'M';
  out[1] = 'Z';
  // The field at 60 tells where the PE signature is. The file header follows it at 68 and, being
  // 20 bytes long, puts the optional header at 88.
  SetLe32(out, 60, 64);
  out[64] = 'P';
  out[65] = 'E';
  SetLe16(out, 68, shape.wide ? 0x8664 : 0x14c);  // machine
  SetLe16(out, 70, 1);  // one section
  SetLe16(out, 84, optionalSize);
  SetLe16(out, 86, 0x0102);  // an executable image
  const size_t optional = 88;
  SetLe16(out, optional, shape.wide ? 0x20b : 0x10b);
  SetLe32(out, optional + (shape.wide ? 108 : 92), 16);  // number of data directories
  const size_t directories = optional + (shape.wide ? 112 : 96);

  // The resource table: root, then one directory of ids per type, one of languages per id, the data
  // entries and the images. The group type (14) comes first and points at an empty id directory.
  std::vector<uint8_t> table;
  const bool images = shape.iconImages && !iconImages.empty();
  const uint32_t types = images ? 2 : 1;
  // Appends the 16-byte directory header with no named entries. The caller must add its 8-byte
  // entries straight afterwards, before anything else joins the table.
  auto directory = [&table](uint32_t entries) {
    table.resize(table.size() + 12, 0);
    Le16(table, 0);
    Le16(table, entries);
  };
  directory(types);
  const size_t rootEntries = table.size();
  table.resize(table.size() + 8 * types, 0);
  SetLe32(table, rootEntries, 14);
  // The high bit marks an offset to another directory, counted from the table's start. It is taken
  // just before directory() appends there: with two types the root ends at 32, so this is
  // 0x80000020.
  SetLe32(table, rootEntries + 4, 0x80000000u | static_cast<uint32_t>(table.size()));
  directory(0);
  if (images) {
    const uint32_t n = static_cast<uint32_t>(iconImages.size());
    SetLe32(table, rootEntries + 8, 3);
    SetLe32(table, rootEntries + 12, 0x80000000u | static_cast<uint32_t>(table.size()));
    directory(n);
    const size_t idEntries = table.size();
    table.resize(table.size() + 8 * n, 0);
    std::vector<size_t> languageEntries;
    for (uint32_t i = 0; i < n; ++i) {
      SetLe32(table, idEntries + 8 * i, i + 1);
      SetLe32(table, idEntries + 8 * i + 4, 0x80000000u | static_cast<uint32_t>(table.size()));
      directory(1);
      languageEntries.push_back(table.size());
      table.resize(table.size() + 8, 0);
      SetLe32(table, languageEntries.back(), 0x409);
    }
    std::vector<size_t> dataEntries;
    for (uint32_t i = 0; i < n; ++i) {
      // Here the high bit stays clear, which marks a data entry instead of a further directory.
      SetLe32(table, languageEntries[i] + 4, static_cast<uint32_t>(table.size()));
      dataEntries.push_back(table.size());
      table.resize(table.size() + 16, 0);
    }
    for (uint32_t i = 0; i < n; ++i) {
      while (table.size() % 4 != 0) table.push_back(0);
      // Unlike the offsets above, a data entry holds an address in the loaded program, so the
      // section address is added. The padding must come first, or the address would point at the
      // padding.
      SetLe32(table, dataEntries[i], kSectionAddress + static_cast<uint32_t>(table.size()));
      SetLe32(table, dataEntries[i] + 4, static_cast<uint32_t>(iconImages[i].size()));
      table.insert(table.end(), iconImages[i].begin(), iconImages[i].end());
    }
  }
  while (table.size() % 0x200 != 0) table.push_back(0);

  // Without resources the section is still written; only its entry in the data directories, the
  // third one of 8 bytes, stays zero.
  if (shape.resources) {
    SetLe32(out, directories + 16, kSectionAddress);
    SetLe32(out, directories + 20, static_cast<uint32_t>(table.size()));
  }
  const size_t section = optional + optionalSize;
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  std::copy(name, name + 8, out.begin() + section);
  SetLe32(out, section + 8, static_cast<uint32_t>(table.size()));
  SetLe32(out, section + 12, kSectionAddress);
  SetLe32(out, section + 16, static_cast<uint32_t>(table.size()));
  SetLe32(out, section + 20, kSectionAt);
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

// Clears a triangle of 78 pixels in the top left corner.
bool DiscIconClear(int x, int y) { return x + y < 12; }

void WriteIconSources(const std::filesystem::path& disc) {
  const assets::IconImage best = IconPicture(128, 128, kDiscIconSeed, DiscIconClear);
  std::vector<bool> icon(32 * 32), mask(32 * 32, true);
  for (size_t i = 0; i < icon.size(); ++i) icon[i] = (i / 32 + i % 32) % 2 == 0;
  std::vector<uint8_t> icl8(32 * 32);
  for (size_t i = 0; i < icl8.size(); ++i) icl8[i] = static_cast<uint8_t>(i % 215);
  // In an 'it32' element four zero bytes come before the packed planes.
  std::vector<uint8_t> it32 = {0, 0, 0, 0};
  const std::vector<uint8_t> packed = PackedIcon32(best);
  it32.insert(it32.end(), packed.begin(), packed.end());
  const std::vector<uint8_t> fork = test::BuildFork({
      {test::FourCC("ICN#"), 128, "", IconWithMask(icon, mask)},
      {test::FourCC("icl8"), 128, "", icl8},
      {test::FourCC("icns"), 128, "", Icns({{test::FourCC("it32"), it32}, {test::FourCC("t8mk"), AlphaMask(best)}})},
  });
  WriteFile(disc / "Korvoland", std::vector<uint8_t>{'K', 'V', 'L'});
  WriteFile(disc / "Korvoland.rsrc", fork);

  Dib small;
  small.width = small.height = 16;
  small.bits = 4;
  small.palette = {{0, 0, 0}, {255, 0, 0}};
  for (int i = 0; i < 256; ++i) small.values.push_back(i % 2);
  // The seeds 1, 2 and kDiscIconSeed differ, so the pixels show which source a picture was read
  // from.
  WriteFile(disc / "kv.ico", IcoFile({small.Bytes(), DibOf(IconPicture(32, 32, 1)).Bytes()}));
  WriteFile(disc / "KORVOLAND.EXE", WindowsProgram({DibOf(IconPicture(48, 48, 2)).Bytes()}));
}

}  // namespace kvl::kit

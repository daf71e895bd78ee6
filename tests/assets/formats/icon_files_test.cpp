// The icon's PNG and ICO files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/formats/icon.h"
#include "tests/kit/icon_sources.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

// Checks the bytes the icon encoders produce and which files the decoders take or refuse. Helpers
// split a PNG into chunks or build one by hand with zlib, so the decoder is also tried on headers,
// filters and text that the encoder did not write. For those, a picture's rows go through
// FilteredRows, then ForeignPng, then DecodeIconPng. The ICO tests parse the directory first and
// use its offsets and sizes to find the images behind it. Tests share no state, and those that
// touch the disk work in a temporary directory of their own.
uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
// Bytes are widened before the shift: a uint8_t would promote to signed int, where 0x80 << 24 does
// not fit.
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

struct PngChunk {
  std::string type;
  std::vector<uint8_t> data;
  // Kept as a flag rather than stopping the parse, so a test can name the chunk whose checksum is
  // off.
  bool crcGood;
};

std::vector<PngChunk> Chunks(const std::vector<uint8_t>& png) {
  std::vector<PngChunk> out;
  // Starts past the 8-byte signature. Length, type and CRC take 12 bytes even when a chunk has no
  // data, so fewer than 12 left ends the walk.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Be32(&png[at]);
    PngChunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
               {png.begin() + at + 8, png.begin() + at + 8 + length}, false};
    // The CRC covers type and data but not the length field, hence the start at at + 4 and the
    // count 4 + length.
    c.crcGood = crc32(0, &png[at + 4], 4 + length) == Be32(&png[at + 8 + length]);
    out.push_back(std::move(c));
    at += 12 + length;
  }
  return out;
}

// Appends length, type, data and CRC, the numbers big-endian. type must point to at least four
// characters; only four are copied, so its terminator stays out.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(data.size() >> s));
  // An index, not a pointer: the inserts below may reallocate the vector, and the CRC is then
  // taken over the bytes in place.
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = crc32(0, &out[typeAt], static_cast<uInt>(4 + data.size()));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
}

// A foreign PNG: the given header fields, the raw (already filtered) rows, optional extra chunks.
std::vector<uint8_t> ForeignPng(uint32_t w, uint32_t h, const std::vector<uint8_t>& raw, uint8_t depth = 8,
                                uint8_t colour = 6, uint8_t interlace = 0, const std::string& source = "") {
  std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<uint8_t> header;
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<uint8_t>(v >> s));
  // The two zeros between colour and interlace are the compression and filter methods, for which
  // PNG defines only 0. With them the header comes to 13 bytes.
  header.insert(header.end(), {depth, colour, 0, 0, interlace});
  PutChunk(out, "IHDR", header);
  if (!source.empty()) {
    // A tEXt chunk is keyword, zero byte, text. Nothing is added to source here, so a test
    // controls the whole text the decoder sees.
    std::vector<uint8_t> text = {'S', 'o', 'u', 'r', 'c', 'e', 0};
    text.insert(text.end(), source.begin(), source.end());
    PutChunk(out, "tEXt", text);
  }
  // size goes in as the room available, the worst case for this input, and comes back from
  // compress2 as the bytes really used; packed is then trimmed to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  // Two IDAT chunks: the stream may be split anywhere.
  PutChunk(out, "IDAT", {packed.begin(), packed.begin() + size / 2});
  PutChunk(out, "IDAT", {packed.begin() + size / 2, packed.end()});
  PutChunk(out, "IEND", {});
  return out;
}

// The rows of the picture, each filtered by filter (row number % 5), as the PNG standard defines them.
std::vector<uint8_t> FilteredRows(const IconImage& image) {
  const size_t stride = static_cast<size_t>(image.width) * 4;
  std::vector<uint8_t> raw;
  // Cycling the filter by row means six rows use all five filters and come back to the first,
  // while a two-row picture uses only filters 0 and 1.
  for (int y = 0; y < image.height; ++y) {
    const int filter = y % 5;
    raw.push_back(static_cast<uint8_t>(filter));
    for (size_t i = 0; i < stride; ++i) {
      // x is the byte itself, a the same channel one pixel left, b the byte above and c the one
      // above a. All come from the unfiltered pixels, and neighbours outside the picture count as
      // 0.
      const int x = image.pixels[y * stride + i];
      const int a = i >= 4 ? image.pixels[y * stride + i - 4] : 0;
      const int b = y > 0 ? image.pixels[(y - 1) * stride + i] : 0;
      const int c = y > 0 && i >= 4 ? image.pixels[(y - 1) * stride + i - 4] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Takes the neighbour nearest to a + b - c, ties going to a, then b. With a = 10, b = 20, c
      // = 15 the estimate is 15, the distances are 5, 5 and 0, and c is chosen.
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      // The average is worked out in int, so a sum as high as 510 is halved without wrapping.
      const int predicted[5] = {0, a, b, (a + b) / 2, paeth};
      // The difference wraps modulo 256, which the decoder's addition undoes: 3 - 5 is stored as
      // 254, and 254 + 5 gives 3 again.
      raw.push_back(static_cast<uint8_t>(x - predicted[filter]));
    }
  }
  return raw;
}

// Stream buffer iterators take the bytes raw, without skipping whitespace. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IconPng, WrittenLayout) {
  IconImage image;
  image.width = 2;
  image.height = 1;
  image.depth = 32;
  image.pixels = {1, 2, 3, 4, 250, 251, 252, 253};
  const std::vector<uint8_t> png = EncodeIconPng(image, "Mac program");
  const std::vector<PngChunk> chunks = Chunks(png);
  ASSERT_EQ(chunks.size(), 4u);
  const char* types[] = {"IHDR", "tEXt", "IDAT", "IEND"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(chunks[i].type, types[i]);
    EXPECT_TRUE(chunks[i].crcGood) << types[i];
  }
  // Width 2 and height 1 as big-endian words, then 8 bits a channel and colour type 6 (RGBA). The
  // image's depth of 32 is not in the header; it appears in the text chunk.
  EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
  const std::string text(chunks[1].data.begin(), chunks[1].data.end());
  // The length is given because the zero after the keyword would otherwise end the string: 7 bytes
  // of "Source" and its zero, then 24 of text.
  EXPECT_EQ(text, std::string("Source\0Mac program, 2x1, 32-bit", 31));
  std::vector<uint8_t> rows(64);
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, chunks[2].data.data(), chunks[2].data.size()), Z_OK);
  rows.resize(size);
  // The leading 0 is the row's filter byte, so the pixels follow unchanged: 1 + 2 * 4 = 9 bytes.
  EXPECT_EQ(rows, (std::vector<uint8_t>{0, 1, 2, 3, 4, 250, 251, 252, 253}));

  IconImage back;
  std::string source;
  ASSERT_TRUE(DecodeIconPng(png.data(), png.size(), back, &source));
  EXPECT_EQ(back.pixels, image.pixels);
  EXPECT_EQ(source, "Mac program, 2x1, 32-bit");

  struct Case {
    std::string source;
    std::string text;
  } cases[] = {{"", "2x1, 32-bit"}, {"a\tb\x7f" "c\xe9", "a?b?c?, 2x1, 32-bit"}};
  // An empty source drops the leading comma as well. Tab, DEL and a byte above ASCII each become
  // one question mark, so the text keeps its length.
  for (const Case& c : cases) {
    const std::vector<PngChunk> again = Chunks(EncodeIconPng(image, c.source));
    EXPECT_EQ(std::string(again[1].data.begin() + 7, again[1].data.end()), c.text);
  }
  // A 2x1 picture needs 8 bytes of pixels; an empty result is how the encoder reports a refusal.
  EXPECT_TRUE(EncodeIconPng(IconImage{2, 1, 32, {1, 2, 3}}, "").empty()) << "too few pixel bytes";
  EXPECT_TRUE(EncodeIconPng(IconImage{}, "").empty());
}

TEST(IconPng, DepthTravelsInTheSourceText) {
  IconImage image = kit::IconPicture(3, 3);
  image.depth = 8;
  // The source has a comma of its own, so the depth has to be found at the end of the text, not
  // after the first comma.
  const std::vector<uint8_t> png = EncodeIconPng(image, "a, b");
  IconImage back;
  ASSERT_TRUE(DecodeIconPng(png.data(), png.size(), back));
  EXPECT_EQ(back.depth, 8);

  const IconImage picture = kit::IconPicture(7, 6, 3, [](int x, int y) { return x * y == 6; });
  struct Case {
    std::string source;
    int depth;
  } cases[] = {{"", 32}, {"x, 40-bit", 32}, {"x, 24-bit", 24}, {"x, 0-bit", 32}, {"1-bit", 32}};
  // 32 is the fallback: for no text, for the out-of-range 40 and 0, and for "1-bit", which lacks
  // the comma and space before the number. Only ", 24-bit" is believed.
  for (const Case& c : cases) {
    const std::vector<uint8_t> foreign = ForeignPng(7, 6, FilteredRows(picture), 8, 6, 0, c.source);
    IconImage read;
    // Filled beforehand so that the case without a text chunk shows the decoder clearing the
    // string rather than leaving it alone.
    std::string source = "untouched";
    ASSERT_TRUE(DecodeIconPng(foreign.data(), foreign.size(), read, &source)) << c.source;
    EXPECT_EQ(read.pixels, picture.pixels) << "every row filter undone";
    EXPECT_EQ(read.depth, c.depth) << c.source;
    EXPECT_EQ(source, c.source);
  }
  // A foreign file's text reaches log lines: only printable ASCII is given back.
  const std::vector<uint8_t> forged = ForeignPng(7, 6, FilteredRows(picture), 8, 6, 0, "x\n==== run 9\x1b[2J\xff");
  IconImage read;
  std::string source;
  ASSERT_TRUE(DecodeIconPng(forged.data(), forged.size(), read, &source));
  EXPECT_EQ(source, "x?==== run 9?[2J?");
}

TEST(IconPng, RefusedFiles) {
  const IconImage picture = kit::IconPicture(4, 2);
  const std::vector<uint8_t> raw = FilteredRows(picture);
  std::vector<uint8_t> longer = raw, shorter = raw;
  longer.push_back(0);
  shorter.pop_back();
  std::vector<uint8_t> badFilter = raw;
  // Byte 0 is the first row's filter number; PNG defines 0 to 4, so 5 is the first unknown one.
  badFilter[0] = 5;
  std::vector<uint8_t> wrongCrc = ForeignPng(4, 2, raw);
  // Signature (8), length and type (8) and header data (13) put this at the first byte of the IHDR
  // checksum. The file must still decode: the reader does not insist on CRCs.
  wrongCrc[8 + 8 + 13] ^= 0xFF;
  struct Case {
    const char* what;
    std::vector<uint8_t> png;
    bool decodes;
  } cases[] = {
      {"plain", ForeignPng(4, 2, raw), true},
      {"a wrong CRC", wrongCrc, true},
      {"16-bit", ForeignPng(4, 2, raw, 16), false},
      {"paletted", ForeignPng(4, 2, raw, 8, 3), false},
      {"grey", ForeignPng(4, 2, raw, 8, 0), false},
      {"interlaced", ForeignPng(4, 2, raw, 8, 6, 1), false},
      {"4097 wide", ForeignPng(4097, 2, raw), false},
      {"inflates one byte more", ForeignPng(4, 2, longer), false},
      {"inflates one byte less", ForeignPng(4, 2, shorter), false},
      {"an unknown filter", ForeignPng(4, 2, badFilter), false},
  };
  for (const Case& c : cases) {
    IconImage image;
    EXPECT_EQ(DecodeIconPng(c.png.data(), c.png.size(), image), c.decodes) << c.what;
  }
  std::vector<uint8_t> cut = ForeignPng(4, 2, raw);
  // The last 20 bytes are IEND (12), the second IDAT's CRC (4) and 4 bytes more, so that chunk
  // claims more data than the file holds.
  cut.resize(cut.size() - 20);  // inside the second IDAT
  IconImage image;
  EXPECT_FALSE(DecodeIconPng(cut.data(), cut.size(), image));
}

TEST(IconPng, ReadingStopsAt8454144Bytes) {
  test::TempDir dir;
  const IconImage picture = kit::IconPicture(8, 8);
  const std::vector<uint8_t> good = EncodeIconPng(picture, "");
  // The picture, then a private chunk of padding, then IDAT and IEND again: the padding sets the size.
  const std::vector<PngChunk> chunks = Chunks(good);
  // Makes a valid PNG of exactly total bytes. Chunk 2 is IDAT because the encoder puts its text
  // chunk at 1, which is left out here.
  auto build = [&](size_t total) {
    std::vector<uint8_t> out(good.begin(), good.begin() + 8);
    PutChunk(out, "IHDR", chunks[0].data);
    const size_t tail = 12 + chunks[2].data.size() + 12;
    // Takes off what is already written, this chunk's own 12 bytes of framing and the tail. The
    // lower-case first letter of the type marks the chunk as ancillary, so a decoder may skip it.
    PutChunk(out, "zzZz", std::vector<uint8_t>(total - out.size() - 12 - tail, 0));
    PutChunk(out, "IDAT", chunks[2].data);
    PutChunk(out, "IEND", {});
    EXPECT_EQ(out.size(), total);
    return out;
  };
  struct Case {
    size_t size;
    bool reads;
  } cases[] = {{8454144, true}, {8454144 + 100, false}};
  // The limit is inclusive: a file of exactly that size is read, and one 100 bytes longer is
  // refused though its picture is the same.
  for (const Case& c : cases) {
    const fs::path path = dir / "icon.png";
    const std::vector<uint8_t> bytes = build(c.size);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    IconImage image;
    EXPECT_EQ(ReadIconPng(path.string(), image), c.reads) << c.size;
    if (c.reads) {
      EXPECT_EQ(image.pixels, picture.pixels);
    }
  }
  IconImage image;
  EXPECT_FALSE(ReadIconPng((dir / "missing.png").string(), image));
}

TEST(IconPng, WrittenWholeOrNotAtAll) {
  test::TempDir dir;
  const IconImage picture = kit::IconPicture(5, 4);
  std::string error;
  const std::string missing = (dir / "no" / "icon.png").string();
  EXPECT_FALSE(WriteIconPng(missing, picture, "", error));
  // The message names the .part file because the bytes go there first; the target's own name is
  // not opened for writing.
  EXPECT_EQ(error, "cannot write " + missing + ".part: No such file or directory");

  const fs::path target = dir / "icon.png";
  std::ofstream(target) << "old";
  // A read-only target must still be replaced. An ordinary user could not open it for writing, so
  // success depends on writing beside it and then swapping the names.
  chmod(target.c_str(), 0444);
  // Still holds the message of the failed write above; emptied so the check below shows that a
  // success leaves it alone.
  error.clear();
  ASSERT_TRUE(WriteIconPng(target.string(), picture, "kit", error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_FALSE(fs::exists(dir / "icon.png.part"));
  IconImage back;
  std::string source;
  ASSERT_TRUE(ReadIconPng(target.string(), back, &source));
  EXPECT_EQ(back.pixels, picture.pixels);
  EXPECT_EQ(source, "kit, 5x4, 32-bit");

  EXPECT_FALSE(WriteIconPng(target.string(), IconImage{}, "", error));
  EXPECT_EQ(error, "no picture to write");
  // A folder at the target lets the .part file be written but makes the last step fail, which
  // shows that the leftover is removed.
  fs::create_directories(dir / "folder");
  EXPECT_FALSE(WriteIconPng((dir / "folder").string(), picture, "", error));
  // rfind from position 0 is a prefix test; what follows the colon is not pinned down.
  EXPECT_EQ(error.rfind("cannot replace " + (dir / "folder").string() + ": ", 0), 0u) << error;
  EXPECT_FALSE(fs::exists(dir / "folder.part"));

  // An outside checker agrees, where one is installed.
  if (fs::exists("/usr/bin/pngcheck")) {
    const test::ChildResult r = test::RunChild("/usr/bin/pngcheck", {target.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
}

struct IcoEntry {
  int edge;  // 256 for a width byte of 0
  uint32_t size, at;
};

// Reads the 16-bit little-endian count at byte 4, then 16 bytes an entry from byte 6, checking the
// fixed fields on the way. ico must hold the header and all the entries it counts.
std::vector<IcoEntry> Directory(const std::vector<uint8_t>& ico) {
  std::vector<IcoEntry> out;
  for (int i = 0; i < (ico[4] | ico[5] << 8); ++i) {
    const uint8_t* e = &ico[6 + 16 * i];
    EXPECT_EQ(e[0], e[1]);
    // Two 16-bit fields read as one: planes (1) in the low half, bits per pixel (32, or 0x20) in
    // the high half.
    EXPECT_EQ(Le32(e + 4), 0x00200001u) << "one plane, 32 bits";
    out.push_back({e[0] == 0 ? 256 : e[0], Le32(e + 8), Le32(e + 12)});
  }
  return out;
}

TEST(IconIco, SizesUpToThePicturesOwn) {
  struct Case {
    int width, height;
    // The standard edges below the picture's longer side, then that side itself: 40 gives 16, 24,
    // 32 and 40, 100x50 ends at 100, and 16 is not listed twice.
    std::vector<int> edges;
    // 999 is above any edge in the table, so such a row expects no PNG entry; the others show that
    // PNG starts above 128.
    int pngFrom;  // entries of this edge and above are PNG
  } cases[] = {
      {10, 10, {10}, 999},
      {16, 16, {16}, 999},
      {40, 40, {16, 24, 32, 40}, 999},
      {128, 128, {16, 24, 32, 48, 64, 128}, 999},
      {129, 129, {16, 24, 32, 48, 64, 128, 129}, 129},
      {256, 256, {16, 24, 32, 48, 64, 128, 256}, 256},
      {100, 50, {16, 24, 32, 48, 64, 100}, 999},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> ico = EncodeIco(kit::IconPicture(c.width, c.height));
    ASSERT_FALSE(ico.empty()) << c.width;
    const std::vector<IcoEntry> entries = Directory(ico);
    ASSERT_EQ(entries.size(), c.edges.size()) << c.width;
    // The first image follows the directory directly and the rest are packed behind it, so the
    // running offset must end at the file's size.
    uint32_t at = static_cast<uint32_t>(6 + 16 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const int edge = c.edges[i];
      EXPECT_EQ(entries[i].edge, edge);
      EXPECT_EQ(entries[i].at, at);
      at += entries[i].size;
      const uint8_t* image = &ico[entries[i].at];
      if (edge >= c.pngFrom) {
        EXPECT_EQ(std::memcmp(image, "\x89PNG", 4), 0) << edge;
        IconImage png;
        ASSERT_TRUE(DecodeIconPng(image, entries[i].size, png));
        EXPECT_EQ(png.width, edge);
      } else {
        // The mask has one bit a pixel, its rows padded to 4 bytes: an edge of 40 gives 71 / 32 =
        // 2 words, or 8 bytes.
        const uint32_t maskRow = (edge + 31) / 32 * 4;
        // A 40-byte header, then colour and mask rows. For an edge of 40 that is 40 + 40 * (160 +
        // 8) = 6760.
        EXPECT_EQ(entries[i].size, 40 + edge * (4u * edge + maskRow)) << edge;
        EXPECT_EQ(Le32(image + 20), edge * (4u * edge + maskRow)) << "image size field";
        const IconImage read = DecodeDib(image, entries[i].size);
        EXPECT_EQ(read.width, edge);
        EXPECT_EQ(read.height, edge) << "stretched to a square";
      }
    }
    EXPECT_EQ(at, ico.size());
  }
  // The picture's own size, when square, is the picture itself.
  const IconImage own = kit::IconPicture(32, 32, 2, [](int x, int) { return x < 3; });
  IconImage read;
  const std::vector<uint8_t> ico = EncodeIco(own);
  ASSERT_TRUE(DecodeIcon(IconFile::Ico, ico.data(), ico.size(), read));
  EXPECT_EQ(read.pixels, own.pixels);
  // 32 rows of 128 colour and 4 mask bytes are 4224; the 40-byte header makes 4264.
  EXPECT_EQ(Directory(ico).back().size, 4264u);
  EXPECT_EQ(Le32(&ico[Directory(ico).back().at + 20]), 4224u);
}

TEST(IconIco, MaskBitsAndRefusals) {
  IconImage picture = kit::IconPicture(16, 16);
  picture.pixels[3] = 0;  // top left: alpha 0
  picture.pixels[7] = 1;  // its neighbour: alpha 1
  const std::vector<uint8_t> ico = EncodeIco(picture);
  ASSERT_EQ(Directory(ico).size(), 1u);
  // Directory (6 + 16), header (40), colour (16 * 16 * 4) and mask (16 rows of 4 bytes).
  ASSERT_EQ(ico.size(), 22u + 40 + 1024 + 64);
  // The mask rows are stored bottom-up: the top row is the last.
  const uint8_t* topMaskRow = &ico[ico.size() - 4];
  // The leftmost pixel is the highest bit. Its neighbour would add 0x40, but alpha 1 is enough to
  // stay out of the mask.
  EXPECT_EQ(topMaskRow[0], 0x80);
  EXPECT_EQ(topMaskRow[1], 0);

  // At 40 pixels the 16-pixel entry has to be resampled, and with alpha 0 throughout the opacity
  // weights add up to nothing; colour must still come out as 0.
  const std::vector<uint8_t> clear = EncodeIco(IconImage{40, 40, 32, std::vector<uint8_t>(40 * 40 * 4, 0)});
  const IcoEntry first = Directory(clear).front();
  ASSERT_EQ(first.edge, 16);
  for (uint32_t i = 40; i < 40 + 1024; ++i) ASSERT_EQ(clear[first.at + i], 0) << "resampled transparent is all zero";
  for (uint32_t i = 40 + 1024; i < first.size; ++i)  // rows of 4 bytes: 16 bits set, then padding
    ASSERT_EQ(clear[first.at + i], (i - 40 - 1024) % 4 < 2 ? 0xFF : 0) << "every mask bit set";

  test::TempDir dir;
  std::string error;
  // 257 is past the largest edge an entry can state, and is refused with the same message as an
  // empty picture.
  EXPECT_FALSE(WriteIconIco((dir / "x.ico").string(), kit::IconPicture(257, 10), error));
  EXPECT_EQ(error, "no picture to write");
  // 4x4 needs 64 bytes, so 63 is one short.
  EXPECT_TRUE(EncodeIco(IconImage{4, 4, 32, std::vector<uint8_t>(63)}).empty());
  ASSERT_TRUE(WriteIconIco((dir / "x.ico").string(), picture, error)) << error;
  EXPECT_EQ(ReadBytes(dir / "x.ico"), ico);
}

TEST(IconIco, ResamplingWeighsColourByOpacity) {
  // Two columns: opaque red and transparent green; halved, only the red shows, at half alpha.
  IconImage picture{32, 16, 32, {}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool red = x % 2 == 0;
      picture.pixels.insert(picture.pixels.end(), {static_cast<uint8_t>(red ? 200 : 0), static_cast<uint8_t>(red ? 0 : 200), 0,
                                                   static_cast<uint8_t>(red ? 255 : 0)});
    }
  const std::vector<uint8_t> ico = EncodeIco(picture);
  const IcoEntry first = Directory(ico).front();
  ASSERT_EQ(first.edge, 16);
  const IconImage read = DecodeDib(&ico[first.at], first.size);
  ASSERT_EQ(read.width, 16);
  // Each output pixel covers two source columns and one row.
  for (size_t i = 0; i < read.pixels.size(); i += 4) {
    // Weighted by alpha, red is (200 * 255 + 0 * 0) / 255 = 200 and green is 0; a plain mean would
    // give 100 of both.
    ASSERT_EQ(read.pixels[i], 200);
    ASSERT_EQ(read.pixels[i + 1], 0);
    // Alpha itself is a plain mean: (255 + 0) / 2 = 127.5, rounded up.
    ASSERT_EQ(read.pixels[i + 3], 128);
  }
}

}  // namespace
}  // namespace kvl::assets

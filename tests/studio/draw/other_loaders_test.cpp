// The BMP, PCX, IFF, GIF and TIM loaders, proven on the content kit's pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "studio/draw/BromGLL.h"
#include "tests/kit/pictures.h"

namespace {

using kvl::kit::Rgba;

// Rewinds after writing so that a loader starts at the first byte, and skips the write for an
// empty vector, whose data pointer may be null.
struct LoaderMemFile {
  wml::FileSystem::CMemFile file;
  explicit LoaderMemFile(const std::vector<uint8_t>& bytes) {
    file.Open(4096);
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, 0);
  }
  wml::FileSystem::CFile& get() { return file; }
};

// Widens five bits to eight by repeating the top three below: 31 gives 255 and 16 gives 128 + 4 =
// 132. Larger or negative numbers wrap into 0 to 31. Colours made this way can go through a
// five-bit format and be rebuilt exactly.
uint8_t Level(int five) { return static_cast<uint8_t>((five & 31) << 3 | (five & 31) >> 2); }

// What is left of a load once the loader is gone. The result starts at -1, so a load that did not
// run cannot pass for a success.
struct Loaded {
  int32_t result = -1;
  std::vector<uint8_t> memory;
  XnPictureLoader description;
};

// Any loader's ReadData into a fresh target, filled with 0xEE.
template <typename Loader>
Loaded Load(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, const XnPixFormat& format) {
  Loaded out;
  out.memory.assign(size_t{width} * height * format.BytesPerPixel(), 0xEE);
  XnRenderArea target({width, height}, format, out.memory.data(), 0);
  // A new loader for each call, so no palette or size carries over from an earlier picture.
  Loader loader;
  LoaderMemFile file(bytes);
  out.result = loader.ReadData(target, file.get(), nullptr);
  // Copies only the part common to the loaders, which holds the picture's size and palette, so
  // callers can look at them whatever Loader was.
  static_cast<XnPictureLoader&>(out.description) = loader;
  return out;
}

// One picture with what it should decode to. An 8-bit target is checked against indices and a
// direct-colour target against shown, so an indexed case fills both and a direct one leaves
// indices empty.
struct Case {
  std::string what;
  std::vector<uint8_t> bytes;
  int width, height;
  bool indexed;                 // 8-bit picture: compare indices in an 8-bit target
  std::vector<uint8_t> indices;  // when indexed
  std::vector<uint32_t> shown;   // the colour of each pixel, 0xAARRGGBB
  std::function<Loaded(const std::vector<uint8_t>&, uint32_t, uint32_t, const XnPixFormat&)> load;
};

// Entry 3 of Palette(16, 2) is Level(6), Level(28), Level(16), that is 49, 231, 132. Level wraps
// at 32, so a 256-entry palette repeats every 32 entries, and only the comparison of indices can
// tell entry 1 from entry 33.
std::vector<Rgba> Palette(int count, int step) {
  std::vector<Rgba> p;
  for (int i = 0; i < count; ++i) p.push_back({Level(i * step), Level(31 - i), Level(i * 3 + 7), 0});
  return p;
}

Case Indexed(std::string what, int width, int height, int colours, const std::vector<Rgba>& palette,
             std::function<std::vector<uint8_t>(const std::vector<Rgba>&, const std::vector<uint8_t>&)> write,
             std::function<Loaded(const std::vector<uint8_t>&, uint32_t, uint32_t, const XnPixFormat&)> load,
             std::function<Rgba(const Rgba&)> shownEntry = nullptr) {
  Case c{std::move(what), {}, width, height, true, {}, {}, std::move(load)};
  std::vector<Rgba> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Moves by 3 along a row and 5 down a column, so neighbours differ and a shifted row shows:
      // with 5 colours, pixel (2, 1) is 11 % 5 = 1.
      const uint8_t index = static_cast<uint8_t>((x * 3 + y * 5) % colours);
      c.indices.push_back(index);
      // Kit writers that take pixels find the index in the red channel; the others are given
      // c.indices.
      pixels.push_back({index, 0, 0, 0});
      // shownEntry stands in for what a format does to its palette when stored. Without it the
      // entry is expected back unchanged.
      const Rgba e = shownEntry ? shownEntry(palette[index]) : palette[index];
      c.shown.push_back(0xFF000000u | e.r << 16 | e.g << 8 | e.b);
    }
  // write is used up here and not stored, so callers may capture their locals by reference. load
  // stays in the case and outlives KitCases, so its lambdas capture nothing.
  c.bytes = write(pixels, c.indices);
  return c;
}

Case Direct(std::string what, int width, int height, std::function<std::vector<uint8_t>(const std::vector<Rgba>&)> write,
            std::function<Loaded(const std::vector<uint8_t>&, uint32_t, uint32_t, const XnPixFormat&)> load) {
  Case c{std::move(what), {}, width, height, false, {}, {}, std::move(load)};
  std::vector<Rgba> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = x * 5 + y * 9;
      // Alpha alternates with the parity of k, and shown leaves it out: a loader that let it touch
      // the colour would differ on every other pixel.
      const Rgba p{Level(k), Level(k + 11), Level(k + 23), static_cast<uint8_t>(k % 2 ? 255 : 0)};
      pixels.push_back(p);
      c.shown.push_back(0xFF000000u | p.r << 16 | p.g << 8 | p.b);
    }
  c.bytes = write(pixels);
  return c;
}

std::vector<Case> KitCases() {
  using namespace kvl::kit;
  std::vector<Case> cases;
  const auto bmp = [](const auto& bytes, uint32_t w, uint32_t h, const XnPixFormat& f) { return Load<XnBMPLoader>(bytes, w, h, f); };
  const auto pcx = [](const auto& bytes, uint32_t w, uint32_t h, const XnPixFormat& f) { return Load<XnPCXLoader>(bytes, w, h, f); };
  const auto iff = [](const auto& bytes, uint32_t w, uint32_t h, const XnPixFormat& f) { return Load<XnIFFLoader>(bytes, w, h, f); };
  const auto gif = [](const auto& bytes, uint32_t w, uint32_t h, const XnPixFormat& f) { return Load<XnGIFLoader>(bytes, w, h, f); };
  const auto tim = [](const auto& bytes, uint32_t w, uint32_t h, const XnPixFormat& f) { return Load<XnTIMLoader>(bytes, w, h, f); };
  const std::vector<Rgba> p16 = Palette(16, 2), p256 = Palette(256, 1);
  // Five pixels at 4 bits need 3 bytes, and BMP pads rows to 4, so both the half-used byte and the
  // padding are met.
  cases.push_back(Indexed("BMP 4 bits, odd width", 5, 3, 16, p16,
                          [&](auto& px, auto&) { return Bmp(5, 3, 4, false, p16, px); }, bmp));
  cases.push_back(Indexed("BMP 8 bits", 6, 4, 200, p256, [&](auto& px, auto&) { return Bmp(6, 4, 8, false, p256, px); }, bmp));
  cases.push_back(Indexed("BMP 8 bits run-length", 9, 4, 3, p16, [&](auto& px, auto&) { return Bmp(9, 4, 8, true, p16, px); }, bmp));
  cases.push_back(Direct("BMP 24 bits", 5, 3, [](auto& px) { return Bmp(5, 3, 24, false, {}, px); }, bmp));
  cases.push_back(Indexed("PCX 1 plane", 7, 3, 100, p256, [&](auto& px, auto&) { return Pcx(7, 3, 1, p256, px); }, pcx));
  // With one colour the 16 pixels are equal and can form a run that does not stop at the row's
  // end.
  cases.push_back(Indexed("PCX runs across rows", 4, 4, 1, p256, [&](auto& px, auto&) { return Pcx(4, 4, 1, p256, px, true); }, pcx));
  cases.push_back(Direct("PCX 3 planes", 5, 4, [](auto& px) { return Pcx(5, 4, 3, {}, px); }, pcx));
  for (bool ilbm : {false, true})
    for (bool byteRun : {false, true})
      for (int width : {5, 20}) {
        const std::string what = std::string(ilbm ? "ILBM" : "PBM") + (byteRun ? " byte-run" : " plain") + " width " +
                                 std::to_string(width);
        cases.push_back(Indexed(what, width, 3, width == 5 ? 256 : 2, p256,
                                [&](auto&, auto& idx) { return Iff(width, 3, ilbm, byteRun, p256, idx); }, iff));
      }
  for (bool gif89 : {false, true})
    for (bool interlaced : {false, true}) {
      GifOptions o;
      o.gif89 = gif89;
      o.interlaced = interlaced;
      // Ten rows are enough for each of the four interlace passes to hold at least one: 0 and 8,
      // then 4, then 2 and 6, then the odd ones.
      cases.push_back(Indexed(std::string("GIF ") + (gif89 ? "89a" : "87a") + (interlaced ? " interlaced" : ""), 7, 10,
                              40, p256, [&](auto&, auto& idx) { return Gif(7, 10, o, p256, idx); }, gif));
    }
  GifOptions midway;
  // The rows are 8 pixels wide, so a clear after 3 falls inside a row: the decoder must reset its
  // table but keep its place in the output.
  midway.clearAfter = 3;
  cases.push_back(Indexed("GIF with clear codes mid-row", 8, 3, 5, p256,
                          [&](auto&, auto& idx) { return Gif(8, 3, midway, p256, idx); }, gif));
  // TIM tables keep five bits a channel, widened by 8.
  const auto timEntry = [](const Rgba& e) {
    return Rgba{static_cast<uint8_t>(e.r & 0xF8), static_cast<uint8_t>(e.g & 0xF8), static_cast<uint8_t>(e.b & 0xF8), 0};
  };
  cases.push_back(Indexed("TIM 4 bits", 8, 3, 16, p16, [&](auto& px, auto&) { return Tim(0, 8, 3, p16, px); }, tim, timEntry));
  cases.push_back(Indexed("TIM 8 bits", 6, 3, 256, p256, [&](auto& px, auto&) { return Tim(1, 6, 3, p256, px); }, tim, timEntry));
  cases.push_back(Direct("TIM 16 bits, bit 15 set on some", 5, 3, [](auto& px) { return Tim(2, 5, 3, {}, px); }, tim));
  cases.push_back(Direct("TIM 24 bits", 4, 3, [](auto& px) { return Tim(3, 4, 3, {}, px); }, tim));
  return cases;
}

TEST(OtherLoaders, KitPicturesIntoEveryTargetDepth) {
  for (const Case& c : KitCases()) {
    std::vector<const XnPixFormat*> targets = {&gColourFormatRGB565, &gColourFormatXRGB8888};
    // Only indexed pictures go into an 8-bit target; a direct one has no indices to compare.
    if (c.indexed) targets.push_back(&XnPixFormat8);
    for (const XnPixFormat* format : targets) {
      SCOPED_TRACE(c.what + " into " + std::to_string(format->bitsPerPixel) + " bits");
      const Loaded loaded = c.load(c.bytes, c.width, c.height, *format);
      ASSERT_EQ(loaded.result, 0);
      EXPECT_EQ(loaded.description.m_picture.Width(), static_cast<uint32_t>(c.width));
      EXPECT_EQ(loaded.description.m_picture.Height(), static_cast<uint32_t>(c.height));
      for (int i = 0; i < c.width * c.height; ++i) {
        // The target was made with pitch 0, so its rows lie end to end and i runs straight through
        // them.
        const uint32_t got = XnLoadPixel(&loaded.memory[i * format->BytesPerPixel()], format->BytesPerPixel());
        // The expected pixel comes from the drawing library's own packing rule, so a loader has to
        // agree with it for each format.
        const uint32_t expected = format->palettised ? c.indices[i] : wml::draw::PackByRule(c.shown[i], *format, nullptr);
        ASSERT_EQ(got, expected) << "pixel " << i % c.width << "," << i / c.width;
      }
    }
  }
}

TEST(OtherLoaders, PalettesAndRecognition) {
  using namespace kvl::kit;
  const std::vector<Rgba> p16 = Palette(16, 2);
  // Four pixels of index 1, kept in red as the kit's writers expect.
  const std::vector<Rgba> one(4, Rgba{1, 0, 0, 0});
  const Loaded bmp = Load<XnBMPLoader>(Bmp(2, 2, 8, false, p16, one), 2, 2, XnPixFormat8);
  EXPECT_EQ(bmp.description.m_hasPalette, 1u);
  EXPECT_EQ(bmp.description.m_palette[3].red, p16[3].r);
  EXPECT_EQ(bmp.description.m_palette[3].blue, p16[3].b);
  // The file stores 16 entries; those after them read as zero.
  EXPECT_EQ(bmp.description.m_palette[16].red, 0);
  // A file without a colour table must say so through m_hasPalette, so a caller does not mistake
  // the zeros for real colours.
  EXPECT_EQ(Load<XnBMPLoader>(Bmp(2, 2, 8, false, {}, one), 2, 2, XnPixFormat8).description.m_hasPalette, 0u);
  EXPECT_EQ(Load<XnPCXLoader>(Pcx(2, 2, 1, {}, one), 2, 2, XnPixFormat8).description.m_hasPalette, 0u);
  EXPECT_EQ(Load<XnIFFLoader>(Iff(2, 2, false, false, {}, {1, 1, 1, 1}), 2, 2, XnPixFormat8).description.m_hasPalette, 0u);
  EXPECT_EQ(Load<XnGIFLoader>(Gif(2, 2, {}, {}, {1, 1, 1, 1}), 2, 2, XnPixFormat8).description.m_hasPalette, 0u);
  const Loaded tim = Load<XnTIMLoader>(Tim(0, 4, 1, p16, one), 4, 1, XnPixFormat8);
  EXPECT_EQ(tim.description.m_hasPalette, 1u);
  EXPECT_EQ(tim.description.m_palette[15].red, p16[15].r & 0xF8);
  EXPECT_EQ(tim.description.m_palette[16].red, 0);
  // A 4-bit picture is described with one byte for each pixel, so 4 pixels give a pitch of 4 and
  // not the 2 bytes stored.
  EXPECT_EQ(tim.description.m_picture.m_pitch, 4);

  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // ValidImage is called without a loader object, which lets a plain function pointer hold it.
    // It answers 1 or 0 from the first bytes alone: the PCX and GIF cases have no picture behind
    // their marks.
    int32_t (*valid)(wml::FileSystem::CFile&);
    int32_t expected;
  } recognised[] = {
      {"BMP", Bmp(1, 1, 24, false, {}, one), XnBMPLoader::ValidImage, 1},
      {"one byte", {'B'}, XnBMPLoader::ValidImage, 0},
      {"PCX", {0x0A}, XnPCXLoader::ValidImage, 1},
      {"IFF", Iff(1, 1, true, false, {}, {0}), XnIFFLoader::ValidImage, 1},
      {"GIF", {'G', 'I', 'F'}, XnGIFLoader::ValidImage, 1},
      {"TIM", {0x10, 0, 0, 0}, XnTIMLoader::ValidImage, 1},
      {"TIM of 3 bytes", {0x10, 0, 0}, XnTIMLoader::ValidImage, 0},
  };
  // The temporary file lives until the end of the full expression, so the reference from get()
  // holds for the whole call.
  for (const auto& r : recognised) EXPECT_EQ(r.valid(LoaderMemFile(r.bytes).get()), r.expected) << r.what;
}

// Works on its own copy and overwrites in place without growing it, so at plus the number of
// values must stay inside the bytes.
std::vector<uint8_t> With(std::vector<uint8_t> bytes, size_t at, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) bytes[at++] = v;
  return bytes;
}

TEST(OtherLoaders, RefusedHeaders) {
  using namespace kvl::kit;
  const std::vector<Rgba> px(4, Rgba{1, 2, 3, 0});
  const std::vector<uint8_t> bmp = Bmp(2, 2, 8, false, Palette(4, 1), px);
  const std::vector<uint8_t> iff = Iff(2, 2, true, false, {}, {0, 1, 2, 3});
  const std::vector<uint8_t> gif = Gif(2, 2, {}, Palette(4, 1), {0, 1, 2, 3});
  std::vector<uint8_t> twoExtensions = gif;
  // Where the first image block starts: 13 bytes of header and screen description, then a table of
  // 256 entries of 3 bytes, 781 in all.
  const size_t image = 13 + 768;
  // Each extension here is a comment block of five bytes: two marks, a length of 1, one letter and
  // the closing 0. The loader passes over one before the image and refuses two.
  twoExtensions.insert(twoExtensions.begin() + image, {0x21, 0xFE, 1, 'a', 0, 0x21, 0xFE, 1, 'b', 0});
  std::vector<uint8_t> oneExtension = gif;
  oneExtension.insert(oneExtension.begin() + image, {0x21, 0xFE, 1, 'a', 0});
  std::vector<uint8_t> tim512 = {0x10, 0, 0, 0, 9, 0, 0, 0};
  // The first two bytes are 0x040C = 1036: a 12-byte block head and 16 * 32 = 512 entries of 2
  // bytes. The length agrees with the size, so it is the number of entries that gets the file
  // refused.
  for (uint8_t b : {0x0C, 0x04, 0, 0, 0, 0, 0, 0, 16, 0, 32, 0}) tim512.push_back(b);  // 16 x 32 entries
  tim512.resize(tim512.size() + 1024 + 16, 0);
  // 12 + 2 * 65535 * 65535 is 0x1FFFC000E. The file stores the low half, 0xFFFC000E, which is just
  // what 32-bit arithmetic would arrive at, so only a 64-bit comparison notices the mismatch.
  const uint64_t huge = 12 + 2ull * 0xFFFF * 0xFFFF;  // a length that only fits in 64 bits
  std::vector<uint8_t> timOverflow = {0x10, 0, 0, 0, 2, 0, 0, 0, static_cast<uint8_t>(huge), static_cast<uint8_t>(huge >> 8),
                                      static_cast<uint8_t>(huge >> 16), static_cast<uint8_t>(huge >> 24), 0, 0, 0, 0,
                                      0xFF, 0xFF, 0xFF, 0xFF};
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // Each case damages one field. In the BMP, byte 22 starts the height, set to -2 for top-down
    // storage, byte 2 the file size and byte 28 the bits a pixel. Byte 28 of the IFF is its number
    // of planes. The low three bits of the GIF's byte 10 are 6, which means 2 to the power of 7,
    // or 128 entries.
    std::function<int32_t(wml::FileSystem::CFile&)> read;
  } refused[] = {
      {"BMP stored top-down", With(bmp, 22, {0xFE, 0xFF, 0xFF, 0xFF}), [](auto& f) { return XnBMPLoader().ReadHeaderInfo(f, nullptr); }},
      {"BMP of a wrong file size", With(bmp, 2, {1}), [](auto& f) { return XnBMPLoader().ReadHeaderInfo(f, nullptr); }},
      {"BMP of 16 bits", With(bmp, 28, {16}), [](auto& f) { return XnBMPLoader().ReadHeaderInfo(f, nullptr); }},
      {"IFF of 5 planes", With(iff, 28, {5}), [](auto& f) { return XnIFFLoader().ReadHeaderInfo(f, nullptr); }},
      {"IFF of 24 planes", With(iff, 28, {24}), [](auto& f) { return XnIFFLoader().ReadHeaderInfo(f, nullptr); }},
      {"GIF with a 128-entry table", With(gif, 10, {0xF6}), [](auto& f) { return XnGIFLoader().ReadHeaderInfo(f, nullptr); }},
      {"TIM of 512 table entries", tim512, [](auto& f) { return XnTIMLoader().ReadHeaderInfo(f, nullptr); }},
      {"TIM whose length overflows 32 bits", timOverflow, [](auto& f) { return XnTIMLoader().ReadHeaderInfo(f, nullptr); }},
  };
  for (const auto& r : refused) EXPECT_EQ(r.read(LoaderMemFile(r.bytes).get()), -1) << r.what;

  // Refused when the image is reached.
  std::vector<uint8_t> local = gif;
  // Byte 9 of the image block holds its flags, and 0x80 announces a local table. The header read
  // ends before this block, so the refusal comes from ReadData.
  local[image + 9] = 0x80;
  EXPECT_EQ(Load<XnGIFLoader>(local, 2, 2, XnPixFormat8).result, -1) << "a local colour table";
  EXPECT_EQ(Load<XnGIFLoader>(twoExtensions, 2, 2, XnPixFormat8).result, -1) << "two extensions";
  EXPECT_EQ(Load<XnGIFLoader>(oneExtension, 2, 2, XnPixFormat8).memory, (std::vector<uint8_t>{0, 1, 2, 3}));
  std::vector<uint8_t> cmap = Iff(2, 2, false, false, Palette(4, 1), {0, 1, 2, 3});
  // Bytes 44 to 47 are the chunk's length, high byte first. 768 is 0x300, and 0x80 in the low byte
  // makes it 0x380 = 896, more than 256 entries of 3 bytes can fill.
  cmap[47] = 0x80;  // a CMAP of 896 bytes
  EXPECT_EQ(XnIFFLoader().ReadHeaderInfo(LoaderMemFile(cmap).get(), nullptr), -1);
}

TEST(OtherLoaders, RunsDeltasAndControlBytes) {
  using namespace kvl::kit;
  // A run-length BMP, 4 x 4: row 0 (the bottom) is one 7 ended by a delta of dx 0, dy 2: row 1
  // keeps row 0's pixels and row 2 starts at column 1; a run of 200 is cut at the row's end.
  std::vector<uint8_t> bmp = Bmp(4, 4, 8, true, Palette(16, 1), std::vector<Rgba>(16, Rgba{0, 0, 0, 0}));
  // Read in pairs: one 7; the four-byte delta 0 2 0 2; three 9s; 0 0 for the end of the row; 200
  // times 5; 0 1 for the end of the picture.
  const std::vector<uint8_t> data = {1, 7, 0, 2, 0, 2, 3, 9, 0, 0, 200, 5, 0, 1};
  // 54 bytes of headers and 16 table entries of 4 bytes put the pixel data at 118.
  const size_t offset = 54 + 16 * 4;
  bmp.resize(offset);
  bmp.insert(bmp.end(), data.begin(), data.end());
  // The new data changes the file's length to 118 + 14 = 132. A wrong file size is refused, so the
  // header has to follow, and the image size at byte 34 with it.
  for (int i = 0; i < 4; ++i) bmp[2 + i] = static_cast<uint8_t>(bmp.size() >> (8 * i));
  for (int i = 0; i < 4; ++i) bmp[34 + i] = static_cast<uint8_t>(data.size() >> (8 * i));
  const Loaded runs = Load<XnBMPLoader>(bmp, 4, 4, XnPixFormat8);
  EXPECT_EQ(runs.result, 0);
  // Top row first in memory: row 3 (5 5 5 5), row 2 (7, then 9 9 9 from column 1), row 1 (as row 0), row 0.
  EXPECT_EQ(runs.memory, (std::vector<uint8_t>{5, 5, 5, 5, 7, 9, 9, 9, 7, 0, 0, 0, 7, 0, 0, 0}));

  // A byte-run PBM row with the do-nothing control byte -128 inside.
  std::vector<uint8_t> pbm = Iff(3, 1, false, true, {}, {4, 4, 4});
  // Pins the layout that the next two edits rely on: the body starts at byte 48, and the low byte
  // of its length is byte 47.
  ASSERT_EQ(pbm.size(), 40u + 8 + 4);  // the body: a run of three 4s, a literal 0 (the padding)
  pbm.insert(pbm.begin() + 48, 0x80);
  pbm[47] = 5;  // BODY length
  EXPECT_EQ(Load<XnIFFLoader>(pbm, 3, 1, XnPixFormat8).memory, (std::vector<uint8_t>{4, 4, 4}));

  // TIM: a 24-bit row of 4 units holds 2 whole pixels; flags 8 | 2 read no table.
  const Loaded tim24 = Load<XnTIMLoader>({0x10, 0, 0, 0, 3, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0,
                                          1, 2, 3, 4, 5, 6, 7, 8},
                                         2, 1, XnPixFormat24);
  // Four units are 8 bytes; at 3 bytes a pixel that is two pixels with 2 bytes left over. The file
  // has red first and the target blue first, so 1 2 3 comes out as 3 2 1.
  EXPECT_EQ(tim24.description.m_picture.Width(), 2u);
  EXPECT_EQ(tim24.memory, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  const Loaded noTable = Load<XnTIMLoader>({0x10, 0, 0, 0, 10, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0x1F, 0, 0, 0},
                                           2, 1, gColourFormatXRGB8888);
  EXPECT_EQ(noTable.result, 0) << "the table block is read as the image";
  // 0x001F sets the low five bits, which are red in a TIM pixel, and 31 widens to 0xFF.
  EXPECT_EQ(XnLoadPixel(noTable.memory.data(), 4), 0x00FF0000u);
}

TEST(OtherLoaders, GifTablesAndInterlace) {
  using namespace kvl::kit;
  // A table that fills to 4096 entries goes on at 12 bits.
  std::mt19937 random(68);
  std::vector<uint8_t> noise(160 * 100);
  // Random values repeat few long strings, so the code table keeps growing. The fixed seed gives
  // the same picture on each run.
  for (auto& v : noise) v = static_cast<uint8_t>(random() % 7);
  GifOptions full;
  // Without a clear code the decoder must stop adding entries at 4096, keep reading 12-bit codes
  // and go on using the table it has.
  full.clearWhenFull = false;
  EXPECT_EQ(Load<XnGIFLoader>(Gif(160, 100, full, Palette(256, 1), noise), 160, 100, XnPixFormat8).memory, noise);

  // 100 interlaced rows into a 10-row target: nothing past it, rows of the first passes land.
  std::vector<uint8_t> rows(4 * 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 4; ++x) rows[y * 4 + x] = static_cast<uint8_t>(y);
  GifOptions interlaced;
  interlaced.interlaced = true;
  const Loaded shorter = Load<XnGIFLoader>(Gif(4, 100, interlaced, Palette(256, 1), rows), 4, 10, XnPixFormat8);
  EXPECT_EQ(shorter.result, 0);
  EXPECT_EQ(shorter.memory[0], 0);
  // Row 8 is the second row of the first pass. Rows 16, 24 and on follow it in the stream but lie
  // below the target and must be skipped without losing the later passes.
  EXPECT_EQ(shorter.memory[8 * 4], 8);

  // A code past the next free one ends the picture; the rows before it stay.
  std::vector<uint8_t> bad = Gif(1, 2, {}, Palette(4, 1), {1, 1});
  // Keeps the headers, the 10-byte image block and the code size byte, and drops the compressed
  // data so that a hand-made stream can follow.
  bad.resize(13 + 768 + 10 + 1);
  uint32_t bits = 0, count = 0;
  std::vector<uint8_t> packed;
  // 256 clears the table and 257 ends the picture, so after the first 1 the next free code is 258
  // and 300 cannot exist yet.
  for (uint32_t code : {256u, 1u, 300u, 1u, 257u}) {
    // GIF packs codes from the lowest bit up. Five codes of 9 bits are 45 bits: five full bytes
    // leave the loop, and the 5 bits that remain go out after it.
    bits |= code << count;
    count += 9;
    while (count >= 8) {
      packed.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  packed.push_back(static_cast<uint8_t>(bits));
  bad.push_back(static_cast<uint8_t>(packed.size()));
  bad.insert(bad.end(), packed.begin(), packed.end());
  // The 0 closes the chain of data blocks and 0x3B closes the file.
  bad.insert(bad.end(), {0, 0x3B});
  const Loaded ended = Load<XnGIFLoader>(bad, 1, 2, XnPixFormat8);
  // The bad code counts as an early end and not as an error: the pixel decoded before it stays and
  // the second keeps its 0xEE.
  EXPECT_EQ(ended.result, 0);
  EXPECT_EQ(ended.memory, (std::vector<uint8_t>{1, 0xEE}));
}

}  // namespace

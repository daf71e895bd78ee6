// Every kit picture cut at every length goes through the loaders without harm (run under
// AddressSanitizer by scripts/sanitize.sh): a cut picture loads what it holds or is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "studio/draw/BromGLL.h"
#include "studio/draw/XnJPEGLoader.h"
#include "tests/kit/pictures.h"

namespace {

using kvl::kit::Rgba;

// Builds 40 pictures of 5 by 3 pixels: ten pairs of type and depth, each in four variants. The
// bits of the variant number set the row and column order, the number itself is the ID length, and
// 3 adds a footer. Red stays within 0 to 6, matching the seven-entry map.
std::vector<std::vector<uint8_t>> KitTgas() {
  std::vector<Rgba> pixels;
  for (int i = 0; i < 5 * 3; ++i) pixels.push_back({static_cast<uint8_t>(i % 7), static_cast<uint8_t>(i * 17), 3, 255});
  std::vector<std::vector<uint8_t>> out;
  const struct {
    int type, bits;
  } kinds[] = {{1, 8}, {9, 8}, {3, 8}, {11, 8}, {2, 16}, {2, 24}, {2, 32}, {10, 15}, {10, 24}, {10, 32}};
  for (const auto& kind : kinds)
    for (int variant = 0; variant < 4; ++variant) {
      kvl::kit::TgaOptions o;
      o.type = kind.type;
      o.bits = kind.bits;
      o.topDown = variant & 1;
      o.rightToLeft = variant & 2;
      o.footer = variant == 3;
      o.idLength = variant;
      // Types 1 and 9 need a colour map; variant 2 also gives one to the types that do not, so a
      // loader has to step over it.
      if (kind.type == 1 || kind.type == 9 || variant == 2) o.map.assign(7, Rgba{1, 2, 3, 0});
      out.push_back(kvl::kit::TgaPicture(5, 3, o, pixels));
    }
  return out;
}

// The caller owns the returned file. A length of zero leaves it empty, and the final Seek is
// needed because writing moves the position.
wml::FileSystem::CMemFile* Open(const std::vector<uint8_t>& bytes, size_t length) {
  auto* file = new wml::FileSystem::CMemFile;
  file->Open(4096);
  if (length) file->Write(bytes.data(), static_cast<uint32_t>(length));
  file->Seek(0, 0);
  return file;
}

TEST(CutPictures, TgaAtEveryLengthIntoEveryDepth) {
  // Indexed by cut length, so neighbouring lengths go to different depths. Byte 16 of a TGA header
  // is the pixel depth: 8-bit pictures rotate through all three targets, deeper ones use only the
  // last two.
  const XnPixFormat* targets[] = {&XnPixFormat8, &gColourFormatRGB565, &gColourFormatXRGB8888};
  for (const std::vector<uint8_t>& picture : KitTgas())
    for (size_t length = 0; length <= picture.size(); ++length) {
      std::unique_ptr<wml::FileSystem::CMemFile> file(Open(picture, length));
      XnGraphicFileLoader loader;
      loader.IsValid(*file);
      // Colour pictures into 8 bits would build an inverse colour map per load: slow, and tested elsewhere.
      const XnPixFormat& format = *targets[picture[16] == 8 ? length % 3 : 1 + length % 2];
      std::vector<uint8_t> memory(5 * 3 * 4 + 8, 0xEE);
      XnRenderArea target({5, 3}, format, memory.data(), 0);
      const int32_t result = loader.Load(target, *file, nullptr);
      if (length == picture.size()) {
        ASSERT_EQ(result, 0) << "whole picture";
      }
      ASSERT_EQ(memory[memory.size() - 1], 0xEE) << "nothing written past the target";
    }
}

TEST(CutPictures, JpegAtEveryLength) {
  std::vector<Rgba> pixels;
  for (int i = 0; i < 8 * 8; ++i) pixels.push_back({static_cast<uint8_t>(i * 4), static_cast<uint8_t>(i * 3), 9, 255});
  // libjpeg's warnings for every cut would flood the test output.
  fflush(stderr);
  // Descriptor 2 itself is redirected, since the library prints through C stderr; the copy is kept
  // to undo this. The flush before each switch keeps buffered text on the side it belongs to.
  const int saved = dup(2);
  FILE* quiet = std::fopen("/dev/null", "w");
  dup2(fileno(quiet), 2);
  for (bool grey : {false, true}) {
    const std::vector<uint8_t> picture = kvl::kit::Jpeg(8, 8, grey, pixels, 50);
    for (size_t length = 0; length <= picture.size(); ++length) {
      std::unique_ptr<wml::FileSystem::CMemFile> file(Open(picture, length));
      XnJPEGLoader loader;
      XnRenderArea described;
      loader.ValidImage(*file);
      loader.ReadHeaderInfo(*file, &described);
      std::vector<uint8_t> memory(8 * 8 * 4, 0);
      XnRenderArea target({8, 8}, length % 2 ? XnPixFormat8 : gColourFormatRGB565, memory.data(), 0);
      // Even an empty or cut JPEG must return 0 here. EXPECT lets the loop go on; ASSERT would
      // leave the test with stderr still sent to /dev/null.
      EXPECT_EQ(loader.ReadData(target, *file, nullptr), 0);
    }
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(quiet);
}

// The other loaders' kit pictures, each with the loader that reads it.
struct Other {
  std::vector<uint8_t> bytes;
  int32_t (*read)(wml::FileSystem::CFile&, XnRenderArea&);
  bool colour = false;  // no 8-bit target: an inverse colour map per load would only slow the test
};

// Gives each loader class the same plain function signature, so Other can hold a pointer to it.
// ValidImage may move the file position, hence the Seek before reading; its answer is dropped so
// that refused files are read too.
template <typename Loader>
int32_t ReadWith(wml::FileSystem::CFile& file, XnRenderArea& target) {
  Loader loader;
  Loader::ValidImage(file);
  file.Seek(0, 0);
  return loader.ReadData(target, file, nullptr);
}

std::vector<Other> OtherPictures() {
  using namespace kvl::kit;
  std::vector<Rgba> pixels;
  // Red doubles as the palette index and stays within 0 to 4, which fits both 4-bit pixels and the
  // 16-entry palette.
  for (int i = 0; i < 8 * 4; ++i) pixels.push_back({static_cast<uint8_t>(i % 5), static_cast<uint8_t>(i * 9), 40, 255});
  std::vector<uint8_t> indices;
  for (const Rgba& p : pixels) indices.push_back(p.r);
  const std::vector<Rgba> palette(16, Rgba{10, 20, 30, 0});
  std::vector<Other> out;
  for (int bits : {4, 8, 24}) out.push_back({Bmp(8, 4, bits, false, palette, pixels), ReadWith<XnBMPLoader>, bits == 24});
  out.push_back({Bmp(8, 4, 8, true, palette, pixels), ReadWith<XnBMPLoader>});
  out.push_back({Pcx(8, 4, 1, palette, pixels, true), ReadWith<XnPCXLoader>});
  out.push_back({Pcx(8, 4, 3, {}, pixels), ReadWith<XnPCXLoader>, true});
  for (bool ilbm : {false, true})
    for (bool byteRun : {false, true}) out.push_back({Iff(8, 4, ilbm, byteRun, palette, indices), ReadWith<XnIFFLoader>});
  for (bool interlaced : {false, true}) {
    GifOptions o;
    o.gif89 = interlaced;
    o.interlaced = interlaced;
    o.clearAfter = 5;
    out.push_back({Gif(8, 4, o, palette, indices), ReadWith<XnGIFLoader>});
  }
  for (int mode = 0; mode < 4; ++mode) out.push_back({Tim(mode, 8, 4, palette, pixels), ReadWith<XnTIMLoader>, mode >= 2});
  return out;
}

TEST(CutPictures, OtherFormatsAtEveryLength) {
  const XnPixFormat* targets[] = {&XnPixFormat8, &gColourFormatRGB565, &gColourFormatXRGB8888};
  for (const Other& picture : OtherPictures())
    for (size_t length = 0; length <= picture.bytes.size(); ++length) {
      std::unique_ptr<wml::FileSystem::CMemFile> file(Open(picture.bytes, length));
      std::vector<uint8_t> memory(8 * 4 * 4 + 8, 0xEE);
      // The modulus spreads the depths over the cut lengths; colour pictures skip index 0, the
      // 8-bit target.
      XnRenderArea target({8, 4}, *targets[picture.colour ? 1 + length % 2 : length % 3], memory.data(), 0);
      const int32_t result = picture.read(*file, target);
      if (length == picture.bytes.size()) {
        // Only the uncut picture has to load; a cut one may return any result as long as it stays
        // within the target.
        ASSERT_EQ(result, 0) << "whole picture";
      }
      ASSERT_EQ(memory[memory.size() - 1], 0xEE) << "nothing written past the target";
    }
}

}  // namespace

// Picture loading per megapixel, best of five runs, on 1024 x 768 pictures made by the content kit:
// a 24-bit TGA loaded into 16- and 32-bit areas beside stb_image decoding the same file; a JPEG
// decoded through the game-facing libjpeg bridge beside libjpeg-turbo called directly; and
// XnRAConv::Move from 565 to 8888 beside memcpy of the same bytes.
// Usage: pictures_bench.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// libjpeg's header takes size_t and FILE as declared before it.
#include <jpeglib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb_image.h>

#include "bench/bench_timing.h"
#include "studio/FileSystem.h"
#include "studio/draw/BromGLL.h"
#include "studio/draw/XnRaConvert.h"
#include "studio/draw/jpeg_bridge.h"
#include "tests/kit/pictures.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

void Row(const char* what, double seconds) { std::printf("%-40s %8.3f ms/Mpixel\n", what, seconds * 1000 / kMegapixels); }

std::vector<kvl::kit::Rgba> Picture() {
  std::vector<kvl::kit::Rgba> pixels;
  pixels.reserve(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      pixels.push_back({static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(x / 4), static_cast<uint8_t>(y / 3), 255});
  return pixels;
}

void LoadTga(wml::FileSystem::CMemFile& file, const XnPixFormat& format) {
  XnRenderArea target({kWidth, kHeight}, format, nullptr, 0);
  target.AllocMemory();
  XnGraphicFileLoader loader;
  loader.Load(target, file, nullptr);
  target.FreeMemory();
}

void BridgeDecode(const std::vector<uint8_t>& jpeg) {
  FILE* in = fmemopen(const_cast<uint8_t*>(jpeg.data()), jpeg.size(), "rb");
  game_jpeg::jpeg_error_mgr errors;
  game_jpeg::jpeg_decompress_struct cinfo;
  cinfo.err = game_jpeg::LowWord(game_jpeg::jpeg_std_error(&errors));
  game_jpeg::jpeg_CreateDecompress(&cinfo, game_jpeg::kVersion, game_jpeg::kDecompressSize);
  game_jpeg::jpeg_stdio_src(&cinfo, in);
  game_jpeg::jpeg_read_header(&cinfo, 1);
  game_jpeg::jpeg_start_decompress(&cinfo);
  std::vector<uint8_t> row(cinfo.output_width * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    game_jpeg::JSAMPROW rows[1] = {row.data()};
    game_jpeg::jpeg_read_scanlines(&cinfo, rows, 1);
  }
  game_jpeg::jpeg_finish_decompress(&cinfo);
  game_jpeg::jpeg_destroy_decompress(&cinfo);
  std::fclose(in);
}

void DirectDecode(const std::vector<uint8_t>& jpeg) {
  ::jpeg_decompress_struct cinfo;
  ::jpeg_error_mgr errors;
  cinfo.err = ::jpeg_std_error(&errors);
  ::jpeg_create_decompress(&cinfo);
  ::jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  ::jpeg_read_header(&cinfo, TRUE);
  ::jpeg_start_decompress(&cinfo);
  std::vector<uint8_t> row(cinfo.output_width * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    ::JSAMPROW rows[1] = {row.data()};
    ::jpeg_read_scanlines(&cinfo, rows, 1);
  }
  ::jpeg_finish_decompress(&cinfo);
  ::jpeg_destroy_decompress(&cinfo);
}

// The pixels of an XRGB8888 picture that hold 565's 0x5A5A widened: each channel's top bits are the
// 565 value, whatever the widening puts below them. The drawing library writes a pixel's word with
// its most significant byte first.
int ConvertedPixels(const std::vector<uint8_t>& xrgb) {
  int good = 0;
  for (size_t i = 0; i + 4 <= xrgb.size(); i += 4) {
    const uint32_t v = uint32_t{xrgb[i]} << 24 | uint32_t{xrgb[i + 1]} << 16 | uint32_t{xrgb[i + 2]} << 8 | xrgb[i + 3];
    good += ((v >> 16) & 0xFF) >> 3 == 11 && ((v >> 8) & 0xFF) >> 2 == 18 && (v & 0xFF) >> 3 == 26;
  }
  return good;
}

}  // namespace

int main() {
  const std::vector<kvl::kit::Rgba> pixels = Picture();
  kvl::kit::TgaOptions options;
  const std::vector<uint8_t> tga = kvl::kit::TgaPicture(kWidth, kHeight, options, pixels);
  wml::FileSystem::CMemFile file;
  file.Open(1 << 16);
  file.Write(tga.data(), static_cast<uint32_t>(tga.size()));
  Row("TGA 24 bits into 565", BestOf(5, [&] { LoadTga(file, gColourFormatRGB565); }));
  Row("TGA 24 bits into XRGB8888", BestOf(5, [&] { LoadTga(file, gColourFormatXRGB8888); }));
  Row("TGA 24 bits, stb_image", BestOf(5, [&] {
        int w, h, n;
        stbi_image_free(stbi_load_from_memory(tga.data(), static_cast<int>(tga.size()), &w, &h, &n, 4));
      }));

  const std::vector<uint8_t> jpeg = kvl::kit::Jpeg(kWidth, kHeight, false, pixels, 75);
  Row("JPEG through the bridge", BestOf(5, [&] { BridgeDecode(jpeg); }));
  Row("JPEG, libjpeg-turbo directly", BestOf(5, [&] { DirectDecode(jpeg); }));

  std::vector<uint8_t> from(kWidth * kHeight * 2, 0x5A), to(kWidth * kHeight * 4);
  XnRenderArea source({kWidth, kHeight}, gColourFormatRGB565, from.data(), 0);
  XnRenderArea destination({kWidth, kHeight}, gColourFormatXRGB8888, to.data(), 0);
  Row("XnRAConv::Move 565 to 8888", BestOf(5, [&] { XnRAConv::Move(destination, source, nullptr); }));
  // The conversion's work must have happened, checked before the copies below reuse the bytes: every
  // pixel 0x5A5A of 565 (red 11 of 31, green 18 of 63, blue 26 of 31) widened to 8 bits a channel.
  const int converted = ConvertedPixels(to);
  if (converted != kWidth * kHeight) {
    std::fprintf(stderr, "pictures_bench: XnRAConv::Move converted %d of %d pixels\n", converted, kWidth * kHeight);
    return 1;
  }
  std::vector<uint8_t> copy(to.size());
  Row("memcpy of the 565 bytes", BestOf(5, [&] { std::memcpy(copy.data(), from.data(), from.size()); }));
  Row("memcpy of the 8888 bytes", BestOf(5, [&] { std::memcpy(copy.data(), to.data(), to.size()); }));
  return 0;
}

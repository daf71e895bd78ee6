// The game-facing libjpeg calls and the JPEG picture loader. Only the game side is included here:
// every call below is the bridge's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/arena.h"
#include "studio/draw/XnJPEGLoader.h"
#include "studio/draw/jpeg_bridge.h"
#include "tests/kit/pictures.h"
#include "tests/sound/device/log_capture.h"

// The counter only grows and is shared by the whole program, so a test takes its value first and
// checks the difference.
extern int gMyErrorExitCalls;
void my_error_exit(game_jpeg::jpeg_common_struct* cinfo);

namespace {

using kvl::kit::Rgba;
using namespace game_jpeg;
using wml::FileSystem::CMemFile;

// Holds the bytes in memory and rewinds, since writing leaves the position at the end and a reader
// would find nothing. An empty vector is not written, as its data pointer may be null.
struct MemFile {
  CMemFile file;
  explicit MemFile(const std::vector<uint8_t>& bytes) {
    file.Open(4096);
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, 0);
  }
  wml::FileSystem::CFile& get() { return file; }
};

// Red rises with the column and green with the row, blue stays at 128. The highest value stays
// below 255: in a width of 20 the last column gets 19 * 255 / 20 = 242. Such smooth pictures lose
// little in JPEG, which keeps the tolerances below small.
std::vector<Rgba> Gradient(int width, int height) {
  std::vector<Rgba> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back({static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height), 128, 255});
  return pixels;
}

// A game decoder as the game makes one: error manager first, then the structure.
struct GameDecoder {
  jpeg_error_mgr errors;
  jpeg_decompress_struct cinfo;
  // Follows the order libjpeg callers use: the manager is set up and linked, then its routine
  // replaced, and only then the structure created, so that an error during creation already finds
  // them.
  explicit GameDecoder(size_t size = kDecompressSize, Word errorRoutine = 0) {
    cinfo.err = LowWord(jpeg_std_error(&errors));
    errors.error_exit = errorRoutine;
    jpeg_CreateDecompress(&cinfo, kVersion, size);
  }
  ~GameDecoder() { jpeg_destroy_decompress(&cinfo); }
  // Every row, as the game's loop reads them.
  std::vector<uint8_t> Rows() {
    std::vector<uint8_t> out;
    jpeg_read_header(&cinfo, 1);
    jpeg_start_decompress(&cinfo);
    // The row can be sized only now, because starting the decompressor is what fills in the output
    // width and components.
    std::vector<uint8_t> row(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[1] = {row.data()};
      // A failed read does not promise that output_scanline moves on, so leaving here keeps a
      // broken picture from looping for ever.
      if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
      out.insert(out.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&cinfo);
    return out;
  }
};

// The temporary file vanishes when the caller closes it. The rewind brings the reader to the first
// byte.
FILE* Stream(const std::vector<uint8_t>& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

TEST(JpegBridge, CStreamAndStudioFileGiveEqualPixels) {
  const std::vector<uint8_t> jpeg = kvl::kit::Jpeg(24, 16, false, Gradient(24, 16));
  kvl::test::LogCapture log;
  GameDecoder fromStream;
  FILE* stream = Stream(jpeg);
  jpeg_stdio_src(&fromStream.cinfo, stream);
  const std::vector<uint8_t> a = fromStream.Rows();
  // The stream may close only now: the decoder reads from it while rows are fetched, not in
  // advance.
  std::fclose(stream);
  GameDecoder fromFile;
  MemFile file(jpeg);
  jpeg_stdio_src(&fromFile.cinfo, &file.get());
  const std::vector<uint8_t> b = fromFile.Rows();
  EXPECT_EQ(a.size(), 24u * 16 * 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(fromFile.cinfo.image_width, 24u);
  EXPECT_EQ(fromFile.cinfo.output_scanline, 16u);
  EXPECT_EQ(log.Text(), "") << "the expected version and size log nothing";
}

TEST(JpegBridge, AWrongStructureSizeLogsItsLineAndWorksOn) {
  kvl::test::LogCapture log;
  // 460 is 0x1cc, four bytes less than the 0x1d0 expected. The difference is logged and decoding
  // goes on; the grey picture gives one byte a pixel, hence 64.
  GameDecoder decoder(460);
  EXPECT_TRUE(log.Has("libjpeg: the game made a structure of version 62, size 0x1cc (expected 62, 0x1d0)"));
  MemFile file(kvl::kit::Jpeg(8, 8, true, Gradient(8, 8)));
  jpeg_stdio_src(&decoder.cinfo, &file.get());
  EXPECT_EQ(decoder.Rows().size(), 64u);
}

TEST(JpegBridge, NotAJpegReadsAsNothing) {
  kvl::test::LogCapture log;
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  GameDecoder decoder;
  MemFile file(text);
  jpeg_stdio_src(&decoder.cinfo, &file.get());
  EXPECT_EQ(jpeg_read_header(&decoder.cinfo, 1), 0);
  EXPECT_EQ(jpeg_start_decompress(&decoder.cinfo), 0);
  EXPECT_EQ(decoder.cinfo.output_height, 0u);
  EXPECT_EQ(decoder.cinfo.output_scanline, 0u);
  EXPECT_EQ(decoder.cinfo.image_width, 0u);
  EXPECT_TRUE(log.Has("Not a JPEG file"));

  XnJPEGLoader loader;
  EXPECT_EQ(loader.ValidImage(file.get()), 0);
  // Starts as 5 x 5, so the zeros checked below must have been written by the failed call.
  XnRenderArea described({5, 5}, XnPixFormat8, nullptr, 0);
  EXPECT_EQ(loader.ReadHeaderInfo(file.get(), &described), 0);
  EXPECT_EQ(described.Width(), 0u);
  EXPECT_EQ(described.Height(), 0u);
  std::vector<uint8_t> memory(4 * 4 * 4, 0xEE);
  XnRenderArea target({4, 4}, gColourFormatXRGB8888, memory.data(), 0);
  // ReadData returns 0 even though nothing was decoded, so the result alone does not prove a
  // picture. The target keeps its 0xEE fill.
  EXPECT_EQ(loader.ReadData(target, file.get(), nullptr), 0);
  EXPECT_EQ(memory, std::vector<uint8_t>(64, 0xEE));

  jpeg_decompress_struct never{};
  jpeg_destroy_decompress(&never);  // never created: nothing happens
  EXPECT_EQ(jpeg_read_header(&never, 1), 0);
}

TEST(JpegBridge, ErrorsOfALobbyDecoderGoThroughItsRoutine) {
  kvl::test::LogCapture log;
  const int before = gMyErrorExitCalls;
  // Until the game installs its routine the bridge handles the error alone, whatever word the decoder holds.
  SetGameErrorRoutine(nullptr);
  {
    // The decoder names the routine, but none is installed yet, so the word in the structure is
    // not enough to have it called. The inner scope ends this decoder before the routine is
    // installed.
    GameDecoder alone(kDecompressSize, RoutineWord(my_error_exit));
    MemFile file(std::vector<uint8_t>(40, 0x11));
    jpeg_stdio_src(&alone.cinfo, &file.get());
    EXPECT_EQ(jpeg_read_header(&alone.cinfo, 1), 0);
    EXPECT_EQ(gMyErrorExitCalls, before);
  }
  SetGameErrorRoutine(my_error_exit);
  EXPECT_EQ(GameErrorRoutine(), &my_error_exit);
  GameDecoder decoder(kDecompressSize, RoutineWord(my_error_exit));
  // Asking for a routine's word twice gives the same word, so decoders can share it.
  EXPECT_EQ(RoutineWord(my_error_exit), FindRoutineWord(my_error_exit));
  MemFile file(std::vector<uint8_t>(40, 0x11));
  jpeg_stdio_src(&decoder.cinfo, &file.get());
  EXPECT_EQ(jpeg_read_header(&decoder.cinfo, 1), 0);
  // The routine runs once for the one error, and the message still reaches the log through it.
  EXPECT_EQ(gMyErrorExitCalls, before + 1);
  EXPECT_TRUE(log.Has("Not a JPEG file"));
  // The context has failed for good: later calls do nothing and reach no routine.
  EXPECT_EQ(jpeg_start_decompress(&decoder.cinfo), 0);
  EXPECT_EQ(gMyErrorExitCalls, before + 1);

  // A word that was not handed out by the bridge is reported and not followed as an address.
  outbox_callee::ErrorOutput(0x1234, nullptr);
  EXPECT_TRUE(log.Has("libjpeg: the output_message word 0x1234 is not one the port made"));
}

TEST(JpegBridge, APostcardEncodedAtQuality75DecodesWithinTolerance) {
  const int width = 64, height = 48;
  const std::vector<Rgba> pixels = Gradient(width, height);
  FILE* out = std::tmpfile();
  {
    jpeg_error_mgr errors;
    jpeg_compress_struct cinfo;
    cinfo.err = LowWord(jpeg_std_error(&errors));
    jpeg_CreateCompress(&cinfo, kVersion, kCompressSize);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    // The input colour space must be known before jpeg_set_defaults, which chooses the stored
    // colour space and sampling from it.
    cinfo.in_color_space = kColourSpaceRgb;
    jpeg_set_defaults(&cinfo);
    // The quality comes after the defaults, which would otherwise put their own tables back.
    jpeg_set_quality(&cinfo, 75, 1);
    jpeg_start_compress(&cinfo, 1);
    std::vector<uint8_t> row(width * 3);
    // jpeg_write_scanlines advances next_scanline, which also picks the source row, so the loop
    // needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
      for (int x = 0; x < width; ++x) {
        const Rgba& p = pixels[cinfo.next_scanline * width + x];
        row[3 * x] = p.r;
        row[3 * x + 1] = p.g;
        row[3 * x + 2] = p.b;
      }
      JSAMPROW rows[1] = {row.data()};
      ASSERT_EQ(jpeg_write_scanlines(&cinfo, rows, 1), 1u);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
  }
  // C requires a flush or a reposition between writing a stream and reading it, and the decoder
  // has to begin at the first byte.
  std::fflush(out);
  std::rewind(out);
  GameDecoder decoder;
  jpeg_stdio_src(&decoder.cinfo, out);
  const std::vector<uint8_t> back = decoder.Rows();
  std::fclose(out);
  ASSERT_EQ(back.size(), size_t{width} * height * 3);
  int worst = 0;
  long total = 0;
  for (int i = 0; i < width * height; ++i) {
    const Rgba& p = pixels[i];
    const int d[3] = {back[3 * i] - p.r, back[3 * i + 1] - p.g, back[3 * i + 2] - p.b};
    for (int v : d) {
      worst = std::max(worst, std::abs(v));
      total += std::abs(v);
    }
  }
  EXPECT_LE(worst, 16);
  // The division drops the fraction, so a mean error just under 4 still passes. There are 64 * 48
  // * 3 = 9216 samples.
  EXPECT_LE(total / (width * height * 3), 3);
}

TEST(JpegBridge, CompressingAfterAnErrorEndsTheRowLoop) {
  kvl::test::LogCapture log;
  jpeg_error_mgr errors;
  jpeg_compress_struct cinfo;
  cinfo.err = LowWord(jpeg_std_error(&errors));
  jpeg_CreateCompress(&cinfo, kVersion, kCompressSize);
  // The height is set by hand because a failed write moves next_scanline up to it. A loop that
  // runs while next_scanline is below image_height then ends, where a plain return of 0 would keep
  // it turning.
  cinfo.image_height = 20;
  uint8_t row[3] = {};
  JSAMPROW rows[1] = {row};
  EXPECT_EQ(jpeg_write_scanlines(&cinfo, rows, 1), 0u);  // not started: libjpeg's state error
  EXPECT_TRUE(log.Has("Improper call to JPEG library in state"));
  EXPECT_EQ(cinfo.next_scanline, 20u);
  // Starting properly after the error does not revive the structure; later writes still return 0.
  jpeg_start_compress(&cinfo, 1);
  EXPECT_EQ(jpeg_write_scanlines(&cinfo, rows, 1), 0u);
  EXPECT_EQ(cinfo.next_scanline, 20u);
  jpeg_destroy_compress(&cinfo);
}

TEST(JpegBridge, PicturesWiderThan8192AreRefusedAtTheHeader) {
  kvl::test::LogCapture log;
  // One row of 8200 pixels is small in bytes, so it is the width over 8192 that gets it refused.
  std::vector<Rgba> line(8200, Rgba{10, 10, 10, 255});
  const std::vector<uint8_t> jpeg = kvl::kit::Jpeg(8200, 1, true, line, 20);
  GameDecoder decoder;
  MemFile file(jpeg);
  jpeg_stdio_src(&decoder.cinfo, &file.get());
  EXPECT_EQ(jpeg_read_header(&decoder.cinfo, 1), 0);
  EXPECT_EQ(decoder.cinfo.image_width, 0u);
  EXPECT_EQ(jpeg_start_decompress(&decoder.cinfo), 0);
  EXPECT_EQ(decoder.cinfo.output_height, 0u);
  EXPECT_TRUE(log.Has("libjpeg: a picture of 8200 x 1 is refused"));
}

TEST(JpegBridge, QuantisedGreyGivesAOneRowColourMap) {
  const std::vector<uint8_t> jpeg = kvl::kit::Jpeg(16, 16, true, Gradient(16, 16));
  GameDecoder decoder;
  MemFile file(jpeg);
  jpeg_stdio_src(&decoder.cinfo, &file.get());
  ASSERT_EQ(jpeg_read_header(&decoder.cinfo, 1), 1);
  // Must stand between reading the header, which sets the decoding options to their defaults, and
  // starting, which acts on them.
  decoder.cinfo.quantize_colors = 1;
  ASSERT_EQ(jpeg_start_decompress(&decoder.cinfo), 1);
  const int32_t n = decoder.cinfo.actual_number_of_colors;
  ASSERT_GT(n, 0);
  ASSERT_NE(decoder.cinfo.colormap, 0u);
  // colormap is an offset from the arena's base, not a pointer. It leads to three words, one for
  // each channel, and each of those is again an offset to a row of n values.
  const uint8_t* copy = reinterpret_cast<const uint8_t*>(kvl::gArenaBase + decoder.cinfo.colormap);
  Word offsets[3];
  std::memcpy(offsets, copy, sizeof offsets);
  bool someGrey = false;
  for (int32_t i = 0; i < n; ++i) {
    // Grey lives in the first row alone and the other two are zero, so at least one non-zero value
    // is needed to show that the map was filled at all.
    someGrey |= kvl::gArenaBase[offsets[0] + i] != 0;
    ASSERT_EQ(kvl::gArenaBase[offsets[1] + i], 0);
    ASSERT_EQ(kvl::gArenaBase[offsets[2] + i], 0);
  }
  EXPECT_TRUE(someGrey);

  // The loader gives every channel the grey of the one row.
  XnJPEGLoader loader;
  std::vector<uint8_t> memory(16 * 16);
  XnRenderArea target({16, 16}, XnPixFormat8, memory.data(), 0);
  ASSERT_EQ(loader.ReadData(target, file.get(), nullptr), 0);
  // A palette of zeros would also pass the equality checks, so one clearly light pixel is asked
  // for too.
  bool anyLight = false;
  for (uint8_t index : memory) {
    const XnPalette& e = loader.m_palette[index];
    ASSERT_EQ(e.green, e.red);
    ASSERT_EQ(e.blue, e.red);
    anyLight |= e.red > 100;
  }
  EXPECT_TRUE(anyLight);
}

TEST(JpegLoader, RowsIntoTargetsOfEveryShape) {
  const std::vector<Rgba> pixels = Gradient(20, 10);
  const std::vector<uint8_t> jpeg = kvl::kit::Jpeg(20, 10, false, pixels, 100);
  XnJPEGLoader loader;
  MemFile file(jpeg);
  EXPECT_NE(loader.ValidImage(file.get()), 0);
  XnRenderArea described;
  ASSERT_EQ(loader.ReadHeaderInfo(file.get(), &described), 0);
  EXPECT_EQ(described.Width(), 20u);
  EXPECT_EQ(described.Height(), 10u);
  // Three bytes for each of 20 pixels. The header describes the picture as stored, not the target
  // it will go into.
  EXPECT_EQ(described.m_pitch, 60);
  EXPECT_TRUE(described.m_format.SameAs(gXnJPEGSaverMasks));

  // Narrower and shorter than the picture: the top-left part, nothing outside the target.
  std::vector<uint8_t> memory(12 * 6 * 4 + 16, 0xEE);
  // The picture takes 12 * 6 * 4 = 288 bytes, and the 16 after them are a guard that must keep its
  // 0xEE.
  XnRenderArea target({12, 6}, gColourFormatXRGB8888, memory.data(), 0);
  ASSERT_EQ(loader.ReadData(target, file.get(), nullptr), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint32_t v = XnLoadPixel(target.PixelAt(x, y), 4);
      // The source index still steps by the full width of 20, so the target gets a crop of the
      // picture and not a scaled copy.
      const Rgba& p = pixels[y * 20 + x];
      EXPECT_NEAR(static_cast<int>(v >> 16 & 0xFF), p.r, 12) << x << "," << y;
      EXPECT_NEAR(static_cast<int>(v >> 8 & 0xFF), p.g, 12) << x << "," << y;
      EXPECT_NEAR(static_cast<int>(v & 0xFF), p.b, 12) << x << "," << y;
      // The unused top byte is written as 0 and does not keep the 0xEE fill.
      EXPECT_EQ(v >> 24, 0u);
    }
  EXPECT_EQ(std::vector<uint8_t>(memory.end() - 16, memory.end()), std::vector<uint8_t>(16, 0xEE));
}

TEST(JpegLoader, ATruncatedStudioFileDecodesWithThePrematureEndWarning) {
  const std::vector<Rgba> pixels = Gradient(32, 32);
  std::vector<uint8_t> jpeg = kvl::kit::Jpeg(32, 32, false, pixels, 100);
  // Forty bytes off the end leave the header and the first rows whole, so only the tail has to be
  // made up.
  jpeg.resize(jpeg.size() - 40);
  kvl::test::LogCapture log;
  XnJPEGLoader loader;
  MemFile file(jpeg);
  std::vector<uint8_t> memory(32 * 32 * 2, 0);
  XnRenderArea target({32, 32}, gColourFormatRGB565, memory.data(), 0);
  // Running out of data counts as success for the loader; the log is where the loss shows.
  ASSERT_EQ(loader.ReadData(target, file.get(), nullptr), 0);
  EXPECT_TRUE(log.Has("Premature end of JPEG file"));
  // The first rows came through.
  for (int x = 0; x < 32; ++x)
    EXPECT_NEAR(static_cast<int>(XnLoadPixel(target.PixelAt(x, 0), 2) >> 11), pixels[x].r >> 3, 2) << x;
}

}  // namespace

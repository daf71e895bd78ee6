// The postcard picture; see the header.
#include "game/postcards/postcard_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/log.h"
#include "engine/core/display.h"
#include "game/shell/korvoland.h"
#include "host/kells_core.h"
#include "platform/gl_entry.h"
#include "studio/draw/BromGLL.h"
#include "studio/draw/XnRenderArea.h"
#include "studio/draw/jpeg_bridge.h"

namespace kvl::online::postcard {

// Gathers seven pictures, blends six of them onto the card in the remaining slot, then scales the
// card for a preview or writes it out. load_sources reads the art and makes the card buffer, grab
// fills the screen slot, and generate paints the card that the preview and save read. load_sources
// also empties the screen slot, so it has to run before grab. One box filter, BoxResize, both
// reduces the screen and makes the preview. A slot without pixels is skipped when the layers are
// drawn, so a card can come out with parts missing.
const char* const kSourcePaths[5] = {"data:postcard:kvllogo.tga", "data:postcard:wendmoor.tga",
                                     "data:postcard:stamp.tga", "data:postcard:frank.tga",
                                     "data:postcard:legal.tga"};

namespace {

// Where each layer goes on the card, in drawing order.
struct Layer {
  int slot;
  uint32_t x, y;
};
// The screen comes first because its pixels carry alpha 255 and would cover the two logos, which
// start inside its 320 columns.
constexpr Layer kLayers[] = {{Postcard::kScreen, 0, 0},   {Postcard::kStamp, 544, 0},
                             {Postcard::kFrank, 477, 6},  {Postcard::kLegal, 321, 218},
                             {Postcard::kStudioLogo, 4, 159}, {Postcard::kGameLogo, 182, 0}};

// 8-bit count tables: how many source pixels (or rows) each target one takes, modulo 256.
std::unique_ptr<uint8_t[]> CountTable(uint32_t source, uint32_t target) {
  // The added 32768, half a pixel in 16.16, makes up for what the division cuts off, so for
  // targets up to 32768 the counts add up to source before they are cut to 8 bits. A source of
  // 65536 or more would overflow the product.
  const uint32_t dividend = source * 65536u + 32768u;
  const uint32_t step = target ? dividend / target : dividend;
  std::unique_ptr<uint8_t[]> counts(new (std::nothrow) uint8_t[target ? target : 1]);
  if (!counts) return counts;
  // Each count is the number of whole source pixels passed in one step. For 3 into 2 the step is
  // 229376 / 2 = 114688, or 1.75 pixels, and the counts are 1, 2; for 2 into 4 it is 40960 and
  // they are 0, 1, 0, 1.
  for (uint32_t i = 0; i < target; ++i)
    counts[i] = static_cast<uint8_t>((((i + 1) * step) >> 16) - ((i * step) >> 16));
  return counts;
}

void Put(uint8_t* out, const uint32_t average[4], BoxOutput output) {
  switch (output) {
    // The grab's source is red, green, blue, alpha as OpenGL returns it. That alpha is dropped and
    // 255 put in front, which gives the byte order of the bitmaps.
    case BoxOutput::kGrab:
      out[0] = 255;
      out[1] = static_cast<uint8_t>(average[0]);
      out[2] = static_cast<uint8_t>(average[1]);
      out[3] = static_cast<uint8_t>(average[2]);
      break;
    case BoxOutput::kRgbx:
      out[0] = static_cast<uint8_t>(average[1]);
      out[1] = static_cast<uint8_t>(average[2]);
      out[2] = static_cast<uint8_t>(average[3]);
      out[3] = 255;
      break;
    case BoxOutput::kWord4444: {
      // Averages 0xFB, 0xF8, 0xC6 make the word 0xFFCF, stored as CF, FF. Writing it byte by byte
      // keeps that order on any machine.
      const uint16_t word = static_cast<uint16_t>((average[1] >> 4) << 12 | (average[2] >> 4) << 8 |
                                                  (average[3] >> 4) << 4 | 0xF);
      out[0] = static_cast<uint8_t>(word);
      out[1] = static_cast<uint8_t>(word >> 8);
      break;
    }
  }
}

}  // namespace

// Empty when the table could not be allocated, and also when target is 0.
std::vector<uint8_t> StepCounts(uint32_t source, uint32_t target) {
  auto counts = CountTable(source, target);
  return counts ? std::vector<uint8_t>(counts.get(), counts.get() + target) : std::vector<uint8_t>{};
}

// Works one target row at a time: addRow adds each source row's column averages into sums, which
// are then divided by the number of rows added. Both divisions drop the fraction, so a 2 x 2 block
// of 0, 1 over 1, 2 gives (0 + 1) / 2 = 0 although its mean is 1. The target must have room for
// all its pixels, packed without padding.
bool BoxResize(const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight, uint8_t* target,
               uint32_t targetWidth, uint32_t targetHeight, BoxOutput output) {
  if (!target) return false;
  // A null source counts as an empty picture: no row is read, and the target gets zero colours
  // with the fixed alpha.
  if (!source) sourceWidth = sourceHeight = 0;
  auto columns = CountTable(sourceWidth, targetWidth);
  auto rows = CountTable(sourceHeight, targetHeight);
  // Per target column, the sum over the rows of a block of each row's column average.
  std::unique_ptr<uint32_t[]> sums(new (std::nothrow) uint32_t[static_cast<size_t>(targetWidth) * 4 + 4]);
  if (!columns || !rows || !sums) return false;

  const bool widen = sourceWidth >= 1 && sourceWidth < targetWidth;
  const bool heighten = sourceHeight >= 1 && sourceHeight < targetHeight;
  const uint32_t pixelBytes = output == BoxOutput::kWord4444 ? 2 : 4;
  const size_t rowBytes = static_cast<size_t>(sourceWidth) * 4;

  // Adds one source row's column averages into the sums.
  auto addRow = [&](const uint8_t* row) {
    // Source pixels consumed so far in this row. It never passes sourceWidth, so the subtraction
    // below cannot wrap.
    uint32_t used = 0;
    for (uint32_t i = 0; i < targetWidth; ++i) {
      // A table that wrapped (a reduction of 256 times or more) must still not run past the row.
      const uint32_t count = std::min<uint32_t>(columns[i], sourceWidth - used);
      uint32_t* sum = &sums[static_cast<size_t>(i) * 4];
      if (count == 0) {
        // On a widened axis a zero count repeats the pixel at used without consuming it. From 1 to
        // 4 pixels the counts are 0, 0, 1, 0: at the last column used is already 1, so the index
        // is held at the last pixel.
        if (widen) {
          const uint8_t* p = row + static_cast<size_t>(used < sourceWidth ? used : sourceWidth - 1) * 4;
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
        continue;
      }
      uint32_t block[4] = {0, 0, 0, 0};
      for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* p = row + static_cast<size_t>(used + k) * 4;
        for (int c = 0; c < 4; ++c) block[c] += p[c];
      }
      for (int c = 0; c < 4; ++c) sum[c] += block[c] / count;
      used += count;
    }
  };

  uint32_t rowsUsed = 0;
  uint8_t* out = target;
  for (uint32_t k = 0; k < targetHeight; ++k) {
    std::memset(sums.get(), 0, static_cast<size_t>(targetWidth) * 4 * sizeof(uint32_t));
    uint32_t count = std::min<uint32_t>(rows[k], sourceHeight - rowsUsed);
    // Rows repeat in the same way: rowsUsed stays, so the next target row can use this source row
    // again, and count becomes 1 to match the single row in sums.
    if (count == 0 && heighten) {
      addRow(source + (rowsUsed < sourceHeight ? rowsUsed : sourceHeight - 1) * rowBytes);
      count = 1;
    } else {
      for (uint32_t r = 0; r < count; ++r) addRow(source + (rowsUsed + r) * rowBytes);
      rowsUsed += count;
    }
    for (uint32_t i = 0; i < targetWidth; ++i) {
      uint32_t average[4] = {0, 0, 0, 0};
      // With no rows added the averages stay 0, and nothing is divided by 0.
      if (count)
        for (int c = 0; c < 4; ++c) average[c] = sums[static_cast<size_t>(i) * 4 + c] / count;
      Put(out, average, output);
      out += pixelBytes;
    }
  }
  return true;
}

}  // namespace kvl::online::postcard

using kvl::online::postcard::BoxOutput;
using kvl::online::postcard::BoxResize;

// The sizes are set even when the allocation fails, so test pixels, not width or height, before
// using the picture.
PostcardBitmap::PostcardBitmap(uint32_t w, uint32_t h, uint32_t bpp) : width(w), height(h), bytesPerPixel(bpp) {
  pixels = new (std::nothrow) uint8_t[static_cast<size_t>(w) * h * bpp];
}

PostcardBitmap::~PostcardBitmap() { clear(); }

// Leaves the sizes and the pointer at zero, so a second call does nothing. Postcard's destructor
// clears the slots and their own destructors then clear them again.
void PostcardBitmap::clear() {
  width = height = bytesPerPixel = 0;
  delete[] pixels;
  pixels = nullptr;
}

bool PostcardBitmap::load_from_tga(const char* prefix, const char* name) {
  if (!prefix || !name) return false;
  const std::string path = std::string(prefix) + name;
  XnGraphicFileLoader loader;
  XnRenderArea area;
  if (loader.ReadHeader(path.c_str(), nullptr, &area) < 0) return false;
  const bool indexed = area.m_format.palettised != 0;
  // Every picture that is not bare indices is decoded as 32 bits, whatever its depth in the file,
  // so that the card's layers can always be read four bytes a pixel.
  if (!indexed) area.m_format = XnPixFormat32;
  // Set after the format is chosen, since decoding to 32 bits can change the bytes a row takes.
  area.m_pitch = static_cast<int32_t>(area.Width() * area.BytesPerPixel());
  area.m_memory = nullptr;
  if (area.AllocMemory() < 0) return false;
  if (loader.Load(area, path.c_str(), nullptr, nullptr) < 0) {
    area.FreeMemory();
    return false;
  }
  // The old picture is dropped only once the new one is decoded, so an unreadable file leaves it
  // in place.
  clear();
  const size_t count = static_cast<size_t>(area.Width()) * area.Height();
  pixels = new (std::nothrow) uint8_t[indexed ? count : count * 4];
  if (!pixels) {
    area.FreeMemory();
    return false;
  }
  for (uint32_t y = 0; y < area.Height(); ++y) {
    const uint8_t* from = area.m_memory + static_cast<size_t>(y) * area.m_pitch;
    uint8_t* to = pixels + static_cast<size_t>(y) * area.Width() * (indexed ? 1 : 4);
    if (indexed) {
      std::memcpy(to, from, area.Width());
      continue;
    }
    // The loader's blue, green, red, alpha become alpha, red, green, blue.
    for (uint32_t x = 0; x < area.Width(); ++x, from += 4, to += 4) {
      // A pixel loaded as 10 20 30 FF is stored as FF 30 20 10, with alpha in byte 0, where
      // alphablt reads it.
      to[0] = from[3];
      to[1] = from[2];
      to[2] = from[1];
      to[3] = from[0];
    }
  }
  width = area.Width();
  height = area.Height();
  bytesPerPixel = indexed ? 1 : 4;
  area.FreeMemory();
  return true;
}

namespace {
KellsUtilities::UAllocatorTemporary& TemporaryAllocator() {
  static KellsUtilities::UAllocatorTemporary allocator;
  return allocator;
}
}  // namespace

// Reads the whole screen into pixels, shrinks it into a temporary block, then replaces the large
// buffer with a small one and copies the rows over in reverse. Clearing first means that a failure
// on the way leaves no older screen behind.
bool PostcardBitmap::copy_from_opengl() {
  const int32_t screenWidth = gei_Display.md_ScreenWidth;
  const int32_t screenHeight = gei_Display.md_ScreenHeight;
  clear();
  if (screenWidth <= 0 || screenHeight <= 0) return false;
  const uint32_t w = static_cast<uint32_t>(screenWidth), h = static_cast<uint32_t>(screenHeight);
  pixels = new (std::nothrow) uint8_t[static_cast<size_t>(w) * h * 4];
  if (!pixels) return false;
  width = w;
  height = h;
  bytesPerPixel = 4;
  // The front buffer holds the frame on display. Reading and drawing are both set to the back
  // buffer afterwards, whatever they were set to before.
  glReadBuffer(GL_FRONT);
  // Rows of 4-byte pixels already end on a multiple of 4, so no padding is added and w * h * 4
  // bytes are enough.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, screenWidth, screenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glReadBuffer(GL_BACK);
  glDrawBuffer(GL_BACK);

  constexpr size_t kWorkBytes = Postcard::kScreenWidth * Postcard::kScreenHeight * 4;
  void* work = TemporaryAllocator().Allocate(kWorkBytes);
  if (!work) {
    // Without the reduced copy the full-size read-back must not stand in for the screen picture:
    // it would not fit the card.
    clear();
    return false;
  }
  const bool reduced = BoxResize(pixels, w, h, static_cast<uint8_t*>(work), Postcard::kScreenWidth,
                                 Postcard::kScreenHeight, BoxOutput::kGrab);
  // Frees the full-size copy before the small buffer is allocated, and zeroes the sizes so that a
  // failed allocation leaves a proper empty picture.
  clear();
  pixels = new (std::nothrow) uint8_t[kWorkBytes];
  if (!pixels) {
    KellsUtilities::UDebug("couldn't reallocate 2nd buffer for postcard");
  } else if (reduced) {
    width = Postcard::kScreenWidth;
    height = Postcard::kScreenHeight;
    bytesPerPixel = 4;
    // The read-back's first row is the bottom of the screen: turn it the right way up.
    constexpr size_t kRow = Postcard::kScreenWidth * 4;
    for (uint32_t y = 0; y < Postcard::kScreenHeight; ++y)
      std::memcpy(pixels + y * kRow, static_cast<uint8_t*>(work) + (Postcard::kScreenHeight - 1 - y) * kRow, kRow);
  } else {
    clear();
  }
  TemporaryAllocator().Free(work);
  return true;
}

void PostcardBitmap::alphablt(PostcardBitmap& destination, uint32_t x, uint32_t y) const {
  if (!pixels || !destination.pixels || bytesPerPixel != 4 || destination.bytesPerPixel != 4) return;
  // Tested first so that the unsigned subtractions below cannot wrap. The stamp at x 544 on a
  // 640-pixel card has 96 columns of room; anything wider is cut off.
  if (x >= destination.width || y >= destination.height) return;
  const uint32_t columns = std::min(width, destination.width - x);
  const uint32_t rows = std::min(height, destination.height - y);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* from = pixels + static_cast<size_t>(r) * width * 4;
    uint8_t* to = destination.pixels + (static_cast<size_t>(y + r) * destination.width + x) * 4;
    for (uint32_t c = 0; c < columns; ++c, from += 4, to += 4) {
      // Each colour moves alpha / 256 of the way to the source: 200 over 100 at alpha 128 gives
      // 100 + (12800 >> 8) = 150. Alpha 0 changes no colour, and at alpha 255 white over black
      // reaches 254.
      const int32_t alpha = from[0];
      to[0] = 255;
      for (int k = 1; k < 4; ++k)
        to[k] = static_cast<uint8_t>(to[k] + (((static_cast<int32_t>(from[k]) - to[k]) * alpha) >> 8));
    }
  }
}

// Output rows are packed with no pitch, so the buffer needs w * h * 4 bytes for format 1 and w * h
// * 2 for format 2.
bool PostcardBitmap::resize_into_buffer(uint8_t* buffer, int32_t w, int32_t h, int32_t format) const {
  if (!buffer || w < 0 || h < 0 || (format != 1 && format != 2)) return false;
  // Only a 4-byte picture can be scaled; a picture without pixels scales as an empty one.
  if (pixels && bytesPerPixel != 4) return false;
  return BoxResize(pixels, pixels ? width : 0, pixels ? height : 0, buffer, static_cast<uint32_t>(w),
                   static_cast<uint32_t>(h), format == 1 ? BoxOutput::kRgbx : BoxOutput::kWord4444);
}

Postcard::~Postcard() {
  for (int slot = kSlotCount - 1; slot >= 0; --slot) slots[slot].clear();
}

void Postcard::clear() {
  for (PostcardBitmap& slot : slots) slot.clear();
}

bool Postcard::load_sources() {
  // The index picks both the slot and the path, so kSourcePaths and the start of the Slot enum
  // must keep the same order.
  for (int slot = 0; slot < 5; ++slot)
    slots[slot].load_from_tga("", FindFilePath(kvl::online::postcard::kSourcePaths[slot], 1));
  PostcardBitmap& card = slots[kCard];
  card.clear();
  card.pixels = new (std::nothrow) uint8_t[kCardWidth * kCardHeight * 4];
  // The sizes are set only when the buffer exists; Compose tests them before it draws the layers.
  if (card.pixels) {
    card.width = kCardWidth;
    card.height = kCardHeight;
    card.bytesPerPixel = 4;
  }
  slots[kScreen].clear();
  return true;
}

bool Postcard::grab(const void*) {
  // The result can be ignored: a failed read-back leaves the slot empty.
  slots[kScreen].copy_from_opengl();
  return true;
}

// The background goes to target but the layers go to the card slot, so a whole card needs target
// to be that slot's own pixels, as generate passes them. The fill writes 640 * 240 * 4 = 614400
// bytes.
void Compose(Postcard& card, uint8_t* target) {
  if (!target) return;
  for (uint32_t i = 0; i < Postcard::kCardWidth * Postcard::kCardHeight; ++i)
    std::memcpy(target + static_cast<size_t>(i) * 4, kvl::online::postcard::kBackground, 4);
  PostcardBitmap& onto = card.slots[Postcard::kCard];
  if (onto.width != Postcard::kCardWidth || onto.height != Postcard::kCardHeight) return;
  for (const auto& layer : kvl::online::postcard::kLayers) card.slots[layer.slot].alphablt(onto, layer.x, layer.y);
}

void Postcard::generate() { Compose(*this, slots[kCard].pixels); }

bool Postcard::generate_preview_into_buffer(uint8_t* buffer, int32_t w, int32_t h, int32_t format) const {
  return slots[kCard].resize_into_buffer(buffer, w, h, format);
}

// A failure after the file is opened leaves whatever was written at path.
bool Postcard::save(const char* path) const {
  const PostcardBitmap& card = slots[kCard];
  if (!path || !card.pixels || card.bytesPerPixel != 4) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(card.width) * card.height * 3);
  // Copies from byte 1 to leave out alpha, since the encoder is told to expect 3 bytes a pixel.
  for (size_t i = 0, n = static_cast<size_t>(card.width) * card.height; i < n; ++i)
    std::memcpy(&rgb[i * 3], card.pixels + i * 4 + 1, 3);

  game_jpeg::jpeg_error_mgr errors;
  game_jpeg::jpeg_compress_struct info{};
  // libjpeg needs its error handler in place before jpeg_CreateCompress, which can already report
  // an error.
  info.err = game_jpeg::LowWord(game_jpeg::jpeg_std_error(&errors));
  FILE* file = std::fopen(path, "wb");
  if (!file) {
    // Reported, and the card is simply not sent: the game goes on.
    kvl::LogRawF("can't open %s\n", path);
    return false;
  }
  game_jpeg::jpeg_CreateCompress(&info, game_jpeg::kVersion, sizeof info);
  game_jpeg::jpeg_stdio_dest(&info, file);
  info.image_width = card.width;
  info.image_height = card.height;
  info.input_components = 3;
  // jpeg_set_defaults derives its settings from the input colour space, so that comes first; the
  // quality comes after, or the defaults would replace it.
  info.in_color_space = game_jpeg::kColourSpaceRgb;
  game_jpeg::jpeg_set_defaults(&info);
  game_jpeg::jpeg_set_quality(&info, 75, 1);
  game_jpeg::jpeg_start_compress(&info, 1);
  uint32_t written = 0;
  while (info.next_scanline < info.image_height) {
    game_jpeg::JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * card.width * 3];
    // A libjpeg error makes the bridge return 0 and end the loop.
    written += game_jpeg::jpeg_write_scanlines(&info, &row, 1);
  }
  game_jpeg::jpeg_finish_compress(&info);
  game_jpeg::jpeg_destroy_compress(&info);
  // A full disk may show only when buffered bytes are written out, so the flush and the close both
  // count. They are separate statements so that the file is closed even after a failed flush.
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  if (written != card.height || !flushed || !closed) {
    kvl::LogRawF("postcard: the picture could not be written to %s\n", path);
    return false;
  }
  return true;
}

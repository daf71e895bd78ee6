// The postcard picture: a 640 x 240 card whose left half is a reduced copy of the game screen and
// whose right half is the back of a card (stamp, franking mark, legal notice), with the game's and
// the studio's logos over the screen half. A PostcardBitmap holds one picture; a Postcard holds the
// seven of one card, composes them, previews the card and writes it as a JPEG file for the mail.
#pragma once

#include <cstdint>
#include <vector>

// One picture. Rows run top to bottom; a 4-byte pixel holds alpha, red, green, blue in that order
// (the 32-bit ARGB pixel buffers of the platform layer). An 8-bit TGA loads as bare indices, 1 byte
// per pixel.
class PostcardBitmap {
 public:
  PostcardBitmap() = default;
  // The pixels' contents are not set; when they cannot be had they stay null.
  PostcardBitmap(uint32_t width, uint32_t height, uint32_t bytesPerPixel);
  ~PostcardBitmap();
  PostcardBitmap(const PostcardBitmap&) = delete;
  PostcardBitmap& operator=(const PostcardBitmap&) = delete;

  void clear();
  // The TGA picture at prefix followed by name; a null prefix or name, or a picture that cannot be
  // read, gives false and leaves the picture as it was.
  bool load_from_tga(const char* prefix, const char* name);
  // The game screen (the display's current size) read back from the renderer and reduced to 320 x 240.
  bool copy_from_opengl();
  // Blends this picture onto the destination with its top-left pixel at (x, y). Only what lies on
  // the destination is drawn, and only 4-byte pictures onto 4-byte destinations.
  void alphablt(PostcardBitmap& destination, uint32_t x, uint32_t y) const;
  // This 4-byte picture box-scaled into width x height pixels of format 1 (red, green, blue, 255)
  // or 2 (16-bit 4-4-4-4 words, alpha nibble 0xF); false, writing nothing, when it cannot be done.
  bool resize_into_buffer(uint8_t* buffer, int32_t width, int32_t height, int32_t format) const;

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerPixel = 0;
  uint8_t* pixels = nullptr;
};

class Postcard {
 public:
  enum Slot : int { kGameLogo, kStudioLogo, kStamp, kFrank, kLegal, kCard, kScreen, kSlotCount };
  static constexpr uint32_t kCardWidth = 640;
  static constexpr uint32_t kCardHeight = 240;
  static constexpr uint32_t kScreenWidth = 320;
  static constexpr uint32_t kScreenHeight = 240;

  Postcard() = default;
  ~Postcard();
  Postcard(const Postcard&) = delete;
  Postcard& operator=(const Postcard&) = delete;

  void clear();
  // The five card pictures from the game's files (a missing one leaves its slot empty), a fresh
  // card buffer and no screen picture. Always true.
  bool load_sources();
  // The screen picture from the renderer; the surface description is not read. Always true.
  bool grab(const void* lockedSurface);
  // Composes the card afresh into the card slot.
  void generate();
  bool generate_preview_into_buffer(uint8_t* buffer, int32_t width, int32_t height, int32_t format) const;
  // The card as a JPEG file of quality 75; false when the file cannot be written.
  bool save(const char* path) const;

  PostcardBitmap slots[kSlotCount];
};

// The card's background, then its six layers in their order and places, onto the card slot.
void Compose(Postcard& card, uint8_t* target);

namespace kvl::online::postcard {

// The game paths of the five card pictures, in slot order.
extern const char* const kSourcePaths[5];
// Background colour bytes: alpha, red, green, blue.
inline constexpr uint8_t kBackground[4] = {0xFF, 0xFB, 0xF8, 0xC6};

// The target pixels the box resize writes.
enum class BoxOutput {
  kGrab,      // 255, then the averages of source bytes 0, 1, 2
  kRgbx,      // the averages of source bytes 1, 2, 3, then 255
  kWord4444,  // one little-endian word of the top nibbles of bytes 1, 2, 3, low nibble 0xF
};

// The count table of one axis: how many of `source` pixels each of `target` pixels takes, modulo 256.
std::vector<uint8_t> StepCounts(uint32_t source, uint32_t target);

// Box-scales a W x H picture of 4-byte pixels into w x h target pixels: integer 16.16 steps, each
// target pixel the truncated average of its source block, columns first. A widened axis repeats
// pixels without consuming them. Never reads past the source. False when its tables cannot be had.
bool BoxResize(const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight, uint8_t* target,
               uint32_t targetWidth, uint32_t targetHeight, BoxOutput output);

}  // namespace kvl::online::postcard

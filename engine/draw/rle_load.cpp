/*
 * Keeps a picture as run-length packed palette indices and unpacks it into a texture on demand.
 * LoadSprite or SetData fills the buffer, which the object owns; size and palette are set
 * separately, and the palette is not copied, so it must outlive the decoding. Decompress then
 * works row by row, scaling by nearest sample as it goes.
 */
#include "engine/draw/rle_load.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/file_callbacks.h"
#include "host/msl.h"

CRLELoad::~CRLELoad() { std::free(mpv_Data); }

int CRLELoad::Close() {
  std::free(mpv_Data);
  mpv_Data = nullptr;
  mSize = 0;
  mWidth = mHeight = 0;
  return 1;
}

int CRLELoad::LoadSprite(void* file, int32_t size) {
  if (mpv_Data) msl_assertion_failed("run-length data held", __FILE__, __LINE__);
  if (size <= 0) return 0;
  mpv_Data = static_cast<uint8_t*>(std::malloc(size));
  if (!mpv_Data) return 0;
  // Keeps the count gFileRead returns, so decoding ends where the data does after a short read.
  mSize = static_cast<int32_t>(gFileRead(mpv_Data, 1, size, file));
  return 1;
}

int CRLELoad::SetData(const void* data, int32_t size) {
  if (mpv_Data) msl_assertion_failed("run-length data held", __FILE__, __LINE__);
  if (size <= 0) return 0;
  mpv_Data = static_cast<uint8_t*>(std::malloc(size));
  if (!mpv_Data) return 0;
  std::memcpy(mpv_Data, data, size);
  mSize = size;
  return 1;
}

namespace {

// Decodes one row record's runs into width indices; runs are cut at the row width and the data end.
void DecodeRow(const uint8_t*& at, const uint8_t* end, uint8_t* indices, int32_t width) {
  if (at >= end) {
    std::memset(indices, 0, width);
    return;
  }
  ++at;  // the row's length byte
  int32_t x = 0;
  while (x < width && at < end) {
    // A positive count is followed by that many indices, a negative one by a single index to
    // repeat: 03 05 06 07 FE 09 gives 5 6 7 9 9.
    const int8_t c = static_cast<int8_t>(*at++);
    if (c > 0) {
      // Indices past the row width are still consumed, which keeps the next row's start in step.
      for (int32_t i = 0; i < c && at < end; ++i, ++at)
        if (x < width) indices[x++] = *at;
    } else if (c < 0) {
      if (at >= end) break;
      const uint8_t index = *at++;
      for (int32_t i = 0; i < -c && x < width; ++i) indices[x++] = index;
    } else {
      if (at < end) ++at;
    }
  }
  if (x < width) std::memset(indices + x, 0, width - x);
}

}  // namespace

int CRLELoad::Decompress(SUnpackDestination* destination) {
  const int32_t wd = destination->i_Width, hd = destination->i_Height;
  if (wd == 0 || hd == 0) msl_assertion_failed("destination size", __FILE__, __LINE__);
  if (!mpv_Data || !mPalette || mWidth <= 0 || mHeight <= 0 || !destination->pv_Data) return 1;
  const int32_t bytes = TextureBytesPerPixel();
  // Steps are 16.16 fixed point: 64 texels into 32 give 0x20000, so column 3 takes source column
  // 6.
  const int32_t sx = static_cast<int32_t>((int64_t{mWidth} << 16) / wd);
  const int32_t sy = static_cast<int32_t>((int64_t{mHeight} << 16) / hd);
  const int32_t pitch = destination->i_Pitch ? destination->i_Pitch : wd * bytes;
  std::vector<uint8_t> row(mWidth);
  const uint8_t* at = mpv_Data;
  const uint8_t* end = mpv_Data + mSize;
  auto* out = static_cast<uint8_t*>(destination->pv_Data);
  uint8_t* previous = nullptr;
  int32_t written = 0;
  enum { kDecode, kRepeat, kSkip } state = kDecode;
  int32_t a = 0;
  for (int32_t i = 0; i < mHeight && written < hd; ++i) {
    if (state == kDecode) {
      a += sy;
      DecodeRow(at, end, row.data(), mWidth);
      for (int32_t j = 0; j < wd; ++j) {
        const int32_t source = static_cast<int32_t>((int64_t{j} * sx) >> 16);
        std::memcpy(out + j * bytes, mPalette + row[source < mWidth ? source : mWidth - 1] * bytes, bytes);
      }
      previous = out;
      out += pitch;
      ++written;
    } else if (state == kRepeat) {
      a += sy;
      if (previous) std::memcpy(out, previous, static_cast<size_t>(wd) * bytes);
      previous = out;
      out += pitch;
      ++written;
    } else if (at < end) {
      // Skips a row by its length byte without decoding it; a byte of 0x80 or more counts as
      // length 0.
      at += 1 + static_cast<uint8_t>(static_cast<int8_t>(*at) < 0 ? 0 : *at);
    }
    // Chooses what the next pass does. At half height sy is 0x20000: a row is decoded, a reaches
    // 0x20000 and the next row is skipped, then a is 0x10000 and decoding resumes.
    if (a < 0x20000) {
      state = (a & 0x10000) ? kDecode : kRepeat;
      a &= 0xFFFF;
    } else {
      state = kSkip;
      a -= 0x10000;
    }
  }
  return 1;
}

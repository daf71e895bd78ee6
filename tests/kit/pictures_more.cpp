// The content kit's writers of BMP, PCX, IFF, GIF and TIM pictures.
#include <map>
#include <string>

#include "tests/kit/bytes.h"
#include "tests/kit/pictures.h"

namespace kvl::kit {

namespace {

// Each writer builds one whole picture file in memory as a byte vector and keeps no state between
// calls, so the same arguments give the same bytes. Sizes or offsets that precede the pixel data
// force an order: the pixel data is gathered first and the header written around it, or a size is
// patched in at the end. Bitmap and IFF rows share one run splitter that takes the format's own
// encoding as two callbacks, while PCX and GIF pack by their own rules. Arguments are not checked:
// pixel or index vectors must hold at least width x height entries. The cursor strip only paints
// pixels and leaves the encoding to TgaPicture.
void Text(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + 4); }

// A byte run packing: repeats of 3 or more as runs, the rest as literals.
template <typename Run, typename Literal>
void Runs(const uint8_t* p, size_t n, size_t most, Run run, Literal literal) {
  size_t i = 0;
  while (i < n) {
    size_t same = 1;
    while (i + same < n && same < most && p[i + same] == p[i]) ++same;
    if (same >= 3) {
      run(p[i], same);
      i += same;
      continue;
    }
    size_t count = 0;
    while (i + count < n && count < most &&
           !(i + count + 2 < n && p[i + count] == p[i + count + 1] && p[i + count] == p[i + count + 2]))
      ++count;
    literal(p + i, count);
    i += count;
  }
}

}  // namespace

std::vector<uint8_t> Bmp(int width, int height, int bits, bool runLength, const std::vector<Rgba>& palette,
                         const std::vector<Rgba>& pixels) {
  std::vector<uint8_t> data;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored as
  // 16.
  const int rowBytes = ((width * bits + 31) / 32) * 4;
  for (int row = height - 1; row >= 0; --row) {
    const Rgba* p = &pixels[row * width];
    // The run-length branch writes whole bytes as indices and never looks at `bits`, so it is
    // meant for 8-bit pictures only.
    if (runLength) {
      std::vector<uint8_t> indices;
      for (int x = 0; x < width; ++x) indices.push_back(p[x].r);
      Runs(indices.data(), indices.size(), 255,
           [&](uint8_t v, size_t n) {
             data.push_back(static_cast<uint8_t>(n));
             data.push_back(v);
           },
           [&](const uint8_t* q, size_t n) {
             // After a zero byte the values 0, 1 and 2 are escapes (end of line, end of bitmap,
             // move), so a literal of one or two pixels cannot use the counted form and goes out
             // as runs of length 1.
             if (n < 3) {
               for (size_t i = 0; i < n; ++i) {
                 data.push_back(1);
                 data.push_back(q[i]);
               }
               return;
             }
             data.push_back(0);
             data.push_back(static_cast<uint8_t>(n));
             data.insert(data.end(), q, q + n);
             // Counted literals are padded to an even length; the count itself leaves the pad byte
             // out.
             if (n & 1) data.push_back(0);
           });
      data.push_back(0);
      // Row 0 is stored last, so it ends with the end of bitmap mark, the others with end of line.
      data.push_back(row == 0 ? 1 : 0);
      continue;
    }
    std::vector<uint8_t> bytes(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      // Two pixels share a byte, the left one in the high half.
      if (bits == 4)
        bytes[x / 2] |= static_cast<uint8_t>((p[x].r & 15) << (x % 2 ? 0 : 4));
      else if (bits == 8)
        bytes[x] = p[x].r;
      else {
        bytes[3 * x] = p[x].b;
        bytes[3 * x + 1] = p[x].g;
        bytes[3 * x + 2] = p[x].r;
      }
    }
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  const uint32_t tableBytes = bits == 24 ? 0 : static_cast<uint32_t>(palette.size() * 4);
  // 14 bytes of file header and 40 of info header, then the colour table.
  const uint32_t offset = 54 + tableBytes;
  std::vector<uint8_t> out = {'B', 'M'};
  Put32(out, offset + static_cast<uint32_t>(data.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, runLength ? 1 : 0);
  Put32(out, static_cast<uint32_t>(data.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, bits == 24 ? 0 : static_cast<uint32_t>(palette.size()));
  Put32(out, 0);
  if (bits != 24)
    for (const Rgba& e : palette) out.insert(out.end(), {e.b, e.g, e.r, 0});
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> Pcx(int width, int height, int planes, const std::vector<Rgba>& palette,
                         const std::vector<Rgba>& pixels, bool runsAcrossRows) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  // Lines have an even byte count per plane: width 5 gives 6.
  const int bytesPerLine = (width + 1) & ~1;
  // The header holds the last column and row, not the size, hence the minus one.
  out[8] = static_cast<uint8_t>(width - 1);
  out[9] = static_cast<uint8_t>((width - 1) >> 8);
  out[10] = static_cast<uint8_t>(height - 1);
  out[11] = static_cast<uint8_t>((height - 1) >> 8);
  out[65] = static_cast<uint8_t>(planes);
  out[66] = static_cast<uint8_t>(bytesPerLine);
  out[67] = static_cast<uint8_t>(bytesPerLine >> 8);
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < planes; ++plane)
      for (int x = 0; x < bytesPerLine; ++x) {
        // The padding column repeats the row's last pixel, so it can extend a run instead of
        // breaking it.
        const Rgba& p = pixels[y * width + (x < width ? x : width - 1)];
        raw.push_back(planes == 1 ? p.r : plane == 0 ? p.r : plane == 1 ? p.g : p.b);
      }
  const size_t rowBytes = static_cast<size_t>(bytesPerLine) * planes;
  // A count byte has its two top bits set and the length in the other six, hence the limit of 63.
  // A single byte of 0xC0 or more would read as a count, so it goes out as a run of one: 0xC5
  // becomes 0xC1 0xC5.
  const auto pack = [&](const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
      size_t same = 1;
      while (i + same < n && same < 63 && p[i + same] == p[i]) ++same;
      if (same > 1 || p[i] >= 0xC0) {
        out.push_back(static_cast<uint8_t>(0xC0 | same));
        out.push_back(p[i]);
      } else {
        out.push_back(p[i]);
      }
      i += same;
    }
  };
  if (runsAcrossRows)
    pack(raw.data(), raw.size());
  else
    for (int y = 0; y < height; ++y) pack(raw.data() + y * rowBytes, rowBytes);
  // The value 12 marks a palette. Without one a 0 stands here, and 768 zero bytes still follow.
  out.push_back(palette.empty() ? 0 : 12);
  for (int i = 0; i < 256; ++i) {
    const Rgba e = i < static_cast<int>(palette.size()) ? palette[i] : Rgba{0, 0, 0, 0};
    out.insert(out.end(), {e.r, e.g, e.b});
  }
  return out;
}

std::vector<uint8_t> Iff(int width, int height, bool ilbm, bool byteRun, const std::vector<Rgba>& palette,
                         const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> body;
  // Each plane's row is rounded up to 16 bits: width 17 gives 4 bytes.
  const int planeRowBytes = 2 * ((width + 15) / 16);
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    if (ilbm) {
      // The row holds its eight planes one after the other, lowest bit first, with the leftmost
      // pixel in the top bit of a byte.
      row.assign(static_cast<size_t>(planeRowBytes) * 8, 0);
      for (int x = 0; x < width; ++x)
        for (int p = 0; p < 8; ++p)
          if (indices[y * width + x] >> p & 1) row[p * planeRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    } else {
      row.assign(indices.begin() + y * width, indices.begin() + (y + 1) * width);
      if (width & 1) row.push_back(0);
    }
    if (!byteRun) {
      body.insert(body.end(), row.begin(), row.end());
      continue;
    }
    // The whole row is packed at once, so in an ILBM a run may pass from one plane into the next,
    // but never into another row.
    Runs(row.data(), row.size(), 128,
         [&](uint8_t v, size_t n) {
           // A run of n is stored as 1 - n in a signed byte: 3 gives -2 (0xFE), 128 gives -127.
           // The limit of 128 keeps -128, which is no run, from appearing.
           body.push_back(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(n))));
           body.push_back(v);
         },
         [&](const uint8_t* q, size_t n) {
           body.push_back(static_cast<uint8_t>(n - 1));
           body.insert(body.end(), q, q + n);
         });
  }
  std::vector<uint8_t> out;
  Text(out, "FORM");
  // Holds the place of the FORM size, which is filled in once everything is written.
  PutBe32(out, 0);
  Text(out, ilbm ? "ILBM" : "PBM ");
  Text(out, "BMHD");
  PutBe32(out, 20);
  PutBe16(out, static_cast<uint32_t>(width));
  PutBe16(out, static_cast<uint32_t>(height));
  PutBe32(out, 0);
  out.insert(out.end(), {8, 0, static_cast<uint8_t>(byteRun ? 1 : 0), 0, 0, 0, 1, 1});
  PutBe16(out, static_cast<uint32_t>(width));
  PutBe16(out, static_cast<uint32_t>(height));
  if (!palette.empty()) {
    Text(out, "CMAP");
    PutBe32(out, 768);
    for (int i = 0; i < 256; ++i) {
      const Rgba e = i < static_cast<int>(palette.size()) ? palette[i] : Rgba{0, 0, 0, 0};
      out.insert(out.end(), {e.r, e.g, e.b});
    }
  }
  Text(out, "BODY");
  PutBe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  // Chunks start at even offsets. The pad byte is not in the BODY size but does count in the FORM
  // size, so it must be added before that is computed.
  if (body.size() & 1) out.push_back(0);
  const uint32_t form = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(form >> (24 - 8 * i));
  return out;
}

std::vector<uint8_t> Gif(int width, int height, const GifOptions& o, const std::vector<Rgba>& palette,
                         const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> out;
  const char* signature = o.gif89 ? "GIF89a" : "GIF87a";
  out.insert(out.end(), signature, signature + 6);
  Put16(out, static_cast<uint32_t>(width));
  Put16(out, static_cast<uint32_t>(height));
  // The top bit announces the global table; the low three bits give its size, 256 entries.
  out.push_back(palette.empty() ? 0x07 : 0xF7);
  out.push_back(0);
  out.push_back(0);
  if (!palette.empty())
    for (int i = 0; i < 256; ++i) {
      const Rgba e = i < static_cast<int>(palette.size()) ? palette[i] : Rgba{0, 0, 0, 0};
      out.insert(out.end(), {e.r, e.g, e.b});
    }
  if (o.gif89) out.insert(out.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(width));
  Put16(out, static_cast<uint32_t>(height));
  out.push_back(o.interlaced ? 0x40 : 0);
  const int minimum = 8;
  out.push_back(minimum);

  // Rows in the order they are stored.
  std::vector<uint8_t> stream;
  if (o.interlaced) {
    // Four passes; a picture of 8 rows is stored as 0, 4, 2, 6, 1, 3, 5, 7.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = starts[pass]; y < height; y += steps[pass])
        stream.insert(stream.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
  } else {
    stream = indices;
  }
  // LZW. The width of each code follows the decoder, which adds its entry one code later.
  const int clear = 1 << minimum, end = clear + 1, firstFree = clear + 2;
  std::vector<uint8_t> data;
  uint32_t bits = 0, count = 0;
  int next = firstFree, sinceClear = 0;
  // Appends a code, low bits first. Since the decoder's table is one entry behind, the width comes
  // from next - 1: the 256th code after a clear is the first of 10 bits, when next is 513. Widths
  // stop at 12 bits.
  const auto emit = [&](int code) {
    const int decoderNext = sinceClear == 0 ? firstFree : std::min(next - 1, 4096);
    int size = minimum + 1;
    while (decoderNext >= (1 << size) && size < 12) ++size;
    bits |= static_cast<uint32_t>(code) << count;
    count += static_cast<uint32_t>(size);
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
    ++sinceClear;
  };
  // Maps a string's code and the pixel after it to the longer string's code. Single pixels are
  // their own codes and need no entry: pixels 7 7 7 emit 7, enter (7, 7) as 258, then emit 258.
  std::map<std::pair<int, int>, int> table;
  const auto reset = [&] {
    table.clear();
    next = firstFree;
    sinceClear = 0;
  };
  // A clear code goes out at the width in force before it, so emit must come before reset, here
  // and in the loop.
  emit(clear);
  reset();
  int codes = 0;
  // Negative means no string has begun; an empty picture yields just the clear and end codes.
  int current = -1;
  for (uint8_t pixel : stream) {
    if (current < 0) {
      current = pixel;
      continue;
    }
    const auto found = table.find({current, pixel});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    emit(current);
    ++codes;
    if (next < 4096) table[{current, pixel}] = next++;
    current = pixel;
    // By now current is a single pixel, whose code needs no table entry, so the string begun
    // survives the clear.
    if ((o.clearAfter && codes % o.clearAfter == 0) || (o.clearWhenFull && next == 4096)) {
      emit(clear);
      reset();
    }
  }
  if (current >= 0) emit(current);
  emit(end);
  if (count > 0) data.push_back(static_cast<uint8_t>(bits));
  // Data travels in blocks of at most 255 bytes, each led by its length; a zero length ends them.
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

std::vector<uint8_t> Tim(int mode, int width, int height, const std::vector<Rgba>& clut, const std::vector<Rgba>& pixels) {
  std::vector<uint8_t> out;
  Put32(out, 0x10);
  const bool table = mode < 2;
  Put32(out, static_cast<uint32_t>(mode | (table ? 8 : 0)));
  // Red sits in the lowest five bits: (255, 128, 8) gives 31 + 16 * 32 + 1 * 1024 = 0x061F.
  const auto colour = [](const Rgba& e) { return static_cast<uint32_t>(e.r >> 3 | (e.g >> 3) << 5 | (e.b >> 3) << 10); };
  if (table) {
    // A block's length counts its own 4 bytes and the 8 of position and size.
    Put32(out, 12 + 2 * static_cast<uint32_t>(clut.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(clut.size()));
    Put16(out, 1);
    for (const Rgba& e : clut) Put16(out, colour(e));
  }
  // Widths are stored in 16-bit units: 8 pixels make 2, 4, 8 or 12 units in modes 0 to 3.
  const int units = mode == 0 ? width / 4 : mode == 1 ? width / 2 : mode == 2 ? width : width * 3 / 2;
  Put32(out, 12 + 2 * static_cast<uint32_t>(units * height));
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(units));
  Put16(out, static_cast<uint32_t>(height));
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) {
      const Rgba& p = pixels[y * width + x];
      if (mode == 0) {
        // The left pixel takes the low half of the byte, the reverse of the 4-bit bitmap.
        if (x % 2 == 0)
          row.push_back(p.r & 15);
        else
          row.back() |= static_cast<uint8_t>((p.r & 15) << 4);
      } else if (mode == 1) {
        row.push_back(p.r);
      } else if (mode == 2) {
        // Alpha of 128 or more sets the top bit; colour table entries never get it.
        Put16(row, colour(p) | (p.a >= 128 ? 0x8000u : 0u));
      } else {
        row.insert(row.end(), {p.r, p.g, p.b});
      }
    }
    // Keeps the row at the length the header promised, even when the width is not a proper
    // multiple.
    row.resize(static_cast<size_t>(units) * 2, 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace kvl::kit

namespace kvl::kit {

// Red repeats after 4 frames and green after 5, so 20 frames in a row differ. Blue stays at 90, so
// no frame matches the magenta background.
Rgba CursorFrameColour(int frame) {
  return Rgba{static_cast<uint8_t>(40 + 60 * (frame % 4)), static_cast<uint8_t>(200 - 30 * (frame % 5)), 90, 255};
}

std::vector<uint8_t> CursorStrip(int frames, int extra, int height, int bits) {
  const int width = frames * 32 + extra;
  std::vector<Rgba> pixels(static_cast<size_t>(width) * height, Rgba{255, 0, 255, 255});
  // Each square fills columns and rows 8 to 23 of its cell. A strip of 16 rows cuts it to rows 8
  // to 15, and one of 8 rows or fewer shows none.
  for (int k = 0; k < frames; ++k)
    for (int y = 8; y < 24 && y < height; ++y)
      for (int x = 8; x < 24; ++x) pixels[static_cast<size_t>(y) * width + k * 32 + x] = CursorFrameColour(k);
  TgaOptions options;
  options.bits = bits;
  options.topDown = true;
  return TgaPicture(width, height, options, pixels);
}

}  // namespace kvl::kit

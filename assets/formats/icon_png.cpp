// The icon's own small PNG codec over zlib: 8-bit RGBA with a "Source" text that says where the picture
// came from and keeps its depth, and the whole-file write shared with the ICO writer.
#include "assets/formats/icon.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errno_text.h"
#include "base/new_file.h"
#include "base/small_file.h"

namespace kvl::assets {

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr int kLargestEdge = 4096;
constexpr size_t kReadBlock = 65536;
constexpr size_t kReadLimit = 8388608;  // a read stops once it passed this: 8,454,144 bytes at most

bool Usable(const IconImage& image) { return image.width > 0 && image.height > 0 && !image.pixels.empty(); }

// PNG keeps its numbers with the high byte first, unlike the ICO writer's helpers.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void Chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  Put32(out, static_cast<uint32_t>(size));
  // The checksum covers the type and the data but not the length, so the place of the type is kept
  // and both are summed where they already lie in out.
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size != 0) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + size));
  Put32(out, static_cast<uint32_t>(crc));
}

// A log line or standard output may show the text: only printable ASCII stays.
std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return text;
}

// Picks whichever of left (a), above (b) and above-left (c) is nearest to a + b - c. The order on
// a tie, a before b before c, is fixed by PNG; another order would spoil the rows that follow.
int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

int DepthFromSource(const std::string& source) {
  // The last comma is sought because the source's own words may hold commas: "disc, old, 32x32,
  // 8-bit" gives 8.
  const size_t comma = source.rfind(',');
  if (comma == std::string::npos) return 32;
  int depth = 0, used = -1;
  // sscanf already returns 1 once the number is read; used leaves -1 only if "-bit" followed it,
  // so " 8 colours" falls back to 32.
  if (std::sscanf(source.c_str() + comma + 1, " %d-bit%n", &depth, &used) == 1 && used > 0 && depth >= 1 &&
      depth <= 32)
    return depth;
  return 32;
}

}  // namespace

std::vector<uint8_t> EncodeIconPng(const IconImage& image, const std::string& source) {
  std::vector<uint8_t> out;
  if (!Usable(image)) return out;
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  if (image.pixels.size() < rowBytes * image.height) return out;

  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    // Each row starts with its filter type; 0 means the bytes are stored without prediction.
    raw.push_back(0);
    const uint8_t* row = image.pixels.data() + rowBytes * y;
    raw.insert(raw.end(), row, row + rowBytes);
  }
  // packedSize goes in as the room available and comes back as the bytes used, so IDAT takes
  // packedSize bytes and not the whole buffer.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return out;

  out.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(image.width));
  Put32(header, static_cast<uint32_t>(image.height));
  // Eight bits a sample, colour type 6 (RGBA), the standard compression and filter methods, and no
  // interlacing: the one layout DecodeIconPng accepts.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Chunk(out, "IHDR", header.data(), header.size());

  char size[64];
  // The depth is that of the picture's source, which the header cannot tell as it says 8 bits a
  // sample for all. It comes last, after a comma, where DepthFromSource looks for it.
  std::snprintf(size, sizeof size, "%dx%d, %d-bit", image.width, image.height, image.depth);
  const std::string text = Printable((source.empty() ? std::string() : source + ", ") + size);
  std::vector<uint8_t> textChunk = {'S', 'o', 'u', 'r', 'c', 'e', 0};
  textChunk.insert(textChunk.end(), text.begin(), text.end());
  Chunk(out, "tEXt", textChunk.data(), textChunk.size());
  Chunk(out, "IDAT", packed.data(), packedSize);
  Chunk(out, "IEND", nullptr, 0);
  return out;
}

bool DecodeIconPng(const uint8_t* bytes, size_t size, IconImage& image, std::string* source) {
  // Twenty bytes are the signature and one empty chunk. The check also keeps size - at in the loop
  // below from wrapping at the start.
  if (bytes == nullptr || size < 20 || std::memcmp(bytes, kSignature, 8) != 0) return false;
  int width = 0, height = 0;
  bool header = false;
  std::vector<uint8_t> stream;
  std::string text;
  size_t at = 8;
  while (size - at >= 12) {
    // Held in 64 bits so that adding 12 (length, type and checksum) cannot wrap. As the chunk must
    // fit in what is left, at never passes size.
    const uint64_t length = Be32(bytes + at);
    if (length + 12 > size - at) return false;
    const uint8_t* type = bytes + at + 4;
    const uint8_t* data = bytes + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13 || data[8] != 8 || data[9] != 6 || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;
      const uint32_t w = Be32(data), h = Be32(data + 4);
      if (w < 1 || w > kLargestEdge || h < 1 || h > kLargestEdge) return false;
      width = static_cast<int>(w);
      height = static_cast<int>(h);
      header = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // One zlib stream may be split over several IDAT chunks, so the pieces are joined in file
      // order before unpacking.
      stream.insert(stream.end(), data, data + length);
    } else if (std::memcmp(type, "tEXt", 4) == 0) {
      const void* zero = std::memchr(data, 0, length);
      if (zero != nullptr) {
        // The keyword ends at the first zero byte. With that zero at 6 the length is at least 7,
        // so the text after it may be empty but its size cannot wrap. A later "Source" replaces an
        // earlier one.
        const size_t keyword = static_cast<const uint8_t*>(zero) - data;
        if (keyword == 6 && std::memcmp(data, "Source", 6) == 0)
          text.assign(reinterpret_cast<const char*>(data) + 7, length - 7);
      }
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  if (!header || stream.empty()) return false;

  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // One filter byte and the pixels for each row. With both edges at most 4096 this is at most
  // 67,112,960 bytes.
  const size_t expected = (rowBytes + 1) * height;
  std::vector<uint8_t> raw(expected);
  uLongf got = expected;
  // The stream must unpack to exactly the size the header implies: a longer one does not return
  // Z_OK, a shorter one leaves got below expected.
  if (uncompress(raw.data(), &got, stream.data(), static_cast<uLong>(stream.size())) != Z_OK || got != expected)
    return false;

  std::vector<uint8_t> pixels(rowBytes * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t filter = raw[y * (rowBytes + 1)];
    const uint8_t* in = &raw[y * (rowBytes + 1) + 1];
    uint8_t* out = &pixels[y * rowBytes];
    const uint8_t* up = y > 0 ? &pixels[(y - 1) * rowBytes] : nullptr;
    // Prediction works on bytes already restored, four back for the same channel of the pixel to
    // the left, so rows and bytes must go in this order. Neighbours outside the picture count as
    // 0.
    for (size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= 4 ? out[i - 4] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= 4 ? up[i - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = PaethPredictor(a, b, c); break;
        default: return false;
      }
      // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
      out[i] = static_cast<uint8_t>(in[i] + predicted);
    }
  }
  // The caller's image and source are changed only from here on, so a failed decode leaves both as
  // they were.
  text = Printable(std::move(text));
  image.width = width;
  image.height = height;
  image.depth = DepthFromSource(text);
  image.pixels = std::move(pixels);
  if (source != nullptr) *source = std::move(text);
  return true;
}

bool ReadIconPng(const std::string& path, IconImage& image, std::string* source) {
  // A pipe or device in the icon's place is no icon: it is never waited on.
  std::FILE* file = OpenRegularFile(path);
  if (file == nullptr) return false;
  std::vector<uint8_t> bytes;
  while (bytes.size() <= kReadLimit) {
    const size_t at = bytes.size();
    bytes.resize(at + kReadBlock);
    const size_t got = std::fread(bytes.data() + at, 1, kReadBlock, file);
    bytes.resize(at + got);
    // A short block means the end of the file or a read error; either way DecodeIconPng judges
    // what was gathered.
    if (got < kReadBlock) break;
  }
  std::fclose(file);
  return DecodeIconPng(bytes.data(), bytes.size(), image, source);
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // The encoders return no bytes when they fail, so their failure is reported here and an existing
  // file is left alone.
  if (bytes.empty()) {
    error = "no picture to write";
    return false;
  }
  // Made new, so a link planted at the temporary name is removed, never written through.
  const std::string part = path + ".part";
  std::FILE* file = OpenNewStream(part);
  if (file == nullptr) {
    error = "cannot write " + part + ": " + ErrnoText(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // errno is taken at once, as fclose and remove may change it; the first failure is the one
  // reported.
  int reason = written ? 0 : errno;
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here after
  // fwrite succeeded.
  const bool closed = std::fclose(file) == 0;
  if (!closed && reason == 0) reason = errno;
  if (!written || !closed) {
    std::remove(part.c_str());
    error = "cannot write " + part + ": " + ErrnoText(reason);
    return false;
  }
  // Until this point the file at path is untouched, so a failed write keeps the old picture.
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const int reason = errno;
    std::remove(part.c_str());
    error = "cannot replace " + path + ": " + std::strerror(reason);
    return false;
  }
  return true;
}

bool WriteIconPng(const std::string& path, const IconImage& image, const std::string& source, std::string& error) {
  return WriteWhole(path, EncodeIconPng(image, source), error);
}

}  // namespace kvl::assets

/*
 * Builds the bytes of saved games, the settings file and action recordings in memory; nothing here
 * touches the disk. A save is a fixed-size head followed directly by one compressed block, and
 * LayoutFile gets there by wrapping a finished recording in its module and passing that on as the
 * stream. Recording appends each record to one string, so the order of the chained calls is the
 * order in the file. InflatedBlock goes the other way and gives back the stream of a block.
 */
#include "tests/kit/save_files.h"

#include <zlib.h>

#include <vector>

#include "tests/kit/bytes.h"

namespace kvl::kit {

// The pieces add up to 4 + 1 + 1280 + 256 + 4 + 4 = 1549 bytes, and a record adds 570. Notice,
// rides and record are each cut or zero-filled to their slot, because the head stores no length
// for them.
std::string SaveHeadBytes(const SaveHead& head) {
  std::string out;
  Put32(out, head.version);
  out.push_back(static_cast<char>(head.language));
  for (size_t i = 0; i < 640; ++i) Put16(out, i < head.notice.size() ? head.notice[i] : 0);
  std::string rides = head.requiredRides.substr(0, 32);
  rides.resize(256, '\0');
  out += rides;
  PutBe32(out, head.identity);
  Put32(out, head.hasRecord ? 1 : 0);
  if (head.hasRecord) {
    std::string record = head.record;
    record.resize(570, '\0');
    out += record;
  }
  return out;
}

std::string CompressedBlock(std::string_view stream) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound needs the stream state set up above; with room for the worst case, the single
  // Z_FINISH call can write everything.
  std::vector<unsigned char> packed(deflateBound(&z, static_cast<uLong>(stream.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  const size_t size = z.total_out;
  deflateEnd(&z);
  std::string out;
  out += "BILZ";
  Put32(out, static_cast<uint32_t>(stream.size()));
  // This size counts the 28-byte head too: 100 packed bytes are written as 128.
  Put32(out, static_cast<uint32_t>(28 + size));
  Put32(out, 15);
  Put32(out, 9);
  out.append(8, '\0');
  out.append(reinterpret_cast<const char*>(packed.data()), size);
  return out;
}

std::string InflatedBlock(std::string_view block) {
  // The length test comes first because the size bytes and substr(28) below rely on a whole head.
  if (block.size() < 28 || block.substr(0, 4) != "BILZ") return {};
  uint32_t size = 0;
  // Goes from the highest byte down, as the size is little-endian: 10 27 00 00 becomes 0x2710, or
  // 10000.
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(block[4 + i]);
  std::string out(size, '\0');
  uLongf made = size;
  const std::string_view packed = block.substr(28);
  // A stream longer than the stated size fails in uncompress, while a shorter one succeeds and is
  // caught only by comparing made.
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &made, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      made != size)
    return {};
  return out;
}

std::string SaveFile(const SaveHead& head, std::string_view stream) {
  return SaveHeadBytes(head) + CompressedBlock(stream);
}

std::string ConfigFile(const GlobalSettings& s) {
  std::string out;
  for (int32_t v : {s.version, s.renderer, s.resolution, s.detail, s.videoCard}) Put32(out, static_cast<uint32_t>(v));
  Put32(out, s.movieOn);
  Put32(out, static_cast<uint32_t>(s.movieVolume));
  Put32(out, static_cast<uint32_t>(s.soundQuality));
  return out;
}

std::string RecordingModule(int32_t loadedPublishedPark, std::string_view recording) {
  std::string out;
  Put32(out, static_cast<uint32_t>(loadedPublishedPark));
  Put32(out, static_cast<uint32_t>(recording.size()));
  out += recording;
  return out;
}

std::string LayoutFile(const SaveHead& head, std::string_view recording) {
  return SaveFile(head, RecordingModule(0, recording));
}

Recording& Recording::Placeholder() {
  bytes_.push_back(static_cast<char>(231));
  bytes_.append(128, '\0');
  return *this;
}
Recording& Recording::Code(uint8_t code) {
  bytes_.push_back(static_cast<char>(code));
  return *this;
}
Recording& Recording::Bytes2(uint8_t code, uint8_t a, uint8_t b) {
  Code(code);
  bytes_.push_back(static_cast<char>(a));
  bytes_.push_back(static_cast<char>(b));
  return *this;
}
Recording& Recording::Word(uint8_t code, uint16_t value) {
  Code(code);
  Put16(bytes_, value);
  return *this;
}
Recording& Recording::WordByte(uint8_t code, uint16_t value, uint8_t byte) {
  Word(code, value);
  bytes_.push_back(static_cast<char>(byte));
  return *this;
}
Recording& Recording::Words(uint8_t code, uint16_t a, uint16_t b) {
  Word(code, a);
  Put16(bytes_, b);
  return *this;
}
Recording& Recording::Text(uint8_t code, uint16_t place, std::u16string_view text) {
  Word(code, place);
  // The count is in UTF-16 units, not bytes: "Ada" writes 3 and then six bytes.
  bytes_.push_back(static_cast<char>(text.size()));
  for (char16_t c : text) Put16(bytes_, c);
  return *this;
}
Recording& Recording::Raw(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

}  // namespace kvl::kit

// Saved games made by tests: the head (version, language, a notice, the required rides, the
// identity word, an optional published-park record), the compressed "BILZ" block over a given module
// stream, and action recordings record by record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvl::kit {

struct SaveHead {
  uint32_t version = 500;
  uint8_t language = 0;
  std::u16string notice;     // written as UTF-16 little-endian, zero units up to 640
  std::string requiredRides;  // up to 32 bytes of the bit set, the rest of the 256 zero
  uint32_t identity = 0;      // written big-endian
  bool hasRecord = false;
  std::string record;  // the 570-byte published-park record when hasRecord
};

// The 1549-byte head (2119 with a record).
std::string SaveHeadBytes(const SaveHead& head);
// The studio compressed block over the stream: 28-byte head and a zlib stream (level 6, window 15,
// memory level 9).
std::string CompressedBlock(std::string_view stream);
// The stream a compressed block holds (what the game's own save wrote); empty when the block does
// not inflate to the size its head gives.
std::string InflatedBlock(std::string_view block);
// A whole save file.
std::string SaveFile(const SaveHead& head, std::string_view stream);

// The action recording module of a stream: the published flag, the recording's size, the bytes.
std::string RecordingModule(int32_t loadedPublishedPark, std::string_view recording);
// A park's layout save, as a park is published and downloaded: the head and the block over the
// recording module alone, the park built again by replaying the recording.
std::string LayoutFile(const SaveHead& head, std::string_view recording);

// The global settings file "config.tcf": 32 bytes of raw little-endian words.
struct GlobalSettings {
  int32_t version = 1;
  int32_t renderer = 1;
  int32_t resolution = 2;
  int32_t detail = 2;
  int32_t videoCard = 0;
  uint8_t movieOn = 1;  // then three zero bytes
  int32_t movieVolume = 80;
  int32_t soundQuality = 85;
};
std::string ConfigFile(const GlobalSettings& settings);

// An action recording, one record after another.
class Recording {
 public:
  Recording& Placeholder();                      // code 231 and 128 zero bytes
  Recording& Code(uint8_t code);                 // the code byte alone (layout 8)
  Recording& Bytes2(uint8_t code, uint8_t a, uint8_t b);  // layout 0
  Recording& Word(uint8_t code, uint16_t value);          // layout 1
  Recording& WordByte(uint8_t code, uint16_t value, uint8_t byte);  // layout 3
  Recording& Words(uint8_t code, uint16_t a, uint16_t b);           // layout 6
  Recording& Text(uint8_t code, uint16_t place, std::u16string_view text);  // layout 10
  Recording& Raw(std::string_view bytes);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace kvl::kit

// Sample banks made by tests: the bank file ("…HD.sdt") with PCM samples, MPEG audio layer II
// streams encoded by libavcodec and hand-packed layer I frames. Test support only.
//
//   kvl::kit::SoundBank bank;
//   bank.Add(kvl::kit::PcmSample(44100, 16, true, 44100));
//   bank.Add(kvl::kit::Mp2Sample(kvl::kit::Tone(22050, 1, 4608), 22050, 1, 64));
//   std::vector<uint8_t> bytes = bank.Bytes();
//
// The same calls always give the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl::kit {

// Sample flags of the bank format.
constexpr uint8_t kBankStereo = 0x01;
constexpr uint8_t kBankDecodedLength = 0x04;
constexpr uint8_t kBankMpeg = 0x20;

struct BankSample {
  std::vector<uint8_t> data;
  uint16_t rate = 22050;
  uint8_t bits = 16;
  uint8_t flags = 0;
  uint32_t decodedLength = 0;
  uint32_t headerSize = 40;  // what the header claims; 40 in every good bank
  uint32_t claimedSize = 0;  // the data size written in the header; 0 writes the real one
  std::string name;  // at most 16 bytes, written from offset 8 of the header
};

class SoundBank {
 public:
  SoundBank& Add(BankSample sample);
  // N, the header table, then each 40-byte header and its data.
  std::vector<uint8_t> Bytes() const;
  void Write(const std::filesystem::path& path) const;

 private:
  std::vector<BankSample> samples_;
};

// PCM of a pattern that tells every byte apart: 8-bit unsigned or 16-bit signed, interleaved.
BankSample PcmSample(uint16_t rate, uint8_t bits, bool stereo, uint32_t frames);

// A sine sweep of 16-bit interleaved PCM, `frames` per channel.
std::vector<int16_t> Tone(uint32_t rate, int channels, uint32_t frames);

// MPEG audio layer II of the PCM by libavcodec's "mp2" encoder (MPEG-1 at 32, 44.1, 48 kHz,
// MPEG-2 at 16, 22.05, 24 kHz). Throws std::runtime_error when the encoder refuses.
std::vector<uint8_t> EncodeMp2(const std::vector<int16_t>& pcm, uint32_t rate, int channels, int kbps);
BankSample Mp2Sample(const std::vector<int16_t>& pcm, uint32_t rate, int channels, int kbps);
// The same by the twolame encoder (through libavcodec's "libtwolame"), which also writes joint
// stereo (sub-bands from the mode extension's bound up share their samples) and a CRC word after
// each header.
struct Mp2Extras {
  bool jointStereo = false;
  bool crc = false;
};
std::vector<uint8_t> EncodeMp2Twolame(const std::vector<int16_t>& pcm, uint32_t rate, int channels, int kbps,
                                      Mp2Extras extras);

// Layer I frames packed by hand (no encoder makes them): MPEG-1 at 32 kHz, 64 kbit/s, mono or
// stereo, each frame with a different tone in a few sub-bands; `padded` sets the padding bit.
std::vector<uint8_t> Layer1Frames(int frames, int channels, bool padded);

// Decodes an MPEG audio stream with libavcodec ("mp2float" or "mp1float") to 16-bit PCM cut
// toward zero, as the game's decoder rounds.
std::vector<int16_t> DecodeWithLibav(const std::vector<uint8_t>& stream, bool layer1);
// The same as floats, 1.0 full scale.
std::vector<float> DecodeFloatWithLibav(const std::vector<uint8_t>& stream, bool layer1);

}  // namespace kvl::kit
